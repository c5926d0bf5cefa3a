# Writes the WAV images of the loader's tests into the directory named first: files from
# Python's wave module and from sox, and variants with their chunks rearranged.
import os
import struct
import subprocess
import sys
import wave

out = sys.argv[1]


def write_wave(name, channels, width, rate, frames):
    with wave.open(os.path.join(out, name), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes((i * 37) & 0xFF for i in range(frames * channels * width)))


def chunks(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos, found = 12, []
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        found.append((cid, data[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return found


def riff(parts):
    body = b"WAVE"
    for cid, payload in parts:
        body += cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def save(name, data):
    open(os.path.join(out, name), "wb").write(data)


write_wave("pcm16.wav", 1, 2, 22050, 1000)
write_wave("pcm24.wav", 1, 3, 22050, 100)
write_wave("three.wav", 3, 2, 22050, 100)
subprocess.run(["sox", "-n", "-r", "11025", "-c", "2", "-b", "8", os.path.join(out, "sox8.wav"),
                "synth", "0.1", "sine", "440"], check=True)
subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-e", "floating-point", "-b", "32",
                os.path.join(out, "float.wav"), "synth", "0.05", "sine", "440"], check=True)

base = dict(chunks(os.path.join(out, "pcm16.wav")))
fmt, data = base[b"fmt "], base[b"data"]
save("list_odd.wav", riff([(b"LIST", b"INFOISFT\x06\0\0\0kvtest"), (b"fmt ", fmt),
                           (b"junk", b"abc"), (b"data", data)]))
save("data_first.wav", riff([(b"data", data), (b"fmt ", fmt)]))
save("fmt14.wav", riff([(b"fmt ", fmt[:14]), (b"data", data)]))
save("fmt18.wav", riff([(b"fmt ", fmt + b"\0\0"), (b"data", data)]))
short = riff([(b"fmt ", fmt), (b"data", data)])
save("short_data.wav", short[:-10])
save("no_data.wav", riff([(b"fmt ", fmt)]))
tags = {n: struct.unpack("<H", dict(chunks(os.path.join(out, n)))[b"fmt "][:2])[0]
        for n in ("float.wav", "pcm24.wav", "three.wav")}
print(tags["float.wav"], tags["pcm24.wav"], tags["three.wav"])

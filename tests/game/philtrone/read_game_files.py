"""Reads PHILTRONE's data.win and f_main.vx with the standard library, PIL and soxi only,
and checks them against the facts the game relies on.

    read_game_files.py <data.win> <f_main.vx> <expected.json> <frames folder> <work folder>

expected.json holds the inventory's facts; the frames folder holds the generator's
drawing of every sprite frame as raw RGBA ("<sprite>_<frame>.rgba"). Prints "OK" or one
line per fault.
"""
import io
import json
import os
import struct
import subprocess
import sys

from PIL import Image

faults = []


def check(ok, text):
    if not ok:
        faults.append(text)


data = open(sys.argv[1], 'rb').read()
project = json.load(open(sys.argv[2]))
expected = json.load(open(sys.argv[3]))
frames_dir, work = sys.argv[4], sys.argv[5]


def u32(at):
    return struct.unpack_from('<I', data, at)[0]


def i32(at):
    return struct.unpack_from('<i', data, at)[0]


def cstr(at):
    return data[at:data.index(b'\0', at)].decode('utf-8') if at else None


def pointer_list(at):
    return [u32(at + 4 + 4 * k) for k in range(u32(at))]


# The container and its chunks, in file order.
check(data[:4] == b'FORM' and u32(4) == len(data) - 8, 'not a FORM container of its length')
chunks, order, at = {}, [], 8
while at + 8 <= len(data):
    tag, length = data[at:at + 4].decode('ascii'), u32(at + 4)
    chunks[tag] = (at + 8, length)
    order.append(tag)
    at += 8 + length
check(at == len(data), 'the chunks do not end at the end of the file')
check(order[0] == 'GEN8', 'the header is not the first chunk: %s' % order)
for tag in ['OPTN', 'SOND', 'SPRT', 'SCPT', 'SHDR', 'FONT', 'OBJT', 'ROOM', 'TPAG', 'CODE',
            'STRG', 'TXTR', 'AUDO']:
    check(tag in chunks, 'no %s chunk' % tag)
for absent in ['PATH', 'TMLN', 'EXTN']:
    check(absent not in chunks or u32(chunks[absent][0]) == 0, 'a %s chunk with entries' % absent)

# Header.
h = chunks['GEN8'][0]
check(data[h] == 1 and data[h + 1] == 15, 'debug byte %d, format %d' % (data[h], data[h + 1]))
check(cstr(u32(h + 40)) == 'PHILTRONE', 'game name %r' % cstr(u32(h + 40)))
check(i32(h + 44) >= 2, 'not the newer runtime')
check((u32(h + 60), u32(h + 64)) == (960, 540), 'window %dx%d' % (u32(h + 60), u32(h + 64)))
check(u32(h + 68) & 1 == 0, 'full screen')
check(cstr(u32(h + 100)) == 'PHILTRONE', 'display name %r' % cstr(u32(h + 100)))
rooms_n = u32(h + 128)
room_order = [u32(h + 132 + 4 * k) for k in range(rooms_n)]
check(room_order == [2, 0, 3, 1], 'room order %s' % room_order)
speed = struct.unpack_from('<f', data, h + 132 + 4 * rooms_n + 40)[0]
check(speed == 60, 'game speed %s' % speed)

# Objects.
objects = pointer_list(chunks['OBJT'][0])
names = [cstr(u32(o)) for o in objects]
check(names == expected['objects'], 'objects %s' % names)
for k, o in enumerate(objects):
    sprite, persistent = i32(o + 4), u32(o + 20)
    check(sprite == expected['object_sprites'][k], 'object %d sprite %d' % (k, sprite))
    check(persistent == (1 if k in (5, 7, 11) else 0), 'object %d persistent %d' % (k, persistent))
    check(i32(o + 24) == -1, 'object %d has a parent' % k)

# Rooms.
rooms = pointer_list(chunks['ROOM'][0])
room_names = [cstr(u32(r)) for r in rooms]
check(room_names == expected['rooms'], 'rooms %s' % room_names)
for k, r in enumerate(rooms):
    check((u32(r + 8), u32(r + 12)) == (480, 270), 'room %d size' % k)
    check(u32(r + 36) & 1 == 0, 'room %d has views on' % k)
    placed = [(i32(e), i32(e + 4), i32(e + 8)) for e in pointer_list(u32(r + 48))]
    check(placed == [tuple(p) for p in expected['room_instances'][k]],
          'room %d instances %s' % (k, placed))
    check(i32(r + 32) == expected['room_creation'][k], 'room %d creation code %d' % (k, i32(r + 32)))
check(u32(rooms[0] + 24) == expected['splash_colour'], 'splash colour %06x' % u32(rooms[0] + 24))
check(u32(rooms[2] + 24) == 0, 'r_init is not black')

# Texture pages: PNG images, each 1024 x 1024.
t = chunks['TXTR'][0]
pages = []
for k, entry in enumerate(pointer_list(t)):
    start = u32(entry + 8)
    end = data.index(b'IEND', start) + 8
    png = data[start:end]
    path = os.path.join(work, 'page%d.png' % k)
    open(path, 'wb').write(png)
    verdict = subprocess.run(['pngcheck', '-q', path], capture_output=True, text=True)
    check(verdict.returncode == 0, 'page %d fails pngcheck: %s' % (k, verdict.stdout))
    img = Image.open(io.BytesIO(png)).convert('RGBA')
    check(img.size == (1024, 1024), 'page %d is %s' % (k, img.size))
    pages.append(img)


def entry_image(e):
    x, y, w, h = struct.unpack_from('<4h', data, e)
    texture = struct.unpack_from('<h', data, e + 20)[0]
    return pages[texture].crop((x, y, x + w, y + h)), (x, y, w, h, texture)


# Sprites: size, origin, frames as drawn.
sprites = pointer_list(chunks['SPRT'][0])
check(len(sprites) == len(expected['sprites']), '%d sprites' % len(sprites))
for k, (s, want) in enumerate(zip(sprites, expected['sprites'])):
    name, w, h = cstr(u32(s)), i32(s + 4), i32(s + 8)
    origin = (i32(s + 48), i32(s + 52))
    count = i32(s + 56)
    got = [name, w, h, origin[0], origin[1], count]
    check(got == want, 'sprite %d is %s, not %s' % (k, got, want))
    for f in range(max(count, 0)):
        img, _ = entry_image(u32(s + 60 + 4 * f))
        raw = open(os.path.join(frames_dir, '%d_%d.rgba' % (k, f)), 'rb').read()
        check(img.tobytes() == raw, 'sprite %d frame %d differs from its drawing' % (k, f))

# The font and its project file.
fonts = pointer_list(chunks['FONT'][0])
check(len(fonts) == 1 and cstr(u32(fonts[0])) == 'f_main', 'fonts %s' % [cstr(u32(f)) for f in fonts])
font = fonts[0]
# Format 17 added a vertical-offset word before the glyph count.
glyph_at = font + 44 if data[h + 1] < 17 else font + 48
glyph_count = u32(glyph_at - 4)
glyph_offsets = [u32(glyph_at + 4 * k) for k in range(glyph_count)]
glyphs = {}
for g in glyph_offsets:
    code, x, y, w, hh, shift, offset = struct.unpack_from('<H6h', data, g)
    glyphs[code] = (x, y, w, hh, offset, shift)
font_img, (fx, fy, fw, fh, _) = entry_image(u32(font + 28))
check(sorted(glyphs) == list(range(32, 127)), 'FONT codes %s' % sorted(glyphs))
members = project.get('glyphs')
check(isinstance(members, dict) and len(members) == 95, 'project file glyphs %s' % type(members))
for g in (members or {}).values():
    code = g['character']
    mine = (g['x'], g['y'], g['w'], g['h'], g['offset'], g['shift'])
    check(glyphs.get(code) == mine, 'glyph %d: %s in the project, %s in FONT' % (code, mine, glyphs.get(code)))
    check(0 <= g['x'] and g['x'] + g['w'] <= fw and 0 <= g['y'] and g['y'] + g['h'] <= fh,
          'glyph %d lies outside the font image' % code)
ink = font_img.getchannel('A')
check(ink.getbbox() is not None, 'the font image has no ink')

# Sounds: 44100 Hz mono WAVs of their lengths.
sounds = pointer_list(chunks['SOND'][0])
check([cstr(u32(s)) for s in sounds] == [n for n, _ in expected['sounds']],
      'sounds %s' % [cstr(u32(s)) for s in sounds])
audio = pointer_list(chunks['AUDO'][0])
check(len(audio) == 7, '%d audio entries' % len(audio))
for k, a in enumerate(audio):
    size = u32(a)
    path = os.path.join(work, 'sound%d.wav' % k)
    open(path, 'wb').write(data[a + 4:a + 4 + size])
    rate = subprocess.run(['soxi', '-r', path], capture_output=True, text=True).stdout.strip()
    channels = subprocess.run(['soxi', '-c', path], capture_output=True, text=True).stdout.strip()
    seconds = float(subprocess.run(['soxi', '-D', path], capture_output=True, text=True).stdout)
    want = expected['sounds'][k][1] / 1000.0
    check(rate == '44100' and channels == '1', 'sound %d: %s Hz, %s channels' % (k, rate, channels))
    check(abs(seconds - want) <= 0.001, 'sound %d lasts %.4f s, not %.3f' % (k, seconds, want))

check(len(pointer_list(chunks['SHDR'][0])) == 3, 'not three shaders')

print('OK' if not faults else '\n'.join(faults), end='')

// Capture devices: the list of SDL's capture devices by name, opening one for 16-bit
// mono at 16000 Hz, the packet conversion and the ALC capture calls.
#include <algorithm>
#include <cstring>
#include <new>

#include "audio/al/alc_device.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "platform/audio/audio_stream.h"

namespace kval {

namespace {

// Captured sound goes from the stream's callback through CaptureThunk to OnPacket, which converts
// it in pieces with Capture_Convert and writes the samples to the ring; CaptureSamples and
// AvailableSamples take them out on the caller's side. The stream runs from OpenCapture to
// CloseCapture, while StartCapture and StopCapture just flip an atomic flag that chooses between
// sound and silence. Device names live in one static list, rewritten on each enumeration, which
// alcCaptureOpenDevice walks to find its device.
constexpr int kListBytes = 1024;
char g_captureList[kListBytes];

// Carried through the enumeration as the callback's user pointer; used is the offset in bytes
// where the next name goes.
struct ListFill {
  int used = 0;
  int index = 0;
  bool full = false;
};

void AddName(const char* name, void* user) {
  auto* fill = static_cast<ListFill*>(user);
  // Counted even for skipped names, so the number in the message is the device's place in the
  // enumeration.
  int i = fill->index++;
  // After one name fails to fit, later ones are dropped too, even shorter ones, and the message
  // appears once per fill.
  if (fill->full) return;
  size_t length = strnlen(name, kListBytes);
  // The name with its zero byte must fit before the list's final zero byte.
  if ((size_t)fill->used + length + 1 >= (size_t)kListBytes) {
    DebugConsole->Output("out of space for device string %d\n", i);
    fill->full = true;
    return;
  }
  memcpy(g_captureList + fill->used, name, length);
  fill->used += (int)length + 1;
  g_captureList[fill->used - 1] = '\0';
}

void CaptureThunk(void* user, const void* data, int frames) {
  static_cast<ALCdevice_capture_sdl*>(user)->OnPacket(data, frames, false);
}

}  // namespace

// The result points at the static list, so the next fill overwrites it; a caller that keeps a name
// must copy it.
const char* Capture_ListDevices() {
  memset(g_captureList, 0, sizeof g_captureList);
  ListFill fill;
  kvaudio::Capture_EnumerateDevices(&AddName, &fill);
  return g_captureList;
}

const char* Capture_FillList(const char* const* names, int count) {
  memset(g_captureList, 0, sizeof g_captureList);
  ListFill fill;
  for (int i = 0; i < count; ++i) AddName(names[i], &fill);
  return g_captureList;
}

// The pair (1, 16) ignores captureFrequency, and frames beyond outCapacity are dropped. Without
// frames or room the answer is 0, even for a pair that would otherwise give -1.
int Capture_Convert(const void* in, int frames, int channels, int bits, int captureFrequency,
                    int16_t* out, int outCapacity) {
  if (frames <= 0 || outCapacity <= 0) return 0;
  if (channels == 1 && bits == 16) {
    int n = std::min(frames, outCapacity);
    memcpy(out, in, (size_t)n * 2);
    return n;
  }
  if (bits != 32 || (channels != 1 && channels != 2)) return -1;
  const float* f = static_cast<const float*>(in);
  // Input frames per output sample, in units of 1/16384. At 48000 Hz this is 49152, so index moves
  // by 3 each time and 480 frames give 160 samples.
  const int step = (int)((float)captureFrequency / 16000.0f * 16384.0f);
  // With a step of zero or less the index would never reach the end of the input.
  if (step <= 0) return 0;
  int index = 0;
  int fraction = 0;
  int written = 0;
  while (written < outCapacity) {
    float v = channels == 1 ? f[index] * 32767.0f
                            : (f[index * 2] * 32767.0f + f[index * 2 + 1] * 32767.0f) * 0.5f;
    // Clamped before the cast, since a float of 1.5 gives 49150, which int16_t cannot hold.
    out[written++] = (int16_t)std::max(-32768.0f, std::min(32767.0f, v));
    fraction += step;
    index += fraction >> 14;
    fraction &= 0x3FFF;
    if (index >= frames) break;
  }
  return written;
}

ALCdevice_capture_sdl::ALCdevice_capture_sdl(const char* name) : deviceName(VXStrDup(name)) {}

// The stream is closed first because its callback writes into the ring.
ALCdevice_capture_sdl::~ALCdevice_capture_sdl() {
  CloseCapture();
  delete ring;
  MemoryManager_Free(deviceName);
}

void ALCdevice_capture_sdl::OpenCapture(int frequency, int bytes) {
  auto* s = new (std::nothrow) kvaudio::SdlCaptureStream();
  if (!s) return;
  // The ring exists before the first packet can arrive.
  delete ring;
  ring = new RingBuffer((uint32_t)bytes * 2);
  kvaudio::StreamFormat want;
  want.frequency = frequency;
  want.channels = 1;
  want.type = kvaudio::SampleType::Float32;
  if (!s->Open(deviceName, want, &CaptureThunk, this)) {
    delete s;
    return;
  }
  // The format is read back from the opened stream, since OnPacket must interpret the packets as
  // they really arrive. These fields are set before Start.
  captureFrequency = s->format().frequency;
  capturedChannels = s->format().channels;
  capturedBits = 8 * kvaudio::BytesPerSample(s->format().type);
  stream = s;
  stream->Start();
}

void ALCdevice_capture_sdl::OnPacket(const void* data, int frames, bool silent) {
  const int frameBytes = capturedChannels * capturedBits / 8;
  if (frameBytes <= 0 || !ring) return;
  // A packet is converted in pieces that fit the conversion area and whose result fits
  // the output area.
  int pieceFrames = (int)sizeof conversion / frameBytes;
  // Keeps a piece's result within 2048 samples when the input is slower than 16000 Hz: at 8000 Hz
  // the step is 8192, so a piece is at most 1024 frames. At 48000 Hz the conversion area is the
  // tighter limit, 1024 stereo float frames.
  if (capturedBits == 32) {
    const long long step = (long long)((float)captureFrequency / 16000.0f * 16384.0f);
    pieceFrames =
        (int)std::min<long long>(pieceFrames, std::max<long long>(1, 2048 * step / 16384));
  } else {
    pieceFrames = std::min(pieceFrames, 2048);
  }
  // A piece of zero frames would keep the loop below from advancing.
  if (pieceFrames <= 0) return;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  for (int done = 0; done < frames; done += pieceFrames) {
    const int n = std::min(pieceFrames, frames - done);
    // While capture is stopped, packets still produce samples, as zeros, so the ring goes on
    // receiving silence at the same pace.
    if (silent || !capturing)
      memset(conversion, 0, (size_t)n * frameBytes);
    else
      memcpy(conversion, in + (size_t)done * frameBytes, (size_t)n * frameBytes);
    int produced = Capture_Convert(conversion, n, capturedChannels, capturedBits, captureFrequency,
                                   output, 2048);
    if (produced < 0) {
      DebugConsole->Output("Unhandled input format : %d channels, %d bits per sample\n",
                           capturedChannels, capturedBits);
      return;
    }
    ring->Write(output, (uint32_t)produced * 2);
  }
}

// Leaves the ring in place, and a second call does nothing because stream is null by then.
void ALCdevice_capture_sdl::CloseCapture() {
  if (!stream) return;
  stream->Close();  // returns once SDL's capture thread is done with the callback
  delete stream;
  stream = nullptr;
}

void ALCdevice_capture_sdl::StartCapture() {
  capturing = true;
}
void ALCdevice_capture_sdl::StopCapture() {
  capturing = false;
}

// Counts are in samples here and in bytes in the ring, two bytes to a sample. The result can be
// smaller than asked for.
int ALCdevice_capture_sdl::CaptureSamples(void* buffer, int samples) {
  if (!ring || samples <= 0) return 0;
  return (int)ring->Read(buffer, (uint32_t)samples * 2) / 2;
}

int ALCdevice_capture_sdl::AvailableSamples() {
  return ring ? (int)ring->Available() / 2 : 0;
}

// The requested rate, format and size are ignored: capture is 16000 Hz with a ring of 64000 bytes,
// two seconds of sound. The name must match a list entry exactly, and a null name matches none.
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint, ALCenum, ALCsizei) {
  const char* list = Capture_ListDevices();
  for (const char* p = list; *p; p += strlen(p) + 1) {
    if (!name || strcmp(p, name) != 0) continue;
    auto* device = new (std::nothrow) ALCdevice_capture_sdl(name);
    if (!device) return nullptr;
    device->OpenCapture(16000, 32000);
    // OpenCapture returns nothing; a null stream is how its failure shows.
    if (device->stream) return device;
    delete device;
    return nullptr;
  }
  DebugConsole->Output("could not find device %s\n", name ? name : "");
  return nullptr;
}

void alcCaptureStart(ALCdevice* device) {
  if (device) device->StartCapture();
}

void alcCaptureStop(ALCdevice* device) {
  if (device) device->StopCapture();
}

// The number of samples read is not passed on, so a caller should first ask alcGetIntegerv for
// ALC_CAPTURE_SAMPLES.
void alcCaptureSamples(ALCdevice* device, ALvoid* buffer, ALCsizei samples) {
  if (device) device->CaptureSamples(buffer, samples);
}

// The record stays valid after closing: the recorder that opened it may still ask it for
// samples, which then answers from what the ring still holds.
ALCboolean alcCaptureCloseDevice(ALCdevice* device) {
  if (!device) return 1;
  device->StopCapture();
  device->CloseCapture();
  return 1;
}

}  // namespace kval

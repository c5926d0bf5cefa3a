// The output devices, alcOpenDevice with its fallback to the null device, and the other
// ALC calls.
#include "audio/al/alc_device.h"

#include <cstring>
#include <new>

#include "audio/al/al_types.h"
#include "audio/al/alu.h"
#include "core/console.h"
#include "platform/audio/audio_stream.h"

namespace kval {

// Output devices pull their sound: a stream calls RenderThunk for each block, and ALCdevice_Render
// mixes it and moves the sources on. The device calls return nothing, so a failing step of the SDL
// device leaves its mark in the AL error word, which alcOpenDevice checks after each step. If one
// fails, the null device takes over and drives the same rendering without sound. Opening goes in
// the order OpenPlayback, aluInitPanning, StartPlayback, StartMixer, and closing stops the mixer
// and the playback before the record is deleted.
ALCdevice_struct::ALCdevice_struct() = default;
ALCdevice_struct::~ALCdevice_struct() = default;

void ALCdevice_Render(ALCdevice_struct* device, void* out, int frames) {
  // Until a context is current the mixer leaves the block alone: play silence.
  if (!AL_GetCurrentContext())
    memset(out, 0, (size_t)frames * device->outputCount * aluBytesFromFormat(device->format));
  aluMixData(device, out, frames);
  // Comes after the mix, so the block is rendered from the positions the sources had at its start.
  aluAdvanceSources(device, frames);
  device->framesRendered += frames;
}

namespace {

void RenderThunk(void* user, void* out, int frames) {
  ALCdevice_Render(static_cast<ALCdevice_struct*>(user), out, frames);
}

// The error word is shared with the AL calls: a device that cannot be opened records
// AL_INVALID_VALUE, which alcOpenDevice reads.
void SetDeviceError() {
  alSetError(AL_GetCurrentContext(), AL_INVALID_VALUE);
}

}  // namespace

// Channel counts without a format of their own, such as 3 or 5, answer mono of the same sample
// type.
int32_t Device_FormatFor(int channels, bool isFloat) {
  if (isFloat) {
    switch (channels) {
      case 1:
        return AL_FORMAT_MONO_FLOAT32;
      case 2:
        return AL_FORMAT_STEREO_FLOAT32;
      case 4:
        return AL_FORMAT_QUAD32;
      case 6:
        return AL_FORMAT_51CHN32;
      case 7:
        return AL_FORMAT_61CHN32;
      case 8:
        return AL_FORMAT_71CHN32;
      default:
        return AL_FORMAT_MONO_FLOAT32;
    }
  }
  switch (channels) {
    case 1:
      return AL_FORMAT_MONO16;
    case 2:
      return AL_FORMAT_STEREO16;
    case 4:
      return AL_FORMAT_QUAD16;
    case 6:
      return AL_FORMAT_51CHN16;
    case 7:
      return AL_FORMAT_61CHN16;
    case 8:
      return AL_FORMAT_71CHN16;
    default:
      return AL_FORMAT_MONO16;
  }
}

// --- SDL output --------------------------------------------------------------------------

ALCdevice_sdl::~ALCdevice_sdl() {
  delete stream;
}

// The stream member is set only on success, so after a failure it stays null and the stop calls
// and the destructor have nothing to undo.
void ALCdevice_sdl::OpenPlayback(const char* /*name*/) {
  auto* s = new (std::nothrow) kvaudio::SdlOutputStream();
  kvaudio::StreamFormat want;  // float stereo at 48000 Hz
  if (!s || !s->Open(want, &RenderThunk, this)) {
    delete s;
    SetDeviceError();
    return;
  }
  stream = s;
  // Taken from the opened stream, whose format may differ from the one wanted; outputCount then
  // follows from the AL format.
  frequency = s->format().frequency;
  format = Device_FormatFor(s->format().channels, s->format().type == kvaudio::SampleType::Float32);
  outputCount = aluChannelsFromFormat(format);
}

void ALCdevice_sdl::StartPlayback() {}

// Closes the stream but keeps the object, which the destructor deletes.
void ALCdevice_sdl::StopPlayback() {
  if (stream) stream->Close();
}

void ALCdevice_sdl::StartMixer() {
  if (stream && !stream->Start()) SetDeviceError();
}

void ALCdevice_sdl::StopMixer() {
  if (stream) stream->Stop();
}

// --- null output -------------------------------------------------------------------------

ALCdevice_null::~ALCdevice_null() {
  delete stream;
}

// A non-null stream means the mixer is running, so a second call changes nothing. The format comes
// from the record's own fields, by default 16-bit stereo at 48000 Hz, as this device does not
// override OpenPlayback.
void ALCdevice_null::StartMixer() {
  if (stream) return;
  auto* s = new (std::nothrow) kvaudio::NullOutputStream(updateSize);
  if (!s) return;
  kvaudio::StreamFormat f;
  f.frequency = frequency;
  f.channels = aluChannelsFromFormat(format);
  // The sample size alone decides the type: 4 bytes means float, anything else 16-bit.
  f.type =
      aluBytesFromFormat(format) == 4 ? kvaudio::SampleType::Float32 : kvaudio::SampleType::Int16;
  if (!s->Open(f, &RenderThunk, this) || !s->Start()) {
    delete s;
    return;
  }
  stream = s;
}

// Deletes the stream as well, so that a later StartMixer builds a new one.
void ALCdevice_null::StopMixer() {
  if (!stream) return;
  stream->Stop();
  delete stream;
  stream = nullptr;
}

// --- ALC calls ---------------------------------------------------------------------------

ALCdevice* alcOpenDevice(const ALCchar* /*name*/) {
  ALCdevice_struct* device = new (std::nothrow) ALCdevice_sdl();
  if (device) {
    // Reading the error clears it; an older AL error left in the word would otherwise count as a
    // failure to open.
    alGetError();
    device->OpenPlayback("null");
    bool ok = alGetError() == AL_NO_ERROR;
    if (ok) {
      // Runs once OpenPlayback has settled the format and outputCount, and before StartMixer lets
      // blocks be rendered.
      aluInitPanning(device);
      ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
      device->StartPlayback();
      ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) {
      device->StartMixer();
      ok = alGetError() == AL_NO_ERROR;
    }
    if (ok) return device;
    // Works from whichever step failed, because both stop calls accept a device without a stream.
    device->StopMixer();
    device->StopPlayback();
    delete device;
  }
  OutputConsole->Output(
      "Could not initialize audio output device.  Falling back to use dummy output.\n");
  device = new (std::nothrow) ALCdevice_null();
  if (!device) return nullptr;
  device->OpenPlayback("null");
  aluInitPanning(device);
  device->StartPlayback();
  // No errors are checked on this path: if the null stream cannot start, the device is still
  // returned, without a stream. Null comes back only when the record cannot be allocated.
  device->StartMixer();
  return device;
}

ALCboolean alcCloseDevice(ALCdevice* device) {
  if (!device) return 1;
  // The stream's callback holds a plain pointer to the device, so it must be stopped before the
  // delete.
  device->StopMixer();
  device->StopPlayback();
  delete device;
  return 1;
}

// The value in out is left untouched when the parameter is unsupported, the device is null or size
// is below 1. An output device answers 0 through the base method.
void alcGetIntegerv(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* out) {
  if (parameter == ALC_CAPTURE_SAMPLES) {
    if (out && size >= 1 && device) out[0] = device->AvailableSamples();
    return;
  }
  DebugConsole->Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n",
                       parameter);
}

// A null device with the capture specifier asks for the whole list: names one after another, ended
// by an empty one. That pointer is valid until the next enumeration rewrites the list.
const ALCchar* alcGetString(ALCdevice* device, ALCenum parameter) {
  if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
    if (!device) return Capture_ListDevices();
    DebugConsole->Output(
        "VXOpenAl alcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  if (parameter == ALC_DEVICE_SPECIFIER) return device ? "VXOpenAL Device" : nullptr;
  DebugConsole->Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n",
                       parameter);
  return nullptr;
}

}  // namespace kval

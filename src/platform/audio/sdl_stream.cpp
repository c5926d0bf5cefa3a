// The audio output and capture streams over SDL.
#include <SDL.h>

#include <cstdio>

#include "platform/audio/audio_stream.h"

namespace kvaudio {

// Connects SDL audio devices to the render and capture callbacks. Each Open starts SDL's audio
// subsystem, opens a device and records in format_ what SDL granted; the static callbacks divide
// SDL's byte counts by the frame size from format_ before calling the user. Devices stay paused
// until Start. Close undoes both steps, device first, and also serves as the cleanup of a failed
// Open.
int BytesPerSample(SampleType type) {
  return type == SampleType::Int16 ? 2 : 4;
}

namespace {

bool InitAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  fprintf(stderr, "audio: SDL audio could not start: %s\n", SDL_GetError());
  return false;
}

bool ChannelsAccepted(int channels) {
  return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 ||
         channels == 8;
}

}  // namespace

SdlOutputStream::~SdlOutputStream() {
  Close();
}

bool SdlOutputStream::Open(const StreamFormat& desired, RenderFn render, void* user) {
  // Opening again first releases the previous device and its hold on the subsystem.
  Close();
  render_ = render;
  user_ = user;
  if (!InitAudio()) return false;
  // SDL counts the starts of a subsystem; this flag makes Close give back exactly the one taken
  // here.
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = desired.frequency;
  want.format = desired.type == SampleType::Int16 ? AUDIO_S16SYS : AUDIO_F32SYS;
  want.channels = (Uint8)desired.channels;
  want.samples = 1024;
  want.callback = &SdlOutputStream::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The new device is paused, so Callback cannot run before format_ is filled in below.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                    SDL_AUDIO_ALLOW_FORMAT_CHANGE);
  if (device_ != 0 && (!ChannelsAccepted(have.channels) ||
                       (have.format != AUDIO_F32SYS && have.format != AUDIO_S16SYS))) {
    // A layout or sample type the mixer has no table for: stereo float, which SDL
    // converts to whatever the device plays.
    SDL_CloseAudioDevice(device_);
    want.channels = 2;
    want.format = AUDIO_F32SYS;
    // Only the rate may differ this time, so have is sure to report two float channels.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (device_ == 0) {
    fprintf(stderr, "audio: no output device: %s\n", SDL_GetError());
    // Gives the subsystem back; the message comes first because further SDL calls may replace the
    // error text.
    Close();
    return false;
  }
  format_.frequency = have.freq;
  format_.channels = have.channels;
  format_.type = have.format == AUDIO_S16SYS ? SampleType::Int16 : SampleType::Float32;
  return true;
}

void SdlOutputStream::Callback(void* self, uint8_t* stream, int len) {
  auto* s = static_cast<SdlOutputStream*>(self);
  int frameBytes = s->format_.channels * BytesPerSample(s->format_.type);
  // Stereo float has 8 bytes a frame, so a len of 8192 asks for 1024 frames.
  int frames = frameBytes > 0 ? len / frameBytes : 0;
  if (frames > 0 && s->render_)
    s->render_(s->user_, stream, frames);
  else
    SDL_memset(stream, 0, (size_t)len);
}

bool SdlOutputStream::Start() {
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlOutputStream::Stop() {
  // Pausing takes SDL's device lock, so no callback runs once it returns.
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void SdlOutputStream::Close() {
  if (device_ != 0) {
    // Closing the device also ends its callbacks, so the stream can be destroyed afterwards.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

SdlCaptureStream::~SdlCaptureStream() {
  Close();
}

bool SdlCaptureStream::Open(const char* name, const StreamFormat& desired, CaptureFn capture,
                            void* user) {
  Close();
  capture_ = capture;
  user_ = user;
  if (!InitAudio()) return false;
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = desired.frequency;
  want.format = AUDIO_F32SYS;
  want.channels = (Uint8)desired.channels;
  want.samples = 512;
  want.callback = &SdlCaptureStream::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The 1 selects capture, and a null name means the default device. Format changes are not
  // allowed, so SDL converts the samples to float.
  device_ = SDL_OpenAudioDevice(name, 1, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ != 0 && have.channels > 2) {
    SDL_CloseAudioDevice(device_);
    // Without leave to change the channels, SDL converts the device's layout to the count asked
    // for.
    device_ = SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (device_ == 0) {
    fprintf(stderr, "audio: capture device \"%s\" cannot be opened: %s\n", name ? name : "",
            SDL_GetError());
    Close();
    return false;
  }
  format_.frequency = have.freq;
  format_.channels = have.channels;
  format_.type = SampleType::Float32;
  return true;
}

void SdlCaptureStream::Callback(void* self, uint8_t* stream, int len) {
  auto* s = static_cast<SdlCaptureStream*>(self);
  int frameBytes = s->format_.channels * BytesPerSample(s->format_.type);
  int frames = frameBytes > 0 ? len / frameBytes : 0;
  // Packets without a whole frame are dropped; data belongs to SDL and is valid only during the
  // call.
  if (frames > 0 && s->capture_) s->capture_(s->user_, stream, frames);
}

bool SdlCaptureStream::Start() {
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlCaptureStream::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

int Capture_EnumerateDevices(void (*visit)(const char* name, void* user), void* user) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  // SDL may return -1 when it cannot tell the count; the loop then does not run and the result is
  // 0.
  int count = SDL_GetNumAudioDevices(1);
  int visited = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (!name) continue;
    // The name belongs to SDL, so a visitor that keeps it must copy it.
    visit(name, user);
    ++visited;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return visited;
}

}  // namespace kvaudio

// Devices behind the ALC calls: the base record with the mixer's speaker tables, the
// SDL output device, the null output device that paces itself on the clock, and the SDL
// capture device that records 16-bit mono at 16000 Hz into a ring buffer.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/al/al.h"
#include "audio/al/ring_buffer.h"

class CThread;

namespace kvaudio {
class OutputStream;
class SdlCaptureStream;
}  // namespace kvaudio

namespace kval {

struct ALCdevice_struct {
  ALCdevice_struct();
  virtual ~ALCdevice_struct();
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void OpenPlayback(const char* name) {}
  virtual void StopPlayback() {}
  virtual void StartPlayback() {}
  virtual void StartMixer() {}
  virtual void StopMixer() {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void OpenCapture(int frequency, int bytes) {}
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual int CaptureSamples(void* buffer, int samples) { return 0; }
  virtual int AvailableSamples() { return 0; }

  int32_t format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;
  uint32_t mask = 1;
  int32_t outputCount = 2;
  int32_t speakerOrder[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  float panning[512][9] = {};
  CThread* thread = nullptr;
  // Frames handed to the mixer so far (read by tests and diagnostics).
  std::atomic<int64_t> framesRendered{0};
};

// Renders one block of the device's format through the mixer and advances the sources.
void ALCdevice_Render(ALCdevice_struct* device, void* out, int frames);

// Plays through an SDL output stream; SDL's callback thread is the mixing thread.
struct ALCdevice_sdl : ALCdevice_struct {
  ~ALCdevice_sdl() override;
  void OpenPlayback(const char* name) override;
  void StopPlayback() override;
  void StartPlayback() override;
  void StartMixer() override;
  void StopMixer() override;

  kvaudio::OutputStream* stream = nullptr;
};

// Produces no sound but consumes blocks in real time, so sources advance and finish.
struct ALCdevice_null : ALCdevice_struct {
  ~ALCdevice_null() override;
  void StartMixer() override;
  void StopMixer() override;

  kvaudio::OutputStream* stream = nullptr;
};

// Records from an SDL capture device into the ring as 16-bit mono at 16000 Hz.
struct ALCdevice_capture_sdl : ALCdevice_struct {
  explicit ALCdevice_capture_sdl(const char* deviceName);
  ~ALCdevice_capture_sdl() override;
  void OpenCapture(int frequency, int bytes) override;
  void CloseCapture() override;
  void StartCapture() override;
  void StopCapture() override;
  int CaptureSamples(void* buffer, int samples) override;
  int AvailableSamples() override;

  // Converts one packet of captured frames and writes the result into the ring.
  void OnPacket(const void* data, int frames, bool silent);

  char* deviceName = nullptr;
  kvaudio::SdlCaptureStream* stream = nullptr;
  int32_t captureFrequency = 16000;
  int32_t capturedChannels = 0;
  int32_t capturedBits = 0;
  bool capturedFloat = false;
  std::atomic<bool> capturing{false};  // read on SDL's capture thread
  RingBuffer* ring = nullptr;
  float conversion[2048] = {};
  int16_t output[2048] = {};
};

// Converts captured frames of (channels, bits) into 16000 Hz 16-bit mono samples,
// writing at most outCapacity samples; the number written, or -1 for a pair that is not
// handled. (1, 16) is copied unchanged; (1, 32) and (2, 32) are float frames resampled
// with a 14-bit fraction from the capture frequency.
int Capture_Convert(const void* in, int frames, int channels, int bits, int captureFrequency,
                    int16_t* out, int outCapacity);

// The capture devices by name: zero-terminated names, the list ending in an empty name,
// within 1024 bytes; enumerated anew on every call.
const char* Capture_ListDevices();

// Fills the capture list from the given names (the same bounds as Capture_ListDevices).
const char* Capture_FillList(const char* const* names, int count);

// Tells the output device's AL format for a stream's channel count and sample type.
int32_t Device_FormatFor(int channels, bool isFloat);

}  // namespace kval

// Output and capture streams behind a render callback: SDL's output and capture devices,
// and a null output that consumes blocks on its own thread in real time.
#pragma once
#include <cstdint>

class CThread;

namespace kvaudio {

enum class SampleType { Int16, Float32 };

struct StreamFormat {
  int frequency = 48000;
  int channels = 2;
  SampleType type = SampleType::Float32;
};

// Fills out with frames interleaved frames of the stream's format.
using RenderFn = void (*)(void* user, void* out, int frames);
// Receives one packet of captured interleaved frames of the stream's format.
using CaptureFn = void (*)(void* user, const void* data, int frames);

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Opens the stream asking for the desired format; format() then holds what was
  // obtained. False (with a line on standard error) when no stream could be opened.
  virtual bool Open(const StreamFormat& desired, RenderFn render, void* user) = 0;
  virtual bool Start() = 0;
  // Stops calling the render callback; returns once no callback runs any more. Must not
  // be called while holding a lock the callback takes.
  virtual void Stop() = 0;
  virtual void Close() = 0;
  const StreamFormat& format() const { return format_; }

 protected:
  StreamFormat format_;
  RenderFn render_ = nullptr;
  void* user_ = nullptr;
};

// SDL's default output device (SDL_InitSubSystem(SDL_INIT_AUDIO)); SDL's callback thread
// calls the render callback with exactly the frames it asks for. It accepts the device's
// rate and a channel count of 1, 2, 4, 6, 7 or 8 (else stereo), in 32-bit float or
// 16-bit samples (else float, converted by SDL).
class SdlOutputStream : public OutputStream {
 public:
  ~SdlOutputStream() override;
  bool Open(const StreamFormat& desired, RenderFn render, void* user) override;
  bool Start() override;
  void Stop() override;
  void Close() override;

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  uint32_t device_ = 0;
  bool subsystem_ = false;
};

// The clock and the sleep of the null stream; tests replace them to drive it.
extern int64_t (*g_NullStreamClock)();
extern void (*g_NullStreamSleep)();

// Consumes blocks of blockFrames frames in real time on the thread "ALCdevice_null
// thread" (normal priority), sleeping 1 ms whenever less than a block is due.
class NullOutputStream : public OutputStream {
 public:
  explicit NullOutputStream(int blockFrames) : blockFrames_(blockFrames) {}
  ~NullOutputStream() override;
  // Takes the desired format as it is.
  bool Open(const StreamFormat& desired, RenderFn render, void* user) override;
  bool Start() override;
  void Stop() override;
  void Close() override;

 private:
  static int32_t Thread(CThread* thread);
  int blockFrames_;
  int64_t start_ = 0;
  CThread* thread_ = nullptr;
};

// An SDL capture device opened by name. Packets arrive on SDL's capture thread.
class SdlCaptureStream {
 public:
  ~SdlCaptureStream();
  // Asks for the desired format and takes the closest the device offers, in 32-bit float
  // with one or two channels. False when the device cannot be opened.
  bool Open(const char* name, const StreamFormat& desired, CaptureFn capture, void* user);
  bool Start();
  void Close();
  const StreamFormat& format() const { return format_; }

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  StreamFormat format_;
  CaptureFn capture_ = nullptr;
  void* user_ = nullptr;
  uint32_t device_ = 0;
  bool subsystem_ = false;
};

// The names of SDL's capture devices, in SDL's order: calls visit(name, user) for each
// and returns the count (0 when the audio subsystem cannot start).
int Capture_EnumerateDevices(void (*visit)(const char* name, void* user), void* user);

int BytesPerSample(SampleType type);

}  // namespace kvaudio

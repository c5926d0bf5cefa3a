// Output and capture devices without sound hardware: the null device on a fake clock,
// SDL's disk driver (recorded output checked with numpy, captured input from a file),
// the fallback for an unknown driver, the ring buffer and the capture conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/al/ring_buffer.h"
#include "core/console.h"
#include "core/timing.h"
#include "platform/audio/audio_stream.h"
#include "support/test_support.h"

using namespace kval;

namespace {

// Collects console text so that a test can compare it whole. A single message is cut at 511
// characters by the line buffer. Tests put it in place of a global console pointer and must put
// the old pointer back before it goes out of scope.
struct DevicesCapturingConsole : tagIConsole {
  void Output(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

// Sets environment variables for a scope and restores them after.
class Env {
 public:
  // The old value is copied into a string before setenv runs, since the pointer from getenv may
  // not survive the change.
  void Set(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    // Undone newest first, so that a name set twice ends on the value it had before the first Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name, it->value.c_str(), 1);
      else
        unsetenv(it->name);
    }
  }

 private:
  struct Saved {
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name;
    std::string value;
    // Tells a variable that was unset from one that was set to an empty string.
    bool had;
  };
  std::vector<Saved> saved_;
};

// Polls until the condition holds or the time is up. The condition is tested before the clock, so
// one that already holds succeeds even with a timeout of 0.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// In microseconds. Atomic because the test sets it while the device's mixer thread reads it.
std::atomic<int64_t> g_fakeClock{0};
int64_t FakeClock() {
  return g_fakeClock.load();
}
// Really sleeps, but leaves the fake time alone, so a waiting mixer thread doesn't spin at full
// speed while the clock stands still.
void FakeSleep() {
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// A context over the device with one playing mono 16-bit source.
struct Playing {
  // The context has to be current before the al calls, as they act on the current context. The
  // sample count is doubled because alBufferData takes bytes.
  Playing(ALCdevice_struct* device, const std::vector<int16_t>& samples, int frequency,
          bool looping) {
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), (ALsizei)(samples.size() * 2),
                 frequency);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    alSourcei(source, AL_LOOPING, looping ? 1 : 0);
    alSourcePlay(source);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
  }
  ~Playing() {
    // The context is released as the current one before it is destroyed, so no later al call can
    // reach it.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  ALint State() {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }
  ALCcontext* context = nullptr;
  ALuint source = 0, buffer = 0;
};

}  // namespace

TEST(NullDevice, StopsANonLoopingOneSecondSoundAfter48000Frames) {
  g_fakeClock = 0;
  // Swaps in the fake clock and sleep, and puts the old ones back on leaving the test. It is
  // declared ahead of the device and the mixer start, so the mixer thread sees fake time from its
  // first block.
  struct FakeTime {
    FakeTime() : clock(kvaudio::g_NullStreamClock), sleep(kvaudio::g_NullStreamSleep) {
      kvaudio::g_NullStreamClock = FakeClock;
      kvaudio::g_NullStreamSleep = FakeSleep;
    }
    ~FakeTime() {
      kvaudio::g_NullStreamClock = clock;
      kvaudio::g_NullStreamSleep = sleep;
    }
    int64_t (*clock)();
    void (*sleep)();
  } fake;
  // Built directly instead of through alcOpenDevice, so the panning set-up and StartMixer are
  // called by hand.
  auto* device = new ALCdevice_null();
  aluInitPanning(device);
  std::vector<int16_t> second(48000, 1000);
  {
    Playing play(device, second, 48000, false);
    device->StartMixer();
    // A block of 1600 frames at 48000 Hz lasts 33333 microseconds. 990000 holds 29 whole blocks,
    // 46400 frames, and the 30th isn't due yet.
    g_fakeClock = 990000;
    ASSERT_TRUE(WaitFor([&] { return device->framesRendered.load() == 29 * 1600; }));
    // Gives the thread time to render a block too many, which the next check would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(device->framesRendered.load(), 29 * 1600) << "no block before its time";
    EXPECT_EQ(play.State(), AL_PLAYING);
    // One second completes the 30th block: 30 * 1600 = 48000 frames, exactly the length of the
    // sound, so the source stops with that block.
    g_fakeClock = 1000000;
    ASSERT_TRUE(WaitFor([&] { return device->framesRendered.load() == 48000; }));
    EXPECT_EQ(play.State(), AL_STOPPED);
    device->StopMixer();
  }
  alcCloseDevice(device);
}

TEST(OutputDevice, AnUnknownDriverFallsBackToTheNullDevice) {
  Env env;
  env.Set("SDL_AUDIODRIVER", "no-such-driver");
  DevicesCapturingConsole console;
  tagIConsole* saved = OutputConsole;
  // The console is replaced only while the device opens, so the text holds just the messages of
  // that call.
  OutputConsole = &console;
  ALCdevice* device = alcOpenDevice(nullptr);
  OutputConsole = saved;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(console.text,
            "Could not initialize audio output device.  Falling back to use dummy output.\n");
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
  EXPECT_EQ(device->frequency, 48000);
  EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
  EXPECT_EQ(device->outputCount, 2);
  EXPECT_TRUE(WaitFor([&] { return device->framesRendered.load() >= 1600; }))
      << "the null device runs on the real clock";
  alcCloseDevice(device);
}

// Plays a looping tone into a raw file, then has numpy measure pitch and level per channel. The
// environment must be set before the device opens, as SDL reads it then.
TEST(OutputDevice, TheDiskDriverRecordsACentredToneAtTheRightPitchAndLevel) {
  kvtest::TempDir dir;
  Env env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", dir.File("out.raw"));
  env.Set("SDL_DISKAUDIODELAY", "0");
  ALCdevice* device = alcOpenDevice(nullptr);
  ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(device), nullptr);
  EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32) << "the format SDL hands back";
  EXPECT_EQ(device->frequency, 48000);
  EXPECT_EQ(device->outputCount, 2);
  // One second of 440 Hz holds 440 whole cycles, so the loop joins without a jump that would
  // disturb the spectrum.
  std::vector<int16_t> tone(48000);
  for (int i = 0; i < 48000; ++i)
    tone[i] = (int16_t)std::lrint(16384.0 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
  {
    Playing play(device, tone, 48000, true);
    // The device may have rendered blocks before the source began, so the wait counts from here.
    // 60000 more frames leave ample room for the 64 + 32768 that are analysed.
    int64_t start = device->framesRendered.load();
    ASSERT_TRUE(WaitFor([&] { return device->framesRendered.load() >= start + 60000; }));
    // Closed before the file is read, so that nothing is still being written to it.
    alcCloseDevice(device);
  }
  int code = -1;
  // The script finds the first audible frame, skips 64 more to clear the onset, and takes 32768
  // frames. Padding the transform 16 times gives steps of 48000 / (16 * 32768), about 0.09 Hz,
  // well inside the 1 Hz tolerance. The level is the RMS relative to a sine of amplitude 0.5,
  // which is what 16384 of 32768 amounts to.
  std::string out = kvtest::RunPython(
      "import numpy as np\n"
      "a = np.fromfile('" +
          dir.File("out.raw") +
          "', dtype='<f4').reshape(-1, 2)\n"
          "first = int(np.argmax(np.abs(a[:, 0]) > 1e-4))\n"
          "seg = a[first + 64: first + 64 + 32768]\n"
          "assert len(seg) == 32768, len(a)\n"
          "for ch in range(2):\n"
          "    x = seg[:, ch].astype(np.float64)\n"
          "    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), 16 * len(x)))\n"
          "    freq = np.argmax(spectrum) * 48000.0 / (16 * len(x))\n"
          "    level = np.sqrt(np.mean(x * x)) / (0.5 / np.sqrt(2))\n"
          "    print('%.3f %.5f' % (freq, level))\n",
      &code);
  ASSERT_EQ(code, 0) << out;
  double freq[2], level[2];
  ASSERT_EQ(sscanf(out.c_str(), "%lf %lf\n%lf %lf", &freq[0], &level[0], &freq[1], &level[1]), 4)
      << out;
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_NEAR(freq[ch], 440.0, 1.0) << out;
    // A centred mono source reaches each of the two speakers at 1/sqrt(2), about 0.707, of its
    // level.
    EXPECT_NEAR(level[ch], M_SQRT1_2, 0.005) << out;
  }
}

TEST(CaptureDevice, ASineFromTheDiskDriverArrivesWithinOneStep) {
  kvtest::TempDir dir;
  std::vector<float> sine(32000);
  std::vector<int16_t> expected(sine.size());
  for (size_t i = 0; i < sine.size(); ++i) {
    sine[i] = (float)(0.6 * std::sin(2 * M_PI * 441.0 * i / 16000.0 + 0.3));
    // Scaled by 32767 and truncated, as Capture_Convert does for float input, so the peak of 0.6
    // becomes 19660.
    expected[i] = (int16_t)(sine[i] * 32767.0f);
  }
  kvtest::WriteFile(dir.File("in.raw"),
                    std::string(reinterpret_cast<const char*>(sine.data()), sine.size() * 4));
  Env env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILEIN", dir.File("in.raw"));
  env.Set("SDL_DISKAUDIODELAY", "5");
  // The list is a run of zero-terminated names closed by an empty one, so a second zero right
  // after the first name means a single device.
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], '\0');
  std::string name = list;
  EXPECT_EQ(list[name.size() + 1], '\0') << "one device, then the empty name";
  DevicesCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
  DebugConsole = saved;
  EXPECT_EQ(console.text, "could not find device no such microphone\n");

  ALCdevice* device = alcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
  ASSERT_NE(device, nullptr);
  auto* capture = dynamic_cast<ALCdevice_capture_sdl*>(device);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->captureFrequency, 16000);
  EXPECT_EQ(capture->capturedChannels, 1);
  // The device records 32-bit floats although 16-bit samples were asked for; the conversion
  // happens on the way to the caller.
  EXPECT_EQ(capture->capturedBits, 32);
  alcCaptureStart(device);
  ALCint available = 0;
  ASSERT_TRUE(WaitFor([&] {
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
    return available >= 4000;
  }));
  // Sized from the count just read. More samples may arrive meanwhile, but only this many are
  // taken.
  std::vector<int16_t> got((size_t)available);
  alcCaptureSamples(device, got.data(), available);
  alcCaptureCloseDevice(device);
  // The capture device is deleted here after closing, unlike the output devices above, which are
  // only closed.
  delete device;

  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;  // silence before the start
  // Guards the comparison below: at least 1000 samples must follow the leading silence.
  ASSERT_LT(first + 1000, got.size());
  // The size of the input stands for "not found". The start in the input isn't known, so each
  // offset is tried with 64 samples. The sine repeats after 16000 samples (441 whole cycles), and
  // taking the first match leaves the longest stretch to compare.
  size_t match = expected.size();
  for (size_t k = 0; k + 1000 < expected.size() && match == expected.size(); ++k) {
    bool same = true;
    for (size_t i = 0; i < 64 && same; ++i) same = std::abs(got[first + i] - expected[k + i]) <= 1;
    if (same) match = k;
  }
  ASSERT_LT(match, expected.size()) << "the captured samples are a stretch of the input";
  size_t n = std::min(got.size() - first, expected.size() - match);
  for (size_t i = 0; i < n; ++i) ASSERT_LE(std::abs(got[first + i] - expected[match + i]), 1) << i;
}

TEST(RingBuffer, KeepsOneByteFreeAndWraps) {
  RingBuffer ring(8);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(ring.Write(five, 5), 5u);
  const uint8_t four[4] = {6, 7, 8, 9};
  // One byte always stays free, which tells a full ring from an empty one. Of the four bytes
  // offered only 6 and 7 go in, and the caller learns this from the returned count.
  EXPECT_EQ(ring.Write(four, 4), 2u) << "a ring of 8 holding 5 takes 2 more";
  EXPECT_EQ(ring.Available(), 7u);
  uint8_t out[8] = {};
  EXPECT_EQ(ring.Read(out, 3), 3u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(ring.Write(four, 4), 3u) << "wrapping past the end";
  EXPECT_EQ(ring.Read(out, 8), 7u);
  // Reading 1, 2, 3 made room for three more bytes. What remains is 4, 5, 6, 7 from before, then
  // 6, 7, 8 from the start of the second offer.
  const uint8_t expected[7] = {4, 5, 6, 7, 6, 7, 8};
  EXPECT_EQ(memcmp(out, expected, 7), 0);
  EXPECT_EQ(ring.Available(), 0u);
}

TEST(CaptureConversion, PacketsBecome16000HzMonoSamples) {
  std::vector<float> stereo(480 * 2);
  for (int i = 0; i < 480; ++i) {
    stereo[i * 2] = 0.5f;
    stereo[i * 2 + 1] = -0.25f;
  }
  int16_t out[2048];
  // 480 frames at 48000 Hz are 10 ms, or 160 samples at 16000 Hz.
  EXPECT_EQ(Capture_Convert(stereo.data(), 480, 2, 32, 48000, out, 2048), 160);
  // The channels are averaged and then truncated: (16383.5 - 8191.75) * 0.5 = 4095.875 gives 4095.
  EXPECT_EQ(out[0], (int16_t)((0.5f * 32767 + -0.25f * 32767) * 0.5f));
  const float mono[4] = {1.0f, -1.0f, 0.5f, 0.0f};
  EXPECT_EQ(Capture_Convert(mono, 4, 1, 32, 16000, out, 2048), 4);
  EXPECT_EQ(out[0], 32767);
  // The scale is 32767 on both sides of zero, so full negative input stops at -32767, and 0.5
  // truncates from 16383.5 to 16383.
  EXPECT_EQ(out[1], -32767);
  EXPECT_EQ(out[2], 16383);
  const int16_t pcm[3] = {5, -6, 7};
  EXPECT_EQ(Capture_Convert(pcm, 3, 1, 16, 16000, out, 2048), 3);
  EXPECT_EQ(out[1], -6);
  // Two channels of 16-bit input have no conversion and answer -1, which can't be mistaken for a
  // sample count.
  EXPECT_EQ(Capture_Convert(pcm, 3, 2, 16, 16000, out, 2048), -1);
  std::vector<float> slow(3000, 0.1f);
  // 3000 samples at 8000 Hz would double to 6000, but the output holds 2048.
  EXPECT_EQ(Capture_Convert(slow.data(), 3000, 1, 32, 8000, out, 2048), 2048) << "bounded";
}

// Feeds packets to the device by hand, without opening SDL, so its ring and format fields are
// filled in here. 10000 samples take 20000 of the ring's 64000 bytes.
TEST(CaptureConversion, LargePacketsArriveWholeAndSilenceWhileOff) {
  ALCdevice_capture_sdl device("test");
  device.ring = new RingBuffer(64000);
  device.captureFrequency = 16000;
  device.capturedChannels = 1;
  device.capturedBits = 32;
  std::vector<float> packet(10000, 0.25f);
  device.OnPacket(packet.data(), 10000, false);
  // A packet that comes while capture is off still counts in full, but as zeros.
  EXPECT_EQ(device.AvailableSamples(), 10000) << "silence while capture is off";
  // Filled with -1, so the zeros found afterwards must have been written by the read.
  std::vector<int16_t> got(10000, -1);
  device.CaptureSamples(got.data(), 10000);
  for (int16_t v : got) ASSERT_EQ(v, 0);
  device.StartCapture();
  device.OnPacket(packet.data(), 10000, false);
  ASSERT_EQ(device.CaptureSamples(got.data(), 10000), 10000);
  for (int16_t v : got) ASSERT_EQ(v, (int16_t)(0.25f * 32767));
  // A format that can't be converted is reported and dropped, adding nothing to the ring, which
  // the read above has emptied.
  device.capturedChannels = 3;
  DevicesCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  device.OnPacket(packet.data(), 100, false);
  DebugConsole = saved;
  EXPECT_EQ(console.text, "Unhandled input format : 3 channels, 32 bits per sample\n");
  EXPECT_EQ(device.AvailableSamples(), 0);
}

TEST(CaptureList, NamesStopWhenTheListIsFull) {
  std::string longName(400, 'm');
  const char* names[] = {"first", longName.c_str(), longName.c_str(), longName.c_str(), "last"};
  DevicesCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  const char* list = Capture_FillList(names, 5);
  DebugConsole = saved;
  EXPECT_EQ(console.text, "out of space for device string 3\n");
  EXPECT_STREQ(list, "first");
  EXPECT_EQ(std::string(list + 6), longName);
  EXPECT_EQ(std::string(list + 6 + 401), longName);
  // "first" takes 6 bytes with its zero and each long name 401, so two of them end at 808. The
  // third doesn't fit and ends the filling: "last" isn't added after it.
  EXPECT_EQ(list[6 + 401 + 401], '\0') << "the list ends after the names that fit";
}

TEST(ALCQueries, AnswersAndMessages) {
  ALCdevice_struct device;
  EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  DevicesCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  ALCint value = 42;
  // An unknown parameter is reported in decimal: 0x1234 is 4660.
  alcGetIntegerv(&device, 0x1234, 1, &value);
  EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
  // This query has an answer for a plain device: it overwrites the 42 with 0 and adds no message.
  alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &value);
  DebugConsole = saved;
  EXPECT_EQ(value, 0) << "the base device has no samples";
  EXPECT_EQ(console.text,
            "VXOpenAl alcGetIntegerv currently does not support parameter 4660\n"
            "VXOpenAl alcGetString currently does not support getting the name of a device\n");
  EXPECT_EQ(Device_FormatFor(2, true), AL_FORMAT_STEREO_FLOAT32);
  EXPECT_EQ(Device_FormatFor(6, false), AL_FORMAT_51CHN16);
  EXPECT_EQ(Device_FormatFor(7, true), AL_FORMAT_61CHN32);
  // Three channels have no layout of their own and fall back to mono.
  EXPECT_EQ(Device_FormatFor(3, true), AL_FORMAT_MONO_FLOAT32);
}

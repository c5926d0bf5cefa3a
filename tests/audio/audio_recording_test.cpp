// Recording: the device list, starting and stopping recorders, and the tick's collecting
// step that hands captured samples to scripts in buffers with the recording event, both
// from a device holding a known number of samples and from SDL's disk capture driver.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/al/alc_device.h"
#include "audio/audio_manager_fixture.h"
#include "audio/audio_record.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "run/async_events.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// A capture device that holds the samples it was given.
struct HeldSamples : ALCdevice_struct {
  std::vector<int16_t> samples;
  int AvailableSamples() override { return int(samples.size()); }
  int CaptureSamples(void* out, int n) override {
    // A request for more than is held yields what is left, and the return value tells the caller
    // how much that was.
    n = std::min(n, int(samples.size()));
    std::memcpy(out, samples.data(), size_t(n) * 2);
    // Erasing from the front makes the vector a queue, so the next read goes on where this one
    // ended.
    samples.erase(samples.begin(), samples.begin() + n);
    return n;
  }
};

// Sets environment variables for one scope and puts the old state back when it ends, even if an
// ASSERT leaves the test early.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag keeps a variable that was unset apart from one that was set but empty.
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // Undone in reverse, so that for a name set twice the oldest value is restored last and wins.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->had ? setenv(it->name, it->value.c_str(), 1) : unsetenv(it->name);
  }

 private:
  struct Saved {
    // The pointer is kept without a copy, so the name must outlive this object; string literals
    // do.
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  RValue k(key);
  const DsMapElement* e = m ? m->FindNode(&k) : nullptr;
  // A missing map or key gives -12345, which no field tested here holds. The value is read
  // directly as a number, so this suits numeric entries only.
  return e ? e->value.val : -12345;
}

// The recording events posted so far: their maps.
std::vector<int32_t> RecordingMaps() {
  std::vector<int32_t> maps;
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) {
    int32_t map = -1;
    // Asking an event for its map does not take it off the list, so a later call returns the same
    // maps again, followed by any new ones.
    if (c->completion && c->completion(c, c->userData, &map) == 73) maps.push_back(map);
  }
  return maps;
}

// Connects Audio_CollectRecording to the tick and starts each test with no pending events and no
// listed devices. Both are global state, as is the hook, so TearDown clears them again before the
// base fixture goes down.
class RecordingTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    Async_FreeAll();
    Audio_ClearRecordingDevices();
    g_AudioQueueHooks.CollectRecording = Audio_CollectRecording;
  }
  void TearDown() override {
    Audio_FreeRecorders();
    Audio_ClearRecordingDevices();
    g_AudioQueueHooks.CollectRecording = nullptr;
    Async_FreeAll();
    Buffer_FreeAll();
    AudioManagerTest::TearDown();
  }
  // A recording recorder over a device holding `count` samples 0, 1, 2, ...
  HeldSamples* HeldRecorder(int count) {
    auto* device = new HeldSamples();
    for (int i = 0; i < count; ++i) device->samples.push_back(int16_t(i));
    auto* r = new AudioRecorder();
    r->format = AL_FORMAT_MONO16;
    r->deviceName = VXStrDup("held");
    r->recording = 1;
    r->device = device;
    // Placed straight into the list without Audio_StartRecording, so no device listing is needed.
    // As the first entry it reports channel_index 0.
    g_Audio.recorders.push_back(r);
    return device;
  }
};

TEST_F(RecordingTest, NothingStartsBeforeTheDevicesAreListed) {
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_EQ(console_.text, "audio_start_recording: device 0 out of range\n");
  console_.text.clear();
  EXPECT_EQ(Audio_GetRecorderInfo(0), -1);
  EXPECT_EQ(console_.text, "audio_get_recorder_info: device 0 not available\n");
  console_.text.clear();
  EXPECT_EQ(Audio_StopRecording(3), -1);
  EXPECT_EQ(console_.text, "audio_stop_recording : recorder 3 is not currently recording\n");
}

TEST_F(RecordingTest, MoreThanATenthOfASecondMakesOneEventWithItsBuffer) {
  // At 16000 samples a second a tenth is 1600 samples, and exactly that many still wait. With 1601
  // an event is posted, holding 1601 * 2 = 3202 bytes.
  struct Case {
    int held;
    size_t events;
  } cases[] = {{1600, 0}, {1601, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // Events and recorders of the previous case go first; otherwise its maps would be counted
    // again and its recorder would still take index 0.
    Async_FreeAll();
    Audio_FreeRecorders();
    HeldSamples* device = HeldRecorder(c.held);
    Tick();
    const std::vector<int32_t> maps = RecordingMaps();
    ASSERT_EQ(maps.size(), c.events);
    if (c.events == 0) {
      EXPECT_EQ(int(device->samples.size()), c.held) << "smaller amounts wait for a later tick";
      continue;
    }
    EXPECT_EQ(MapNumber(maps[0], "data_len"), 3202);
    EXPECT_EQ(MapNumber(maps[0], "channel_index"), 0);
    const IBuffer* b = Buffer_Get(int32_t(MapNumber(maps[0], "buffer_id")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, buffer_fast);
    EXPECT_EQ(b->usedSize, 3202);
    const int16_t* s = reinterpret_cast<const int16_t*>(b->data);
    for (int i = 0; i < 1601; ++i) ASSERT_EQ(s[i], i);
  }
}

TEST_F(RecordingTest, TheDiskDriversInputArrivesInOrderThroughTheEvents) {
  kvtest::TempDir dir;
  std::vector<float> sine(48000);
  std::vector<int16_t> expected(sine.size());
  for (size_t i = 0; i < sine.size(); ++i) {
    // The phase of 0.3 makes the input start well away from zero, so leading zeros in the
    // recording can be skipped as silence.
    sine[i] = float(0.6 * std::sin(2 * M_PI * 441.0 * double(i) / 16000.0 + 0.3));
    expected[i] = int16_t(sine[i] * 32767.0f);
  }
  kvtest::WriteFile(dir.File("in.raw"),
                    std::string(reinterpret_cast<const char*>(sine.data()), sine.size() * 4));
  ScopedEnv env;
  // The variables must be set before Audio_GetRecorderCount, the call that lists the devices.
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILEIN", dir.File("in.raw"));
  env.Set("SDL_DISKAUDIODELAY", "5");

  ASSERT_EQ(Audio_GetRecorderCount(), 1);
  const int32_t info = Audio_GetRecorderInfo(0);
  ASSERT_GE(info, 0);
  EXPECT_EQ(MapNumber(info, "sample_rate"), 16000);
  EXPECT_EQ(MapNumber(info, "data_format"), 4);
  EXPECT_EQ(MapNumber(info, "channels"), 0);
  // The info map belongs to the caller, who has to destroy it.
  DsMap_DestroyIndex(info);

  const int32_t recorder = Audio_StartRecording(0);
  ASSERT_EQ(recorder, 0);
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_TRUE(console_.Has("audio_start_recording: device 0 already recording\n"));

  std::vector<int16_t> got;
  // Capture runs in real time, so this polls for up to 400 turns of 10 ms and stops early at 12000
  // samples, 0.75 s of sound.
  for (int i = 0; i < 400 && got.size() < 12000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Tick();
    // Rebuilt on each turn because the events stay in the list; appending would store the earlier
    // samples twice.
    got.clear();
    for (int32_t map : RecordingMaps()) {
      EXPECT_EQ(MapNumber(map, "channel_index"), recorder);
      const IBuffer* b = Buffer_Get(int32_t(MapNumber(map, "buffer_id")));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->usedSize, MapNumber(map, "data_len"));
      const int16_t* s = reinterpret_cast<const int16_t*>(b->data);
      got.insert(got.end(), s, s + b->usedSize / 2);
    }
  }
  EXPECT_EQ(Audio_StopRecording(recorder), 0);
  EXPECT_EQ(Audio_StopRecording(recorder), -1);
  ASSERT_GE(got.size(), 12000u);

  size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;  // silence before the start
  ASSERT_LT(first + 4000, got.size());
  size_t match = expected.size();
  // Recording may begin anywhere in the input, so the offset is searched for. The 64 samples
  // compared cover more than one period (16000 / 441 is about 36), and a difference of 1 allows
  // for rounding in the conversion.
  for (size_t k = 0; k + 4000 < expected.size() && match == expected.size(); ++k) {
    bool same = true;
    for (size_t i = 0; i < 64 && same; ++i) same = std::abs(got[first + i] - expected[k + i]) <= 1;
    if (same) match = k;
  }
  ASSERT_LT(match, expected.size()) << "the recorded samples are a stretch of the input";
  const size_t n = std::min(got.size() - first, expected.size() - match);
  // From the match on, the whole overlap is compared, so a dropped, repeated or reordered block
  // would show as a mismatch.
  for (size_t i = 0; i < n; ++i)
    ASSERT_LE(std::abs(got[first + i] - expected[match + i]), 1) << "sample " << i;
}

}  // namespace

// The engine on its real threads, the texts the threads collect, and the sync-group
// overlay drawn through recording hooks.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_fixture.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_fixture.h"
#include "audio/ogg_log.h"
#include "audio/ogg_sync_thread.h"
#include "audio/ogg_thread.h"

using namespace kval;
using namespace kvoggtest;

namespace {

// Drives one engine in two modes: with its threads running, where a test polls until a state
// arrives, and with g_OggRunThreads off, where a test calls Cycle by hand and can check exact
// results. The encoded tone is made once for the suite, while sources and engine belong to a
// single test. Channels are spread over threads by remainder, so with four threads channel 6 is
// thread 2, slot 1. Overlay drawing goes through global hooks into g_drawn, and the checks depend
// on the order of its entries.
class OggThreadsTest : public kvaudiotest::ALContextTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir();
    tone_ = new OggFile(MakeOgg(*dir_, "tone", 44100, 2, 1.0, "440"));
  }
  static void TearDownTestSuite() {
    delete tone_;
    delete dir_;
  }
  void SetUp() override {
    ALContextTest::SetUp();
    // Has to follow the base SetUp, since alGenSources needs a current context.
    alGenSources(8, sources_);
  }
  void TearDown() override {
    // Quit comes before the base teardown because engine threads may still be using the sources.
    // It also runs after a test that has already quit, so it must accept a second call.
    engine_.Quit();
    g_OggRunThreads = true;
    ALContextTest::TearDown();
  }
  // Waits up to two seconds for the condition.
  template <typename F>
  bool Eventually(F f) {
    for (int i = 0; i < 200; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look catches a condition that came true during the final sleep.
    return f();
  }
  ALint State(ALuint source) {
    ALint s = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &s);
    return s;
  }
  static kvtest::TempDir* dir_;
  static OggFile* tone_;
  ALuint sources_[8] = {};
  COggAudio engine_;
};

kvtest::TempDir* OggThreadsTest::dir_ = nullptr;
OggFile* OggThreadsTest::tone_ = nullptr;

TEST_F(OggThreadsTest, ThreadsPickUpCommandsAndEndAtQuit) {
  engine_.Init(4, 8, sources_);
  AudioSound sound;
  UseBytes(&sound, tone_->bytes, "tone");
  EXPECT_EQ(engine_.PlaySound(6, &sound, true, 0.0f, 1, -1), 1);  // thread 2, slot 1
  COggThread* t = engine_.Thread(2);
  ASSERT_TRUE(t->started);
  // Threads start on demand: channel 6 belongs to thread 2, so thread 0 has had no work yet.
  EXPECT_FALSE(engine_.Thread(0)->started);
  EXPECT_TRUE(Eventually([&] { return State(sources_[6]) == AL_PLAYING; }));
  EXPECT_TRUE(engine_.IsSoundPlaying(&sound));
  engine_.Stop(6);
  EXPECT_TRUE(Eventually([&] { return !engine_.FindChannel(6, -1)->IsActive(); }));
  // Read once, without polling: the source must already be stopped when the channel reports itself
  // inactive.
  EXPECT_EQ(State(sources_[6]), AL_STOPPED);
  EXPECT_FALSE(engine_.IsSoundPlaying(&sound));

  engine_.PlaySound(6, &sound, true, 0.0f, 1, -1);
  const int32_t group = engine_.CreateSyncGroup(true);
  engine_.PlaySound(0, &sound, false, 0.0f, 1, group);
  engine_.PlaySyncGroup(group);
  // A grouped sound is heard through the group's own source, not through sources_[0], so that is
  // the one to watch.
  const ALuint groupSource = engine_.Group(group)->source;
  EXPECT_TRUE(Eventually([&] { return State(groupSource) == AL_PLAYING; }));
  engine_.Quit();  // joins every thread and stops what they played
  EXPECT_EQ(State(sources_[6]), AL_STOPPED);
  EXPECT_EQ(engine_.Thread(2), nullptr);
}

TEST_F(OggThreadsTest, TheTickWritesEachThreadsTextAsText) {
  g_OggRunThreads = false;
  engine_.Init(4, 8, sources_);
  AudioSound sound;
  sound.fileName = const_cast<char*>("odd");
  sound.streamed = 1;
  // The path holds format specifiers on purpose. The text must reach the console as data; used as
  // a format, %s and %n would make printf fetch arguments that are not there.
  sound.resolvedPath = const_cast<char*>("/nonexistent/%s%n.ogg");
  engine_.PlaySound(5, &sound, false, 0.0f, 1, -1);  // thread 1
  engine_.Thread(1)->Cycle();
  EXPECT_FALSE(engine_.FindChannel(5, -1)->IsActive());  // a stream that cannot open ends
  ConsoleCapture console;
  engine_.Tick(nullptr, 0);
  EXPECT_EQ(console.text, "(1): Could not open Ogg file /nonexistent/%s%n.ogg\n");
  console.text.clear();
  engine_.Tick(nullptr, 0);
  EXPECT_EQ(console.text, "");  // flushed once
}

TEST(OggLogTest, KeepsEachMessageAndTheWholeTextWithinBounds) {
  OggLog log;
  const std::string longWord(400, 'x');
  log.Append("%s", longWord.c_str());
  // A 400-character message is cut to kLineLimit, so one append cannot use up the whole text.
  EXPECT_EQ(strlen(log.text), (size_t)OggLog::kLineLimit);
  for (int i = 0; i < 20; ++i) log.Append("%s", longWord.c_str());
  // Twenty more appends fill the text, and the last byte stays reserved for the terminator.
  EXPECT_EQ(strlen(log.text), (size_t)OggLog::kCapacity - 1);
  EXPECT_TRUE(log.pending);
  ConsoleCapture console;
  log.Flush(3);
  // The 5 is the length of the prefix "(3): ". Flush adds no newline of its own; messages bring
  // theirs.
  EXPECT_EQ(console.text.size(), 5u + OggLog::kCapacity - 1);
  EXPECT_FALSE(log.pending);
  EXPECT_EQ(log.text[0], '\0');
}

// ---- The overlay ---------------------------------------------------------------------

struct OggThreadsDrawn {
  std::string what;  // "rect" or the text
  float x, y, w, h;
  uint32_t colour, outline;
};
// The hooks take no user argument, so the recorders can only reach a global. Tests clear it before
// each drawing they check.
std::vector<OggThreadsDrawn> g_drawn;

void RecordRect(float x, float y, float w, float h, uint32_t colour) {
  g_drawn.push_back({"rect", x, y, w, h, colour, 0});
}
void RecordText(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
  g_drawn.push_back({text, x, y, 0, 0, colour, outline});
}
float LineHeight() {
  return 14.0f;
}

TEST_F(OggThreadsTest, TheOverlayShowsTheSelectedGroup) {
  g_OggRunThreads = false;
  engine_.Init(4, 8, sources_);
  g_OggOverlayHooks = {RecordRect, RecordText, LineHeight};
  g_drawn.clear();
  engine_.DrawSyncDebug();
  EXPECT_TRUE(g_drawn.empty());  // no group selected

  AudioSound sound;
  UseBytes(&sound, tone_->bytes, "tone");
  const int32_t group = engine_.CreateSyncGroup(true);
  engine_.PlaySound(0, &sound, false, 0.0f, 1, group);
  engine_.SetDebugSyncGroup(5);
  engine_.DrawSyncDebug();
  // Group 5 does not exist, so just the heading with the number of groups is drawn.
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].what, "Audio Sync Count 1");
  EXPECT_EQ(g_drawn[0].y, 100.0f);

  // Before playing: the source is initial, nothing queued.
  g_drawn.clear();
  engine_.SetDebugSyncGroup(group);
  engine_.DrawSyncDebug();
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[0].what, "Audio Sync Count 1 Debug 0, 1 channels, 0 fails");
  EXPECT_EQ(g_drawn[1].what, "0 buffers queued");
  EXPECT_EQ(g_drawn[2].what, "Channel 0 : tone : 0 bytes 0 channels 0 hz synclen 0 (0)");
  EXPECT_EQ(g_drawn[2].colour, 0xFF00FFFFu);
  EXPECT_EQ(g_drawn[2].y, 100.0f + 4 * 14.0f);

  // Playing: two bars with the marker in the first, the channel line in green.
  engine_.PlaySyncGroup(group);
  bool sleep;
  engine_.Group(group)->Cycle(&sleep);
  g_drawn.clear();
  engine_.DrawSyncDebug();
  // In order: heading, first bar, marker, second bar, queue text, channel line. Bars are 100 wide
  // with a gap of 5, hence x at 10, 115 and 220.
  ASSERT_EQ(g_drawn.size(), 6u);
  EXPECT_EQ(g_drawn[1].what, "rect");
  EXPECT_EQ(g_drawn[1].x, 10.0f);
  EXPECT_EQ(g_drawn[1].y, 128.0f);
  EXPECT_EQ(g_drawn[1].w, 100.0f);
  EXPECT_EQ(g_drawn[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(g_drawn[2].what, "rect");  // the marker at offset 0
  EXPECT_EQ(g_drawn[2].w, 1.0f);
  EXPECT_EQ(g_drawn[2].colour, 0xFF0000FFu);
  EXPECT_EQ(g_drawn[3].x, 115.0f);
  EXPECT_EQ(g_drawn[4].what, "2 buffers queued");
  EXPECT_EQ(g_drawn[4].x, 220.0f);
  const std::string line = "Channel 0 : tone : " + std::to_string(tone_->frames) +
                           " bytes 2 channels 44100 hz synclen " + std::to_string(tone_->frames) +
                           " (" + std::to_string(8192 % tone_->frames) + ")";
  EXPECT_EQ(g_drawn[5].what, line);
  EXPECT_EQ(g_drawn[5].colour, 0xFF00FF00u);
  EXPECT_EQ(g_drawn[5].outline, 0xFF000000u);
  // No Cycle runs before the next drawing, so the colour must come from the sound's gain at the
  // time of drawing.
  sound.gain = 0.0f;
  g_drawn.clear();
  engine_.DrawSyncDebug();
  EXPECT_EQ(g_drawn.back().colour, 0xFF0000FFu);
  g_OggOverlayHooks = {};
}

}  // namespace

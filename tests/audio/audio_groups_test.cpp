// Audio groups: the group chunk, loading a group file on its thread, the event of a
// finished load, unloading after the gentle stop, damaged files and the group gain.
#include <chrono>
#include <thread>

#include "audio/audio_manager_fixture.h"
#include "core/thread.h"
#include "data/save_area.h"
#include "run/async_events.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// Sets up four groups in different conditions: group 0 has its audio in the game file, group 1 has
// an intact file of two entries, group 2 a file with a wrong tag and group 3 no file at all. A
// sound's audioIndex counts within its own group's file, so snd_0 and snd_1 both use index 0 but
// take their data from different files.
class AudioGroupTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    // The request list is global and PostedEvents counts all of it, so requests left by an earlier
    // test have to go first.
    Async_FreeAll();
    SaveArea_SetBundleDirectory(dir_.path().c_str());
    wav_ = SoxWav({"1", "sine", "440"});
    const std::vector<std::string> groups = {"audiogroup_default", "grp_music", "grp_bad",
                                             "grp_missing"};
    Load({{.name = "snd_0", .group = 0, .audioIndex = 0},
          {.name = "snd_1", .group = 1, .audioIndex = 0},
          {.name = "snd_2", .group = 1, .audioIndex = 1},
          {.name = "snd_3", .group = 2, .audioIndex = 0},
          {.name = "snd_4", .group = 3, .audioIndex = 0}},
         {wav_}, &groups);
    const std::vector<uint8_t> file = gamedata::BuildAudioGroupFile({wav_, wav_});
    kvtest::WriteFile(dir_.File("audiogroup1.dat"), std::string(file.begin(), file.end()));
    std::vector<uint8_t> bad = file;
    bad[8] = 'X';  // bytes 8..11 are not "AUDO"
    kvtest::WriteFile(dir_.File("audiogroup2.dat"), std::string(bad.begin(), bad.end()));
  }
  void TearDown() override {
    // Shutdown comes before the bundle folder is reset, because a load thread may still be
    // running. The base class calls it again, so a second call has to be harmless.
    Audio_Shutdown();
    Async_FreeAll();
    SaveArea_SetBundleDirectory("");
    AudioManagerTest::TearDown();
  }
  // Polls for about a second (500 waits of 2 ms) and fails if the thread still runs. It does not
  // tick, so the group is still in its loading state afterwards and the test must call Tick
  // itself. A failed ASSERT returns from this helper only, not from the calling test.
  void WaitForLoadThread(int32_t g) {
    CThread* thread = g_AudioGroups.GetGroup(g)->thread;
    ASSERT_NE(thread, nullptr);
    for (int i = 0; i < 500 && thread->running; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(thread->running);
  }
  int PostedEvents() {
    int n = 0;
    for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) ++n;
    return n;
  }
  int32_t State(int32_t g) { return g_AudioGroups.GetGroup(g)->state; }

  kvtest::TempDir dir_;
  std::vector<uint8_t> wav_;
};

TEST_F(AudioGroupTest, TheChunkNamesTheGroupsAndAssignsTheirSounds) {
  EXPECT_EQ(g_AudioGroups.Count(), 4);
  EXPECT_STREQ(g_AudioGroups.GetName(1), "grp_music");
  EXPECT_STREQ(g_AudioGroups.GetName(9), "<undefined>");
  const AudioGroup* music = g_AudioGroups.GetGroup(1);
  ASSERT_EQ(music->soundCount, 2);
  EXPECT_EQ(music->sounds[0], Audio_GetSound(1));
  EXPECT_EQ(music->sounds[1], Audio_GetSound(2));
  EXPECT_NE(Audio_GetSound(0)->alBuffer, 0u) << "group 0 is prepared at start-up";
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0u) << "the others wait for their load";
}

TEST_F(AudioGroupTest, TheDefaultGroupIsAlwaysLoaded) {
  // False means here that no load was started, not that the group is unusable. Index 7 lies past
  // the four groups and gets the same answers as a group that is not loaded.
  EXPECT_FALSE(g_AudioGroups.Load(0));
  EXPECT_TRUE(g_AudioGroups.IsLoaded(0));
  EXPECT_EQ(g_AudioGroups.GetProgress(0), 100.0);
  EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
  EXPECT_EQ(g_AudioGroups.GetProgress(1), 0.0);
  EXPECT_FALSE(g_AudioGroups.IsLoaded(7));
  EXPECT_EQ(g_AudioGroups.GetProgress(7), 0.0);
}

TEST_F(AudioGroupTest, ALoadRunsOnItsThreadAndIsReportedOnceByTheTick) {
  EXPECT_EQ(Audio_PlaySoundPlain(1, 1, 0), -1);
  EXPECT_TRUE(console_.Has("snd_1: Audio Group 1 is not loaded\n"));
  ASSERT_TRUE(g_AudioGroups.Load(1));
  EXPECT_TRUE(console_.Has("Audio group 1 -> Loading...\n"));
  EXPECT_FALSE(g_AudioGroups.Load(1)) << "a load is not restarted";
  WaitForLoadThread(1);
  EXPECT_EQ(State(1), kAudioGroupLoading) << "only the tick marks it loaded";
  // Progress reaches 100 when the thread is done, one tick before IsLoaded turns true.
  EXPECT_EQ(g_AudioGroups.GetProgress(1), 100.0);
  EXPECT_EQ(PostedEvents(), 0);
  Tick();
  EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
  EXPECT_TRUE(console_.Has("Audio group 1 -> Loaded\n"));
  EXPECT_EQ(PostedEvents(), 1);
  Tick();
  EXPECT_EQ(PostedEvents(), 1) << "one event per load";
  EXPECT_FALSE(g_AudioGroups.Load(1)) << "a loaded group is not loaded twice";
  EXPECT_NE(Audio_GetSound(2)->alBuffer, 0u);
  EXPECT_GT(Audio_PlaySoundPlain(2, 1, 0), 0);
}

TEST_F(AudioGroupTest, UnloadingWaitsForTheGentleStop) {
  ASSERT_TRUE(g_AudioGroups.Load(1));
  WaitForLoadThread(1);
  Tick();
  // This test mixes no block, so the source does not advance and the voice cannot run out by
  // itself; the unload has to end it.
  const int32_t id = Audio_PlaySoundPlain(1, 1, 1);
  ASSERT_GT(id, 0);
  EXPECT_FALSE(g_AudioGroups.Unload(0));
  ASSERT_TRUE(g_AudioGroups.Unload(1));
  EXPECT_EQ(State(1), kAudioGroupUnloading);
  // With ticks of 16667 microseconds the group is still unloading at 16667 and 33334, and is
  // unloaded at 50001, on the third tick.
  Tick();
  EXPECT_EQ(State(1), kAudioGroupUnloading);
  Tick();
  EXPECT_EQ(State(1), kAudioGroupUnloading);
  Tick();
  EXPECT_EQ(State(1), kAudioGroupUnloaded);
  EXPECT_TRUE(console_.Has("Audio group 1 -> Unloaded\n"));
  EXPECT_EQ(g_AudioGroups.GetGroup(1)->image, nullptr);
  EXPECT_EQ(Audio_GetSound(1)->audioData, nullptr) << "nothing points into the freed file";
  // An unloaded sound has 0xFFFFFFFF here, while one that was never loaded has 0, so a nonzero
  // alBuffer alone does not prove that a sound has its data.
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0xFFFFFFFFu);
  // The group can be loaded again, on the same thread object.
  CThread* thread = g_AudioGroups.GetGroup(1)->thread;
  ASSERT_TRUE(g_AudioGroups.Load(1));
  EXPECT_EQ(g_AudioGroups.GetGroup(1)->thread, thread);
  WaitForLoadThread(1);
  Tick();
  EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
}

// Unloading detaches every source from the group's buffers before its file goes, also
// a source whose voice was cut loose without a reset.
TEST_F(AudioGroupTest, UnloadingDetachesSourcesFromTheGroupsBuffers) {
  ASSERT_TRUE(g_AudioGroups.Load(1));
  WaitForLoadThread(1);
  Tick();
  AudioVoice* voice = Audio_FindVoice(Audio_PlaySoundPlain(1, 1, 1));
  ASSERT_NE(voice, nullptr);
  alSourcePause(Audio_SourceOf(voice));
  voice->active = 0;  // as the emitter tick leaves a finished voice
  ASSERT_TRUE(g_AudioGroups.Unload(1));
  // One tick is enough, against three in the test above, because no active voice is left to wait
  // for.
  Tick();
  EXPECT_EQ(State(1), kAudioGroupUnloaded);
  EXPECT_EQ(LookupSource(context_, Audio_SourceOf(voice))->buffer, nullptr);
}

TEST_F(AudioGroupTest, DamagedAndMissingFilesLeaveTheGroupUnloaded) {
  EXPECT_FALSE(g_AudioGroups.Load(2));
  EXPECT_TRUE(console_.Has("Format error loading audiogroup2.dat\n"));
  EXPECT_EQ(State(2), kAudioGroupUnloaded);
  EXPECT_FALSE(g_AudioGroups.Load(3));
  EXPECT_TRUE(console_.Has("Failed to load audiogroup3.dat\n"));
  EXPECT_EQ(State(3), kAudioGroupUnloaded);
  // A chunk length past the end of the file, and a zero chunk length.
  std::vector<uint8_t> file = gamedata::BuildAudioGroupFile({wav_});
  // The chunk's length is the word at bytes 12..15 and its data starts at byte 16, so a length
  // equal to the file size ends 16 bytes past the end of the file.
  for (uint32_t length : {uint32_t(file.size()), 0u}) {
    StoreU32(file.data() + 12, length);
    kvtest::WriteFile(dir_.File("audiogroup2.dat"), std::string(file.begin(), file.end()));
    // The earlier failure wrote the same message, which would satisfy the check below if it stayed
    // in the text.
    console_.text.clear();
    EXPECT_FALSE(g_AudioGroups.Load(2)) << length;
    EXPECT_TRUE(console_.Has("Format error loading audiogroup2.dat\n"));
    EXPECT_EQ(State(2), kAudioGroupUnloaded);
  }
}

// An entry whose size runs past the group file leaves its sound without data; the
// group still becomes loaded.
TEST_F(AudioGroupTest, AnEntryOutsideTheGroupFileLeavesItsSoundEmpty) {
  std::vector<uint8_t> file = gamedata::BuildAudioGroupFile({wav_, wav_});
  // The word at byte 24 is the offset of the second entry, and an entry begins with its size.
  // Setting that size to the length of the whole file makes the entry run past the end wherever it
  // starts.
  const uint32_t second = LoadU32(file.data() + 24);
  StoreU32(file.data() + second, uint32_t(file.size()));
  kvtest::WriteFile(dir_.File("audiogroup1.dat"), std::string(file.begin(), file.end()));
  ASSERT_TRUE(g_AudioGroups.Load(1));
  WaitForLoadThread(1);
  Tick();
  EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
  EXPECT_NE(Audio_GetSound(1)->alBuffer, 0u);
  EXPECT_EQ(Audio_GetSound(2)->audioData, nullptr);
}

TEST_F(AudioGroupTest, TheGroupGainRampsEverySoundOfTheGroup) {
  // The ramp goes from 1.0 to 0.5 in 1000 ms. After 500 ms half of the change is done: 1.0 - 0.5 *
  // 0.5 = 0.75. After 1100 ms it has ended and must rest on exactly 0.5. The group is not loaded,
  // so its gain does not depend on its file.
  Audio_SetGroupGain(1, 0.5f, 1000);
  Tick(1, 500000);
  EXPECT_NEAR(Audio_GetGain(1), 0.75f, 1e-4);
  EXPECT_NEAR(Audio_GetGain(2), 0.75f, 1e-4);
  EXPECT_EQ(Audio_GetGain(0), 1.0f);
  Tick(1, 600000);
  EXPECT_EQ(Audio_GetGain(1), 0.5f);
  EXPECT_EQ(Audio_GetGain(2), 0.5f);
}

TEST_F(AudioGroupTest, ShutdownJoinsALoadStillRunning) {
  ASSERT_TRUE(g_AudioGroups.Load(1));
  // Nothing waits for the thread before this call, so it may still be working on the group that
  // shutdown is about to free.
  Audio_Shutdown();
  EXPECT_EQ(g_AudioGroups.Count(), 0);
  EXPECT_EQ(Audio_GetSoundCount(), 0);
}

}  // namespace

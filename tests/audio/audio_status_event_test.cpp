// The whole runner posts the audio system's status once, right after the first room has
// started, and delivers it as the system event (other event 75) to the instances that
// have that event, also under "-noaudio".
#include <gtest/gtest.h>

#include <string>

#include "audio/audio_manager.h"
#include "audio/audio_manager_fixture.h"
#include "audio/audio_module.h"
#include "audio/one_sound_game.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/audio_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/runner_fixture_functions.h"
#include "support/builtin_call.h"
#include "support/runner_harness.h"
#include "support/test_support.h"

namespace {

int g_deliveries = 0;
std::string g_status;

RValue& OnSystemEvent(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_deliveries;
  CDS_Map* m = DsMap_Get(AsyncLoadMap);
  if (!m) return result;
  RValue type("event_type"), status("status");
  const DsMapElement* t = m->FindNode(&type);
  const DsMapElement* s = m->FindNode(&status);
  g_status = (t ? kvtest::Str(t->value) : "") + "/" + (s ? kvtest::Str(s->value) : "");
  return result;
}

RValue& AudioStatusEventNothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

class AudioStatusEventTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFixtureCodeCount; ++i)
      functions_[i] = {kFixtureNames[i], AudioStatusEventNothing, nullptr};
    functions_[kFixture_kvl_Object_obj_walker_Other_2].function = OnSystemEvent;
    game_ = dir_.File("status.win");
    kvaudiotest::WriteOneSoundGame(game_, "status", 75,
                                   kvaudiotest::SoxWav({"0.1", "sine", "440"}));
    Audio_RegisterModule();
    g_deliveries = 0;
    g_status.clear();
  }
  void TearDown() override {
    Audio_Shutdown();
    g_AudioEnabled = true;
  }
  kvtest::TempDir dir_;
  std::string game_;
  CompiledFunctionEntry functions_[kFixtureCodeCount];
  // Last, so that it goes first: before the folder the disk device writes into.
  kvaudiotest::RunnerAudioGiveBack giveBack_;
};

TEST_P(AudioStatusEventTest, ArrivesOnceAfterTheFirstRoomStarts) {
  g_AudioEnabled = GetParam();
  kvtest::RunnerHarness h(functions_, kFixtureCodeCount);
  ASSERT_TRUE(h.Start(game_));
  EXPECT_EQ(g_deliveries, 0) << "posted at the end of start-up, delivered by a frame";
  EXPECT_EQ(h.Tick(4), 4);
  EXPECT_EQ(g_deliveries, 1);
  EXPECT_EQ(g_status, "audio_system_status/available");
  h.Finish();
}

INSTANTIATE_TEST_SUITE_P(AudioOnAndOff, AudioStatusEventTest, ::testing::Bool());

}  // namespace

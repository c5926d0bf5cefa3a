// The in-process harness runs the two-room fixture game frame by frame on the fake
// clock: the walker steps three times per room, switches once and ends the game.
#include "support/runner_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run/fixture_games.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "vm/compiled.h"

namespace {

int g_steps = 0;

RValue& Step(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_obj_walker_Step_0", self);
  static kvc::Builtin room_goto_next("room_goto_next");
  static kvc::Builtin game_end("game_end");
  ++g_steps;
  kvtest::RunnerHarness::Probe("step " + std::to_string(CurrentRoomIndex));
  if (g_steps == 3) kvc::Call(room_goto_next, self, other);
  if (g_steps == 6) kvc::Call(game_end, self, other, RValue(3));
  return result;
}

template <const char* kLine>
RValue& ProbeEvent(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvtest::RunnerHarness::Probe(kLine);
  return result;
}

RValue& Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

constexpr char kGameStart[] = "game start";
constexpr char kRoomStart[] = "room start";
constexpr char kGameEnd[] = "game end";

TEST(RunnerHarnessTest, PlaysTheFixtureGameOnTheFakeClock) {
  CompiledFunctionEntry functions[kFixtureCodeCount];
  for (int i = 0; i < kFixtureCodeCount; ++i) functions[i] = {kFixtureNames[i], Nothing, nullptr};
  functions[kFixture_kvl_Object_obj_walker_Step_0].function = Step;
  functions[kFixture_kvl_Object_obj_walker_Other_2].function = ProbeEvent<kGameStart>;
  functions[kFixture_kvl_Object_obj_walker_Other_4].function = ProbeEvent<kRoomStart>;
  functions[kFixture_kvl_Object_obj_walker_Other_3].function = ProbeEvent<kGameEnd>;

  kvtest::TempDir dir;
  const std::string game = dir.File("older.win");
  kvtest::WriteTwoRoomGame(game, false);
  g_steps = 0;
  kvtest::RunnerHarness h(functions, kFixtureCodeCount);
  ASSERT_TRUE(h.Start(game));
  EXPECT_EQ(h.Probes(), (std::vector<std::string>{"game start", "room start"}));
  h.ClearProbes();
  const int64_t start = h.Now();
  const uint64_t frames = FrameCounter;

  EXPECT_EQ(h.Tick(1), 1);
  const std::vector<std::string> frame = {"[TimingWait",
                                          "]",
                                          "start frame",
                                          "[Garbage Collector",
                                          "]",
                                          "[IO&Vexo",
                                          "]",
                                          "[Update",
                                          "step 0",
                                          "]",
                                          "[Draw",
                                          "]",
                                          "[Scroll",
                                          "]",
                                          "[Garbage Collector",
                                          "]",
                                          "present"};
  EXPECT_EQ(h.Probes(), frame);
  // Room speed 30: each frame waits out 1/30 s of the clock.
  EXPECT_EQ(h.Now() - start, 33333);

  h.ClearProbes();
  EXPECT_EQ(h.Tick(2), 2);
  const auto& p = h.Probes();
  // The frame that asks for the next room ends after its step stage, is not presented,
  // and the walker arrives in the second room.
  const auto noPresent = std::find(p.begin(), p.end(), "no present");
  ASSERT_NE(noPresent, p.end());
  EXPECT_EQ(*(noPresent - 1), "]");
  EXPECT_EQ(*(noPresent - 2), "step 0");
  EXPECT_EQ(*(noPresent + 1), "room start");
  EXPECT_EQ(CurrentRoomIndex, 1);

  h.ClearProbes();
  EXPECT_EQ(h.Tick(10), 3);  // game_end at the sixth step ends the run
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(std::count(h.Probes().begin(), h.Probes().end(), "step 1"), 3);
  EXPECT_EQ(FrameCounter - frames, 5u);  // the frame that ended the run is not counted
  h.Finish();
  EXPECT_EQ(h.Probes().back(), "game end");
  EXPECT_EQ(g_ExitCode, 3);
}

}  // namespace

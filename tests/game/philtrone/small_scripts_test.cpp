// The game's small scripts and its tile hit test, run in the game on the generated file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value_convert.h"

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "run/global_variables.h"
#include "support/game_harness.h"

namespace {

using namespace philtrone;

// A value that is not a string comes back as a marker with its kind number, so a failed text
// comparison shows which kind the game left there.
std::string Text(const RValue& v) {
  return v.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&v)
                                 : "<kind " + std::to_string(v.Kind()) + ">";
}

class PhiltroneScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.Start()); }
  // The y of every live instance of an object, in instance order.
  std::vector<double> Ys(int32_t object) {
    std::vector<double> ys;
    CInstance* self = game.Global();
    CInstance* other = game.Global();
    // With is handed self and other and moves self to the next instance on each Next(), so the
    // read below takes y from that instance and not from the global object both start on.
    for (kvc::With w(self, other, RValue(double(object))); w.Next();)
      ys.push_back(kvc::Get(self, var::y).val);
    return ys;
  }
  RValue Create(int32_t object) {
    // Static, so the builtin is looked up by name once and shared by later calls. Its arguments
    // are x, y, depth and object.
    static kvc::Builtin create("instance_create_depth");
    return kvc::Call(create, game.Global(), game.Global(), 0.0, 0.0, 0.0, double(object));
  }
  kvtest::GameHarness game;
};

using PhiltroneSmallScripts = PhiltroneScriptsTest;
using PhiltroneTileHit = PhiltroneScriptsTest;

TEST_F(PhiltroneSmallScripts, LogDropsItsMessageWhileDebugIsOff) {
  game.SetGlobal("screen_h", 270.0);
  game.SetGlobal("debug", 0.0);
  // A marker value: log puts the line it makes into tmp, as the next test shows, so an unchanged
  // tmp means that none was made.
  game.SetGlobal("tmp", "untouched");
  game.CallScript(kvl_Script_log, "hello");
  EXPECT_TRUE(Ys(kDebugLog).empty());
  EXPECT_EQ(Text(game.GetGlobal("tmp")), "untouched");
}

TEST_F(PhiltroneSmallScripts, LogStacksLinesUpwardsAndShowsTheMessageAsText) {
  game.SetGlobal("screen_h", 270.0);
  game.SetGlobal("debug", 1.0);
  game.CallScript(kvl_Script_log, 7.0);
  // Each call overwrites tmp, so the new line's id has to be copied out before the next message is
  // logged.
  const RValue first = game.GetGlobal("tmp");
  game.CallScript(kvl_Script_log, 2.5);
  const RValue second = game.GetGlobal("tmp");
  game.CallScript(kvl_Script_log, "words");
  const RValue third = game.GetGlobal("tmp");
  // Positions are read after the third call. The newest line stands at 258, 12 above the screen_h
  // of 270, and each line is 8 higher for every message logged after it: the first has two after
  // it, so 258 - 16 = 242.
  EXPECT_EQ(Ys(kDebugLog).size(), 3u);
  EXPECT_EQ(kvc::GetById(int32_t(first.val), var::y).val, 242);  // the oldest line highest
  EXPECT_EQ(kvc::GetById(int32_t(second.val), var::y).val, 250);
  EXPECT_EQ(kvc::GetById(int32_t(third.val), var::y).val, 258);
  EXPECT_EQ(Text(kvc::Get(first, var::txt)), "7");
  // GameMaker turns a whole number into text without decimals and any other into text with two,
  // hence "7" but "2.50".
  EXPECT_EQ(Text(kvc::Get(second, var::txt)), "2.50");
  EXPECT_EQ(Text(kvc::Get(third, var::txt)), "words");
  EXPECT_NE(first.val, third.val);
}

TEST_F(PhiltroneSmallScripts, PauseTogglesOrTakesTheStateGiven) {
  game.SetGlobal("game_paused", 0.0);
  game.CallScript(kvl_Script_pause);
  EXPECT_EQ(game.GetGlobal("game_paused").val, 1);
  game.CallScript(kvl_Script_pause);
  EXPECT_EQ(game.GetGlobal("game_paused").val, 0);
  // Starting from 1, a toggle would give 0 as well; only the start from 0 shows that the argument
  // sets the state.
  for (double from : {0.0, 1.0}) {
    game.SetGlobal("game_paused", from);
    game.CallScript(kvl_Script_pause, 0.0);
    EXPECT_EQ(game.GetGlobal("game_paused").val, 0);
  }
  EXPECT_EQ(game.CallScript(kvl_Script_room_transition).Kind(), KIND_UNDEFINED);
}

TEST_F(PhiltroneSmallScripts, ZoomCameraAimsTheDisplayManager) {
  game.CallScript(kvl_Script_zoom_camera, 1.0);  // no manager: nothing happens
  const RValue manager = Create(kDisplayManager);
  game.CallScript(kvl_Script_zoom_camera, 1.0);
  EXPECT_EQ(kvc::Get(manager, var::camera_zoom_otarget).val, -4);
  game.CallScript(kvl_Script_zoom_camera, 0.0, 11.0);
  EXPECT_EQ(kvc::Get(manager, var::camera_zoom_otarget).val, 11);
}

// The pointer on whole pixels, the corners moved around it.
float g_pointerX = 0, g_pointerY = 0;

TEST_F(PhiltroneTileHit, TheTileIsOpenLeftAndTopAndClosedRightAndBottom) {
  // The hook table is global and outlives this test, so both entries are put back at the end. The
  // checks in the loop are EXPECTs because a failing ASSERT would return before that.
  const auto savedX = g_GlobalVariableHooks.MouseRoomX, savedY = g_GlobalVariableHooks.MouseRoomY;
  // The pointer lives in namespace variables so that the lambdas need no capture.
  g_GlobalVariableHooks.MouseRoomX = [](int) { return g_pointerX; };
  g_GlobalVariableHooks.MouseRoomY = [](int) { return g_pointerY; };
  game.SetGlobal("tilesize", 32.0);
  struct Case {
    float px, py;
    double cx, cy;
    bool inside;
  };
  // With tilesize 32, a corner at 100, 50 spans x 100 to 132 and y 50 to 82: the pointer at 132,
  // 82 is inside, at x 100 or y 50 it is not. The corner at 99.999995 lies just left of the
  // pointer and still counts as touching it, so the comparison has a small tolerance.
  const Case cases[] = {
      {100, 60, 100, 50, false},      {100, 60, 99.5, 50, true}, {132, 82, 100, 50, true},
      {132, 60, 99.5, 50, false},     {110, 50, 100, 50, false}, {100, 60, 99.999995, 50, false},
      {100, 60, 68.000005, 50, true}, {132, 60, 132, 50, false}, {132, 60, 100, 50, true},
  };
  for (const Case& c : cases) {
    g_pointerX = c.px;
    g_pointerY = c.py;
    EXPECT_EQ(game.CallScript(kvl_Script_mouse_in_tile, c.cx, c.cy).val, c.inside ? 1 : 0)
        << c.px << "," << c.py << " in " << c.cx << "," << c.cy;
  }
  g_GlobalVariableHooks.MouseRoomX = savedX;
  g_GlobalVariableHooks.MouseRoomY = savedY;
}

}  // namespace

// The splash screen with its eight-frame sprite: the fade-in over the room colour, the
// animation held on its last frame, the fade-out, the move to the menu and the skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::GameHarness;
using kvtest::Image;

// What the splash's events did: its draws, and after each step the log lines in the room
// and whether sound 6 plays.
int g_draws = 0;
std::vector<std::string> g_linesAfterStep;
double g_soundAfterStep = -1;

RValue& CountedDraw(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  ++g_draws;
  return kvl_Object_o_Splashscreen_Draw_0(self, other, result, argc, args);
}

RValue& WatchedStep(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  kvl_Object_o_Splashscreen_Step_0(self, other, result, argc, args);
  GameHarness* game = GameHarness::Current();
  g_linesAfterStep.clear();
  for (CInstance* line : game->Instances(kDebugLog))
    g_linesAfterStep.push_back(kvtest::Str(game->Var(line, "txt")));
  g_soundAfterStep = kvtest::CallNumber("audio_is_playing", {6.0});
  return result;
}

constexpr uint32_t kRoomColour = 74 | 36 << 8 | 70 << 16;  // the splash room's colour
constexpr int kSplashVkSpace = 32;

class PhiltroneSplash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Splashscreen_Draw_0", CountedDraw));
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Splashscreen_Step_0", WatchedStep));
    ASSERT_TRUE(game.Start(kvtest::GameOptions()));
    // Run until the splash has had its first step: that is game frame 1 of the splash.
    for (int i = 0; i < 10 && !splash; ++i) {
      game.Frame(1);
      splash = kvtest::First(game, kSplashscreen);
    }
    ASSERT_NE(splash, nullptr);
    ASSERT_EQ(game.Room(), 0);
    ASSERT_EQ(kvtest::VarNumber(game, splash, "timerIntro"), 79);
    frame = 1;
    g_draws = 0;
  }
  // Runs the game to splash frame f.
  void To(int f) {
    ASSERT_GE(f, frame);
    game.Frame(f - frame);
    frame = f;
  }
  Image Flat(uint32_t colour) {
    Image image = kvtest::Capture(game);
    std::fill(image.pixels.begin(), image.pixels.end(), colour | 0xFF000000u);
    return image;
  }
  GameHarness game;
  CInstance* splash = nullptr;
  int frame = 0;
};

TEST_F(PhiltroneSplash, CreateSetsItsTimersAndStartsItsSoundOnce) {
  const struct {
    const char* name;
    double value;
  } vars[] = {{"timerIntroMax", 80},
              {"timerExtroMax", 80},
              {"timerExtro", 80},
              {"animSpeed", 0.25},
              {"subimg", 0}};
  for (const auto& v : vars) EXPECT_EQ(kvtest::VarNumber(game, splash, v.name), v.value) << v.name;
  int starts = 0;
  for (const auto& s : game.Sounds())
    if (s.index == 6) {
      ++starts;
      EXPECT_EQ(s.priority, 120);
      EXPECT_FALSE(s.loop);
    }
  EXPECT_EQ(starts, 1);
  game.ClearSounds();
  To(40);
  for (const auto& s : game.Sounds()) EXPECT_NE(s.index, 6) << "started again";
}

TEST_F(PhiltroneSplash, TheFadeInShowsTheRoomColourUnderFallingBlack) {
  const Image room = Flat(kRoomColour);
  for (int f : {1, 2, 40, 79}) {
    To(f);
    SCOPED_TRACE(f);
    const Image shown = kvtest::Capture(game);
    EXPECT_EQ(kvtest::DrawnPixels(shown), int(shown.pixels.size()));  // the whole window
    EXPECT_LE(kvtest::BlendError(room, shown, (80.0 - f) / 80.0, nullptr, 0), 2);
  }
}

TEST_F(PhiltroneSplash, TheAnimationShowsEachFrameForFourDrawsAndHoldsTheLast) {
  To(80);
  std::vector<Image> shown;  // frames 80 ... 108
  for (;;) {
    shown.push_back(kvtest::Capture(game));
    if (frame == 108) break;
    To(frame + 1);
  }
  auto at = [&](int f) -> const Image& { return shown[size_t(f - 80)]; };
  const Image room = Flat(kRoomColour);
  EXPECT_GT(kvtest::BlendError(room, at(80), 0, nullptr, 0), 40);  // the sprite is drawn
  // Frame 0 from frame 80, frame j from 4j + 79, the last (7) held from 107 on.
  for (int f = 81; f <= 108; ++f) {
    const bool changes = f >= 83 && f <= 107 && (f - 79) % 4 == 0;
    SCOPED_TRACE(f);
    if (changes)
      EXPECT_GT(kvtest::BlendError(at(f - 1), at(f), 0, nullptr, 0), 10);
    else
      EXPECT_EQ(kvtest::BlendError(at(f - 1), at(f), 0, nullptr, 0), 0);
  }
  EXPECT_EQ(kvtest::VarNumber(game, splash, "timerExtro"), 80);
  // The fade-out rises over the held frame.
  const Image held = at(108);
  for (int f : {109, 148, 187}) {
    To(f);
    SCOPED_TRACE(f);
    EXPECT_LE(kvtest::BlendError(held, kvtest::Capture(game), (f - 108) / 80.0, nullptr, 0), 1);
  }
  EXPECT_EQ(game.Room(), 0);
  To(188);
  EXPECT_EQ(game.Room(), 3);
}

TEST_F(PhiltroneSplash, TheEndingStepStopsTheSoundAsksForTheMenuAndLogs) {
  game.SetGlobal("version_release", 0.0);
  game.SetGlobal("debug", 1.0);
  game.SetVar(splash, "timerIntro", 0.0);
  game.SetVar(splash, "subimg", 7.25);
  game.SetVar(splash, "timerExtro", 1.0);
  EXPECT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 1);
  game.CallScriptAs(splash, kvl_Object_o_Splashscreen_Step_0);
  EXPECT_EQ(kvtest::VarNumber(game, splash, "timerExtro"), 0);
  EXPECT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 0);
  const std::vector<CInstance*> lines = game.Instances(kDebugLog);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(kvtest::Str(game.Var(lines[0], "txt")), "go to menu");
  game.Frame(1);
  EXPECT_EQ(game.Room(), 3);
}

TEST_F(PhiltroneSplash, AKeySkipsOnItsReleaseOnly) {
  To(10);
  game.KeyDown(kSplashVkSpace);
  To(12);
  EXPECT_EQ(game.Room(), 0);
  EXPECT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 1);
  game.KeyUp(kSplashVkSpace);
  To(13);
  EXPECT_EQ(game.Room(), 3);
  EXPECT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 0);
}

TEST_F(PhiltroneSplash, AFreshGamepadPressSkipsAtOnce) {
  ASSERT_TRUE(game.PadPlug());
  To(5);  // the pad is seen from the frame after it came
  EXPECT_EQ(game.Room(), 0);
  game.PadButton(32769, true);  // gp_face1
  To(6);
  EXPECT_EQ(game.Room(), 3);
  EXPECT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 0);
}

TEST_F(PhiltroneSplash, AOneFrameSpriteStartsTheFadeOutAtTheNextStep) {
  game.SetVar(splash, "sprite_index", 9.0);  // the brewing background: one frame
  ASSERT_EQ(kvtest::VarNumber(game, splash, "image_number"), 1);
  To(80);
  EXPECT_EQ(kvtest::VarNumber(game, splash, "subimg"), 0.25);
  EXPECT_EQ(kvtest::VarNumber(game, splash, "timerExtro"), 80);
  To(81);
  EXPECT_EQ(kvtest::VarNumber(game, splash, "timerExtro"), 79);
  EXPECT_EQ(kvtest::VarNumber(game, splash, "subimg"), 0.25);  // held
}

TEST_F(PhiltroneSplash, Frame188StopsTheSoundAsksForTheMenuLogsAndDrawsNothing) {
  game.SetGlobal("version_release", 0.0);
  game.SetGlobal("debug", 1.0);
  To(187);
  EXPECT_EQ(g_draws, 186);  // frames 2 to 187
  EXPECT_EQ(kvtest::VarNumber(game, splash, "timerExtro"), 1);
  EXPECT_TRUE(g_linesAfterStep.empty());
  // A sound that would play on: the splash's own has ended by now.
  kvtest::CallBuiltin("audio_play_sound", {6.0, 120.0, 1.0});
  ASSERT_EQ(kvtest::CallNumber("audio_is_playing", {6.0}), 1);
  To(188);
  EXPECT_EQ(g_soundAfterStep, 0);
  EXPECT_EQ(g_linesAfterStep, std::vector<std::string>{"go to menu"});
  EXPECT_EQ(game.Room(), 3);
  EXPECT_EQ(g_draws, 186);  // that frame's drawing did not run
}

}  // namespace

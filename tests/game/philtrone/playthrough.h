// The play-throughs' shared steps: the game played by the scripted player from its start to
// the verdict of the right antidote, with the frames read back on the way.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "player.h"
#include "support/game_harness.h"

namespace philtrone_play {

inline std::string Golden(const char* name) {
  return std::string(KV_SOURCE_DIR) + "/tests/game/philtrone/golden/" + name + ".png";
}

// The poisons by the name the book gives them, and the id the game gives each.
inline int PoisonId(const std::string& name) {
  const char* const kNames[4] = {"Venomnomnom", "Queen's Water", "Silent Taster", "Povertea"};
  for (int i = 0; i < 4; ++i)
    if (name == kNames[i]) return 16 + i;
  return -1;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Frame Read(kvtest::GameHarness& game) {
  Frame f;
  f.pixels = game.ReadFrame(&f.width, &f.height);
  return f;
}

// A rectangle of the design area (480 x 270) in window pixels of the frame.
struct Area {
  double x0, y0, x1, y1;
};

// The largest channel difference in the area between `after` and `before` scaled by
// `keep` (what a black overlay of alpha 1 - keep leaves); -1 when the frames differ in size.
inline int DarkenError(const Frame& before, const Frame& after, double keep, Area area) {
  if (before.width != after.width || before.height != after.height || before.width == 0) return -1;
  const double sx = after.width / 480.0, sy = after.height / 270.0;
  int worst = 0;
  for (int y = int(area.y0 * sy); y < int(area.y1 * sy); ++y)
    for (int x = int(area.x0 * sx); x < int(area.x1 * sx); ++x)
      for (int shift : {0, 8, 16}) {
        const double want = double((before.At(x, y) >> shift) & 0xFF) * keep;
        const int got = int((after.At(x, y) >> shift) & 0xFF);
        worst = std::max(worst, int(std::lround(std::fabs(got - want))));
      }
  return worst;
}

inline double ManagerNumber(kvtest::GameHarness& game, const char* name) {
  const RValue v = game.VarOf(philtrone::kBrewManager, name);
  return RValue_ToReal(&v);
}

inline bool RichTextShown(kvtest::GameHarness& game, const std::string& text) {
  for (const auto& t : game.RichTexts())
    if (t.text == text) return true;
  return false;
}

// Areas of the brewing screen that only the room draws while the book is aside, the pointer
// is away and no speech is open: the top-left corner and the empty cauldron's middle.
inline const std::vector<Area>& QuietAreas() {
  static const std::vector<Area> kAreas = {{2, 2, 20, 12}, {200, 120, 280, 200}};
  return kAreas;
}

struct WinChecks {
  bool frames = true;  // read back the frames and compare them (analytic and golden)
};

// From the start of the game to the verdict of the right antidote. Leaves the game on the
// frozen brewing screen with the verdict shown.
inline void PlayToVerdict(kvtest::GameHarness& game, Player& player, WinChecks checks) {
  // The splash: game frame 1 is its first step; the fade-in at frame 40 shows the room
  // colour half covered.
  auto introLeft = [&] {
    const auto splash = game.Instances(philtrone::kSplashscreen);
    if (splash.empty()) return -1.0;
    const RValue t = game.Var(splash[0], "timerIntro");
    return RValue_ToReal(&t);
  };
  for (int f = 0; f < 10 && introLeft() != 79; ++f) game.Frame(1);
  ASSERT_EQ(introLeft(), 79) << "the splash's first step";
  game.Frame(39);
  if (checks.frames) {
    const Frame f = Read(game);
    ASSERT_GT(f.width, 0);
    const uint32_t kRoom[3] = {74, 36, 70};
    int worst = 0;
    for (size_t i = 0; i < f.pixels.size(); i += 97)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int((f.pixels[i] >> (8 * c)) & 0xFF) -
                                         int(std::lround(kRoom[c] * 0.5))));
    EXPECT_LE(worst, 2) << "splash frame 40";
  }
  EXPECT_EQ(player.WatchSplash(), 188 - 40) << "the splash runs its 188 frames";
  ASSERT_EQ(game.Room(), 3);

  // The title waits for the release of space.
  game.Frame(30);
  if (checks.frames) {
    EXPECT_TRUE(game.MatchesGolden(Golden("title")));
  }
  game.KeyDown(32);
  game.Frame(3);
  EXPECT_EQ(game.Room(), 3) << "the press alone starts nothing";
  game.KeyUp(32);
  game.Frame(2);
  ASSERT_EQ(game.Room(), 1);
  game.Frame(2);
  ASSERT_EQ(game.Instances(philtrone::kBrewManager).size(), 1u);

  // The introduction, over the book's first spread.
  ASSERT_TRUE(player.SpeechOpen());
  if (checks.frames) {
    EXPECT_TRUE(game.MatchesGolden(Golden("intro_page_1")));
  }
  EXPECT_EQ(player.CloseSpeech().size(), 5u);
  EXPECT_EQ(ManagerNumber(game, "tutorial_0"), 1);

  // Pages 7 and 8 open the second speech; the book goes aside.
  player.TurnTo(7);
  EXPECT_EQ(ManagerNumber(game, "book_page"), 7);
  EXPECT_EQ(ManagerNumber(game, "tutorial_1"), 1);
  EXPECT_EQ(player.CloseSpeech().size(), 3u);
  player.PutBookAside();
  EXPECT_GE(ManagerNumber(game, "book_y"), 250);

  // The timer, the symptoms, the book read for the cure and its recipe.
  Frame calm = Read(game);
  player.StartTimer();
  ASSERT_EQ(ManagerNumber(game, "timer_started"), 1);
  ASSERT_TRUE(player.SpeechOpen());
  const std::string poison = player.ReadSymptoms();
  ASSERT_NE(PoisonId(poison), -1) << "no poison concluded from the symptoms";
  if (checks.frames)
    player.onSpread = [&](int left) {
      if (left == 11) {
        EXPECT_TRUE(game.MatchesGolden(Golden("spread_11_12")));
      }
    };
  ASSERT_TRUE(player.ReadBook(poison)) << poison;
  player.onSpread = nullptr;
  ASSERT_EQ(player.CureRecipe().size(), 4u) << player.Cure();

  // The brew, and the pop-up's question.
  ASSERT_TRUE(player.BrewCure()) << "the cure " << player.Cure() << " was not brewed, "
                                 << player.Moves() << " stirs, " << player.Mixes() << " mixes";
  ASSERT_NE(ManagerNumber(game, "antidode_ready"), philtrone::kNoone);
  EXPECT_EQ(player.Mispredicted(), 0) << "the cauldron fell otherwise than planned";
  game.Frame(1);
  EXPECT_TRUE(RichTextShown(game,
                            "[fa_center]You've brewed an [c_teal]ANTIDOTE[/color]!\n[fa_center]Do "
                            "you want to drink it?"));
  if (checks.frames) {
    // Under the pop-up's two backdrops the room keeps an eighth of its brightness.
    const Frame asked = Read(game);
    for (const Area& a : QuietAreas()) {
      if (a.x0 > 100) continue;  // the cauldron is full of blocks now
      EXPECT_LE(DarkenError(calm, asked, 1.0 / 8, a), 3);
    }
    EXPECT_TRUE(game.MatchesGolden(Golden("popup_question")));
  }
  player.Answer(true);
  game.Frame(1);
  EXPECT_TRUE(RichTextShown(game, "[fa_center]That was the correct antidote! You're safe!"));
  if (checks.frames) {
    EXPECT_TRUE(game.MatchesGolden(Golden("verdict")));
  }
  // The player's conclusion against the game's draw, only now.
  EXPECT_EQ(PoisonId(poison), ManagerNumber(game, "poison_taken"));
  EXPECT_EQ(player.Brewed(), ManagerNumber(game, "poison_taken"));
}

}  // namespace philtrone_play

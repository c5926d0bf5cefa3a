// The cauldron in the brewing manager's begin step: the queue entering one essence per
// frame, the gates that hold it, the stirring cursor, stirs with their wait, mixing, and
// the debug keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/philtrone/philtrone_vars.h"
#include "support/builtin_call.h"
#include "support/philtrone_screen.h"
#include "vm/variable_registry.h"

namespace {

using namespace philtrone;
using kvtest::Num;

// The cauldron's cells start at (176, 96). The pointer at the middle of a block's four
// cells puts the stirring cursor on it; (460, 20) is over nothing.
constexpr double kCauldronX = 176, kCauldronY = 96;
constexpr double kAwayX = 460, kAwayY = 20;
double BlockX(int column) {
  return kCauldronX + 32.0 * (column + 1);
}
double BlockY(int row) {
  return kCauldronY + 32.0 * (row + 1);
}

class PhiltroneCauldronStir : public kvtest::BrewScreen {
 protected:
  void Open(bool release = true) {
    Enter(release);
    CloseIntro();
    Set("book_y", 1000.0);  // the book out of the way
    PointerTo(kAwayX, kAwayY);
    Frames(1);
  }
  // A click on the block whose top-left cell is (column, row), then frames until the
  // stir wait is over.
  void Stir(int column, int row) {
    ClickAt(BlockX(column), BlockY(row));
    Frames(4);
  }
  int Blocks() const { return Count(kBrewElement); }
};

TEST_F(PhiltroneCauldronStir, QueuedEssencesEnterOnePerFrame) {
  Open();
  QueueAdd(7);
  QueueAdd(8);
  Frames(1);
  EXPECT_EQ(Queue(), std::vector<double>{8});
  EXPECT_EQ(Blocks(), 1);
  Frames(1);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Blocks(), 2);
  EXPECT_EQ(Logs(), (std::vector<std::string>{"Added Ingredient", "Added Ingredient"}));
  // Both lie at the bottom of their columns.
  std::vector<double> items;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      if (IngredientAt(c, r) < 0) continue;
      items.push_back(IngredientAt(c, r));
      for (int below = r + 1; below < 4; ++below) EXPECT_GE(IngredientAt(c, below), 0);
    }
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<double>{7, 8}));
}

TEST_F(PhiltroneCauldronStir, TheGatesHoldTheQueue) {
  Open();
  // An open pop-up, the introduction still open, the pointer resting on the book.
  for (const char* gate : {"pop-up", "intro", "book"}) {
    const std::string g = gate;
    if (g == "pop-up") Set("antidode_ready", 100001.0);
    if (g == "intro") Set("tutorial_0", 0.0);
    if (g == "book") {
      Set("book_y", 16.0);
      PointerTo(240, 100);
    }
    QueueAdd(9);
    QueueAdd(9);
    Frames(3);
    EXPECT_EQ(Queue().size(), 2u) << gate;
    Set("antidode_ready", kNoone);
    Set("tutorial_0", 1.0);
    PointerTo(kAwayX, kAwayY);
    Frames(1);
    EXPECT_EQ(Queue().size(), 1u) << gate;
    Frames(1);
    EXPECT_TRUE(Queue().empty()) << gate;
    Set("book_y", 1000.0);
  }
}

TEST_F(PhiltroneCauldronStir, AFullTopRowKeepsTheQueueWaiting) {
  Open();
  Fill({"abab", "baba", "abab", "baba"});
  QueueAdd(9);
  Frames(3);
  EXPECT_EQ(Queue(), std::vector<double>{9});
  EXPECT_EQ(Logs(), std::vector<std::string>(3, "Can't process queue..."));
}

TEST_F(PhiltroneCauldronStir, SixStirsOfAFullBlockMixIt) {
  Open();
  Fill({"....", "....", "ab..", "cd.."});
  const int rotations[5][4] = {// top-left, top-right, bottom-left, bottom-right after each stir
                               {9, 7, 10, 8},
                               {10, 9, 8, 7},
                               {8, 10, 7, 9},
                               {7, 8, 9, 10},
                               {9, 7, 10, 8}};
  for (int s = 0; s < 5; ++s) {
    Stir(0, 2);
    EXPECT_EQ(N("cauldron_stir_count"), s + 1);
    const int* r = rotations[s];
    EXPECT_EQ(IngredientAt(0, 2), r[0]) << s;
    EXPECT_EQ(IngredientAt(1, 2), r[1]) << s;
    EXPECT_EQ(IngredientAt(0, 3), r[2]) << s;
    EXPECT_EQ(IngredientAt(1, 3), r[3]) << s;
  }
  EXPECT_EQ(Blocks(), 4);
  ClearSounds();
  Stir(0, 2);
  // 7, 8, 9 and 10 make a failed mixture, in the bottom-left cell.
  EXPECT_EQ(IngredientAt(0, 3), 15);
  EXPECT_EQ(Num(Cell(0, 2)), kNoone);
  EXPECT_EQ(Num(Cell(1, 2)), kNoone);
  EXPECT_EQ(Num(Cell(1, 3)), kNoone);
  EXPECT_EQ(Blocks(), 1);
  EXPECT_EQ(N("cauldron_stir_count"), 0);
  EXPECT_EQ(Sounds(), (std::vector<std::pair<int, double>>{{2, 64}, {1, 60}}));
}

TEST_F(PhiltroneCauldronStir, MovingTheCursorAwayStartsTheCountAgain) {
  Open();
  Fill({"....", "....", "abab", "cdcd"});
  Stir(0, 2);
  Stir(0, 2);
  EXPECT_EQ(N("cauldron_stir_count"), 2);
  PointerTo(BlockX(1), BlockY(2));
  Frames(1);
  EXPECT_EQ(N("cauldron_stir_count"), 0);
  Stir(0, 2);
  EXPECT_EQ(N("cauldron_stir_count"), 1);
  // Losing the cursor counts as a move.
  PointerTo(kAwayX, kAwayY);
  Frames(1);
  EXPECT_EQ(N("cauldron_cursor_xx"), -1);
  EXPECT_EQ(N("cauldron_stir_count"), 0);
}

TEST_F(PhiltroneCauldronStir, TheCursorTakesTheBlockWhoseMiddleIsNearest) {
  Open();
  struct Case {
    double x, y, column, row;
  };
  // Inside the cauldron's outer 16-pixel border there is no cursor.
  for (const Case& c : {Case{BlockX(0), BlockY(0), 0, 0}, Case{BlockX(2), BlockY(2), 2, 2},
                        Case{kCauldronX + 17, kCauldronY + 17, 0, 0},
                        Case{kCauldronX + 16, kCauldronY + 40, -1, -1},
                        Case{kCauldronX + 112, kCauldronY + 112, 2, 2},
                        Case{kCauldronX + 113, kCauldronY + 60, -1, -1},
                        Case{kCauldronX + 49, kCauldronY + 48, 1, 0}}) {
    PointerTo(c.x, c.y);
    Frames(1);
    EXPECT_EQ(N("cauldron_cursor_xx"), c.column) << c.x << "," << c.y;
    EXPECT_EQ(N("cauldron_cursor_yy"), c.row) << c.x << "," << c.y;
    // The search's counters stay as its loops leave them: one past the last column and row
    // a cursor can start on.
    EXPECT_EQ(N("i"),
              kvtest::GlobalNumber(game, "cauldron_w") - std::floor(N("cauldron_cursor_w") / 2));
    EXPECT_EQ(N("j"),
              kvtest::GlobalNumber(game, "cauldron_h") - std::floor(N("cauldron_cursor_h") / 2));
  }
}

TEST_F(PhiltroneCauldronStir, ABlockWithAnEmptyCellTurnsButDoesNotCount) {
  Open();
  Fill({"....", "....", ".b..", "cd.."});
  Set("cauldron_stir_count", 3.0);
  Set("cauldron_cursor_xx_last", 0.0);
  Set("cauldron_cursor_yy_last", 2.0);
  PointerTo(BlockX(0), BlockY(2));
  game.Press();
  Frames(1);
  EXPECT_EQ(N("cauldron_stir_count"), 3);
  EXPECT_EQ(N("cauldron_stir_wait"), 5);
  EXPECT_EQ(N("cauldron_stir_anim"), 1);
  EXPECT_EQ(Sounds(), (std::vector<std::pair<int, double>>{{2, 64}}));
  EXPECT_EQ(IngredientAt(0, 2), 9);
  EXPECT_EQ(IngredientAt(1, 2), -1);
  EXPECT_EQ(IngredientAt(0, 3), 10);
  EXPECT_EQ(IngredientAt(1, 3), 8);
  game.Release();
  Frames(1);
}

TEST_F(PhiltroneCauldronStir, TheStirWaitCountsOnlyFramesThatReachIt) {
  Open();
  Fill({"....", "....", "ab..", "cd.."});
  ClickAt(BlockX(0), BlockY(2));
  // A click in the wait is ignored.
  ClickAt(BlockX(0), BlockY(2));
  EXPECT_EQ(N("cauldron_stir_count"), 1);
  EXPECT_EQ(Sounds(), (std::vector<std::pair<int, double>>{{2, 64}}));
  EXPECT_EQ(N("cauldron_stir_wait"), 2);
  // Frames stopped on the book leave the wait alone.
  Set("book_y", 16.0);
  PointerTo(240, 100);
  Frames(10);
  EXPECT_EQ(N("cauldron_stir_wait"), 2);
  Set("book_y", 1000.0);
  PointerTo(BlockX(0), BlockY(2));
  Frames(2);
  EXPECT_EQ(N("cauldron_stir_wait"), 0);
  ClickAt(BlockX(0), BlockY(2));
  EXPECT_EQ(N("cauldron_stir_count"), 2);
}

struct Mixture {
  const char* rows[2];
  double poison;  // 20 before the timer
  double result;
  bool popup;
};

class PhiltroneCauldronStirMix : public PhiltroneCauldronStir,
                                 public ::testing::WithParamInterface<Mixture> {};

TEST_P(PhiltroneCauldronStirMix, MixesAndAsksAboutAnAntidoteOnceAPoisonIsTaken) {
  const Mixture& m = GetParam();
  Open();
  // A red essence stands on the block and falls once the mix has left room for it.
  Fill({"....", "b...", m.rows[0], m.rows[1]});
  Set("poison_taken", Value_Int64(int64_t(m.poison)));
  Set("cauldron_stir_count", 5.0);
  Set("cauldron_cursor_xx_last", 0.0);
  Set("cauldron_cursor_yy_last", 2.0);
  PointerTo(BlockX(0), BlockY(2));
  game.Press();
  Frames(1);
  EXPECT_EQ(IngredientAt(0, 3), m.result);
  EXPECT_EQ(Count(kPopup), m.popup ? 1 : 0);
  if (m.popup) {
    const RValue popup = V("antidode_ready");
    ASSERT_NE(Num(popup), kNoone);
    EXPECT_EQ(Num(kvc::Get(popup, Code_Variable_Resolve("antidote"))), m.result);
    EXPECT_EQ(Num(kvc::Get(popup, Code_Variable_Resolve("antidote_needed"))), m.poison);
    DestroyAll(kPopup);
    Set("antidode_ready", kNoone);
  } else {
    EXPECT_EQ(N("antidode_ready"), kNoone);
  }
  game.Release();
  Frames(40);
  EXPECT_EQ(IngredientAt(0, 3), m.result);
  EXPECT_EQ(IngredientAt(0, 2), 8);
  EXPECT_EQ(IngredientAt(0, 1), -1);
  EXPECT_EQ(IngredientAt(1, 2), -1);
  EXPECT_EQ(IngredientAt(1, 3), -1);
}

INSTANTIATE_TEST_SUITE_P(PhiltroneCauldronStir, PhiltroneCauldronStirMix,
                         ::testing::Values(Mixture{{"aa..", "ad.."}, 20, 16, false},
                                           Mixture{{"ad..", "aa.."}, 18, 16, true},
                                           Mixture{{"ab..", "cd.."}, 18, 15, false}),
                         [](const auto& info) {
                           const Mixture& m = info.param;
                           return "Gives" + std::to_string(int(m.result)) +
                                  (m.poison == 20 ? "BeforeThePoison" : "AfterThePoison");
                         });

TEST_F(PhiltroneCauldronStir, AnEmptyCellAtMixTimeFailsTheMix) {
  Open();
  Fill({"....", "....", "a...", "aa.."});
  Set("cauldron_cursor_xx_last", 0.0);
  Set("cauldron_cursor_yy_last", 2.0);
  // The count says full blocks were stirred, the grid was changed behind its back.
  Set("cauldron_stir_count", 6.0);
  PointerTo(BlockX(0), BlockY(2));
  game.Press();
  Frames(1);
  EXPECT_EQ(Logs(), std::vector<std::string>{"Mixing failed! Not enough ingredients!"});
  EXPECT_EQ(Blocks(), 3);
  game.Release();
  Frames(1);
}

class PhiltroneCauldronStirKeys : public PhiltroneCauldronStir,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(PhiltroneCauldronStirKeys, TheDebugKeysWorkOnlyInADebugBuild) {
  const bool release = GetParam();
  Open(release);
  // A block still gliding keeps the settling away, so only the O key packs.
  Fill({"a...", "....", "....", "...b"});
  kvc::Set(Cell(3, 3), Code_Variable_Resolve("display_y"), N("cauldron_y") + 96 - 20);
  ClearLogs();
  game.Tap(79);
  Frames(2);
  EXPECT_EQ(IngredientAt(0, 0), release ? 7 : -1);
  EXPECT_EQ(IngredientAt(0, 3), release ? -1 : 7);
  game.Tap(75);
  Frames(2);
  const auto logs = Logs();
  if (release) {
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(Blocks(), 2);
  } else {
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(logs[0] == "Queued Ingredient 7" || logs[0] == "Queued Ingredient 8" ||
                logs[0] == "Queued Ingredient 9")
        << logs[0];
    EXPECT_EQ(logs[1], "Added Ingredient");
    EXPECT_EQ(Blocks(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(PhiltroneCauldronStir, PhiltroneCauldronStirKeys,
                         ::testing::Values(true, false), [](const auto& info) {
                           return std::string(info.param ? "Release" : "Debug");
                         });

}  // namespace

// The scripted player's model of the cauldron: a stir turns a 2 x 2 block clockwise and the
// columns then fall; the plan is the shortest series of stirs that gathers a recipe's four
// items in one block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player.h"

namespace {

using philtrone_play::AfterStir;
using philtrone_play::BlockHolds;
using philtrone_play::Cauldron;
using philtrone_play::kEmpty;
using philtrone_play::PlanStirs;
using philtrone_play::Stir;

// Rows top first, '.' empty, a letter the essence 7 + (letter - 'a').
Cauldron Picture(const std::vector<std::string>& rows) {
  Cauldron c;
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col)
      if (const char ch = rows[size_t(r)][size_t(col)]; ch != '.') c.At(col, r) = 7 + (ch - 'a');
  return c;
}

TEST(PhiltronePlayer, AStirTurnsTheBlockClockwiseAndTheColumnsFall) {
  const struct {
    std::vector<std::string> before;
    Stir stir;
    std::vector<std::string> after;
  } kCases[] = {
      // A full block: top-left to top-right, top-right to bottom-right, and so on.
      {{"....", "....", "ab..", "dc.."}, {0, 2}, {"....", "....", "da..", "cb.."}},
      // Empty cells turn too; what lands over a hole falls into it.
      {{"....", "....", "....", "ab.."}, {0, 2}, {"....", "....", "a...", "b..."}},
      {{"....", "....", ".a..", ".b.."}, {0, 2}, {"....", "....", "....", "ba.."}},
      // Blocks above the stirred block fall with their column.
      {{"....", "c...", "a...", "bd.."}, {0, 2}, {"....", "c...", "b...", "da.."}},
  };
  for (const auto& c : kCases) {
    const Cauldron got = AfterStir(Picture(c.before), c.stir);
    EXPECT_TRUE(got == Picture(c.after)) << c.before[2] << "/" << c.before[3];
  }
}

TEST(PhiltronePlayer, PlansTheShortestWayToGatherARecipe) {
  // Purple essence from red, red, blue, blue lying in one row.
  const Cauldron c = Picture({"....", "....", "....", "aacc"});
  std::vector<Stir> plan;
  ASSERT_TRUE(PlanStirs(c, {7, 7, 9, 9}, &plan));
  ASSERT_FALSE(plan.empty());
  Cauldron s = c;
  for (const Stir& st : plan) s = AfterStir(s, st);
  bool held = false;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) held = held || BlockHolds(s, {x, y}, {7, 7, 9, 9});
  EXPECT_TRUE(held);
  // A block already holding the recipe needs no stir.
  ASSERT_TRUE(PlanStirs(Picture({"....", "....", "ac..", "ca.."}), {7, 7, 9, 9}, &plan));
  EXPECT_TRUE(plan.empty());
  // Three items can never fill a block of four.
  EXPECT_FALSE(PlanStirs(Picture({"....", "....", "....", "aac."}), {7, 7, 9, 9}, &plan));
  EXPECT_EQ(Picture({"....", "....", "....", "...."}).At(0, 0), kEmpty);
}

}  // namespace

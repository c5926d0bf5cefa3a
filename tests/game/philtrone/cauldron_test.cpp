// The recipe scripts and the cauldron grid scripts, run in the game on the generated file
// with a test instance standing for the brewing manager (its cauldron at (176, 96)).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/game_harness.h"

namespace {

using namespace philtrone;

// Runs the brewing scripts against a live manager and a 4 by 4 grid, then checks their results,
// the grid's cells and the instances' variables. SetUp gives every test a new game, manager and
// empty grid. Scripts go through Script, which makes the manager the calling instance, while
// built-in functions go through Call with the global instance in that role. Block makes an element
// and stores its id in a cell; At and Column read those ids back as numbers to compare with plain
// doubles.
kvc::Builtin g_gridCreate("ds_grid_create"), g_gridClear("ds_grid_clear"), g_gridGet("ds_grid_get"),
    g_gridSet("ds_grid_set"), g_listCreate("ds_list_create"), g_listAdd("ds_list_add"),
    g_listValue("ds_list_find_value"), g_randomSet("random_set_seed"),
    g_randomGet("random_get_seed");

class PhiltroneCauldronTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    game.SetGlobal("cauldron_w", 4.0);
    game.SetGlobal("cauldron_h", 4.0);
    game.SetGlobal("tilesize", 32.0);
    game.SetGlobal("screen_h", 270.0);
    game.SetGlobal("debug", 0.0);
    // The manager's create event reads the station markers of the brewing room.
    for (int32_t marker : {kBrewIngredientPicker, kBrewDecanter, kBrewTrash, kBrewCauldron})
      game.Create(marker);
    manager = game.Create(kBrewManager);
    ASSERT_NE(manager, nullptr);
    // Set after the create event has run, so these values replace whatever it left; the block
    // positions expected later are measured from this corner.
    kvc::Set(manager, var::cauldron_x, 176.0);
    kvc::Set(manager, var::cauldron_y, 96.0);
    grid = Call(g_gridCreate, 4.0, 4.0);
    // A new grid holds zeros, which are not the empty mark, so all 16 cells get kNoone before a
    // script looks for room.
    Call(g_gridClear, grid, kNoone);
  }
  template <typename... A>
  RValue Call(const kvc::Builtin& b, const A&... args) {
    return kvc::Call(b, game.Global(), game.Global(), args...);
  }
  template <typename... A>
  RValue Script(TCompiledRoutine f, const A&... args) {
    return game.CallScriptAs(manager, f, args...);
  }
  // A block in cell (c, r); its id.
  RValue Block(int c, int r) {
    static kvc::Var idVar("id");
    CInstance* block = game.Create(kBrewElement);
    const RValue id = kvc::Get(block, idVar);
    // The id in the cell is what ties the block to its place; x and y are not set here, so a test
    // that needs them sets them or runs the gravity script.
    Call(g_gridSet, grid, double(c), double(r), id);
    return id;
  }
  double At(int c, int r) {
    const RValue v = Call(g_gridGet, grid, double(c), double(r));
    return RValue_ToReal(&v);
  }
  // The grid's column as the rows' ids (-4 for empty).
  std::vector<double> Column(int c) {
    std::vector<double> out;
    for (int r = 0; r < 4; ++r) out.push_back(At(c, r));
    return out;
  }
  kvtest::GameHarness game;
  CInstance* manager = nullptr;
  RValue grid;
};

using PhiltroneRecipes = PhiltroneCauldronTest;
using PhiltroneCauldron = PhiltroneCauldronTest;

// Reads arr without looking at the kind, so callers first assert that the value is an array.
std::vector<RValue> Elements(const RValue& array) {
  std::vector<RValue> out;
  for (int32_t i = 0; i < Array_Length(array.arr); ++i) out.push_back(*Array_Entry(array.arr, i));
  return out;
}

TEST_F(PhiltroneRecipes, TheDecanterRows) {
  // The key 3.000001 is within the comparison epsilon of 3 and must pick the row of ingredient 3.
  const std::map<double, std::vector<int64_t>> rows = {
      {0, {7, 7, 7, 7, 7, 7}},  {1, {8, 8, 8, 8, 8}}, {2, {9, 9, 9, 9}},
      {3.000001, {7, 7, 9, 9}}, {4, {9, 9, 8, 8}},    {5, {8, 8, 7, 7}}};
  for (const auto& [ingredient, want] : rows) {
    const RValue got = Script(kvl_Script_get_decant, ingredient);
    ASSERT_EQ(got.Kind(), KIND_ARRAY);
    std::vector<int64_t> ids;
    for (const RValue& e : Elements(got)) {
      EXPECT_EQ(e.Kind(), KIND_INT64);
      ids.push_back(RValue_ToInt64(&e));
    }
    EXPECT_EQ(ids, want) << ingredient;
  }
  // Anything else (or nothing) logs the message and gives four zeros.
  game.SetGlobal("debug", 1.0);
  // The undefined entry stands for a call with no argument at all, not for undefined passed as
  // one.
  for (const RValue& ingredient : {RValue(6.0), RValue()}) {
    const RValue got = ingredient.Kind() == KIND_UNDEFINED
                           ? Script(kvl_Script_get_decant)
                           : Script(kvl_Script_get_decant, ingredient);
    ASSERT_EQ(got.Kind(), KIND_ARRAY);
    std::vector<double> values;
    for (const RValue& e : Elements(got)) values.push_back(RValue_ToReal(&e));
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 0}));
    const RValue line = kvc::Get(kvc::Get(manager, var::tmp), var::txt);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&line)), "ERROR: NO DECANT RECIPE FOUND");
  }
}

TEST_F(PhiltroneRecipes, StirredBlocks) {
  struct Case {
    std::vector<int64_t> block;
    int64_t result;
  };
  // The order of the blocks does not matter: a 10 among three 7s gives 16 in both of the first two
  // rows. Two pairs combine, as 8, 7, 8, 7 gives 12, while 9, 9, 9, 8 falls to its majority, 9.
  const Case cases[] = {
      {{10, 7, 7, 7}, 16},    {{7, 10, 7, 7}, 16}, {{9, 10, 7, 10}, 17}, {{12, 7, 12, 8}, 18},
      {{11, 8, 12, 8}, 19},   {{7, 7, 7, 7}, 7},   {{8, 12, 8, 8}, 8},   {{16, 16, 16, 9}, 16},
      {{15, 15, 15, 15}, 15}, {{8, 7, 8, 7}, 12},  {{9, 7, 9, 7}, 10},   {{9, 8, 9, 8}, 11},
      {{7, 8, 9, 10}, 15},    {{9, 9, 9, 8}, 9},
  };
  for (const Case& c : cases) {
    const RValue list = Call(g_listCreate);
    for (int64_t id : c.block) Call(g_listAdd, list, Value_Int64(id));
    const RValue got = Script(kvl_Script_cauldron_stirmix, list);
    EXPECT_EQ(RValue_ToInt64(&got), c.result)
        << c.block[0] << c.block[1] << c.block[2] << c.block[3];
    if (c.result >= 16 && c.result <= 19) {
      EXPECT_EQ(got.Kind(), KIND_INT64);
    }
  }
  // The script sorts the caller's own list in place, so it must not be relied on to keep its order
  // afterwards.
  const RValue list = Call(g_listCreate);
  for (int64_t id : {12, 7, 12, 8}) Call(g_listAdd, list, Value_Int64(id));
  Script(kvl_Script_cauldron_stirmix, list);
  std::vector<double> sorted;
  for (int i = 0; i < 4; ++i) {
    const RValue v = Call(g_listValue, list, double(i));
    sorted.push_back(RValue_ToReal(&v));
  }
  EXPECT_EQ(sorted, (std::vector<double>{7, 8, 12, 12}));
}

TEST_F(PhiltroneCauldron, RoomInAColumnAndInAll) {
  EXPECT_EQ(Script(kvl_Script_cauldron_column_empty, grid, 0.0).val, 3);
  EXPECT_EQ(Script(kvl_Script_cauldron_total_remaining, grid).val, 16);
  EXPECT_EQ(kvc::Get(manager, var::i).val, 4);  // the counter keeps its last value
  Block(1, 0);
  // The result is the row where a dropped block would land. With the top cell taken it is -1,
  // although the three cells below are empty.
  EXPECT_EQ(Script(kvl_Script_cauldron_column_empty, grid, 1.0).val, -1);
  Block(2, 2);
  Block(2, 3);
  EXPECT_EQ(Script(kvl_Script_cauldron_column_empty, grid, 2.0).val, 1);
  // Each column adds its landing row plus one: 3 + 1, -1 + 1, 1 + 1 and 3 + 1 make 10.
  EXPECT_EQ(Script(kvl_Script_cauldron_total_remaining, grid).val, 4 + 0 + 2 + 4);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (At(c, r) == kNoone) Block(c, r);
  EXPECT_EQ(Script(kvl_Script_cauldron_total_remaining, grid).val, 0);
}

TEST_F(PhiltroneCauldron, TheRandomColumnStartsAtADrawnIndex) {
  for (int c : {0, 1, 2, 3}) Block(c, 0);
  // A known seed that reads back unchanged shows that a full cauldron returns before drawing a
  // number.
  Call(g_randomSet, 1234.0);
  EXPECT_EQ(Script(kvl_Script_cauldron_random_empty_column, grid).val, -1);
  EXPECT_EQ(Call(g_randomGet).val, 1234);  // no draw
  // Room in columns 1, 2 and 3: 1 about two times in three, 2 the rest, never 3.
  Call(g_gridSet, grid, 1.0, 0.0, kNoone);
  Call(g_gridSet, grid, 2.0, 0.0, kNoone);
  Call(g_gridSet, grid, 3.0, 0.0, kNoone);
  std::map<double, int> seen;
  // The shares fit a draw among as many indexes as there are columns with room, then a walk right
  // to the first such column: 0 and 1 both end at 1, and 2 stays at 2.
  for (int n = 0; n < 3000; ++n) ++seen[Script(kvl_Script_cauldron_random_empty_column, grid).val];
  EXPECT_EQ(seen.count(3), 0u);
  EXPECT_EQ(seen.count(0), 0u);
  // Over 3000 draws the share's standard deviation is about 0.0086, so 0.05 leaves almost six of
  // them.
  EXPECT_NEAR(seen[1] / 3000.0, 2.0 / 3, 0.05);
  EXPECT_NEAR(seen[2] / 3000.0, 1.0 / 3, 0.05);
  Block(2, 0);  // room in 1 and 3 only
  // Two columns have room, so an index of 0 or 1 ends at column 1 either way.
  for (int n = 0; n < 50; ++n)
    EXPECT_EQ(Script(kvl_Script_cauldron_random_empty_column, grid).val, 1);
}

TEST_F(PhiltroneCauldron, GravityPacksAColumnKeepingItsOrder) {
  const RValue a = Block(0, 0), b = Block(0, 2);
  // The result is 1 for a packed or empty column too, so it does not tell whether anything moved.
  EXPECT_EQ(Script(kvl_Script_cauldron_gravity_column, grid, 0.0).val, 1);
  EXPECT_EQ(Script(kvl_Script_cauldron_gravity_column, grid, 0.0).val, 1);
  EXPECT_EQ(Column(0), (std::vector<double>{kNoone, kNoone, a.val, b.val}));
  const RValue lone = Block(1, 0);
  // The fall is three rows, so even one row per call would arrive, and the block must then stay
  // put.
  for (int n = 0; n < 4; ++n) Script(kvl_Script_cauldron_gravity_column, grid, 1.0);
  EXPECT_EQ(Column(1), (std::vector<double>{kNoone, kNoone, kNoone, lone.val}));
  EXPECT_EQ(Script(kvl_Script_cauldron_gravity_column, grid, 2.0).val, 1);  // empty: unchanged
  EXPECT_EQ(Column(2), (std::vector<double>(4, kNoone)));
}

TEST_F(PhiltroneCauldron, ApplyGravityPlacesEveryBlockOnItsCell) {
  const RValue block = Block(2, 0);
  Script(kvl_Script_cauldron_apply_gravity, grid, 176.0, 96.0);  // extra arguments ignored
  CInstance* b = kvtest::GameHarness::Instance(block);
  ASSERT_NE(b, nullptr);
  // One call drops the block from row 0 to row 3: x is 176 + 2 * 32 and y is 96 + 3 * 32.
  EXPECT_EQ(kvc::Get(b, var::x).val, 176 + 64);
  EXPECT_EQ(kvc::Get(b, var::y).val, 96 + 96);
}

TEST_F(PhiltroneCauldron, IsMovingWhileABlockIsDrawnAwayFromItsCell) {
  EXPECT_EQ(Script(kvl_Script_cauldron_is_moving).val, 0);
  EXPECT_EQ(game.GetGlobal("gl_counter").val, 0);
  CInstance* b = kvtest::GameHarness::Instance(Block(0, 3));
  kvc::Set(b, var::x, 176.0);
  kvc::Set(b, var::y, 192.0);
  kvc::Set(b, var::display_x, 176.000001);
  kvc::Set(b, var::display_y, 192.0);
  kvc::Set(b, var::moving, 0.0);
  EXPECT_EQ(Script(kvl_Script_cauldron_is_moving).val, 0);  // within the epsilon: at rest
  EXPECT_EQ(kvc::Get(b, var::moving).val, 0);
  // The block is now drawn 42 pixels above its cell, which must show in the result, its own flag
  // and the global counter.
  kvc::Set(b, var::display_y, 150.0);
  EXPECT_EQ(Script(kvl_Script_cauldron_is_moving).val, 1);
  EXPECT_EQ(kvc::Get(b, var::moving).val, 1);
  EXPECT_EQ(game.GetGlobal("gl_counter").val, 1);
}

}  // namespace

// The constant case tables of the generator and the colour forms of a tag's name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/inkstand/inkstand_colour.h"
#include "game/inkstand/inkstand_markup_tables.h"

namespace {

using inkstand::markup::Command;
using inkstand::markup::CommandBranch;
using inkstand::markup::NumberBranch;

TEST(InkstandMarkupTables, CommandNamesAreFortyThreeDistinctNamesOverTwentySevenBranches) {
  const auto table = inkstand::markup::CommandNameTable();
  ASSERT_EQ(table.size(), 43u);
  std::set<std::string_view> names;
  std::set<int> branches;
  // Starting at 0 lets the first entry carry branch 0 or 1; a later entry may repeat the branch
  // before it or go one higher. A run of 0, 0, 1, 0 would fail at its last entry, so a branch
  // can't come back once the table has moved past it.
  int previous = 0;
  for (const auto& entry : table) {
    names.insert(entry.name);
    branches.insert(int(entry.branch));
    // Branches come in table order, each name of one branch next to the others.
    EXPECT_TRUE(int(entry.branch) == previous || int(entry.branch) == previous + 1) << entry.name;
    previous = int(entry.branch);
  }
  // A set drops duplicates, so a size equal to the table's 43 entries means no name is listed
  // twice.
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(branches.size(), 27u);
}

TEST(InkstandMarkupTables, NamesMatchExactlyAndCaseSensitively) {
  const struct {
    const char* name;
    int branch;
  } cases[] = {
      {"", int(Command::Reset)},
      {"/", int(Command::Reset)},
      {"/f", int(Command::FontReset)},
      {"/color", int(Command::ColourReset)},
      {"fa_center", int(Command::AlignCentre)},
      {"fa_centre", int(Command::AlignCentre)},
      {"pin_center", int(Command::PinCentre)},
      {"pin_centre", int(Command::PinCentre)},
      {"js_right", int(Command::Justify)},
      {"&nbsp;", int(Command::NonBreakingSpace)},
      {"/bi", int(Command::Regular)},
      {"bi", int(Command::BoldItalic)},
      {"scaleStack", int(Command::ScaleStack)},
      {"surface", int(Command::Surface)},
      {"FA_CENTER", -1},
      {"Scale", -1},
      {"scalestack", -1},
      {" b", -1},
      {"b ", -1},
      {"c_red", -1},
  };
  // The names arrive here as C strings, which end at their first zero byte. That is why the name
  // with a zero byte inside is checked apart, with its length of 3 spelled out.
  for (const auto& c : cases) EXPECT_EQ(CommandBranch(c.name), c.branch) << '"' << c.name << '"';
  // A name with a zero byte inside is not its prefix.
  EXPECT_EQ(CommandBranch(std::string_view("b\0x", 3)), -1);
}

TEST(InkstandMarkupTables, NumberTablesPickTheirBranchWithinTheTolerance) {
  const auto sprite = inkstand::markup::SpriteFormTable();
  const auto line = inkstand::markup::LineAlignTable();
  const auto bounds = inkstand::markup::BoundsAlignTable();
  const struct {
    std::span<const inkstand::markup::NumberCase> table;
    double value;
    int branch;
  } cases[] = {
      {sprite, 1, 0},       {sprite, 2, 1}, {sprite, 3, -1}, {sprite, 0, -1}, {sprite, 2.000005, 1},
      {sprite, 2.0001, -1}, {line, 0, 0},   {line, 1, 1},    {line, 2, 2},    {line, 3, 3},
      {line, 4, 3},         {line, 5, 3},   {line, 6, -1},   {line, -1, -1},  {bounds, 0, -1},
      {bounds, 1, 0},       {bounds, 2, 1}, {bounds, 3, 2},  {bounds, 4, 3},  {bounds, 5, 4},
      {bounds, 4.99999, 4},
  };
  // -1 means no case matched. A value off by 0.000005 still matches 2, while one off by 0.0001
  // doesn't. In the line table 3, 4 and 5 share branch 3, so the branch isn't simply the value.
  for (const auto& c : cases) EXPECT_EQ(NumberBranch(c.table, c.value), c.branch) << c.value;
}

TEST(InkstandMarkupColourForms, HexadecimalNamesReadRedGreenBlue) {
  const struct {
    const char* name;
    bool hex;
    double colour;
  } cases[] = {
      {"#FF0000", true, 255},
      {"$FF0000", true, 255},
      {"#00FF00", true, 65280},
      {"#0000FF", true, 16711680},
      {"#ff8000", true, 33023},
      {"#F", true, 240},
      {"#", true, 0},
      {"#GG0000", true, 0},
      {"#ZZ0000", true, 0},
      {"#FF00000", false, 0},
      {"FF0000", false, 0},
      {"d#255", false, 0},
      // Lengths count characters: six two-byte characters after "#" are still seven.
      {"#\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true, 0},
      {"#A\xc3\xa9"
       "F",
       true, 10 * 16 + 65536.0 * 0 + 256.0 * (15 * 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark and the length decide the form, not the digits: "#GG0000" counts as hexadecimal,
    // and "#FF00000" fails for its eighth character.
    EXPECT_EQ(inkstand::markup::IsHexColourName(c.name), c.hex);
    if (c.hex) {
      // Red is the lowest byte: "#ff8000" gives 255 + 128 × 256 = 33023. A lone digit is the high
      // half of its byte, so "#F" gives 15 × 16 = 240. A character that is no digit adds 0.
      EXPECT_EQ(inkstand::markup::HexColour(c.name), c.colour);
    }
  }
}

TEST(InkstandMarkupColourForms, DecimalNamesNeedTheirPrefixAndDigitsOnly) {
  const struct {
    const char* name;
    bool decimal, digits;
  } cases[] = {
      {"d#255", true, true}, {"D$255", true, true},        {"d$0", true, true},
      {"d#", true, true},    {"d#12a", true, false},       {"d#-5", true, false},
      {"d# 5", true, false}, {"d#5\xc3\xa9", true, false}, {"x#5", false, true},
      {"d5", false, true},   {"#d5", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inkstand::markup::IsDecimalColourName(c.name), c.decimal);
    if (c.decimal) {
      // The digits are checked just for names with the prefix, so that column isn't read for
      // "x#5". "d#" has nothing after its prefix and still passes.
      EXPECT_EQ(inkstand::markup::DecimalDigitsValid(c.name), c.digits);
    }
  }
}

}  // namespace

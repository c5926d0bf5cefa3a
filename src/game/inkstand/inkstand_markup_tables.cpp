// The markup generator's constant case tables.
#include "game/inkstand/inkstand_markup_tables.h"

#include <cmath>

namespace inkstand::markup {

namespace {

using enum Command;

// The order is the order of the tests: the names are all different, so only the speed of
// a match depends on it.
constexpr NameCase kCommandNames[] = {
    {"", Reset},
    {"/", Reset},
    {"/font", FontReset},
    {"/f", FontReset},
    {"/colour", ColourReset},
    {"/color", ColourReset},
    {"/c", ColourReset},
    {"/scale", ScaleReset},
    {"/s", ScaleReset},
    {"/slant", SlantOff},
    {"/page", PageBreak},
    {"scale", Scale},
    {"scaleStack", ScaleStack},
    {"slant", Slant},
    {"fa_left", AlignLeft},
    {"fa_center", AlignCentre},
    {"fa_centre", AlignCentre},
    {"fa_right", AlignRight},
    {"fa_top", AlignTop},
    {"fa_middle", AlignMiddle},
    {"fa_bottom", AlignBottom},
    {"js_left", Justify},
    {"js_center", Justify},
    {"js_centre", Justify},
    {"js_right", Justify},
    {"pin_left", PinLeft},
    {"pin_center", PinCentre},
    {"pin_centre", PinCentre},
    {"pin_right", PinRight},
    {"nbsp", NonBreakingSpace},
    {"&nbsp", NonBreakingSpace},
    {"nbsp;", NonBreakingSpace},
    {"&nbsp;", NonBreakingSpace},
    {"cycle", Cycle},
    {"/cycle", CycleOff},
    {"r", Regular},
    {"/b", Regular},
    {"/i", Regular},
    {"/bi", Regular},
    {"b", Bold},
    {"i", Italic},
    {"bi", BoldItalic},
    {"surface", Surface},
};
static_assert(std::size(kCommandNames) == 43);
// Holds while the last row carries the highest enumerator, so a new command added to the enum
// needs its row at the end and a new kCommandBranches.
static_assert(int(kCommandNames[std::size(kCommandNames) - 1].branch) + 1 == kCommandBranches);

// A count of 1 is the bare name and 2 adds a first frame; a count of 3 or more finds no row, and
// the -1 leads InlineSprite to its default case, which reads the speed too.
constexpr NumberCase kSpriteForms[] = {{1, 0}, {2, 1}};
constexpr NumberCase kLineAlign[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}};
// Here each branch is the value less one, and 0 has no row, so it yields -1.
constexpr NumberCase kBoundsAlign[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}};

}  // namespace

// The spans here and below view constants with static storage, so they stay valid for the whole
// run.
std::span<const NameCase> CommandNameTable() {
  return kCommandNames;
}
std::span<const NumberCase> SpriteFormTable() {
  return kSpriteForms;
}
std::span<const NumberCase> LineAlignTable() {
  return kLineAlign;
}
std::span<const NumberCase> BoundsAlignTable() {
  return kBoundsAlign;
}

// Case matters: "Scale" gives -1 where "scale" matches. An empty name is a real entry and selects
// Reset, which is 0, so test the result against -1 and not for truth.
int CommandBranch(std::string_view name) {
  for (const NameCase& entry : kCommandNames)
    if (entry.name == name) return int(entry.branch);
  return -1;
}

// The tolerance absorbs rounding in script numbers: 2.000001 still matches 2, but 2.5 matches
// nothing.
int NumberBranch(std::span<const NumberCase> table, double value) {
  for (const NumberCase& entry : table)
    if (std::fabs(entry.value - value) <= 0.00001) return entry.branch;
  return -1;
}

}  // namespace inkstand::markup

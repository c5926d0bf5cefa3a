// The generator's four constant case tables: the built-in command names of a markup tag,
// the forms of an in-line sprite tag, and the two line-alignment switches. The tables are
// constant data fixed when the program is built; a switch scans its table in order and the
// first equal case selects the branch, -1 meaning the switch's default path.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace inkstand::markup {

// The branches of the command-name switch, in table order.
enum class Command : int8_t {
  Reset,             // [] and [/]
  FontReset,         // [/font], [/f]
  ColourReset,       // [/colour], [/color], [/c]
  ScaleReset,        // [/scale], [/s]
  SlantOff,          // [/slant]
  PageBreak,         // [/page]
  Scale,             // [scale,n]
  ScaleStack,        // [scaleStack,n]
  Slant,             // [slant]
  AlignLeft,         // [fa_left]
  AlignCentre,       // [fa_center], [fa_centre]
  AlignRight,        // [fa_right]
  AlignTop,          // [fa_top]
  AlignMiddle,       // [fa_middle]
  AlignBottom,       // [fa_bottom]
  Justify,           // [js_*]: withdrawn names
  PinLeft,           // [pin_left]
  PinCentre,         // [pin_center], [pin_centre]
  PinRight,          // [pin_right]
  NonBreakingSpace,  // [nbsp] and its three other spellings
  Cycle,             // [cycle,...]
  CycleOff,          // [/cycle]
  Regular,           // [r], [/b], [/i], [/bi]
  Bold,              // [b]
  Italic,            // [i]
  BoldItalic,        // [bi]
  Surface,           // [surface,id]
};
inline constexpr int kCommandBranches = 27;

struct NameCase {
  std::string_view name;
  Command branch;
};
struct NumberCase {
  double value;
  int8_t branch;
};

// The whole command-name table (43 names).
std::span<const NameCase> CommandNameTable();
// The sprite-form table (the parameter count, the name counting as one).
std::span<const NumberCase> SpriteFormTable();
// The alignment switch of the per-page line pass (pinned codes share one branch).
std::span<const NumberCase> LineAlignTable();
// The alignment switch of the pass after the model's bounds are known (left: default).
std::span<const NumberCase> BoundsAlignTable();

// The branch of a command name, compared byte for byte; -1 when no name is equal.
int CommandBranch(std::string_view name);
// The branch of a number in one of the number tables, equal within 0.00001; -1: default.
int NumberBranch(std::span<const NumberCase> table, double value);

}  // namespace inkstand::markup

// The colour names that marked-up text and the library's colour arguments may use, each
// with its colour in the engine's order (red in the low byte).
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

namespace {

struct ColourName {
  const char* name;
  double value;
};

// The runner's colour constants, and the grey spellings it lacks.
constexpr ColourName kNamedColours[] = {
    {"c_aqua", 16776960},  {"c_black", 0},          {"c_blue", 16711680},   {"c_dkgray", 4210752},
    {"c_dkgrey", 4210752}, {"c_fuchsia", 16711935}, {"c_gray", 8421504},    {"c_green", 32768},
    {"c_grey", 8421504},   {"c_lime", 65280},       {"c_ltgray", 12632256}, {"c_ltgrey", 12632256},
    {"c_maroon", 128},     {"c_navy", 8388608},     {"c_olive", 32896},     {"c_orange", 4235519},
    {"c_purple", 8388736}, {"c_red", 255},          {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215}, {"c_yellow", 65535},
};

// Written as 0xRRGGBB and turned into the engine's order before they are stored.
constexpr ColourName kWrittenColours[] = {
    {"c_coquelicot", 16726016},
    {"c_smaragdine", 5294197},
    {"c_xanadu", 7571064},
    {"c_amaranth", 15018832},
};

}  // namespace

// if (!variable_global_exists("__inkstand_colours")) global.__inkstand_colours = ds_map_create();
// var _colours = global.__inkstand_colours;
// ds_map_set(_colours, "c_aqua", c_aqua); ... (one line per colour, in the order above)
// ds_map_set(_colours, "c_coquelicot", inkstand_rgb_to_bgr(0xFF3800)); ...
RValue& kvl_GlobalScript___inkstand_config_colours(CInstance* self, CInstance* other,
                                                   RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_config_colours", self, result);
  kvc::Self me(self, other);
  frame.Line(0);
  frame.Line(4);
  if (!me(fn::variable_global_exists, "__inkstand_colours")) {
    frame.Line(6);
    me.Global(global::__inkstand_colours) = me(fn::ds_map_create);
  }
  int line = 9;
  for (const ColourName& c : kNamedColours) {
    frame.Line(line++);
    me(fn::ds_map_set, me.Global(global::__inkstand_colours), c.name, c.value);
  }
  for (const ColourName& c : kWrittenColours) {
    frame.Line(line++);
    const RValue colour = me.Script(kvl_Script_inkstand_rgb_to_bgr, c.value);
    me(fn::ds_map_set, me.Global(global::__inkstand_colours), c.name, colour);
  }
  return result;
}

// Swaps the red and blue bytes of a colour: 0xRRGGBB as written by people into the
// engine's order, with red in the low byte, and back.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_rgb_to_bgr(CInstance* self, CInstance*, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_rgb_to_bgr", self, result);
  frame.Line(5);
  kvc::BindFunction(self, global::inkstand_rgb_to_bgr, kvl_Script_inkstand_rgb_to_bgr);
  return result;
}

// function inkstand_rgb_to_bgr(_colour)
// {
//     return make_colour_rgb(colour_get_blue(_colour), colour_get_green(_colour),
//                            colour_get_red(_colour));
// }
RValue& kvl_Script_inkstand_rgb_to_bgr(CInstance* self, CInstance*, RValue& result, int argc,
                                       RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_rgb_to_bgr", self, result);
  kvc::Statics(kvl_Script_inkstand_rgb_to_bgr_CodeId.id);
  const RValue& colour = kvc::Arg(argc, args, 0);
  frame.Line(7);
  // The colour built-ins' fast paths, each converting the argument on its own.
  const int64_t blue = (RValue_ToInt64(&colour) >> 16) & 255;
  const int64_t green = (RValue_ToInt64(&colour) >> 8) & 255;
  const int64_t red = RValue_ToInt64(&colour) & 255;
  result = double(blue + green * 256 + red * 65536);
  return result;
}

// approach moves a value toward a target by a fixed step without passing it; lerp2 takes
// one step of proportional easing and lands on the target once a step ends within 0.15.
#include "game/philtrone/easing/easing_values.h"
#include "game/philtrone/global_script.h"

using namespace philtrone::easing;

namespace fn {
namespace {
kvc::Builtin lerp("lerp");
}  // namespace
}  // namespace fn

RValue& kvl_Script_approach(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_approach", self, result);
  RValue value(kvc::Arg(argc, args, 0)), target(kvc::Arg(argc, args, 1)),
      step(kvc::Arg(argc, args, 2));
  RValue stepped = kvc::Less(value, target) ? value + step : value - step;
  RValue* pair[2] = {&stepped, &target};
  if (kvc::Less(value, target))
    Math_Min(value, 2, pair);  // the target once the step would pass it
  else
    Math_Max(value, 2, pair);
  result = value;
  return result;
}

RValue& kvl_Script_lerp2(CInstance* self, CInstance* other, RValue& result, int argc,
                         RValue** args) {
  kvc::Frame frame("kvl_Script_lerp2", self, result);
  kvc::Self me(self, other);
  const RValue& to = kvc::Arg(argc, args, 1);
  RValue r = me(fn::lerp, kvc::Arg(argc, args, 0), to, kvc::Arg(argc, args, 2));
  const RValue distance = r - to;
  if (kvc::Less(RValue(Math_Abs(RValue_ToReal(&distance))), RValue(0.15))) r = to;
  result = r;
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(approach)
PHILTRONE_GLOBAL_SCRIPT(lerp2)

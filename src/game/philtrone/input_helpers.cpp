// The gamepad helper scripts: whether a pad gave any fresh input this step, and the left
// stick's axes read as directions while out of (pressed) or back in (released) the centre
// zone, each gated by the axis state the game remembers; get_input does nothing. None of
// them writes anything.
#include <iterator>

#include "game/philtrone/global_script.h"

namespace {

namespace fn {
kvc::Builtin gamepad_axis_value("gamepad_axis_value"),
    gamepad_button_check_pressed("gamepad_button_check_pressed"), abs("abs"), sign("sign");
}  // namespace fn
namespace var {
kvc::Var gamepad_axis_h("gamepad_axis_h"), gamepad_axis_v("gamepad_axis_v"),
    gamepad_axis_max("gamepad_axis_max");
}  // namespace var

constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771, gp_face4 = 32772,
                 gp_shoulderl = 32773, gp_shoulderr = 32774, gp_shoulderlb = 32775,
                 gp_shoulderrb = 32776, gp_select = 32777, gp_start = 32778, gp_stickl = 32779,
                 gp_stickr = 32780, gp_padu = 32781, gp_padd = 32782, gp_padl = 32783,
                 gp_padr = 32784, gp_axislh = 32785, gp_axislv = 32786;

// The buttons a fresh press of which counts, in the order they are tested.
constexpr double kFreshButtons[] = {gp_face1,      gp_face2,      gp_face3,     gp_face4,
                                    gp_padd,       gp_padu,       gp_padl,      gp_padr,
                                    gp_select,     gp_start,      gp_shoulderl, gp_shoulderr,
                                    gp_shoulderlb, gp_shoulderrb, gp_stickl,    gp_stickr};

kvc::Value Axis(const kvc::Self& me, const kvc::Value& device, double axis) {
  return me(fn::gamepad_axis_value, device, axis);
}

// abs(gamepad_axis_value(device, axis)) > 0.4
bool Beyond(const kvc::Self& me, const kvc::Value& device, double axis) {
  return 0.4 < me(fn::abs, Axis(me, device, axis));
}

bool AtRest(const kvc::Self& me, const kvc::Var& state) {
  return me.Global(state) == 0.0;
}

// gamepad_axis_pressed and gamepad_axis_released for one axis and its remembered state:
// the direction of the stick while it is out of the centre zone (pressed) or back in it
// with the state at gamepad_axis_max - 1 or more (released).
bool AxisTest(const kvc::Self& me, const kvc::Value& device, double axis, const kvc::Var& state,
              bool pressed) {
  if (pressed) return Beyond(me, device, axis) && AtRest(me, state);
  return !Beyond(me, device, axis) && !(me.Global(state) < me.Global(var::gamepad_axis_max) - 1);
}

RValue& AxisScript(const char* name, CInstance* self, CInstance* other, RValue& result, int argc,
                   RValue** args, bool pressed) {
  kvc::Frame frame(name, self, result);
  kvc::Self me(self, other);
  const kvc::Value device = kvc::Arg(argc, args, 0);
  const kvc::Value axis = kvc::Arg(argc, args, 1);
  const struct {
    double axis;
    const kvc::Var& state;
  } kAxes[] = {{gp_axislh, var::gamepad_axis_h}, {gp_axislv, var::gamepad_axis_v}};
  for (const auto& a : kAxes) {
    if (axis != a.axis) continue;
    if (AxisTest(me, device, a.axis, a.state, pressed)) {
      result = me(fn::sign, Axis(me, device, a.axis));
      return result;
    }
  }
  result = 0.0;
  return result;
}

}  // namespace

RValue& kvl_Script_gamepad_button_pressed_any(CInstance* self, CInstance* other, RValue& result,
                                              int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_gamepad_button_pressed_any", self, result);
  kvc::Self me(self, other);
  const kvc::Value device = kvc::Arg(argc, args, 0);
  const bool stick = (Beyond(me, device, gp_axislh) && AtRest(me, var::gamepad_axis_h)) ||
                     (Beyond(me, device, gp_axislv) && AtRest(me, var::gamepad_axis_v));
  bool fresh = stick;
  for (size_t i = 0; !fresh && i < std::size(kFreshButtons); ++i)
    fresh = bool(me(fn::gamepad_button_check_pressed, device, kFreshButtons[i]));
  result = fresh ? 1.0 : 0.0;
  return result;
}

RValue& kvl_Script_gamepad_axis_pressed(CInstance* self, CInstance* other, RValue& result, int argc,
                                        RValue** args) {
  return AxisScript("kvl_Script_gamepad_axis_pressed", self, other, result, argc, args, true);
}

RValue& kvl_Script_gamepad_axis_released(CInstance* self, CInstance* other, RValue& result,
                                         int argc, RValue** args) {
  return AxisScript("kvl_Script_gamepad_axis_released", self, other, result, argc, args, false);
}

RValue& kvl_Script_get_input(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_get_input", self, result);
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(gamepad_button_pressed_any)
PHILTRONE_GLOBAL_SCRIPT(gamepad_axis_pressed)
PHILTRONE_GLOBAL_SCRIPT(gamepad_axis_released)
PHILTRONE_GLOBAL_SCRIPT(get_input)

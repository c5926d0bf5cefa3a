// o_Brew_Element, one block of the cauldron: it shows its ingredient where it is drawn,
// and that drawn position glides a quarter of the way toward x and y each step, landing on
// them once it comes within 0.15.
#include <cmath>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var ingredient("ingredient");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin draw_sprite("draw_sprite");
}  // namespace
}  // namespace philtrone::fn

namespace {

// A frame number cut toward zero.
RValue Truncated(const RValue& v) {
  return RValue(std::trunc(RValue_ToReal(&v)));
}
}  // namespace

RValue& kvl_Object_o_Brew_Element_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_Object_o_Brew_Element_Create_0", self, result);
  kvc::Self me(self, other);
  me[var::ingredient] = Value_Int64(20);
  me[var::display_x] = me[var::x];
  me[var::display_y] = me[var::y];
  return result;
}

RValue& kvl_Object_o_Brew_Element_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Brew_Element_Step_0", self, result);
  kvc::Self me(self, other);
  me[var::display_x] = me.Script(kvl_Script_lerp2, me[var::display_x], me[var::x], 0.25);
  me[var::display_y] = me.Script(kvl_Script_lerp2, me[var::display_y], me[var::y], 0.25);
  return result;
}

RValue& kvl_Object_o_Brew_Element_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_Brew_Element_Draw_0", self, result);
  kvc::Self me(self, other);
  const kvc::Value ingredient = me[var::ingredient];
  RValue sprite, image(0.0);
  if (ingredient < 6) {
    sprite = 11.0;  // the item icons, one frame per id
    image = Truncated(ingredient);
  } else if (ingredient < 13) {
    sprite = 6.0;  // the essences, from id 7
    image = Truncated(ingredient - 7);
  } else if (ingredient == 15) {
    sprite = 24.0;
  } else if (15 < ingredient && ingredient < 20) {
    sprite = 20.0;
  } else {
    sprite = 5.0;
  }
  me(fn::draw_sprite, sprite, image, me[var::display_x], me[var::display_y]);
  return result;
}

PHILTRONE_OBJECT_PRE_CREATE(o_Brew_Element)
// The station markers: the manager reads their positions; they have no other behaviour.
PHILTRONE_OBJECT_PRE_CREATE(o_Brew_Cauldron)
PHILTRONE_OBJECT_PRE_CREATE(o_Brew_Decanter)
PHILTRONE_OBJECT_PRE_CREATE(o_Brew_Trash)
PHILTRONE_OBJECT_PRE_CREATE(o_Brew_IngredientPicker)

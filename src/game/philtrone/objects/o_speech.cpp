// o_Speech, the dialogue box: one page of its speech at a time, the next on a left press
// inside the box, gone after the last. Closing the introduction's last page tells the
// brewing manager that the introduction is over. It has no draw event, so the runner also
// draws its sprite at its room position.
#include "core/value_array.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/philtrone/rich_text.h"
#include "game/program_code.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var text("text"), speech_id("speech_id"), page("page"), tutorial_0("tutorial_0"),
    bbox_left("bbox_left"), bbox_right("bbox_right"), bbox_top("bbox_top"),
    bbox_bottom("bbox_bottom");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin instance_destroy("instance_destroy"),
    mouse_check_button_pressed("mouse_check_button_pressed"), array_length("array_length"),
    array_get("array_get"), draw_sprite("draw_sprite");
}  // namespace
}  // namespace philtrone::fn

namespace {

// The lowest pixels of the box hold no text and do not take clicks.
constexpr int kDeadStrip = 12;

}  // namespace

RValue& kvl_Object_o_Speech_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Create_0", self, result);
  kvc::Self me(self, other);
  me[var::speech_id] = -100.0;
  RValue text;
  *RValue_ArrayElementForWrite(&text, 0) = RValue("debug");
  me[var::text] = text;
  me[var::page] = 0.0;
  return result;
}

RValue& kvl_Object_o_Speech_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                   RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Step_0", self, result);
  kvc::Self me(self, other);
  const kvc::Value mx = me.Global(var::mouse_x);
  const kvc::Value my = me.Global(var::mouse_y);
  // Strict on every side: the box's edges are outside it.
  const bool onBox = me[var::bbox_left] < mx && mx < me[var::bbox_right] &&
                     me[var::bbox_top] < my && my < me[var::bbox_bottom] - kDeadStrip;
  if (!onBox || !me(fn::mouse_check_button_pressed, 1.0)) return result;

  const kvc::Value page = me[var::page];
  const kvc::Value last = me(fn::array_length, me[var::text]) - 1;
  if (!(page < last)) {
    if (me[var::speech_id] == -1.0)
      for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();)
        me[var::tutorial_0] = 1.0;  // self is each manager in turn
    me(fn::instance_destroy);
  } else {
    me[var::page] = page + 1;
  }
  return result;
}

RValue& kvl_Object_o_Speech_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                    RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Draw_64", self, result);
  kvc::Self me(self, other);
  const kvc::Value halfWidth = me.Global(var::screen_w) / 2.0;
  const kvc::Value height = me.Global(var::screen_h);
  me(fn::draw_sprite, 12.0, 0.0, halfWidth, height);
  const kvc::Value text = me(fn::array_get, me[var::text], me[var::page]);
  DrawRichText(self, other, text, halfWidth - 88, height - 54);
  return result;
}

PHILTRONE_OBJECT_PRE_CREATE(o_Speech)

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

namespace {

kvc::Var g_screenW("screen_w"), g_text("text"), g_speechId("speech_id"), g_page("page"),
    g_tutorial0("tutorial_0"), g_bboxLeft("bbox_left"), g_bboxRight("bbox_right"),
    g_bboxTop("bbox_top"), g_bboxBottom("bbox_bottom");
kvc::Builtin g_instanceDestroy("instance_destroy"), g_pressed("mouse_check_button_pressed"),
    g_arrayLength("array_length"), g_arrayGet("array_get"), g_drawSprite("draw_sprite");

// The lowest pixels of the box hold no text and do not take clicks.
constexpr int kDeadStrip = 12;

}  // namespace

RValue& kvl_Object_o_Speech_Create_0(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Create_0", self, result);
  kvc::Set(self, g_speechId, -100.0);
  RValue text;
  *RValue_ArrayElementForWrite(&text, 0) = RValue("debug");
  kvc::Set(self, g_text, text);
  kvc::Set(self, g_page, 0.0);
  return result;
}

RValue& kvl_Object_o_Speech_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                   RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Step_0", self, result);
  kvc::Self me(self, other);
  const RValue mx = me.Global(var::mouse_x);
  const RValue my = me.Global(var::mouse_y);
  // Strict on every side: the box's edges are outside it.
  const bool onBox = me[g_bboxLeft] < mx && mx < me[g_bboxRight] && me[g_bboxTop] < my &&
                     my < me[g_bboxBottom] - kDeadStrip;
  if (!onBox || !me(g_pressed, 1.0)) return result;

  const RValue page = me[g_page];
  const RValue last = me(g_arrayLength, me[g_text]) - 1;
  if (!kvc::Less(page, last)) {
    if (me[g_speechId] == -1.0)
      for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();)
        me[g_tutorial0] = 1.0;  // self is each manager in turn
    me(g_instanceDestroy);
  } else {
    me[g_page] = page + 1;
  }
  return result;
}

RValue& kvl_Object_o_Speech_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                    RValue**) {
  kvc::Frame frame("kvl_Object_o_Speech_Draw_64", self, result);
  kvc::Self me(self, other);
  const RValue halfWidth = me.Global(g_screenW) / 2.0;
  const RValue height = me.Global(var::screen_h);
  me(g_drawSprite, 12.0, 0.0, halfWidth, height);
  const RValue text = me(g_arrayGet, me[g_text], me[g_page]);
  DrawRichText(self, other, text, halfWidth - 88, height - 54);
  return result;
}

PHILTRONE_OBJECT_PRE_CREATE(o_Speech)

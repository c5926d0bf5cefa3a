// o_Debug_Manager: the developer keys, read every step whatever the debug flag holds, and
// the status overlay in the top right corner of the GUI, drawn only while debug is on.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_versionRelease("version_release"), g_gameSpeed("game_speed"), g_debugMore("debug_more"),
    g_screenW("screen_w"), g_fps("fps"), g_fpsReal("fps_real");
kvc::Builtin g_keyPressed("keyboard_check_pressed"), g_roomGoto("room_goto"), g_min("min"),
    g_max("max"), g_round("round"), g_setFont("draw_set_font"), g_setHalign("draw_set_halign"),
    g_setColour("draw_set_colour"), g_drawText("draw_text");

// Key codes and colours as the game names them.
constexpr double kVkEscape = 27, kVkHome = 36, kVkEnd = 35, kVkPageUp = 33, kVkPageDown = 34,
                 kVkAdd = 107, kVkSubtract = 109, kVkF12 = 123;
constexpr double kLime = 65280, kDarkGrey = 4210752, kRed = 255;
constexpr double kAlignRight = 2;
constexpr double kTitleRoom = 3;

bool Pressed(CInstance* self, CInstance* other, double key) {
  kvc::Self me(self, other);
  return bool(me(g_keyPressed, key));
}

RValue GlobalVar(const kvc::Var& var) {
  return kvc::Get(kvc::Global(), var);
}

// Every display manager performs a user event, as `with` runs it.
void DisplayManagerEvent(CInstance* self, CInstance* other, double event) {
  kvc::Self me(self, other);
  for (kvc::With w(self, other, RValue(double(kDisplayManager))); w.Next();)
    me(fn::event_user, event);
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Debug_Manager)

RValue& kvl_Object_o_Debug_Manager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                          RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_Manager_Step_0", self, result);
  kvc::Self me(self, other);
  if (kvc::Truth(GlobalVar(g_versionRelease))) me.Global(var::debug) = 0.0;
  if (Pressed(self, other, kVkEscape)) me(g_roomGoto, kTitleRoom);
  if (Pressed(self, other, kVkHome))
    me.Global(g_gameSpeed) = me(g_min, GlobalVar(g_gameSpeed) + 0.1, 2.0);
  if (Pressed(self, other, kVkEnd))
    me.Global(g_gameSpeed) = me(g_max, GlobalVar(g_gameSpeed) - 0.1, 0.1);
  if (Pressed(self, other, kVkPageUp)) me.Script(kvl_Script_zoom_camera, 1.0, double(kGameManager));
  if (Pressed(self, other, kVkPageDown))
    me.Script(kvl_Script_zoom_camera, 0.0, double(kGameManager));
  if (Pressed(self, other, kVkAdd)) DisplayManagerEvent(self, other, 2);
  if (Pressed(self, other, kVkSubtract)) DisplayManagerEvent(self, other, 3);
  if (Pressed(self, other, kVkF12))
    me.Global(g_debugMore) = kvc::Truth(GlobalVar(g_debugMore)) ? 0.0 : 1.0;
  return result;
}

// The overlay: frame rates, the pause state, the speed and the extra-debug mark, one line
// every 8 pixels from y 8, each ending 8 pixels left of the design's right edge.
RValue& kvl_Object_o_Debug_Manager_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_Manager_Draw_64", self, result);
  kvc::Self me(self, other);
  if (!kvc::Truth(GlobalVar(var::debug))) return result;
  me(g_setFont, 0.0);
  me(g_setHalign, kAlignRight);
  me(g_setColour, kLime);
  const RValue right = GlobalVar(g_screenW) - 8;
  double y = 8;
  auto line = [&](const RValue& text) {
    me(g_drawText, right, y, text);
    y += 8;
  };
  line(me(fn::string, me[g_fps]) + RValue("  FPS"));
  line(me(fn::string, me[g_fpsReal]) + RValue(" rFPS"));
  me(g_setColour, kvc::Truth(GlobalVar(var::game_paused)) ? kLime : kDarkGrey);
  line(RValue("PAUSED"));
  me(g_setColour, kLime);
  line(me(fn::string, me(g_round, GlobalVar(g_gameSpeed) * 100)) + RValue("% Speed"));
  if (kvc::Truth(GlobalVar(g_debugMore))) {
    me(g_setColour, kRed);
    line(RValue("MORE DEBUG"));
  }
  return result;
}

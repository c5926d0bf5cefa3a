// The game's small scripts: the on-screen debug log, the pause flag, the empty room
// transition and the camera zoom request to the display manager.
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

// log(message): while debug is on, every log line moves 8 pixels up and a new one shows
// the message 12 pixels above the bottom; the caller's tmp keeps the new line's id.
RValue& kvl_Script_log(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_log", self, result);
  kvc::Self me(self, other);
  if (!me.Global(var::debug)) return result;
  for (kvc::With w(self, other, RValue(double(kDebugLog))); w.Next();)
    me[var::y] -= 8;  // self is each line in turn
  me[var::tmp] =
      me(fn::instance_create_depth, 8.0, me.Global(var::screen_h) - 12, -5000.0, double(kDebugLog));
  me[var::tmp][var::txt] = me(fn::string, kvc::Arg(argc, args, 0));
  return result;
}

// pause([state]): game_paused becomes the state given, else its own negation.
RValue& kvl_Script_pause(CInstance* self, CInstance* other, RValue& result, int argc,
                         RValue** args) {
  kvc::Frame frame("kvl_Script_pause", self, result);
  kvc::Self me(self, other);
  kvc::Value state = me.Global(var::game_paused) ? 0.0 : 1.0;
  if (argc > 0) state = *args[0];
  me.Global(var::game_paused) = state;
  return result;
}

RValue& kvl_Script_room_transition(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_room_transition", self, result);
  return result;
}

// zoom_camera(in, [target]): the display manager's zoom target, then its user event 0
// (zoom in) or 1 (zoom out).
RValue& kvl_Script_zoom_camera(CInstance* self, CInstance* other, RValue& result, int argc,
                               RValue** args) {
  kvc::Frame frame("kvl_Script_zoom_camera", self, result);
  kvc::Self me(self, other);
  const RValue target = argc > 1 ? *args[1] : RValue(kNoone);
  const double event = kvc::Value(kvc::Arg(argc, args, 0)) ? 0 : 1;
  kvc::Ref::ById(kDisplayManager, var::camera_zoom_otarget) = target;
  for (kvc::With w(self, other, RValue(double(kDisplayManager))); w.Next();)
    me(fn::event_user, event);
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(log)
PHILTRONE_GLOBAL_SCRIPT(pause)
PHILTRONE_GLOBAL_SCRIPT(room_transition)
PHILTRONE_GLOBAL_SCRIPT(zoom_camera)

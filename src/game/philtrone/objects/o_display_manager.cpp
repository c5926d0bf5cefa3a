// o_Display_Manager: fixes the game resolution from the display's shape, makes the one
// camera every room shows through view 0, sizes the window, the application surface and
// the GUI layer, eases the camera toward its zoom target every step and answers the zoom
// and window-zoom user events. It draws nothing.
#include <initializer_list>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var ideal_width("ideal_width"), ideal_height("ideal_height"), aspect_ratio("aspect_ratio"),
    camera_zoom_wtarget("camera_zoom_wtarget"), camera_zoom_htarget("camera_zoom_htarget"),
    camera_zoom_xtarget("camera_zoom_xtarget"), camera_zoom_ytarget("camera_zoom_ytarget"),
    camera_zoom_prevx("camera_zoom_prevx"), camera_zoom_prevy("camera_zoom_prevy"),
    current_zoom("current_zoom"), max_zoom("max_zoom"), Main_Camera("Main_Camera"), alarm("alarm"),
    view_camera("view_camera"), application_surface("application_surface"),
    room_first("room_first");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin display_get_width("display_get_width"), display_get_height("display_get_height"),
    round("round"), floor("floor"), camera_create_view("camera_create_view"),
    room_exists("room_exists"), room_next("room_next"),
    room_set_view_enabled("room_set_view_enabled"), room_set_viewport("room_set_viewport"),
    room_set_camera("room_set_camera"), surface_resize("surface_resize"),
    display_set_gui_size("display_set_gui_size"), window_set_size("window_set_size"),
    window_center("window_center"), camera_get_view_width("camera_get_view_width"),
    camera_get_view_height("camera_get_view_height"), camera_get_view_x("camera_get_view_x"),
    camera_get_view_y("camera_get_view_y"), camera_set_view_size("camera_set_view_size"),
    camera_set_view_pos("camera_set_view_pos"), instance_exists("instance_exists");
}  // namespace
}  // namespace philtrone::fn

namespace {

constexpr double kEaseRate = 0.25;

// An odd whole number is raised to the next even one.
kvc::Value Even(const kvc::Value& v) {
  return (RValue_ToInt64(&v.Raw()) & 1) != 0 ? v + 1 : v;
}

// max_zoom: the largest whole window zoom whose width fits the display.
void MaxZoom(const kvc::Self& me) {
  me.Global(var::max_zoom) = me(fn::floor, me(fn::display_get_width) / me[var::ideal_width]);
}

kvc::Value WindowWidth(const kvc::Self& me) {
  return me[var::ideal_width] * me.Global(var::current_zoom);
}
kvc::Value WindowHeight(const kvc::Self& me) {
  return me[var::ideal_height] * me.Global(var::current_zoom);
}

// The window and the application surface at the game resolution times the window zoom;
// the window is centred again in the next frame.
void ApplyWindowZoom(const kvc::Self& me) {
  me(fn::window_set_size, WindowWidth(me), WindowHeight(me));
  me(fn::surface_resize, me[var::application_surface], WindowWidth(me), WindowHeight(me));
  me[var::alarm][0] = 1.0;
}

kvc::Value Camera(const kvc::Self& me) {
  return me[var::view_camera][0];
}

void ZoomAtRest(const kvc::Self& me) {
  me[var::camera_zoom_otarget] = kNoone;
  me[var::camera_zoom_wtarget] = 1.0;
  me[var::camera_zoom_htarget] = 1.0;
  me[var::camera_zoom_prevx] = 0.0;
  me[var::camera_zoom_prevy] = 0.0;
  me[var::camera_zoom_xtarget] = 0.0;
  me[var::camera_zoom_ytarget] = 0.0;
}

kvc::Value Lerp2(const kvc::Self& me, const kvc::Value& a, const kvc::Value& b) {
  return me.Script(kvl_Script_lerp2, a, b, kEaseRate);
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Display_Manager)

RValue& kvl_Object_o_Display_Manager_Create_0(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Create_0", self, result);
  kvc::Self me(self, other);
  // The game resolution: 270 rows, as wide as the display's shape gives, both even.
  me[var::ideal_height] = me.Global(var::screen_h);
  me.Global(var::current_zoom) = 2.0;
  me[var::aspect_ratio] = me(fn::display_get_width) / me(fn::display_get_height);
  me[var::ideal_width] = me(fn::round, me[var::ideal_height] * me[var::aspect_ratio]);
  me[var::ideal_height] = me(fn::round, me[var::ideal_height]);
  me[var::ideal_width] = Even(me[var::ideal_width]);
  me[var::ideal_height] = Even(me[var::ideal_height]);
  MaxZoom(me);

  // One camera for every room's view 0.
  const kvc::Value width = me[var::ideal_width], height = me[var::ideal_height];
  me.Global(var::Main_Camera) =
      me(fn::camera_create_view, 0.0, 0.0, width, height, 0.0, kNoone, 0.0, 0.0, 0.0, 0.0);
  for (kvc::Value room = me[var::room_first]; room != -1; room = me(fn::room_next, room)) {
    if (!me(fn::room_exists, room)) continue;
    me(fn::room_set_view_enabled, room, 1.0);
    me(fn::room_set_viewport, room, 0.0, 1.0, 0.0, 0.0, width, height);
    me(fn::room_set_camera, room, 0.0, me.Global(var::Main_Camera));
  }

  // The surface and the GUI layer at the game resolution, the window at the zoom; the
  // next frame centres the window and brings the surface to the window's size.
  me(fn::surface_resize, me[var::application_surface], width, height);
  me(fn::display_set_gui_size, width, height);
  me(fn::window_set_size, WindowWidth(me), WindowHeight(me));
  me[var::alarm][0] = 1.0;
  me[var::alarm][1] = 1.0;

  ZoomAtRest(me);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_0(CInstance* self, CInstance* other, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_0", self, result);
  kvc::Self me(self, other);
  me(fn::window_center);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_1(CInstance* self, CInstance* other, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_1", self, result);
  kvc::Self me(self, other);
  me(fn::surface_resize, me[var::application_surface], WindowWidth(me), WindowHeight(me));
  return result;
}

// Every step the view covers a quarter of the way to its zoom target, size and corner
// each landing on the target once within 0.15 of it.
RValue& kvl_Object_o_Display_Manager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                            RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Step_0", self, result);
  kvc::Self me(self, other);
  MaxZoom(me);
  const kvc::Value w = me(fn::camera_get_view_width, Camera(me));
  const kvc::Value h = me(fn::camera_get_view_height, Camera(me));
  me(fn::camera_set_view_size, Camera(me),
     Lerp2(me, w, me[var::camera_zoom_wtarget] * me[var::ideal_width]),
     Lerp2(me, h, me[var::camera_zoom_htarget] * me[var::ideal_height]));
  me(fn::camera_set_view_pos, Camera(me),
     Lerp2(me, me(fn::camera_get_view_x, Camera(me)), me[var::camera_zoom_xtarget]),
     Lerp2(me, me(fn::camera_get_view_y, Camera(me)), me[var::camera_zoom_ytarget]));
  return result;
}

// User event 0, zoom in: from rest the view's position is remembered and the size halves;
// a live target puts the half view's centre on it, 10 pixels up.
RValue& kvl_Object_o_Display_Manager_Other_10(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_10", self, result);
  kvc::Self me(self, other);
  if (me[var::camera_zoom_wtarget] != 0.5) {
    me[var::camera_zoom_wtarget] = 0.5;
    me[var::camera_zoom_htarget] = 0.5;
    me[var::camera_zoom_prevx] = me(fn::camera_get_view_x, Camera(me));
    me[var::camera_zoom_prevy] = me(fn::camera_get_view_y, Camera(me));
  }
  const kvc::Value target = me[var::camera_zoom_otarget];
  if (me(fn::instance_exists, target)) {
    const int32_t id = RValue_ToInt32(&target.Raw());
    const kvc::Value wt = me[var::camera_zoom_wtarget], ht = me[var::camera_zoom_htarget];
    me[var::camera_zoom_xtarget] =
        me(fn::floor, kvc::Ref::ById(id, var::x) - wt * wt * me[var::ideal_width]);
    me[var::camera_zoom_ytarget] =
        me(fn::floor, kvc::Ref::ById(id, var::y) - 10 - ht * ht * me[var::ideal_height]);
  }
  return result;
}

// User event 1, zoom out: full size, back to the position remembered by the zoom-in.
RValue& kvl_Object_o_Display_Manager_Other_11(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_11", self, result);
  kvc::Self me(self, other);
  me[var::camera_zoom_wtarget] = 1.0;
  me[var::camera_zoom_htarget] = 1.0;
  me[var::camera_zoom_xtarget] = me[var::camera_zoom_prevx];
  me[var::camera_zoom_ytarget] = me[var::camera_zoom_prevy];
  return result;
}

// User event 2: the window one zoom step larger, up to max_zoom; applied in any case.
RValue& kvl_Object_o_Display_Manager_Other_12(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_12", self, result);
  kvc::Self me(self, other);
  if (me.Global(var::current_zoom) < me.Global(var::max_zoom)) me.Global(var::current_zoom) += 1;
  ApplyWindowZoom(me);
  me.Script(kvl_Script_log, "display size ++");
  return result;
}

// User event 3: the window one zoom step smaller, down to 1; applied in any case.
RValue& kvl_Object_o_Display_Manager_Other_13(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_13", self, result);
  kvc::Self me(self, other);
  if (1 < me.Global(var::current_zoom)) me.Global(var::current_zoom) -= 1;
  ApplyWindowZoom(me);
  me.Script(kvl_Script_log, "display size --");
  return result;
}

// User event 4: the current window zoom applied again.
RValue& kvl_Object_o_Display_Manager_Other_14(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_14", self, result);
  kvc::Self me(self, other);
  ApplyWindowZoom(me);
  return result;
}

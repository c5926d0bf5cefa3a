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

namespace {
kvc::Var g_idealWidth("ideal_width"), g_idealHeight("ideal_height"), g_aspectRatio("aspect_ratio"),
    g_wtarget("camera_zoom_wtarget"), g_htarget("camera_zoom_htarget"),
    g_xtarget("camera_zoom_xtarget"), g_ytarget("camera_zoom_ytarget"),
    g_prevx("camera_zoom_prevx"), g_prevy("camera_zoom_prevy"), g_currentZoom("current_zoom"),
    g_maxZoom("max_zoom"), g_mainCamera("Main_Camera"), g_alarm("alarm"),
    g_viewCamera("view_camera"), g_applicationSurface("application_surface"),
    g_roomFirst("room_first");
kvc::Builtin g_displayWidth("display_get_width"), g_displayHeight("display_get_height"),
    g_round("round"), g_floor("floor"), g_cameraCreateView("camera_create_view"),
    g_roomExists("room_exists"), g_roomNext("room_next"),
    g_roomSetViewEnabled("room_set_view_enabled"), g_roomSetViewport("room_set_viewport"),
    g_roomSetCamera("room_set_camera"), g_surfaceResize("surface_resize"),
    g_setGuiSize("display_set_gui_size"), g_windowSetSize("window_set_size"),
    g_windowCenter("window_center"), g_viewWidth("camera_get_view_width"),
    g_viewHeight("camera_get_view_height"), g_viewX("camera_get_view_x"),
    g_viewY("camera_get_view_y"), g_setViewSize("camera_set_view_size"),
    g_setViewPos("camera_set_view_pos"), g_instanceExists("instance_exists");

constexpr double kEaseRate = 0.25;

RValue GlobalVar(const kvc::Var& var) {
  return kvc::Get(kvc::Global(), var);
}

// An odd whole number is raised to the next even one.
RValue Even(const RValue& v) {
  return (RValue_ToInt64(&v) & 1) != 0 ? v + 1 : v;
}

// max_zoom: the largest whole window zoom whose width fits the display.
void MaxZoom(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  me.Global(g_maxZoom) = me(g_floor, me(g_displayWidth) / me[g_idealWidth]);
}

RValue WindowWidth(CInstance* self) {
  return kvc::Get(self, g_idealWidth) * GlobalVar(g_currentZoom);
}
RValue WindowHeight(CInstance* self) {
  return kvc::Get(self, g_idealHeight) * GlobalVar(g_currentZoom);
}

// The window and the application surface at the game resolution times the window zoom;
// the window is centred again in the next frame.
void ApplyWindowZoom(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  me(g_windowSetSize, WindowWidth(self), WindowHeight(self));
  me(g_surfaceResize, me[g_applicationSurface], WindowWidth(self), WindowHeight(self));
  SetAt(self, g_alarm, 0, 1.0);
}

RValue Camera(CInstance* self) {
  return GetAt(self, g_viewCamera, 0);
}

void ZoomAtRest(CInstance* self) {
  kvc::Set(self, var::camera_zoom_otarget, kNoone);
  kvc::Set(self, g_wtarget, 1.0);
  kvc::Set(self, g_htarget, 1.0);
  kvc::Set(self, g_prevx, 0.0);
  kvc::Set(self, g_prevy, 0.0);
  kvc::Set(self, g_xtarget, 0.0);
  kvc::Set(self, g_ytarget, 0.0);
}

RValue Lerp2(CInstance* self, CInstance* other, const RValue& a, const RValue& b) {
  kvc::Self me(self, other);
  return me.Script(kvl_Script_lerp2, a, b, kEaseRate);
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Display_Manager)

RValue& kvl_Object_o_Display_Manager_Create_0(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Create_0", self, result);
  kvc::Self me(self, other);
  // The game resolution: 270 rows, as wide as the display's shape gives, both even.
  me[g_idealHeight] = GlobalVar(var::screen_h);
  me.Global(g_currentZoom) = 2.0;
  me[g_aspectRatio] = me(g_displayWidth) / me(g_displayHeight);
  me[g_idealWidth] = me(g_round, me[g_idealHeight] * me[g_aspectRatio]);
  me[g_idealHeight] = me(g_round, me[g_idealHeight]);
  me[g_idealWidth] = Even(me[g_idealWidth]);
  me[g_idealHeight] = Even(me[g_idealHeight]);
  MaxZoom(self, other);

  // One camera for every room's view 0.
  const RValue width = me[g_idealWidth], height = me[g_idealHeight];
  me.Global(g_mainCamera) =
      me(g_cameraCreateView, 0.0, 0.0, width, height, 0.0, kNoone, 0.0, 0.0, 0.0, 0.0);
  for (RValue room = me[g_roomFirst]; !kvc::Equal(room, RValue(-1)); room = me(g_roomNext, room)) {
    if (!me(g_roomExists, room)) continue;
    me(g_roomSetViewEnabled, room, 1.0);
    me(g_roomSetViewport, room, 0.0, 1.0, 0.0, 0.0, width, height);
    me(g_roomSetCamera, room, 0.0, GlobalVar(g_mainCamera));
  }

  // The surface and the GUI layer at the game resolution, the window at the zoom; the
  // next frame centres the window and brings the surface to the window's size.
  me(g_surfaceResize, me[g_applicationSurface], width, height);
  me(g_setGuiSize, width, height);
  me(g_windowSetSize, WindowWidth(self), WindowHeight(self));
  SetAt(self, g_alarm, 0, 1.0);
  SetAt(self, g_alarm, 1, 1.0);

  ZoomAtRest(self);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_0(CInstance* self, CInstance* other, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_0", self, result);
  kvc::Self me(self, other);
  me(g_windowCenter);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_1(CInstance* self, CInstance* other, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_1", self, result);
  kvc::Self me(self, other);
  me(g_surfaceResize, me[g_applicationSurface], WindowWidth(self), WindowHeight(self));
  return result;
}

// Every step the view covers a quarter of the way to its zoom target, size and corner
// each landing on the target once within 0.15 of it.
RValue& kvl_Object_o_Display_Manager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                            RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Step_0", self, result);
  kvc::Self me(self, other);
  MaxZoom(self, other);
  const RValue w = me(g_viewWidth, Camera(self));
  const RValue h = me(g_viewHeight, Camera(self));
  me(g_setViewSize, Camera(self), Lerp2(self, other, w, me[g_wtarget] * me[g_idealWidth]),
     Lerp2(self, other, h, me[g_htarget] * me[g_idealHeight]));
  me(g_setViewPos, Camera(self), Lerp2(self, other, me(g_viewX, Camera(self)), me[g_xtarget]),
     Lerp2(self, other, me(g_viewY, Camera(self)), me[g_ytarget]));
  return result;
}

// User event 0, zoom in: from rest the view's position is remembered and the size halves;
// a live target puts the half view's centre on it, 10 pixels up.
RValue& kvl_Object_o_Display_Manager_Other_10(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_10", self, result);
  kvc::Self me(self, other);
  if (me[g_wtarget] != 0.5) {
    me[g_wtarget] = 0.5;
    me[g_htarget] = 0.5;
    me[g_prevx] = me(g_viewX, Camera(self));
    me[g_prevy] = me(g_viewY, Camera(self));
  }
  const RValue target = me[var::camera_zoom_otarget];
  if (me(g_instanceExists, target)) {
    const int32_t id = RValue_ToInt32(&target);
    const RValue wt = me[g_wtarget], ht = me[g_htarget];
    me[g_xtarget] = me(g_floor, kvc::GetById(id, var::x) - wt * wt * me[g_idealWidth]);
    me[g_ytarget] = me(g_floor, kvc::GetById(id, var::y) - 10 - ht * ht * me[g_idealHeight]);
  }
  return result;
}

// User event 1, zoom out: full size, back to the position remembered by the zoom-in.
RValue& kvl_Object_o_Display_Manager_Other_11(CInstance* self, CInstance*, RValue& result, int,
                                              RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_11", self, result);
  kvc::Set(self, g_wtarget, 1.0);
  kvc::Set(self, g_htarget, 1.0);
  kvc::Set(self, g_xtarget, kvc::Get(self, g_prevx));
  kvc::Set(self, g_ytarget, kvc::Get(self, g_prevy));
  return result;
}

// User event 2: the window one zoom step larger, up to max_zoom; applied in any case.
RValue& kvl_Object_o_Display_Manager_Other_12(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_12", self, result);
  kvc::Self me(self, other);
  if (kvc::Less(GlobalVar(g_currentZoom), GlobalVar(g_maxZoom)))
    me.Global(g_currentZoom) = GlobalVar(g_currentZoom) + 1;
  ApplyWindowZoom(self, other);
  me.Script(kvl_Script_log, RValue("display size ++"));
  return result;
}

// User event 3: the window one zoom step smaller, down to 1; applied in any case.
RValue& kvl_Object_o_Display_Manager_Other_13(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_13", self, result);
  kvc::Self me(self, other);
  if (kvc::Less(RValue(1), GlobalVar(g_currentZoom)))
    me.Global(g_currentZoom) = GlobalVar(g_currentZoom) - 1;
  ApplyWindowZoom(self, other);
  me.Script(kvl_Script_log, RValue("display size --"));
  return result;
}

// User event 4: the current window zoom applied again.
RValue& kvl_Object_o_Display_Manager_Other_14(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_14", self, result);
  ApplyWindowZoom(self, other);
  return result;
}

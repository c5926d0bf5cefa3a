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
kvc::Var g_idealWidth("ideal_width"), g_idealHeight("ideal_height"),
    g_aspectRatio("aspect_ratio"), g_wtarget("camera_zoom_wtarget"),
    g_htarget("camera_zoom_htarget"), g_xtarget("camera_zoom_xtarget"),
    g_ytarget("camera_zoom_ytarget"), g_prevx("camera_zoom_prevx"),
    g_prevy("camera_zoom_prevy"), g_currentZoom("current_zoom"), g_maxZoom("max_zoom"),
    g_mainCamera("Main_Camera"), g_alarm("alarm"), g_viewCamera("view_camera"),
    g_applicationSurface("application_surface"), g_roomFirst("room_first");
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

RValue GlobalVar(const kvc::Var& var) { return kvc::Get(kvc::Global(), var); }

// An odd whole number is raised to the next even one.
RValue Even(const RValue& v) {
  return (RValue_ToInt64(&v) & 1) != 0 ? v + 1 : v;
}

// max_zoom: the largest whole window zoom whose width fits the display.
void MaxZoom(CInstance* self, CInstance* other) {
  kvc::Set(kvc::Global(), g_maxZoom,
           kvc::Call(g_floor, self, other,
                     kvc::Call(g_displayWidth, self, other) / kvc::Get(self, g_idealWidth)));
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
  kvc::Call(g_windowSetSize, self, other, WindowWidth(self), WindowHeight(self));
  kvc::Call(g_surfaceResize, self, other, kvc::Get(self, g_applicationSurface),
            WindowWidth(self), WindowHeight(self));
  SetAt(self, g_alarm, 0, 1.0);
}

RValue Camera(CInstance* self) { return GetAt(self, g_viewCamera, 0); }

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
  return kvc::CallDirect(kvl_Script_lerp2, self, other, a, b, kEaseRate);
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Display_Manager)

RValue& kvl_Object_o_Display_Manager_Create_0(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Create_0", self, result);
  // The game resolution: 270 rows, as wide as the display's shape gives, both even.
  kvc::Set(self, g_idealHeight, GlobalVar(var::screen_h));
  kvc::Set(kvc::Global(), g_currentZoom, 2.0);
  kvc::Set(self, g_aspectRatio,
           kvc::Call(g_displayWidth, self, other) / kvc::Call(g_displayHeight, self, other));
  kvc::Set(self, g_idealWidth,
           kvc::Call(g_round, self, other,
                     kvc::Get(self, g_idealHeight) * kvc::Get(self, g_aspectRatio)));
  kvc::Set(self, g_idealHeight, kvc::Call(g_round, self, other, kvc::Get(self, g_idealHeight)));
  kvc::Set(self, g_idealWidth, Even(kvc::Get(self, g_idealWidth)));
  kvc::Set(self, g_idealHeight, Even(kvc::Get(self, g_idealHeight)));
  MaxZoom(self, other);

  // One camera for every room's view 0.
  const RValue width = kvc::Get(self, g_idealWidth), height = kvc::Get(self, g_idealHeight);
  kvc::Set(kvc::Global(), g_mainCamera,
           kvc::Call(g_cameraCreateView, self, other, 0.0, 0.0, width, height, 0.0, kNoone,
                     0.0, 0.0, 0.0, 0.0));
  for (RValue room = kvc::Get(self, g_roomFirst); !kvc::Equal(room, RValue(-1));
       room = kvc::Call(g_roomNext, self, other, room)) {
    if (!kvc::Truth(kvc::Call(g_roomExists, self, other, room))) continue;
    kvc::Call(g_roomSetViewEnabled, self, other, room, 1.0);
    kvc::Call(g_roomSetViewport, self, other, room, 0.0, 1.0, 0.0, 0.0, width, height);
    kvc::Call(g_roomSetCamera, self, other, room, 0.0, GlobalVar(g_mainCamera));
  }

  // The surface and the GUI layer at the game resolution, the window at the zoom; the
  // next frame centres the window and brings the surface to the window's size.
  kvc::Call(g_surfaceResize, self, other, kvc::Get(self, g_applicationSurface), width, height);
  kvc::Call(g_setGuiSize, self, other, width, height);
  kvc::Call(g_windowSetSize, self, other, WindowWidth(self), WindowHeight(self));
  SetAt(self, g_alarm, 0, 1.0);
  SetAt(self, g_alarm, 1, 1.0);

  ZoomAtRest(self);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_0(CInstance* self, CInstance* other, RValue& result,
                                             int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_0", self, result);
  kvc::Call(g_windowCenter, self, other);
  return result;
}

RValue& kvl_Object_o_Display_Manager_Alarm_1(CInstance* self, CInstance* other, RValue& result,
                                             int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Alarm_1", self, result);
  kvc::Call(g_surfaceResize, self, other, kvc::Get(self, g_applicationSurface),
            WindowWidth(self), WindowHeight(self));
  return result;
}

// Every step the view covers a quarter of the way to its zoom target, size and corner
// each landing on the target once within 0.15 of it.
RValue& kvl_Object_o_Display_Manager_Step_0(CInstance* self, CInstance* other, RValue& result,
                                            int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Step_0", self, result);
  MaxZoom(self, other);
  const RValue w = kvc::Call(g_viewWidth, self, other, Camera(self));
  const RValue h = kvc::Call(g_viewHeight, self, other, Camera(self));
  kvc::Call(g_setViewSize, self, other, Camera(self),
            Lerp2(self, other, w, kvc::Get(self, g_wtarget) * kvc::Get(self, g_idealWidth)),
            Lerp2(self, other, h, kvc::Get(self, g_htarget) * kvc::Get(self, g_idealHeight)));
  kvc::Call(g_setViewPos, self, other, Camera(self),
            Lerp2(self, other, kvc::Call(g_viewX, self, other, Camera(self)),
                  kvc::Get(self, g_xtarget)),
            Lerp2(self, other, kvc::Call(g_viewY, self, other, Camera(self)),
                  kvc::Get(self, g_ytarget)));
  return result;
}

// User event 0, zoom in: from rest the view's position is remembered and the size halves;
// a live target puts the half view's centre on it, 10 pixels up.
RValue& kvl_Object_o_Display_Manager_Other_10(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_10", self, result);
  if (!kvc::Equal(kvc::Get(self, g_wtarget), RValue(0.5))) {
    kvc::Set(self, g_wtarget, 0.5);
    kvc::Set(self, g_htarget, 0.5);
    kvc::Set(self, g_prevx, kvc::Call(g_viewX, self, other, Camera(self)));
    kvc::Set(self, g_prevy, kvc::Call(g_viewY, self, other, Camera(self)));
  }
  const RValue target = kvc::Get(self, var::camera_zoom_otarget);
  if (kvc::Truth(kvc::Call(g_instanceExists, self, other, target))) {
    const int32_t id = RValue_ToInt32(&target);
    const RValue wt = kvc::Get(self, g_wtarget), ht = kvc::Get(self, g_htarget);
    kvc::Set(self, g_xtarget,
             kvc::Call(g_floor, self, other,
                       kvc::GetById(id, var::x) - wt * wt * kvc::Get(self, g_idealWidth)));
    kvc::Set(self, g_ytarget,
             kvc::Call(g_floor, self, other,
                       kvc::GetById(id, var::y) - 10 - ht * ht * kvc::Get(self, g_idealHeight)));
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
  if (kvc::Less(GlobalVar(g_currentZoom), GlobalVar(g_maxZoom)))
    kvc::Set(kvc::Global(), g_currentZoom, GlobalVar(g_currentZoom) + 1);
  ApplyWindowZoom(self, other);
  kvc::CallDirect(kvl_Script_log, self, other, RValue("display size ++"));
  return result;
}

// User event 3: the window one zoom step smaller, down to 1; applied in any case.
RValue& kvl_Object_o_Display_Manager_Other_13(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_13", self, result);
  if (kvc::Less(RValue(1), GlobalVar(g_currentZoom)))
    kvc::Set(kvc::Global(), g_currentZoom, GlobalVar(g_currentZoom) - 1);
  ApplyWindowZoom(self, other);
  kvc::CallDirect(kvl_Script_log, self, other, RValue("display size --"));
  return result;
}

// User event 4: the current window zoom applied again.
RValue& kvl_Object_o_Display_Manager_Other_14(CInstance* self, CInstance* other, RValue& result,
                                              int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Display_Manager_Other_14", self, result);
  ApplyWindowZoom(self, other);
  return result;
}

// Mouse mapping into rooms and views.
#include "io/view_mapping.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "gfx/d3d_globals.h"
#include "gfx/view_mapping_hooks.h"
#include "io/game_window.h"
#include "io/input.h"
#include "room/camera.h"
#include "run/runner_state.h"

ViewMappingTable g_ViewMappings;
int32_t g_MouseRoomX = 0, g_MouseRoomY = 0, g_MouseRoomPreviousX = 0, g_MouseRoomPreviousY = 0;

namespace {

// Conversions to integers never meet an undefined case: a value that is not finite or
// lies outside the integers (a zero divisor on the way) gives 0.
bool Representable(double v) {
  return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0;
}
int32_t TruncatedOrZero(float v) {
  return Representable(v) ? int32_t(v) : 0;
}
int32_t RoundedOrZero(double v) {
  const double r = std::nearbyint(v);  // ties to even in the default rounding mode
  return Representable(r) ? int32_t(r) : 0;
}

// What the letterbox of the application surface in the window is worked out from, read
// from the globals in this one place (every field four bytes wide: a kept mouse position
// compares it as bytes).
struct DisplayInputs {
  int32_t backBufferWidth, backBufferHeight, windowWidth, windowHeight;
  int32_t appWidth, appHeight;
  uint32_t keepAspect, appSurfaceInUse;

  // The client size follows the renderer's back buffer once it exists.
  int32_t ClientWidth() const { return backBufferWidth > 0 ? backBufferWidth : windowWidth; }
  int32_t ClientHeight() const { return backBufferHeight > 0 ? backBufferHeight : windowHeight; }
};

DisplayInputs CurrentDisplay() {
  DisplayInputs d;
  d.backBufferWidth = g_BackBufferWidth;
  d.backBufferHeight = g_BackBufferHeight;
  d.windowWidth = g_WindowDrawingWidth;
  d.windowHeight = g_WindowDrawingHeight;
  d.appWidth = g_RunnerGlobals.applicationSurfaceWidth;
  d.appHeight = g_RunnerGlobals.applicationSurfaceHeight;
  d.keepAspect = g_KeepAspectRatio;
  d.appSurfaceInUse = g_ViewMappings.appSurfaceInUse;
  return d;
}

void AppSurfaceRectOf(const DisplayInputs& d, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const int32_t cw = d.ClientWidth(), ch = d.ClientHeight();
  int32_t left = 0, top = 0, right = cw, bottom = ch;
  const float appW = float(d.appWidth);
  const float appH = float(d.appHeight);
  if (d.keepAspect && d.appSurfaceInUse && appW > 0 && appH > 0) {
    const float ratio = appW / appH;
    if (float(ch) > float(cw) / ratio) {
      const float h = appH / appW * float(cw);
      top = TruncatedOrZero((float(ch) - h) * 0.5f);
      right = cw;
      bottom = TruncatedOrZero(float(top) + h);
    } else {
      left = TruncatedOrZero((float(cw) - float(ch) * ratio) * 0.5f);
      right = TruncatedOrZero(float(left) + float(ch) * ratio);
      bottom = ch;
    }
  }
  if (x0) *x0 = left;
  if (y0) *y0 = top;
  if (x1) *x1 = right;
  if (y1) *y1 = bottom;
}

struct Letterbox {
  int32_t x0, y0;
  float appW, appH;
  int32_t dw, dh;
};

Letterbox LetterboxOf(const DisplayInputs& d) {
  Letterbox b{};
  int32_t x1, y1;
  AppSurfaceRectOf(d, &b.x0, &b.y0, &x1, &y1);
  b.dw = d.ClientWidth();
  b.dh = d.ClientHeight();
  // Before the application surface has a size, drawing goes at the window's own size.
  const bool sized = d.appWidth > 0 && d.appHeight > 0;
  b.appW = float(sized ? d.appWidth : b.dw);
  b.appH = float(sized ? d.appHeight : b.dh);
  return b;
}

Letterbox CurrentLetterbox() {
  return LetterboxOf(CurrentDisplay());
}

// Window position to port space.
void WindowToPort(const Letterbox& b, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  const ViewMappingTable& t = g_ViewMappings;
  *px = TruncatedOrZero(b.appW / float(b.dw - 2 * b.x0) / t.portScaleX * float(x - b.x0));
  *py = TruncatedOrZero(float(y - b.y0) * (b.appH / float(b.dh - 2 * b.y0) / t.portScaleY));
}

bool SlotMaps(int32_t slot) {
  if (slot < 0 || slot >= kViewMappingSlots) return false;
  const ViewMapping& m = g_ViewMappings.slots[slot];
  return m.inUse && m.portWidth != 0.0f && m.portHeight != 0.0f;
}

// A bit for each of the room's view slots whose mapping is in use, kept by the writers of
// the table below.
uint32_t g_roomSlotsInUse = 0;

void NoteSlotInUse(int32_t slot, bool inUse) {
  if (slot >= kRoomViewSlots) return;
  if (inUse)
    g_roomSlotsInUse |= 1u << slot;
  else
    g_roomSlotsInUse &= ~(1u << slot);
}

// The camera's inverse view-projection matrix of a slot, as the camera gives it (which
// rebuilds a camera flagged for it); false when it gives none.
bool SlotInverse(int32_t slot, float inverse[16]) {
  return g_CameraMatrixHooks.InverseViewProjection &&
         g_CameraMatrixHooks.InverseViewProjection(g_ViewMappings.slots[slot].camera, inverse);
}

// Maps through one slot from a port-space point already worked out; `inverse` is the
// slot camera's matrix for the newer format (null when the camera gave none).
void MapThroughSlotWith(int32_t slot, bool newer, const float* inverse, int32_t px, int32_t py,
                        int32_t* rx, int32_t* ry) {
  const ViewMapping& m = g_ViewMappings.slots[slot];
  *rx = px - TruncatedOrZero(m.portX);
  *ry = py - TruncatedOrZero(m.portY);
  if (newer) {
    if (!inverse) return;
    const float* inv = inverse;
    const float nx = float(*rx) / m.portWidth * 2.0f - 1.0f;
    const float ny = float(*ry) / m.portHeight * 2.0f - 1.0f;
    *rx = TruncatedOrZero(nx * inv[0] + ny * inv[4] + inv[12] + 0.5f);
    *ry = TruncatedOrZero(nx * inv[1] + ny * inv[5] + inv[13] + 0.5f);
    return;
  }
  const float fx = float(*rx) * m.viewWidth / m.portWidth;
  const float fy = float(*ry) * m.viewHeight / m.portHeight;
  if (std::fabs(m.angle) < 0.0001f) {
    *rx = RoundedOrZero(double(m.viewX + fx));
    *ry = RoundedOrZero(double(m.viewY + fy));
    return;
  }
  const float a = -m.angle * 3.1415927f / 180.0f;
  const float hw = m.viewWidth * 0.5f, hh = m.viewHeight * 0.5f;
  const float dx = fx - hw, dy = fy - hh;
  *rx = RoundedOrZero(double(std::cos(a) * dx + m.viewX + hw + std::sin(a) * dy));
  *ry = RoundedOrZero(double(m.viewY + hh - std::sin(a) * dx + std::cos(a) * dy));
}

void MapThroughSlot(int32_t slot, int32_t px, int32_t py, int32_t* rx, int32_t* ry) {
  float inverse[16];
  const bool found = g_NewerRuntime && SlotInverse(slot, inverse);
  MapThroughSlotWith(slot, g_NewerRuntime, found ? inverse : nullptr, px, py, rx, ry);
}

bool HitsView(int32_t slot, bool newer, int32_t px, int32_t py, int32_t rx, int32_t ry) {
  const ViewMapping& m = g_ViewMappings.slots[slot];
  if (newer) {
    return m.portX <= float(px) && float(px) < m.portX + m.portWidth && m.portY <= float(py) &&
           float(py) < m.portY + m.portHeight;
  }
  return m.viewX <= float(rx) && float(rx) < m.viewX + m.viewWidth && m.viewY <= float(ry) &&
         float(ry) < m.viewY + m.viewHeight;
}

// Changes whenever the table's contents change, so that a position worked out from it can
// be kept until then.
uint32_t g_mappingVersion = 0;

// Everything a mapping into the room through its views reads besides the table and the
// cameras (whose contents the two versions stand for), in one block compared as bytes (no
// padding): scripts read mouse_x and mouse_y many times a frame while none of it changes.
// The search below reads these and the cameras' matrices and nothing else, so the two
// cannot drift apart.
struct MouseRoomInputs {
  bool (*inverseOf)(int32_t camera, float m[16]);  // where the cameras' matrices come from
  int32_t x, y, inX, inY;
  DisplayInputs display;
  uint32_t newer;
  uint32_t mappingVersion;
  uint32_t cameraChanges;
  uint32_t suitable;  // a bit for each suitable room view
};
static_assert(sizeof(MouseRoomInputs) == sizeof(void*) + sizeof(DisplayInputs) + 8 * 4,
              "no padding: the inputs are compared as bytes");

// The cameras' matrices of the suitable views that map, from the highest slot down.
struct CameraMatrices {
  uint32_t found = 0;  // a bit for each matrix the camera gave
  float inverse[kRoomViewSlots][16];
};

struct MouseRoomMemo {
  bool valid = false;
  MouseRoomInputs in;
  int32_t rx, ry;
};
MouseRoomMemo g_mouseRoomMemo;

// Compared a word at a time: the library's byte comparison costs as much again as the rest of
// a kept read.
bool SameInputs(const MouseRoomInputs& a, const MouseRoomInputs& b) {
  constexpr size_t kWords = sizeof(MouseRoomInputs) / sizeof(uint64_t);
  static_assert(sizeof(MouseRoomInputs) % sizeof(uint64_t) == 0, "compared in whole words");
  uint64_t wa[kWords], wb[kWords];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  uint64_t differ = 0;
  for (size_t i = 0; i < kWords; ++i) differ |= wa[i] ^ wb[i];
  return differ == 0;
}

MouseRoomInputs InputsOf(uint32_t suitable, int32_t x, int32_t y, int32_t inX, int32_t inY) {
  MouseRoomInputs in;
  in.inverseOf = g_CameraMatrixHooks.InverseViewProjection;
  in.x = x;
  in.y = y;
  in.inX = inX;
  in.inY = inY;
  in.display = CurrentDisplay();
  in.newer = g_NewerRuntime;
  in.mappingVersion = g_mappingVersion;
  in.cameraChanges = g_CameraChanges;
  in.suitable = suitable;
  return in;
}

// The matrices are asked for as the mapping asks for them, which rebuilds a camera flagged
// for it; the inputs then take the cameras' changes as they stand after that.
void GatherMatrices(MouseRoomInputs* in, CameraMatrices* matrices) {
  if (!in->newer) return;
  uint32_t k = 0;
  for (int32_t s = kRoomViewSlots - 1; s >= 0; --s) {
    if (!(in->suitable & (1u << s)) || !SlotMaps(s)) continue;
    if (SlotInverse(s, matrices->inverse[k])) matrices->found |= 1u << k;
    ++k;
  }
  in->cameraChanges = g_CameraChanges;
}

// The descending search over the suitable views: the slot of the first hit (-1 when none)
// and the mapping of the first hit, or of the last view tried when nothing is hit. The
// mapping starts from (in.inX, in.inY).
int32_t SearchViews(const MouseRoomInputs& in, const CameraMatrices& matrices, int32_t* rx,
                    int32_t* ry) {
  const Letterbox b = LetterboxOf(in.display);
  int32_t px, py;
  WindowToPort(b, in.x, in.y, &px, &py);
  *rx = in.inX;
  *ry = in.inY;
  uint32_t k = 0;
  for (int32_t s = kRoomViewSlots - 1; s >= 0; --s) {
    if (!(in.suitable & (1u << s))) continue;
    int32_t mx = *rx, my = *ry;
    if (SlotMaps(s)) {
      const float* inverse = nullptr;
      if (in.newer) {
        inverse = (matrices.found & (1u << k)) ? matrices.inverse[k] : nullptr;
        ++k;
      }
      MapThroughSlotWith(s, in.newer, inverse, px, py, &mx, &my);
    }
    *rx = mx;
    *ry = my;
    if (HitsView(s, in.newer, px, py, mx, my)) return s;
  }
  return -1;
}

// A bit for each suitable view: its mapping in use, the room's view visible and drawn
// to the screen.
uint32_t SuitableViews(const CRoom* room) {
  uint32_t bits = 0;
  for (uint32_t left = g_roomSlotsInUse; left; left &= left - 1) {
    const int32_t s = __builtin_ctz(left);
    const RoomView* view = room->views[s].get();
    if (view && view->visible && view->extra == -1) bits |= 1u << s;
  }
  return bits;
}

}  // namespace

int32_t Window_DrawingWidth() {
  return CurrentDisplay().ClientWidth();
}
int32_t Window_DrawingHeight() {
  return CurrentDisplay().ClientHeight();
}

void Window_Init() {
  g_RunnerGlobals.applicationSurfaceDraw = true;
  g_ViewMappings.appSurfaceInUse = true;
  for (ViewMapping& m : g_ViewMappings.slots) m.inUse = 0;
  g_roomSlotsInUse = 0;
  ++g_mappingVersion;
}

void Window_SetViewMapping(int32_t slot, float portX, float portY, float portWidth,
                           float portHeight, float viewX, float viewY, float viewWidth,
                           float viewHeight, float angle, int32_t surface, int32_t camera) {
  if (slot < 0 || slot >= kViewMappingSlots) return;
  ViewMapping m;
  std::memset(&m, 0, sizeof m);  // padding too: the comparison below is of bytes
  m.inUse = 1;
  m.portX = portX;
  m.portY = portY;
  m.portWidth = portWidth;
  m.portHeight = portHeight;
  m.viewX = viewX;
  m.viewY = viewY;
  m.viewWidth = viewWidth;
  m.viewHeight = viewHeight;
  m.angle = angle;
  m.surface = surface;
  m.camera = camera;
  // Each frame's drawing records its views again, mostly as they were.
  ViewMapping& held = g_ViewMappings.slots[slot];
  if (std::memcmp(&held, &m, sizeof m) == 0) return;
  std::memcpy(&held, &m, sizeof m);
  NoteSlotInUse(slot, true);
  ++g_mappingVersion;
}

void Window_ClearViewMapping(int32_t slot) {
  if (slot < 0 || slot >= kViewMappingSlots || !g_ViewMappings.slots[slot].inUse) return;
  g_ViewMappings.slots[slot].inUse = 0;
  NoteSlotInUse(slot, false);
  ++g_mappingVersion;
}

void Window_SetPortScale(float x, float y) {
  g_ViewMappings.portScaleX = x;
  g_ViewMappings.portScaleY = y;
  ++g_mappingVersion;
}

void Window_SetAppSurfaceInUse(bool inUse) {
  g_ViewMappings.appSurfaceInUse = inUse;
}

void Window_GetAppSurfaceRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  AppSurfaceRectOf(CurrentDisplay(), x0, y0, x1, y1);
}

void Window_MapMouseToView(int32_t slot, int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
  if (!SlotMaps(slot)) return;
  int32_t px, py;
  WindowToPort(CurrentLetterbox(), x, y, &px, &py);
  MapThroughSlot(slot, px, py, rx, ry);
}

void Window_MapMouseToRoom(int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
  const CRoom* room = g_RunRoom;
  if (const uint32_t suitable = room ? SuitableViews(room) : 0) {
    MouseRoomMemo& memo = g_mouseRoomMemo;
    MouseRoomInputs in = InputsOf(suitable, x, y, *rx, *ry);
    if (memo.valid && SameInputs(memo.in, in)) {
      *rx = memo.rx;
      *ry = memo.ry;
      return;
    }
    CameraMatrices matrices;
    GatherMatrices(&in, &matrices);
    SearchViews(in, matrices, rx, ry);
    memo.in = in;
    memo.rx = *rx;
    memo.ry = *ry;
    memo.valid = true;
    return;
  }
  const Letterbox b = CurrentLetterbox();
  float sx = 1.0f, sy = 1.0f;
  if (room) {
    sx = float(room->width) / float(b.dw - 2 * b.x0);
    sy = float(room->height) / float(b.dh - 2 * b.y0);
  }
  *rx = TruncatedOrZero(float(x - b.x0) * sx);
  *ry = TruncatedOrZero(float(y - b.y0) * sy);
}

int32_t Window_GetViewUnderMouse(int32_t x, int32_t y) {
  const CRoom* room = g_RunRoom;
  const uint32_t suitable = room ? SuitableViews(room) : 0;
  if (!suitable) return -1;
  MouseRoomInputs in = InputsOf(suitable, x, y, 0, 0);
  CameraMatrices matrices;
  GatherMatrices(&in, &matrices);
  int32_t rx = 0, ry = 0;
  return SearchViews(in, matrices, &rx, &ry);
}

void GR_GetPixelExt(int32_t slot, float x, float y, int32_t* px, int32_t* py) {
  *px = RoundedOrZero(double(x));
  *py = RoundedOrZero(double(y));
  if (slot < 0 || slot >= kViewMappingSlots) return;
  const ViewMapping& m = g_ViewMappings.slots[slot];
  if (!m.inUse || m.viewWidth == 0.0f || m.viewHeight == 0.0f) return;
  if (g_NewerRuntime) {
    float vp[16];
    if (!g_CameraMatrixHooks.ViewProjection || !g_CameraMatrixHooks.ViewProjection(m.camera, vp))
      return;
    const float w = x * vp[3] + y * vp[7] + vp[15];
    *px = TruncatedOrZero(((x * vp[0] + y * vp[4] + vp[12]) / w * 0.5f + 0.5f) * m.portWidth +
                          m.portX);
    *py = TruncatedOrZero(((x * vp[1] + y * vp[5] + vp[13]) / w * 0.5f + 0.5f) * m.portHeight +
                          m.portY);
    return;
  }
  const float fx = (x - m.viewX) * m.portWidth / m.viewWidth;
  const float fy = (y - m.viewY) * m.portHeight / m.viewHeight;
  if (std::fabs(m.angle) < 0.01f) {
    *px = RoundedOrZero(double(m.portX + fx));
    *py = RoundedOrZero(double(m.portY + fy));
    return;
  }
  const float a = m.angle * 3.1415927f / 180.0f;
  const float hw = m.portWidth * 0.5f, hh = m.portHeight * 0.5f;
  const float dx = fx - hw, dy = fy - hh;
  *px = RoundedOrZero(double(std::cos(a) * dx + m.portX + hw + std::sin(a) * dy));
  *py = RoundedOrZero(double(m.portY + hh - std::sin(a) * dx + std::cos(a) * dy));
}

int32_t Window_GetViewMouseX(int32_t view) {
  int32_t rx = 0, ry = 0;
  Window_MapMouseToView(view, g_IOState.deviceMouseX[0], g_IOState.deviceMouseY[0], &rx, &ry);
  return rx;
}
int32_t Window_GetViewMouseY(int32_t view) {
  int32_t rx = 0, ry = 0;
  Window_MapMouseToView(view, g_IOState.deviceMouseX[0], g_IOState.deviceMouseY[0], &rx, &ry);
  return ry;
}

void Window_GetMouseRoomXY(int32_t* rx, int32_t* ry, int32_t device) {
  if (device < 0 || device >= kMouseDevices) {
    *rx = *ry = 0;
    return;
  }
  const int32_t x = g_IOState.deviceMouseX[device], y = g_IOState.deviceMouseY[device];
  if (!g_RunRoom) {
    *rx = x;
    *ry = y;
    return;
  }
  Window_MapMouseToRoom(x, y, rx, ry);
}

int32_t Window_GetMouseRoomX(int32_t device) {
  int32_t rx = 0, ry = 0;
  Window_GetMouseRoomXY(&rx, &ry, device);
  return rx;
}
int32_t Window_GetMouseRoomY(int32_t device) {
  int32_t rx = 0, ry = 0;
  Window_GetMouseRoomXY(&rx, &ry, device);
  return ry;
}

void IO_UpdateMouseRoomPosition() {
  g_MouseRoomPreviousX = g_MouseRoomX;
  g_MouseRoomPreviousY = g_MouseRoomY;
  Window_GetMouseRoomXY(&g_MouseRoomX, &g_MouseRoomY, 0);
}

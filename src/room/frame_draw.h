// Room frame drawing: the application surface the room is drawn into, the draw stages,
// one pass per visible view (or one through the default camera), the letterboxed copy to
// the window, the GUI layer and the cursor; and the view set-up that drawing and the
// surface target stack share (views through cameras with a small matrix cache, the GUI
// view and its bounds, the window size for a room, the default camera).
#pragma once
#include <cstdint>

#include "gfx/matrices.h"

class CCamera;
class CInstance;
struct RValue;

// The frame-drawing state (main thread only).
struct FrameDrawState {
  bool appSurfaceEnabled = true;   // application_surface_enable
  bool appSurfaceInUse = true;     // the enabled flag as the current frame began
  bool appSurfaceAutoDraw = true;  // application_surface_draw_enable
  int32_t restoreWidth = -1, restoreHeight = -1;
  float portScaleX = 1, portScaleY = 1;
  // The part of the room (or of the GUI) the current view shows: left, top, right, bottom.
  int32_t viewArea[4] = {0, 0, 0, 0};
  bool drawingGUI = false;
  int32_t guiWidth = -1, guiHeight = -1;  // display_set_gui_size; -1 not set
  bool guiMaximise = false;
  float guiScaleX = 1, guiScaleY = 1;
  float guiOffsetX = 2147483648.0f, guiOffsetY = 2147483648.0f;  // 2147483648: none
  Matrix44 guiInverse{};
  // The window's recorded size (set when the application surface is made; -1 unknown).
  int32_t windowWidth = -1, windowHeight = -1;
  // Where the application surface was last drawn in the window: left, top, right, bottom.
  int32_t appSurfaceRect[4] = {0, 0, 0, 0};
  bool appSurfaceRectKnown = false;
  // Frames drawn; the view camera cache's clock.
  int32_t frameCounter = 0;
  // Runtime errors of the unbalanced surface stack raised so far.
  int32_t unbalancedStackErrors = 0;
};
extern FrameDrawState g_FrameDraw;

// What frame drawing hands to the window and takes from it goes through g_ViewMappingHooks
// (gfx/view_mapping_hooks.h), which the window module fills when it registers.

void DrawRoom();
void DrawTheRoom(const int32_t area[4]);
void DrawRoom_PerformEvent(const int32_t area[4], int type, int sub);
bool DrawRoom_PerformPreDrawEvent(const int32_t area[4], int type, int sub, bool clearFirst);
void RoomLayers_RunLayerScript(int32_t layerId, const RValue& script, int type, int sub);
void DrawRoom_UpdateViews();
void DrawRoom_DrawApplicationSurface(int32_t x, int32_t y, int32_t width, int32_t height,
                                     bool keepAspect, bool resetStates);
// The destination of a sw x sh surface in a W x H window: left, top, right, bottom; with
// keep aspect the surface is centred with bars on two sides.
void DrawRoom_LetterboxRect(int32_t width, int32_t height, int32_t sw, int32_t sh, bool keepAspect,
                            float out[4]);

void GR_SetupView(float x, float y, float w, float h, float angle, CCamera* camera);
void GR_SetupViewWithDefaultCamera(float x, float y, float w, float h, float angle);
void GR_SetupGUIView();
void GR_UpdateGUIBounds();
void GR_ResizeWindowForRoom();
void GR_CreateDefaultCamera();

// Resets the frame-drawing state and the view camera cache (game start and tests).
void FrameDraw_Reset();

// Mouse mapping into rooms and views: frame drawing records how each view was drawn in the
// last frame; window positions are mapped through that table (the letterboxing of the
// application surface, the view's port, then its camera or its angle) into room positions,
// picking the topmost view that holds the mouse, and room positions map back to the window.
#pragma once
#include <cstdint>

inline constexpr int kViewMappingSlots = 32;
inline constexpr int kRoomViewSlots = 8;

struct ViewMapping {
  uint8_t inUse;
  float viewX, viewY, viewWidth, viewHeight;
  float portX, portY, portWidth, portHeight;
  float angle;      // degrees (older game format)
  int32_t surface;  // -1: drawn to the screen
  int32_t camera;   // newer game format
};

struct ViewMappingTable {
  ViewMapping slots[kViewMappingSlots];
  float portScaleX = 1.0f, portScaleY = 1.0f;
  bool appSurfaceInUse = true;  // this frame's copy of the enable flag
};
// Written through the functions below only: a room position worked out from the table is
// kept until they change it.
extern ViewMappingTable g_ViewMappings;

void Window_Init();
void Window_SetViewMapping(int32_t slot, float portX, float portY, float portWidth,
                           float portHeight, float viewX, float viewY, float viewWidth,
                           float viewHeight, float angle, int32_t surface, int32_t camera);
void Window_ClearViewMapping(int32_t slot);
void Window_SetPortScale(float x, float y);
void Window_SetAppSurfaceInUse(bool inUse);

void Window_GetAppSurfaceRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// Nothing is written when the slot maps nothing.
void Window_MapMouseToView(int32_t slot, int32_t x, int32_t y, int32_t* rx, int32_t* ry);
void Window_MapMouseToRoom(int32_t x, int32_t y, int32_t* rx, int32_t* ry);
int32_t Window_GetViewUnderMouse(int32_t x, int32_t y);
void GR_GetPixelExt(int32_t slot, float x, float y, int32_t* px, int32_t* py);
// Mouse device 0 through one view; 0 when the view maps nothing.
int32_t Window_GetViewMouseX(int32_t view);
int32_t Window_GetViewMouseY(int32_t view);
void Window_GetMouseRoomXY(int32_t* rx, int32_t* ry, int32_t device);
int32_t Window_GetMouseRoomX(int32_t device);
int32_t Window_GetMouseRoomY(int32_t device);

// The sizes the mapping divides by: the client and the drawing size (both follow the
// renderer's back buffer once it exists).
int32_t Window_DrawingWidth();
int32_t Window_DrawingHeight();

// The mouse's room position for the mouse stage: read again at its start.
void IO_UpdateMouseRoomPosition();
extern int32_t g_MouseRoomX, g_MouseRoomY, g_MouseRoomPreviousX, g_MouseRoomPreviousY;

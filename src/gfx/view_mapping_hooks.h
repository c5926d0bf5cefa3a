// How frame drawing tells the window module where each view and the application surface
// went this frame, and how the window module reads the cameras' matrices back. Both sides
// are built around the renderer: the window module (built after frame drawing) fills
// g_ViewMappingHooks at start-up, the camera module fills g_CameraMatrixHooks. An entry
// left null is skipped (nothing recorded, no camera found).
#pragma once
#include <cstdint>

struct ViewMappingHooks {
  // Slots 0..31 (frame drawing uses 0..7, one per room view); others are ignored.
  void (*Set)(int32_t slot, float portX, float portY, float portWidth, float portHeight,
              float viewX, float viewY, float viewWidth, float viewHeight, float angle,
              int32_t surface, int32_t camera) = nullptr;
  void (*Clear)(int32_t slot) = nullptr;
  // The application surface's size over the bounding box of the visible ports (1, 1 when
  // views are off), worked out again each frame before the views are drawn.
  void (*SetPortScale)(float x, float y) = nullptr;
  // Whether the application surface is drawn this frame (the frame's copy of its enable flag).
  void (*SetAppSurfaceInUse)(bool inUse) = nullptr;
  // The window rectangle the application surface is drawn into (right and bottom edges).
  void (*AppSurfaceRect)(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) = nullptr;
  // window_get_width/height follow the application surface when it is made.
  void (*SetRecordedWindowSize)(int32_t width, int32_t height) = nullptr;
  // The mouse position in raw window coordinates (where the cursor sprite is drawn).
  void (*MousePosition)(int32_t* x, int32_t* y) = nullptr;
};
inline ViewMappingHooks g_ViewMappingHooks;

struct CameraMatrixHooks {
  // The camera's view-projection matrix, row-vector convention, m[row * 4 + column]; false
  // when there is no such camera.
  bool (*ViewProjection)(int32_t camera, float m[16]) = nullptr;
  // Its inverse, the camera's matrices rebuilt first when it is flagged for a rebuild.
  bool (*InverseViewProjection)(int32_t camera, float m[16]) = nullptr;
};
inline CameraMatrixHooks g_CameraMatrixHooks;

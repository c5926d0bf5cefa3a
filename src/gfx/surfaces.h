// Surfaces: render-target textures the game draws into and draws with, known to scripts by
// an integer id; the application surface that frame drawing renders the room into; and the
// surface target stack that surface_set_target and surface_reset_target push and pop.
#pragma once
#include <cstdint>

class TBitmap;
struct D3DTexture;
struct Matrix44;

struct SurfaceRecord {
  int32_t id = 0;
  int32_t texture = -1;  // texture id of the render target; -1 while it has none
  int32_t width = 0, height = 0;
};

// surface_resize of the application surface only records the size; frame drawing carries
// it out at the start of the next frame.
struct ApplicationSurfaceResize {
  bool pending = false;
  int32_t width = 0, height = 0;
};
extern ApplicationSurfaceResize g_ApplicationSurfaceResize;

// At most this many targets can be set before one is reset.
constexpr int kSurfaceStackCapacity = 17;

// Set around drawing that must not be culled against the view (the cursor, layer views);
// every change of target saves and restores it.
extern uint8_t g_SurfaceCullingOff;

// What a target change needs of the cameras and of frame drawing, which are built after
// the renderer and fill these entries when they register. While an entry is null the
// older-format path is taken: the 2D view rectangle of the render state stands for the
// camera, no camera matrices are kept, and no GUI view is set up.
struct SurfaceViewHooks {
  // True while a camera is active (game files of the newer format only).
  bool (*CameraActive)() = nullptr;
  // The active camera's view x, y, width, height and angle, and its two matrices.
  void (*GetActiveCamera)(float view[5], Matrix44* viewMatrix, Matrix44* projection) = nullptr;
  // Gives the active camera these matrices and applies it.
  void (*RestoreActiveCamera)(const Matrix44& viewMatrix, const Matrix44& projection) = nullptr;
  // The view of a rectangle through the active camera, or through the default camera.
  void (*SetupView)(float x, float y, float width, float height, float angle) = nullptr;
  void (*SetupViewWithDefaultCamera)(float x, float y, float width, float height,
                                     float angle) = nullptr;
  // Frame drawing's GUI stage: its flag and its view.
  bool (*DrawingGUI)() = nullptr;
  void (*SetupGUIView)() = nullptr;
};
extern SurfaceViewHooks g_SurfaceViewHooks;

// ---- Table and queries ----------------------------------------------------------------

// id < 0 makes a new surface; id >= 0 makes the texture of that existing surface again.
// Answers the id, or -1 when the texture cannot be made (the record is then gone).
int32_t Surface_Create(int width, int height, int32_t id);
// Without force the application surface is left alone.
void Surface_Free(int32_t id, bool force);
// Device loss, display reset and shutdown.
void Surface_FreeAll();
bool Surface_Resize(int32_t id, int width, int height);
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Get(int32_t id);
// The application surface answers its kept size; an unknown id -1.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// The device texture behind a surface, or null.
D3DTexture* Surface_GetD3DTexture(int32_t id);
bool Surface_IsOnTargetStack(int32_t id);
// Releases the texture and keeps the record (texture -1, size 0).
bool Surface_ClearTexture(int32_t id);
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int slot);
// Surfaces in the table.
int32_t Surface_Count();
// The table itself, for walks in hash order (the debugger's surface list); null until
// the first surface.
template <typename T>
class Hash;
Hash<SurfaceRecord>* Surface_Table();
// Entries on the target stack.
int32_t Surface_StackDepth();

// ---- Target stack ---------------------------------------------------------------------

bool Surface_PushTarget(int slot, int32_t id);
bool Surface_PopTarget();

// ---- Drawing with a surface (nothing for an id without a record) ----------------------

void Surface_DrawSimple(int32_t id, float x, float y);
// The angle in degrees.
void Surface_Draw(int32_t id, float x, float y, float xscale, float yscale, float angle,
                  uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileX,
                       bool tileY, float regionLeft, float regionTop, float regionWidth,
                       float regionHeight, uint32_t colour, float alpha);
// An unknown id raises "Trying to use non-existing surface.".
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, uint32_t colour, float alpha);

// ---- Reading back ---------------------------------------------------------------------

// A new 32-bit bitmap of the region; the part outside the surface is zero. None for a
// region below 1 wide or high, an unknown surface or no device.
TBitmap* Surface_GrabBitmap(int32_t id, int x, int y, int width, int height);

// The surface and screen-saving built-ins, the surface entry point compiled code calls
// directly, and the start-up registration of the surfaces' and GIF encoder's hooks.
#pragma once
#include <cstdint>

// What screen saving needs of the window, which fills the entry when it registers.
struct ScreenSaveHooks {
  // Where the application surface is drawn in the window. Null: over the whole render
  // size from the top left.
  void (*AppSurfaceRect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
};
extern ScreenSaveHooks g_ScreenSaveHooks;

// For compiled game code: surface_set_target without the built-in table.
bool Graphics_SurfaceSetTarget(int32_t id);

// surface_create to screen_save_part, in their order.
void Surface_RegisterBuiltins();

// Fills the graphics registrar's surface family, the buffers' surface hooks, the surface
// count of the resource report, the GIF built-ins' hooks, the draw_getpixel reader and
// the texture table's surface hook. Run once at start-up.
void SurfaceBuiltins_RegisterModule();

// The surface and screen-saving built-ins: they check their arguments and hand them to the
// surfaces and the pixel read-back of the renderer.
#include "sprite/surface_builtins.h"
#include "core/builtin_signature.h"

#include <algorithm>
#include <cstdio>

#include "assets/game_header.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer_hooks.h"
#include "gfx/d3d_globals.h"
#include "gfx/pixel_readback.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_state.h"
#include "sprite/gif_encoder.h"
#include "sprite/graphics_builtins.h"
#include "sprite/graphics_pixels.h"
#include "sprite/window_ops.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Implements the surface and screen-saving functions that game scripts call, and lends surface
// access to the buffer code. A built-in reads its arguments by index from the RValue array, checks
// the surface id where it needs to, and passes the work to the surface layer or the pixel
// read-back. Misuse by the script is reported through VM_ThrowErrorText, while a failed read-back
// ends quietly with no file or a zero pixel. Pixel blocks hold four bytes per pixel, belong to the
// code here once read, and are released with KV_FREE. SurfaceBuiltins_RegisterModule only sets
// hooks; the script names are added later, when Surface_RegisterBuiltins is called through its
// hook.
ScreenSaveHooks g_ScreenSaveHooks;

namespace {

using A = RValue*;

// Upper limit for each side in surface_resize, inclusive: 8192 is accepted, 8193 is refused.
constexpr int32_t kMaxSurfaceSide = 8192;
constexpr uint32_t kWhite = 0xFFFFFFu;

inline int32_t I(A a, int i) {
  return VXGetInt32(a, i);
}
inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
// Reads a colour as a signed integer and keeps its bits, so -1 arrives as 0xFFFFFFFF.
inline uint32_t C(A a, int i) {
  return uint32_t(VXGetInt32(a, i));
}

// Surface life lines for a connected debugger (newer game files that allow them).
void DebuggerLine(const char* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  // The hook is tested last but must be set, since it is called directly below and not through
  // Call.
  if (!g_NewerRuntime || g_GameHeader.debugByte != 0 || !g_FrameHooks.DebugOutputLine) return;
  // Each format is given three numbers, and printf ignores those it does not use, which is why b
  // and c can default to 0. Longer text would be cut at 511 characters.
  char line[512];
  std::snprintf(line, sizeof line, format, a, b, c);
  g_FrameHooks.DebugOutputLine(4, line);
}

// The callers use the surface straight afterwards without another test, so they count on the throw
// not coming back.
void RequireSurface(int32_t id) {
  if (!Surface_Exists(id)) VM_ThrowErrorText("Trying to use non-existing surface.");
}

// Makes every pixel opaque: the final image's alpha says nothing about the picture.
void MakeOpaque(uint8_t* pixels, int width, int height) {
  // Both factors are widened before multiplying, so the product is not limited to the range of
  // int.
  const size_t count = size_t(width) * size_t(height);
  // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on; the colour bytes stay
  // as they are.
  for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
}

// Takes over the block: it is released here after writing, so the caller must not touch it again.
// A null block, the sign of a failed read, writes no file.
void SaveBlock(const char* name, uint8_t* block, int width, int height) {
  if (!block) return;
  write_png_file(name, block, width, height);
  KV_FREE(block);
}

// The surface's own alpha goes into the file, unlike in SaveScreenRect, which makes the picture
// opaque first.
void SaveSurfaceRect(int32_t id, const char* name, int x, int y, int width, int height) {
  D3DTexture* texture = Surface_GetD3DTexture(id);
  if (!texture) return;
  SaveBlock(name, GR_D3D_ReadTexturePixels(texture, x, y, width, height), width, height);
}

void SaveScreenRect(const char* name, int x, int y, int width, int height) {
  uint8_t* block = GR_D3D_ReadScreenPixelsBlock(x, y, width, height);
  // SaveBlock accepts null, but MakeOpaque writes into the block before that, so the test is
  // needed here too.
  if (!block) return;
  MakeOpaque(block, width, height);
  SaveBlock(name, block, width, height);
}

// Copies the source's rectangle into the destination, replacing what was there: the
// copy is drawn with blending, the alpha test and the depth test off.
void CopySurface(int32_t destination, int x, int y, int32_t source, int sourceX, int sourceY,
                 int width, int height) {
  D3DTexture* from = Surface_GetD3DTexture(source);
  D3DTexture* to = Surface_GetD3DTexture(destination);
  // A missing texture or an empty rectangle ends the copy before the target or the render states
  // are touched, so there is nothing to undo.
  if (!from || !to || width < 1 || height < 1) return;
  // From here on the destination is the render target. Any return added below would have to pop
  // it, or later drawing would still land in this surface.
  if (!Surface_PushTarget(0, destination)) return;
  // The depth is noted before the push so the code can tell afterwards whether its own entry is
  // still there. With depth 2, Push gives 3, and 3 > 2 leads to one Pop. Were the depth already
  // back at 2, popping would take away a caller's entry.
  const int depth = g_States.depth();
  g_States.Push();
  g_States.SetRenderState(kRS_AlphaBlendEnable, 0);
  g_States.SetRenderState(kRS_AlphaTestEnable, 0);
  g_States.SetRenderState(kRS_ZEnable, 0);
  GR_D3D_CopyToSurface(to, x, y, from, sourceX, sourceY, width, height);
  if (g_States.depth() > depth) g_States.Pop();
  Surface_PopTarget();
}

// ---- Surface life and queries -----------------------------------------------------------

KV_BUILTIN(F_SurfaceCreate) {
  const int32_t width = I(args, 0), height = I(args, 1);
  if (width == 0 || height == 0)
    VM_ThrowErrorText("Can't create a surface with either a width or height of 0");
  const int32_t id = Surface_Create(width, height, -1);
  // A negative id means no surface was made. The debugger is told nothing then, but the script
  // still receives the id and can test it.
  if (id >= 0) DebuggerLine("Create %ix%i surface (id %i)", width, height, id);
  result = double(id);
}

KV_BUILTIN(F_SurfaceCreateExt) {
  // Set before the throw, so the result holds a defined value when the error is raised.
  result = -1.0;
  (void)args;
  VM_ThrowErrorText("surface_create_ext() not supported");
}

KV_BUILTIN(F_SurfaceResize) {
  const int32_t id = I(args, 0), width = I(args, 1), height = I(args, 2);
  if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide)
    VM_ThrowErrorText("Invalid surface dimensions");
  // The application surface is not resized on the spot: the wanted size is only recorded, and the
  // 1.0 means the request was taken. A second call before it is picked up replaces the first.
  if (id == g_RunnerGlobals.applicationSurface) {
    g_ApplicationSurfaceResize = {true, width, height};
    result = 1.0;
    return;
  }
  if (!Surface_Exists(id)) VM_ThrowErrorText("Surface does not exist");
  if (!Surface_Resize(id, width, height)) return;
  DebuggerLine("Resize surface to %ix%i (id %i)", width, height, id);
  result = 1.0;
}

KV_BUILTIN(F_SurfaceFree) {
  (void)result;
  const int32_t id = I(args, 0);
  // Negative ids are ignored without an error, so a script may free a surface it never managed to
  // create.
  if (id < 0) return;
  // A surface on the target stack is still being drawn to, or will be again after a pop, so it
  // must come off the stack before it can be freed.
  if (Surface_IsOnTargetStack(id))
    VM_ThrowErrorText(
        "Surface in use via surface_set_target(). It can not be freed until it has been "
        "removed from the surface stack.");
  // Existence is tested before and after the free, so the debugger line appears only when this
  // call really removed the surface.
  const bool existed = Surface_Exists(id);
  Surface_Free(id, false);
  if (existed && !Surface_Exists(id)) DebuggerLine("Free surface (id %i)", id);
}

KV_BUILTIN(F_SurfaceExists) {
  result = Surface_Exists(I(args, 0)) ? 1.0 : 0.0;
}

KV_BUILTIN(F_SurfaceGetWidth) {
  result = double(Surface_GetWidth(I(args, 0)));
}

KV_BUILTIN(F_SurfaceGetHeight) {
  result = double(Surface_GetHeight(I(args, 0)));
}

KV_BUILTIN(F_SurfaceGetTexture) {
  const int32_t texture = Surface_GetTexture(I(args, 0));
  // The fields are written directly below, so whatever the result held before has to be released
  // first.
  RValue_Free(&result);
  result.kind = KIND_PTR;
  result.flags = 0;
  // The pointer field carries the texture's number, not an address: texture 5 becomes the pointer
  // value 5. Going through intptr_t keeps the sign, so -1 survives the trip.
  result.ptr = reinterpret_cast<void*>(intptr_t(texture));
}

KV_BUILTIN(F_SurfaceDepthDisable) {
  (void)result;
  // The script's flag says "disable" while the global says "enabled", so it is inverted here and
  // again in surface_get_depth_disable.
  g_SurfaceDepthEnabled = !VXGetBool(args, 0);
}

KV_BUILTIN(F_SurfaceGetDepthDisable) {
  (void)args;
  result = g_SurfaceDepthEnabled ? 0.0 : 1.0;
}

// ---- Targets ------------------------------------------------------------------------------

KV_BUILTIN(F_SurfaceSetTarget) {
  // Slot 0 is the ordinary target; the _ext form lets the script choose the slot. Failure is
  // returned as 0.0 and not thrown, and a successful push needs a matching surface_reset_target.
  result = Surface_PushTarget(0, I(args, 0)) ? 1.0 : 0.0;
}

KV_BUILTIN(F_SurfaceSetTargetExt) {
  const int32_t slot = I(args, 0), id = I(args, 1);
  result = Surface_PushTarget(slot, id) ? 1.0 : 0.0;
}

KV_BUILTIN(F_SurfaceResetTarget) {
  (void)args;
  result = Surface_PopTarget() ? 1.0 : 0.0;
}

KV_BUILTIN(F_SurfaceGetTarget) {
  (void)args;
  result = double(Surface_GetTarget());
}

KV_BUILTIN(F_SurfaceGetTargetExt) {
  result = double(Surface_GetTargetExt(I(args, 0)));
}

// ---- Drawing surfaces ---------------------------------------------------------------------

KV_BUILTIN(F_DrawSurface) {
  (void)result;
  const int32_t id = I(args, 0);
  RequireSurface(id);
  Surface_DrawSimple(id, N(args, 1), N(args, 2));
}

KV_BUILTIN(F_DrawSurfaceExt) {
  (void)result;
  const int32_t id = I(args, 0);
  RequireSurface(id);
  Surface_Draw(id, N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5), C(args, 6),
               N(args, 7));
}

KV_BUILTIN(F_DrawSurfaceStretched) {
  (void)result;
  const int32_t id = I(args, 0);
  RequireSurface(id);
  // The short form has no colour or alpha of its own: white leaves the surface's colours
  // unchanged, and the alpha is the current drawing alpha.
  Surface_DrawStretched(id, N(args, 1), N(args, 2), N(args, 3), N(args, 4), kWhite,
                        GR_Draw_GetAlpha());
}

KV_BUILTIN(F_DrawSurfaceStretchedExt) {
  (void)result;
  const int32_t id = I(args, 0);
  RequireSurface(id);
  Surface_DrawStretched(id, N(args, 1), N(args, 2), N(args, 3), N(args, 4), C(args, 5), N(args, 6));
}

KV_BUILTIN(F_DrawSurfacePart) {
  (void)result;
  // The id goes to Surface_DrawPart without RequireSurface, so no script error is raised here for
  // an unknown surface. The scales are fixed at 1, and the tint and alpha are those of the
  // stretched short form.
  Surface_DrawPart(I(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                   N(args, 6), 1.0f, 1.0f, kWhite, GR_Draw_GetAlpha());
}

KV_BUILTIN(F_DrawSurfacePartExt) {
  (void)result;
  Surface_DrawPart(I(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5),
                   N(args, 6), N(args, 7), N(args, 8), C(args, 9), N(args, 10));
}

KV_BUILTIN(F_DrawSurfaceGeneral) {
  (void)result;
  const int32_t id = I(args, 0);
  RequireSurface(id);
  // Arguments 10 to 13 are four separate colours and 14 is the alpha; the order has to follow
  // Surface_DrawGeneral exactly, as the neighbouring floats would be swapped without a compiler
  // error.
  Surface_DrawGeneral(id, N(args, 1), N(args, 2), N(args, 3), N(args, 4), N(args, 5), N(args, 6),
                      N(args, 7), N(args, 8), N(args, 9), C(args, 10), C(args, 11), C(args, 12),
                      C(args, 13), N(args, 14));
}

// Repeats the surface in both directions over the area from 0,0 to the room's width and height,
// which is why a running room is needed.
void DrawTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour,
               float alpha) {
  if (!g_RunRoom) return;
  RequireSurface(id);
  Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0, 0, float(g_RunRoom->width),
                    float(g_RunRoom->height), colour, alpha);
}

KV_BUILTIN(F_DrawSurfaceTiled) {
  (void)result;
  // Tested here as well as in DrawTiled, so that without a room the arguments are not even
  // converted and cannot raise an error.
  if (!g_RunRoom) return;
  DrawTiled(I(args, 0), N(args, 1), N(args, 2), 1.0f, 1.0f, kWhite, GR_Draw_GetAlpha());
}

KV_BUILTIN(F_DrawSurfaceTiledExt) {
  (void)result;
  if (!g_RunRoom) return;
  DrawTiled(I(args, 0), N(args, 1), N(args, 2), N(args, 3), N(args, 4), C(args, 5), N(args, 6));
}

// ---- Pixels, copies and saving ------------------------------------------------------------

uint32_t SurfacePixel(A a) {
  const int32_t id = I(a, 0), x = I(a, 1), y = I(a, 2);
  RequireSurface(id);
  uint8_t* block = GR_D3D_ReadTexturePixels(Surface_GetD3DTexture(id), x, y, 1, 1);
  // A failed read gives 0, which a script cannot tell from a fully transparent black pixel.
  if (!block) return 0;
  // The first byte becomes the lowest: 10 20 30 FF in hex gives 0xFF302010. Each byte is made
  // unsigned before shifting, since 0xFF shifted by 24 would not fit a signed int.
  const uint32_t pixel = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                         uint32_t(block[3]) << 24;
  KV_FREE(block);
  return pixel;
}

KV_BUILTIN(F_SurfaceGetPixelExt) {
  // All 32 bits are kept, alpha on top. The value stays unsigned, and a double holds it exactly,
  // so opaque pixels come out as large positive numbers.
  result = double(SurfacePixel(args));
}

KV_BUILTIN(F_SurfaceGetPixel) {
  // Drops the alpha byte: 0xFF302010 becomes 0x302010.
  result = double(SurfacePixel(args) & 0xFFFFFFu);
}

KV_BUILTIN(F_SurfaceCopy) {
  (void)result;
  const int32_t destination = I(args, 0), x = I(args, 1), y = I(args, 2), source = I(args, 3);
  RequireSurface(destination);
  RequireSurface(source);
  // The record is used without a null test on the next line, which relies on the RequireSurface
  // call for the source above.
  SurfaceRecord* s = Surface_Get(source);
  CopySurface(destination, x, y, source, 0, 0, s->width, s->height);
}

KV_BUILTIN(F_SurfaceCopyPart) {
  (void)result;
  const int32_t destination = I(args, 0), x = I(args, 1), y = I(args, 2), source = I(args, 3);
  const int32_t sx = I(args, 4), sy = I(args, 5), width = I(args, 6), height = I(args, 7);
  RequireSurface(destination);
  RequireSurface(source);
  // The rectangle is not clipped to either surface here; CopySurface only rejects a width or
  // height below 1.
  CopySurface(destination, x, y, source, sx, sy, width, height);
}

KV_BUILTIN(F_SurfaceSave) {
  (void)result;
  const int32_t id = I(args, 0);
  const char* name = VXGetString(args, 1);
  RequireSurface(id);
  SurfaceRecord* s = Surface_Get(id);
  SaveSurfaceRect(id, name, 0, 0, s->width, s->height);
}

KV_BUILTIN(F_SurfaceSavePart) {
  (void)result;
  const int32_t id = I(args, 0);
  const char* name = VXGetString(args, 1);
  const int32_t x = I(args, 2), y = I(args, 3), width = I(args, 4), height = I(args, 5);
  RequireSurface(id);
  SaveSurfaceRect(id, name, x, y, width, height);
}

KV_BUILTIN(F_ScreenSave) {
  (void)result;
  const char* name = VXGetString(args, 0);
  // Starts with the whole render area, which stands if no AppSurfaceRect hook is set; a hook can
  // narrow it to the part showing the application surface.
  int32_t left = 0, top = 0, right = g_RenderWidth, bottom = g_RenderHeight;
  Call(g_ScreenSaveHooks.AppSurfaceRect, &left, &top, &right, &bottom);
  // Right and bottom are exclusive: edges 100 and 740 give a width of 640.
  SaveScreenRect(name, left, top, right - left, bottom - top);
}

KV_BUILTIN(F_ScreenSavePart) {
  (void)result;
  const char* name = VXGetString(args, 0);
  // Held in 64 bits so that the sums and differences below cannot overflow, even with arguments
  // near the limits of int.
  int64_t x = I(args, 1), y = I(args, 2), width = I(args, 3), height = I(args, 4);
  // A negative start is cut off and not shifted: x = -10 with width 100 becomes x = 0 with width
  // 90. The width must change first, while x still has its old value.
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  const int32_t clientWidth = Ask(g_WindowOps.GetClientWidth, g_BackBufferWidth);
  const int32_t clientHeight = Ask(g_WindowOps.GetClientHeight, g_BackBufferHeight);
  // Cuts the rectangle at the client area's edge: with a client width of 800, x = 700 and width
  // 200 leave 100. At x = 900 the width becomes -100, which the test below turns away.
  width = std::min<int64_t>(width, clientWidth - x);
  height = std::min<int64_t>(height, clientHeight - y);
  if (width < 1 || height < 1) return;
  SaveScreenRect(name, int(x), int(y), int(width), int(height));
}

// ---- Hooks of other modules ----------------------------------------------------------------

bool BufferSurfaceExists(int32_t id) {
  return Surface_Exists(id);
}

// The outputs are written only when the surface exists; on false they keep their old values.
bool BufferSurfaceSize(int32_t id, int32_t* width, int32_t* height) {
  SurfaceRecord* s = Surface_Get(id);
  if (!s) return false;
  *width = s->width;
  *height = s->height;
  return true;
}

// The caller supplies the memory, with room for width * height * 4 bytes by the sizes
// BufferSurfaceSize reports: a 64 by 32 surface needs 8192. On false nothing has been written.
bool BufferSurfaceRead(int32_t id, uint8_t* out) {
  SurfaceRecord* s = Surface_Get(id);
  D3DTexture* texture = Surface_GetD3DTexture(id);
  if (!s || !texture) return false;
  uint8_t* block = GR_D3D_ReadTexturePixels(texture, 0, 0, s->width, s->height);
  if (!block) return false;
  std::copy(block, block + size_t(s->width) * size_t(s->height) * 4, out);
  KV_FREE(block);
  return true;
}

// Mirror of BufferSurfaceRead: in must hold the same number of bytes for the whole surface. A
// missing surface is passed over without an error, since the hook returns nothing.
void BufferSurfaceWrite(int32_t id, const uint8_t* in) {
  SurfaceRecord* s = Surface_Get(id);
  D3DTexture* texture = Surface_GetD3DTexture(id);
  if (s && texture) GR_D3D_WriteTexturePixels(in, texture, 0, 0, s->width, s->height);
}

uint32_t ReadPixelUnderRoomPosition(float x, float y) {
  return GR_ReadScreenPixelAt(x, y);
}

}  // namespace

// Gives code outside this file the same push as surface_set_target, on slot 0; it too has to be
// balanced by a pop.
bool Graphics_SurfaceSetTarget(int32_t id) {
  return Surface_PushTarget(0, id);
}

void Surface_RegisterBuiltins() {
  // The registrar runs while the game file's header is read: the application surface is
  // made at the game's window size until the game asks for another.
  if (g_GameHeader.header && g_GameHeader.windowWidth > 0 && g_GameHeader.windowHeight > 0) {
    // Width and height are replaced together, and only if both are positive; otherwise the earlier
    // sizes stay.
    g_RunnerGlobals.applicationSurfaceWidth = int32_t(g_GameHeader.windowWidth);
    g_RunnerGlobals.applicationSurfaceHeight = int32_t(g_GameHeader.windowHeight);
  }
  // The last number is the argument count. It has to cover the highest index the function reads:
  // surface_copy_part reads 0 to 7 and is entered with 8.
  Function_Add("surface_create", F_SurfaceCreate, 2);
  Function_Add("surface_create_ext", F_SurfaceCreateExt, 3);
  Function_Add("surface_resize", F_SurfaceResize, 3);
  Function_Add("surface_free", F_SurfaceFree, 1);
  Function_Add("surface_exists", F_SurfaceExists, 1);
  Function_Add("surface_get_width", F_SurfaceGetWidth, 1);
  Function_Add("surface_get_height", F_SurfaceGetHeight, 1);
  Function_Add("surface_get_texture", F_SurfaceGetTexture, 1);
  Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1);
  Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0);
  Function_Add("surface_set_target", F_SurfaceSetTarget, 1);
  Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2);
  Function_Add("surface_reset_target", F_SurfaceResetTarget, 0);
  Function_Add("surface_get_target", F_SurfaceGetTarget, 0);
  Function_Add("surface_get_target_ext", F_SurfaceGetTargetExt, 1);
  Function_Add("draw_surface", F_DrawSurface, 3);
  Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8);
  Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5);
  Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7);
  Function_Add("draw_surface_part", F_DrawSurfacePart, 7);
  Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11);
  Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15);
  Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3);
  Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7);
  Function_Add("surface_getpixel_ext", F_SurfaceGetPixelExt, 3);
  Function_Add("surface_getpixel", F_SurfaceGetPixel, 3);
  Function_Add("surface_copy", F_SurfaceCopy, 4);
  Function_Add("surface_copy_part", F_SurfaceCopyPart, 8);
  Function_Add("surface_save", F_SurfaceSave, 2);
  Function_Add("surface_save_part", F_SurfaceSavePart, 6);
  Function_Add("screen_save", F_ScreenSave, 1);
  Function_Add("screen_save_part", F_ScreenSavePart, 5);
}

void SurfaceBuiltins_RegisterModule() {
  // Only offers the registrar; the names reach the function table when the graphics built-ins call
  // it.
  Fill(g_GraphicsFamilies.SurfacesAndScreenSaving, Surface_RegisterBuiltins);
  // The buffers' render hooks start out with answers of their own (no surface), so these
  // are set, not filled.
  Buffer_RenderHooks.surfaceExists = BufferSurfaceExists;
  Buffer_RenderHooks.surfaceSize = BufferSurfaceSize;
  Buffer_RenderHooks.surfaceRead = BufferSurfaceRead;
  Buffer_RenderHooks.surfaceWrite = BufferSurfaceWrite;
  Fill(g_ResourceCountHooks.surfaces, Surface_Count);
  Fill(g_TextureRecordHooks.Surface_FreeAll, Surface_FreeAll);
  Fill(g_GraphicsReadPixel, ReadPixelUnderRoomPosition);
  Gif_RegisterHooks();
}

// Surfaces on the offscreen device: ids, the target stack and its messages, resizing,
// grabs and read-backs with their clipped parts, drawing through a surface, PNG saving
// checked by pngcheck and PIL, screen saving, copies and the buffers' surface hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "console_capture.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_textures.h"
#include "gfx/matrix_builtins.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "run/frame_hooks.h"
#include "run/runner_state.h"
#include "sprite/bitmap.h"
#include "sprite/graphics_pixels.h"
#include "surface_fixture.h"

namespace kvtest {
namespace {

// The words hold red in the low byte and alpha in the high one, so opaque blue is 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kHalfRed = 0x800000FFu;

// Pixel i of a w x h test pattern: every pixel different, alpha opaque.
uint32_t Pattern(int x, int y) {
  // Pixel (1, 2) has red 25, green 47 and blue 3, giving 0xFF032F19. Keep x and y at 12 or below:
  // x = 13 makes red 265, which spills into the green byte.
  return 0xFF000000u | uint32_t(x * 20 + 5) | uint32_t(y * 20 + 7) << 8 | uint32_t(x + y) << 16;
}
std::vector<uint32_t> PatternPixels(int w, int h) {
  std::vector<uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(Pattern(x, y));
  return p;
}

// The two messages differ only in their first letter. This one means the stack of entries is full;
// the lower-case one below means the render target levels ran out first.
const char* kStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each "
    "surface_set_target().";
const char* kLevelsFull =
    "surface stack is full - ensure surface_reset_target() is called for each "
    "surface_set_target().";

// A freed id is not handed out again: with a and b taken and a freed, the next surface gets b + 1.
// A script still holding the old id therefore cannot reach a newer surface by mistake.
TEST_F(SurfaceTest, IdsOnlyMoveForward) {
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(4, 4, -1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a + 1);
  Surface_Free(a, false);
  EXPECT_FALSE(Surface_Exists(a));
  EXPECT_EQ(Surface_Create(4, 4, -1), b + 1);
  // Two remain: b and the surface created after a was freed.
  EXPECT_EQ(Surface_Count(), 2);
  EXPECT_EQ(Surface_GetWidth(123456), -1);
  EXPECT_EQ(Surface_GetTexture(123456), -1);
}

TEST_F(SurfaceTest, CreateAndResizeRefuseBadSizes) {
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("surface_create", {RValue(0), RValue(4)});
            }),
            "Can't create a surface with either a width or height of 0");
  // A negative size answers -1 as an ordinary result, while a zero size above raises an error.
  EXPECT_EQ(Num(CallBuiltin("surface_create", {RValue(-3), RValue(4)})), -1);
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("surface_create_ext", {RValue(1), RValue(1), RValue(0)});
            }),
            "surface_create_ext() not supported");
  const double id = Num(CallBuiltin("surface_create", {RValue(4), RValue(4)}));
  struct Case {
    int width, height;
    const char* error;
  };
  // The cases share one surface and run in order, so the 6 x 3 read after the loop is the size set
  // by the last one.
  for (const Case& c :
       {Case{8193, 1, "Invalid surface dimensions"}, Case{0, 4, "Invalid surface dimensions"},
        Case{4, -1, "Invalid surface dimensions"}, Case{8192, 1, ""}, Case{6, 3, ""}}) {
    RValue result;
    const std::string error = ErrorOf([&] {
      result = CallBuiltin("surface_resize", {RValue(id), RValue(c.width), RValue(c.height)});
    });
    EXPECT_EQ(error, c.error) << c.width << " x " << c.height;
    if (!*c.error) {
      EXPECT_EQ(Num(result), 1);
    }
  }
  EXPECT_EQ(Num(CallBuiltin("surface_get_width", {RValue(id)})), 6);
  EXPECT_EQ(Num(CallBuiltin("surface_get_height", {RValue(id)})), 3);
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("surface_resize", {RValue(9999), RValue(2), RValue(2)});
            }),
            "Surface does not exist");
}

// Kept at file scope because the hook is a plain function pointer and cannot carry a captured
// variable.
std::vector<std::string> g_DebuggerLines;
void KeepDebuggerLine(int kind, const char* line) {
  g_DebuggerLines.push_back(std::to_string(kind) + " " + line);
}

// The lines need both g_NewerRuntime set and a debugByte of 0. The loop tries the flag both ways
// with the byte at 0, and the tail tries the byte at 1 with the flag set.
TEST_F(SurfaceTest, NewerGameFilesTellTheDebuggerAboutSurfaceLives) {
  auto* saved = g_FrameHooks.DebugOutputLine;
  const uint8_t savedDebugByte = g_GameHeader.debugByte;
  g_FrameHooks.DebugOutputLine = KeepDebuggerLine;
  EnsureBuiltins("draw_texture_flush", MatrixGpu_RegisterBuiltins);
  g_GameHeader.debugByte = 0;  // the game file leaves the debugger's output on
  for (bool newer : {true, false}) {
    g_DebuggerLines.clear();
    g_NewerRuntime = newer;
    const double id = Num(CallBuiltin("surface_create", {RValue(3), RValue(2)}));
    CallBuiltin("surface_resize", {RValue(id), RValue(5), RValue(4)});
    // Freed inside the loop, so the second pass creates its own surface. The id is taken from the
    // result because the expected text contains it.
    CallBuiltin("surface_free", {RValue(id)});
    CallBuiltin("draw_texture_flush", {});
    const std::string n = std::to_string(int(id));
    if (newer) {
      EXPECT_EQ(g_DebuggerLines,
                (std::vector<std::string>{
                    "4 Create 3x2 surface (id " + n + ")", "4 Resize surface to 5x4 (id " + n + ")",
                    "4 Free surface (id " + n + ")", "4 Flushed all textures"}));
    } else {
      EXPECT_TRUE(g_DebuggerLines.empty());
    }
  }
  // The flag alone is not enough: with debugByte at 1, creating and freeing must stay silent.
  g_NewerRuntime = true;
  g_GameHeader.debugByte = 1;
  g_DebuggerLines.clear();
  CallBuiltin("surface_free", {RValue(Num(CallBuiltin("surface_create", {RValue(3), RValue(2)})))});
  EXPECT_TRUE(g_DebuggerLines.empty());
  // The header, the flag and the hook are globals, and a hook left in place would go on collecting
  // lines in later tests.
  g_GameHeader.debugByte = savedDebugByte;
  g_NewerRuntime = false;
  g_FrameHooks.DebugOutputLine = saved;
}

TEST_F(SurfaceTest, TheApplicationSurfaceKeepsItsSize) {
  // The whole struct is saved, because creating the application surface also rewrites the recorded
  // width and height.
  RunnerGlobals saved = g_RunnerGlobals;
  const int32_t id = Surface_Create(8, 6, -1);
  g_RunnerGlobals.applicationSurface = id;
  // Passing an existing id as the third argument rebuilds that surface under the same id. As it is
  // the application surface, its new size is recorded in the globals too.
  ASSERT_EQ(Surface_Create(10, 12, id), id);
  EXPECT_EQ(g_RunnerGlobals.applicationSurfaceWidth, 10);
  EXPECT_EQ(g_RunnerGlobals.applicationSurfaceHeight, 12);
  // surface_resize only records the size for the next frame.
  EXPECT_EQ(Num(CallBuiltin("surface_resize", {RValue(id), RValue(20), RValue(30)})), 1);
  EXPECT_TRUE(g_ApplicationSurfaceResize.pending);
  EXPECT_EQ(g_ApplicationSurfaceResize.width, 20);
  EXPECT_EQ(Surface_GetWidth(id), 10);
  // Not freed without force; a failed creation leaves it 1 x 1 and gone.
  Surface_Free(id, false);
  EXPECT_TRUE(Surface_Exists(id));
  EXPECT_EQ(Surface_Create(-5, 4, id), -1);
  EXPECT_FALSE(Surface_Exists(id));
  EXPECT_EQ(Surface_GetWidth(id), 1);
  EXPECT_EQ(Surface_GetHeight(id), 1);
  Surface_FreeAll();
  EXPECT_EQ(g_RunnerGlobals.applicationSurface, kApplicationSurfaceNone);
  // The pending resize lives outside g_RunnerGlobals, so restoring that struct would not clear it
  // and a later frame could still see it.
  g_ApplicationSurfaceResize = {};
  g_RunnerGlobals = saved;
}

TEST_F(SurfaceTest, EightNestedTargetsThenTheLevelsAreFull) {
  std::vector<int32_t> ids;
  // Nine surfaces for eight levels, so that the last push is the one that fails.
  for (int i = 0; i < 9; ++i) ids.push_back(Surface_Create(4, 4, -1));
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(Surface_PushTarget(0, ids[size_t(i)])) << i;
    EXPECT_EQ(Surface_GetTarget(), ids[size_t(i)]);
  }
  EXPECT_EQ(g_RenderTargetLevel, 8);
  // The ninth push stores its entry before it finds no level free. That is why the depth becomes 9
  // while the level stays at 8 and the target stays ids[7].
  EXPECT_EQ(ErrorOf([&] { Surface_PushTarget(0, ids[8]); }), kLevelsFull);
  // The entry stays; its reset changes no target and no level.
  EXPECT_EQ(Surface_StackDepth(), 9);
  EXPECT_EQ(Surface_GetTarget(), ids[7]);
  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_RenderTargetLevel, 8);
  // The pops run in reverse order, each uncovering the target pushed before it, until -1 stands
  // for the screen.
  for (int i = 7; i >= 0; --i) {
    EXPECT_EQ(Surface_GetTarget(), ids[size_t(i)]);
    EXPECT_TRUE(Surface_PopTarget());
  }
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(g_RenderTargetLevel, 0);
  EXPECT_EQ(g_RenderTargetLevels[0].colour[0], ScreenRenderTarget);
  EXPECT_EQ(ErrorOf([] { Surface_PopTarget(); }),
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
}

TEST_F(SurfaceTest, SeventeenEntriesOfOneTargetThenTheStackIsFull) {
  const int32_t a = Surface_Create(4, 4, -1);
  // Pushing the target already in use takes an entry but no new level. That lets this loop fill
  // the stack of entries while the level stays at 1, well short of the level limit.
  for (int i = 0; i < kSurfaceStackCapacity; ++i) ASSERT_TRUE(Surface_PushTarget(0, a)) << i;
  EXPECT_EQ(g_RenderTargetLevel, 1);
  EXPECT_EQ(ErrorOf([&] { Surface_PushTarget(0, a); }), kStackFull);
  // Unlike a push refused for want of a level, this one leaves no entry behind, so as many pops as
  // successful pushes empty the stack.
  EXPECT_EQ(Surface_StackDepth(), kSurfaceStackCapacity);
  for (int i = 0; i < kSurfaceStackCapacity; ++i) ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_RenderTargetLevel, 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(ErrorOf([] { Surface_PushTarget(0, 424242); }),
            "Trying to set a surface target that does not exist.");
}

TEST_F(SurfaceTest, ExtraSlotsComeBackWithTheNextReset) {
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, a));
  // An extra slot changes the current level in place and adds no entry, so the depth stays at 1
  // and one reset undoes both surfaces.
  EXPECT_EQ(Num(CallBuiltin("surface_set_target_ext", {RValue(1), RValue(b)})), 1);
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Num(CallBuiltin("surface_get_target_ext", {RValue(1)})), b);
  EXPECT_EQ(Num(CallBuiltin("surface_get_target_ext", {RValue(4)})), -1);
  EXPECT_EQ(g_RenderTargetLevels[1].colour[1], Surface_GetD3DTexture(b));
  EXPECT_EQ(Num(CallBuiltin("surface_reset_target", {})), 1);
  EXPECT_EQ(Surface_GetTargetExt(1), -1);
  // The screen's level must not inherit the extra slot, or later drawing would still write to b.
  EXPECT_EQ(g_RenderTargetLevels[0].colour[1], nullptr);
  EXPECT_EQ(g_RenderTargetLevel, 0);
}

TEST_F(SurfaceTest, AnEntryWithoutALevelLowersNone) {
  // The second entry sets the target it already has, then a slot beside it changes: its
  // reset puts the slot back and leaves the first entry's level in place.
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, a));
  ASSERT_TRUE(Surface_PushTarget(0, a));
  ASSERT_TRUE(Surface_PushTarget(1, b));
  // Two entries share one level here, so a pop cannot simply lower the level each time; it has to
  // know whether its own entry raised it.
  EXPECT_EQ(g_RenderTargetLevel, 1);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_RenderTargetLevel, 1);
  EXPECT_EQ(Surface_GetTarget(), a);
  EXPECT_EQ(Surface_GetTargetExt(1), -1);
  // The ids and the textures held by the level are checked separately, because restoring one does
  // not prove the other was restored.
  EXPECT_EQ(g_RenderTargetLevels[1].colour[0], Surface_GetD3DTexture(a));
  EXPECT_EQ(g_RenderTargetLevels[1].colour[1], nullptr);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(g_RenderTargetLevel, 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
}

TEST_F(SurfaceTest, StackedSurfacesAreNeitherResizedNorFreed) {
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, a));
  ASSERT_TRUE(Surface_PushTarget(0, b));
  // Surface a lies beneath b, so the guard has to search the whole stack and not just look at the
  // current target.
  for (int32_t id : {a, b}) {
    EXPECT_EQ(ErrorOf([&] {
                CallBuiltin("surface_resize", {RValue(id), RValue(8), RValue(8)});
              }),
              "Surface in use via surface_set_target(). It can not be resized until it has been "
              "removed from the surface stack.");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_free", {RValue(id)}); }),
              "Surface in use via surface_set_target(). It can not be freed until it has been "
              "removed from the surface stack.");
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), 4);
  }
  Surface_PopTarget();
  Surface_PopTarget();
  // Once both entries are popped, the same call that raised an error above goes through.
  CallBuiltin("surface_free", {RValue(b)});
  EXPECT_FALSE(Surface_Exists(b));
  CallBuiltin("surface_free", {RValue(-1)});
}

TEST_F(SurfaceTest, GrabOutsideTheSurfaceKeepsZeros) {
  const int32_t id = SurfaceWith(2, 2, PatternPixels(2, 2));
  DebugConsoleCapture console;
  // The grab starts two pixels up and left of a 2 x 2 surface, so bitmap pixel (2, 2) is surface
  // pixel (0, 0) and (3, 3) is (1, 1). The other twelve pixels stay zero, and the bitmap keeps the
  // requested 4 x 4 size.
  TBitmap* bitmap = Surface_GrabBitmap(id, -2, -2, 4, 4);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_NE(console.text().find(
                "Trying to grab data from outside surface bounds: x = -2, y = -2, w = 4, h = 4"),
            std::string::npos);
  EXPECT_EQ(bitmap->GetWidth(), 4);
  EXPECT_EQ(bitmap->GetHeight(), 4);
  EXPECT_EQ(bitmap->GetPixelFormat(), kBitmap32Bit);
  for (int y = 0; y < 4; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->GetScanLine(y, &row, &stride);
    for (int x = 0; x < 4; ++x) {
      uint32_t p;
      std::memcpy(&p, row + x * 4, 4);
      EXPECT_EQ(p, x >= 2 && y >= 2 ? Pattern(x - 2, y - 2) : 0u) << x << "," << y;
    }
  }
  // The grabbed bitmap belongs to the caller.
  delete bitmap;
  EXPECT_EQ(Surface_GrabBitmap(id, 0, 0, 0, 2), nullptr);
  EXPECT_EQ(Surface_GrabBitmap(99999, 0, 0, 1, 1), nullptr);
}

TEST_F(SurfaceTest, ReadBackClipsToTheTexture) {
  const int32_t id = SurfaceWith(10, 10, PatternPixels(10, 10));
  D3DTexture* t = Surface_GetD3DTexture(id);
  struct Case {
    int x, y, w, h;
    bool null;
  };
  // A rectangle that partly overlaps the texture is read with zeros outside it; one with no
  // overlap or no area gives null. Starting at -4 with width 4 covers columns -4 to -1 and so
  // misses the texture entirely.
  for (const Case& c : {Case{-2, -2, 4, 4, false}, Case{8, 8, 4, 4, false}, Case{3, 4, 2, 3, false},
                        Case{10, 0, 1, 1, true}, Case{-4, 0, 4, 4, true}, Case{0, 0, 0, 3, true}}) {
    uint8_t* block = GR_D3D_ReadTexturePixels(t, c.x, c.y, c.w, c.h);
    ASSERT_EQ(block == nullptr, c.null) << c.x << "," << c.y;
    if (!block) continue;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int sx = c.x + x, sy = c.y + y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 10 && sy < 10;
        uint32_t p;
        // Rows are c.w pixels apart even when part of the rectangle was clipped. For the case at
        // (8, 8), block pixel (1, 1) is texture pixel (9, 9), at index 5.
        std::memcpy(&p, block + (y * c.w + x) * 4, 4);
        EXPECT_EQ(p, inside ? Pattern(sx, sy) : 0u) << c.x << "," << c.y << " at " << x << "," << y;
      }
    // The block is the caller's and is released with KV_FREE, not free or delete.
    KV_FREE(block);
  }
}

TEST_F(SurfaceTest, DrawingIntoASurfaceAndBackOntoTheScreenKeepsItsPixels) {
  const int32_t id = Num(CallBuiltin("surface_create", {RValue(8), RValue(8)}));
  EXPECT_EQ(Num(CallBuiltin("surface_set_target", {RValue(id)})), 1);
  GR_Draw_Clear(kBlue);
  GR_Draw_SetColour(0xFF0000FFu);
  GR_Draw_SetAlpha(1.0f);
  GR_Draw_Rectangle(2, 2, 5, 5, false);
  EXPECT_EQ(Num(CallBuiltin("surface_reset_target", {})), 1);
  const std::vector<uint32_t> surface = Pixels(id);
  ASSERT_EQ(surface.size(), 64u);
  EXPECT_EQ(surface[0], kBlue);
  // Pixel (3, 3) lies well inside the rectangle, so the check does not depend on how its edges are
  // rounded.
  EXPECT_EQ(surface[3 * 8 + 3], kRed);
  // The screen is cleared to black first, so the blue and red read back below can only have come
  // from draw_surface.
  GR_Draw_Clear(0xFF000000u);
  CallBuiltin("draw_surface", {RValue(id), RValue(20), RValue(10)});
  std::vector<uint32_t> screen(64);
  ASSERT_TRUE(GR_D3D_ReadScreenPixels(20, 10, 8, 8, screen.data()));
  // Whole words are compared, so position, colour and alpha must all survive the trip.
  EXPECT_EQ(screen, surface);
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("draw_surface", {RValue(5555), RValue(0), RValue(0)});
            }),
            "Trying to use non-existing surface.");
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("draw_surface_part", {RValue(5555), RValue(0), RValue(0), RValue(1),
                                                RValue(1), RValue(0), RValue(0)});
            }),
            "Trying to use non-existing surface.");
}

TEST_F(SurfaceTest, StretchedDrawingScalesByTheSurfaceSize) {
  const int32_t id = SurfaceWith(1, 1, {kGreen});
  struct Case {
    float x, y, w, h;
    bool drawn;
  };
  // The surface is 1 x 1, so the wanted size is also the scale: 3 x 2 at (4, 3) covers columns 4
  // to 6 and rows 3 and 4. A zero width or a negative height draws nothing, not a mirrored image.
  for (const Case& c :
       {Case{4, 3, 3, 2, true}, Case{4, 3, 0, 2, false}, Case{4, 3, 3, -1, false}}) {
    GR_Draw_Clear(0xFF000000u);
    CallBuiltin("draw_surface_stretched",
                {RValue(id), RValue(c.x), RValue(c.y), RValue(c.w), RValue(c.h)});
    std::vector<uint32_t> screen(10 * 8);
    ASSERT_TRUE(GR_D3D_ReadScreenPixels(0, 0, 10, 8, screen.data()));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = c.drawn && x >= 4 && x < 7 && y >= 3 && y < 5;
        ASSERT_EQ(screen[size_t(y * 10 + x)], inside ? kGreen : 0xFF000000u)
            << c.w << " x " << c.h << " at " << x << "," << y;
      }
  }
}

TEST_F(SurfaceTest, DrawGetPixelReadsTheScreenUnderAPosition) {
  GR_Draw_Clear(0x80336699u);
  // Fractional positions are accepted, and the alpha byte comes back with the colour.
  EXPECT_EQ(Graphics_ReadPixel(3.7f, 2.2f), 0x80336699u);
  // A position beyond the right edge answers 0.
  EXPECT_EQ(Graphics_ReadPixel(float(Width() + 5), 0.0f), 0u);
}

TEST_F(SurfaceTest, PixelQueriesAndTheDepthSwitch) {
  const int32_t id = SurfaceWith(2, 1, {0x80112233u, kGreen});
  // The _ext form returns the full word, which a double holds exactly. The plain form below drops
  // the alpha, turning 0x80112233 into 0x112233.
  EXPECT_EQ(Num(CallBuiltin("surface_getpixel_ext", {RValue(id), RValue(0), RValue(0)})),
            double(0x80112233u));
  EXPECT_EQ(Num(CallBuiltin("surface_getpixel", {RValue(id), RValue(0), RValue(0)})),
            double(0x112233u));
  EXPECT_EQ(Num(CallBuiltin("surface_getpixel", {RValue(id), RValue(5), RValue(0)})), 0);
  EXPECT_EQ(Num(CallBuiltin("surface_get_depth_disable", {})), 0);
  CallBuiltin("surface_depth_disable", {RValue(true)});
  EXPECT_EQ(Num(CallBuiltin("surface_get_depth_disable", {})), 1);
  // Switched back because the setting is not tied to this surface and would carry over.
  CallBuiltin("surface_depth_disable", {RValue(false)});
  const RValue texture = CallBuiltin("surface_get_texture", {RValue(id)});
  // The mask strips any flag bits from the kind, so only the type itself is compared.
  EXPECT_EQ(texture.kind & KIND_MASK, KIND_PTR);
  EXPECT_EQ(intptr_t(texture.ptr), Surface_GetTexture(id));
}

TEST_F(SurfaceTest, SurfaceSaveWritesAValidPngOfExactlyItsPixels) {
  // pngcheck is a separate program, so the test is skipped where it is not installed.
  if (std::system("command -v pngcheck > /dev/null") != 0) GTEST_SKIP() << "no pngcheck";
  std::vector<uint32_t> pixels = PatternPixels(5, 3);
  // A half-transparent pixel in the top right corner shows that alpha is saved as it is and that
  // red is not scaled by it.
  pixels[4] = kHalfRed;
  const int32_t id = SurfaceWith(5, 3, pixels);
  CallBuiltin("surface_save", {RValue(id), RValue("shots/whole.png")});
  // Nothing here creates the "shots" folder, so the save has to.
  ASSERT_TRUE(Exists("shots/whole.png"));
  EXPECT_EQ(std::system(("pngcheck -q '" + Path("shots/whole.png") + "'").c_str()), 0);
  EXPECT_EQ(PilPixels(Path("shots/whole.png")), pixels);
  CallBuiltin("surface_save_part",
              {RValue(id), RValue("part.png"), RValue(3), RValue(1), RValue(4), RValue(4)});
  const std::vector<uint32_t> part = PilPixels(Path("part.png"));
  // The part keeps its requested 4 x 4 size although it reaches past the 5 x 3 surface. From (3,
  // 1) the columns 3 and 4 exist, so part[2], which would be column 5, is transparent zero.
  ASSERT_EQ(part.size(), 16u);
  EXPECT_EQ(part[0], Pattern(3, 1));
  EXPECT_EQ(part[1], Pattern(4, 1));
  EXPECT_EQ(part[2], 0u);
  EXPECT_EQ(part[15], 0u);
}

TEST_F(SurfaceTest, ScreenSaveIsOpaqueAndKeepsRedRed) {
  GR_Draw_Clear(0x000000FFu);  // red with no alpha
  CallBuiltin("screen_save", {RValue("screen.png")});
  const std::vector<uint32_t> pixels = PilPixels(Path("screen.png"));
  ASSERT_EQ(pixels.size(), size_t(Width()) * size_t(Height()));
  // The screen was cleared with alpha 0, yet each saved pixel must have alpha 255 with red still
  // in the red channel.
  for (uint32_t p : pixels) ASSERT_EQ(p, kRed);
  struct Case {
    int x, y, w, h;
    const char* size;  // "" when no file is written
  };
  // Screen parts are cut to the visible area, where surface parts are padded. From x = -10 a width
  // of 20 leaves 10, and from Width() - 3 a width of 10 leaves 3.
  for (const Case& c : {Case{-10, 0, 20, 5, "10 5\n"}, Case{Width() - 3, 2, 10, 10, "3 10\n"},
                        Case{Width(), 0, 5, 5, ""}, Case{0, -20, 5, 10, ""}}) {
    // Removed before each case, or a file from the previous one would pass for this one's.
    std::filesystem::remove(Path("part.png"));
    CallBuiltin("screen_save_part",
                {RValue("part.png"), RValue(c.x), RValue(c.y), RValue(c.w), RValue(c.h)});
    EXPECT_EQ(Exists("part.png"), *c.size != 0) << c.x << "," << c.y;
    if (*c.size) {
      EXPECT_EQ(PilSize(Path("part.png")), c.size);
    }
  }
}

TEST_F(SurfaceTest, PngFilesAreWrittenWholeOrNotAtAll) {
  const std::vector<uint32_t> pixels = PatternPixels(3, 3);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  // None of the three folders exists yet; the writer creates them on the way.
  EXPECT_TRUE(write_png_file("a/b/c/new.png", bytes, 3, 3));
  EXPECT_EQ(PilPixels(Path("a/b/c/new.png")), pixels);
  // A folder in the way of the name: nothing is written and nothing is left beside it.
  std::FILE* f = std::fopen(Path("blocker").c_str(), "wb");
  std::fclose(f);
  // "blocker" is a plain file, so no path can lead through it.
  EXPECT_FALSE(write_png_file("blocker/inside.png", bytes, 3, 3));
  // A folder under the very name: the finished file cannot take its place.
  std::filesystem::create_directory(Path("taken.png"));
  EXPECT_FALSE(write_png_file("taken.png", bytes, 3, 3));
  EXPECT_TRUE(std::filesystem::is_directory(Path("taken.png")));
  EXPECT_FALSE(write_png_file("x.png", bytes, 0, 3));
  EXPECT_FALSE(Exists("x.png"));
  // Counting the entries catches a partly written or temporary file left in the save folder by the
  // failed writes.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) entries += e.exists();
  EXPECT_EQ(entries, 3);  // "a", "blocker" and "taken.png"
  // A name outside the save area is refused.
  EXPECT_FALSE(write_png_file("../escape.png", bytes, 3, 3));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/../escape.png"));
}

TEST_F(SurfaceTest, CopyReplacesTheDestinationRectangle) {
  // One half-transparent and one fully transparent pixel tell a copy from a blend: blended over
  // blue, source[5] would leave blue, but the copy must leave 0.
  std::vector<uint32_t> source = PatternPixels(3, 2);
  source[0] = kHalfRed;
  source[5] = 0x00000000u;
  const int32_t from = SurfaceWith(3, 2, source);
  const int32_t to = SurfaceWith(6, 4, std::vector<uint32_t>(24, kBlue));
  CallBuiltin("surface_copy", {RValue(to), RValue(2), RValue(1), RValue(from)});
  std::vector<uint32_t> out = Pixels(to);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      // Destination (2, 1) takes source[0] and (4, 2) takes source[5]; pixels outside the 3 x 2
      // rectangle stay blue.
      EXPECT_EQ(out[size_t(y * 6 + x)], inside ? source[size_t((y - 1) * 3 + x - 2)] : kBlue)
          << x << "," << y;
    }
  // The 2 x 1 part starts at (1, 1) in a source three pixels wide, so it covers source[4] and
  // source[5].
  CallBuiltin("surface_copy_part", {RValue(to), RValue(0), RValue(0), RValue(from), RValue(1),
                                    RValue(1), RValue(2), RValue(1)});
  out = Pixels(to);
  EXPECT_EQ(out[0], source[4]);
  EXPECT_EQ(out[1], source[5]);
  EXPECT_EQ(out[2], kBlue);
  // A copy must leave the target stack and the level as it found them, or later drawing would land
  // in the destination.
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(g_RenderTargetLevel, 0);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("surface_copy", {RValue(777), RValue(0), RValue(0), RValue(from)});
            }),
            "Trying to use non-existing surface.");
}

TEST_F(SurfaceTest, BuffersReadAndWriteSurfaces) {
  EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
  const std::vector<uint32_t> pixels = {kRed, kGreen, kBlue, kHalfRed};
  const int32_t id = SurfaceWith(2, 2, pixels);
  // Four pixels of four bytes each need 16 bytes.
  const double buffer = Num(CallBuiltin("buffer_create", {RValue(16), RValue(1), RValue(1)}));
  CallBuiltin("buffer_get_surface", {RValue(buffer), RValue(id), RValue(0)});
  IBuffer* b = Buffer_Get(int32_t(buffer));
  ASSERT_NE(b, nullptr);
  ASSERT_GE(b->size, 16);
  EXPECT_EQ(std::memcmp(b->data, pixels.data(), 16), 0);
  // The order is reversed so that a write which did nothing could not pass: the surface still
  // holds the original order.
  const uint32_t swapped[4] = {kHalfRed, kBlue, kGreen, kRed};
  // This writes straight into the buffer's own storage, which the next call then uploads; the size
  // check above makes room for 16 bytes certain.
  std::memcpy(b->data, swapped, 16);
  CallBuiltin("buffer_set_surface", {RValue(buffer), RValue(id), RValue(0)});
  EXPECT_EQ(Pixels(id), std::vector<uint32_t>(swapped, swapped + 4));
  // The surface fixture's clean-up frees surfaces, not buffers, so the test deletes its own.
  CallBuiltin("buffer_delete", {RValue(buffer)});
}

}  // namespace
}  // namespace kvtest

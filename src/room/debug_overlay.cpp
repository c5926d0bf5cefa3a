// The debug overlay and its timing markers.
#include "room/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/options.h"
#include "core/hook.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/gfx_hooks.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "platform/clock/frame_clock.h"
#include "run/frame_hooks.h"
#include "run/global_variables.h"
#include "run/misc_builtins.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/builtin_images.h"
#include "sprite/font.h"
#include "sprite/window_ops.h"

// Stays at 0 until a frame of measurable length has ended.
float g_FpsReal = 0;
float g_DebugFontLineSpacing = 0;
DebugOverlayHooks g_DebugOverlayHooks;

namespace {

// One frame's timing. The first `used` markers are in the order they were begun, and `open` points
// into that same array, so the structure must not be copied while markers are open.
struct Timing {
  TimingMarker markers[kTimingMarkerCount];
  int32_t used = 0;
  // Open markers, innermost on top; a begin that found no free marker pushes null so that
  // its end closes nothing else. Begins past the stack's capacity are only counted.
  TimingMarker* open[kTimingMarkerCount] = {};
  int32_t depth = 0;
  // Goes above 0 only while the stack is full. Ends use up this count before they pop anything.
  int32_t beyond = 0;
  // False between DebugOverlay_Draw and the next begin, which then starts a new frame by itself.
  bool frameOpen = false;
  uint64_t frameStart = 0;
};
Timing g_timing;

// With this span a frame of 16667 microseconds fills a quarter of the width, which is the distance
// between the white lines in DrawBars.
constexpr float kBarSpan = 66666.664f;  // microseconds across the display (1/15 s)
constexpr int32_t kTextBuffer = 2048;
// Characters outside this range have no glyph to draw. Space and tab are handled apart from it and
// only move the pen.
constexpr int32_t kFirstDrawn = 33, kLastDrawn = 136;

// The two tap sequences: seven cells to open the header, eight to show its toggles.
constexpr TapCell kOpenHeader[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1},
                                    {0, 0, 1}, {4, 4, 1}, {5, 5, 1}};
constexpr TapCell kShowToggles[8] = {{0, 0, 1}, {9, 0, 1}, {0, 0, 1}, {9, 0, 1},
                                     {4, 4, 1}, {5, 5, 1}, {4, 4, 1}, {5, 5, 1}};
// Both sequences share this step. HandleInput watches one at a time: the first while the header is
// hidden, the second while the header is open without its toggles.
int32_t g_tapStep = 0;

// Saved while the overlay draws.
struct Saved {
  // Filled by DebugOverlay_BeginDraw and written back by DebugOverlay_EndDraw. There is one copy,
  // so those two calls must come in pairs and must not nest.
  uint32_t zEnable, cull, lighting, fog;
  Matrix44 view, projection;
};
Saved g_saved;

uint64_t Now() {
  return uint64_t(FrameClock_Now());
}

// A quad as two triangles: TL, TR, BR, BR, BL, TL.
template <typename V>
void PutQuad(V* q, const V& tl, const V& tr, const V& br, const V& bl) {
  q[0] = tl;
  q[1] = tr;
  q[2] = br;
  q[3] = br;
  q[4] = bl;
  q[5] = tl;
}

// Untextured shapes sample the white texture, as primitives do.
D3DTexture* Untextured() {
  return GR_Texture_GetD3DTexture(g_WhiteTextureId);
}

// Each glyph takes four bytes: its left and top in the font texture, then its width and height.
// The table starts at character 32, so "@" (64) is found at byte 128. A smaller code would wrap
// around the unsigned subtraction, so callers filter first.
const uint8_t* Glyph(uint32_t c) {
  return &kDebugFontGlyphs[(c - 32) * 4];
}

// At least 1, because the tap grid, the overlay's matrices and the mouse scaling divide by it.
int32_t DisplayWidth() {
  return std::max(g_DisplayWidth, 1);
}
int32_t DisplayHeight() {
  return std::max(g_DisplayHeight, 1);
}

// The text of the debug font from the pen (trunc x, trunc y); answers the pen's travel.
int32_t DrawString(float x, float y, uint32_t colour, const char* text) {
  const int32_t n = int32_t(std::strlen(text));
  float pen = std::trunc(x);
  const float start = pen, top = std::trunc(y);
  // Reserves one quad for each character, the most the text can need. For empty text or a failed
  // allocation v is null, and the loop still runs to work out the travel.
  BatchTexturedVertex* v = n > 0 ? static_cast<BatchTexturedVertex*>(GR_VertexBuilder_Alloc(
                                       kPrimTriangleList, DebugFont_Texture(), 24, n * 6))
                                 : nullptr;
  int32_t drawn = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = uint8_t(text[i]);
    if (c == '\t') {
      // Tab stops are multiples of 64 on the display, not counted from the start of the text. A
      // pen at 10 moves to 64, and one already at 64 moves on to 128.
      pen = std::floor(pen / 64.0f) * 64.0f + 64.0f;
      continue;
    }
    if (c == ' ') {
      pen += float(Glyph(32)[2]);
      continue;
    }
    // Such characters are dropped without moving the pen.
    if (c < kFirstDrawn || c > kLastDrawn) continue;
    const uint8_t* g = Glyph(c);
    const float w = g[2], h = g[3];
    if (v) {
      // The divisors 256 and 128 turn the glyph's texel position into texture coordinates from 0
      // to 1.
      const float s0 = g[0] / 256.0f, t0 = g[1] / 128.0f, s1 = (g[0] + g[2]) / 256.0f,
                  t1 = (g[1] + g[3]) / 128.0f;
      // Indexing by `drawn` rather than by i packs the quads at the front, which lets the unused
      // tail be returned in one piece below.
      PutQuad(v + drawn * 6, BatchTexturedVertex{s0, t0, colour, pen, top, 0.7f},
              BatchTexturedVertex{s1, t0, colour, pen + w, top, 0.7f},
              BatchTexturedVertex{s1, t1, colour, pen + w, top + h, 0.7f},
              BatchTexturedVertex{s0, t1, colour, pen, top + h, 0.7f});
    }
    ++drawn;
    pen += w;
  }
  // For "a b" 18 vertices were reserved and 12 filled, so 6 go back. Without this the batch would
  // draw vertices that were never written.
  if (v && n > drawn) GR_VertexBuilder_ReturnVertices((n - drawn) * 6);
  return int32_t(pen - start);
}

void Format(char* out, const char* format, va_list args) {
  std::vsnprintf(out, kTextBuffer, format, args);  // longer text is cut
}

// Draws one bar per marker between y 10 and 20, then the scale lines. Depth testing is off, so
// later bars paint over earlier ones: "Total" is marker 0 and lies underneath the brackets inside
// it.
void DrawBars() {
  const float W = float(DisplayWidth());
  const int32_t n = g_timing.used;
  if (n > 0) {
    auto* v = static_cast<BatchColourVertex*>(
        GR_VertexBuilder_Alloc(kPrimTriangleList, Untextured(), 16, n * 6));
    if (v) {
      for (int32_t i = 0; i < n; ++i) {
        const TimingMarker& m = g_timing.markers[i];
        // Time since the start of the frame becomes a share of the display width. At 1280 pixels,
        // 5000 microseconds land at x 96.
        const float x0 = float(int64_t(m.start - g_timing.frameStart)) / kBarSpan * W;
        const float x1 = float(int64_t(m.end - g_timing.frameStart)) / kBarSpan * W;
        PutQuad(v + i * 6, BatchColourVertex{x0, 10, 0.5f, m.colour},
                BatchColourVertex{x1, 10, 0.5f, m.colour},
                BatchColourVertex{x1, 20, 0.5f, m.colour},
                BatchColourVertex{x0, 20, 0.5f, m.colour});
      }
    }
  }
  auto* l =
      static_cast<BatchColourVertex*>(GR_VertexBuilder_Alloc(kPrimLineList, Untextured(), 16, 10));
  if (!l) return;
  // Integer quarters: a width of 1280 puts the five lines at 0, 320, 640, 960 and 1280.
  const int32_t quarter = DisplayWidth() / 4;
  for (int32_t i = 0; i < 5; ++i) {
    const float x = float(quarter * i);
    l[i * 2] = BatchColourVertex{x, 8, 0.4f, 0xFFFFFFFFu};
    l[i * 2 + 1] = BatchColourVertex{x, 20, 0.4f, 0xFFFFFFFFu};
  }
}

// The positions of CLOSE, FPS and AUDIO here belong with the click boxes in HandleInput. If a
// label moves, its box has to move with it.
void DrawHeader() {
  const float W = float(DisplayWidth());
  DebugOverlay_DrawRect(0, 0, W, 100, 0xC0000000u);
  DebugOverlay_DrawTextCentred(40, W, 0xFFFFFFFFu, "Vexo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999,
                               "r32908", g_ObjectSpriteMarker ? '*' : ' ');
  if (g_GameHeader.header)
    DebugOverlay_DrawTextCentred(54, W, 0xFFFFFFFFu, "Game : %s v%d.%d",
                                 g_GameHeader.gameName.c_str(), g_Options.versionMajor,
                                 g_Options.versionMinor);
  DebugOverlay_DrawText(W - 80, 80, 0xFFFFFFFFu, "CLOSE");
  if (g_DebugOverlayFlags & kOverlayToggles) {
    DebugOverlay_DrawText(10, 10, 0xFFFFFFFFu, "FPS : %s",
                          g_DebugOverlayFlags & kOverlayBars ? "ON" : "OFF");
    DebugOverlay_DrawText(10, 30, 0xFFFFFFFFu, "AUDIO : %s",
                          g_DebugOverlayFlags & kOverlayAudio ? "ON" : "OFF");
  }
}

// One release does at most one thing. While the header is hidden, releases only count towards the
// opening sequence.
void HandleInput() {
  int32_t mx = 0, my = 0;
  if (!g_DebugOverlayHooks.LeftReleased || !g_DebugOverlayHooks.LeftReleased(&mx, &my)) return;
  const float x = float(mx), y = float(my);
  const int32_t W = DisplayWidth();
  uint32_t& f = g_DebugOverlayFlags;
  if (!(f & kOverlayHeader)) {
    if (DebugOverlay_Tap(kOpenHeader, 7, x, y)) f |= kOverlayHeader;
    return;
  }
  // The box lies over the CLOSE label. On a display 1280 wide it takes x 1201 to 1263 and y 81 to
  // 95.
  if (mx > W - 80 && mx < W - 16 && my >= 81 && my <= 95) {
    // Clearing both bits means the second sequence has to be tapped again after reopening. The
    // bars and audio bits are kept, so those overlays go on drawing with the header closed.
    f &= ~(kOverlayHeader | kOverlayToggles);
    return;
  }
  // Once the toggles are visible the sequence is no longer watched, and releases are tested
  // against the two labels instead.
  if (!(f & kOverlayToggles)) {
    if (DebugOverlay_Tap(kShowToggles, 8, x, y)) f |= kOverlayToggles;
  } else if (mx >= 11 && mx <= 73 && my >= 11 && my <= 25) {
    f ^= kOverlayBars;
  } else if (mx > 10 && mx < 74 && my > 30 && my < 46) {
    f ^= kOverlayAudio;
  }
}

// The left button's release this step, the mouse in display pixels (the space the
// overlay is drawn in) scaled from the window's client area.
}  // namespace

// False, with the outputs untouched, when there is no release hook or the button was not released.
bool DebugOverlay_WindowLeftReleased(int32_t* x, int32_t* y) {
  if (!g_PassHooks.ButtonReleased || !g_PassHooks.ButtonReleased(1)) return false;
  const WindowOps& w = g_WindowOps;
  // Without the window functions the client area counts as display sized, which makes the scaling
  // below one to one.
  const int32_t cw = w.GetClientWidth ? w.GetClientWidth() : DisplayWidth();
  const int32_t ch = w.GetClientHeight ? w.GetClientHeight() : DisplayHeight();
  // Held in 64 bits so that the product with the display size cannot overflow. With a client width
  // of 640 and a display width of 1280, a mouse x of 100 becomes 200.
  const int64_t mx = Ask(w.GetMouseX, 0), my = Ask(w.GetMouseY, 0);
  *x = int32_t(cw > 0 ? mx * DisplayWidth() / cw : mx);
  *y = int32_t(ch > 0 ? my * DisplayHeight() / ch : my);
  return true;
}

// ---- Timing markers ----------------------------------------------------------------------

void DebugTiming_Reset() {
  g_timing.used = 0;
  g_timing.depth = 0;
  g_timing.beyond = 0;
  // Must be set before the DebugTiming_Begin below. That function calls back here while no frame
  // is open, so the two would otherwise call each other without end.
  g_timing.frameOpen = true;
  g_timing.frameStart = Now();
  g_TextureBindsThisFrame = 0;
  GR_VertexBuilder_ResetFrameCounters();
  // Takes marker 0, which DebugOverlay_Draw reads as the length of the whole frame.
  DebugTiming_Begin(0xFF000080u, "Total");
}

void DebugTiming_Begin(uint32_t colour, const char* name) {
  // The first bracket after an overlay step opens the new frame, so no separate call is needed at
  // the start of a frame.
  if (!g_timing.frameOpen) DebugTiming_Reset();
  if (g_timing.depth == kTimingMarkerCount) {
    ++g_timing.beyond;
    return;
  }
  TimingMarker* m = nullptr;
  if (g_timing.used < kTimingMarkerCount) {
    m = &g_timing.markers[g_timing.used++];
    // End starts out equal to start, so a marker that is never closed has no length instead of an
    // old frame's end time.
    m->start = m->end = Now();
    m->colour = colour;
    m->name = name;
  }
  g_timing.open[g_timing.depth++] = m;
}

// Undoes the latest begin. If 1026 markers are nested, the first 1024 are on the stack and two are
// only counted, so the first two ends lower the count and the third closes a real entry.
void DebugTiming_End() {
  if (g_timing.beyond > 0) {
    --g_timing.beyond;
    return;
  }
  // An end with nothing open is ignored.
  if (g_timing.depth == 0) return;
  TimingMarker* m = g_timing.open[--g_timing.depth];
  if (m) m->end = Now();
}

int32_t DebugTiming_MarkerCount() {
  return g_timing.used;
}
// Null outside the markers used this frame. The storage is reused, so the contents behind the
// pointer change once the next frame starts.
const TimingMarker* DebugTiming_Marker(int32_t i) {
  return i >= 0 && i < g_timing.used ? &g_timing.markers[i] : nullptr;
}
uint64_t DebugTiming_FrameStart() {
  return g_timing.frameStart;
}

// ---- The overlay step ------------------------------------------------------------------------

void DebugOverlay_Init() {
  g_timing.depth = 0;
  g_timing.beyond = 0;
  g_timing.frameOpen = false;
  DebugFont_Texture();
  g_DebugFontLineSpacing = float(Glyph('@')[3]) + 2;
}

void DebugOverlay_Free() {}

void DebugOverlay_Draw() {
  // A frame without a single bracket still needs a "Total", because marker 0 is read below.
  if (!g_timing.frameOpen) DebugTiming_Reset();
  // The innermost open marker (normally "Total") ends now; the rest stay as they are.
  for (int32_t d = g_timing.depth - 1; d >= 0; --d)
    if (g_timing.open[d]) {
      g_timing.open[d]->end = Now();
      break;
    }
  g_timing.depth = 0;
  g_timing.beyond = 0;
  // The bars' text shows the rate from the step before, so it is kept before the new one replaces
  // it.
  const float previous = g_FpsReal;
  const TimingMarker& total = g_timing.markers[0];
  // In microseconds: 20000 gives 50 frames a second.
  const uint64_t duration = total.end - total.start;
  // A frame that took no measurable time keeps the last rate.
  if (duration > 0) g_FpsReal = 1000000.0f / float(duration);
  ++g_FrameCounter;
  // Input is handled before the flags are tested, so a tap that opens the header shows it in the
  // same frame.
  HandleInput();
  // The toggles bit is not part of the test, because DrawHeader is the only drawing that looks at
  // it.
  if (g_DebugOverlayFlags &
      (kOverlayHeader | kOverlayBars | kOverlayAudio | kOverlayStreamedAudio)) {
    DebugOverlay_BeginDraw();
    if (g_DebugOverlayFlags & kOverlayBars) {
      DrawBars();
      DebugOverlay_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)",
                                    int32_t(previous), g_TextureBindsThisFrame,
                                    g_BatchStats.drawCallsThisFrame);
    }
    if (g_DebugOverlayFlags & kOverlayHeader) DrawHeader();
    if ((g_DebugOverlayFlags & kOverlayAudio) && g_DebugOverlayHooks.DrawAudioOverlay)
      g_DebugOverlayHooks.DrawAudioOverlay();
    if ((g_DebugOverlayFlags & kOverlayStreamedAudio) &&
        g_DebugOverlayHooks.DrawStreamedAudioOverlay)
      g_DebugOverlayHooks.DrawStreamedAudioOverlay();
    DebugOverlay_EndDraw();
  }
  // From here the next begin starts a fresh frame with its own start time.
  g_timing.frameOpen = false;
}

void DebugOverlay_BeginDraw() {
  // Vertices already queued must be drawn with the states and matrices they were queued under, so
  // they go out before anything is changed.
  GR_VertexBuilder_Flush();
  g_States.Push();
  g_saved.zEnable = g_States.GetRenderState(kRS_ZEnable);
  g_saved.cull = g_States.GetRenderState(kRS_CullMode);
  g_saved.lighting = g_States.GetRenderState(kRS_Lighting);
  g_saved.fog = g_States.GetRenderState(kRS_FogEnable);
  GR_D3D_GetMatrix(0, g_saved.view);
  GR_D3D_GetMatrix(1, g_saved.projection);
  const int32_t W = DisplayWidth(), H = DisplayHeight();
  Matrix44 view, projection;
  // Moves the origin from the middle of the display to its top left corner; the negative height in
  // the projection makes y run downwards. At 1280 x 720 the shift is about -640 and -360. The
  // depth of 16000 puts the overlay's small z values well between the planes at 1 and 32000.
  Matrix_BuildTranslation(view, -float(W / 2) - 1.0f / float(W), 1.0f / float(H) - float(H / 2),
                          16000);
  Matrix_BuildOrtho(projection, float(W), -float(H), 1, 32000);
  GR_D3D_SetMatrix(0, view);
  GR_D3D_SetMatrix(1, projection);
  g_States.SetRenderState(kRS_CullMode, 0);  // none
  g_States.SetRenderState(kRS_ZEnable, 0);
  g_States.SetRenderState(kRS_Lighting, 0);
  g_States.SetRenderState(kRS_FogEnable, 0);
  // The header's panel and the glyphs need blending: the panel's colour has alpha 0xC0.
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
}

void DebugOverlay_EndDraw() {
  // Sends out the overlay's own vertices while its states still hold. After the restore they would
  // be drawn with the game's matrices.
  GR_VertexBuilder_Flush();
  g_States.SetRenderState(kRS_ZEnable, g_saved.zEnable);
  g_States.SetRenderState(kRS_CullMode, g_saved.cull);
  g_States.SetRenderState(kRS_Lighting, g_saved.lighting);
  g_States.SetRenderState(kRS_FogEnable, g_saved.fog);
  g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
  GR_D3D_SetMatrix(0, g_saved.view);
  GR_D3D_SetMatrix(1, g_saved.projection);
  g_States.Pop();
}

void DebugOverlay_DrawRect(float x, float y, float w, float h, uint32_t colour) {
  auto* v = static_cast<BatchColourVertex*>(
      GR_VertexBuilder_Alloc(kPrimTriangleStrip, Untextured(), 16, 4));
  // With no room in the batch the rectangle is left out.
  if (!v) return;
  // Strip order: bottom left, top left, bottom right, top right.
  v[0] = BatchColourVertex{x, y + h, 0, colour};
  v[1] = BatchColourVertex{x, y, 0, colour};
  v[2] = BatchColourVertex{x + w, y + h, 0, colour};
  v[3] = BatchColourVertex{x + w, y, 0, colour};
}

int32_t DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...) {
  char text[kTextBuffer];
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  return DrawString(x, y, colour, text);
}

int32_t DebugOverlay_DrawTextCentred(float y, float width, uint32_t colour, const char* format,
                                     ...) {
  char text[kTextBuffer];
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  // Measured after formatting, so text that was cut is centred by its shortened length.
  const int32_t w = DebugOverlay_GetTextWidth(text, int32_t(std::strlen(text)));
  // A width of 640 and text 100 wide give x 270.5, which DrawString cuts to 270.
  return DrawString((width + 1 - float(w)) / 2, y, colour, text);
}

int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour,
                                      const char* format, ...) {
  char text[kTextBuffer];
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  // The outline is the same text drawn at the four diagonal neighbours. The real text has to come
  // last to lie on top.
  DrawString(x - 1, y - 1, outline, text);
  DrawString(x + 1, y - 1, outline, text);
  DrawString(x - 1, y + 1, outline, text);
  DrawString(x + 1, y + 1, outline, text);
  // The 2 covers the outline's extra pixel on each side.
  return DrawString(x, y, colour, text) + 2;
}

// Follows the same pen rules as DrawString, but from 0. For text with tabs the two agree when
// drawing starts at a multiple of 64, as the tab stops are fixed on the display.
int32_t DebugOverlay_GetTextWidth(const char* text, int32_t count) {
  if (!text) return 0;
  float pen = 0;
  for (int32_t i = 0; i < count && text[i]; ++i) {
    const uint32_t c = uint8_t(text[i]);
    if (c == '\t')
      pen = std::floor(pen / 64.0f) * 64.0f + 64.0f;
    else if (c == ' ')
      pen += float(Glyph(32)[2]);
    else if (c >= kFirstDrawn && c <= kLastDrawn)
      pen += float(Glyph(c)[2]);
  }
  return int32_t(pen);
}

bool DebugOverlay_Tap(const TapCell* sequence, int32_t length, float x, float y) {
  // Cell numbers run from 0 to 9. On a width of 1280, x 640 is in column 5, and x 1280 would be
  // column 10, which counts as outside.
  const int32_t cx = int32_t(x / float(DisplayWidth()) * 10);
  const int32_t cy = int32_t(y / float(DisplayHeight()) * 10);
  // The tests on x and y are needed besides those on the cells, because the cast cuts towards 0
  // and would put a slightly negative position in cell 0.
  const bool inside = x >= 0 && y >= 0 && cx >= 0 && cx <= 9 && cy >= 0 && cy <= 9;
  // The step may come from a longer sequence, so it is brought into range before it is used as an
  // index.
  if (g_tapStep >= length) g_tapStep = 0;
  const TapCell& next = sequence[g_tapStep];
  // With a tolerance of 1, a cell given as 4 accepts 3, 4 and 5.
  if (inside && std::abs(cx - next.column) <= next.tolerance &&
      std::abs(cy - next.row) <= next.tolerance) {
    if (++g_tapStep == length) {
      g_tapStep = 0;
      return true;
    }
    return false;
  }
  // A wrong tap starts the sequence over and is not itself tried as the first step.
  g_tapStep = 0;
  return false;
}

// The debug overlay and timing markers: code brackets work with DebugTiming_Begin and
// DebugTiming_End; every frame ends with the overlay step, which closes the frame's
// timing, works out fps_real, advances the frame counter and, by the overlay flags, draws
// the marker bars with the frame rate and the header panel with its toggles.
#pragma once
#include <cstdint>

struct TimingMarker {
  uint64_t start = 0, end = 0;  // microseconds
  uint32_t colour = 0;          // 0xAABBGGRR
  const char* name = nullptr;
};
constexpr int32_t kTimingMarkerCount = 1024;

// Overlay flag bits (the one word is g_DebugOverlayFlags).
enum DebugOverlayFlag : uint32_t {
  kOverlayHeader = 0x1,
  kOverlayBars = 0x2,
  kOverlayToggles = 0x8,
  kOverlayAudio = 0x10,
  kOverlayStreamedAudio = 0x20,
};

void DebugTiming_Reset();
void DebugTiming_Begin(uint32_t colour, const char* name);
void DebugTiming_End();
// The markers used this frame (read by tests and the bars).
int32_t DebugTiming_MarkerCount();
const TimingMarker* DebugTiming_Marker(int32_t index);
uint64_t DebugTiming_FrameStart();

// The last frame's rate.
extern float g_FpsReal;

void DebugOverlay_Init();
void DebugOverlay_Free();
void DebugOverlay_Draw();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
int32_t DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour,
                                      const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugOverlay_GetTextWidth(const char* text, int32_t count);
// The debug font's line spacing: the height of "@" plus 2.
extern float g_DebugFontLineSpacing;

// What the overlay needs of later modules: the audio overlays, and the left button's
// release with the mouse position in display pixels. Null: skipped, no release.
struct DebugOverlayHooks {
  void (*DrawAudioOverlay)() = nullptr;
  void (*DrawStreamedAudioOverlay)() = nullptr;
  bool (*LeftReleased)(int32_t* x, int32_t* y) = nullptr;
  // Per-frame counters (texture binds and draw calls) are reset with the frame.
};
extern DebugOverlayHooks g_DebugOverlayHooks;

// A tap on the grid of 10 x 10 cells over the display: advances or resets the shared
// step counter; true when the sequence completes.
struct TapCell {
  int32_t column, row, tolerance;
};
bool DebugOverlay_Tap(const TapCell* sequence, int32_t length, float x, float y);

// The left button's release this step, the mouse in display pixels (the space the
// overlay is drawn in) scaled from the window's client area.
bool DebugOverlay_WindowLeftReleased(int32_t* x, int32_t* y);

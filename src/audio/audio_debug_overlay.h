// The audio debug overlay: a live table of the OpenAL sources drawn over the frame while
// the overlay's audio bit (16) is set; the sync-group bit (32) shows the Ogg engine's
// panel instead. Both bits live in the debug overlay's one flag word.
#pragma once
#include <cstdint>

// The overlay's drawing as the audio rows use it: filled rectangles, outlined text
// (already formatted), text widths and the line height. The audio module points these
// at the debug overlay; null members draw nothing.
struct AudioOverlayOps {
  void (*drawRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
  void (*drawTextOutlined)(float x, float y, uint32_t outline, uint32_t colour,
                           const char* text) = nullptr;
  float (*textWidth)(const char* text) = nullptr;
  float (*lineHeight)() = nullptr;
};
extern AudioOverlayOps g_AudioOverlayOps;

// Sets the whole overlay flag word: 16 when enabled, else 0.
void Audio_SetDebug(bool enable);
// One row per playing, paused or stopped source, under the context lock.
void Audio_DrawDebugOverlay();
// The Ogg engine's sync-group display.
void Audio_DrawOggDebug();

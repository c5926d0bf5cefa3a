// Calls the renderer makes into modules built after it (sprites, frame drawing and the
// debug overlay, the window's state). Each module fills its entries when it registers;
// an entry left null is skipped or gives the default noted beside it.
#pragma once
#include <cstdint>

class PlatformWindow;

struct GfxHooks {
  // The game window the renderer starts on (null: none, graphics start-up fails).
  PlatformWindow* (*GameWindow)() = nullptr;
  // Start-up: the sprites' textures, after the backgrounds'.
  void (*Sprite_InitTextures)() = nullptr;
  // Debug overlay: start-up, the frame's end, shutdown; and the frame's timing markers.
  void (*DebugOverlay_Init)() = nullptr;
  void (*DebugOverlay_Draw)() = nullptr;
  void (*DebugOverlay_Free)() = nullptr;
  void (*DebugTiming_Reset)() = nullptr;
  // The window's state. Null: colour 0xFF000000, focused, active.
  uint32_t (*WindowColour)() = nullptr;
  bool (*WindowHasFocus)() = nullptr;
  bool (*WindowIsActive)() = nullptr;
  // Profiler sections around the frame's start and end.
  void (*ProfilerBegin)(const char* name) = nullptr;
  void (*ProfilerEnd)() = nullptr;
};
extern GfxHooks g_GfxHooks;

// The game window's operations as the display and window built-ins use them. The window
// module fills the table when it registers; an entry left null gives the default noted
// beside it (the state of a window that was never changed).
#pragma once
#include <cstdint>

struct WindowOutputRect {
  int32_t left, top, right, bottom;
};

struct WindowOps {
  void (*SetCaption)(const char* text) = nullptr;  // null: kept here
  const char* (*GetCaption)() = nullptr;           // null: the kept caption ("")
  void (*SetColour)(uint32_t colour) = nullptr;    // null: kept here
  uint32_t (*GetColour)() = nullptr;               // null: the kept colour (black)
  void (*SetCursor)(int32_t cursor) = nullptr;     // null: kept here
  int32_t (*GetCursor)() = nullptr;                // null: the kept cursor (0)
  // Null: the renderer's window sizes record the request and the display-reset countdown
  // is started, as the window layer does.
  void (*SetFullscreen)(bool on) = nullptr;
  bool (*IsFullscreen)() = nullptr;  // null: the requested mode
  bool (*IsVisible)() = nullptr;     // null: true
  void (*SetPosition)(int32_t x, int32_t y) = nullptr;
  void (*SetSize)(int32_t width, int32_t height) = nullptr;  // null: as SetFullscreen
  void (*SetMinWidth)(int32_t width) = nullptr;
  void (*SetMaxWidth)(int32_t width) = nullptr;
  void (*SetMinHeight)(int32_t height) = nullptr;
  void (*SetMaxHeight)(int32_t height) = nullptr;
  void (*Center)() = nullptr;
  int32_t (*GetX)() = nullptr;             // null: 0
  int32_t (*GetY)() = nullptr;             // null: 0
  int32_t (*GetClientWidth)() = nullptr;   // null: the back buffer's width
  int32_t (*GetClientHeight)() = nullptr;  // null: the back buffer's height
  // Every display output's desktop rectangle in enumeration order; answers the count
  // (at most max). Null: one output of the screen's size at 0, 0.
  int (*GetOutputs)(WindowOutputRect* out, int max) = nullptr;
  int32_t (*GetMouseX)() = nullptr;  // null: 0
  int32_t (*GetMouseY)() = nullptr;  // null: 0
  void (*SetMousePos)(int32_t x, int32_t y) = nullptr;
  double (*GetViewMouseX)(int32_t view) = nullptr;    // null: 0
  double (*GetViewMouseY)(int32_t view) = nullptr;    // null: 0
  double (*GetMouseRoomX)(int32_t device) = nullptr;  // null: 0
  double (*GetMouseRoomY)(int32_t device) = nullptr;  // null: 0
  int32_t (*GetDisplayOrientation)() = nullptr;       // null: 0
  bool (*HasFocus)() = nullptr;                       // null: true
};
extern WindowOps g_WindowOps;

// The game window's record and the operations on it. The size and mode half of the record
// is the renderer's g_WindowSizes (the wanted and achieved full screen, the requested client
// size, the windowed size to restore, the user-resized flag as keepPosition), which its
// display reset consumes with DisplayResetCountdown; this record holds the rest. Size and
// mode changes are requested: they start the countdown, and the reset applies them together.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window/cursor.h"

struct WindowState {
  bool focus = true;    // the window has the keyboard focus
  bool active = true;   // the application is the active one
  bool visible = true;  // window_get_visible
  bool skipNextSize = true;
  // SDL reports no start and end of an interactive resize: never set here, kept so that
  // the size rule reads as it does where a platform reports them.
  bool sizing = false;
  int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
  uint32_t colour = 0xFF000000u;
  std::string caption;
  int32_t cursor = 0;  // the last cr_* constant set
  CursorShape currentCursor = CursorShape::kArrow;
  bool hasIcon = false;
  // Buttons held inside the window; the mouse is captured while it is positive.
  int32_t captureCount = 0;
  // The first half of a character outside the basic plane, waiting for its second.
  uint16_t highSurrogate = 0;
};
extern WindowState g_WindowState;

// Header info flags.
inline constexpr uint32_t kHeaderFullscreen = 0x1;
inline constexpr uint32_t kHeaderKeepAspect = 0x10;
inline constexpr uint32_t kHeaderShowCursor = 0x20;
inline constexpr uint32_t kHeaderResizable = 0x40;
inline constexpr uint32_t kHeaderBorderless = 0x4000;

// The cursor table entry of a cr_* constant (-22..0); false for other values.
bool Window_CursorForConstant(int32_t cr, CursorShape* shape);

// Queries.
bool Window_IsFullscreen();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
const char* Window_GetCaption();
int32_t Window_GetCursor();
bool Window_HasFocus();
bool Window_IsVisible();
bool Window_IsActive();

// Changes.
void Window_SetCaption(const char* text);
void Window_SetCursor(int32_t cr);
void Window_SetMousePos(int32_t x, int32_t y);
void Window_SetMinWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMaxHeight(int32_t value);
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t w, int32_t h);
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
void Window_SetFullscreen(bool on);
void Window_Center();

// The game options read here (both on until the options chunk says otherwise).
bool Window_ShowCursorOption();
bool Window_AltEnterOption();

// Back to the state before creation (tests and a relaunch).
void WindowState_Reset();

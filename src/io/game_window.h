// The game window: made at the "Create Window" step from the game header's size, brought
// to the front after a debugger pause, destroyed at shutdown. Its procedure (Window_Proc)
// turns the pump's records into input and window-state changes.
#pragma once
#include <cstdint>

#include "platform/window/geometry.h"

class PlatformWindow;
struct WindowEvent;

// Null before creation, when creation failed, and after destruction.
extern PlatformWindow* g_GameWindow;

// Makes the window (after starting the video layer); true when it exists.
bool Window_Create(int width, int height);
void Window_Destroy();
void Window_BringToFront();
// Gives the window the keyboard focus (after start-up).
void Window_SetFocus();

// The size a header's window gets on a screen: cut to the screen's width (the height in
// proportion with keep-aspect), then to its height less the frame's vertical allowance.
WindowSize Window_FitToScreen(int32_t width, int32_t height, WindowSize screen, int32_t allowance,
                              bool keepAspect);

// What Window_Proc answers for a record it leaves to the window layer's own handling.
inline constexpr int kWindowProcDefault = -1;
int Window_Proc(const WindowEvent& event);

// The window's colour, kept with alpha 0xFF in the top byte (black at start).
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);

// The size the window was made for (window_get_width/height) and the size drawing maps
// positions through.
extern int32_t g_WindowRecordedWidth, g_WindowRecordedHeight;
extern int32_t g_WindowDrawingWidth, g_WindowDrawingHeight;

// The program's icon, drawn at size × size (RGBA, rows top down).
bool WindowIcon_Draw(int32_t size, uint8_t* rgba);

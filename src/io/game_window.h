// The game window: made at the "Create Window" step from the game header's size, destroyed
// at shutdown, and its colour.
#pragma once
#include <cstdint>

class PlatformWindow;

// Null before creation, when creation failed, and after destruction.
extern PlatformWindow* g_GameWindow;

// Makes the window (after starting the video layer); true when it exists.
bool Window_Create(int width, int height);
void Window_Destroy();

// The window's colour, kept with alpha 0xFF in the top byte (black at start).
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);

// The size the window was made for and the size drawing maps positions through.
extern int32_t g_WindowRecordedWidth, g_WindowRecordedHeight;
extern int32_t g_WindowDrawingWidth, g_WindowDrawingHeight;

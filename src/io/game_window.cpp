#include "io/game_window.h"

PlatformWindow* g_GameWindow = nullptr;
int32_t g_WindowRecordedWidth = 0, g_WindowRecordedHeight = 0;
int32_t g_WindowDrawingWidth = 0, g_WindowDrawingHeight = 0;

namespace {
uint32_t g_windowColour = 0xFF000000u;
}

bool Window_Create(int, int) { return false; }
void Window_Destroy() {}
uint32_t Window_GetColour() { return g_windowColour & 0xFFFFFFu; }
void Window_SetColour(uint32_t colour) { g_windowColour = colour | 0xFF000000u; }

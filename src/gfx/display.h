// The display functions behind the display built-ins: the primary display's colour depth,
// refresh rate and mode, the screen size, and the mouse position on the screen.
#pragma once
#include <cstdint>

int32_t GR_Display_GetColourDepth();
int32_t GR_Display_GetFrequency();
int32_t GR_Display_GetMouseX();
int32_t GR_Display_GetMouseY();
bool GR_Display_SetMode(int width, int height, int frequency, int depth);
bool GR_Display_SetColourDepth(int depth);
bool GR_Display_SetFrequency(int frequency);
bool GR_Display_SetSize(int width, int height);
bool GR_Display_TestMode(int width, int height, int frequency, int depth);
void GR_Display_SetMousePos(int x, int y);
int32_t GR_Display_GetWidth();
int32_t GR_Display_GetHeight();
int32_t GR_Display_GetOutputWidth();
int32_t GR_Display_GetOutputHeight();
// The primary display's desktop size (the screen size of window modes).
int32_t GR_Display_ScreenWidth();
int32_t GR_Display_ScreenHeight();

// Tests stand in a screen of their own size (0 x 0 puts the real one back).
void GR_Display_SetScreenSizeOverride(int width, int height);

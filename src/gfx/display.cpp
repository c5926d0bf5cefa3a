#include "gfx/display.h"

int32_t GR_Display_GetColourDepth() { return 32; }
int32_t GR_Display_GetFrequency() { return 60; }
int32_t GR_Display_GetMouseX() { return 0; }
int32_t GR_Display_GetMouseY() { return 0; }
bool GR_Display_SetMode(int, int, int, int) { return false; }
bool GR_Display_SetColourDepth(int) { return false; }
bool GR_Display_SetFrequency(int) { return false; }
bool GR_Display_SetSize(int, int) { return false; }
bool GR_Display_TestMode(int, int, int, int) { return false; }
void GR_Display_SetMousePos(int, int) {}
int32_t GR_Display_GetWidth() { return 0; }
int32_t GR_Display_GetHeight() { return 0; }
int32_t GR_Display_GetOutputWidth() { return 0; }
int32_t GR_Display_GetOutputHeight() { return 0; }
int32_t GR_Display_ScreenWidth() { return 0; }
int32_t GR_Display_ScreenHeight() { return 0; }

// The display, GUI and device-input built-ins: the screen's DPI, the GUI layer's size,
// the application surface switches and position, each input device's mouse in room,
// window and GUI coordinates, tilt and keypad (nothing on this platform), and the
// virtual_key_* family over the virtual-key table.
#pragma once
#include <cstdint>

// Registers the family (each current name beside its older "Vexo_" one). It belongs at
// its place in the platform family's registration.
void Display_RegisterFunctions();

// The screen's dots per inch; 96 when unknown or reported as 0.
float Display_GetDpiX();
float Display_GetDpiY();
// A window point in GUI coordinates through the frame drawing's window-to-GUI matrix.
void Window_MapToGUI(float x, float y, float* guiX, float* guiY);
// A device's window position for devices 0..9, else 0.
int32_t IO_GetDeviceMouseRawX(int32_t device);
int32_t IO_GetDeviceMouseRawY(int32_t device);

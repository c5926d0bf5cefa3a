// Services of the platform, virtual-key and gamepad layers that the window and the input
// layer call at fixed points.
#pragma once

// The application lost the focus to another program: a pause event for the game.
void Platform_RegisterPauseEvent();
// The virtual keys (touch buttons): their table and their hit test into the key state.
void IO_AllocateVirtualKeys();
void IO_FreeVirtualKeys();
void IO_UpdateVirtualButtons();
// Gamepads: the poll of every step and the release at shutdown.
void Gamepad_Update();
void Gamepad_Shutdown();
// The device-input records made before the window, the device-input start once it
// exists, and the rescans when devices arrive or leave.
void DInput_CreateSlotPool();
void DInput_Init();
void DInput_Rescan();
void XInput_Rescan();

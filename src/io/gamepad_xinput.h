// The XInput-style backend of gamepad slots 0..3 and the translation of the scripts' gp_*
// constants into record indices.
#pragma once
#include <cstdint>

struct PadState;

void XInput_Load();
bool XInput_IsLoaded();
// Writes the missing-library line once.
void XInput_ReportMissing();
void XInput_Rescan();
void XInput_Describe(int user);
void XInput_ApplyState(int user, const PadState& state);
// The per-frame poll of the connected pads (kept as they are while another window is in
// front).
void XInput_Poll();
int32_t XInput_MapButton(int32_t slot, int32_t code);
int32_t XInput_MapAxis(int32_t slot, int32_t code);
int32_t DInput_MapButton(int32_t code);
int32_t DInput_MapAxis(int32_t code);

// The DirectInput-style backend's mapped layout, for its poll and its tests.
#pragma once
#include <cstdint>
#include <vector>

class GamepadDevice;
struct GamepadMapping;

// Buttons 0..15 and 16 (back) and axes 0..3 from the mapping's slots, then the raw buttons
// and axes that no slot uses, in raw order; the record is resized to fit.
void DInput_ApplyMapping(GamepadDevice* record, const GamepadMapping* mapping,
                         const std::vector<float>& buttons, const std::vector<float>& axes,
                         const std::vector<int32_t>& hats);

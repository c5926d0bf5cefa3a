// Joysticks in the shape the DirectInput-style backend reads: the SDL joysticks that are
// neither game controllers nor pads the user slots serve, each with its instance id, its
// 16-byte GUID as product GUID, its objects and a joystick state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kJoyMaxButtons = 128;
constexpr int kJoyMaxAxes = 8;  // X, Y, Z, X rotation, Y rotation, Z rotation, two sliders
constexpr int kJoyMaxHats = 4;
constexpr uint32_t kJoyPovCentred = 0xFFFF;

struct JoyInfo {
  int32_t instance;
  uint8_t guid[16];
  std::string name;
};

struct JoyState {
  int32_t axes[kJoyMaxAxes];   // -1000..1000
  uint32_t povs[kJoyMaxHats];  // hundredths of a degree clockwise from up; 0xFFFF centred
  uint8_t buttons[kJoyMaxButtons];
};

// Starts SDL's joystick subsystem when it is not running: false when it cannot start.
bool JoyView_Start();
// The attached joysticks this view serves, in SDL's device order.
void JoyView_Enumerate(std::vector<JoyInfo>* out);
// True for the vendor/product pairs that the user slots serve.
bool JoyView_IsPadOfUserSlots(uint16_t vendor, uint16_t product);
// Opening stands in for acquiring: a handle, or null when the device is not attached.
void* JoyView_Open(int32_t instance);
void JoyView_Close(void* handle);
void JoyView_Objects(void* handle, int32_t* buttons, int32_t* axes, int32_t* hats);
// False when the device is no longer attached (lost); the state is then zeroed.
bool JoyView_Read(void* handle, JoyState* state);

// The first two SDL joysticks as the legacy joystick events read them: axis 0 and 1 as
// 0..65535 and the buttons as bits (bit b - 1 for button b). False when there is none.
bool JoyView_LegacyPosition(int joystick, int16_t* x, int16_t* y, uint32_t* buttons);

// The device-input slots over SDL virtual joysticks: raw axes and hats, POVs as hat
// masks, the mapped layout, binding by GUID and slots kept across unplugging.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "io/gamepad_device.h"
#include "io/gamepad_dinput.h"
#include "io/gamepad_mapping.h"
#include "io/later_services.h"
#include "io/window_state.h"
#include "platform/gamepad/joystick_view.h"
#include "platform_fixture.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "run/pass_hooks.h"

namespace kvtest {
namespace {

// Attaches SDL virtual joysticks, sets their inputs and checks what arrives in the device-input
// slots, the first of which is slot 4 here. Most stick tests attach first, then call Start, which
// creates the pool, initialises it and reads the inputs once. Later plugging changes need
// DInput_Rescan, and new input values need Gamepad_Update. The hat and layout tests call the
// conversion functions directly, without a joystick.
struct Stick {
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

// On failure the returned stick has a null joystick, so callers check it before use. Vendor and
// product go into the GUID SDL forms, which decides whether a mapping applies.
Stick Attach(int buttons, int axes, int hats, uint16_t vendor = 0x1234, uint16_t product = 0x5678) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.nbuttons = uint16_t(buttons);
  desc.naxes = uint16_t(axes);
  desc.nhats = uint16_t(hats);
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = "test stick";
  Stick s;
  s.index = SDL_JoystickAttachVirtualEx(&desc);
  if (s.index >= 0) s.joystick = SDL_JoystickOpen(s.index);
  return s;
}

void Detach(Stick& s) {
  if (!s.joystick) return;
  // The id is read before the close, after which the handle can't be used. It is needed because
  // device indices shift as sticks come and go, so the stored index may name another stick.
  const SDL_JoystickID id = SDL_JoystickInstanceID(s.joystick);
  SDL_JoystickClose(s.joystick);
  // Makes a second call do nothing; a test may detach a stick that TearDown will visit again.
  s.joystick = nullptr;
  for (int j = 0; j < SDL_NumJoysticks(); ++j)
    if (SDL_JoystickGetDeviceInstanceID(j) == id) SDL_JoystickDetachVirtual(j);
}

class GamepadDInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JoyView_Start());
    GamepadMapping_FreeAll();
    saved_ = g_NoDirectInput;
    g_NoDirectInput = false;
    WindowState_Reset();
  }
  void TearDown() override {
    // The slots are shut down before the sticks under them are closed and removed.
    Gamepad_Shutdown();
    for (Stick& s : sticks_) Detach(s);
    g_NoDirectInput = saved_;
    Async_FreeAll();
    GamepadMapping_FreeAll();
  }
  void Start() {
    DInput_CreateSlotPool();
    DInput_Init();
    Gamepad_Update();
  }
  std::vector<Stick> sticks_;
  bool saved_ = false;
};

// Angles are in hundredths of a degree and hat bits are up 1, right 2, down 4, left 8. So 4500 is
// up and right, 1 + 2 = 3, and 35999 rounds past the full turn to up. A low word of 0xFFFF means
// centred, whatever the upper bits hold.
TEST(GamepadHatTest, PovsToHatMasks) {
  const std::vector<std::pair<uint32_t, int32_t>> cases = {
      {0, 1},     {4500, 3},  {9000, 2},  {13500, 6},  {18000, 4},
      {27000, 8}, {31500, 9}, {35999, 1}, {0xFFFF, 0}, {0x1FFFF, 0},
  };
  for (auto [pov, hat] : cases) EXPECT_EQ(DInput_SetHat(pov), hat) << pov;
}

TEST(GamepadMappedLayoutTest, MappedAndLeftOverInputs) {
  GamepadMapping* m = GamepadMapping_ParseLine(
      "g,n,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:a3,"
      "righttrigger:b7,guide:b8,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,"
      "leftx:a0,lefty:a1,rightx:a2,back:b6,");
  ASSERT_NE(m, nullptr);
  GamepadDevice record(128, 40);
  std::vector<float> buttons(14, 0.0f), axes(4, 0.0f);
  buttons[12] = 1.0f;
  buttons[13] = 0.25f;
  std::vector<int32_t> hats = {kHatUp | kHatRight};
  DInput_ApplyMapping(&record, m, buttons, axes, hats);
  // The mapped layout takes 17 buttons. The line uses raw buttons 0 to 11, so raw 12 and 13 follow
  // as 17 and 18.
  EXPECT_EQ(record.buttonCount, 19);
  EXPECT_EQ(record.axisCount, 5);  // raw axis 3 is read only as a trigger: it follows
  EXPECT_EQ(record.ButtonValue(17), 1.0f);
  EXPECT_EQ(record.ButtonValue(18), 0.25f);
  // A trigger fed by an axis is moved from -1..1 to 0..1: 0 reads (0 + 1) / 2 = 0.5, and 1 reads
  // 1.
  EXPECT_EQ(record.ButtonValue(6), 0.5f);   // lefttrigger at rest
  EXPECT_EQ(record.ButtonValue(12), 1.0f);  // dpup from the hat
  axes[3] = 1.0f;
  DInput_ApplyMapping(&record, m, buttons, axes, hats);
  EXPECT_EQ(record.ButtonValue(6), 1.0f);
  EXPECT_EQ(record.AxisValue(4), 1.0f);

  // With twelve buttons and three axes nothing is left over, so just the 17 buttons and 4 axes of
  // the layout remain.
  std::vector<float> twelve(12, 0.0f);
  DInput_ApplyMapping(&record, m, twelve, std::vector<float>(3, 0.0f), hats);
  EXPECT_EQ(record.buttonCount, 17);
  EXPECT_EQ(record.axisCount, 4);
  // The line was never added to the database, so the test frees it.
  delete m;
}

TEST_F(GamepadDInputTest, RawAxesHatsAndButtons) {
  sticks_.push_back(Attach(12, 3, 1));
  ASSERT_NE(sticks_[0].joystick, nullptr) << SDL_GetError();
  // The raw counts below are meant for a stick that SDL does not recognise as a game controller.
  ASSERT_FALSE(SDL_IsGameController(sticks_[0].index));
  SDL_Joystick* j = sticks_[0].joystick;
  // The two ends of SDL's range are uneven, yet 32767 must read exactly 1 and -32768 exactly -1.
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 2, -32768);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
  SDL_JoystickSetVirtualButton(j, 11, 1);
  Start();
  GamepadDevice* pad = Gamepad_Get(4);
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(pad->connected);
  EXPECT_EQ(pad->ButtonCount(), 12);
  EXPECT_EQ(pad->AxisCount(), 3);
  EXPECT_EQ(pad->HatCount(), 1);
  EXPECT_EQ(pad->AxisValue(0), 1.0f);
  EXPECT_EQ(pad->AxisValue(2), -1.0f);
  EXPECT_EQ(pad->HatValue(0), kHatRight);
  EXPECT_TRUE(pad->ButtonDown(11));
  EXPECT_STREQ(pad->description, "test stick");
  const std::vector<std::pair<uint8_t, int32_t>> hats = {
      {SDL_HAT_RIGHTUP, 3}, {SDL_HAT_LEFTUP, 9}, {SDL_HAT_CENTERED, 0}};
  for (auto [hat, mask] : hats) {
    SDL_JoystickSetVirtualHat(j, 0, hat);
    // The record keeps the values of the last update, so each new hat position needs one before it
    // can be read.
    Gamepad_Update();
    EXPECT_EQ(pad->HatValue(0), mask);
  }
}

TEST_F(GamepadDInputTest, AMappingForTheGuidAndSlotsAcrossUnplugging) {
  sticks_.push_back(Attach(12, 4, 1));
  ASSERT_NE(sticks_[0].joystick, nullptr);
  char guid[33];
  const SDL_JoystickGUID g = SDL_JoystickGetGUID(sticks_[0].joystick);
  GamepadMapping_FormatGUID(g.data, guid);
  // Added before Start, because a slot looks up its mapping when the stick is bound. The database
  // then owns the entry, and TearDown frees it.
  GamepadMapping_Add(GamepadMapping_ParseLine(
      (std::string(guid) +
       ",Mapped Stick,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
       "righttrigger:b7,guide:b8,start:b9,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,"
       "rightx:a2,righty:a3,platform:Linux,")
          .c_str()));
  // The pad the user slots serve never reaches the device-input slots.
  sticks_.push_back(Attach(10, 2, 0, 0x045E, 0x028E));
  Start();
  GamepadDevice* pad = Gamepad_Get(4);
  ASSERT_TRUE(pad->connected);
  EXPECT_STREQ(pad->description, "Mapped Stick");
  // The stick has 12 raw buttons, all mapped; the count is that of the mapped layout.
  EXPECT_EQ(pad->ButtonCount(), 17);
  EXPECT_EQ(pad->AxisCount(), 4);
  for (int slot = 5; slot < 12; ++slot) EXPECT_FALSE(Gamepad_Get(slot)->connected) << slot;

  // Unplugged: the slot is lost; another stick takes the same slot again.
  Async_FreeAll();
  Detach(sticks_[0]);
  DInput_Rescan();
  EXPECT_FALSE(pad->connected);
  // A different vendor and product give another GUID, so the slot shows the 6 raw buttons rather
  // than 17.
  sticks_.push_back(Attach(6, 2, 0, 0x2222, 0x3333));  // another model: no mapping
  DInput_Rescan();
  Gamepad_Update();
  EXPECT_TRUE(Gamepad_Get(4)->connected);
  EXPECT_EQ(Gamepad_Get(4)->ButtonCount(), 6);
}

// Legacy positions are unsigned: -32768 becomes 0 and 32767 becomes 65535, a shift by 32768.
// Button 2 is bit 2 of the mask, hence 4. Start is not called, so these reads do not depend on a
// slot pool made here.
TEST_F(GamepadDInputTest, LegacyJoystickPositions) {
  sticks_.push_back(Attach(4, 2, 0));
  ASSERT_NE(sticks_[0].joystick, nullptr);
  SDL_JoystickSetVirtualAxis(sticks_[0].joystick, 0, -32768);
  SDL_JoystickSetVirtualAxis(sticks_[0].joystick, 1, 32767);
  SDL_JoystickSetVirtualButton(sticks_[0].joystick, 2, 1);
  Gamepad_RegisterModule();
  // The first joystick is whichever SDL lists first; find ours by its values.
  bool seen = false;
  for (int j = 0; j < 2; ++j) {
    LegacyJoystickPosition p{};
    if (!g_PassHooks.JoystickPosition(j, &p)) continue;
    EXPECT_TRUE(g_PassHooks.JoystickPresent(j));
    if (p.x == 0 && p.y == 65535 && p.buttons == 4u) seen = true;
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(g_PassHooks.JoystickPresent(2));
}

}  // namespace
}  // namespace kvtest

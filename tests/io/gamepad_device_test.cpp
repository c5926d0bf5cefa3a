// Gamepad records: dead zones, thresholds, the index encoding, connection events and the
// list's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "io/gamepad_device.h"
#include "run/async_events.h"
#include "run/command_line.h"

namespace {

// Feeds gamepad records with hand-made button and axis arrays and checks what they read back, then
// checks the global slot list and the connection events it queues. The record tests use local
// devices and need no pool. The list test works on shared state, so it empties the request list
// first, and creates the slot pool before initialising it. TakePosted turns queued requests into
// plain values and empties the queue, so each call sees just the events since the last one.
struct Posted {
  std::string type;
  int slot;
  int kind;
};

// The connection events waiting on the request list, oldest first; the list is emptied.
std::vector<Posted> TakePosted() {
  std::vector<Posted> out;
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) {
    int32_t map = -1;
    // The completion callback stores the id of the event's map in its last argument and returns
    // the event kind.
    const int kind = c->completion(c, c->userData, &map);
    // Held until the end of this pass, so the map and its elements are looked up and read under
    // the lock.
    DsMutexHold hold;
    CDS_Map* m = DsMap_Get(map);
    if (!m) continue;
    RValue typeKey("event_type"), padKey("pad_index");
    DsMapElement* t = m->FindNode(&typeKey);
    DsMapElement* p = m->FindNode(&padKey);
    // An absent key gives an empty type or slot -99, which no expected event has, so the
    // comparison fails instead of the read.
    out.push_back({t ? RValue_GetStringOrEmpty(&t->value) : "",
                   p ? int(RValue_ToReal(&p->value)) : -99, kind});
  }
  Async_FreeAll();
  return out;
}

TEST(GamepadDeviceTest, DeadZonesRescaleTheRestOfTheRange) {
  GamepadDevice d(4, 2);
  d.connected = true;
  struct Case {
    float deadZone, raw, read;
  };
  const std::vector<Case> cases = {
      {0.25f, 0.2f, 0.0f}, {0.25f, 0.25f, 0.0f}, {0.25f, 0.625f, 0.5f}, {0.25f, -1.0f, -1.0f},
      {1.0f, 0.99f, 0.0f}, {1.0f, 1.0f, 1.0f},   {1.0f, -1.0f, -1.0f},  {0.0f, -0.3f, -0.3f},
  };
  for (const Case& c : cases) {
    d.axisDeadZone = c.deadZone;
    const float axes[2] = {0.0f, c.raw};
    d.SetValues(nullptr, axes);
    EXPECT_FLOAT_EQ(d.AxisValue(1), c.read) << c.deadZone << " " << c.raw;
    EXPECT_FLOAT_EQ(d.AxisValue(kGamepadIndexNegate + 1), -c.read) << c.deadZone << " " << c.raw;
  }
}

TEST(GamepadDeviceTest, ThresholdPressAndRelease) {
  GamepadDevice d(2, 0);
  EXPECT_EQ(d.buttonThreshold, 0.5f);
  EXPECT_EQ(d.axisDeadZone, 0.0f);
  EXPECT_EQ(d.ButtonCount(), 0);  // counts read 0 until connected
  float b[2] = {0.4f, 0};
  // A first frame below the threshold gives the next call an up state to compare with, so 0.5
  // counts as a press. The threshold itself is down; 0.49 is a release.
  d.SetValues(b, nullptr);
  b[0] = 0.5f;
  d.SetValues(b, nullptr);
  EXPECT_TRUE(d.ButtonPressed(0));
  EXPECT_TRUE(d.ButtonDown(0));
  b[0] = 0.49f;
  d.SetValues(b, nullptr);
  EXPECT_TRUE(d.ButtonReleased(0));
  EXPECT_FALSE(d.ButtonDown(0));
  // An index below zero or equal to the button count reads as not down.
  EXPECT_FALSE(d.ButtonDown(-1));
  EXPECT_FALSE(d.ButtonDown(2));
}

// Flag bits added to an index choose another source: with kGamepadIndexOther, ButtonValue reads an
// axis and AxisValue reads a button. An axis read as a button gives one half at a time, so -0.6 is
// 0 on the positive half and 0.6 on the negative. That path skips the dead zone: axis 1 stays 0.5,
// while AxisValue rescales it to about 0.444.
TEST(GamepadDeviceTest, IndexEncoding) {
  GamepadDevice d(4, 4);
  d.axisDeadZone = 0.1f;
  const float buttons[4] = {0, 0, 0, 0.75f};
  const float axes[4] = {0, 0.5f, -0.6f, 0};
  d.SetValues(buttons, axes);
  struct Case {
    const char* what;
    float value;
    float expected;
  };
  const std::vector<Case> cases = {
      {"axis 2 positive half", d.ButtonValue(kGamepadIndexOther + 2), 0.0f},
      {"axis 2 negative half", d.ButtonValue(kGamepadIndexOther + kGamepadIndexNegative + 2), 0.6f},
      {"axis 1 positive half", d.ButtonValue(kGamepadIndexOther + 1), 0.5f},
      {"the ignored bit", d.ButtonValue(kGamepadIndexOther + kGamepadIndexIgnored + 1), 0.5f},
      {"axis 1 negated", d.AxisValue(kGamepadIndexNegate + 1), -(0.5f - 0.1f) / 0.9f},
      {"button 3 as an axis", d.AxisValue(kGamepadIndexOther + 3), 0.75f},
      {"button past the count", d.AxisValue(kGamepadIndexOther + 4), 0.0f},
      {"axis past the count", d.AxisValue(4), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
  EXPECT_TRUE(d.ButtonDown(kGamepadIndexOther + kGamepadIndexNegative + 2));
  EXPECT_EQ(d.HatValue(0), 0);
  // The constructor gave the record no hats, so hat 0 read 0 above; the resize adds one.
  d.ResizeWithHats(4, 4, 1);
  const int32_t hat = kHatUp | kHatRight;
  d.SetValuesAndHats(nullptr, nullptr, &hat);
  EXPECT_EQ(d.HatValue(0), 3);
  EXPECT_EQ(d.HatValue(1), 0);
}

TEST(GamepadListTest, ConnectionEventsAndRestartNotice) {
  Async_FreeAll();
  const bool savedNoDI = g_NoDirectInput;
  g_NoDirectInput = false;
  DInput_CreateSlotPool();
  DInput_Init();
  ASSERT_EQ(g_GamepadCount, 12);
  GamepadDevice* pad = Gamepad_Get(5);
  ASSERT_NE(pad, nullptr);
  // The pool mixes two record sizes: slot 5 has 128 buttons and slot 0 has 16.
  EXPECT_EQ(pad->buttonCount, 128);
  EXPECT_EQ(Gamepad_Get(0)->buttonCount, 16);

  Gamepad_SetConnected(pad, true);
  Gamepad_SetConnected(pad, true);  // only a change posts
  std::vector<float> b(size_t(pad->buttonCount), 0.0f);
  b[0] = 1.0f;
  pad->SetValues(b.data(), nullptr);
  pad->SetValues(b.data(), nullptr);
  ASSERT_TRUE(pad->ButtonDown(0));
  // Unplugged in the middle of a press: neither held nor pressed next frame.
  Gamepad_SetConnected(pad, false);
  pad->SetValues(nullptr, nullptr);
  EXPECT_FALSE(pad->ButtonDown(0));
  EXPECT_FALSE(pad->ButtonPressed(0));
  Gamepad_SetConnected(pad, true);
  Gamepad_SetConnected(Gamepad_Get(1), true);
  std::vector<Posted> posted = TakePosted();
  // Four events from five calls, because the repeated connect posted nothing. They come in posting
  // order, so slot 5 precedes slot 1.
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0].type, "gamepad discovered");
  EXPECT_EQ(posted[0].slot, 5);
  EXPECT_EQ(posted[0].kind, 75);
  EXPECT_EQ(posted[1].type, "gamepad lost");
  EXPECT_EQ(posted[1].slot, 5);
  EXPECT_EQ(posted[2].type, "gamepad discovered");
  EXPECT_EQ(posted[2].slot, 5);
  EXPECT_EQ(posted[3].slot, 1);

  // After a restart every connected pad is announced again, in slot order.
  Gamepad_PostDiscovered();
  posted = TakePosted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].slot, 1);
  EXPECT_EQ(posted[1].slot, 5);

  // The shutdown brings the count to 0 before the pool is made again with the flag set, which
  // leaves 4 slots instead of 12.
  Gamepad_Shutdown();
  EXPECT_EQ(g_GamepadCount, 0);
  g_NoDirectInput = true;
  DInput_CreateSlotPool();
  DInput_Init();
  EXPECT_EQ(g_GamepadCount, 4);
  Gamepad_Shutdown();
  g_NoDirectInput = savedNoDI;
  Async_FreeAll();
}

TEST(GamepadDeviceTest, DescriptionAndVibrationStayInRange) {
  GamepadDevice d(1, 1);
  d.SetDescription(std::string(600, 'x').c_str());
  // One byte of the buffer is kept for the terminator; a null description leaves the old text in
  // place.
  EXPECT_EQ(std::string(d.description).size(), size_t(kGamepadDescriptionSize - 1));
  d.SetDescription(nullptr);
  EXPECT_EQ(std::string(d.description).size(), size_t(kGamepadDescriptionSize - 1));
  d.SetVibration(2.0f, -1.0f);
  // Strengths are clamped to 0 through 1, so 2 becomes 1 and -1 becomes 0.
  EXPECT_EQ(d.vibrationLeft, 1.0f);
  EXPECT_EQ(d.vibrationRight, 0.0f);
  RValue v;
  EXPECT_FALSE(d.FindOption("anything", &v));
  EXPECT_FALSE(d.SetOption("anything", &v));
}

}  // namespace

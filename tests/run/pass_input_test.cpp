// The keyboard, legacy joystick and mouse passes driven by a fake input layer.
#include <set>

#include "instance_fixture.h"
#include "run/command_line.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"

namespace {

using kvtest::EventTest;

// Feeds invented keyboard, mouse and joystick state to the input passes and checks which events
// come out, and in what order. The fixture points the hooks in g_PassHooks at lambdas that read
// this struct through g_input, so a test fills in the state, runs one pass and compares results.
// Events performed on instances land in the base fixture's log, which Events() turns into type and
// number pairs. Those aimed at instances under the mouse go through a hook instead and collect in
// underMouse.
struct FakeInput {
  std::set<int> down, pressed, released;
  bool wheelUp = false, wheelDown = false;
  std::vector<int> underMouse;  // mouse events performed on the instances under the mouse
  std::vector<std::string> calls;
  bool joystickPresent[2] = {false, false};
  // 32767 is the rest position, between the limits of 20000 and 44000, so an untouched stick
  // raises no direction event.
  LegacyJoystickPosition joystick[2] = {{32767, 32767, 0}, {32767, 32767, 0}};
  // Counts the presence queries, which shows when the pass asks the devices at all.
  int probes = 0;
};
// The hook lambdas capture nothing, so this global is their only way to the current test's state.
// It is set before the hooks are installed.
FakeInput* g_input = nullptr;

class InputPassTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_input = &input_;
    PassHooks& h = g_PassHooks;
    // The any-key flags come from the same sets as the single keys, so a key number too low for
    // its own event still raises the flag.
    h.KeyPressedThisStep = [] { return !g_input->pressed.empty(); };
    h.KeyReleasedThisStep = [] { return !g_input->released.empty(); };
    h.KeyHeld = [] { return !g_input->down.empty(); };
    h.KeyDown = [](int k) { return g_input->down.count(k) > 0; };
    h.KeyPressed = [](int k) { return g_input->pressed.count(k) > 0; };
    h.KeyReleased = [](int k) { return g_input->released.count(k) > 0; };
    // Buttons share the sets with the keys; a test therefore fills them for one kind of input at a
    // time.
    h.ButtonDown = [](int b) { return g_input->down.count(b) > 0; };
    h.ButtonPressed = [](int b) { return g_input->pressed.count(b) > 0; };
    h.ButtonReleased = [](int b) { return g_input->released.count(b) > 0; };
    h.WheelUp = [] { return g_input->wheelUp; };
    h.WheelDown = [] { return g_input->wheelDown; };
    h.PerformOnInstancesUnderMouse = [](int n) { g_input->underMouse.push_back(n); };
    h.PerformEnterLeave = [] { g_input->calls.push_back("enter/leave"); };
    h.GestureStep = [] { g_input->calls.push_back("gestures"); };
    h.UpdateMouseRoomPosition = [] { g_input->calls.push_back("position"); };
    h.JoystickPresent = [](int j) {
      ++g_input->probes;
      return g_input->joystickPresent[j];
    };
    h.JoystickPosition = [](int j, LegacyJoystickPosition* out) {
      // An absent stick reports failure and leaves the output untouched.
      if (!g_input->joystickPresent[j]) return false;
      *out = g_input->joystick[j];
      return true;
    };
  }
  void TearDown() override {
    g_input = nullptr;
    EventTest::TearDown();
  }
  std::vector<std::pair<int, int>> Events() const {
    std::vector<std::pair<int, int>> out;
    for (auto& l : log) out.push_back({l.type, l.number});
    return out;
  }
  FakeInput input_;
};

TEST_F(InputPassTest, KeyboardEvents) {
  MakeObjects({{"keys",
                -1,
                {{kEvKeyboard, 0},
                 {kEvKeyboard, 1},
                 {kEvKeyboard, 65},
                 {kEvKeyPress, 0},
                 {kEvKeyPress, 1},
                 {kEvKeyPress, 65},
                 {kEvKeyRelease, 0},
                 {kEvKeyRelease, 1},
                 {kEvKeyRelease, 66}}}});
  Make(0);
  using E = std::vector<std::pair<int, int>>;
  struct Case {
    std::set<int> down, pressed, released;
    E events;
  };
  // Types 5, 9 and 10 are held, pressed and released. Numbered keys come first, then for each type
  // either 1 for any key or 0 for none. In the fourth row 65 and 66 are both released, but the
  // object only handles 66, so one numbered event appears, followed by 10, 1.
  const Case cases[] = {
      {{}, {}, {}, E{{5, 0}, {9, 0}, {10, 0}}},
      {{65}, {65}, {}, E{{5, 65}, {9, 65}, {5, 1}, {9, 1}, {10, 0}}},
      {{65}, {}, {}, E{{5, 65}, {5, 1}, {9, 0}, {10, 0}}},
      {{}, {}, {65, 66}, E{{10, 66}, {5, 0}, {9, 0}, {10, 1}}},
      {{7}, {}, {}, E{{5, 1}, {9, 0}, {10, 0}}},  // below 8: only the any-key flag counts
  };
  for (const Case& c : cases) {
    input_.down = c.down;
    input_.pressed = c.pressed;
    input_.released = c.released;
    log.clear();
    IO_HandleKeyboardEvents();
    EXPECT_EQ(Events(), c.events);
  }
}

TEST_F(InputPassTest, HoldingTheLeftButtonForThreeSteps) {
  std::vector<std::pair<int, int>> events;
  for (int n : {0, 3, 4, 7, 12, 13, 50, 53, 56}) events.push_back({kEvMouse, n});
  MakeObjects({{"mouse", -1, events}});
  Make(0);
  std::vector<std::pair<int, int>> global;
  // Each row is one step, as the sets down, pressed and released: press, hold, hold, release.
  const std::set<int> steps[][3] = {{{1}, {1}, {}}, {{1}, {}, {}}, {{1}, {}, {}}, {{}, {}, {1}}};
  for (auto& s : steps) {
    input_.down = s[0];
    input_.pressed = s[1];
    input_.released = s[2];
    HandleMouse();
  }
  // Older runtime: held before pressed; released last.
  EXPECT_EQ(input_.underMouse, (std::vector<int>{0, 4, 0, 0, 3, 7}));
  using E = std::vector<std::pair<int, int>>;
  // Event 50 repeats on the three held steps, while 12 and 53 come once with the press, and 13 and
  // 56 once with the release.
  EXPECT_EQ(Events(), (E{{6, 50}, {6, 12}, {6, 53}, {6, 50}, {6, 50}, {6, 13}, {6, 56}}));
  // Four steps with three calls each: gestures, position, enter/leave. The room position must be
  // fresh before enter and leave are tested against it.
  EXPECT_EQ(input_.calls.size(), 12u);
  EXPECT_EQ(input_.calls[0], "gestures");
  EXPECT_EQ(input_.calls[1], "position");
  EXPECT_EQ(input_.calls[2], "enter/leave");
}

TEST_F(InputPassTest, NewerRuntimeRaisesPressedBeforeHeldAndWheelLast) {
  MakeObjects({{"mouse", -1, {{kEvMouse, 51}, {kEvMouse, 54}, {kEvMouse, 60}, {kEvMouse, 61}}}});
  Make(0);
  g_NewerRuntime = true;
  // Button 2 uses the left button's numbers plus one: 4 + 1 = 5 and 0 + 1 = 1 under the mouse, 53
  // + 1 = 54 and 50 + 1 = 51 globally.
  input_.down = {2};
  input_.pressed = {2};
  input_.wheelUp = input_.wheelDown = true;
  HandleMouse();
  EXPECT_EQ(input_.underMouse, (std::vector<int>{5, 1}));
  using E = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Events(), (E{{6, 54}, {6, 51}, {6, 60}, {6, 61}}));
  // Nothing while the window is hidden.
  g_PassHooks.WindowVisible = [] { return false; };
  log.clear();
  // The buttons and wheel are still set from before, so an empty log can only come from the hidden
  // window.
  HandleMouse();
  EXPECT_TRUE(log.empty());
}

TEST(LegacyJoystickAxis, SignedAxesSpanTheLegacyRange) {
  EXPECT_EQ(LegacyJoystick_AxisFromSigned(-32768), 0u);
  EXPECT_EQ(LegacyJoystick_AxisFromSigned(0), 32768u);
  EXPECT_EQ(LegacyJoystick_AxisFromSigned(32767), 65535u);
  // The conversion adds 32768. These inputs give 19999 and 44001, the first values beyond the two
  // direction limits.
  EXPECT_LT(LegacyJoystick_AxisFromSigned(-12769), 20000u);
  EXPECT_GT(LegacyJoystick_AxisFromSigned(11233), 44000u);
}

TEST_F(InputPassTest, LegacyJoysticks) {
  // -1 makes the pass work out again whether an object has joystick events; it then stores the
  // answer, 0 here.
  JoystickEventsUsed = -1;
  // This bit asks for a probe of the devices. The pass uses it up, so later steps do not probe
  // until it is set again.
  JoystickMask = 0x10000;
  // No object uses joystick events: the devices are never asked.
  MakeObjects({{"none"}});
  IO_JoystickEvents();
  EXPECT_EQ(input_.probes, 0);
  EXPECT_EQ(JoystickEventsUsed, 0);
  Object_Free();
  ObjectLists_Free();
  Object_Init();

  // Without this reset the stored 0 would keep the new object's events from being noticed.
  JoystickEventsUsed = -1;
  MakeObjects({{"pad", -1, {{6, 16}, {6, 17}, {6, 18}, {6, 19}, {6, 23}, {6, 31}, {6, 43}}}});
  Make(0);
  IO_JoystickEvents();  // probes: none present
  EXPECT_EQ(input_.probes, 2);
  EXPECT_TRUE(log.empty());
  using E = std::vector<std::pair<int, int>>;
  struct Case {
    uint32_t x, y, buttons;
    E events;
  };
  // The limits are strict: 19999 raises 16, but 20000 and 44000 raise nothing. Buttons count up
  // from 21, so bit 2 in 0x4 gives 23.
  const Case cases[] = {
      {32767, 32767, 0, E{}},
      {19999, 32767, 0, E{{6, 16}}},
      {20000, 44000, 0, E{}},
      {44001, 19999, 0, E{{6, 17}, {6, 18}}},
      {32767, 44001, 0x4, E{{6, 19}, {6, 23}}},
  };
  input_.joystickPresent[0] = true;
  JoystickMask |= 0x10000;  // a device arrived
  for (const Case& c : cases) {
    input_.joystick[0] = {c.x, c.y, c.buttons};
    log.clear();
    IO_JoystickEvents();
    EXPECT_EQ(Events(), c.events) << c.x << "," << c.y;
  }
  // Two probes from the first pass and two after the arrival bit; the other four cases add none.
  EXPECT_EQ(input_.probes, 4);  // probed again only once
  input_.joystickPresent[1] = true;
  input_.joystick[1] = {0, 32767, 0x80};
  JoystickMask |= 0x10000;
  input_.joystick[0] = {32767, 32767, 0};
  log.clear();
  IO_JoystickEvents();
  // The second stick's numbers lie 15 higher: 16 + 15 = 31 for x at 0, and 21 + 15 + 7 = 43 for
  // bit 7 in 0x80.
  EXPECT_EQ(Events(), (E{{6, 31}, {6, 43}}));
  g_NoDirectInput = true;
  log.clear();
  IO_JoystickEvents();
  EXPECT_TRUE(log.empty());
  // These globals outlive the fixture, so they are put back for the tests that follow.
  g_NoDirectInput = false;
  JoystickEventsUsed = -1;
  JoystickMask = 0x10000;
}

}  // namespace

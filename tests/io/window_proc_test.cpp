// The window procedure fed with the pump's records (no window is needed for these), and
// the window's fit to the screen.
#include <gtest/gtest.h>

#include <string>

#include "assets/options.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "io/input.h"
#include "io/window_state.h"
#include "platform/window/event_pump.h"
#include "platform/window/input_state.h"
#include "platform/window/virtual_key.h"
#include "platform/window/window_event.h"
#include "run/main_loop.h"
#include "run/pass_events.h"

namespace {

// `key` is the neutral code and `sided` the left or right one, as with kVkMenu and kVkRightMenu. A
// key without sides passes the same code twice.
WindowEvent Key(WindowEventKind kind, uint8_t key, uint8_t sided, bool repeat = false) {
  WindowEvent e;
  e.kind = kind;
  e.key = key;
  e.sided_key = sided;
  e.repeat = repeat;
  return e;
}
WindowEvent Button(WindowEventKind kind, MouseButton b, int32_t x = 0, int32_t y = 0) {
  WindowEvent e;
  e.kind = kind;
  e.button = b;
  e.x = x;
  e.y = y;
  return e;
}
WindowEvent Size(int32_t w, int32_t h, SizeState state = SizeState::kRestored) {
  WindowEvent e;
  e.kind = WindowEventKind::kSize;
  e.width = w;
  e.height = h;
  e.size_state = state;
  return e;
}
// A record with nothing but its kind set. Tests fill in the fields that matter to them.
WindowEvent Of(WindowEventKind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}
WindowEvent Character(uint16_t unit) {
  WindowEvent e;
  e.kind = WindowEventKind::kCharacter;
  e.character = unit;
  return e;
}

class WindowProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Reset();
    IO_Update();  // past the first update's copy of the game's state
    WindowState_Reset();
    Options_SetDefaults();
    savedSizes_ = g_WindowSizes;
    g_WindowSizes = WindowSizes{};
    DisplayResetCountdown = 0;
    // The pump's queue outlives a test, so it is emptied on both sides: the quit record that a
    // close posts must not reach another test.
    WindowPump_Discard();
  }
  void TearDown() override {
    g_WindowSizes = savedSizes_;
    DisplayResetCountdown = 0;
    IO_Reset();
    WindowState_Reset();
    WindowPump_Discard();
  }
  WindowSizes savedSizes_;
};

// The allowance is taken from the screen's height: 1080 - 100 leaves 980, 1080 - 30 leaves 1050.
// Keeping the aspect shrinks both sides by one ratio: 2000 x 1000 cut to 1920 wide gives 1000 *
// 1920 / 2000 = 960, and 1000 x 1100 cut to 1050 high gives 1000 * 1050 / 1100 = 954.5, rounded
// down to 954. Without it each side is cut by itself. A size that fits is left alone.
TEST(WindowFitTest, HeaderSizesAreCutToTheScreen) {
  const WindowSize desktop{1920, 1080};
  struct Case {
    int32_t width, height, allowance;
    bool keepAspect;
    WindowSize want;
  } cases[] = {
      {2000, 1000, 0, false, {1920, 1000}},  {2000, 1000, 0, true, {1920, 960}},
      {2000, 1000, 100, false, {1920, 980}}, {2000, 1000, 100, true, {1920, 960}},
      {1000, 1100, 30, true, {954, 1050}},   {1000, 1100, 30, false, {1000, 1050}},
      {640, 480, 30, true, {640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " " << c.allowance << " " << c.keepAspect);
    EXPECT_EQ(Window_FitToScreen(c.width, c.height, desktop, c.allowance, c.keepAspect), c.want);
  }
}

// The steps share one state, so each count builds on the one before. Button records return
// kWindowProcDefault even when they change the count.
TEST_F(WindowProcTest, CaptureIsTakenAtTheFirstPressAndReleasedAtZero) {
  const struct Step {
    WindowEvent event;
    int32_t count;
  } steps[] = {
      {Button(WindowEventKind::kMouseDown, MouseButton::kLeft), 1},
      {Button(WindowEventKind::kMouseDown, MouseButton::kRight), 2},
      {Button(WindowEventKind::kMouseUp, MouseButton::kLeft), 1},
      {Button(WindowEventKind::kMouseUp, MouseButton::kRight), 0},
      {Button(WindowEventKind::kMouseUp, MouseButton::kMiddle), 0},  // never below 0
      {Button(WindowEventKind::kMouseDown, MouseButton::kX1), 0},    // not one of the three
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Window_Proc(s.event), kWindowProcDefault);
    EXPECT_EQ(g_WindowState.captureCount, s.count);
  }
}

// For Alt and Ctrl the last key is the sided code, such as 165 for right Alt, while the neutral
// key is held down as well. Shift gives 16 for either side. The key-up record must release both
// codes, or one would stay stuck down.
TEST_F(WindowProcTest, AltAndCtrlReportTheirSideShiftOnlyTheNeutralKey) {
  struct Case {
    uint8_t key, sided;
    uint32_t lastKey;
    int neutral;
  } cases[] = {
      {kVkMenu, kVkRightMenu, 165, kVkMenu},         {kVkMenu, kVkLeftMenu, 164, kVkMenu},
      {kVkControl, kVkLeftControl, 162, kVkControl}, {kVkControl, kVkRightControl, 163, kVkControl},
      {kVkShift, kVkLeftShift, 16, kVkShift},        {'A', 'A', 65, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sided));
    // Drops the last key of the case before, so that it can't satisfy this one.
    IO_Clear();
    EXPECT_EQ(Window_Proc(Key(WindowEventKind::kKeyDown, c.key, c.sided)), 0);
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), c.lastKey);
    EXPECT_EQ(IO_GetKeyboardKey(), c.lastKey);
    EXPECT_TRUE(IO_IsKeyDown(c.neutral));
    EXPECT_FALSE(IO_IsKeyDown(kVkLeftShift));  // each Shift side is read from the keyboard
    EXPECT_EQ(Window_Proc(Key(WindowEventKind::kKeyUp, c.key, c.sided)), 0);
    IO_Update();
    EXPECT_FALSE(IO_IsKeyDown(c.neutral));
    EXPECT_FALSE(IO_IsKeyDown(int(c.lastKey)));
  }
}

// Each step carries on from the last. A second key-down while held must not count as a new press,
// and the release shows for one update only.
TEST_F(WindowProcTest, EachShiftSideIsReadFromTheKeyboardAtTheUpdate) {
  struct Step {
    const char* what;
    bool sideDown;  // what the keyboard layer reports for right Shift
    bool down, pressed, released;
  } steps[] = {
      {"goes down", true, true, true, false},
      {"held", true, true, false, false},
      {"comes up", false, false, false, true},
      {"up", false, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    WindowEvent e = Key(s.sideDown ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp, kVkShift,
                        kVkRightShift);
    // The keyboard layer must hear of the key before IO_Update, which reads the Shift sides from
    // it. Window_Proc records only the neutral key.
    PlatformInput_NoteKey(e);
    Window_Proc(e);
    IO_Update();
    EXPECT_EQ(IO_IsKeyDown(kVkRightShift), s.down);
    EXPECT_EQ(IO_IsKeyPressed(kVkRightShift), s.pressed);
    EXPECT_EQ(IO_IsKeyReleased(kVkRightShift), s.released);
    EXPECT_FALSE(IO_IsKeyDown(kVkLeftShift));
    EXPECT_EQ(IO_IsKeyDown(kVkShift), s.down);
  }
  // The fixture's TearDown doesn't reset the keyboard layer, so the test does.
  PlatformInput_Reset();
}

// The default result hands the record on to the window layer, and the key isn't noted as input.
TEST_F(WindowProcTest, AltF4IsLeftToTheWindowLayer) {
  WindowEvent e = Key(WindowEventKind::kKeyDown, kVkF4, kVkF4);
  e.system_key = true;
  EXPECT_EQ(Window_Proc(e), kWindowProcDefault);
  IO_Update();
  EXPECT_FALSE(IO_IsKeyDown(kVkF4));
}

// Only the sign of the delta counts: -240 gives the same single flag as one step down would. A
// zero delta returns 1 and sets neither flag. That last case also shows that the update clears the
// flag left by the case before.
TEST_F(WindowProcTest, WheelStepsAndAZeroDeltaUnhandled) {
  struct Case {
    int32_t delta;
    int result;
    bool up, down;
  } cases[] = {{120, 0, true, false}, {-240, 0, false, true}, {0, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    WindowEvent e = Of(WindowEventKind::kWheel);
    e.wheel_delta = c.delta;
    EXPECT_EQ(Window_Proc(e), c.result);
    IO_Update();
    EXPECT_EQ(IO_IsWheelUp(0), c.up);
    EXPECT_EQ(IO_IsWheelDown(0), c.down);
  }
}

// Focus, activity and the capture count change at once, but the key and button states are checked
// after the next update. The left button had raised the count to 1, so its 0 comes from the focus
// record.
TEST_F(WindowProcTest, LosingTheFocusClearsEveryKeyAndTheMouse) {
  Window_Proc(Key(WindowEventKind::kKeyDown, 'A', 'A'));
  Window_Proc(Key(WindowEventKind::kKeyDown, kVkMenu, kVkLeftMenu));
  Window_Proc(Button(WindowEventKind::kMouseDown, MouseButton::kLeft));
  IO_Update();
  ASSERT_TRUE(IO_IsKeyDown('A'));
  Window_Proc(Of(WindowEventKind::kFocusLost));
  EXPECT_FALSE(g_WindowState.focus);
  EXPECT_FALSE(g_WindowState.active);
  EXPECT_EQ(g_WindowState.captureCount, 0);
  IO_Update();
  for (int k = 0; k < 256; ++k) EXPECT_FALSE(IO_IsKeyDown(k)) << k;
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  Window_Proc(Of(WindowEventKind::kFocusGained));
  EXPECT_TRUE(g_WindowState.focus);
  EXPECT_TRUE(g_WindowState.active);
}

// The first record only uses up skipNextSize. The next one starts the countdown at 10 and stores
// its size as pending.
TEST_F(WindowProcTest, SizeRecordsAfterTheFirstScheduleAReset) {
  g_WindowState.skipNextSize = true;
  Window_Proc(Size(800, 600));  // the record that follows creation
  EXPECT_EQ(DisplayResetCountdown, 0);
  EXPECT_EQ(g_WindowSizes.pendingWidth, -1);
  EXPECT_FALSE(g_WindowState.skipNextSize);

  Window_Proc(Size(700, 500));
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_EQ(g_WindowSizes.pendingWidth, 700);
  EXPECT_EQ(g_WindowSizes.pendingHeight, 500);
  EXPECT_TRUE(g_WindowSizes.keepPosition);

  // An interactive resize goes on: the reset applies the size the user leaves.
  DisplayResetCountdown = 4;
  // With the countdown already running, a record replaces the pending size without starting again
  // from 10. Setting 4 by hand makes a restart visible.
  Window_Proc(Size(720, 510));
  EXPECT_EQ(DisplayResetCountdown, 4);
  EXPECT_EQ(g_WindowSizes.pendingWidth, 720);
  EXPECT_EQ(g_WindowSizes.pendingHeight, 510);
}

// A pending width of -1 means that no size is requested. Each of the three cases must leave both
// that and the countdown untouched.
TEST_F(WindowProcTest, SizeRecordsThatScheduleNothing) {
  g_WindowState.skipNextSize = false;
  struct Case {
    const char* what;
    WindowEvent event;
    bool fullscreen, resizing;
  } cases[] = {
      {"minimised", Size(0, 0, SizeState::kMinimised), false, false},
      {"full screen", Size(300, 200), true, false},
      {"swap chain resizing", Size(300, 200), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_WindowSizes.fullscreenRequested = c.fullscreen;
    g_WindowSizes.resizing = c.resizing;
    Window_Proc(c.event);
    EXPECT_EQ(DisplayResetCountdown, 0);
    EXPECT_EQ(g_WindowSizes.pendingWidth, -1);
  }
  g_WindowSizes.fullscreenRequested = g_WindowSizes.resizing = false;
  // The two effects are separate: a maximise with width 0 still starts the countdown, but 0 x 300
  // is not taken as a pending size.
  Window_Proc(Size(0, 300, SizeState::kMaximised));  // an empty client area requests none
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_EQ(g_WindowSizes.pendingWidth, -1);
}

// Each record flips the request, whether or not full screen was reached. The first two rely on the
// option being on after Options_SetDefaults. With it off, the request keeps its value.
TEST_F(WindowProcTest, AltEnterSwitchesFullScreenOnlyWhenTheOptionAllowsIt) {
  Window_Proc(Of(WindowEventKind::kAltEnter));
  EXPECT_TRUE(g_WindowSizes.fullscreenRequested);
  EXPECT_EQ(DisplayResetCountdown, 10);
  Window_Proc(Of(WindowEventKind::kAltEnter));
  EXPECT_FALSE(g_WindowSizes.fullscreenRequested);
  g_Options.option[kOptionAltEnter] = false;
  Window_Proc(Of(WindowEventKind::kAltEnter));
  EXPECT_FALSE(g_WindowSizes.fullscreenRequested);
}

// Full screen is requested but not achieved, so gaining the focus starts the countdown to try
// again.
TEST_F(WindowProcTest, RegainingTheFocusInFullScreenOutOfItSchedulesAReset) {
  g_WindowSizes.fullscreenRequested = true;
  g_WindowSizes.fullscreenAchieved = false;
  Window_Proc(Of(WindowEventKind::kFocusGained));
  EXPECT_EQ(DisplayResetCountdown, 10);
}

TEST_F(WindowProcTest, DeviceRecordsAskForAJoystickProbe) {
  // Zeroed so that the bit tested below can only come from the record.
  JoystickMask = 0;
  WindowEvent e = Of(WindowEventKind::kDeviceArrived);
  e.device = DeviceKind::kJoystick;
  Window_Proc(e);
  EXPECT_TRUE(JoystickMask & 0x10000u);
}

// Closing doesn't end the run inside the procedure. It queues a quit record, which the next poll
// returns. The queue was emptied in SetUp, so this is the first record in it.
TEST_F(WindowProcTest, CloseEndsTheRun) {
  EXPECT_EQ(Window_Proc(Of(WindowEventKind::kClose)), 0);
  WindowEvent got;
  ASSERT_TRUE(WindowPump_Poll(&got));
  EXPECT_EQ(got.kind, WindowEventKind::kQuit);
}

// The pair joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is four bytes in UTF-8. A half
// without its partner becomes U+FFFD, the bytes EF BF BD, and the 'a' after it must survive. For a
// lone high half this is known only when the next unit arrives.
TEST_F(WindowProcTest, SurrogatePairsJoinIntoOneCharacter) {
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    std::string string;
  } cases[] = {
      {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"basic plane", {0x00E9}, "\xC3\xA9"},
      {"lone low",
       {0xDE00, 'a'},
       "\xEF\xBF\xBD"
       "a"},
      {"lone high",
       {0xD83D, 'a'},
       "\xEF\xBF\xBD"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the keyboard string, which would otherwise still hold the text of the case before.
    IO_Clear();
    for (uint16_t u : c.units) EXPECT_EQ(Window_Proc(Character(u)), 0);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), c.string);
  }
}

// A move is held back until IO_Update, so the position stays the same between updates. The y of -4
// comes through as it is, neither cut to 0 nor read as unsigned.
TEST_F(WindowProcTest, MouseMovesBecomeTheDevicePositionAtTheUpdate) {
  WindowEvent e = Of(WindowEventKind::kMouseMove);
  e.x = 33;
  e.y = -4;
  Window_Proc(e);
  EXPECT_EQ(Window_GetMouseX(), 0);
  IO_Update();
  EXPECT_EQ(Window_GetMouseX(), 33);
  EXPECT_EQ(Window_GetMouseY(), -4);
}

}  // namespace

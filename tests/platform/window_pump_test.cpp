/*
 * Checks how the pump turns SDL events into window records and what the keyboard and mouse state
 * says afterwards. A typical test pushes raw events, drains the pump and compares the kind, order
 * and fields of the records, then queries the state. Order matters, because a record can depend on
 * earlier events: a held key makes the next press a repeat, and a held Alt suppresses text. Tests
 * with several cases call Forget between them where such state would leak. Near the end, records
 * are also delivered to a handler instead of being polled, and key presses are injected instead of
 * pushed.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/event_pump.h"
#include "platform/window/input_state.h"
#include "platform/window/virtual_key.h"
#include "window_fixture.h"

namespace {

using Kind = WindowEventKind;

class WindowPump : public OffscreenWindowTest {
 protected:
  // Keeps the UTF-16 units of the character records, in order, so text can be checked without
  // regard to the key records around it.
  static std::vector<uint16_t> CharactersOf(const std::vector<WindowEvent>& events) {
    std::vector<uint16_t> units;
    for (const WindowEvent& e : events) {
      if (e.kind == Kind::kCharacter) units.push_back(e.character);
    }
    return units;
  }
  static std::vector<Kind> KindsOf(const std::vector<WindowEvent>& events) {
    std::vector<Kind> kinds;
    for (const WindowEvent& e : events) kinds.push_back(e.kind);
    return kinds;
  }
};

TEST_F(WindowPump, LetterKeyGoesDownAndUp) {
  PushKey(true, SDL_SCANCODE_A, SDLK_a);
  auto events = Drain();
  // A single record: a letter's press yields no character by itself, as text comes from SDL's
  // separate text event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kKeyDown);
  // The code is the capital letter although the keycode sent was a lower-case a.
  EXPECT_EQ(events[0].key, 'A');
  EXPECT_EQ(events[0].sided_key, 'A');
  EXPECT_FALSE(events[0].repeat);
  EXPECT_FALSE(events[0].system_key);
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown('A'));

  PushKey(false, SDL_SCANCODE_A, SDLK_a);
  events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kKeyUp);
  EXPECT_EQ(events[0].key, 'A');
  EXPECT_FALSE(PlatformKeyboard_IsKeyDown('A'));
}

TEST_F(WindowPump, ModifiersCarryBothTheNeutralAndTheSidedCode) {
  PushKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT);
  // The modifiers passed include the key being pressed, along with the shift that is already held.
  PushKey(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_RSHIFT | KMOD_LCTRL);
  auto events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, kVkShift);
  EXPECT_EQ(events[0].sided_key, kVkRightShift);
  EXPECT_EQ(events[1].key, kVkControl);
  EXPECT_EQ(events[1].sided_key, kVkLeftControl);
  // A sided press marks the neutral code and its own side as down, but not the other side.
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown(kVkShift));
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown(kVkRightShift));
  EXPECT_FALSE(PlatformKeyboard_IsKeyDown(kVkLeftShift));
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown(kVkControl));

  PushKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LCTRL);
  Drain();
  // No shift is held any more, so the neutral code goes up with the right one, while ctrl stays
  // down.
  EXPECT_FALSE(PlatformKeyboard_IsKeyDown(kVkShift));
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown(kVkLeftControl));
}

TEST_F(WindowPump, AltKeysAreSystemKeys) {
  PushKey(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT);
  PushKey(true, SDL_SCANCODE_X, SDLK_x, KMOD_RALT);
  // Ctrl is added to the held Alt, and this takes the system flag off the key.
  PushKey(true, SDL_SCANCODE_Y, SDLK_y, KMOD_RALT | KMOD_LCTRL);
  auto events = Drain();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].key, kVkMenu);
  EXPECT_EQ(events[0].sided_key, kVkRightMenu);
  EXPECT_TRUE(events[0].system_key);
  EXPECT_TRUE(events[1].system_key);
  EXPECT_FALSE(events[2].system_key) << "Ctrl+Alt is AltGr, not the menu";
}

TEST_F(WindowPump, AutoRepeatSetsThePreviousStateFlag) {
  PushKey(true, SDL_SCANCODE_B, SDLK_b);
  PushKey(true, SDL_SCANCODE_B, SDLK_b, 0, true);
  // SDL's repeat flag is 0 here, yet the record must say repeat: the pump goes by the key being
  // down already as well as by the flag.
  PushKey(true, SDL_SCANCODE_B, SDLK_b);  // a second press report while the key is held
  auto events = Drain();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[0].repeat);
  EXPECT_TRUE(events[1].repeat);
  EXPECT_TRUE(events[2].repeat);
}

TEST_F(WindowPump, KeyUpMatchesKeyDownWhenNumLockChangesInBetween) {
  PushKey(true, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM);
  // Translated afresh without num lock, this release would be Home, and numpad 7 would stay down
  // for good. The code given at the press has to be used again for the release.
  PushKey(false, SDL_SCANCODE_KP_7, SDLK_KP_7, 0);
  auto events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, kVkNumpad0 + 7);
  EXPECT_EQ(events[1].key, kVkNumpad0 + 7);
  EXPECT_FALSE(PlatformKeyboard_IsKeyDown(kVkNumpad0 + 7));
}

TEST_F(WindowPump, LockKeysToggle) {
  // The starting state is not assumed; the test compares with it.
  const bool before = PlatformKeyboard_IsKeyToggled(kVkNumLock);
  PushKey(true, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR);
  // Only the first press may toggle. If the repeat counted too, the state would be back where it
  // began.
  PushKey(true, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, true);
  PushKey(false, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR);
  Drain();
  EXPECT_EQ(PlatformKeyboard_IsKeyToggled(kVkNumLock), !before);
  EXPECT_FALSE(PlatformKeyboard_IsKeyToggled('A'));
}

TEST_F(WindowPump, TextArrivesAsUtf16Units) {
  PushText("a");
  PushText("\xC3\xA9");          // U+00E9
  PushText("\xE2\x82\xAC");      // U+20AC
  PushText("\xF0\x9F\x98\x80");  // U+1F600, beyond the basic plane
  PushText("xy");
  PushText("\xE2\x82");  // cut short
  // U+1F600 takes two units: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and
  // whose lower ten bits 0x200 give 0xDE00. Each of the two bytes of the cut sequence becomes its
  // own 0xFFFD.
  EXPECT_EQ(CharactersOf(Drain()),
            (std::vector<uint16_t>{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'x', 'y', 0xFFFD, 0xFFFD}));
}

TEST_F(WindowPump, KeysGiveTheControlCharacters) {
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    uint16_t mod;
    // The units expected from one press. Ctrl with a letter gives its place in the alphabet, so a
    // is 1 and z is 26, with or without shift. Ctrl also turns backspace from 8 into 127 and enter
    // from 13 into 10. Alt leaves nothing.
    std::vector<uint16_t> characters;
  };
  const Case cases[] = {
      {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, {8}},
      {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, {9}},
      {"shift tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, {9}},
      {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, {13}},
      {"numpad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, {13}},
      {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, {27}},
      {"ctrl a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, {1}},
      {"ctrl z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, {26}},
      {"ctrl shift c", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, {3}},
      {"ctrl backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, {127}},
      {"ctrl enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, {10}},
      {"plain letter (typed through text input)", SDL_SCANCODE_A, SDLK_a, 0, {}},
      {"alt letter", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, {}},
      {"alt backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LALT, {}},
      {"arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, {}},
  };
  for (const Case& c : cases) {
    // Clears the keys and records of the previous row, which could otherwise change how this one
    // is translated.
    Forget();
    PushKey(true, c.scancode, c.keycode, c.mod);
    PushKey(true, c.scancode, c.keycode, c.mod, true);
    PushKey(false, c.scancode, c.keycode, c.mod);
    // The press and the repeat each give the characters and the release gives none, so tab is
    // expected as 9, 9.
    std::vector<uint16_t> twice = c.characters;
    twice.insert(twice.end(), c.characters.begin(), c.characters.end());
    EXPECT_EQ(CharactersOf(Drain()), twice) << c.name << " (pressed, then repeated)";
  }
}

TEST_F(WindowPump, TextTypesNothingWhileAltIsHeld) {
  PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  // Dropped because the Alt press comes before it in the queue; the b arrives after the release
  // and passes.
  PushText("a");
  PushKey(false, SDL_SCANCODE_LALT, SDLK_LALT, 0);
  PushText("b");
  EXPECT_EQ(CharactersOf(Drain()), (std::vector<uint16_t>{'b'}));
}

TEST_F(WindowPump, WheelStepsAre120PerNotch) {
  struct Case {
    const char* name;
    int x, y;
    // The precise amount times 120 is the delta, so 0.5 gives 60. Where it is 0 the whole steps
    // count instead: y of 2 gives 240. A flipped direction reverses the sign. An event moving both
    // ways gives two records, the vertical one first, and one without movement gives none.
    float precise_x, precise_y;
    uint32_t direction;
    std::vector<std::pair<Kind, int32_t>> expected;
  };
  const Case cases[] = {
      {"up", 0, 1, 0, 1, SDL_MOUSEWHEEL_NORMAL, {{Kind::kWheel, 120}}},
      {"down", 0, -1, 0, -1, SDL_MOUSEWHEEL_NORMAL, {{Kind::kWheel, -120}}},
      {"two notches, whole only", 0, 2, 0, 0, SDL_MOUSEWHEEL_NORMAL, {{Kind::kWheel, 240}}},
      {"half a notch", 0, 0, 0, 0.5f, SDL_MOUSEWHEEL_NORMAL, {{Kind::kWheel, 60}}},
      {"flipped", 0, 1, 0, 1, SDL_MOUSEWHEEL_FLIPPED, {{Kind::kWheel, -120}}},
      {"right", 1, 0, 1, 0, SDL_MOUSEWHEEL_NORMAL, {{Kind::kHorizontalWheel, 120}}},
      {"both",
       -1,
       1,
       -1,
       1,
       SDL_MOUSEWHEEL_NORMAL,
       {{Kind::kWheel, 120}, {Kind::kHorizontalWheel, -120}}},
      {"no movement", 0, 0, 0, 0, SDL_MOUSEWHEEL_NORMAL, {}},
  };
  for (const Case& c : cases) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = c.x;
    event.wheel.y = c.y;
    event.wheel.preciseX = c.precise_x;
    event.wheel.preciseY = c.precise_y;
    event.wheel.direction = c.direction;
    Push(event);
    std::vector<std::pair<Kind, int32_t>> got;
    for (const WindowEvent& e : Drain()) got.emplace_back(e.kind, e.wheel_delta);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(WindowPump, MouseMovesAndButtons) {
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 10;
  move.motion.y = -4;  // outside the client area while captured
  Push(move);
  auto events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kMouseMove);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].y, -4);
  EXPECT_EQ(PlatformMouse_ClientPosition(), (WindowPoint{10, -4}));

  // A mouse button has a key code as well, and its press must show in both the mouse state and the
  // keyboard state.
  struct Case {
    uint8_t sdl_button;
    MouseButton button;
    uint8_t key;
  };
  const Case cases[] = {{SDL_BUTTON_LEFT, MouseButton::kLeft, kVkLeftButton},
                        {SDL_BUTTON_RIGHT, MouseButton::kRight, kVkRightButton},
                        {SDL_BUTTON_MIDDLE, MouseButton::kMiddle, kVkMiddleButton},
                        {SDL_BUTTON_X1, MouseButton::kX1, kVkX1Button},
                        {SDL_BUTTON_X2, MouseButton::kX2, kVkX2Button}};
  for (const Case& c : cases) {
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = c.sdl_button;
    press.button.clicks = 1;
    press.button.x = 7;
    press.button.y = 8;
    Push(press);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::kMouseDown);
    EXPECT_EQ(events[0].button, c.button);
    EXPECT_EQ(events[0].x, 7);
    EXPECT_FALSE(events[0].double_click);
    EXPECT_TRUE(PlatformMouse_IsButtonDown(c.button));
    EXPECT_TRUE(PlatformKeyboard_IsKeyDown(c.key));

    // The same event is sent again as a release, with button and position unchanged.
    press.type = SDL_MOUSEBUTTONUP;
    Push(press);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::kMouseUp);
    EXPECT_EQ(events[0].button, c.button);
    EXPECT_FALSE(PlatformMouse_IsButtonDown(c.button));
  }
}

TEST_F(WindowPump, EverySecondClickCompletesADoubleClick) {
  // SDL counts clicks in a quick series onward past two. Even counts complete a pair, so 2 and 4
  // are double clicks while 1 and 3 are not.
  for (uint8_t clicks : {1, 2, 3, 4}) {
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.clicks = clicks;
    Push(press);
    auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].clicks, clicks);
    EXPECT_EQ(events[0].double_click, clicks % 2 == 0) << int(clicks);
  }
}

TEST_F(WindowPump, LosingFocusReleasesEveryKeyAndButton) {
  PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  Push(press);
  PushWindowEvent(7, SDL_WINDOWEVENT_FOCUS_LOST);
  auto events = Drain();
  // Two presses and the loss of focus: the releases show in the state only, with no key-up or
  // button-up records added.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].kind, Kind::kFocusLost);
  EXPECT_EQ(events[2].window_id, 7u);
  EXPECT_FALSE(PlatformKeyboard_IsKeyDown(kVkShift));
  EXPECT_FALSE(PlatformMouse_IsButtonDown(MouseButton::kLeft));

  // Pressed again after the focus came back, the key is a fresh press.
  PushWindowEvent(7, SDL_WINDOWEVENT_FOCUS_GAINED);
  PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::kFocusGained);
  // Had the key still counted as held, this press would be marked as a repeat, as in
  // AutoRepeatSetsThePreviousStateFlag.
  EXPECT_FALSE(events[1].repeat);
}

TEST_F(WindowPump, ResizeIsReportedOnce) {
  // SDL reports a user's resize twice: the size change and the resize itself.
  PushWindowEvent(9, SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
  // The size is the one just reported for this window, so it gives no record. The 640 by 480 below
  // differs and does, which makes three records with the minimising.
  PushWindowEvent(9, SDL_WINDOWEVENT_RESIZED, 800, 600);
  PushWindowEvent(9, SDL_WINDOWEVENT_RESIZED, 640, 480);
  PushWindowEvent(9, SDL_WINDOWEVENT_MINIMIZED);
  auto events = Drain();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Kind::kSize);
  EXPECT_EQ(events[0].window_id, 9u);
  EXPECT_EQ(events[0].size_state, SizeState::kRestored);
  EXPECT_EQ(events[0].width, 800);
  EXPECT_EQ(events[0].height, 600);
  EXPECT_EQ(events[1].width, 640);
  EXPECT_EQ(events[1].height, 480);
  EXPECT_EQ(events[2].size_state, SizeState::kMinimised);
  EXPECT_EQ(events[2].width, 0);
  EXPECT_EQ(events[2].height, 0);
  WindowPump_ForgetWindow(9);
}

TEST_F(WindowPump, CloseAndQuit) {
  PushWindowEvent(3, SDL_WINDOWEVENT_CLOSE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  auto events = Drain();
  EXPECT_EQ(KindsOf(events), (std::vector<Kind>{Kind::kClose, Kind::kQuit}));
  EXPECT_EQ(events[0].window_id, 3u);

  // A quit posted by the program itself arrives as the same kind of record as one from SDL.
  WindowPump_PostQuit();
  EXPECT_EQ(KindsOf(Drain()), (std::vector<Kind>{Kind::kQuit}));
}

TEST_F(WindowPump, AltF4AsksToClose) {
  PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
  // The held key repeats, but closing is asked for once: a single close record, right after the
  // first F4 press.
  PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, true);
  auto events = Drain();
  ASSERT_EQ(KindsOf(events),
            (std::vector<Kind>{Kind::kKeyDown, Kind::kKeyDown, Kind::kClose, Kind::kKeyDown}));
  EXPECT_EQ(events[1].key, kVkF4);
  EXPECT_TRUE(events[1].system_key);

  // Neither half of the combination is enough: F4 without Alt and Alt with F5 give plain key
  // records.
  Forget();
  PushKey(true, SDL_SCANCODE_F4, SDLK_F4, 0);
  PushKey(true, SDL_SCANCODE_F5, SDLK_F5, KMOD_LALT);
  EXPECT_EQ(KindsOf(Drain()), (std::vector<Kind>{Kind::kKeyDown, Kind::kKeyDown}));
}

TEST_F(WindowPump, AltEnterIsReported) {
  // No Alt key event is pushed here, so Alt has to be read from the modifiers of the Enter event
  // itself.
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true);
  auto events = Drain();
  ASSERT_EQ(KindsOf(events), (std::vector<Kind>{Kind::kKeyDown, Kind::kAltEnter, Kind::kKeyDown}));
  EXPECT_EQ(events[0].key, kVkReturn);
  EXPECT_TRUE(events[0].system_key);
  // With Alt, Enter types no carriage return, unlike the plain Enter among the control characters
  // above.
  EXPECT_TRUE(CharactersOf(events).empty());
}

TEST_F(WindowPump, DeviceArrivalAndRemoval) {
  SDL_Event event{};
  event.type = SDL_JOYDEVICEADDED;
  event.jdevice.which = 0;
  Push(event);
  // The event is a union whose members share memory, so it is cleared before another member is
  // filled in.
  event = SDL_Event{};
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  // SDL gives a device index on arrival and an instance id on removal. The record passes the
  // number on as it is, so the two need not match for one device.
  event.cdevice.which = 5;
  Push(event);
  event = SDL_Event{};
  event.type = SDL_AUDIODEVICEADDED;
  event.adevice.which = 2;
  event.adevice.iscapture = 1;
  Push(event);
  // Without this, the iscapture of 1 from the previous event would remain and the output device
  // would be reported as a capture device.
  event = SDL_Event{};
  event.type = SDL_AUDIODEVICEREMOVED;
  event.adevice.which = 4;
  Push(event);
  auto events = Drain();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, Kind::kDeviceArrived);
  EXPECT_EQ(events[0].device, DeviceKind::kJoystick);
  EXPECT_EQ(events[0].device_id, 0);
  EXPECT_EQ(events[1].kind, Kind::kDeviceRemoved);
  EXPECT_EQ(events[1].device, DeviceKind::kGameController);
  EXPECT_EQ(events[1].device_id, 5);
  EXPECT_EQ(events[2].kind, Kind::kDeviceArrived);
  EXPECT_EQ(events[2].device, DeviceKind::kAudioCapture);
  EXPECT_EQ(events[3].kind, Kind::kDeviceRemoved);
  EXPECT_EQ(events[3].device, DeviceKind::kAudioOutput);
  EXPECT_EQ(events[3].device_id, 4);
}

struct Recorder {
  std::vector<WindowEvent> seen;
  // Asks Record to pump once from inside the handler.
  bool pump_inside = false;
};

void Record(const WindowEvent& event, void* context) {
  auto* recorder = static_cast<Recorder*>(context);
  // Stored before the nested pumping, so the outer record comes ahead of those delivered inside
  // it.
  recorder->seen.push_back(event);
  if (recorder->pump_inside) {
    // Cleared before the call below, because that call runs Record again for the next records and
    // would otherwise nest once for each of them.
    recorder->pump_inside = false;
    WindowPump_Process();  // a modal loop inside the handler
  }
}

TEST_F(WindowPump, HandlerReceivesRecordsInOrderEvenWhenItPumps) {
  Recorder recorder;
  recorder.pump_inside = true;
  WindowPump_SetHandler(&Record, &recorder);
  PushKey(true, SDL_SCANCODE_A, SDLK_a);
  PushText("a");
  PushKey(false, SDL_SCANCODE_A, SDLK_a);
  // The first key-down reaches Record, which pumps the other two records from within. Each must be
  // seen once and in the order pushed, with nothing left for Poll afterwards.
  PumpWindowMessages();
  EXPECT_EQ(KindsOf(recorder.seen),
            (std::vector<Kind>{Kind::kKeyDown, Kind::kCharacter, Kind::kKeyUp}));
  WindowEvent left;
  EXPECT_FALSE(WindowPump_Poll(&left));
}

TEST_F(WindowPump, InjectedKeysArriveThroughThePump) {
  ASSERT_TRUE(PlatformKeyboard_InjectKey(kVkLeftShift, true));
  ASSERT_TRUE(PlatformKeyboard_InjectKey('Q', true));
  auto events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sided_key, kVkLeftShift);
  EXPECT_EQ(events[1].key, 'Q');
  EXPECT_TRUE(PlatformKeyboard_IsKeyDown(kVkShift));
  // No key gives 0xFF, so the injection is refused.
  EXPECT_FALSE(PlatformKeyboard_InjectKey(0xFF, true));

  // Injected modifiers act on injected keys.
  Forget();
  ASSERT_TRUE(PlatformKeyboard_InjectKey(kVkControl, true));
  ASSERT_TRUE(PlatformKeyboard_InjectKey('C', true));
  ASSERT_TRUE(PlatformKeyboard_InjectKey(kVkControl, false));
  // Ctrl is up again by now, so D adds no character, and the list below holds just the 3 of
  // Ctrl+C.
  ASSERT_TRUE(PlatformKeyboard_InjectKey('D', true));
  EXPECT_EQ(CharactersOf(Drain()), (std::vector<uint16_t>{3}));

  // Numpad 7 and Home, like the point and Delete, can come from the same key depending on num
  // lock. Each injected code must come back unchanged, on press and release.
  for (int vk : {kVkNumpad0 + 7, int(kVkHome), int(kVkDecimal), int(kVkDelete)}) {
    ASSERT_TRUE(PlatformKeyboard_InjectKey(vk, true));
    ASSERT_TRUE(PlatformKeyboard_InjectKey(vk, false));
    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, vk);
    EXPECT_EQ(events[1].key, vk);
  }
}

}  // namespace

// The keyboard, legacy joystick and mouse passes.
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "run/command_line.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"
#include "run/pass_hooks.h"
#include "run/pass_standard.h"

// Asks g_PassHooks for the state of keys, joysticks and mouse and turns it into event passes over
// the instances listed for each event number. The keyboard, joystick and mouse entry points don't
// depend on each other. Run_StandardPass takes a new serial per call, so an instance created by
// one event can take part in a later pass of the same frame. The joystick part keeps two things
// between frames: which joysticks are present and whether any object listens to them.
PassHooks g_PassHooks;
// Bits 0 and 1 mark the joysticks that are present. Bit 16 asks for a new probe before the next
// read and starts set, so the first read probes.
uint32_t JoystickMask = 0x10000;
// Negative means not counted yet, 0 that no object lists a joystick event, 1 that some object
// does. The answer is kept until this is made negative again.
int32_t JoystickEventsUsed = -1;

namespace {

// Added to a joystick 1 event number, this gives the same event of joystick 2.
constexpr int kJoystickStride = kEvJoystick2Left - kEvJoystick1Left;

}  // namespace

void IO_HandleKeyboardEvents() {
  const bool pressedAny = Ask(g_PassHooks.KeyPressedThisStep, false);
  const bool releasedAny = Ask(g_PassHooks.KeyReleasedThisStep, false);
  const bool heldAny = Ask(g_PassHooks.KeyHeld, false);
  bool anyKey = false, anyPressed = false, anyReleased = false;
  // With no key down, pressed or released on the whole keyboard no key's event can run:
  // most frames pass over the 248 keys' three checks.
  const bool anyState = pressedAny || releasedAny || heldAny;
  for (int k = 8; anyState && k <= 255; ++k) {
    const bool pressed = Ask(g_PassHooks.KeyPressed, false, k);
    const bool released = Ask(g_PassHooks.KeyReleased, false, k);
    // A key pressed and let go within one step may no longer read as down, so a press alone also
    // earns the keyboard event.
    if (pressed || Ask(g_PassHooks.KeyDown, false, k)) {
      anyKey = true;
      Run_StandardPass(kEvKeyboard, k);
    }
    if (pressed) {
      anyPressed = true;
      Run_StandardPass(kEvKeyPress, k);
    }
    if (released) {
      anyReleased = true;
      Run_StandardPass(kEvKeyRelease, k);
    }
  }
  // Numbers 1 and 0 stand for some key and no key; real keys start at 8, so they cannot clash.
  // These three passes run even when the loop was skipped. Pressing key 65 gives keyboard 65 and
  // press 65, then keyboard 1, press 1 and release 0.
  Run_StandardPass(kEvKeyboard, heldAny || pressedAny || anyKey ? 1 : 0);
  Run_StandardPass(kEvKeyPress, pressedAny || anyPressed ? 1 : 0);
  Run_StandardPass(kEvKeyRelease, releasedAny || anyReleased ? 1 : 0);
}

void IO_PerformJoystickEvent(int32_t number) {
  Run_StandardPass(kEvMouse, number);
}

void IO_CheckJoysticks() {
  // Only the presence bits are cleared, so an unplugged joystick drops out and bit 16 is
  // untouched.
  JoystickMask &= ~3u;
  for (int j = 0; j < 2; ++j)
    if (Ask(g_PassHooks.JoystickPresent, false, j)) JoystickMask |= 1u << j;
}

void IO_JoystickEvents() {
  if (g_NoDirectInput) return;
  if (JoystickEventsUsed < 0) {
    int32_t used = 0;
    for (int j = 0; j < 2; ++j) {
      const int base = j * kJoystickStride;
      for (int n = 0; n < 4; ++n) used += ObjectLists_Count(kEvMouse, kEvJoystick1Left + base + n);
      for (int b = 0; b < 8; ++b)
        used += ObjectLists_Count(kEvMouse, kEvJoystick1Button1 + base + b);
    }
    JoystickEventsUsed = used > 0 ? 1 : 0;
  }
  if (!JoystickEventsUsed) return;
  if (JoystickMask & 0x10000) {
    JoystickMask &= ~0x10000u;
    IO_CheckJoysticks();
  }
  for (int j = 0; j < 2; ++j) {
    if (!(JoystickMask & (1u << j))) continue;
    LegacyJoystickPosition pos{};
    // A failed read skips this joystick for the frame only; its presence bit stays set.
    if (!g_PassHooks.JoystickPosition || !g_PassHooks.JoystickPosition(j, &pos)) continue;
    const int base = j * kJoystickStride;
    // Values from 20000 to 44000 are the dead zone and run nothing. The axes are tested
    // separately, so a diagonal runs two events.
    if (pos.x < 20000) IO_PerformJoystickEvent(kEvJoystick1Left + base);
    if (pos.x > 44000) IO_PerformJoystickEvent(kEvJoystick1Left + base + 1);
    if (pos.y < 20000) IO_PerformJoystickEvent(kEvJoystick1Left + base + 2);
    if (pos.y > 44000) IO_PerformJoystickEvent(kEvJoystick1Left + base + 3);
    for (int b = 0; b < 8; ++b)
      if (pos.buttons & (1u << b)) IO_PerformJoystickEvent(kEvJoystick1Button1 + base + b);
  }
}

namespace {

void OnInstance(int number) {
  Call(g_PassHooks.PerformOnInstancesUnderMouse, number);
}

void HeldButtonEvents() {
  bool any = false;
  for (int b = 1; b <= 3; ++b) {
    if (!Ask(g_PassHooks.ButtonDown, false, b) && !Ask(g_PassHooks.ButtonPressed, false, b))
      continue;
    any = true;
    OnInstance(kEvLeftButton + b - 1);
    Run_StandardPass(kEvMouse, kEvGlobalLeftButton + b - 1);
  }
  // Runs only when none of the three buttons was down or pressed.
  if (!any) OnInstance(kEvNoButton);
}

// Pressed (first 4, 12, 53) or released (first 7, 13, 56) events of every button.
void EdgeButtonEvents(bool (*query)(int), int onInstance, int global, int globalButton) {
  for (int b = 1; b <= 3; ++b) {
    if (!Ask(query, false, b)) continue;
    OnInstance(onInstance + b - 1);
    // Runs once per button, so two buttons changing in the same step run it twice.
    Run_StandardPass(kEvMouse, global);
    Run_StandardPass(kEvMouse, globalButton + b - 1);
  }
}

}  // namespace

void HandleMouse() {
  PassProfileScope profile(6, 9);
  // Without a visibility hook the window counts as visible.
  if (g_PassHooks.WindowVisible && !g_PassHooks.WindowVisible()) return;
  Call(g_PassHooks.GestureStep);
  Call(g_PassHooks.UpdateMouseRoomPosition);
  // The older runtime runs held events before pressed ones, the newer one after them. Released
  // events follow both in either case.
  if (!g_NewerRuntime) HeldButtonEvents();
  EdgeButtonEvents(g_PassHooks.ButtonPressed, kEvLeftPress, kEvGlobalPress, kEvGlobalLeftPress);
  if (g_NewerRuntime) HeldButtonEvents();
  EdgeButtonEvents(g_PassHooks.ButtonReleased, kEvLeftRelease, kEvGlobalRelease,
                   kEvGlobalLeftRelease);
  Call(g_PassHooks.PerformEnterLeave);
  if (Ask(g_PassHooks.WheelUp, false)) Run_StandardPass(kEvMouse, kEvMouseWheelUp);
  if (Ask(g_PassHooks.WheelDown, false)) Run_StandardPass(kEvMouse, kEvMouseWheelDown);
}

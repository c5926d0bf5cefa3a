// Shared set-up of the window tests: SDL's offscreen video driver (no display server needed),
// an empty pump, and helpers that push SDL events as the system would.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/event_pump.h"
#include "platform/window/event_translation.h"
#include "platform/window/input_state.h"
#include "platform/window/video.h"

// Tests feed events into SDL's queue with the Push helpers and read the translated records with
// Drain. The helpers are static because the queue and the input state belong to the process.
class OffscreenWindowTest : public ::testing::Test {
 protected:
  // The variable is set before the init because SDL reads it when video starts. The 1 overrides a
  // value from the caller's environment.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(PlatformVideo_Init()) << SDL_GetError();
  }
  static void TearDownTestSuite() { PlatformVideo_Shutdown(); }

  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }

  // Run before and after each test, so no held key, record or handler carries over. The handler
  // matters because its context may be a local of the test, as in window_pump_test.cpp.
  static void Forget() {
    WindowPump_SetHandler(nullptr, nullptr);
    WindowPump_Discard();
    PlatformInput_Reset();
    ResetKeyTranslation();
  }

  static std::vector<WindowEvent> Drain() {
    std::vector<WindowEvent> events;
    WindowEvent event;
    while (WindowPump_Poll(&event)) events.push_back(event);
    return events;
  }

  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  static void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod = 0,
                      bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    Push(event);
  }

  static void PushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Longer text is cut. The event was zeroed, so the last byte remains a terminator.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    Push(event);
  }

  static void PushWindowEvent(uint32_t window_id, SDL_WindowEventID what, int data1 = 0,
                              int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_id;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    Push(event);
  }
};

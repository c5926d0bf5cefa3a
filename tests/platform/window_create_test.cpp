/*
 * Checks windows, the cursor, the displays and the driver's environment settings through calls
 * that run against a real SDL video driver. Most tests work on one 320 by 240 window that the
 * fixture makes before the test and destroys after it. They act through the window's setters or
 * push SDL events, then compare the getters with the records that Drain takes out of the pump.
 * Creating the window already queues a size record, so a test that counts records either expects
 * that one or drains it first. The last test uses no window: it sets environment variables, makes
 * one call and reads them back.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/display.h"
#include "platform/window/input_state.h"
#include "platform/window/video.h"
#include "platform/window/window.h"
#include "window_fixture.h"

namespace {

class PlatformWindowTest : public OffscreenWindowTest {
 protected:
  // The base class empties the pump first, and the window is made afterwards, so the records of
  // its creation are still queued when the test body starts. A failed assertion here makes gtest
  // skip the body, which is why the tests use window_ without checking it.
  void SetUp() override {
    OffscreenWindowTest::SetUp();
    // The position is left unset, and the first test expects that to mean centred on the first
    // display.
    WindowCreateParams params;
    params.caption = "Game";
    params.width = 320;
    params.height = 240;
    params.resizable = true;
    // Hidden is asked for explicitly, since a window made with the default is visible, as
    // CreationFlags checks. Tests that need a shown window call Show themselves.
    params.visible = false;
    window_ = PlatformWindow::Create(params);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    // The window goes before the base class empties the pump, so events queued by its destruction
    // are thrown away and do not reach the next test.
    window_.reset();
    OffscreenWindowTest::TearDown();
  }

  // Takes everything out of the pump and keeps the size records. The other kinds are lost, and a
  // second call sees only what was queued since.
  std::vector<WindowEvent> SizeEvents() {
    std::vector<WindowEvent> sizes;
    for (const WindowEvent& e : Drain()) {
      if (e.kind == WindowEventKind::kSize) sizes.push_back(e);
    }
    return sizes;
  }

  // Released in TearDown and not left to the destructor, which gtest runs only after TearDown.
  std::unique_ptr<PlatformWindow> window_;
};

TEST_F(PlatformWindowTest, CreatedWithSizeCaptionAndAnOpenGlSurface) {
  EXPECT_EQ(window_->ClientSize(), (WindowSize{320, 240}));
  EXPECT_EQ(window_->Caption(), "Game");
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_TRUE(window_->IsResizable());
  EXPECT_FALSE(window_->IsBorderless());
  EXPECT_FALSE(window_->IsFullscreen());
  // Fatal, because the next two checks hand this pointer to SDL or compare against it.
  ASSERT_NE(window_->sdl_window(), nullptr);
  EXPECT_NE(SDL_GetWindowFlags(window_->sdl_window()) & SDL_WINDOW_OPENGL, 0u);
  // The id must be SDL's own window id: the tests put it into pushed events and expect it back in
  // the records.
  EXPECT_EQ(SDL_GetWindowFromID(window_->id()), window_->sdl_window());

  // Centred on the first display.
  const WindowSize desktop = PlatformDisplay_DesktopSize(0);
  // On a 1920 by 1080 desktop this is (1600 / 2, 840 / 2), that is (800, 420).
  EXPECT_EQ(window_->ClientPosition(),
            (WindowPoint{(desktop.width - 320) / 2, (desktop.height - 240) / 2}));

  // The new window is told its size once.
  const auto sizes = SizeEvents();
  // Nothing has been drained since SetUp, so this counts the records of the creation itself. It is
  // fatal because an empty vector has no sizes[0].
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].window_id, window_->id());
  EXPECT_EQ(sizes[0].width, 320);
  EXPECT_EQ(sizes[0].height, 240);

  window_->Show();
  EXPECT_TRUE(window_->IsVisible());
  window_->Hide();
  EXPECT_FALSE(window_->IsVisible());
}

// Makes windows of its own beside window_. They are locals, so they are destroyed before TearDown
// runs.
TEST_F(PlatformWindowTest, CreationFlags) {
  WindowCreateParams params;
  params.width = 200;
  params.height = 100;
  params.x = 5;
  params.y = 6;
  params.borderless = true;
  auto borderless = PlatformWindow::Create(params);
  ASSERT_NE(borderless, nullptr);
  EXPECT_TRUE(borderless->IsBorderless());
  EXPECT_FALSE(borderless->IsResizable());
  EXPECT_TRUE(borderless->IsVisible());
  EXPECT_EQ(borderless->ClientPosition(), (WindowPoint{5, 6}));

  // The same params are used again, so the 200 by 100 size carries over. It is the size expected
  // back at the end, although the window starts out as large as the desktop.
  params.borderless = false;
  params.fullscreen = true;
  auto fullscreen = PlatformWindow::Create(params);
  ASSERT_NE(fullscreen, nullptr);
  EXPECT_TRUE(fullscreen->IsFullscreen());
  EXPECT_EQ(fullscreen->ClientSize(), PlatformDisplay_DesktopSize(0));
  // Leaving full screen returns to the size it was created with.
  ASSERT_TRUE(fullscreen->SetFullscreen(false));
  EXPECT_EQ(fullscreen->ClientSize(), (WindowSize{200, 100}));
}

TEST_F(PlatformWindowTest, CaptionTakesUtf8) {
  // The bytes are the UTF-8 forms of U+00E9 and U+2713. A hex escape runs on as long as hex digits
  // follow, and the l after \xA9 is not one, so the literal needs no splitting.
  window_->SetCaption("H\xC3\xA9llo \xE2\x9C\x93");
  EXPECT_EQ(window_->Caption(), "H\xC3\xA9llo \xE2\x9C\x93");
  window_->SetCaption("");
  EXPECT_EQ(window_->Caption(), "");
}

TEST_F(PlatformWindowTest, ResizingReportsTheNewSize) {
  // Drops the size record left by the creation, which would otherwise make the count below two.
  Drain();
  window_->SetClientSize(400, 300);
  EXPECT_EQ(window_->ClientSize(), (WindowSize{400, 300}));
  const auto sizes = SizeEvents();
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].width, 400);
  EXPECT_EQ(sizes[0].height, 300);
  EXPECT_EQ(sizes[0].size_state, SizeState::kRestored);

  // One zero side is enough for the whole request to be refused: the height of 50 is not applied
  // on its own.
  window_->SetClientSize(0, 50);  // no size at all: ignored
  EXPECT_EQ(window_->ClientSize(), (WindowSize{400, 300}));
}

// The events are pushed and the window itself never changes state. The first three carry no size,
// their data being 0, so the expected 320 by 240 has to come from the window with that id. A
// minimised window reports 0 by 0 instead.
TEST_F(PlatformWindowTest, StateChangesReportTheClientSize) {
  Drain();
  PushWindowEvent(window_->id(), SDL_WINDOWEVENT_MAXIMIZED);
  PushWindowEvent(window_->id(), SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(window_->id(), SDL_WINDOWEVENT_RESTORED);
  // For a move, the two data values are the new position. The negative x must survive, as a window
  // may lie partly left of the desktop's origin.
  PushWindowEvent(window_->id(), SDL_WINDOWEVENT_MOVED, -20, 35);
  const auto events = Drain();
  ASSERT_EQ(events.size(), 4u);
  const SizeState states[] = {SizeState::kMaximised, SizeState::kMinimised, SizeState::kRestored};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].kind, WindowEventKind::kSize);
    EXPECT_EQ(events[i].size_state, states[i]);
    const bool minimised = states[i] == SizeState::kMinimised;
    EXPECT_EQ(events[i].width, minimised ? 0 : 320);
    EXPECT_EQ(events[i].height, minimised ? 0 : 240);
  }
  EXPECT_EQ(events[3].kind, WindowEventKind::kMoved);
  EXPECT_EQ(events[3].x, -20);
  EXPECT_EQ(events[3].y, 35);
}

TEST_F(PlatformWindowTest, SizeLimitsBindTheClientSize) {
  // The order is minimum width, minimum height, maximum width, maximum height.
  window_->SetSizeLimits(WindowSizeLimits{200, 150, 500, 400});
  const WindowSizeLimits limits = window_->SizeLimits();
  EXPECT_EQ(limits.min_width, 200);
  EXPECT_EQ(limits.min_height, 150);
  EXPECT_EQ(limits.max_width, 500);
  EXPECT_EQ(limits.max_height, 400);

  // Each side is clamped to its own limit: 1000 by 1000 becomes 500 by 400, and below, 50 by 50
  // becomes 200 by 150.
  window_->SetClientSize(1000, 1000);
  EXPECT_EQ(window_->ClientSize(), (WindowSize{500, 400}));
  window_->SetClientSize(50, 50);
  EXPECT_EQ(window_->ClientSize(), (WindowSize{200, 150}));

  // A maximum below the old minimum is accepted when the minimum goes with it.
  window_->SetSizeLimits(WindowSizeLimits{0, 0, 100, 80});
  // The old minimum width was 200, so a maximum of 100 can hold only if the new minimum of 0 is
  // taken over in the same call.
  EXPECT_EQ(window_->SizeLimits().max_width, 100);
  EXPECT_EQ(window_->SizeLimits().min_width, 0);

  // Zeros mean no limit. The 1200 by 900 set below exceeds both earlier maximums and must go
  // through unclamped.
  window_->SetSizeLimits(WindowSizeLimits{});
  const WindowSizeLimits none = window_->SizeLimits();
  EXPECT_EQ(none.min_width, 0);
  EXPECT_EQ(none.max_width, 0);
  EXPECT_EQ(none.max_height, 0);
  window_->SetClientSize(1200, 900);
  EXPECT_EQ(window_->ClientSize(), (WindowSize{1200, 900}));
}

TEST_F(PlatformWindowTest, FullScreenAndBack) {
  window_->Show();  // SDL applies full screen to a hidden window only when it is shown
  // Differs from the 320 by 240 of the creation, so the check after leaving full screen shows that
  // the last windowed size is restored and not the first one.
  window_->SetClientSize(300, 200);
  ASSERT_TRUE(window_->SetFullscreen(true));
  EXPECT_TRUE(window_->IsFullscreen());
  EXPECT_EQ(window_->ClientSize(), PlatformDisplay_DesktopSize(window_->DisplayIndex()));
  // Asking again must succeed and must not record the desktop's size as the windowed one: 300 by
  // 200 is still expected back below.
  ASSERT_TRUE(window_->SetFullscreen(true));  // already there
  EXPECT_TRUE(window_->IsFullscreen());

  ASSERT_TRUE(window_->SetFullscreen(false));
  EXPECT_FALSE(window_->IsFullscreen());
  EXPECT_EQ(window_->ClientSize(), (WindowSize{300, 200}));

  // A size asked for in full screen is the one that windowed mode returns to.
  ASSERT_TRUE(window_->SetFullscreen(true));
  window_->SetClientSize(500, 350);
  EXPECT_EQ(window_->ClientSize(), PlatformDisplay_DesktopSize(window_->DisplayIndex()));
  ASSERT_TRUE(window_->SetFullscreen(false));
  EXPECT_EQ(window_->ClientSize(), (WindowSize{500, 350}));
}

TEST_F(PlatformWindowTest, PositionAndCoordinateMapping) {
  window_->SetClientPosition(30, 40);
  EXPECT_EQ(window_->ClientPosition(), (WindowPoint{30, 40}));
  // Mapping adds the client area's origin: (30 + 5, 40 + 6) gives (35, 46). The reverse subtracts
  // it.
  EXPECT_EQ(window_->ClientToScreen(WindowPoint{5, 6}), (WindowPoint{35, 46}));
  EXPECT_EQ(window_->ScreenToClient(WindowPoint{35, 46}), (WindowPoint{5, 6}));
  // The offscreen driver draws no frame, so the frame is the client area.
  EXPECT_EQ(window_->FrameRect(), (WindowRect{30, 40, 320, 240}));
  window_->SetFramePosition(50, 60);
  EXPECT_EQ(window_->FrameRect(), (WindowRect{50, 60, 320, 240}));
  EXPECT_EQ(window_->DisplayIndex(), 0);
}

TEST_F(PlatformWindowTest, BorderAndResizeSwitches) {
  window_->SetBorderless(true);
  // The switch is tried first and the getter tells whether the driver took it. The skip is limited
  // to the offscreen driver; on another one a refusal reaches the check below and fails.
  // GTEST_SKIP leaves the test at once.
  if (!window_->IsBorderless() && std::string(SDL_GetCurrentVideoDriver()) == "offscreen") {
    GTEST_SKIP() << "the offscreen driver cannot change a window's frame";
  }
  EXPECT_TRUE(window_->IsBorderless());
  window_->SetBorderless(false);
  EXPECT_FALSE(window_->IsBorderless());
  window_->SetResizable(false);
  EXPECT_FALSE(window_->IsResizable());
}

TEST_F(PlatformWindowTest, IconFromRgbaPixels) {
  // Four pixels of four bytes each: opaque red, green and blue, then one that is fully
  // transparent. A null buffer or a zero side is refused with false.
  const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  EXPECT_TRUE(window_->SetIcon(pixels, 2, 2));
  EXPECT_FALSE(window_->SetIcon(nullptr, 2, 2));
  EXPECT_FALSE(window_->SetIcon(pixels, 0, 2));
}

TEST_F(PlatformWindowTest, PointerInClientAndScreenCoordinates) {
  window_->Show();
  window_->SetClientPosition(10, 20);
  // Clears what showing and moving the window queued, so the pushed motion is handled on its own.
  Drain();
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = window_->id();
  move.motion.x = 5;
  move.motion.y = 6;
  Push(move);
  Drain();
  EXPECT_EQ(PlatformMouse_ClientPosition(), (WindowPoint{5, 6}));
  if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") {
    // No pointer outside the window: the screen position is the window's plus the client's.
    EXPECT_EQ(PlatformMouse_ScreenPosition(), (WindowPoint{15, 26}));
  } else {
    // With a real pointer, a pushed event does not move it, so the screen position is compared
    // with what SDL reports and not with the window's origin plus (5, 6).
    WindowPoint global;
    SDL_GetGlobalMouseState(&global.x, &global.y);
    EXPECT_EQ(PlatformMouse_ScreenPosition(), global);
  }

  window_->WarpMouse(7, 8);
  bool moved = false;
  // Looks for a move among whatever arrives, without counting, since a warp may bring other
  // records along.
  for (const WindowEvent& e : Drain()) moved |= e.kind == WindowEventKind::kMouseMove;
  EXPECT_TRUE(moved);
  EXPECT_EQ(PlatformMouse_ClientPosition(), (WindowPoint{7, 8}));
}

TEST_F(PlatformWindowTest, CursorShapes) {
  PlatformCursor_Set(CursorShape::kNone);
  EXPECT_EQ(PlatformCursor_Get(), CursorShape::kNone);
  EXPECT_FALSE(PlatformCursor_IsVisible());
  // The offscreen driver has no system cursors; the shape is still kept and the cursor shown.
  for (int i = 0; i < kCursorShapeCount; ++i) {
    // Skipped because it hides the cursor, which was checked above; the shapes in this loop must
    // all leave it visible.
    if (CursorShape(i) == CursorShape::kNone) continue;
    PlatformCursor_Set(CursorShape(i));
    EXPECT_EQ(PlatformCursor_Get(), CursorShape(i));
    EXPECT_TRUE(PlatformCursor_IsVisible());
  }
  // The shape is set without naming a window, so it would outlast this one. The arrow is put back
  // for the tests that follow.
  PlatformCursor_Set(CursorShape::kArrow);
}

TEST_F(PlatformWindowTest, Displays) {
  ASSERT_GE(PlatformDisplay_Count(), 1);
  DisplayInfo info;
  ASSERT_TRUE(PlatformDisplay_GetInfo(0, &info));
  const WindowSize desktop = PlatformDisplay_DesktopSize(0);
  EXPECT_GT(desktop.width, 0);
  EXPECT_EQ(info.bounds.width, desktop.width);
  EXPECT_EQ(info.bounds.height, desktop.height);
  EXPECT_GT(info.refresh_rate, 0);
  // The offscreen driver cannot tell a density.
  EXPECT_EQ(info.dpi_x, kDefaultDisplayDpi);
  EXPECT_EQ(info.dpi_y, kDefaultDisplayDpi);

  const auto modes = PlatformDisplay_GetModes(0);
  ASSERT_FALSE(modes.empty());
  // Sorted by width, then height, then refresh rate.
  EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end(), [](auto& a, auto& b) {
    return std::tie(a.width, a.height, a.refresh_rate) <
           std::tie(b.width, b.height, b.refresh_rate);
  }));
  // Equal modes are neighbours in a sorted list, so comparing neighbours is enough to find a
  // duplicate.
  EXPECT_EQ(std::adjacent_find(modes.begin(), modes.end()), modes.end());
  // The desktop's size must be among the modes, at whatever refresh rate.
  EXPECT_NE(std::find_if(modes.begin(), modes.end(),
                         [&](const DisplayMode& m) {
                           return m.width == desktop.width && m.height == desktop.height;
                         }),
            modes.end());

  // Valid indexes run from 0 to the count minus 1. Outside that range GetInfo returns false,
  // GetModes an empty list and DesktopSize a default WindowSize.
  EXPECT_FALSE(PlatformDisplay_GetInfo(PlatformDisplay_Count(), &info));
  EXPECT_FALSE(PlatformDisplay_GetInfo(-1, &info));
  EXPECT_TRUE(PlatformDisplay_GetModes(-1).empty());
  EXPECT_EQ(PlatformDisplay_DesktopSize(PlatformDisplay_Count()), (WindowSize{}));
}

// The driver's command thread is asked for unless the user chose: their mesa_glthread
// stands either way, and KV_GL_THREAD=0 keeps it off. Asking for it, the driver is told to
// keep quiet about the variable, unless the user set MESA_DEBUG.
TEST(PlatformVideoTest, DriverThreadIsAskedForUnlessTheUserChose) {
  struct Case {
    const char* ours;        // KV_GL_THREAD (null: unset)
    const char* theirs;      // mesa_glthread before (null: unset)
    const char* debug;       // MESA_DEBUG before (null: unset)
    const char* expected;    // mesa_glthread after (null: unset)
    const char* debugAfter;  // MESA_DEBUG after (null: unset)
  };
  // With nothing set, the first row expects both variables to be written. In the second the user's
  // "false" stands, and as nothing was asked for, MESA_DEBUG stays unset. In the last the driver
  // thread is asked for, but the user's "flush" is kept.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "true", "silent"}, {nullptr, "false", nullptr, "false", nullptr},
      {"0", nullptr, nullptr, nullptr, nullptr},     {"0", "true", nullptr, "true", nullptr},
      {"1", nullptr, nullptr, "true", "silent"},     {nullptr, nullptr, "flush", "true", "flush"},
  };
  // Copies the value, since the pointer from getenv may not outlive a later setenv. An unset
  // variable stays distinct from an empty one.
  auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto put = [](const char* name, const char* v) {
    if (v)
      setenv(name, v, 1);
    else
      unsetenv(name);
  };
  // A fatal assertion leaves only this lambda, so it keeps a null away from EXPECT_STREQ while the
  // loop goes on to the next row.
  auto expectValue = [](const char* name, const char* expected) {
    const char* after = std::getenv(name);
    if (expected) {
      ASSERT_NE(after, nullptr) << name;
      EXPECT_STREQ(after, expected) << name;
    } else {
      EXPECT_EQ(after, nullptr) << name;
    }
  };
  const std::optional<std::string> ours = saved("KV_GL_THREAD"), theirs = saved("mesa_glthread"),
                                   debug = saved("MESA_DEBUG");
  for (const Case& c : cases) {
    // Each row sets all three variables anew, because the call of the previous row may have
    // written two of them.
    put("KV_GL_THREAD", c.ours);
    put("mesa_glthread", c.theirs);
    put("MESA_DEBUG", c.debug);
    PlatformVideo_ChooseDriverThread();
    SCOPED_TRACE(std::string(c.ours ? c.ours : "-") + " / " + (c.theirs ? c.theirs : "-") + " / " +
                 (c.debug ? c.debug : "-"));
    expectValue("mesa_glthread", c.expected);
    expectValue("MESA_DEBUG", c.debugAfter);
  }
  // The environment belongs to the whole process, so the values found at the start are put back,
  // or unset if there were none.
  put("MESA_DEBUG", debug ? debug->c_str() : nullptr);
  put("KV_GL_THREAD", ours ? ours->c_str() : nullptr);
  put("mesa_glthread", theirs ? theirs->c_str() : nullptr);
}

}  // namespace

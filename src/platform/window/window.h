// The game window over SDL. Positions and sizes are of the client area (the drawable part
// inside the frame) unless a name says frame; positions are on the virtual screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/geometry.h"

struct SDL_Window;

// Position value that centres the window on the first display.
inline constexpr int32_t kWindowCentred = INT32_MIN;

struct WindowCreateParams {
  std::string caption;  // UTF-8
  int32_t x = kWindowCentred;
  int32_t y = kWindowCentred;
  int32_t width = 640;  // client size
  int32_t height = 480;
  bool borderless = false;
  bool resizable = false;
  bool fullscreen = false;  // desktop full screen
  bool visible = true;
};

// Size limits of the client area; a value of 0 or less means no limit.
struct WindowSizeLimits {
  int32_t min_width = 0;
  int32_t min_height = 0;
  int32_t max_width = 0;
  int32_t max_height = 0;
};

class PlatformWindow {
 public:
  // Makes an OpenGL-capable window (the renderer makes its context on it) and posts the
  // window's first kSize record. Null, with a line on the output console, on failure.
  static std::unique_ptr<PlatformWindow> Create(const WindowCreateParams& params);
  ~PlatformWindow();
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;

  SDL_Window* sdl_window() const { return window_; }
  uint32_t id() const;  // the window_id of its WindowEvent records

  void Show();
  void Hide();
  bool IsVisible() const;
  // Brings the window to the front and asks for the input focus.
  void Raise();
  // Keeps the window above every other one, or lets others cover it again.
  void SetTopmost(bool topmost);

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // Icon from width × height RGBA pixels (4 bytes each, rows top down). False when no icon
  // could be made of them.
  bool SetIcon(const uint8_t* rgba, int32_t width, int32_t height);

  WindowPoint ClientPosition() const;
  void SetClientPosition(int32_t x, int32_t y);
  // Moves the window so that its outer rectangle starts at (x, y).
  void SetFramePosition(int32_t x, int32_t y);
  WindowSize ClientSize() const;
  // In full screen the size is kept for the return to windowed mode.
  void SetClientSize(int32_t width, int32_t height);
  // The outer rectangle, frame included (the client area where the system reports no frame).
  WindowRect FrameRect() const;
  WindowPoint ClientToScreen(WindowPoint client) const;
  WindowPoint ScreenToClient(WindowPoint screen) const;

  void SetSizeLimits(const WindowSizeLimits& limits);
  WindowSizeLimits SizeLimits() const;  // as the system holds them (no limit reads as 0)

  void SetBorderless(bool borderless);
  bool IsBorderless() const;
  void SetResizable(bool resizable);
  bool IsResizable() const;

  // Desktop full screen on the window's display, and back to the windowed size it left.
  bool SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;

  void Minimise();
  void Maximise();
  void Restore();
  bool IsMinimised() const;
  bool IsMaximised() const;

  bool HasInputFocus() const;
  bool HasMouseFocus() const;
  void SetInputFocus();
  // Keeps mouse messages coming while the pointer is outside the window. False when the
  // system cannot.
  bool CaptureMouse(bool capture);
  // Moves the pointer to a client position.
  void WarpMouse(int32_t x, int32_t y);

  // The display that holds the window's centre; 0 when unknown.
  int DisplayIndex() const;

 private:
  explicit PlatformWindow(SDL_Window* window) : window_(window) {}

  SDL_Window* window_;
  WindowSize windowed_size_;  // the size to return to when full screen ends
};

// The game window over SDL.
#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include "core/console.h"
#include "platform/window/event_pump.h"
#include "platform/window/video.h"
#include "platform/window/window_event.h"

namespace {

// SDL cannot lift a maximum once set; this stands for none.
constexpr int kNoMaximum = 16384;

// kWindowCentred is INT32_MIN, which SDL does not know, so it is exchanged for SDL's own marker;
// other values, negative ones included, are real coordinates on the virtual screen.
int SdlPosition(int32_t position) {
  return position == kWindowCentred ? int(SDL_WINDOWPOS_CENTERED) : position;
}

}  // namespace

std::unique_ptr<PlatformWindow> PlatformWindow::Create(const WindowCreateParams& params) {
  uint32_t flags = SDL_WINDOW_OPENGL | (params.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (params.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (params.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (params.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // SDL counts the loads of the OpenGL library. Taking one before the first window exists means
  // that destroying the last window drops only that window's share and the library stays loaded.
  PlatformVideo_KeepOpenGlLoaded();
  SDL_Window* window = SDL_CreateWindow(params.caption.c_str(), SdlPosition(params.x),
                                        SdlPosition(params.y), params.width, params.height, flags);
  if (window == nullptr) {
    if (OutputConsole) OutputConsole->Output("Unable to create window: %s\n", SDL_GetError());
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it. From here on the window is
  // owned and goes with result; an SDL window that was never made does not get this far, so
  // window_ is not null.
  std::unique_ptr<PlatformWindow> result(new PlatformWindow(window));
  // The size asked for is kept, not the one SDL reports: a window created in full screen already
  // has the desktop's size, and 640 by 480 would be lost for the return to windowed mode.
  result->windowed_size_ = WindowSize{params.width, params.height};

  // A new window is told its size once, as a window that was just created is.
  WindowEvent size;
  size.kind = WindowEventKind::kSize;
  size.window_id = result->id();
  // The record carries the size the window really got, which in full screen is the display's and
  // not the one in params.
  const WindowSize client = result->ClientSize();
  size.width = client.width;
  size.height = client.height;
  WindowPump_Post(size);
  return result;
}

PlatformWindow::~PlatformWindow() {
  // This comes before the window is destroyed, because id() asks SDL about a window that must
  // still exist.
  WindowPump_ForgetWindow(id());
  SDL_DestroyWindow(window_);
}

uint32_t PlatformWindow::id() const {
  return SDL_GetWindowID(window_);
}

void PlatformWindow::Show() {
  SDL_ShowWindow(window_);
}
void PlatformWindow::Hide() {
  SDL_HideWindow(window_);
}
// SDL holds the minimised state in a flag of its own, so a minimised window can still count as
// visible here.
bool PlatformWindow::IsVisible() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}
void PlatformWindow::Raise() {
  SDL_RaiseWindow(window_);
}
void PlatformWindow::SetTopmost(bool topmost) {
  SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow::SetCaption(const std::string& caption) {
  SDL_SetWindowTitle(window_, caption.c_str());
}
// The string is copied, so the result stays good after a later SetCaption or the end of the
// window.
std::string PlatformWindow::Caption() const {
  return SDL_GetWindowTitle(window_);
}

bool PlatformWindow::SetIcon(const uint8_t* rgba, int32_t width, int32_t height) {
  // The bounds keep the row length (at most 4096 * 4 = 16384 bytes) and the whole image (64 MB)
  // well inside an int. The length of rgba is not passed, so the caller must supply width * height
  // * 4 bytes.
  if (rgba == nullptr || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  // SDL copies the pixels into the window's own icon; the surface only lends them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return false;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

WindowPoint PlatformWindow::ClientPosition() const {
  WindowPoint position;
  SDL_GetWindowPosition(window_, &position.x, &position.y);
  return position;
}

void PlatformWindow::SetClientPosition(int32_t x, int32_t y) {
  SDL_SetWindowPosition(window_, x, y);
}

WindowSize PlatformWindow::ClientSize() const {
  WindowSize size;
  SDL_GetWindowSize(window_, &size.width, &size.height);
  return size;
}

// SDL places the client area, so the frame's offset is added. With the client at (108, 130) and
// the frame at (100, 100) the offset is (8, 30), and asking for (0, 0) puts the client at (8, 30).
void PlatformWindow::SetFramePosition(int32_t x, int32_t y) {
  const WindowPoint client = ClientPosition();
  const WindowRect frame = FrameRect();
  SetClientPosition(x + (client.x - frame.x), y + (client.y - frame.y));
}

void PlatformWindow::SetClientSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  // Only full screen needs this, since SetFullscreen reads the current size itself when it leaves
  // windowed mode.
  if (IsFullscreen()) windowed_size_ = WindowSize{width, height};
  SDL_SetWindowSize(window_, width, height);
}

WindowRect PlatformWindow::FrameRect() const {
  const WindowPoint client = ClientPosition();
  const WindowSize size = ClientSize();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  // A 640 by 480 client at (108, 130) with borders of 30 at the top and 8 on the other sides gives
  // a rectangle at (100, 100) of 656 by 518.
  return WindowRect{client.x - left, client.y - top, size.width + left + right,
                    size.height + top + bottom};
}

WindowPoint PlatformWindow::ClientToScreen(WindowPoint client) const {
  const WindowPoint origin = ClientPosition();
  return WindowPoint{client.x + origin.x, client.y + origin.y};
}

WindowPoint PlatformWindow::ScreenToClient(WindowPoint screen) const {
  const WindowPoint origin = ClientPosition();
  return WindowPoint{screen.x - origin.x, screen.y - origin.y};
}

void PlatformWindow::SetSizeLimits(const WindowSizeLimits& limits) {
  // SDL takes both sides of a limit at once and checks the minimum against the maximum, so
  // the minimum is lowered first, then the maximum set, then the minimum.
  SDL_SetWindowMinimumSize(window_, 1, 1);
  // SDL refuses a maximum of 0 or less, hence the large value for no limit. Either axis can be
  // unlimited by itself.
  SDL_SetWindowMaximumSize(window_, limits.max_width > 0 ? limits.max_width : kNoMaximum,
                           limits.max_height > 0 ? limits.max_height : kNoMaximum);
  SDL_SetWindowMinimumSize(window_, limits.min_width > 0 ? limits.min_width : 1,
                           limits.min_height > 0 ? limits.min_height : 1);
}

// Undoes the values SetSizeLimits puts in for no limit: a maximum of 800 by 0 is held as 800 by
// 16384 and reads back as 800 by 0. A minimum of 1 asked for on purpose reads as 0 too.
WindowSizeLimits PlatformWindow::SizeLimits() const {
  WindowSizeLimits limits;
  SDL_GetWindowMinimumSize(window_, &limits.min_width, &limits.min_height);
  SDL_GetWindowMaximumSize(window_, &limits.max_width, &limits.max_height);
  auto none_below = [](int32_t& value, int32_t none) {
    if (value <= none) value = 0;
  };
  auto none_from = [](int32_t& value) {
    if (value >= kNoMaximum) value = 0;
  };
  none_below(limits.min_width, 1);
  none_below(limits.min_height, 1);
  none_from(limits.max_width);
  none_from(limits.max_height);
  return limits;
}

// SDL leaves the border of a full screen window alone, so a change has to be made in windowed
// mode.
void PlatformWindow::SetBorderless(bool borderless) {
  SDL_SetWindowBordered(window_, borderless ? SDL_FALSE : SDL_TRUE);
}
bool PlatformWindow::IsBorderless() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) != 0;
}
void PlatformWindow::SetResizable(bool resizable) {
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}
bool PlatformWindow::IsResizable() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE) != 0;
}

bool PlatformWindow::SetFullscreen(bool fullscreen) {
  // Besides saving work, this protects windowed_size_: a second switch to full screen would
  // otherwise store the desktop's size in it.
  if (fullscreen == IsFullscreen()) return true;
  // Read before the switch, while SDL still reports the windowed size.
  if (fullscreen) windowed_size_ = ClientSize();
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    if (DebugConsole) DebugConsole->Output("Full screen switch failed: %s\n", SDL_GetError());
    return false;
  }
  // Not every driver puts the window back at its windowed size.
  if (!fullscreen && ClientSize() != windowed_size_) {
    SDL_SetWindowSize(window_, windowed_size_.width, windowed_size_.height);
  }
  return true;
}

bool PlatformWindow::IsFullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test covers the
  // desktop mode used here.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlatformWindow::Minimise() {
  SDL_MinimizeWindow(window_);
}
void PlatformWindow::Maximise() {
  SDL_MaximizeWindow(window_);
}
void PlatformWindow::Restore() {
  SDL_RestoreWindow(window_);
}
bool PlatformWindow::IsMinimised() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}
bool PlatformWindow::IsMaximised() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool PlatformWindow::HasInputFocus() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
bool PlatformWindow::HasMouseFocus() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) != 0;
}
void PlatformWindow::SetInputFocus() {
  SDL_SetWindowInputFocus(window_);
}

bool PlatformWindow::CaptureMouse(bool capture) {
  // SDL's capture belongs to the whole process, which is why window_ plays no part.
  return SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE) == 0;
}

void PlatformWindow::WarpMouse(int32_t x, int32_t y) {
  SDL_WarpMouseInWindow(window_, x, y);
}

int PlatformWindow::DisplayIndex() const {
  const int display = SDL_GetWindowDisplayIndex(window_);
  // SDL answers with a negative number on failure; 0 is a usable index for callers that look up
  // display data with it.
  return display >= 0 ? display : 0;
}

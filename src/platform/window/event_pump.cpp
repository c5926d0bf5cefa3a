// The game window's message pump.
#include "platform/window/event_pump.h"

#include <SDL2/SDL.h>

#include <deque>
#include <vector>

#include "platform/window/event_translation.h"

namespace {

struct LastSize {
  uint32_t window_id;
  SizeState state;
  int32_t width;
  int32_t height;
};

struct Pump {
  std::deque<WindowEvent> waiting;
  WindowEventHandler handler = nullptr;
  void* context = nullptr;
  int produced = 0;
  // SDL reports one resize twice (the size change, then that the user resized); the window
  // wants one size message per change.
  std::vector<LastSize> last_sizes;
};

// Made on first use and never destroyed: windows kept in other files' statics (the game
// window of a process that exits from inside the game) forget themselves here as they
// are destroyed at exit, after every static of this file would be gone.
Pump& ThePump() {
  static Pump* const pump = new Pump;
  return *pump;
}

bool IsRepeatedSize(Pump& pump, const WindowEvent& event) {
  for (LastSize& last : pump.last_sizes) {
    if (last.window_id != event.window_id) continue;
    const bool same =
        last.state == event.size_state && last.width == event.width && last.height == event.height;
    last = LastSize{event.window_id, event.size_state, event.width, event.height};
    return same;
  }
  pump.last_sizes.push_back(LastSize{event.window_id, event.size_state, event.width, event.height});
  return false;
}

void Enqueue(const WindowEvent& event) {
  Pump& pump = ThePump();
  if (event.kind == WindowEventKind::kSize && IsRepeatedSize(pump, event)) return;
  pump.waiting.push_back(event);
  ++pump.produced;
}

void ReadSdlQueue() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) TranslateSdlEvent(event, &Enqueue);
}

}  // namespace

void WindowPump_SetHandler(WindowEventHandler handler, void* context) {
  Pump& pump = ThePump();
  pump.handler = handler;
  pump.context = context;
}

int WindowPump_Process() {
  Pump& pump = ThePump();
  pump.produced = 0;
  ReadSdlQueue();
  if (pump.handler == nullptr) return pump.produced;
  int delivered = 0;
  // One record at a time, so that a handler that pumps again (a modal loop) sees the rest.
  while (!pump.waiting.empty() && pump.handler != nullptr) {
    const WindowEvent event = pump.waiting.front();
    pump.waiting.pop_front();
    pump.handler(event, pump.context);
    ++delivered;
  }
  return delivered;
}

bool WindowPump_Poll(WindowEvent* event) {
  Pump& pump = ThePump();
  if (pump.waiting.empty()) ReadSdlQueue();
  if (pump.waiting.empty()) return false;
  *event = pump.waiting.front();
  pump.waiting.pop_front();
  return true;
}

void WindowPump_Post(const WindowEvent& event) {
  Enqueue(event);
}

void WindowPump_PostQuit() {
  WindowEvent quit;
  quit.kind = WindowEventKind::kQuit;
  Enqueue(quit);
}

void WindowPump_Discard() {
  Pump& pump = ThePump();
  pump.waiting.clear();
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

void WindowPump_ForgetWindow(uint32_t window_id) {
  auto& sizes = ThePump().last_sizes;
  std::erase_if(sizes, [window_id](const LastSize& last) { return last.window_id == window_id; });
}

void PumpWindowMessages() {
  WindowPump_Process();
}

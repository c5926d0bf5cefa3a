// The game-speed clock of newer game files.
#include "run/game_clock.h"

#include <cstdint>

#include "platform/clock/frame_clock.h"

// The main loop's clock, so that a fake frame clock also drives the game clock.
int64_t (*GameClock::Now)() = FrameClock_Now;
GameClock g_GameClock;

void GameClock::SetFps(double fps) {
  total_ = 0;
  delta_ = 0;
  paused_ = false;
  fps_ = fps;
  last_ = fps > 0 ? uint64_t(Now()) : 0;
}

double GameClock::GetFps() const {
  if (fps_ > 0) return fps_;
  if (delta_ > 0) return 1000000.0 / double(delta_);
  return 30.0;
}

void GameClock::Update() {
  uint64_t next;
  if (fps_ > 0) {
    // Truncated toward zero and negated, so that 60 fps steps exactly 16666 µs. A speed
    // so small that its step passes the 64-bit range takes the longest step instead.
    const double micro = 1000000.0 / fps_;
    const int64_t step = micro < 9223372036854775807.0 ? -int64_t(-micro) : INT64_MAX;
    next = last_ + uint64_t(step);
  } else {
    next = uint64_t(Now());
  }
  delta_ = int64_t(next - last_);
  if (!paused_) total_ += uint64_t(delta_);
  last_ = next;
}

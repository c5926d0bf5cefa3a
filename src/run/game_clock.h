// The game-speed clock of game files made for the newer runtime: a fixed speed in frames
// per second, or, without one, the measured real frame time.
#pragma once
#include <cstdint>

class GameClock {
 public:
  // Total and delta 0, not paused, fps stored; the last time is now when fps > 0.
  void SetFps(double fps);
  void Reset() { SetFps(fps_); }
  // fps when > 0; else 1000000 / delta when delta > 0; else 30.
  double GetFps() const;
  // Advances by one frame: exactly 1000000 / fps µs (truncated) with a fixed speed,
  // else to the current time.
  void Update();

  uint64_t TotalTime() const { return total_; }
  uint64_t LastTime() const { return last_; }
  int64_t Delta() const { return delta_; }
  double Fps() const { return fps_; }
  bool Paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }

  // The microsecond clock it reads; tests swap in a fake.
  static int64_t (*Now)();

 private:
  uint64_t total_ = 0;
  uint64_t last_ = 0;
  bool paused_ = false;
  double fps_ = 0;
  int64_t delta_ = 0;
};

extern GameClock g_GameClock;

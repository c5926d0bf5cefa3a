// The message text a background audio thread collects for the audio tick to write out:
// the threads never write to the debug console themselves.
#pragma once
#include <cstdint>

class Mutex;

struct OggLog {
  static constexpr int kCapacity = 2048;  // including the terminating zero
  static constexpr int kLineLimit = 255;  // each message is cut to this before joining

  // The owner's lock, taken around every change of the text (may be null in tests).
  Mutex* mutex = nullptr;
  char text[kCapacity] = {};
  bool pending = false;

  // Formats one message (at most kLineLimit characters) and appends what fits.
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes "(index): " and the collected text to the debug console, then clears it.
  // The text goes out as text, never as a format.
  void Flush(int32_t index);
};

// Appends to the log when there is one; messages of threadless helpers are dropped.
#define OGG_LOG(log, ...)                \
  do {                                   \
    if (log) (log)->Append(__VA_ARGS__); \
  } while (0)

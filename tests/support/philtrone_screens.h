// Helpers for the tests of the game's screens and managers, on top of the game harness:
// built-ins called as game code calls them, variables as numbers, and pixel comparisons
// of read-back frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "support/game_harness.h"

namespace kvtest {

// Starts the game on the harness with the options and runs it into the splash room.
bool StartGame(GameHarness& game, const GameOptions& options = GameOptions());

// A built-in by name with the global object as self; its answer as a number.
double CallNumber(const char* name, std::vector<RValue> args = {});
// An instance variable or a global as a number.
double VarNumber(const GameHarness& game, CInstance* inst, const char* name);
double GlobalNumber(const GameHarness& game, const char* name);
// The first live instance of an object, or null.
CInstance* First(const GameHarness& game, int object);

// A read-back frame, RGBA rows top first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Image Capture(GameHarness& game);
// One channel (0 red, 8 green, 16 blue) of a pixel.
inline int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// Pixels the frame drew (alpha above 0); the others are left out of BlendError.
int DrawnPixels(const Image& image);

// The largest difference, over every pixel and colour channel, between `after` and
// `before` blended toward `toward` by `share`: toward(c) * share + before * (1 - share).
// With `full` the blend goes toward each pixel's own value there instead. Rows above
// `firstRow` are left out.
int BlendError(const Image& before, const Image& after, double share, const Image* full,
               uint32_t toward = 0, int firstRow = 0);

}  // namespace kvtest

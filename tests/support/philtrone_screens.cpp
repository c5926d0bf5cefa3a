/*
 * Starts the game on a GameHarness, reads its state as plain numbers and measures read-back
 * frames. A picture test takes one Capture before and one after the drawing it looks at, then
 * passes both to BlendError, which works on the pixels alone and needs no running game.
 */
#include "support/philtrone_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/builtin_call.h"
#include "vm/compiled.h"

namespace kvtest {

bool StartGame(GameHarness& game, const GameOptions& options) {
  if (!game.Start(options)) return false;
  // Start-up goes on from r_init to the splash room after the first frame.
  for (int i = 0; i < 5 && game.Room() != 0; ++i) game.Frame(1);
  // Also false when the five frames run out before room 0 is reached.
  return game.Room() == 0;
}

double CallNumber(const char* name, std::vector<RValue> args) {
  return Num(CallBuiltin(name, std::move(args), kvc::Global(), kvc::Global()));
}

double VarNumber(const GameHarness& game, CInstance* inst, const char* name) {
  return Num(game.Var(inst, name));
}

double GlobalNumber(const GameHarness& game, const char* name) {
  return Num(game.GetGlobal(name));
}

CInstance* First(const GameHarness& game, int object) {
  const std::vector<CInstance*> all = game.Instances(object);
  return all.empty() ? nullptr : all.front();
}

Image Capture(GameHarness& game) {
  Image image;
  image.pixels = game.ReadFrame(&image.width, &image.height);
  return image;
}

int DrawnPixels(const Image& image) {
  int n = 0;
  for (uint32_t p : image.pixels) n += (p >> 24) != 0;
  return n;
}

int BlendError(const Image& before, const Image& after, double share, const Image* full,
               uint32_t toward, int firstRow) {
  int worst = 0;
  for (size_t i = size_t(firstRow) * size_t(before.width);
       i < before.pixels.size() && i < after.pixels.size(); ++i) {
    // Pixels with alpha 0 are skipped, so a frame with nothing drawn gives an error of 0;
    // DrawnPixels tells that case apart.
    if ((after.pixels[i] >> 24) == 0) continue;
    // `full` is read at the same index, so it must be as large as the compared frames.
    const uint32_t target = full ? full->pixels[i] : toward;
    for (int shift = 0; shift < 24; shift += 8) {
      const double b = Channel(before.pixels[i], shift), t = Channel(target, shift);
      const double want = t * share + b * (1 - share);
      worst = std::max(worst, int(std::lround(std::fabs(Channel(after.pixels[i], shift) - want))));
    }
  }
  return worst;
}

}  // namespace kvtest

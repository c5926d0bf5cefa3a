// PHILTRONE's sprites, drawn in code in one palette: 27 sprites in the game's index
// order, each with its size, origin and frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/philtrone/canvas.h"

namespace gamedata::philtrone {

struct SpriteArt {
  std::string name;
  int32_t width = 1, height = 1, xOrigin = 0, yOrigin = 0;
  std::vector<Canvas> frames;
};

// The palette colours the rooms and tests share.
inline constexpr Rgb kPlum = {74, 36, 70};
inline constexpr Rgb kBookPaper = {236, 220, 180};

std::vector<SpriteArt> DrawSprites();

}  // namespace gamedata::philtrone

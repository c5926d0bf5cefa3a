// PHILTRONE's game data file, made from its inventory: the header, the fifteen objects,
// the four rooms, the sprites drawn in code, the font baked from a TrueType face, the
// rich-text library's shaders, the synthesised sounds and the texture pages; and the
// font's project file that lies beside it. The code entries come from the program's list
// of compiled functions, each bound by its name to an object event, a script, a global
// script or a room's creation code.
//
//   gamedata::philtrone::GameFiles files = gamedata::philtrone::BuildGameFiles(
//       {.facePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/font_baker.h"

namespace gamedata::philtrone {

struct GameInputs {
  std::string facePath;
  // The game's compiled functions in code-entry order (after the library's); by default
  // the program's own list.
  std::vector<std::string> codeNames = DefaultCodeNames();
  static std::vector<std::string> DefaultCodeNames();
};

struct GameFiles {
  std::vector<uint8_t> dataWin;
  std::string fontProject;  // "f_main.vx"
  int32_t fontPixelSize = 0;
};

// Throws std::invalid_argument naming a code name that fits no object event, script,
// global script or room creation code of the inventory, and std::runtime_error when
// the face cannot be baked.
GameFiles BuildGameFiles(const GameInputs& inputs);

// The largest pixel size from 6 to 10 at which every book page, wrapped greedily at 160
// pixels, fits in 192 pixels of height; the baked font at that size.
BakedFont BakeMainFont(const std::string& facePath);
// Lines of a page text with its markup removed, wrapped greedily at `width` pixels.
int32_t WrappedLineCount(const BakedFont& font, const std::string& markup, int32_t width);

// The inventory's facts that tests check against.
inline constexpr int32_t kRoomWidth = 480, kRoomHeight = 270;
inline constexpr int32_t kPageSize = 1024, kPageGap = 2;
inline constexpr int32_t kSampleRate = 44100;
extern const char* const kObjectNames[15];
extern const char* const kRoomNames[4];
struct SoundFact {
  const char* name;
  int32_t milliseconds;
};
extern const SoundFact kSounds[7];

}  // namespace gamedata::philtrone

// Writes the rich-text library into a game data file: one code entry per compiled
// function of the library's list, in list order and before any other entry, a script
// record for every named function (constructors marked as such), and the library's
// global scripts in the global-script list; and the library's three shader programs as
// shader entries 0 to 2 (the outline shader, the standard text shader, the MSDF text
// shader), followed by the game's own shaders.
//
//   gamedata::GameDataWriter w;
//   gamedata::InkstandOptions options;
//   options.scripts = {{.name = "kvl_Script_game_start", .code = gamedata::kInkstandEntries}};
//   gamedata::AddInkstandLibrary(w, options);
//   w.AddCodeEntry({.name = "kvl_Script_game_start"});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/shader_chunk.h"

namespace gamedata {

// The number of code entries the library takes; the game's own entries follow.
extern const int kInkstandEntries;

struct InkstandOptions {
  // The colour configuration runs before the start-up file instead of after it.
  bool coloursBeforeStartUp = false;
  // The game's own script records, written after the library's.
  std::vector<ScriptSpec> scripts = {};
  // The game's own global scripts (code entries), run after the library's.
  std::vector<uint32_t> globalScripts = {};
  // The game's own shaders, written after the library's (from index kInkstandShaders).
  std::vector<ShaderSpec> shaders = {};
};

// The library's shader indices; the game's own shaders follow them.
enum InkstandShader : int {
  kInkstandOutlineShader = 0,
  kInkstandTextShader = 1,
  kInkstandMsdfShader = 2,
  kInkstandShaders = 3,
};

// The library's shader entries, by index, as AddInkstandLibrary writes them.
std::vector<ShaderSpec> InkstandShaderSpecs();

// The compiled names of the library, in code-entry order.
const std::vector<std::string>& InkstandCodeNames();

// Adds the library to a writer that has no code entries yet; throws
// std::invalid_argument otherwise. Writes the SCPT and SHDR chunks, so a game's own
// shaders go through `options.shaders`, never a WriteShaders call of its own.
void AddInkstandLibrary(GameDataWriter& w, const InkstandOptions& options);

}  // namespace gamedata

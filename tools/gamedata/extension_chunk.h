// Writer of the EXTN chunk: the game's extension packages, their files and functions.
//
//   gamedata::WriteExtensions(w, {{.name = "pkg", .files = {{.name = "lib.so",
//       .init = "setup", .functions = {{.name = "add", .id = 0, .externalName = "add",
//                                       .argumentTypes = {2, 2}}}}}}});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct ExtensionFunctionSpec {
  std::string name = {};
  int32_t id = 0;
  uint32_t kind = 11;       // 12: cdecl
  uint32_t returnType = 2;  // 1 text, else number
  std::string externalName = {};
  std::vector<int32_t> argumentTypes = {};
  // The argument count written; below 0 takes the number of types.
  int32_t argumentCount = -1;
  bool present = true;  // false: offset 0
};

struct ExtensionFileSpec {
  std::string name = {};
  std::string final = {};  // empty: no text
  std::string init = {};
  uint32_t kind = 1;
  std::vector<ExtensionFunctionSpec> functions = {};
  bool present = true;
};

struct ExtensionPackageSpec {
  std::string name = {};
  std::string text0 = {};
  std::string text1 = {};
  std::vector<ExtensionFileSpec> files = {};
  bool present = true;
};

void WriteExtensions(GameDataWriter& w, const std::vector<ExtensionPackageSpec>& packages);

}  // namespace gamedata

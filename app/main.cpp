// The PHILTRONE executable: the runner joined with the game's compiled scripts.
#include "assets/compiled_code.h"
#include "game/inkstand/inkstand_code.h"
#include "modules.h"
#include "run/startup.h"

namespace {

// Every compiled function, in the order of the game data file's code entries: the
// rich-text library first, then the game's own scripts as they are translated.
CompiledFunctionEntry g_gameFunctions[] = {INKSTAND_CODE(KV_COMPILED_ROW)};

CompiledCodeDescriptor g_gameCode = [] {
  CompiledCodeDescriptor code{};
  code.functionCount = int32_t(sizeof(g_gameFunctions) / sizeof(g_gameFunctions[0]));
  code.functions = g_gameFunctions;
  return code;
}();

}  // namespace

int main(int argc, char** argv) {
  App_RegisterModules();
  return Runner_Main(argc, argv, &g_gameCode);
}

// The PHILTRONE executable: the runner joined with the game's compiled scripts.
#include "assets/compiled_code.h"
#include "modules.h"
#include "run/startup.h"

namespace {

// The game's compiled functions are added to this table as they are translated.
CompiledCodeDescriptor g_gameCode{};

}  // namespace

int main(int argc, char** argv) {
  App_RegisterModules();
  return Runner_Main(argc, argv, &g_gameCode);
}

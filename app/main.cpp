// The PHILTRONE executable: the runner joined with the game's compiled scripts.
#include "game/program_code.h"
#include "modules.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  App_RegisterModules();
  return Runner_Main(argc, argv, Program_CompiledCode());
}

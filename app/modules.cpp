// The one place where every module above the game loop registers, in layer order.
#include "modules.h"

#include "audio/audio_module.h"
#include "debug/debug_module.h"
#include "debug/profiler.h"
#include "extension/extension_module.h"
#include "gfx/gfx_module.h"
#include "io/io_module.h"
#include "net/net_module.h"
#include "physics/particles_module.h"
#include "physics/physics_module.h"
#include "room/room_module.h"
#include "sequence/sequence_module.h"
#include "sprite/sprite_module.h"
#include "steam/steam_module.h"

// Runs thirteen registration calls in a fixed sequence, checking no result and keeping no state of
// its own. main calls it before Runner_Main, so the modules' routines are already in place when
// the runner starts; a module added here must keep to the layer order.
void App_RegisterModules() {
  Gfx_RegisterModule();
  Io_RegisterModule();
  Sprite_RegisterModule();
  Room_RegisterModule();
  Audio_RegisterModule();
  Sequence_RegisterModule();
  Physics_RegisterModule();
  Particles_RegisterModule();
  Net_RegisterModule();
  Profiler_RegisterModule();
  Debug_RegisterModule();
  Extension_RegisterModule();
  Steam_RegisterModule();
}

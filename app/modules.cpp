#include "modules.h"

#include "audio/audio_module.h"
#include "debug/profiler.h"
#include "extension/extension_module.h"
#include "gfx/gfx_module.h"
#include "io/io_module.h"
#include "net/net_module.h"
#include "physics/particles_module.h"
#include "physics/physics_module.h"
#include "room/debug_overlay.h"
#include "room/camera.h"
#include "room/layers.h"
#include "sequence/sequence_module.h"
#include "sprite/font_module.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite_module.h"

void App_RegisterModules() {
  Gfx_RegisterModule();
  Io_RegisterModule();
  Sprite_RegisterModule();
  Graphics_RegisterModule();
  Fonts_RegisterModule();
  DebugOverlay_RegisterModule();
  Audio_RegisterModule();
  Sequence_RegisterModule();
  RoomLayers_RegisterHooks();
  Camera_RegisterHooks();
  Physics_RegisterModule();
  Particles_RegisterModule();
  Net_RegisterModule();
  Profiler_RegisterModule();
  Extension_RegisterModule();
}

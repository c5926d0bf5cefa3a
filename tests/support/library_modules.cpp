#include "support/library_modules.h"

#include "audio/audio_builtins.h"
#include "gfx/d3d_globals.h"
#include "gfx/shaders.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "io/display_builtins.h"
#include "io/gamepad_device.h"
#include "io/interaction_builtins.h"
#include "platform/window/display.h"
#include "room/camera.h"
#include "run/runner_slots.h"
#include "sprite/graphics_builtins.h"
#include "sprite/surface_builtins.h"

namespace kvtest {

namespace {

bool g_outputStandIn = false;

// Interaction, and without the graphics family (a start without a device) the display,
// GUI-layer, window and surface built-ins that a drawing start registers with the
// platform's and the graphics families. The display's size
// is then what a device would have read from its output: the platform's first display.
void RegisterInteractionAndDisplay() {
  Interaction_RegisterFunctions();
  if (g_KVLRegistrars.Graphic) return;
  Display_RegisterFunctions();
  Graphics_RegisterDisplayAndWindow();
  Surface_RegisterBuiltins();
  DisplayInfo display;
  if (g_OutputWidth <= 0 && PlatformDisplay_GetInfo(0, &display)) {
    g_OutputWidth = display.bounds.width;
    g_OutputHeight = display.bounds.height;
    g_outputStandIn = true;
  }
}

}  // namespace

DevicelessLibraryModules::DevicelessLibraryModules()
    : interaction_(g_KVLRegistrars.Interaction),
      sound_(g_KVLRegistrars.Sound),
      gamepad_(g_KVLRegistrars.Gamepad),
      cameras_(g_RunnerSlots.Camera_RegisterFunctions),

      shaders_(g_KVLRegistrars.Shaders),
      vertexFormats_(g_KVLRegistrars.VertexFormats),
      vertexBuffers_(g_KVLRegistrars.VertexBuffers) {
  g_KVLRegistrars.Interaction = RegisterInteractionAndDisplay;
  if (!g_RunnerSlots.Camera_RegisterFunctions)
    g_RunnerSlots.Camera_RegisterFunctions = Camera_RegisterFunctions;
  if (!g_KVLRegistrars.Sound) g_KVLRegistrars.Sound = Audio_RegisterFunctions;
  if (!g_KVLRegistrars.Gamepad) g_KVLRegistrars.Gamepad = Gamepad_RegisterFunctions;
  Shaders_RegisterModule();
  if (!g_KVLRegistrars.VertexFormats) g_KVLRegistrars.VertexFormats = VertexFormat_RegisterBuiltins;
  if (!g_KVLRegistrars.VertexBuffers) g_KVLRegistrars.VertexBuffers = VertexBuffer_RegisterBuiltins;
}

DevicelessLibraryModules::~DevicelessLibraryModules() {
  Shader_FreeAll();
  VertexBuffer_FreeAll();
  g_KVLRegistrars.Interaction = interaction_;
  g_KVLRegistrars.Sound = sound_;
  g_KVLRegistrars.Gamepad = gamepad_;
  g_RunnerSlots.Camera_RegisterFunctions = cameras_;
  if (g_outputStandIn) {
    g_OutputWidth = g_OutputHeight = 0;
    g_outputStandIn = false;
  }
  g_KVLRegistrars.Shaders = shaders_;
  g_KVLRegistrars.VertexFormats = vertexFormats_;
  g_KVLRegistrars.VertexBuffers = vertexBuffers_;
}

}  // namespace kvtest

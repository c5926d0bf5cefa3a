#include "support/library_modules.h"

#include "audio/audio_builtins.h"
#include "gfx/shaders.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "io/gamepad_device.h"
#include "io/interaction_builtins.h"
#include "run/runner_slots.h"

namespace kvtest {

DevicelessLibraryModules::DevicelessLibraryModules()
    : interaction_(g_KVLRegistrars.Interaction),
      sound_(g_KVLRegistrars.Sound),
      gamepad_(g_KVLRegistrars.Gamepad),
      shaders_(g_KVLRegistrars.Shaders),
      vertexFormats_(g_KVLRegistrars.VertexFormats),
      vertexBuffers_(g_KVLRegistrars.VertexBuffers) {
  g_KVLRegistrars.Interaction = Interaction_RegisterFunctions;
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
  g_KVLRegistrars.Shaders = shaders_;
  g_KVLRegistrars.VertexFormats = vertexFormats_;
  g_KVLRegistrars.VertexBuffers = vertexBuffers_;
}

}  // namespace kvtest

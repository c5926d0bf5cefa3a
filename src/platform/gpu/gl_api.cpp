// Loading the OpenGL entry points the GPU layer uses.
#include "platform/gpu/gl_api.h"

#include <SDL2/SDL.h>

#include <cstring>

// Fills one shared table of OpenGL function pointers through SDL and tells whether the driver
// lists a named extension. The extension query calls through that table, so GpuGl_Load has to
// succeed first.
GpuGlApi gl;

bool GpuGl_Load(const char** missing) {
#define KV_GL_LOAD_REQUIRED(type, name)                           \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  if (!gl.name) {                                                 \
    if (missing) *missing = #name;                                \
    return false;                                                 \
  }
#define KV_GL_LOAD_OPTIONAL(type, name) \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));
  // Stops at the first absent name; entries before it stay set.
  KV_GL_REQUIRED(KV_GL_LOAD_REQUIRED)
  KV_GL_OPTIONAL(KV_GL_LOAD_OPTIONAL)
#undef KV_GL_LOAD_REQUIRED
#undef KV_GL_LOAD_OPTIONAL
  return true;
}

bool GpuGl_HasExtension(const char* name) {
  // Stays 0 if the query fails, which makes the answer false.
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* ext = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
    if (ext && std::strcmp(ext, name) == 0) return true;
  }
  return false;
}

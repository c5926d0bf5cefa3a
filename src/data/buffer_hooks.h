// Services the buffers reach in modules built after them. Each of those modules fills
// its table at start-up; until then the defaults below apply.
#pragma once
#include <cstdint>

// The save area and the bundle (the files module registers its resolvers). Until then
// every name is used as given: read, tested and written as a plain path.
struct BufferFileHooks {
  bool (*saveFileExists)(const char* name);
  bool (*bundleFileExists)(const char* name);
  // The whole file as a new memory-manager block (one zero byte past the end), or null.
  uint8_t* (*readSaveFile)(const char* name, int32_t* size);
  uint8_t* (*readBundleFile)(const char* name, int32_t* size);
  // Writes the whole file into the save area, creating missing directories.
  bool (*writeSaveFile)(const char* name, const void* data, int32_t size);
  // Writes the save-area path of the name into out (size bytes, terminated).
  void (*makeSavePath)(char* out, int32_t size, const char* name);
  // Adds a prefix entry to the save area's write whitelist.
  void (*addWritePrefix)(const char* path);
};
extern BufferFileHooks Buffer_FileHooks;

// Surfaces and vertex buffers (the renderer registers them). Until then no surface and
// no vertex buffer exists.
struct BufferVertexBufferInfo {
  const uint8_t* data;
  int32_t vertexCount;
  int32_t stride;  // bytes per vertex of its format; 0 when it has no format
  bool frozen;
};
struct BufferRenderHooks {
  bool (*surfaceExists)(int32_t surface);
  // Width and height in pixels.
  bool (*surfaceSize)(int32_t surface, int32_t* width, int32_t* height);
  // Reads back width * height * 4 bytes, RGBA, rows from the top.
  bool (*surfaceRead)(int32_t surface, uint8_t* out);
  // Writes width * height * 4 bytes, RGBA, into the surface's texture.
  void (*surfaceWrite)(int32_t surface, const uint8_t* in);
  // False when the vertex buffer does not exist.
  bool (*vertexBuffer)(int32_t vertexBuffer, BufferVertexBufferInfo* info);
};
extern BufferRenderHooks Buffer_RenderHooks;

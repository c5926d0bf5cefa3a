// The buffers' hook table and its defaults (plain files, no surfaces or vertex buffers).
#include "data/buffer_hooks.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/support.h"
#include "data/file_atomic.h"

namespace {

// Existence is tested by opening for reading, so a file that cannot be opened counts as missing.
bool BufPlainFileExists(const char* name) {
  if (!name || !*name) return false;
  FILE* f = fopen(name, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

uint8_t* BufPlainReadFile(const char* name, int32_t* size) {
  if (!name || !*name) return nullptr;
  FILE* f = fopen(name, "rb");
  if (!f) return nullptr;
  fseek(f, 0, SEEK_END);
  long length = ftell(f);
  fseek(f, 0, SEEK_SET);
  // The upper limit keeps length + 1, with the extra zero byte, within a signed 32-bit size.
  if (length < 0 || length > 0x7FFFFFFE) {
    fclose(f);
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(KV_ALLOC(length + 1));
  size_t got = fread(block, 1, size_t(length), f);
  fclose(f);
  // Terminates after the bytes actually read, which may be fewer than the measured length; size
  // reports the same count. The caller frees the block.
  block[got] = 0;
  if (size) *size = int32_t(got);
  return block;
}

bool BufPlainWriteFile(const char* name, const void* data, int32_t size) {
  if (!name || !*name) return false;
  // A negative size is treated as 0.
  return File_WriteAtomic(name, data, size > 0 ? size_t(size) : 0);
}

void BufPlainSavePath(char* out, int32_t size, const char* name) {
  if (size <= 0) return;
  // A longer path is cut to fit and still terminated.
  snprintf(out, size_t(size), "%s", name ? name : "");
}

void BufNoWritePrefix(const char*) {}

bool BufNoSurface(int32_t) {
  return false;
}
bool BufNoSurfaceSize(int32_t, int32_t*, int32_t*) {
  return false;
}
bool BufNoSurfaceRead(int32_t, uint8_t*) {
  return false;
}
void BufNoSurfaceWrite(int32_t, const uint8_t*) {}
bool BufNoVertexBuffer(int32_t, BufferVertexBufferInfo*) {
  return false;
}

}  // namespace

// The save and bundle slots share functions, so IBuffer::Load finds a plain file through the save
// slot first.
BufferFileHooks Buffer_FileHooks = {BufPlainFileExists, BufPlainFileExists, BufPlainReadFile,
                                    BufPlainReadFile,   BufPlainWriteFile,  BufPlainSavePath,
                                    BufNoWritePrefix};

// With these defaults GetSurface and SetSurface return at their first check.
BufferRenderHooks Buffer_RenderHooks = {BufNoSurface, BufNoSurfaceSize, BufNoSurfaceRead,
                                        BufNoSurfaceWrite, BufNoVertexBuffer};

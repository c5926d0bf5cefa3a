// The data structures' hook table and its defaults (plain files, no buffers).
#include "data/data_hooks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "core/support.h"
#include "data/file_atomic.h"

namespace {

void PathAsGiven(char* out, int32_t size, const char* name) {
  if (size <= 0) return;
  snprintf(out, size_t(size), "%s", name ? name : "");
}

bool WriteWhole(const char* name, const void* data, int32_t size) {
  if (name == nullptr || *name == '\0') return false;
  return File_WriteAtomic(name, data, size > 0 ? size_t(size) : 0);
}

uint8_t* ReadWhole(const char* name, int32_t* size) {
  *size = 0;
  if (name == nullptr || *name == '\0') return nullptr;
  FILE* f = fopen(name, "rb");
  if (f == nullptr) return nullptr;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (n < 0 || n > 0x7FFFFFF0L) {
    fclose(f);
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(n) + 1));
  size_t got = n > 0 ? fread(data, 1, size_t(n), f) : 0;
  fclose(f);
  *size = int32_t(got);
  return data;
}

bool NoBuffer(int32_t) {
  return false;
}
int32_t NoBufferWrite(int32_t, const char*) {
  return -1;
}
int32_t NoBufferRead(int32_t, void*, int32_t) {
  return 0;
}
int32_t NoBufferSize(int32_t) {
  return 0;
}

bool MachineIdFile(char* out, int32_t size) {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) continue;
    char line[256] = {0};
    size_t n = fread(line, 1, sizeof(line) - 1, f);
    fclose(f);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) --n;
    line[n] = '\0';
    if (n == 0) continue;
    snprintf(out, size_t(size), "%s", line);
    return true;
  }
  return false;
}

}  // namespace

DsSaveAreaHooks Ds_SaveAreaHooks = {PathAsGiven, WriteWhole, ReadWhole};
DsBufferHooks Ds_BufferHooks = {NoBuffer, NoBufferWrite, NoBufferRead, NoBufferSize};
bool (*Ds_MachineIdHook)(char* out, int32_t size) = MachineIdFile;

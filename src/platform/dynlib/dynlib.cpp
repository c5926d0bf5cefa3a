// The run-time library loader over dlopen, dlsym and dlclose.
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace {

// The loader's message is only valid until its next call, so it is copied at once.
thread_local char t_lastError[1024] = "";

void KeepError() {
  const int saved = errno;
  const char* text = dlerror();
  std::snprintf(t_lastError, sizeof(t_lastError), "%s", text ? text : "");
  errno = saved;
}

}  // namespace

void* DynLib_Open(const char* path) {
  if (!path || !*path) {
    std::snprintf(t_lastError, sizeof(t_lastError), "no library path");
    errno = ENOENT;
    return nullptr;
  }
  errno = 0;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    if (errno == 0) errno = ENOENT;
    KeepError();
  }
  return library;
}

void* DynLib_Symbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) KeepError();
  return symbol;
}

bool DynLib_Close(void* library) {
  if (!library) return false;
  if (dlclose(library) == 0) return true;
  KeepError();
  return false;
}

const char* DynLib_Error() {
  return t_lastError;
}

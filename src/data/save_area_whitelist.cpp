// The lists of paths outside the save area that a game may read or write.
#include <cstring>

#include "core/memory_manager.h"
#include "data/save_area.h"

FileWhitelist FileReadWhitelist;
FileWhitelist FileWriteWhitelist;

namespace {

std::size_t TrimmedLength(const char* path) {
  std::size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') --n;
  return n;
}

bool Matches(const FileWhitelistEntry* e, const char* path) {
  if (!e->prefix) return strcmp(e->path, path) == 0;
  // A folder admits itself and what lies inside it, never a sibling that merely shares
  // the leading letters of its name.
  std::size_t n = TrimmedLength(e->path);
  if (strncmp(e->path, path, n) != 0) return false;
  return path[n] == '\0' || path[n] == '/' || (n == 1 && e->path[0] == '/');
}

}  // namespace

const char* FileWhitelist_Add(FileWhitelist* list, const char* path, bool prefix) {
  if (list == nullptr || path == nullptr) return nullptr;
  auto* e = static_cast<FileWhitelistEntry*>(KV_ALLOC_ZERO(sizeof(FileWhitelistEntry)));
  std::size_t n = strlen(path);
  e->path = static_cast<char*>(KV_ALLOC(n + 1));
  for (std::size_t i = 0; i <= n; ++i) e->path[i] = path[i] == '\\' ? '/' : path[i];
  e->prefix = prefix ? 1 : 0;
  e->next = list->head;
  list->head = e;
  return e->path;
}

bool FileWhitelist_Contains(const FileWhitelist* list, const char* path) {
  if (list == nullptr || path == nullptr) return false;
  for (const FileWhitelistEntry* e = list->head; e != nullptr; e = e->next)
    if (Matches(e, path)) return true;
  return false;
}

bool FileWhitelist_ContainsPrefix(const FileWhitelist* list, const char* path) {
  if (list == nullptr || path == nullptr) return false;
  for (const FileWhitelistEntry* e = list->head; e != nullptr; e = e->next)
    if (e->prefix && Matches(e, path)) return true;
  return false;
}

void FileWhitelist_Clear(FileWhitelist* list) {
  while (list->head != nullptr) {
    FileWhitelistEntry* e = list->head;
    list->head = e->next;
    KV_FREE(e->path);
    KV_FREE(e);
  }
}

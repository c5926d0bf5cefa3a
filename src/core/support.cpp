// Platform support: environment, directories, path strings and temporary files.
#include "core/support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/timing.h"

namespace {

// Wraps the POSIX calls for environment, directories and temporary storage, and takes path strings
// apart. New strings come from SupportNewString, which copies a view into a block the caller must
// free and gives null when the allocation does. Directory creation recurses up through
// Support_ExtractFilePath until it meets an existing ancestor, while deletion recurses down
// through the entries. The temporary directory is cached in a global that its getter fills on
// first use.
char* SupportNewString(std::string_view text) {
  char* s = static_cast<char*>(KV_ALLOC(text.size() + 1));
  if (!s) return nullptr;
  if (!text.empty()) memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  return s;
}

bool SupportIsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Offset of the last separator, or npos.
size_t SupportLastSeparator(std::string_view path) {
  return path.find_last_of("/\\");
}

// Bytes of the character at `p`, decided by its lead byte alone, stopping short of a
// terminator inside a truncated sequence.
size_t SupportCharBytes(const char* p) {
  unsigned char lead = static_cast<unsigned char>(*p);
  size_t n = 1;
  if (lead >= 0x80) {
    // Lead 0xC3 gives 2 and 0xE2 gives 3. A continuation byte met as a lead is measured by the
    // same bit: 0x85 gives 2, 0xA5 gives 3.
    if (lead >= 0xF0 && lead <= 0xF7) {
      n = 4;
    } else {
      n = (lead & 0x20) ? 3 : 2;
    }
  }
  for (size_t i = 1; i < n; ++i) {
    if (p[i] == '\0') return i;
  }
  return n;
}

bool SupportIsDriveOrRoot(const std::string& path) {
  // These paths end the upward recursion: a lone separator, or two characters such as "C:".
  if (path.size() == 1) return SupportIsSeparator(path[0]);
  if (path.size() == 2) return path[1] == ':';
  return false;
}

bool SupportCreateDirectoryTree(std::string path) {
  if (path.empty()) return false;
  // Without this the parent of "a/b/" would be "a/b"; the recursion would create it and the final
  // mkdir of "a/b/" would then fail because it exists. The size test keeps "/" whole.
  if (path.size() > 1 && SupportIsSeparator(path.back())) path.pop_back();
  // An existing directory counts as success. For "/tmp/x/y" with only "/tmp" present, the
  // recursion stops at "/tmp" and creates x, then y, on the way back.
  if (SupportIsDriveOrRoot(path) || Support_DirectoryExists(path.c_str())) return true;
  char* parent = Support_ExtractFilePath(path.c_str(), false);
  if (!parent) return false;
  std::string parentPath(parent);
  KV_FREE(parent);
  if (parentPath == path) return true;
  // A relative path with one component has the current directory as its parent.
  if (!parentPath.empty() && !SupportCreateDirectoryTree(parentPath)) return false;
  return Support_CreateDirectoryPlatform(path.c_str());
}

char* g_SupportTempDirectory = nullptr;

}  // namespace

char* Support_GetEnvironmentVariable(const char* name) {
  if (!name) return nullptr;
  const char* value = getenv(name);
  return value ? SupportNewString(value) : nullptr;
}

char* Support_GetWorkingDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return nullptr;
  char* result = SupportNewString(cwd);
  // With a null buffer getcwd allocates by malloc, so this block goes back through free and not
  // KV_FREE.
  free(cwd);
  return result;
}

bool Support_FileExists(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return false;
  // Pipes and sockets still count as files; only directories and devices are excluded. A dangling
  // symbolic link fails in stat above.
  return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool Support_DirectoryExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Support_CreateDirectory(const char* path) {
  if (!path) return false;
  return SupportCreateDirectoryTree(path);
}

bool Support_CreateDirectoryPlatform(const char* path) {
  return path && mkdir(path, 0777) == 0;
}

bool Support_DeleteDirectory(const char* path) {
  if (!path) return false;
  DIR* dir = opendir(path);
  if (!dir) return false;
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string child = std::string(path) + "/" + entry->d_name;
    struct stat st;
    // stat would report a link to a directory as a directory, and the recursion would then empty
    // the link's target.
    if (lstat(child.c_str(), &st) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // A directory without write permission cannot lose its entries.
      const mode_t owner = S_IRUSR | S_IWUSR | S_IXUSR;
      if ((st.st_mode & owner) != owner) chmod(child.c_str(), (st.st_mode & 07777) | owner);
      if (!Support_DeleteDirectory(child.c_str())) {
        ok = false;
        break;
      }
    } else if (unlink(child.c_str()) != 0) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  // The first failure ends the loop, but entries removed before it stay removed.
  return ok && rmdir(path) == 0;
}

void Support_FindTempDirectory() {
  const char* found = nullptr;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = getenv(name);
    // A variable that is set but empty is passed over in favour of the next name.
    if (value && *value) {
      found = value;
      break;
    }
  }
  KV_FREE(g_SupportTempDirectory);
  // Stores a copy, since a later change to the environment may invalidate the getenv pointer.
  g_SupportTempDirectory = SupportNewString(found ? found : "/tmp");
}

void Support_InitTempDirectory() {
  Support_FindTempDirectory();
}

char* Support_GetTempDirectory() {
  if (!g_SupportTempDirectory) Support_FindTempDirectory();
  return SupportNewString(g_SupportTempDirectory ? g_SupportTempDirectory : "");
}

char* Support_ExtractFilePath(const char* path, bool keepSeparator) {
  std::string_view p = path ? path : "";
  size_t sep = SupportLastSeparator(p);
  // "/a/b.txt" gives "/a", or "/a/" with the separator kept. A bare name gives an empty string,
  // and so does "/b" without the separator.
  if (sep == std::string_view::npos) return SupportNewString("");
  return SupportNewString(p.substr(0, keepSeparator ? sep + 1 : sep));
}

char* Support_FilenameName(const char* path) {
  std::string_view p = path ? path : "";
  size_t sep = SupportLastSeparator(p);
  // A path that ends in a separator has an empty name.
  return SupportNewString(sep == std::string_view::npos ? p : p.substr(sep + 1));
}

char* Support_FilenameExt(const char* path) {
  std::string_view p = path ? path : "";
  size_t sep = SupportLastSeparator(p);
  // The dot is searched for in the last component only, so "dir.d/file" has no extension.
  // "a.tar.gz" gives ".gz" and ".profile" gives ".profile".
  std::string_view name = sep == std::string_view::npos ? p : p.substr(sep + 1);
  size_t dot = name.rfind('.');
  return SupportNewString(dot == std::string_view::npos ? "" : name.substr(dot));
}

char* Support_FilenameDrive(const char* path) {
  std::string_view p = path ? path : "";
  bool drive = p.size() >= 2 && p[1] == ':' &&
               ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  return SupportNewString(drive ? p.substr(0, 2) : "");
}

char* Support_RemoveTrailingBackslash(char* path) {
  if (!path) return path;
  size_t n = strlen(path);
  // "C:\" becomes "C:", while a lone "\" and a final '/' stay.
  if (n >= 2 && path[n - 1] == '\\') path[n - 1] = '\0';
  return path;
}

int Support_HashToNewline(char* text) {
  if (!text) return 0;
  int count = 0;
  // With this flag set the text is left unchanged and only counted.
  if (g_NewerRuntime) {
    for (const char* p = text; *p; p += SupportCharBytes(p)) ++count;
    return count;
  }
  const char* r = text;
  char* w = text;
  bool afterBackslash = false;
  while (*r) {
    if (*r == '#') {
      ++r;
      if (afterBackslash) {
        // The backslash was already copied and counted, so it is overwritten and the count stays:
        // "a\#b" becomes "a#b" and returns 3.
        w[-1] = '#';
      } else {
        *w++ = '\n';
        ++count;
      }
      // Clearing the flag makes "\##" a '#' followed by a line feed.
      afterBackslash = false;
      continue;
    }
    afterBackslash = *r == '\\';
    size_t n = SupportCharBytes(r);
    // w never passes r, so the text can be rewritten in place; the two ranges may overlap, hence
    // memmove.
    memmove(w, r, n);
    w += n;
    r += n;
    ++count;
  }
  *w = '\0';
  return count;
}

uint32_t NextPowerOfTwo(uint32_t v) {
  // The decrement keeps exact powers: 64 becomes 63 and returns 64, while 65 returns 128. Zero
  // wraps round and returns 0, as do values above 2^31.
  --v;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

void Support_ReadWindowsOptions(OptionsReader* ini) {
  if (!ini) return;
  if (!g_SleepMarginSetByCommandLine) {
    // The current margin is passed as the default, and a negative result is stored as 0.
    int margin = ini->ReadInt("Windows", "SleepMargin", g_SleepMargin);
    g_SleepMargin = margin < 0 ? 0 : margin;
  }
  // Accepted for older options files; this platform has no use for them.
  (void)ini->ReadInt("Windows", "VertexBufferMethod", 0);
  (void)ini->ReadInt("Windows", "AlternateSyncMethod", 0);
}

bool Support_NeedsVertexConversion() {
  return false;
}

void Support_OnGameDataLoaded(const void* data, uint32_t size) {}

void Support_Shutdown() {}

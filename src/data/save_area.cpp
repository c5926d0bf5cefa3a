#include "data/save_area.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "vm/runtime_error.h"

namespace {

std::string g_BundleDir;  // with a trailing '/'; empty until set
std::string g_SaveDir;    // with a trailing '/'; empty until set or computed
std::string g_GameName;
std::string g_WorkingDir;  // with a trailing '/'
bool g_WorkingDirSet = false;
bool g_SandboxOff = false;

// A name as the game gives it, with slashes for backslashes.
std::string Slashes(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);
  std::string s(cwd ? cwd : "/");
  free(cwd);
  return s;
}

// The absolute form of a name: taken against the current directory when relative,
// with ".", ".." and repeated separators folded away, as the system's full-path
// function does. A trailing separator is kept.
std::string FullPath(const char* name) {
  std::string s = Slashes(name);
  if (s.empty() || s[0] != '/') s = CurrentDirectory() + "/" + s;
  bool trailing = s.size() > 1 && s.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  if (trailing) out += "/";
  return out;
}

std::string WithSeparator(const char* directory) {
  std::string s = Slashes(directory);
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// True when the path is the root directory itself or lies inside it; on success the
// part of the path inside the root (no leading separator) is stored in rest.
bool UnderRoot(const std::string& path, const std::string& root, std::string* rest) {
  if (root.empty()) return false;
  std::string r = root;
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r == "/") {
    *rest = path.substr(1);
    return true;
  }
  if (path.compare(0, r.size(), r) != 0) return false;
  if (path.size() == r.size()) {
    rest->clear();
    return true;
  }
  if (path[r.size()] != '/') return false;
  *rest = path.substr(r.size() + 1);
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The bundle path of rest inside base when only the letter case differs, else empty.
std::string CaseInsensitiveLookup(const std::string& base, const std::string& rest) {
  std::string current = base;  // ends with '/'
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string part = rest.substr(i, j - i);
    if (!part.empty()) {
      if (!Exists(current + part)) {
        DIR* d = opendir(current.c_str());
        if (d == nullptr) return "";
        std::string found;
        while (dirent* e = readdir(d)) {
          if (strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        closedir(d);
        if (found.empty()) return "";
        part = found;
      }
      current += part;
      if (j < rest.size()) current += "/";
    }
    if (j >= rest.size()) break;
    i = j + 1;
  }
  return current;
}

// Copies the result into the caller's buffer; a result that does not fit is refused.
void Store(char* out, int32_t size, const std::string& result) {
  if (out == nullptr || size <= 0) return;
  if (result.size() + 1 > size_t(size)) {
    out[0] = '\0';
    VM_ThrowError("File name too long (%d bytes, at most %d): '%.200s'", int(result.size()),
                  int(size - 1), result.c_str());
  }
  memcpy(out, result.c_str(), result.size() + 1);
}

std::string ResolveBundle(const char* name) {
  std::string f = FullPath(name);
  std::string c = CurrentDirectory();
  std::string rest;
  std::string result;
  if (UnderRoot(f, g_BundleDir, &rest)) {
    result = f;
  } else if (UnderRoot(f, c, &rest)) {
    result = g_BundleDir + rest;
  } else if (g_WorkingDirSet && UnderRoot(f, g_WorkingDir, &rest)) {
    result = g_BundleDir + rest;
  } else if (g_SandboxOff || FileWhitelist_Contains(&FileReadWhitelist, f.c_str())) {
    return f;
  } else {
    return "";
  }
  if (g_BundleDir.empty()) return result;
  if (!Exists(result) && UnderRoot(result, g_BundleDir, &rest)) {
    std::string other = CaseInsensitiveLookup(g_BundleDir, rest);
    if (!other.empty()) return other;
  }
  return result;
}

std::string ResolveSave(const char* name) {
  if (name == nullptr || *name == '\0') return "";
  std::string f = FullPath(name);
  bool whitelisted = FileWhitelist_Contains(&FileWriteWhitelist, f.c_str());
  const std::string s = SaveArea_GetSaveDirectory();
  std::string c = CurrentDirectory();
  std::string rest;
  std::string result;
  // A path already inside the save area is checked first: on this platform the save
  // area usually lies under the current directory (the home directory), and a resolved
  // path must resolve to itself.
  if (UnderRoot(f, s, &rest)) {
    result = f;
  } else if (UnderRoot(f, c, &rest)) {
    result = s + rest;
  } else if (g_WorkingDirSet && UnderRoot(f, g_WorkingDir, &rest)) {
    result = s + rest;
  } else if (g_SandboxOff || whitelisted) {
    return f;
  } else {
    DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", f.c_str());
    return "";
  }
  if (whitelisted)
    DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

}  // namespace

// ---- Roots ----------------------------------------------------------------------------

void SaveArea_SetBundleDirectory(const char* directory) {
  g_BundleDir = WithSeparator(directory);
}
const char* SaveArea_GetBundleDirectory() {
  return g_BundleDir.c_str();
}
void SaveArea_SetSaveDirectory(const char* directory) {
  g_SaveDir = WithSeparator(directory);
}
void SaveArea_SetGameName(const char* name) {
  g_GameName = name ? name : "";
}

const char* SaveArea_GetSaveDirectory() {
  if (g_SaveDir.empty() && !g_GameName.empty()) {
    char* xdg = Support_GetEnvironmentVariable("XDG_DATA_HOME");
    std::string base;
    // Relative values are ignored, as the base directory rules require.
    if (xdg != nullptr && xdg[0] == '/') base = xdg;
    KV_FREE(xdg);
    if (base.empty()) {
      char* home = Support_GetEnvironmentVariable("HOME");
      if (home != nullptr && *home != '\0') base = std::string(home) + "/.local/share";
      KV_FREE(home);
    }
    if (!base.empty()) {
      g_SaveDir = WithSeparator((base + "/" + g_GameName).c_str());
      TraceConsole->Output("SavePrePend = %s\n", g_SaveDir.c_str());
    }
  }
  return g_SaveDir.c_str();
}

void SaveArea_SetWorkingDirectory(const char* directory) {
  g_WorkingDirSet = directory != nullptr && *directory != '\0';
  g_WorkingDir = g_WorkingDirSet ? WithSeparator(FullPath(directory).c_str()) : "";
}
void SaveArea_SetSandboxOff(bool off) {
  g_SandboxOff = off;
}

void SaveArea_Reset() {
  g_BundleDir.clear();
  g_SaveDir.clear();
  g_GameName.clear();
  g_WorkingDir.clear();
  g_WorkingDirSet = false;
  g_SandboxOff = false;
  FileWhitelist_Clear(&FileReadWhitelist);
  FileWhitelist_Clear(&FileWriteWhitelist);
}

// ---- Resolvers ------------------------------------------------------------------------

void LoadSave_MakeBundlePath(char* out, int32_t size, const char* name) {
  Store(out, size, name ? ResolveBundle(name) : std::string());
}

void LoadSave_MakeSavePath(char* out, int32_t size, const char* name) {
  Store(out, size, ResolveSave(name));
}

// ---- Whole-file services --------------------------------------------------------------

FILE* File_OpenUtf8(const char* path, const char* mode) {
  if (path == nullptr || *path == '\0' || mode == nullptr) return nullptr;
  return fopen(path, mode);
}

bool File_ExistsUtf8(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  return IsFile(path) && access(path, R_OK) == 0;
}

uint8_t* File_LoadWhole(const char* path, int32_t* size) {
  if (path == nullptr || *path == '\0' || !IsFile(path)) return nullptr;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return nullptr;
  setvbuf(f, nullptr, _IOFBF, 32768);
  fseek(f, 0, SEEK_END);
  long length = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (length < 0 || length > 0x7FFFFFF0L) {
    fclose(f);
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(KV_ALLOC(size_t(length) + 1));
  size_t got = length > 0 ? fread(block, 1, size_t(length), f) : 0;
  fclose(f);
  block[got] = 0;
  if (size != nullptr) *size = int32_t(got);
  return block;
}

void File_CreateDirectoriesForPath(const char* path) {
  if (path == nullptr) return;
  const char* back = strrchr(path, '\\');
  const char* cut = back ? back : strrchr(path, '/');
  if (cut == nullptr || cut == path) return;
  std::string dir = Slashes(std::string(path, size_t(cut - path)).c_str());
  Support_CreateDirectory(dir.c_str());
}

bool LoadSave_BundleFileExists(const char* name) {
  char path[kSavePathSize];
  LoadSave_MakeBundlePath(path, sizeof(path), name);
  return File_ExistsUtf8(path);
}

bool LoadSave_SaveFileExists(const char* name) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  return File_ExistsUtf8(path);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  char path[kSavePathSize];
  LoadSave_MakeBundlePath(path, sizeof(path), name);
  return File_LoadWhole(path, size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  return File_LoadWhole(path, size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  if (path[0] == '\0') return false;
  File_CreateDirectoriesForPath(path);
  FILE* f = File_OpenUtf8(path, "wb");
  if (f == nullptr) return false;
  if (size > 0 && data != nullptr) fwrite(data, 1, size_t(size), f);
  fclose(f);
  return true;
}

bool LoadSave_DeleteSaveFile(const char* name) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  return path[0] != '\0' && unlink(path) == 0;
}

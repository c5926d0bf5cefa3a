// Where the files a game names live: the bundle, the save area and the working directory.
#include "data/save_area.h"

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "data/file_atomic.h"
#include "vm/runtime_error.h"

namespace {

std::string g_BundleDir;   // with a trailing '/'; empty until set
std::string g_SaveDir;     // with a trailing '/'; empty until set or computed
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

// A root in the form the resolvers compare: absolute, folded, ending with a separator
// (a relative game directory such as "./" is taken against the current directory).
std::string WithSeparator(const char* directory) {
  if (directory == nullptr || *directory == '\0') return "";
  std::string s = FullPath(directory);
  if (s.back() != '/') s += '/';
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

// The path as the system will reach it: the longest leading part that exists is taken
// through its symbolic links, the parts that do not exist yet follow as written. False
// when a part that does not exist can still be looked at (a link pointing nowhere),
// since whatever it points at would be created outside any check.
bool RealPath(const std::string& path, std::string* real) {
  std::string head = path;
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  std::string tail;
  for (;;) {
    char* r = realpath(head.c_str(), nullptr);
    if (r != nullptr) {
      std::string out(r);
      free(r);
      if (!tail.empty()) out += (out == "/" ? "" : "/") + tail;
      *real = out;
      return true;
    }
    if (errno != ENOENT || head.empty() || head == "/") return false;
    struct stat st;
    if (lstat(head.c_str(), &st) == 0) return false;
    size_t cut = head.find_last_of('/');
    if (cut == std::string::npos) return false;
    std::string part = head.substr(cut + 1);
    tail = tail.empty() ? part : part + "/" + tail;
    head = cut == 0 ? "/" : head.substr(0, cut);
  }
}

// A resolved path that lies in the save area or the bundle by its text must lie there
// once its links are followed too; a link inside either root pointing elsewhere would
// otherwise let every file built-in reach the whole disk. Paths outside both roots by
// their text (the sandbox switched off, a name the player picked) are not checked.
bool StaysInsideRoots(const std::string& path) {
  if (path.empty()) return true;
  const std::string s = SaveArea_GetSaveDirectory();
  const std::string b = SaveArea_GetBundleDirectory();
  std::string rest;
  if (!UnderRoot(path, s, &rest) && !UnderRoot(path, b, &rest)) return true;
  std::string real;
  if (!RealPath(path, &real)) return false;
  for (const std::string* root : {&s, &b}) {
    if (root->empty()) continue;
    std::string realRoot;
    if (RealPath(*root, &realRoot) && UnderRoot(real, realRoot, &rest)) return true;
  }
  return false;
}

std::string Checked(const std::string& path) {
  if (StaysInsideRoots(path)) return path;
  DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", path.c_str());
  return "";
}

// The working directory root, refreshed from its hook; false while it is unset.
bool WorkingRoot(std::string* root) {
  if (SaveArea_RootHooks.workingDirectory != nullptr) {
    const char* w = SaveArea_RootHooks.workingDirectory();
    if (w == nullptr || *w == '\0') return false;
    *root = WithSeparator(w);
    return true;
  }
  *root = g_WorkingDir;
  return g_WorkingDirSet;
}

// A relative name names a file of the root whatever the current directory is: taken
// against a current directory that lies inside the root, it would otherwise land in that
// sub-folder. Stores the name's folded form in rest.
bool RelativeUnderCurrentInsideRoot(const char* name, const std::string& full,
                                    const std::string& current, const std::string& root,
                                    std::string* rest) {
  const std::string s = Slashes(name);
  if (s.empty() || s[0] == '/') return false;
  std::string inRoot;
  if (!UnderRoot(current, root, &inRoot) || inRoot.empty()) return false;
  return UnderRoot(full, current, rest);
}

std::string ResolveBundle(const char* name) {
  std::string f = FullPath(name);
  const std::string b = SaveArea_GetBundleDirectory();
  std::string w;
  bool wSet = WorkingRoot(&w);
  std::string c = CurrentDirectory();
  std::string rest;
  std::string result;
  if (RelativeUnderCurrentInsideRoot(name, f, c, b, &rest)) {
    result = b + rest;
  } else if (UnderRoot(f, b, &rest)) {
    result = f;
  } else if (UnderRoot(f, c, &rest)) {
    result = b + rest;
  } else if (wSet && UnderRoot(f, w, &rest)) {
    result = b + rest;
  } else if (g_SandboxOff || FileWhitelist_Contains(&FileReadWhitelist, f.c_str())) {
    return f;
  } else {
    return "";
  }
  if (b.empty()) return Checked(result);
  if (!Exists(result) && UnderRoot(result, b, &rest)) {
    std::string other = CaseInsensitiveLookup(b, rest);
    if (!other.empty()) return Checked(other);
  }
  return Checked(result);
}

std::string ResolveSave(const char* name, bool reportRefusal = true) {
  if (name == nullptr || *name == '\0') return "";
  std::string f = FullPath(name);
  bool whitelisted = FileWhitelist_Contains(&FileWriteWhitelist, f.c_str());
  const std::string s = SaveArea_GetSaveDirectory();
  std::string w;
  bool wSet = WorkingRoot(&w);
  std::string c = CurrentDirectory();
  std::string rest;
  std::string result;
  // A path already inside the save area is checked first: on this platform the save
  // area usually lies under the current directory (the home directory), and a resolved
  // path must resolve to itself.
  if (RelativeUnderCurrentInsideRoot(name, f, c, s, &rest)) {
    result = s + rest;
  } else if (UnderRoot(f, s, &rest)) {
    result = f;
  } else if (UnderRoot(f, c, &rest)) {
    result = s + rest;
  } else if (wSet && UnderRoot(f, w, &rest)) {
    result = s + rest;
  } else if (g_SandboxOff || whitelisted) {
    return f;
  } else {
    if (reportRefusal)
      DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", f.c_str());
    return "";
  }
  if (whitelisted)
    DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return Checked(result);
}

}  // namespace

SaveAreaRootHooks SaveArea_RootHooks = {nullptr, nullptr, nullptr};

// ---- Roots ----------------------------------------------------------------------------

void SaveArea_SetBundleDirectory(const char* directory) {
  g_BundleDir = WithSeparator(directory);
}
const char* SaveArea_GetBundleDirectory() {
  if (SaveArea_RootHooks.bundleDirectory != nullptr) {
    static std::string fromHook;
    fromHook = WithSeparator(SaveArea_RootHooks.bundleDirectory());
    return fromHook.c_str();
  }
  return g_BundleDir.c_str();
}
void SaveArea_SetSaveDirectory(const char* directory) {
  g_SaveDir = WithSeparator(directory);
}

const char* SaveArea_GetSaveDirectory() {
  if (SaveArea_RootHooks.saveDirectory != nullptr) {
    static std::string fromHook;
    fromHook = WithSeparator(SaveArea_RootHooks.saveDirectory());
    return fromHook.c_str();
  }
  return g_SaveDir.c_str();
}

void SaveArea_SetWorkingDirectory(const char* directory) {
  g_WorkingDirSet = directory != nullptr && *directory != '\0';
  g_WorkingDir = g_WorkingDirSet ? WithSeparator(directory) : "";
}
void SaveArea_SetSandboxOff(bool off) {
  g_SandboxOff = off;
}

void SaveArea_Reset() {
  g_BundleDir.clear();
  g_SaveDir.clear();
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

char* LoadSave_NewSavePath(const char* name, bool reportRefusal) {
  std::string path = ResolveSave(name, reportRefusal);
  char* copy = static_cast<char*>(KV_ALLOC(path.size() + 1));
  memcpy(copy, path.c_str(), path.size() + 1);
  return copy;
}

bool SaveArea_AddWriteFolder(const char* path) {
  std::string given = Slashes(path);
  bool parentStep = false;
  for (size_t i = 0; i <= given.size();) {
    size_t j = given.find('/', i);
    if (j == std::string::npos) j = given.size();
    if (j - i == 2 && given.compare(i, 2, "..") == 0) parentStep = true;
    i = j + 1;
  }
  // Only a folder that already lies in the save area may be named: a folder elsewhere
  // would open the whole disk to every file built-in.
  std::string folder;
  std::string rest;
  if (!given.empty() && !parentStep) {
    std::string s = SaveArea_GetSaveDirectory();
    std::string f = FullPath(given.c_str());
    std::string c = CurrentDirectory();
    std::string w;
    if (UnderRoot(f, s, &rest))
      folder = f;
    else if (UnderRoot(f, c, &rest))
      folder = s + rest;
    else if (WorkingRoot(&w) && UnderRoot(f, w, &rest))
      folder = s + rest;
    if (!s.empty() && !folder.empty() && UnderRoot(folder, s, &rest) && StaysInsideRoots(folder)) {
      std::string real;
      std::string realSave;
      if (!RealPath(folder, &real) || !RealPath(s, &realSave) || !UnderRoot(real, realSave, &rest))
        folder.clear();
    } else {
      folder.clear();
    }
  }
  if (folder.empty()) {
    DebugConsole->Output(
        "Error! not allowing '%s' as a save location: it is not a folder inside "
        "the save area.\n",
        path ? path : "");
    return false;
  }
  FileWhitelist_Add(&FileWriteWhitelist, folder.c_str(), true);
  return true;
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
  return File_WriteAtomic(path, data, size > 0 ? size_t(size) : 0);
}

bool LoadSave_DeleteSaveFile(const char* name) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  return path[0] != '\0' && unlink(path) == 0;
}

// File and directory housekeeping built-ins and the directory search.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_convert.h"
#include "data/file_atomic.h"
#include "data/file_builtins.h"
#include "data/save_area.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// The attribute bits of a path as the runtime reports them: read-only 1, hidden 2,
// directory 16, archive 32 (every plain file); 0 when the path does not exist.
int32_t File_GetAttributes(const char* path) {
  // stat follows symbolic links, so a link reports whether its target is a directory, and a broken
  // link counts as not existing.
  struct stat st;
  if (path == nullptr || *path == '\0' || stat(path, &st) != 0) return 0;
  int32_t bits = 0;
  // access asks whether this process may write, so the read-only bit can differ between users for
  // the same file.
  if (access(path, W_OK) != 0) bits |= 1;
  // Hidden is judged by the last part of the path alone: a writable plain file "/save/.cfg" gives
  // 2 + 32 = 34. A path that ends in '/' leaves an empty name, whose first character is the
  // terminator, and gets no hidden bit.
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  if (name[0] == '.') bits |= 2;
  bits |= S_ISDIR(st.st_mode) ? 16 : 32;
  return bits;
}

namespace {

void FsSetReal(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}

// ---- directory search ------------------------------------------------------------

struct FileList {
  // The index that file_find_next answers next. file_find_first sets it to 1, since it answers
  // names[0] itself.
  int32_t next = 0;
  std::vector<std::string> names;
};
// One search is shared by all callers. The names are gathered in full by file_find_first, so files
// created or deleted later do not change what file_find_next answers.
FileList g_Found;
bool g_FindActive = false;

// Leaves out the two directory links and names already listed, so a file present in both the save
// area and the bundle is reported once. This comparison respects case, although the mask match
// does not.
void FileList_AddUnique(FileList* list, const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return;
  for (const std::string& n : list->names)
    if (n == name) return;
  list->names.emplace_back(name);
}

void FindIn(FileList* list, const char* mask, int32_t attributes) {
  if (mask == nullptr || *mask == '\0') return;
  std::string m(mask);
  size_t cut = m.find_last_of('/');
  // "/save/a*.txt" splits into "/save" and "a*.txt". A cut at 0, as in "/a*", must keep the slash,
  // or the directory would be an empty string; a mask without a slash searches the current
  // directory.
  std::string dir = cut == std::string::npos ? "." : m.substr(0, cut == 0 ? 1 : cut);
  std::string pattern = cut == std::string::npos ? m : m.substr(cut + 1);
  // The system's masks match every name with "*.*", dotted or not.
  if (pattern == "*.*") pattern = "*";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  // The names are copied because the entry readdir returns may be overwritten by the next call or
  // by closedir.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // In name order, as the system's own directory search reports them.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // FNM_CASEFOLD lets "*.TXT" match "a.txt". As FNM_PERIOD is not given, "*" also matches names
    // that start with a dot.
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    int32_t bits = File_GetAttributes((dir + "/" + name).c_str());
    bool accepted;
    // Directories are listed only when bit 16 is asked for. Plain files pass when no other bit is
    // asked for, so 0 and 16 both list them; otherwise they must share a bit. With attributes 1, a
    // writable visible file has bits 32 and is left out, while a read-only one has 33 and is kept.
    if (bits & 16)
      accepted = (attributes & 16) != 0;
    else
      accepted = (attributes & ~16) == 0 || (bits & attributes & 0x37) != 0;
    if (accepted) FileList_AddUnique(list, name.c_str());
  }
}

void File_FindAll(FileList* list, const char* saveMask, const char* bundleMask,
                  int32_t attributes) {
  // The save area goes first, so its names come before those found only in the bundle. Each part
  // is sorted by itself, not the joined list.
  FindIn(list, saveMask, attributes);
  FindIn(list, bundleMask, attributes);
}

void F_file_find_first(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* mask = VXGetString(args, 0);
  int32_t attributes = VXGetInt32(args, 1);  // any number, as script numbers become integers
  // The earlier search is dropped before the new one runs, so after a search that finds nothing
  // file_find_next answers an empty string instead of old names.
  g_Found = FileList{};
  g_FindActive = false;
  char savePath[kSavePathSize];
  char bundlePath[kSavePathSize];
  LoadSave_MakeSavePath(savePath, sizeof(savePath), mask);
  LoadSave_MakeBundlePath(bundlePath, sizeof(bundlePath), mask);
  File_FindAll(&g_Found, savePath, bundlePath, attributes);
  if (g_Found.names.empty()) {
    RValue_SetString(&result, "");
    return;
  }
  g_FindActive = true;
  g_Found.next = 1;
  RValue_SetString(&result, g_Found.names[0].c_str());
}

void F_file_find_next(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Past the last name next no longer moves, so further calls keep answering an empty string.
  if (g_FindActive && g_Found.next < int32_t(g_Found.names.size())) {
    RValue_SetString(&result, g_Found.names[size_t(g_Found.next++)].c_str());
    return;
  }
  RValue_SetString(&result, "");
}

void F_file_find_close(RValue&, CInstance*, CInstance*, int, RValue*) {
  FileFind_Close();
}

// ---- files and directories -------------------------------------------------------

void F_file_exists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  FsSetReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

void F_file_delete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  // Only the save area is touched: a name found just in the bundle answers 0 and its file stays.
  FsSetReal(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

void F_file_rename(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* from = VXGetString(args, 0);
  // The first name gets its own copy before the second argument is fetched, so it does not depend
  // on how long VXGetString keeps its text. A null name becomes an empty one.
  std::string source = from ? from : "";
  const char* to = VXGetString(args, 1);
  if (!LoadSave_SaveFileExists(source.c_str())) return;
  char a[kSavePathSize];
  char b[kSavePathSize];
  LoadSave_MakeSavePath(a, sizeof(a), source.c_str());
  LoadSave_MakeSavePath(b, sizeof(b), to);
  // An empty path marks a refused name and must not reach rename. Both paths lie in the save area,
  // and a plain file already at the target is replaced.
  FsSetReal(result, a[0] && b[0] && rename(a, b) == 0 ? 1 : 0);
}

void F_file_copy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* from = VXGetString(args, 0);
  std::string sourceName = from ? from : "";
  const char* to = VXGetString(args, 1);
  char source[kSavePathSize];
  char target[kSavePathSize];
  // The save area wins over the bundle, so a saved file hides a bundled one of the same name. The
  // copy itself goes to the save area in either case.
  if (LoadSave_SaveFileExists(sourceName.c_str())) {
    LoadSave_MakeSavePath(source, sizeof(source), sourceName.c_str());
  } else if (LoadSave_BundleFileExists(sourceName.c_str())) {
    LoadSave_MakeBundlePath(source, sizeof(source), sourceName.c_str());
  } else {
    DebugConsole->Output("Unable to open source file %s\n", sourceName.c_str());
    FsSetReal(result, -1);
    return;
  }
  LoadSave_MakeSavePath(target, sizeof(target), to);
  FILE* in = File_OpenUtf8(source, "rb");
  if (in == nullptr) {
    DebugConsole->Output("Unable to open source file %s\n", sourceName.c_str());
    FsSetReal(result, -1);
    return;
  }
  // From here on the source is open, so each early exit has to close it first.
  if (target[0] == '\0') {
    fclose(in);
    DebugConsole->Output("Unable to open destination file %s\n", to ? to : "");
    FsSetReal(result, -1);
    return;
  }
  // The copy replaces the destination whole or not at all.
  AtomicFileWriter out(target);
  if (!out.Ok()) {
    fclose(in);
    DebugConsole->Output("Unable to open destination file %s\n", to ? to : "");
    FsSetReal(result, -1);
    return;
  }
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), in)) > 0)
    if (!out.Write(block, n)) break;
  // fread answers 0 both at the end and on an error, so ferror tells them apart, and it must be
  // asked before fclose. out.Ok() covers the write that broke the loop. Only when both hold is the
  // copy committed; otherwise it is aborted and the script gets -1.
  bool ok = !ferror(in) && out.Ok();
  fclose(in);
  ok = ok ? out.Commit() : (out.Abort(), false);
  FsSetReal(result, ok ? 0 : -1);
}

void F_file_attributes(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  char path[kSavePathSize];
  int32_t bits = 0;
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_MakeSavePath(path, sizeof(path), name);
    bits = File_GetAttributes(path);
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_MakeBundlePath(path, sizeof(path), name);
    bits = File_GetAttributes(path);
  }
  FsSetReal(result, bits & 0x37);
}

void F_directory_create(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), VXGetString(args, 0));
  FsSetReal(result, path[0] && Support_CreateDirectory(path) ? 1 : 0);
}

void F_directory_destroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), VXGetString(args, 0));
  // A refused name leaves the path empty, and an empty path must not reach the deletion.
  if (path[0]) Support_DeleteDirectory(path);
}

void F_directory_exists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  std::string n = name ? name : "";
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), n.c_str());
  if (path[0] && Support_DirectoryExists(path)) {
    FsSetReal(result, 1);
    return;
  }
  LoadSave_MakeBundlePath(path, sizeof(path), n.c_str());
  FsSetReal(result, path[0] && Support_DirectoryExists(path) ? 1 : 0);
}

// The text returned belongs to this function, so it is freed once result has been set. An unset
// variable answers an empty string.
void F_environment_get_variable(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  char* value = Support_GetEnvironmentVariable(VXGetString(args, 0));
  RValue_SetString(&result, value ? value : "");
  KV_FREE(value);
}

}  // namespace

// Assigning a new FileList releases the names and puts next back to 0, so this can be called when
// no search is open.
void FileFind_Close() {
  g_Found = FileList{};
  g_FindActive = false;
}

void FileSystem_RegisterBuiltins() {
  Function_Add("file_exists", F_file_exists, 1);
  Function_Add("file_delete", F_file_delete, 1);
  Function_Add("file_rename", F_file_rename, 2);
  Function_Add("file_copy", F_file_copy, 2);
  Function_Add("file_attributes", F_file_attributes, 2);
  Function_Add("directory_create", F_directory_create, 1);
  Function_Add("directory_destroy", F_directory_destroy, 1);
  Function_Add("directory_exists", F_directory_exists, 1);
  Function_Add("environment_get_variable", F_environment_get_variable, 1);
  Function_Add("file_find_first", F_file_find_first, 2);
  Function_Add("file_find_next", F_file_find_next, 0);
  Function_Add("file_find_close", F_file_find_close, 0);
}

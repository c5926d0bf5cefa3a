// The file-name text built-ins.
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_convert.h"
#include "data/file_builtins.h"
#include "data/save_area.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Splits and rebuilds file names for the filename_ script functions. The name, ext and drive
// functions leave the work to Support_ helpers and free the text these return. The path and dir
// functions share DirectoryOf and differ in whether the separator at the end stays. NameArg checks
// the argument for these five: a non-string raises a script error, and a null string does so only
// where the caller supplies an error text.
const char* NameArg(RValue* args, int i, const char* nullError) {
  if (args[i].Kind() != KIND_STRING)
    VM_ThrowError("argument %d incorrect type (%s) expecting a String", i,
                  RValue_KindName(&args[i]));
  const char* text = RValue_GetString(&args[i]);
  if (text == nullptr && nullError != nullptr) VM_ThrowErrorText(nullError);
  return text;
}

// Takes over text and frees it, so a caller must not use it afterwards. The free has to come after
// RValue_SetString, which still reads it.
void SetOwnedText(RValue& result, char* text) {
  RValue_SetString(&result, text ? text : "");
  KV_FREE(text);
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The directory of a name with its separator; a name without one is looked up in the
// save area, then the bundle, and the directory of the file found is taken.
std::string DirectoryOf(const char* name) {
  std::string n(name);
  size_t sep = n.find_last_of("/\\");
  // sep + 1 keeps the separator: "a/b.txt" gives "a/". No file is looked up in this case, so the
  // directory need not exist.
  if (sep != std::string::npos) return n.substr(0, sep + 1);
  char path[kSavePathSize];
  if (LoadSave_SaveFileExists(name))
    LoadSave_MakeSavePath(path, sizeof(path), name);
  else if (LoadSave_BundleFileExists(name))
    LoadSave_MakeBundlePath(path, sizeof(path), name);
  else
    return "";
  std::string p(path);
  sep = p.find_last_of("/\\");
  return sep == std::string::npos ? "" : p.substr(0, sep + 1);
}

void F_filename_name(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetOwnedText(result, Support_FilenameName(NameArg(args, 0, nullptr)));
}

void F_filename_ext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetOwnedText(result, Support_FilenameExt(NameArg(args, 0, nullptr)));
}

void F_filename_drive(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetOwnedText(result, Support_FilenameDrive(NameArg(args, 0, nullptr)));
}

void F_filename_path(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = NameArg(args, 0, "null string passed to filename_path");
  std::string dir = DirectoryOf(name);
  // The separator appended is the one the path itself uses.
  if (!dir.empty() && !IsSeparator(dir.back())) dir += '/';
  RValue_SetString(&result, dir.c_str());
}

// Removes the separator that DirectoryOf leaves at the end: "a/b/c.txt" gives "a/b".
void F_filename_dir(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = NameArg(args, 0, "null string passed to filename_dir");
  std::string dir = DirectoryOf(name);
  if (!dir.empty() && IsSeparator(dir.back())) dir.pop_back();
  RValue_SetString(&result, dir.c_str());
}

void F_filename_change_ext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = RValue_GetString(&args[0]);
  if (name == nullptr) {
    RValue_SetString(&result, "");
    return;
  }
  std::string n(name);
  std::string ext = VXGetString(args, 1) ? VXGetString(args, 1) : "";
  // Everything from the last dot on gives way to ext exactly as passed, so ext has to bring its
  // own dot: "a.tar.gz" with ".zip" gives "a.tar.zip". Only a name without a dot gets one added:
  // "save" with "txt" gives "save.txt".
  size_t dot = n.find_last_of('.');
  std::string out;
  if (dot != std::string::npos)
    out = n.substr(0, dot) + ext;
  else if (ext.empty() || ext[0] == '.')
    out = n + ext;
  else
    out = n + "." + ext;
  RValue_SetString(&result, out.c_str());
}

}  // namespace

void FileName_RegisterBuiltins() {
  Function_Add("filename_name", F_filename_name, 1);
  Function_Add("filename_path", F_filename_path, 1);
  Function_Add("filename_dir", F_filename_dir, 1);
  Function_Add("filename_drive", F_filename_drive, 1);
  Function_Add("filename_ext", F_filename_ext, 1);
  Function_Add("filename_change_ext", F_filename_change_ext, 2);
}

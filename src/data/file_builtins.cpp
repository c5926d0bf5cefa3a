// Registration of the file, INI and JSON built-ins, and the shutdown of open files.
#include "data/file_builtins.h"

#include "data/ds_json.h"
#include "data/save_area.h"
#include "vm/js/js_support.h"

void InitFileFunctions() {
  SaveArea_RegisterHooks();
  JS_JsonFromValueHook = Json_FromValue;
  FileBin_CloseAll();
  FileText_Clear();
  FileBin_RegisterBuiltins();
  FileText_RegisterBuiltins();
  FileSystem_RegisterBuiltins();
  FileName_RegisterBuiltins();
  Ini_RegisterBuiltins();
  Json_RegisterBuiltins();
  FileMisc_RegisterBuiltins();
}

void File_CloseAll() {
  FileBin_CloseAll();
  FileFind_Close();
}

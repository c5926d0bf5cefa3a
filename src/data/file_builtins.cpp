#include "data/file_builtins.h"

#include "data/save_area.h"

void InitFileFunctions() {
  SaveArea_RegisterHooks();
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

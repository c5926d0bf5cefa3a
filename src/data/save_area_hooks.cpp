// The resolvers serve the modules that reach files through hooks: the data structures
// (secure maps, high scores), the buffers and the CSV loader.
#include "core/support_csv.h"
#include "data/buffer_hooks.h"
#include "data/data_hooks.h"
#include "data/save_area.h"

namespace {

// Adapts the save reader to the CSV loader's hook, which takes a char block and an int size. The
// length goes through a local first, so a caller may pass null for size. The block is handed on
// untouched, and the caller owns it.
char* CsvReadSave(const char* name, int* size) {
  int32_t n = 0;
  char* data = reinterpret_cast<char*>(LoadSave_ReadSaveFile(name, &n));
  if (size != nullptr) *size = n;
  return data;
}

char* CsvReadBundle(const char* name, int* size) {
  int32_t n = 0;
  char* data = reinterpret_cast<char*>(LoadSave_ReadBundleFile(name, &n));
  if (size != nullptr) *size = n;
  return data;
}

// The buffers' hook has no result, so the bool is dropped here; a refused folder shows only as the
// debug-console line.
void AddWritePrefix(const char* path) {
  SaveArea_AddWriteFolder(path);
}

}  // namespace

// Run this before those modules reach files through their hooks. The CSV readers go through the
// adapters above, the other functions are stored directly.
void SaveArea_RegisterHooks() {
  Ds_SaveAreaHooks.makeSavePath = LoadSave_MakeSavePath;
  Ds_SaveAreaHooks.writeSaveFile = LoadSave_WriteSaveFile;
  Ds_SaveAreaHooks.readSaveFile = LoadSave_ReadSaveFile;

  Buffer_FileHooks.saveFileExists = LoadSave_SaveFileExists;
  Buffer_FileHooks.bundleFileExists = LoadSave_BundleFileExists;
  Buffer_FileHooks.readSaveFile = LoadSave_ReadSaveFile;
  Buffer_FileHooks.readBundleFile = LoadSave_ReadBundleFile;
  Buffer_FileHooks.writeSaveFile = LoadSave_WriteSaveFile;
  Buffer_FileHooks.makeSavePath = LoadSave_MakeSavePath;
  Buffer_FileHooks.addWritePrefix = AddWritePrefix;

  Support_CsvHooks.saveFileExists = LoadSave_SaveFileExists;
  Support_CsvHooks.readSaveFile = CsvReadSave;
  Support_CsvHooks.bundleFileExists = LoadSave_BundleFileExists;
  Support_CsvHooks.readBundleFile = CsvReadBundle;
}

// The binary-file built-ins: ids 1 to 31 over whole-file handles.
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/file_builtins.h"
#include "data/file_handle.h"
#include "data/save_area.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Keeps binary files in a table indexed by the id that scripts hold, with a parallel array of open
// flags. Opening picks a free id and stores a handle, the other built-ins check the id and pass
// the work to that handle, and closing frees the slot for reuse. Handles hold the file's contents
// in memory, so written bytes reach the disk when the entry is closed or rewritten.
constexpr int kBinFiles = 32;

struct BinFileEntry {
  char* name;
  int32_t mode;  // 0 read, 1 write, 2 read-write
  LoadSaveFile* handle;
};
BinFileEntry g_BinFiles[kBinFiles];
bool g_BinOpen[kBinFiles];

void SetReal(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}

// Valid ids run from 1 to 31, so 0 and 32 are refused before the table is indexed.
BinFileEntry* OpenBinArg(RValue* args, int i) {
  int32_t id = VXGetInt32(args, i);
  if (id < 1 || id >= kBinFiles || !g_BinOpen[id]) VM_ThrowError("File is not opened.");
  return &g_BinFiles[id];
}

// The handle goes first because closing it writes back its contents. Callers must have checked
// that the id is open.
void BinClose(int32_t id) {
  LoadSave_CloseFile(g_BinFiles[id].handle);
  KV_FREE(g_BinFiles[id].name);
  g_BinFiles[id] = BinFileEntry{};
  g_BinOpen[id] = false;
}

void F_file_bin_open(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  int32_t mode = VXGetInt32(args, 1);
  int id = 1;
  while (id < kBinFiles && g_BinOpen[id]) ++id;
  if (id >= kBinFiles) VM_ThrowError("Cannot open another file (maximum exceeded).");
  char path[kSavePathSize];
  // The bundle path is chosen only when the name exists there and not in the save area; a name
  // found in neither resolves to the save area, where a new file belongs.
  if (LoadSave_SaveFileExists(name) || !LoadSave_BundleFileExists(name))
    LoadSave_MakeSavePath(path, sizeof(path), name);
  else
    LoadSave_MakeBundlePath(path, sizeof(path), name);
  const char* how = mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
  if (mode != 0) File_CreateDirectoriesForPath(path);
  // An empty path counts as a failed open, which returns -1 rather than raising an error.
  LoadSaveFile* handle = path[0] ? LoadSave_OpenFile(path, how) : nullptr;
  if (handle == nullptr) {
    DebugConsole->Output("Error opening binary file %s\n", name ? name : "");
    SetReal(result, -1);
    return;
  }
  BinFileEntry& e = g_BinFiles[id];
  // The resolved path is kept so that a rewrite can reopen the same file without resolving the
  // name again.
  e.name = static_cast<char*>(KV_ALLOC(strlen(path) + 1));
  strcpy(e.name, path);
  e.mode = mode == 0 ? 0 : mode == 1 ? 1 : 2;
  e.handle = handle;
  g_BinOpen[id] = true;
  SetReal(result, id);
}

void F_file_bin_rewrite(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = VXGetInt32(args, 0);
  if (id < 1 || id >= kBinFiles || !g_BinOpen[id])
    VM_ThrowError("Trying to rewrite unopened file.");
  BinFileEntry& e = g_BinFiles[id];
  // Closing first writes back pending bytes; "wb+" then starts from an empty buffer instead of
  // loading them.
  LoadSave_CloseFile(e.handle);
  e.handle = LoadSave_OpenFile(e.name, "wb+");
  LoadSave_SeekFile(e.handle, 0, 0);
  // From here on file_bin_read_byte raises an error for this id, even if it was opened for
  // reading.
  e.mode = 1;
}

void F_file_bin_close(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = VXGetInt32(args, 0);
  if (id < 1 || id >= kBinFiles || !g_BinOpen[id]) VM_ThrowError("Trying to close unopened file.");
  BinClose(id);
}

void F_file_bin_position(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetReal(result, LoadSave_Tell(OpenBinArg(args, 0)->handle));
}

void F_file_bin_size(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetReal(result, LoadSave_Size(OpenBinArg(args, 0)->handle));
}

void F_file_bin_seek(RValue&, CInstance*, CInstance*, int, RValue* args) {
  BinFileEntry* e = OpenBinArg(args, 0);
  LoadSave_SeekFile(e->handle, VXGetInt32(args, 1), 0);
}

void F_file_bin_read_byte(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  BinFileEntry* e = OpenBinArg(args, 0);
  if (e->mode == 1) VM_ThrowError("Error reading byte.");
  SetReal(result, LoadSave_ReadByte(e->handle));
}

void F_file_bin_write_byte(RValue&, CInstance*, CInstance*, int, RValue* args) {
  BinFileEntry* e = OpenBinArg(args, 0);
  // Only the low eight bits are kept: 300 is written as 44 and -1 as 255.
  uint8_t byte = uint8_t(VXGetInt32(args, 1) & 0xFF);
  // On a file opened with mode 0 the byte is dropped without an error.
  if (e->mode != 0) LoadSave_WriteBlock(&byte, 1, 1, e->handle);
}

}  // namespace

void FileBin_CloseAll() {
  // Starts at 1 because id 0 is never handed out.
  for (int id = 1; id < kBinFiles; ++id)
    if (g_BinOpen[id]) BinClose(id);
}

void FileBin_RegisterBuiltins() {
  Function_Add("file_bin_open", F_file_bin_open, 2);
  Function_Add("file_bin_rewrite", F_file_bin_rewrite, 1);
  Function_Add("file_bin_close", F_file_bin_close, 1);
  Function_Add("file_bin_position", F_file_bin_position, 1);
  Function_Add("file_bin_size", F_file_bin_size, 1);
  Function_Add("file_bin_seek", F_file_bin_seek, 2);
  Function_Add("file_bin_read_byte", F_file_bin_read_byte, 1);
  Function_Add("file_bin_write_byte", F_file_bin_write_byte, 2);
}

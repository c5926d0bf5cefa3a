// The text-file built-ins: ids 1 to 31 over whole-file handles, read line by line or
// written with CR LF line ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/file_builtins.h"
#include "data/file_handle.h"
#include "data/save_area.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Gives scripts numbered text files. An open function picks a free id, resolves the name to a
// path, gets a LoadSaveFile handle and keeps it in a table; later calls pass the id back, and
// TextArg checks its range and state before handing out the handle. Written text gathers in the
// handle and goes to the save area when the file is closed, so a script has to close what it wants
// kept. Entry 0 of the tables is not handed out.
constexpr int kTextFiles = 32;
// The state also fixes the direction: a file opened for append is kTextWrite, so the read
// functions refuse it.
enum TextState : uint8_t { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };

struct TextFileEntry {
  char* name;
  LoadSaveFile* handle;
};
TextFileEntry g_TextFiles[kTextFiles];
// Static storage starts at zero, which is kTextFree, so the ids are free without any set-up step.
uint8_t g_TextState[kTextFiles];

void TextSetReal(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}

// The lowest free id is taken: with 1 and 3 open the next is 2. When all are in use this raises a
// script error instead of returning. The open functions call it before they create a handle, so
// that error leaves no handle behind.
int FreeTextId() {
  for (int id = 1; id < kTextFiles; ++id)
    if (g_TextState[id] == kTextFree) return id;
  VM_ThrowError("Cannot open another file (maximum exceeded).");
}

// Takes over the handle and copies the name, because callers pass a path buffer from their own
// stack. The id must be free, or the entry it held would be lost.
void TextKeep(int id, const char* name, LoadSaveFile* handle, uint8_t state) {
  g_TextFiles[id].name = static_cast<char*>(KV_ALLOC(strlen(name) + 1));
  strcpy(g_TextFiles[id].name, name);
  g_TextFiles[id].handle = handle;
  g_TextState[id] = state;
}

// Closing the handle is what saves written text. The entry is emptied afterwards, so no freed
// pointer stays in the table when the id is used again.
void TextClose(int id) {
  KV_FREE(g_TextFiles[id].name);
  LoadSave_CloseFile(g_TextFiles[id].handle);
  g_TextFiles[id] = TextFileEntry{};
  g_TextState[id] = kTextFree;
}

LoadSaveFile* TextArg(RValue* args, uint8_t state, const char* error) {
  int32_t id = VXGetInt32(args, 0);
  // The range is tested first, so the state table is not read outside its bounds. A closed file is
  // kTextFree, which matches neither direction, and raises the same error as a file opened the
  // other way.
  if (id < 1 || id >= kTextFiles || g_TextState[id] != state) VM_ThrowErrorText(error);
  return g_TextFiles[id].handle;
}
LoadSaveFile* ReadArg(RValue* args) {
  return TextArg(args, kTextRead, "File is not opened for reading.");
}
LoadSaveFile* WriteArg(RValue* args) {
  return TextArg(args, kTextWrite, "File not opened for writing.");
}

void F_file_text_open_read(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  int id = FreeTextId();
  char path[kSavePathSize];
  // The save area is asked before the bundle, so a saved version is read in place of the bundled
  // one.
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_MakeSavePath(path, sizeof(path), name);
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_MakeBundlePath(path, sizeof(path), name);
  } else {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    TextSetReal(result, -1);
    return;
  }
  LoadSaveFile* handle = LoadSave_OpenFile(path, "rt");
  if (handle == nullptr) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    TextSetReal(result, -1);
    return;
  }
  TextKeep(id, path, handle, kTextRead);
  TextSetReal(result, id);
}

void F_file_text_open_write(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  int id = FreeTextId();
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  // A refused name has nowhere to go: its text would be dropped at the close.
  if (path[0] == '\0') {
    TextSetReal(result, -1);
    return;
  }
  File_CreateDirectoriesForPath(path);
  LoadSaveFile* handle = LoadSave_OpenFile(path, "w");
  if (handle == nullptr) {
    TextSetReal(result, -1);
    return;
  }
  TextKeep(id, path, handle, kTextWrite);
  TextSetReal(result, id);
}

void F_file_text_open_append(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  int id = FreeTextId();
  char path[kSavePathSize];
  LoadSave_MakeSavePath(path, sizeof(path), name);
  if (path[0] == '\0') {
    TextSetReal(result, -1);
    return;
  }
  // A file that exists only in the bundle is first copied to the save area, so that appending
  // continues its text. This has to come before the open, which loads the file as it stands at
  // that moment.
  if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (data != nullptr) {
      LoadSave_WriteSaveFile(path, data, size);
      KV_FREE(data);
    }
  }
  File_CreateDirectoriesForPath(path);
  LoadSaveFile* handle = LoadSave_OpenFile(path, "a+");
  if (handle == nullptr) {
    TextSetReal(result, -1);
    return;
  }
  TextKeep(id, path, handle, kTextWrite);
  TextSetReal(result, id);
}

void F_file_text_open_from_string(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (args[0].Kind() != KIND_STRING) {
    DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
    TextSetReal(result, -1);
    return;
  }
  int id = FreeTextId();
  const char* text = RValue_GetStringOrEmpty(&args[0]);
  // The length comes from strlen, so the text ends at its first zero byte. The handle reads its
  // own copy and does not depend on the script's string afterwards.
  LoadSaveFile* handle = LoadSave_OpenMemory(text, int32_t(strlen(text)), true);
  TextKeep(id, "FileFromString", handle, kTextRead);
  TextSetReal(result, id);
}

void F_file_text_close(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = VXGetInt32(args, 0);
  if (id < 1 || id >= kTextFiles)
    VM_ThrowError("Trying to close text file that has not been opened.");
  // An id in range that is already free is ignored, so closing twice does no harm; only an id
  // outside the range raises the error.
  if (g_TextState[id] != kTextFree) TextClose(id);
}

void F_file_text_read_string(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  LoadSaveFile* f = ReadArg(args);
  std::string text;
  text.reserve(1024);
  while (!LoadSave_Eof(f)) {
    int32_t c = LoadSave_ReadByte(f);
    // The line end is put back by moving one byte back from the current position. From "ab\r\ncd"
    // this answers "ab" and leaves the cursor on '\r'; another call answers an empty string until
    // file_text_readln moves past the line end.
    if (c == '\r' || c == '\n') {
      LoadSave_SeekFile(f, -1, 1);
      break;
    }
    // 255 is also the answer for reading past the end, so it is not added. The byte does not occur
    // in valid UTF-8, so no such text loses a character.
    if (c != 255) text += char(c);
  }
  RValue_SetString(&result, text.c_str());
}

void F_file_text_readln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  LoadSaveFile* f = ReadArg(args);
  std::string text;
  // Reads through the '\n' and keeps it in the answer: called after file_text_read_string stopped
  // before "\r\n", it answers "\r\n". A '\r' alone does not end the line here.
  while (!LoadSave_Eof(f)) {
    int32_t c = LoadSave_ReadByte(f);
    text += char(c);
    if (c == '\n') break;
  }
  RValue_SetString(&result, text.c_str());
}

void F_file_text_read_real(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  LoadSaveFile* f = ReadArg(args);
  double d = 0;
  LoadSave_ReadReal(f, &d);
  TextSetReal(result, d);
}

void F_file_text_eof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  TextSetReal(result, LoadSave_Eof(ReadArg(args)) ? 1 : 0);
}

void F_file_text_eoln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  TextSetReal(result, LoadSave_Eoln(ReadArg(args)) ? 1 : 0);
}

void F_file_text_write_string(RValue&, CInstance*, CInstance*, int, RValue* args) {
  LoadSaveFile* f = WriteArg(args);
  const char* text = VXGetString(args, 1);
  // A null text writes nothing, but the id has been checked by then, so a wrong one still raises
  // the error.
  if (text != nullptr) LoadSave_WriteText(f, text);
}

void F_file_text_write_real(RValue&, CInstance*, CInstance*, int, RValue* args) {
  LoadSaveFile* f = WriteArg(args);
  char text[64];
  // %g keeps six significant digits: 3.14159265 becomes "3.14159 " and 1234567 becomes
  // "1.23457e+06 ". The space at the end parts numbers written one after another, so that
  // file_text_read_real can read them singly.
  snprintf(text, sizeof(text), "%g ", VXGetReal(args, 1));
  LoadSave_WriteText(f, text);
}

void F_file_text_writeln(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // LoadSave_WriteText turns this single LF into CR LF.
  LoadSave_WriteText(WriteArg(args), "\n");
}

}  // namespace

// Closes the files still open and frees their ids. writeBack is cleared before TextClose, because
// the close would otherwise save the buffer as file_text_close does.
void FileText_Clear() {
  for (int id = 1; id < kTextFiles; ++id) {
    if (g_TextState[id] == kTextFree) continue;
    // Text written to a file that was never closed is not kept.
    g_TextFiles[id].handle->writeBack = 0;
    TextClose(id);
  }
}

void FileText_RegisterBuiltins() {
  Function_Add("file_text_open_read", F_file_text_open_read, 1);
  Function_Add("file_text_open_write", F_file_text_open_write, 1);
  Function_Add("file_text_open_append", F_file_text_open_append, 1);
  Function_Add("file_text_open_from_string", F_file_text_open_from_string, 1);
  Function_Add("file_text_close", F_file_text_close, 1);
  Function_Add("file_text_read_string", F_file_text_read_string, 1);
  Function_Add("file_text_readln", F_file_text_readln, 1);
  Function_Add("file_text_read_real", F_file_text_read_real, 1);
  Function_Add("file_text_eof", F_file_text_eof, 1);
  Function_Add("file_text_eoln", F_file_text_eoln, 1);
  Function_Add("file_text_write_string", F_file_text_write_string, 2);
  Function_Add("file_text_write_real", F_file_text_write_real, 2);
  Function_Add("file_text_writeln", F_file_text_writeln, 1);
}

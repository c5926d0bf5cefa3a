// LoadSaveFile: a file handle that never keeps a system file open. Reading loads the
// whole file (bundle, else save area) into a buffer; a handle that writes back keeps
// its data in the buffer and writes the whole file into the save area on close.
#pragma once
#include <cstdint>

class IBuffer;

struct LoadSaveFile {
  IBuffer* buffer;
  bool textMode;
  char* name;  // the name written back to; null when never written back
  uint8_t writeBack;
};

// Mode letters: 't' text, 'r' read, 'w' write, 'a' read + write + append, '+' write back.
// Null when reading was asked without write-back and the file was found nowhere.
LoadSaveFile* LoadSave_OpenFile(const char* path, const char* mode);
// A read handle over a copy of the bytes, never written back.
LoadSaveFile* LoadSave_OpenMemory(const void* data, int32_t size, bool textMode);
// False when a handle written back could not save its data (the old file stays).
bool LoadSave_CloseFile(LoadSaveFile* file);
// 255 (and the cursor moves on) at or past the end.
int32_t LoadSave_ReadByte(LoadSaveFile* file);
int32_t LoadSave_ReadBlock(void* dest, int32_t size, int32_t count, LoadSaveFile* file);
int32_t LoadSave_WriteBlock(const void* data, int32_t size, int32_t count, LoadSaveFile* file);
// Writes every lone LF as CR LF; the number of bytes written.
int32_t LoadSave_WriteText(LoadSaveFile* file, const char* text);
// Skips white space and reads a decimal number (0 when none starts there).
void LoadSave_ReadReal(LoadSaveFile* file, double* out);
int32_t LoadSave_SeekFile(LoadSaveFile* file, int32_t offset, int32_t whence);
int32_t LoadSave_Tell(LoadSaveFile* file);
int32_t LoadSave_Size(LoadSaveFile* file);
bool LoadSave_Eof(LoadSaveFile* file);
bool LoadSave_Eoln(LoadSaveFile* file);

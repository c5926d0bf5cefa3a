// Services the data structures reach in modules built after them. Each of those
// modules fills its table at start-up; until then the defaults below apply.
#pragma once
#include <cstdint>

// The save area (the files module): until it registers, names are used as given.
struct DsSaveAreaHooks {
  // Writes the save-area path of the name into out (size bytes, terminated).
  void (*makeSavePath)(char* out, int32_t size, const char* name);
  // Writes the whole file into the save area, creating missing directories.
  bool (*writeSaveFile)(const char* name, const void* data, int32_t size);
  // The whole save-area file of the name as a new memory-manager block (one zero byte
  // past the end), or null.
  uint8_t* (*readSaveFile)(const char* name, int32_t* size);
};
extern DsSaveAreaHooks Ds_SaveAreaHooks;

// The buffer table (the buffers module): until it registers, no buffer exists.
struct DsBufferHooks {
  bool (*exists)(int32_t buffer);
  // Writes the text at the cursor as one buffer_text value; the write status.
  int32_t (*writeText)(int32_t buffer, const char* text);
  // Reads up to count bytes at the cursor; the number read.
  int32_t (*readData)(int32_t buffer, void* destination, int32_t count);
  int32_t (*size)(int32_t buffer);
};
extern DsBufferHooks Ds_BufferHooks;

// The machine's identity text (the platform layer); by default the system's machine
// id file. False when none can be had.
extern bool (*Ds_MachineIdHook)(char* out, int32_t size);

// The comma-separated-values loader behind load_csv: a file becomes a grid of strings.
#pragma once
#include <cstdint>

// The save area, the bundle and the grids belong to the data-structure module, which
// fills this table at start-up. Files are read whole into new zero-terminated
// memory-manager blocks that the caller frees.
struct SupportCsvHooks {
  bool (*saveFileExists)(const char* name);
  char* (*readSaveFile)(const char* name, int* size);
  bool (*bundleFileExists)(const char* name);
  char* (*readBundleFile)(const char* name, int* size);
  // The index of a new grid of width x height.
  int32_t (*gridCreate)(int32_t width, int32_t height);
  // False when no grid has the index; otherwise its width and height.
  bool (*gridSize)(int32_t grid, int32_t* width, int32_t* height);
  // Stores the text as a string value into the cell.
  void (*gridSetString)(int32_t grid, int32_t x, int32_t y, const char* text);
  void (*gridDestroy)(int32_t grid);
};
extern SupportCsvHooks Support_CsvHooks;

// The index of a new grid holding the file's cells, or -1.
int32_t Support_LoadCSV(const char* fileName);
// Ignored unless the grid exists, the text is not null and the cell is inside the grid.
void Support_GridSetString(int32_t grid, int x, int y, const char* text);

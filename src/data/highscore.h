// The table of the ten best scores with their names, kept in "hiscore.dat" in the
// save area.
#pragma once
#include <cstdint>

constexpr int kHighScoreEntries = 10;

// Start-up: makes the default name, clears the table and loads the file.
void HighScore_Init();
// Every name becomes the default name, every score 0; the dirty flag is not touched.
void HighScore_Clear();
// Names longer than the file holds (256 bytes) are cut at a UTF-8 character boundary.
void HighScore_Add(const char* name, int32_t score);
// Place 1..10 (1 is the best); other places give the empty text and 0.
const char* HighScore_GetName(int32_t place);
int32_t HighScore_GetValue(int32_t place);
void HighScore_Load();
// Writes the file when an insertion changed the table; false when the write failed (the
// old file is kept).
bool HighScore_Save();
bool HighScore_IsDirty();
// Shutdown: releases the names.
void HighScore_Free();

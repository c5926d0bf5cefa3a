// The game data file held in memory for the whole run: reading it, the FORM check and
// the pointer test owners use before freeing a name.
#pragma once
#include <cstdint>

extern uint8_t* g_pGameFileImage;
extern uint32_t g_GameFileLength;

enum class GameFileRead {
  kRead,        // the whole file is in memory
  kUnreadable,  // no file could be read there (GameData_ReadFailure says why)
  kRefused,     // its head or chunk headers show it cannot load (GameData_FirstFault says why)
};
// Reads the file at `path` into memory (replacing any image read before) and checks its
// tag. Its head (GameData_CheckHead) and then its chunk headers (GameData_CheckChunkHeaders)
// are read first: a file they refuse is not read further, whatever its size. "FAILED to load
// File %s" is logged when it cannot be read.
GameFileRead GameData_ReadGameFile(const char* path);
// Why the last GameData_ReadGameFile could not read its file, as the rest of a sentence
// that begins with the file ("does not exist", "is a directory", "is not a regular file",
// "is <n> bytes long: the runner holds game files of at most <m> bytes", "cannot be read:
// <the system's reason>"); empty after a read.
const char* GameData_ReadFailure();
// Takes over an image already in memory (allocated with KV_ALLOC).
void GameData_SetGameFileImage(uint8_t* image, uint32_t length);
// Forgets and frees the image.
void GameData_FreeGameFileImage();

// The image the passes read: the first pass keeps its start and end for the pointer
// test below.
void GameFile_SetImageBounds(const uint8_t* image, uint32_t length);

// True when the address lies inside the image being used, its end included.
bool GameFile_ContainsPointer(const void* address);

// The game data file held in memory for the whole run: reading it, the FORM check and
// the pointer test owners use before freeing a name.
#pragma once
#include <cstdint>

extern uint8_t* g_pGameFileImage;
extern uint32_t g_GameFileLength;

// Reads the whole file at `path` into memory (replacing any image read before) and
// checks its tag. False when it cannot be read ("FAILED to load File %s" is logged);
// the caller reports the missing game. A container whose first chunk header carries no tag
// (GameFile_FirstChunkHasTag) holds no chunks, whatever follows: only its first 16 bytes
// are read, and the first pass refuses them.
bool GameData_ReadGameFile(const char* path);
// Why the last GameData_ReadGameFile could not read its file ("is a directory", "is not
// a regular file", "is larger than 4 GiB" or the system's reason); empty after a read.
const char* GameData_ReadFailure();
// Takes over an image already in memory (allocated with KV_ALLOC).
void GameData_SetGameFileImage(uint8_t* image, uint32_t length);
// Forgets and frees the image.
void GameData_FreeGameFileImage();

// False when the image is a container (its size word counting the bytes after the first
// eight) whose first chunk header, at offset 8, has no tag of four printable characters
// (zeros, say); true for anything else, an image too short to have a first chunk among them.
bool GameFile_FirstChunkHasTag(const uint8_t* image, uint64_t length);

// The image the passes read: the first pass keeps its start and end for the pointer
// test below.
void GameFile_SetImageBounds(const uint8_t* image, uint32_t length);

// True when the address lies inside the image being used, its end included.
bool GameFile_ContainsPointer(const void* address);

// Secure map files: an 80-character machine-bound tag, then the base64 text of the
// map's JSON text with its terminating zero byte.
#pragma once
#include <cstdint>

#include "data/ds_builtins.h"

constexpr int32_t kSecureMapTagLength = 80;

// The two fixed pieces mixed with the machine identity into the tag. They are a
// setting: changing them makes files stored under other pieces unreadable.
void SecureMap_SetTagPieces(const char* first, const char* second);
// A new 81-byte text (80 lowercase hexadecimal digits and a terminator) that the
// caller frees with the memory manager.
char* SecureMap_BuildTag();
bool SecureMap_CheckTag(const uint8_t* tag80);

// The stored bytes (tag + base64 text) of a map, new memory-manager block; the size out.
uint8_t* SecureMap_Encode(int32_t map, int32_t* size);
// A new map index from stored bytes, or -1 (bad tag, damaged text).
int32_t SecureMap_Decode(const uint8_t* data, int32_t size);

KV_BUILTIN(F_ds_map_secure_save);
KV_BUILTIN(F_ds_map_secure_load);
KV_BUILTIN(F_ds_map_secure_load_buffer);
KV_BUILTIN(F_ds_map_secure_save_buffer);

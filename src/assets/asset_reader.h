// Helpers shared by the asset-table readers: the "count, then that many record offsets"
// list that most chunks start with, and names read from the image, each checked
// against the bounds of the image before it is followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/game_image.h"

// The offsets of a list of `count` u32 offsets at `at` in `range`. False (with the
// damage reported) when the list runs past the range.
bool AssetList_Read(const ByteRange& range, uint32_t at, std::vector<uint32_t>* offsets);
// The same list read in place: its count, the offsets then read with AssetList_Entry.
// False when the list runs past the range (the damage reported unless `report` is false).
// Sound lists, read many times an object, are checked here without a call.
bool AssetList_Refuse(const ByteRange& range, uint32_t at, bool report);
inline bool AssetList_Count(const ByteRange& range, uint32_t at, uint32_t* count,
                            bool report = true) {
  if (range.Has(at, 4) && range.Has(at + 4, uint64_t(range.U32(at)) * 4)) {
    *count = range.U32(at);
    return true;
  }
  *count = 0;
  return AssetList_Refuse(range, at, report);
}
inline uint32_t AssetList_Entry(const ByteRange& range, uint32_t at, uint32_t i) {
  return range.U32(at + 4 + 4 * i);
}
// True when a record of `size` bytes lies at `offset` of the image (damage reported
// otherwise, naming `what`).
bool AssetRecord_Refuse(uint32_t offset, const char* what);
inline bool AssetRecord_Check(const GameImage& image, uint32_t offset, uint64_t size,
                              const char* what) {
  return image.Has(offset, size) || AssetRecord_Refuse(offset, what);
}
// The name at `offset` (null for 0). A name running past the image is reported and
// read as null.
const char* AssetName_Read(const GameImage& image, uint32_t offset);
// The same, with the name's length (0 for null) found by the check.
const char* AssetName_Read(const GameImage& image, uint32_t offset, size_t* length);
// A copy made with the memory manager, or null for null.
char* AssetName_Copy(const char* name);

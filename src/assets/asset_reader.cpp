// The record-offset lists and bounds checks that every asset-table reader shares.
#include "assets/asset_reader.h"

#include <cstring>

#include "assets/chunk_walker.h"
#include "core/rvalue.h"

// False always, with the damage reported when asked.
bool AssetList_Refuse(const ByteRange& range, uint32_t at, bool report) {
  // The reported position is clamped to the end of the range when the offset itself lies outside
  // it.
  if (report)
    GameData_ReportDamageAt(range.data + (range.Has(at, 0) ? at : range.length),
                            "the list at %u is larger than its data", at);
  return false;
}

// The count is checked against the range before anything is reserved, so a damaged count cannot
// cause a huge allocation. A count of 3 at offset 0 needs 16 bytes, with entries at 4, 8 and 12.
// On failure the output list is left empty.
bool AssetList_Read(const ByteRange& range, uint32_t at, std::vector<uint32_t>* offsets) {
  offsets->clear();
  uint32_t count;
  if (!AssetList_Count(range, at, &count)) return false;
  offsets->reserve(count);
  for (uint32_t i = 0; i < count; ++i) offsets->push_back(AssetList_Entry(range, at, i));
  return true;
}

// False always, with the damage reported.
bool AssetRecord_Refuse(uint32_t offset, const char* what) {
  GameData_ReportDamage("the %s at %u runs past the end of the file", what, offset);
  return false;
}

const char* AssetName_Read(const GameImage& image, uint32_t offset) {
  const char* name = nullptr;
  if (!image.String(offset, &name)) {
    GameData_ReportDamage("the name at %u runs past the end of the file", offset);
    return nullptr;
  }
  return name;
}

const char* AssetName_Read(const GameImage& image, uint32_t offset, size_t* length) {
  *length = 0;
  if (offset == 0) return nullptr;
  // The offset is compared first because the unsigned subtraction would wrap for an offset beyond
  // the image.
  const void* end =
      offset < image.length ? std::memchr(image.data + offset, 0, image.length - offset) : nullptr;
  if (!end) return AssetName_Read(image, offset);  // reports the damage
  *length = size_t(static_cast<const uint8_t*>(end) - (image.data + offset));
  // Points into the image itself, so the name is valid for as long as the image's bytes are.
  return reinterpret_cast<const char*>(image.data + offset);
}

char* AssetName_Copy(const char* name) {
  return name ? VXStrDup(name) : nullptr;
}

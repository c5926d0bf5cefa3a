/*
 * Serialises a skeleton record into one byte vector: little-endian header words, then the JSON and
 * atlas texts, then the image bytes. The version chooses between a header that describes a single
 * page and one that gives a page count, with a small header before each image.
 */
#include "gamedata/skeleton_record.h"

#include <cstring>

#include "sprite/skeleton/skeleton_text_key.h"

namespace gamedata {
namespace {

void U32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

// Scrambles a copy in place, so the caller's text is untouched and the length still matches the
// size word in the header.
void Text(std::vector<uint8_t>& out, const std::string& text, bool scramble) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (scramble) SkeletonText_Scramble(bytes.data(), bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> WriteSkeletonRecord(const SkeletonRecordSpec& r) {
  std::vector<uint8_t> out;
  U32(out, r.version);
  U32(out, uint32_t(r.json.size()));
  U32(out, uint32_t(r.atlas.size()));
  if (r.version < 2) {
    // Pages after the first are dropped; with none, three zero words are written and no image
    // follows.
    const SkeletonPageSpec page = r.pages.empty() ? SkeletonPageSpec{} : r.pages[0];
    U32(out, uint32_t(page.image.size()));
    U32(out, page.width);
    U32(out, page.height);
    Text(out, r.json, r.scramble);
    Text(out, r.atlas, r.scramble);
    out.insert(out.end(), page.image.begin(), page.image.end());
    return out;
  }
  U32(out, uint32_t(r.pages.size()));
  Text(out, r.json, r.scramble);
  Text(out, r.atlas, r.scramble);
  for (const SkeletonPageSpec& p : r.pages) {
    U32(out, p.width);
    U32(out, p.height);
    U32(out, uint32_t(p.image.size()));
    out.insert(out.end(), p.image.begin(), p.image.end());
  }
  return out;
}

}  // namespace gamedata

// The localised texts of the LANG chunk and the lookup by language.
#include "assets/language.h"

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"

LanguageTable g_Languages;

void Language_Init() {
  g_Languages = LanguageTable{};
}

// Both damage checks come before the first text is read, so a refused chunk leaves the table
// empty.
bool Language_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  Language_Init();
  ByteRange chunk{data, length};
  if (!chunk.Has(0, 12)) {
    GameData_ReportDamage("the language table is cut short");
    return false;
  }
  const uint32_t languages = chunk.U32(4), entries = chunk.U32(8);
  // Counts are judged as signed, so one of 0x80000000 or more also gives an empty table, not
  // damage.
  if (int32_t(languages) < 1 || int32_t(entries) < 1) return true;
  // 3 entries in 2 languages take 3 + 2 * (3 + 2) = 13 words, 52 bytes; in 32 bits large counts
  // could wrap.
  const uint64_t words = uint64_t(entries) + uint64_t(languages) * (uint64_t(entries) + 2);
  if (!chunk.Has(12, words * 4)) {
    GameData_ReportDamage("the language table is larger than the chunk");
    return false;
  }
  uint32_t at = 12;
  // Reads words in file order without a check of its own: the size test above covers them.
  auto next = [&] {
    const char* text = AssetName_Read(image, chunk.U32(at));
    at += 4;
    return text;
  };
  for (uint32_t e = 0; e < entries; ++e) g_Languages.keys.push_back(next());
  for (uint32_t l = 0; l < languages; ++l) {
    LanguageRecord r;
    r.name = next();
    r.region = next();
    for (uint32_t e = 0; e < entries; ++e) r.texts.push_back(next());
    g_Languages.languages.push_back(std::move(r));
  }
  g_Languages.current = 0;
  return true;
}

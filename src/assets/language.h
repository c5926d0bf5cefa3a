// The localised texts of the LANG chunk: entry keys and, per language, a name, a region
// and one text per key. The texts stay inside the game data image.
#pragma once
#include <cstdint>
#include <vector>

struct GameImage;

struct LanguageRecord {
  const char* name;
  const char* region;
  std::vector<const char*> texts;
};

struct LanguageTable {
  std::vector<const char*> keys;
  std::vector<LanguageRecord> languages;
  int32_t current = -1;
};
extern LanguageTable g_Languages;

bool Language_Load(uint8_t* data, uint32_t length, const GameImage& image);
void Language_Init();

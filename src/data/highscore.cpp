// The table of the ten best scores, loaded and saved.
#include "data/highscore.h"

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "data/data_hooks.h"

namespace {

struct Entry {
  char* name;
  int32_t score;
};

Entry g_Entries[kHighScoreEntries] = {};
bool g_Dirty = false;
const char kDefaultName[] = "<nobody>";
const char kFileName[] = "hiscore.dat";

char* CopyText(const char* text, size_t n) {
  char* copy = static_cast<char*>(KV_ALLOC(n + 1));
  memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

void SetName(Entry& e, char* name) {
  KV_FREE(e.name);
  e.name = name;
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The longest name the file holds; the reader refuses longer ones.
constexpr size_t kNameLimit = 256;

// The length of the name cut to what the file holds, ending on a whole UTF-8 character,
// so that a long name cannot make the reader drop its entry and every one below it.
size_t FittingNameLength(const char* name) {
  size_t n = strlen(name);
  if (n <= kNameLimit) return n;
  n = kNameLimit;
  // Step back over continuation bytes to the lead byte of the character that the cut
  // would split, and drop that character when it does not end at the cut.
  size_t lead = n;
  while (lead > 0 && n - lead < 3 && (uint8_t(name[lead]) & 0xC0) == 0x80) --lead;
  // Text that is not UTF-8 there is cut where it stands.
  return (uint8_t(name[lead]) & 0xC0) == 0x80 ? n : lead;
}

}  // namespace

void HighScore_Init() {
  HighScore_Clear();
  HighScore_Load();
}

void HighScore_Clear() {
  for (Entry& e : g_Entries) {
    SetName(e, CopyText(kDefaultName, strlen(kDefaultName)));
    e.score = 0;
  }
}

void HighScore_Add(const char* name, int32_t score) {
  int place = 0;
  while (place < kHighScoreEntries && !(score > g_Entries[place].score)) ++place;
  if (place == kHighScoreEntries) return;
  KV_FREE(g_Entries[kHighScoreEntries - 1].name);
  for (int i = kHighScoreEntries - 1; i > place; --i) g_Entries[i] = g_Entries[i - 1];
  g_Entries[place].name = name ? CopyText(name, FittingNameLength(name)) : nullptr;
  g_Entries[place].score = score;
  g_Dirty = true;
}

const char* HighScore_GetName(int32_t place) {
  if (place < 1 || place > kHighScoreEntries) return "";
  const char* name = g_Entries[place - 1].name;
  return name ? name : "";
}

int32_t HighScore_GetValue(int32_t place) {
  if (place < 1 || place > kHighScoreEntries) return 0;
  return g_Entries[place - 1].score;
}

bool HighScore_IsDirty() {
  return g_Dirty;
}

void HighScore_Load() {
  int32_t size = 0;
  uint8_t* data = Ds_SaveAreaHooks.readSaveFile(kFileName, &size);
  g_Dirty = false;
  if (data == nullptr) return;
  if (size >= 8 && memcmp(data, "HISC", 4) == 0 && ReadU32(data + 4) <= uint32_t(size)) {
    size_t at = 8;
    for (Entry& e : g_Entries) {
      // Entries that would run past the data end the reading; later ones stay as they are.
      if (at + 4 > size_t(size)) break;
      uint32_t n = ReadU32(data + at);
      if (n > 256) break;
      size_t padded = (n + 3u) & ~3u;
      if (at + 4 + padded + 4 > size_t(size)) break;
      SetName(e, n ? CopyText(reinterpret_cast<const char*>(data + at + 4), n) : nullptr);
      at += 4 + padded;
      e.score = int32_t(ReadU32(data + at));
      at += 4;
    }
  }
  KV_FREE(data);
}

bool HighScore_Save() {
  if (!g_Dirty) return true;
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
  PutU32(out, 0);
  for (const Entry& e : g_Entries) {
    uint32_t n = e.name ? uint32_t(strlen(e.name)) : 0;
    PutU32(out, n);
    out.insert(out.end(), e.name, e.name + n);
    while (n % 4 != 0) {
      out.push_back(0xF0);
      ++n;
    }
    PutU32(out, uint32_t(e.score));
  }
  uint32_t total = uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(total >> (8 * i));
  bool written = Ds_SaveAreaHooks.writeSaveFile(kFileName, out.data(), int32_t(out.size()));
  g_Dirty = false;
  return written;
}

void HighScore_Free() {
  for (Entry& e : g_Entries) SetName(e, nullptr);
}

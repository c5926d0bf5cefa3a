// What the loader keeps of the string, code, variable and function chunks.
#include "assets/code_tables.h"

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "vm/code_object.h"

// Holds the tables that the chunk readers fill and other code looks up, with one reset for them
// all. The string entries point into the file image rather than owning text, so the image must
// outlive them.
GameStrings g_GameStrings;
std::vector<CodeEntry> g_CodeEntries;
ByteRange g_CodeChunk;
GameVariables g_GameVariables;
std::vector<FunctionEntry> g_GameFunctions;
std::vector<CodeLocalsRecord> g_CodeLocals;

void CodeTables_Reset() {
  g_GameStrings = GameStrings{};
  g_CodeEntries.clear();
  g_CodeChunk = ByteRange{};
  g_GameVariables = GameVariables{};
  g_GameFunctions.clear();
  g_CodeLocals.clear();
  // Code objects load their byte code through these: a file without a code chunk must not
  // reach into the one read before it.
  g_GameFileCode.hasCodeChunk = false;
  g_GameFileCode.version15 = true;
  g_GameFileCode.entryCount = 0;
  g_GameFileCode.entries = nullptr;
  g_GameFileCode.imageBase = nullptr;
  g_GameFileCode.imageSize = 0;
}

// Null means either an index out of range or an entry whose offset in the file is zero.
const char* GameFile_String(int index) {
  if (index < 0 || size_t(index) >= g_GameStrings.entries.size()) return nullptr;
  return g_GameStrings.entries[size_t(index)].text;
}

bool STRG_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  ByteRange chunk{data, length};
  g_GameStrings = GameStrings{};
  if (!chunk.Has(0, 4) || !chunk.Has(4, uint64_t(chunk.U32(0)) * 4)) {
    GameData_ReportDamage("its string count is larger than the chunk");
    return false;
  }
  const uint32_t count = chunk.U32(0);
  g_GameStrings.count = count;
  g_GameStrings.offsets = data + 4;
  g_GameStrings.entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.U32(4 + 4 * i);
    // A zero offset still takes a slot, so later strings keep their indices.
    if (at == 0) {
      g_GameStrings.entries.push_back({nullptr, 0});
      continue;
    }
    // A string is a length word, its text and a NUL. At offset 100 with length 5, the text fills
    // 104 to 108 and the NUL must be at 109, hence the + 1. The order matters: the length is read
    // only once its four bytes are known to be inside the image.
    if (!image.Has(at, 4) || !image.Has(at + 4, uint64_t(image.U32(at)) + 1) ||
        image.data[at + 4 + image.U32(at)] != 0) {
      GameData_ReportDamage("string %u at offset %u runs past the end of the file", i, at);
      return false;
    }
    g_GameStrings.entries.push_back(
        {reinterpret_cast<const char*>(image.data + at + 4), image.U32(at)});
  }
  return true;
}

// The chunk tags of the game data file, in the order in which a game data file lays its
// chunks out. The loader's dispatch table and the writer of game data files both use
// this one list.
#pragma once
#include <cstddef>
#include <cstdint>

// A tag is four ASCII characters read as one little-endian word: the first character is
// in the lowest byte.
constexpr uint32_t ChunkTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// The tag as a five-byte text (the four characters and a NUL) for log lines.
struct ChunkTagText {
  char text[5];
  explicit ChunkTagText(uint32_t tag) {
    for (int i = 0; i < 4; ++i) text[i] = char((tag >> (8 * i)) & 0xff);
    text[4] = 0;
  }
  const char* c_str() const { return text; }
};

// Every tag the loader knows, in file order. TPAG comes before TXTR because the texture
// reader rewrites the texture-page entries it has already seen.
inline constexpr uint32_t kChunkOrder[] = {
    ChunkTag("GEN8"), ChunkTag("GEN7"), ChunkTag("GENL"), ChunkTag("OPTN"), ChunkTag("LANG"),
    ChunkTag("EXTN"), ChunkTag("SOND"), ChunkTag("AGRP"), ChunkTag("SPRT"), ChunkTag("BGND"),
    ChunkTag("PATH"), ChunkTag("SCPT"), ChunkTag("GLOB"), ChunkTag("KVEN"), ChunkTag("SHDR"),
    ChunkTag("FONT"), ChunkTag("TMLN"), ChunkTag("OBJT"), ChunkTag("ACRV"), ChunkTag("SEQN"),
    ChunkTag("TAGS"), ChunkTag("ROOM"), ChunkTag("DAFL"), ChunkTag("EMBI"), ChunkTag("TPAG"),
    ChunkTag("TGIN"), ChunkTag("CODE"), ChunkTag("VARI"), ChunkTag("FUNC"), ChunkTag("NINE"),
    ChunkTag("RASP"), ChunkTag("HELP"), ChunkTag("STAT"), ChunkTag("PSPS"), ChunkTag("STRG"),
    ChunkTag("TXTR"), ChunkTag("AUDO"),
};
inline constexpr size_t kChunkOrderCount = sizeof(kChunkOrder) / sizeof(kChunkOrder[0]);

// Position of a tag in kChunkOrder, or -1 for a tag the loader does not know.
constexpr int ChunkOrderIndex(uint32_t tag) {
  for (size_t i = 0; i < kChunkOrderCount; ++i)
    if (kChunkOrder[i] == tag) return int(i);
  return -1;
}

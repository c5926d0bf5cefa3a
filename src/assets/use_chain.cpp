// Rewriting the chains of uses of one function or variable through the byte code.
#include "assets/use_chain.h"

#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_image.h"

// Walks the chain of uses of one function or variable and puts the resolved value in place of each
// link. The caller makes one budget per pass and hands it to each walk, so the rewrites of a whole
// pass stay within a quarter of the image's byte length, one for each 32-bit word.
UseBudget UseChain_Budget(const GameImage& image) {
  return UseBudget{image.length / 4};
}

bool UseChain_Rewrite(const GameImage& image, UseChainKind kind, uint32_t firstUse, uint32_t uses,
                      int32_t value, UseBudget* budget, const char* name) {
  if (uses > budget->remaining) {
    GameData_ReportDamage("%s has %u uses, more than the code can hold", name, uses);
    return false;
  }
  budget->remaining -= uses;
  int64_t address = firstUse;
  const uint32_t wordAt = kind == UseChainKind::kFunction ? 0 : 4;
  for (uint32_t i = 0; i < uses; ++i) {
    const int64_t word = address + wordAt;
    const ByteRange& code = g_CodeChunk;
    const int64_t codeStart = code.data ? code.data - image.data : 0;
    if (!code.data || word < codeStart || word + 4 > codeStart + int64_t(code.length)) {
      GameData_ReportDamage("use %u of %s lies outside the code (offset %lld)", i, name,
                            static_cast<long long>(address));
      return false;
    }
    uint8_t* p = image.data + word;
    // Read before the store below, which destroys the only record of where the next use lies.
    const uint32_t old = LoadU32(p);
    int32_t step;
    switch (kind) {
      case UseChainKind::kFunction:
      case UseChainKind::kFunctionOld:
        StoreU32(p, uint32_t(value));
        step = int32_t(old);
        break;
      case UseChainKind::kVariable:
        // The top five bits survive and the value fills the low 27: -6 goes in as 0x07fffffa.
        StoreU32(p, (old & 0xf8000000u) | (uint32_t(value) & 0x07ffffffu));
        // Shifting up and back drops the top four bits and spreads bit 27 as the sign: 0x0ffffff8
        // becomes -8.
        step = int32_t(old << 4) >> 4;
        break;
      case UseChainKind::kVariableOld:
      default:
        StoreU32(p, (old & 0xf8000000u) | (uint32_t(value) & 0x07ffffffu));
        step = int32_t(old << 3) >> 3;
        break;
    }
    address += step;
  }
  return true;
}

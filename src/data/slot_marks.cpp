// The free-slot marks of the index tables.
#include "data/slot_marks.h"

#include "core/memory_manager.h"

// Lays the levels one after another, lowest first, each with one word per 64 entries below,
// rounded up. For 100 slots, level 0 takes 2 words at offset 0 and level 1 takes 1 word at offset
// 2.
void SlotMarks::Resize(int32_t capacity) {
  int32_t total = 0, levels = 0;
  for (int32_t n = capacity; levels < kLevels; ++levels) {
    n = (n + 63) / 64;
    levelStart[levels] = total;
    total += n;
    if (n == 1) {
      // The break skips the loop's own step, so the top level is counted here.
      ++levels;
      break;
    }
  }
  MemoryManager_Free(words);
  words = static_cast<uint64_t*>(
      MemoryManager_Alloc(uint32_t(total) * sizeof(uint64_t), __FILE__, __LINE__, true));
  levelCount = levels;
}

void SlotMarks::Release() {
  MemoryManager_Free(words);
  *this = SlotMarks{};
}

void SlotMarks::Mark(int32_t index) {
  uint32_t at = uint32_t(index);
  for (int level = 0; level < levelCount; ++level) {
    uint64_t& word = words[levelStart[level] + int32_t(at >> 6)];
    const bool wasEmpty = word == 0;
    word |= uint64_t(1) << (at & 63);
    // A word that had a mark already is marked in the levels above.
    if (!wasEmpty) return;
    at >>= 6;
  }
}

void SlotMarks::Unmark(int32_t index) {
  uint32_t at = uint32_t(index);
  for (int level = 0; level < levelCount; ++level) {
    uint64_t& word = words[levelStart[level] + int32_t(at >> 6)];
    word &= ~(uint64_t(1) << (at & 63));
    // While marks remain in this word, its bit in the level above must stay set.
    if (word != 0) return;
    at >>= 6;
  }
}

int32_t SlotMarks::LowestMarked() const {
  if (levelCount == 0) return -1;
  int32_t at = 0;
  for (int level = levelCount - 1; level >= 0; --level) {
    const uint64_t word = words[levelStart[level] + at];
    if (word == 0) return -1;
    // For slot 70, bit 1 of the top word gives 1, then bit 6 of word 1 gives 1 * 64 + 6.
    at = at * 64 + __builtin_ctzll(word);
  }
  return at;
}

// Marks of the slots of an index table that may be free, so that the lowest free slot is
// found in a few words whatever the table's size: the data-structure tables and the
// buffer table share them.
#pragma once
#include <cstdint>

struct SlotMarks {
  // A tree of 64-bit words: a bit of level 0 per slot, and in each level above a bit per
  // word of the one below that has a bit set. The top level is one word.
  static constexpr int kLevels = 6;
  uint64_t* words = nullptr;
  int32_t levelStart[kLevels] = {};  // word offset of each level in words
  int32_t levelCount = 0;

  // Marks for `capacity` slots (at most 64^kLevels), none marked; the old ones go.
  void Resize(int32_t capacity);
  void Release();
  void Mark(int32_t index);
  void Unmark(int32_t index);
  // The lowest marked slot, or -1.
  int32_t LowestMarked() const;
};

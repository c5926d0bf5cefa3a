/*
 * Exercises the growable array classes and SlotArray, mainly for what happens to elements when the
 * length changes. The array variants differ in what SetLength(0) does with the elements: it frees
 * them, leaves them alone, or frees just the blocks the memory manager knows.
 */
#include "core/carray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The block must come from the memory manager, since the owning arrays give it back there.
char* NewBlock(const char* text) {
  auto* p = static_cast<char*>(
      MemoryManager_Alloc(uint32_t(strlen(text) + 1), __FILE__, __LINE__, false));
  strcpy(p, text);
  return p;
}

TEST(cARRAY, GrowingKeepsEntriesAndZeroesNewSlots) {
  cARRAY_CLASS<char> owned;
  owned.SetLength(2);
  owned[0] = NewBlock("a");
  owned[1] = NewBlock("b");
  char* dropped = owned[1];
  owned.SetLength(1);  // shrinking keeps the first entries; the dropped one is the caller's
  MemoryManager_Free(dropped);
  // Slot 1 held "b" before the shrink. It must read null now, or the freed block would be freed
  // again by SetLength(0).
  owned.SetLength(4);
  EXPECT_STREQ(owned[0], "a");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(owned[i], nullptr);
  EXPECT_EQ(owned.Get(4), nullptr);
  EXPECT_EQ(owned.Get(-1), nullptr);
  owned[3] = NewBlock("d");
  owned.SetLength(0);  // frees both blocks (a leak would show under the sanitizer)
  EXPECT_EQ(owned.items, nullptr);
  EXPECT_EQ(owned.length, 0);
  owned.SetLength(-3);
  EXPECT_EQ(owned.length, 0);
}

TEST(cARRAY, NoDeleteLeavesElements) {
  char kept[] = "kept";
  cARRAY_CLASS_NO_DELETE<char> borrowed;
  borrowed.SetLength(3);
  // This is a local array, not a heap block, so freeing it would be an error.
  borrowed[1] = kept;
  borrowed.SetLength(0);
  EXPECT_EQ(borrowed.items, nullptr);
  EXPECT_STREQ(kept, "kept");
}

TEST(cARRAY, StructureByValue) {
  struct Pair {
    int32_t a;
    double b;
  };
  cARRAY_STRUCTURE<Pair> pairs;
  pairs.SetLength(2);
  pairs[1] = {7, 2.5};
  pairs.SetLength(5);
  EXPECT_EQ(pairs[1].a, 7);
  EXPECT_EQ(pairs[4].a, 0);
  EXPECT_EQ(pairs[4].b, 0.0);
  pairs.SetLength(0);
  EXPECT_EQ(pairs.items, nullptr);
}

TEST(cARRAY, MemoryFreesOnlyManagerBlocks) {
  static char gameFileData[] = "name in the game file";
  // If the manager claimed this static array as its own, SetLength(0) would try to free it, so the
  // test is skipped.
  if (MemoryManager_IsAllocated(gameFileData)) {
    GTEST_SKIP() << "the memory manager in use cannot tell its own blocks apart";
  }
  cARRAY_MEMORY<const char*> names;
  names.SetLength(3);
  names[0] = NewBlock("copied name");
  names[1] = gameFileData;
  names.SetLength(0);
  EXPECT_STREQ(gameFileData, "name in the game file");
  EXPECT_EQ(names.items, nullptr);
}

TEST(SlotArray, ReusesClearedSlotsAndGrowsByStep) {
  SlotArray<int> slots(8, 8);
  // The values are never read: just the addresses serve as distinct entries.
  int v[10];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SlotArray_Add(&slots, &v[i]), i);
  slots.items[2] = nullptr;
  EXPECT_EQ(SlotArray_Add(&slots, &v[8]), 2);
  EXPECT_EQ(slots.items[2], &v[8]);
  EXPECT_EQ(slots.capacity, 8);
  EXPECT_EQ(SlotArray_Add(&slots, &v[9]), 8);
  EXPECT_EQ(slots.capacity, 16);
  // Ten adds give 9, because refilling slot 2 did not raise the count.
  EXPECT_EQ(slots.used, 9);
  for (int i = 9; i < 16; ++i) EXPECT_EQ(slots.items[i], nullptr);
}

}  // namespace

/*
 * Tests the hash functions against known values and CHashMap, an open-addressing table, against
 * small hand-made cases and a random run. The tests read the map's capacity, mask, growLimit,
 * count and entries directly, so they pin down when it grows and where entries lie. A slot index
 * or entry pointer is used before the next insert, because growth rebuilds the table.
 */
#include "core/hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/murmur_hash.h"

namespace {

TEST(HashFunctions, IntegerPointerAndTextHashes) {
  EXPECT_EQ(HashMap_HashInt(0), 1u);
  // The hash is key * 0x9E3779B1 + 1 modulo 2^32, so key 1 gives the multiplier plus one.
  EXPECT_EQ(HashMap_HashInt(1), 0x9E3779B2u);
  EXPECT_EQ(HashMap_HashInt(-1), 0x61C88650u);
  // Subtracting a multiple of 1640531535 equals adding the same multiple of 0x9E3779B1, since the
  // two constants sum to 2^32.
  EXPECT_EQ(HashMap_HashInt(0x7FFFFFFF), uint32_t(1u - 0x7FFFFFFFu * 1640531535u));
  EXPECT_EQ(HashMap_HashIntKey(123456), HashMap_HashInt(123456));
  // 0x1000 shifted right by 6 is 0x40, and 0x40 * 7 + 1 is 449.
  EXPECT_EQ(GC_HashPointer(reinterpret_cast<void*>(0x1000)), 0x40u * 7 + 1);
  // Only the low 32 bits of the 64-bit product remain.
  EXPECT_EQ(GC_HashPointer(reinterpret_cast<void*>(0x7f12345678c0ull)),
            uint32_t((0x7f12345678c0ull >> 6) * 7 + 1));
  EXPECT_EQ(String_Hash(""), 0u);
  EXPECT_EQ(String_Hash("hello"), 0x248BFA47u);
  EXPECT_EQ(String_Hash("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
  EXPECT_EQ(MurmurHash3_x86_32("", 0, 1), 0x514E28B7u);
  EXPECT_EQ(String_Hash(nullptr), 0u);
  EXPECT_TRUE(String_Equal("abc", "abc"));
  EXPECT_FALSE(String_Equal("abc", "abd"));
  EXPECT_FALSE(String_Equal("abc", nullptr));
}

TEST(CHashMap, GrowLimitInSinglePrecision) {
  using Map = CHashMap<int32_t, int32_t>;
  // All three limits fit 0.6 of the capacity rounded down: 4.8, 9.6 and 76.8 give 4, 9 and 76.
  EXPECT_EQ(Map::GrowLimitFor(8), 4);
  EXPECT_EQ(Map::GrowLimitFor(16), 9);
  EXPECT_EQ(Map::GrowLimitFor(128), 76);
}

TEST(CHashMap, SixthInsertOfCapacityEightGrows) {
  CHashMap<int32_t, int32_t> map(8);
  EXPECT_EQ(map.growLimit, 4);
  // The test for growth comes before the insert and asks for a count above the limit: the fifth
  // insert sees 4 and stays, the sixth sees 5 and doubles the table.
  for (int i = 0; i < 5; ++i) map.Insert(i * 10, i);
  EXPECT_EQ(map.capacity, 8);
  EXPECT_EQ(map.count, 5);
  map.Insert(50, 5);
  EXPECT_EQ(map.capacity, 16);
  EXPECT_EQ(map.mask, 15);
  EXPECT_EQ(map.growLimit, 9);
  EXPECT_EQ(map.count, 6);
  // The wider mask gives many keys a new home index, so growth must place every entry again.
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(map.Find(i * 10), nullptr);
    EXPECT_EQ(*map.Find(i * 10), i);
  }
}

TEST(CHashMap, OverwriteKeepsCountButMayGrow) {
  CHashMap<int32_t, int32_t> map(8);
  for (int i = 0; i < 5; ++i) map.Insert(i, i);
  map.Insert(3, 33);  // count 5 is above the limit 4: the map grows first
  EXPECT_EQ(map.count, 5);
  EXPECT_EQ(map.capacity, 16);
  EXPECT_EQ(map.entries[map.FindSlot(3)].value, 33);
  // Now 5 is below the new limit of 9, so this overwrite leaves the table alone.
  map.Insert(3, 34);
  EXPECT_EQ(map.count, 5);
  EXPECT_EQ(*map.Find(3), 34);
}

// Two different names whose stored hashes are equal (MurmurHash3 x86_32, bit 31 cleared).
TEST(CHashMap, CollidingNamesAreTwoEntries) {
  const char* a = "name17451";
  const char* b = "name56742";
  // Without equal hashes the test would prove nothing, so it stops here.
  ASSERT_EQ(String_Hash(a) & 0x7FFFFFFF, String_Hash(b) & 0x7FFFFFFF);
  ASSERT_STRNE(a, b);
  CHashMap<const char*, int32_t> map(8);
  map.Insert(a, 1);
  map.Insert(b, 2);
  EXPECT_EQ(map.count, 2);
  std::string copyA(a), copyB(b);  // keys compare by text, not by pointer
  EXPECT_EQ(*map.Find(copyA.c_str()), 1);
  EXPECT_EQ(*map.Find(copyB.c_str()), 2);
  // Both names share a home index, so removing the first must not cut the probe run that leads to
  // the second.
  map.DeleteSlot(map.FindSlot(a));
  EXPECT_EQ(map.FindSlot(a), -1);
  EXPECT_EQ(*map.Find(b), 2);
}

// Every key lands on one of two home indices, so probe runs are long and deletions
// shift many displaced entries back.
struct ClusteredKey {
  // Even keys start at index 3 and odd ones at 8.
  static uint32_t Hash(int32_t k) { return uint32_t(k & 1) * 5 + 3; }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};

TEST(CHashMap, DeletionKeepsDisplacedKeysFindable) {
  CHashMap<int32_t, int32_t, ClusteredKey> map(16);
  // The ninth insert sees a count of 8, not above the limit of 9, so the capacity stays 16.
  for (int k = 0; k < 9; ++k) map.Insert(k, k * 100);
  ASSERT_EQ(map.capacity, 16);
  for (int victim : {0, 5, 2}) {
    map.DeleteSlot(map.FindSlot(victim));
    EXPECT_EQ(map.FindSlot(victim), -1);
    for (int k = 0; k < 9; ++k) {
      // Key 2 is the last victim, so it must still be found in the two earlier rounds.
      if (k == 0 || k == 5 || (k == 2 && victim == 2)) continue;
      ASSERT_NE(map.Find(k), nullptr) << "key " << k << " after deleting " << victim;
      EXPECT_EQ(*map.Find(k), k * 100);
    }
  }
  EXPECT_EQ(map.count, 6);
  map.DeleteSlot(-1);  // a failed lookup's index changes nothing
  map.DeleteSlot(map.FindSlot(5));
  EXPECT_EQ(map.count, 6);
}

// An emptied entry holds hash 0, as the draining loop in IterationInIndexOrder checks, so a key
// that itself hashes to 0 must still be told from a free slot.
TEST(CHashMap, KeysWhoseHashMasksToZeroAreKept) {
  // k * 0x9E3779B1 + 1 == 0 (mod 2^32) for k = -(0x9E3779B1)^-1.
  uint32_t inverse = 0x9E3779B1u;
  // Newton's iteration for the inverse modulo 2^32: an odd number is its own inverse in the low 3
  // bits, and each step doubles the correct bits (6, 12, 24, 48), so five steps are more than
  // enough.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
  const int32_t zeroKey = int32_t(0u - inverse);
  ASSERT_EQ(HashMap_HashInt(zeroKey), 0u);
  CHashMap<int32_t, int32_t> ints(8);
  ints.Insert(zeroKey, 7);
  ints.Insert(zeroKey, 8);
  EXPECT_EQ(ints.count, 1);
  EXPECT_EQ(*ints.Find(zeroKey), 8);

  CHashMap<const char*, int32_t> names(8);
  names.Insert("", 1);
  names.Insert("", 2);
  EXPECT_EQ(names.count, 1);
  EXPECT_EQ(*names.Find(""), 2);
  int32_t pos = 0;
  const char* key = nullptr;
  // The walk must not skip this entry as if it were empty.
  EXPECT_NE(names.GetNext(&pos, &key), nullptr);
  EXPECT_STREQ(key, "");
}

TEST(CHashMap, IterationInIndexOrder) {
  CHashMap<int32_t, int32_t> map(8);
  int32_t pos = 0;
  int32_t key = -1;
  EXPECT_EQ(map.GetNext(&pos, &key), nullptr);
  CHashMap<int32_t, int32_t> unset;  // never initialised
  pos = 0;
  EXPECT_EQ(unset.GetNext(&pos, &key), nullptr);
  EXPECT_EQ(unset.FindSlot(1), -1);

  for (int k = 0; k < 50; ++k) map.Insert(k * 7, k);
  std::set<int32_t> seen;
  int32_t lastIndex = -1;
  pos = 0;
  while (auto* e = map.GetNext(&pos, &key)) {
    // The entry's distance from the start of the array is its index; rising indices show that no
    // slot is visited twice.
    const int32_t index = int32_t(e - map.entries);
    EXPECT_GT(index, lastIndex);
    lastIndex = index;
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->value * 7, key);
    EXPECT_TRUE(seen.insert(key).second);
  }
  EXPECT_EQ(seen.size(), 50u);

  PropertyMapIterator it;
  int n = 0;
  while (PropertyMap_Next(&map, &it, &key)) ++n;
  EXPECT_EQ(n, 50);
  EXPECT_EQ(it.returned, 50);
  EXPECT_LT(it.position, map.capacity);  // stopped at the last entry, not the end

  pos = 0;
  std::set<int32_t> drained;
  // Taking an entry clears its hash but leaves its value readable, and the count is down to 0 at
  // the end.
  while (auto* e = PropertyMap_TakeNext(&map, &pos, &key)) {
    EXPECT_EQ(e->hash, 0u);
    EXPECT_EQ(e->value * 7, key);
    drained.insert(key);
  }
  EXPECT_EQ(drained, seen);
  EXPECT_EQ(map.count, 0);
}

// Random insert, overwrite, find and delete against std::unordered_map.
template <typename Map, typename KeyOf>
void RunAgainstReference(Map& map, int keySpace, uint32_t seed, KeyOf keyOf) {
  // A fixed seed makes a failure at a given step repeatable.
  std::mt19937 rng(seed);
  std::unordered_map<int, int> ref;
  for (int step = 0; step < 4000; ++step) {
    const int k = int(rng() % uint32_t(keySpace));
    const int op = int(rng() % 10);
    // Out of ten draws five insert or overwrite, three delete and two look up, so the map fills up
    // while deletions keep happening.
    if (op < 5) {
      const int v = int(rng());
      map.Insert(keyOf(k), v);
      ref[k] = v;
    } else if (op < 8) {
      const int32_t slot = map.FindSlot(keyOf(k));
      auto found = ref.find(k);
      ASSERT_EQ(slot >= 0, found != ref.end()) << "step " << step;
      if (slot >= 0) {
        map.DeleteSlot(slot);
        ref.erase(found);
      }
    } else {
      auto* v = map.Find(keyOf(k));
      auto found = ref.find(k);
      ASSERT_EQ(v != nullptr, found != ref.end()) << "step " << step;
      if (v) {
        ASSERT_EQ(*v, found->second);
      }
    }
    ASSERT_EQ(map.count, int32_t(ref.size()));
    // Comparing every key is costly, so it is done every 500 steps and after the last one.
    if (step % 500 == 0 || step == 3999) {
      for (auto& [rk, rv] : ref) {
        auto* v = map.Find(keyOf(rk));
        ASSERT_NE(v, nullptr) << "key " << rk << " step " << step;
        ASSERT_EQ(*v, rv);
      }
    }
  }
}

TEST(CHashMap, RandomOperationsMatchReference) {
  {
    // The largest product, 599 * 2654435 = 1590006565, still fits in an int.
    CHashMap<int32_t, int32_t> map(8);
    RunAgainstReference(map, 600, 1, [](int k) { return int32_t(k * 2654435 - 7000); });
  }
  {
    CHashMap<int32_t, int32_t, ClusteredKey> map(8);
    RunAgainstReference(map, 200, 2, [](int k) { return int32_t(k); });
  }
  {
    static char arena[4096 * 64];
    CHashMap<char*, int32_t> map(16);
    // The arena is all zero bytes, so as text every key would be the same empty string; the run
    // matches only if char* keys compare by address.
    RunAgainstReference(map, 4096, 3, [](int k) { return arena + k * 64; });
  }
  {
    std::vector<std::string> names;
    // All names are added before the map sees any: growing the vector later could move the strings
    // and leave the c_str() pointers dangling.
    for (int i = 0; i < 800; ++i) names.push_back("var_" + std::to_string(i * 31));
    CHashMap<const char*, int32_t> map(128);
    RunAgainstReference(map, 800, 4, [&](int k) { return names[size_t(k)].c_str(); });
  }
}

}  // namespace

/*
 * Tests Hash, which maps int keys to pointers through buckets of linked nodes. A key's low bits
 * choose the bucket, and nodes stay in insertion order, so with duplicate keys Find and Delete act
 * on the oldest. The remaining tests cover who releases the values, depending on the Clear mode or
 * Delete's flag, and compare a random run with a reference model.
 */
#include "core/hash.h"

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

TEST(Hash, BucketIsTheMaskedKeyAndChainsKeepInsertionOrder) {
  Hash<int> map(8);
  int a = 1, b = 2, c = 3;
  map.Insert(3, &a);
  // With 8 buckets the mask is 7, and both 3 & 7 and 11 & 7 are 3.
  map.Insert(11, &b);  // same bucket as 3
  map.Insert(3, &c);   // no duplicate check: a second node of key 3
  EXPECT_EQ(map.count, 3);
  EXPECT_EQ(map.buckets[3].first->value, &a);
  EXPECT_EQ(map.buckets[3].last->value, &c);
  EXPECT_EQ(map.Find(3), &a);  // the first node of the key
  EXPECT_EQ(map.Find(11), &b);
  EXPECT_TRUE(map.Delete(3));
  // Only the first node of key 3 went, so the later one becomes visible.
  EXPECT_EQ(map.Find(3), &c);
  EXPECT_EQ(map.count, 2);
  // 19 & 7 is 3 as well, so the search walks a filled chain and must compare whole keys.
  EXPECT_FALSE(map.Delete(19));
}

TEST(Hash, NegativeKeys) {
  Hash<int> map(512);
  int v = 5;
  map.Insert(100001, &v);
  EXPECT_EQ(map.Find(-1), nullptr);
  EXPECT_EQ(map.Find(-100001), nullptr);
  // Data-structure maps key their buckets by hashes that may be negative.
  map.Insert(-7, &v);
  EXPECT_EQ(map.Find(-7), &v);
  EXPECT_EQ(map.BucketOf(-7).first->key, -7);
  // In two's complement -7 & 511 is 505, so a negative key still gives an index within the array.
  EXPECT_EQ(&map.BucketOf(-7), &map.buckets[505]);
}

TEST(Hash, IterationVisitsBucketsInOrder) {
  Hash<int> map(4);
  int v[6];
  const int keys[] = {6, 1, 5, 2, 9, 4};
  for (int i = 0; i < 6; ++i) map.Insert(keys[i], &v[i]);
  std::vector<int> order;
  for (auto* n = map.First(); n != nullptr; n = map.Next(n)) order.push_back(n->key);
  // Masked with 3, key 4 falls in bucket 0, keys 1, 5 and 9 in bucket 1, and 6 and 2 in bucket 2,
  // each chain in insertion order.
  EXPECT_EQ(order, (std::vector<int>{4, 1, 5, 9, 6, 2}));
  Hash<int> empty(4);
  EXPECT_EQ(empty.First(), nullptr);
}

struct Counted {
  explicit Counted(int* d) : destroyed(d) {}
  virtual ~Counted() { ++*destroyed; }
  int* destroyed;
};

TEST(Hash, ClearModes) {
  int destroyed = 0;
  Hash<Counted> deleting(16);
  for (int i = 0; i < 5; ++i) deleting.Insert(i * 3, new Counted(&destroyed));
  deleting.Clear(Hash<Counted>::kDeleteValues);
  EXPECT_EQ(destroyed, 5);
  EXPECT_EQ(deleting.count, 0);
  EXPECT_EQ(deleting.First(), nullptr);

  destroyed = 0;
  Hash<Counted> inPlace(16);
  for (int i = 0; i < 3; ++i) {
    void* block = MemoryManager_Alloc(sizeof(Counted), __FILE__, __LINE__, true);
    // Built in a block from the memory manager, so the value needs a destructor call and a
    // separate free instead of delete.
    inPlace.Insert(i, new (block) Counted(&destroyed));
  }
  inPlace.Clear(Hash<Counted>::kDestructAndFree);
  EXPECT_EQ(destroyed, 3);

  Hash<char> freeing(16);
  for (int i = 0; i < 3; ++i)
    freeing.Insert(i, static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true)));
  freeing.Clear(Hash<char>::kFreeValues);  // leaks would show under the sanitizer
  EXPECT_EQ(freeing.count, 0);

  destroyed = 0;
  // A local object that the map must never release.
  Counted kept(&destroyed);
  {
    Hash<Counted> borrowing(16);
    borrowing.Insert(1, &kept);
    borrowing.Clear(Hash<Counted>::kKeepValues);
    borrowing.Insert(2, &kept);
  }  // the destructor frees nodes only
  EXPECT_EQ(destroyed, 0);

  destroyed = 0;
  Hash<Counted> one(8);
  one.Insert(4, new Counted(&destroyed));
  EXPECT_TRUE(one.Delete(4, true));
  EXPECT_EQ(destroyed, 1);
}

// Random inserts, finds and deletes against a reference that keeps, per key, the values
// in insertion order (Find and Delete take the first).
TEST(Hash, RandomOperationsMatchReference) {
  std::mt19937 rng(7);
  Hash<int> map(64);
  // Sized once, so the addresses stay valid, and each step inserts its own element, which tells
  // duplicates of a key apart.
  std::vector<int> values(4000);
  std::unordered_map<int, std::deque<int*>> ref;
  int total = 0;
  for (int step = 0; step < 4000; ++step) {
    // Keys run from -150 to 149, so negative ones share buckets with positive ones.
    const int key = int(rng() % 300) - 150;
    const int op = int(rng() % 3);
    if (op == 0) {
      map.Insert(key, &values[size_t(step)]);
      ref[key].push_back(&values[size_t(step)]);
      ++total;
    } else if (op == 1) {
      auto it = ref.find(key);
      // A key whose values are all deleted keeps an empty deque in the reference, so both
      // conditions are needed.
      const bool present = it != ref.end() && !it->second.empty();
      ASSERT_EQ(map.Delete(key), present) << "step " << step;
      if (present) {
        it->second.pop_front();
        --total;
      }
    } else {
      auto it = ref.find(key);
      int* expected = it != ref.end() && !it->second.empty() ? it->second.front() : nullptr;
      ASSERT_EQ(map.Find(key), expected) << "step " << step;
    }
    ASSERT_EQ(map.count, total);
  }
  int walked = 0;
  for (auto* n = map.First(); n != nullptr; n = map.Next(n)) ++walked;
  EXPECT_EQ(walked, total);
}

}  // namespace

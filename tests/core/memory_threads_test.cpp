// The memory manager under several threads: blocks allocated on one thread and freed on
// another, contents intact while live, every block found by address from any thread,
// and the statistics back where they started once the threads are gone; strings that
// several threads hold and let go of.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"

namespace {

constexpr int kThreads = 8;
// Pool sizes, the 16384-byte pool, and heap sizes.
constexpr uint32_t kSizes[] = {1,   8,   9,   16,  24,    32,  64,   100,
                               128, 256, 500, 512, 16384, 513, 4000, 70000};

struct Block {
  uint8_t* p;
  uint32_t size;
  uint8_t mark;
};

bool Intact(const Block& b) {
  for (uint32_t k = 0; k < b.size; k += 97)
    if (b.p[k] != b.mark) return false;
  return b.p[b.size - 1] == b.mark;
}

// Slots for blocks handed from one thread to another.
class Exchange {
 public:
  void Put(const Block& b) {
    std::lock_guard<std::mutex> guard(mutex_);
    blocks_.push_back(b);
  }
  bool Take(Block* b) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (blocks_.empty()) return false;
    *b = blocks_.back();
    blocks_.pop_back();
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Block> blocks_;
};

struct PoolCounts {
  int32_t used[8];
};

PoolCounts Counts() {
  PoolCounts c{};
  const uint32_t sizes[8] = {8, 16, 32, 64, 128, 256, 512, 16384};
  for (int i = 0; i < 8; ++i) {
    void* probe = KV_ALLOC(sizes[i]);
    CBucketBase* pool = MemoryManager_FindPool(probe);
    KV_FREE(probe);
    c.used[i] = pool ? pool->UsedCount() : -1;
  }
  return c;
}

TEST(MemoryThreads, CrossThreadFreesKeepBlocksAndTotals) {
  const int64_t bytesBefore = MemoryManager_TotalBytes();
  const int64_t blocksBefore = MemoryManager_HeapBlockCount();
  const PoolCounts before = Counts();
  Exchange exchange;
  std::atomic<int> faults{0};
  auto work = [&](int t) {
    std::mt19937 rng(uint32_t(t) * 7919u + 1);
    std::vector<Block> mine;
    for (int round = 0; round < 4000; ++round) {
      const uint32_t size = kSizes[rng() % std::size(kSizes)];
      Block b{static_cast<uint8_t*>(KV_ALLOC(size)), size, uint8_t(rng())};
      if (!b.p) {
        ++faults;
        continue;
      }
      memset(b.p, b.mark, size);
      if (rng() % 2) {
        mine.push_back(b);
      } else {
        exchange.Put(b);
      }
      Block other;
      if (rng() % 3 == 0 && exchange.Take(&other)) {
        if (!Intact(other) || !MemoryManager_IsAllocated(other.p)) ++faults;
        KV_FREE(other.p);
      }
      if (mine.size() > 64) {
        const size_t k = rng() % mine.size();
        if (!Intact(mine[k])) ++faults;
        KV_FREE(mine[k].p);
        mine[k] = mine.back();
        mine.pop_back();
      }
    }
    for (const Block& b : mine) {
      if (!Intact(b)) ++faults;
      KV_FREE(b.p);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (auto& th : threads) th.join();
  Block left;
  while (exchange.Take(&left)) {
    if (!Intact(left)) ++faults;
    KV_FREE(left.p);
  }
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(MemoryManager_TotalBytes(), bytesBefore);
  EXPECT_EQ(MemoryManager_HeapBlockCount(), blocksBefore);
  // The ended threads' caches went back to the pools: nothing is counted as used that
  // was not used before.
  const PoolCounts after = Counts();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(after.used[i], before.used[i]) << "pool " << i;
}

TEST(MemoryThreads, CachedBlocksCountAsFree) {
  void* probe = KV_ALLOC(64);
  CBucketBase* pool = MemoryManager_FindPool(probe);
  ASSERT_NE(pool, nullptr);
  const int32_t used = pool->UsedCount();
  const int64_t freeBytes = MemoryManager_PoolBytesFree();
  std::vector<void*> v;
  for (int n = 0; n < 1000; ++n) v.push_back(KV_ALLOC(64));
  EXPECT_EQ(pool->UsedCount(), used + 1000);
  for (void* p : v) KV_FREE(p);
  KV_FREE(probe);
  EXPECT_EQ(pool->UsedCount(), used - 1);
  // The pool may have grown, never shrunk: at least what was free is free again.
  EXPECT_GE(MemoryManager_PoolBytesFree(), freeBytes + 64);
}

// A pointer into the middle of a pool block, or into a block that another thread holds,
// is not taken for a block start.
TEST(MemoryThreads, InteriorPointersAreNotBlocks) {
  uint8_t* p = static_cast<uint8_t*>(KV_ALLOC(32));
  std::atomic<bool> inside{true}, start{false};
  std::thread other([&] {
    inside = MemoryManager_IsAllocated(p + 8);
    start = MemoryManager_IsAllocated(p);
  });
  other.join();
  EXPECT_FALSE(inside.load());
  EXPECT_TRUE(start.load());
  KV_FREE(p);
}

// Copies of one string made and released on eight threads at once keep its count exact,
// and when the last holders are all on other threads, the one that lets go last frees
// the text (the sanitizer builds see a double or early free).
TEST(MemoryThreads, StringCountsStayExactAcrossThreads) {
  RValue original("text that every thread holds");
  RefString* record = original.str;
  ASSERT_EQ(record->refCount, 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&original] {
      for (int round = 0; round < 20000; ++round) {
        RValue copy(original);
        RValue again;
        again = copy;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(record->refCount, 1);

  std::vector<RValue> held(kThreads, original);
  EXPECT_EQ(record->refCount, kThreads + 1);
  RValue_Free(&original);
  std::atomic<int> wrong{0};
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&held, &wrong, t] {
      if (strcmp(RValue_GetString(&held[size_t(t)]), "text that every thread holds") != 0) ++wrong;
      RValue_Free(&held[size_t(t)]);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

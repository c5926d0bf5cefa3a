#include "core/memory_manager.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/sanitizer.h"

namespace {

// Collects what is written to it.
struct CaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    text += buf;
  }
};

// Redirects one of the global consoles for the life of the object.
class ConsoleRedirect {
 public:
  explicit ConsoleRedirect(tagIConsole*& slot) : slot_(slot), saved_(slot) { slot_ = &capture; }
  ~ConsoleRedirect() { slot_ = saved_; }
  CaptureConsole capture;

 private:
  tagIConsole*& slot_;
  tagIConsole* saved_;
};

int PoolOf(void* p) {
  CBucketBase* pool = MemoryManager_FindPool(p);
  return pool ? pool->GetElementSize() : 0;
}

const uint32_t* Words(const void* p, int back) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) - back);
}

TEST(MemoryManager, ZeroSizeGivesNullAndReportsNothing) {
  ConsoleRedirect debug(DebugConsole), output(OutputConsole);
  EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager_AllocAligned(0, 16, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(debug.capture.text + output.capture.text, "");
}

TEST(MemoryManager, SizeChoosesPoolOrHeap) {
  struct Case {
    uint32_t size;
    int pool;  // element size, 0 for the heap
  } cases[] = {{1, 8},   {8, 8},     {9, 16},        {16, 16},   {17, 32},   {33, 64},
               {64, 64}, {65, 128},  {129, 256},     {256, 256}, {257, 512}, {512, 512},
               {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
  for (const Case& c : cases) {
    int64_t total = MemoryManager_TotalBytes();
    void* p = MemoryManager_Alloc(c.size, __FILE__, __LINE__, false);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(PoolOf(p), c.pool) << c.size;
    EXPECT_EQ(MemoryManager_TotalBytes() - total, c.pool ? 0 : (int64_t)c.size) << c.size;
    if (c.pool) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.pool, 0u) << "pool blocks are aligned";
    }
    memset(p, 0xA5, c.size);
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_TotalBytes(), total) << c.size;
  }
}

TEST(MemoryManager, ManyChunksStayFindable) {
  // 15 blocks per chunk of the 16384-byte pool: 400 blocks need more chunks than the
  // range table first holds.
  std::vector<void*> v;
  for (int i = 0; i < 400; ++i) {
    v.push_back(KV_ALLOC(16384));
    *static_cast<int*>(v.back()) = i;
  }
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(PoolOf(v[i]), 16384) << i;
    ASSERT_TRUE(MemoryManager_IsAllocated(v[i])) << i;
    ASSERT_EQ(*static_cast<int*>(v[i]), i);
  }
  for (void* p : v) KV_FREE(p);
  EXPECT_GE(MemoryManager_FindPool(v[0])->FreeCount(), 400);
}

TEST(MemoryManager, PoolsOffSendsRequestsToTheHeap) {
  MemoryManager_SetPoolsEnabled(false);
  void* p = KV_ALLOC(8);
  MemoryManager_SetPoolsEnabled(true);
  EXPECT_EQ(PoolOf(p), 0);
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  KV_FREE(p);
  void* q = KV_ALLOC(8);
  EXPECT_EQ(PoolOf(q), 8);
  KV_FREE(q);
}

TEST(MemoryManager, HeapHeaderFields) {
  void* p = KV_ALLOC(1000);
  ASSERT_NE(p, nullptr);
  const uint32_t* h = Words(p, 32);
  EXPECT_EQ(h[0], 0u);
  EXPECT_EQ(h[1], 1000u);
  EXPECT_EQ(h[2], 0xDEADC0DEu);
  EXPECT_EQ(h[3], 0xBAADB00Bu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  KV_FREE(p);
}

TEST(MemoryManager, ClearZeroesTheBlock) {
  // Pool blocks, a small heap block, and large ones the C library maps fresh at first and
  // may hand out again from memory given back (cleared then too).
  for (uint32_t size : {5u, 100u, 3000u, 300u << 10, 12u << 20, 300u << 10, 12u << 20}) {
    auto* a = static_cast<uint8_t*>(KV_ALLOC(size));
    memset(a, 0xEE, size);
    KV_FREE(a);
    auto* b = static_cast<uint8_t*>(KV_ALLOC_ZERO(size));
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(b[i], 0) << size << " at " << i;
    KV_FREE(b);
  }
}

TEST(MemoryManager, RunningTotalReturnsAfterFree) {
  int64_t total = MemoryManager_TotalBytes();
  int64_t blocks = MemoryManager_HeapBlockCount();
  std::vector<void*> v;
  for (uint32_t s = 600; s < 20000; s += 777) v.push_back(KV_ALLOC(s));
  EXPECT_EQ(MemoryManager_HeapBlockCount() - blocks, (int64_t)v.size());
  EXPECT_GT(MemoryManager_TotalBytes(), total);
  for (void* p : v) KV_FREE(p);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
  EXPECT_EQ(MemoryManager_HeapBlockCount(), blocks);
}

TEST(MemoryManager, PoolBytesFreeFollowsPoolUse) {
  KV_FREE(KV_ALLOC(24));  // the 32-byte pool has a chunk and a free block
  int64_t before = MemoryManager_PoolBytesFree();
  void* p = KV_ALLOC(24);
  EXPECT_EQ(MemoryManager_PoolBytesFree(), before - 32);
  KV_FREE(p);
  EXPECT_EQ(MemoryManager_PoolBytesFree(), before);
}

TEST(MemoryManager, AlignedHeapBlockThatCoincides) {
  // Heap blocks start 16-aligned, so 16-byte alignment never moves the address.
  int64_t total = MemoryManager_TotalBytes();
  auto* p = static_cast<uint8_t*>(MemoryManager_AllocAligned(2000, 16, __FILE__, __LINE__, true));
  ASSERT_NE(p, nullptr);
  const uint32_t* h = Words(p, 32);
  EXPECT_EQ(h[1], 2015u);  // size + alignment - 1
  EXPECT_EQ(h[2], 0xDEADC0DEu);
  EXPECT_EQ(h[3], 0xBAADB00Bu);
  for (int j = 0; j < 2000; ++j) ASSERT_EQ(p[j], 0);
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
}

TEST(MemoryManager, AlignedHeapBlockCarriesItsOffset) {
  std::vector<void*> blocks, spacers;
  int64_t total = MemoryManager_TotalBytes();
  uint8_t* p = nullptr;
  for (int i = 0; i < 64 && !p; ++i) {
    auto* q = static_cast<uint8_t*>(MemoryManager_AllocAligned(2000, 64, __FILE__, __LINE__, true));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    blocks.push_back(q);
    if (MemoryManager_FindPool(q) == nullptr && Words(q, 8)[0] == 0x1234ABCDu) p = q;
    // The C library's blocks of this size are a whole number of 64 bytes apart, so one
    // after another they would all share the first one's alignment: a small block of the
    // library between them shifts the next.
    spacers.push_back(std::malloc(40));
  }
  ASSERT_NE(p, nullptr) << "no heap block needed moving in 64 tries";
  for (int j = 0; j < 2000; ++j) ASSERT_EQ(p[j], 0);
  const uint32_t* w = Words(p, 8);
  ASSERT_TRUE(w[1] & 0x80000000u);
  uint32_t offset = w[1] & 0x7FFFFFFF;
  EXPECT_TRUE(offset >= 16 && offset < 64) << offset;
  const uint32_t* holder = Words(p, (int)offset + 32);
  EXPECT_EQ(holder[1], 2063u);
  EXPECT_EQ(holder[2], 0xDEADC0DEu);
  EXPECT_EQ(holder[3], 0xBAADB00Bu);
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  for (void* b : blocks) MemoryManager_Free(b);
  for (void* b : spacers) std::free(b);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
}

TEST(MemoryManager, AlignedPoolBlockIsAnOrdinaryPoolBlock) {
  void* p = MemoryManager_AllocAligned(100, 64, __FILE__, __LINE__, false);
  EXPECT_EQ(PoolOf(p), 256);  // 100 + 63 bytes
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  MemoryManager_Free(p);
  void* big = MemoryManager_AllocAligned(1000, 4096, __FILE__, __LINE__, false);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 4096, 0u);
  EXPECT_TRUE(MemoryManager_IsAllocated(big));
  // Resizing an aligned block keeps its bytes.
  memset(big, 0x5A, 1000);
  auto* moved = static_cast<uint8_t*>(MemoryManager_Realloc(big, 9000, __FILE__, __LINE__));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved[999], 0x5A);
  EXPECT_EQ(moved[8999], 0);
  MemoryManager_Free(moved);
}

TEST(MemoryManager, ReallocRules) {
  ConsoleRedirect debug(DebugConsole);
  auto* p = static_cast<uint8_t*>(KV_ALLOC(10));
  memset(p, 0x11, 10);
  EXPECT_EQ(KV_REALLOC(p, 16), p) << "the current size of a pool block is its element size";
  EXPECT_EQ(KV_REALLOC(p, 4), p);
  EXPECT_EQ(KV_REALLOC(p, 0), p);
  auto* q = static_cast<uint8_t*>(KV_REALLOC(p, 17));
  ASSERT_NE(q, p);
  EXPECT_EQ(PoolOf(q), 32);
  EXPECT_EQ(q[9], 0x11);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(q[i], 0) << i;

  int64_t total = MemoryManager_TotalBytes();
  auto* h = static_cast<uint8_t*>(KV_REALLOC(q, 3000));
  EXPECT_EQ(PoolOf(h), 0);
  EXPECT_EQ(h[0], 0x11);
  EXPECT_EQ(h[2999], 0);
  EXPECT_EQ(MemoryManager_TotalBytes() - total, 3000);
  EXPECT_EQ(KV_REALLOC(h, 2000), h);
  auto* h2 = static_cast<uint8_t*>(KV_REALLOC(h, 5000));
  EXPECT_EQ(h2[0], 0x11);
  EXPECT_EQ(h2[4000], 0);
  EXPECT_EQ(MemoryManager_TotalBytes() - total, 5000);
  KV_FREE(h2);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);

  // A large block grown in steps keeps every byte written and is zero past them, also
  // where its memory was used and given back before, as an ordinary block and as one that
  // fills as it grows (a buffer's own), and where a page taken right after the block (on
  // the last pass) keeps it from growing where it lies.
  using Grow = void* (*)(void*, uint32_t, const char*, int);
  for (Grow grow : {&MemoryManager_Realloc, &MemoryManager_GrowFilling}) {
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(testing::Message()
                   << (grow == &MemoryManager_Realloc ? "realloc" : "filling") << " pass " << pass);
      std::vector<void*> blockers;
      uint32_t size = 64 << 10;
      auto* g = static_cast<uint8_t*>(KV_ALLOC(size));
      memset(g, 0x5A, size);
      for (; size < (16u << 20); size *= 2) {
        if (pass == 2) {
          constexpr uintptr_t kHuge = uintptr_t(2) << 20;
          const uintptr_t end = (reinterpret_cast<uintptr_t>(g) + size + kHuge - 1) & ~(kHuge - 1);
          void* at = mmap(reinterpret_cast<void*>(end), 4096, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
          if (at != MAP_FAILED) blockers.push_back(at);
        }
        g = static_cast<uint8_t*>(grow(g, size * 2, __FILE__, __LINE__));
        ASSERT_NE(g, nullptr);
        // Grown where it lies or moved, the block is still the manager's, at its new size.
        ASSERT_TRUE(MemoryManager_IsAllocated(g)) << size;
        ASSERT_EQ(MemoryManager_UsableSize(g), size * 2);
        ASSERT_EQ(MemoryManager_TotalBytes() - total, int64_t(size) * 2);
        for (uint32_t i = 0; i < size * 2; i += 4093)
          ASSERT_EQ(g[i], i < size ? 0x5A : 0) << size << " at " << i;
        ASSERT_EQ(g[size - 1], 0x5A);
        ASSERT_EQ(g[size], 0);
        ASSERT_EQ(g[size * 2 - 1], 0);
        memset(g + size, 0x5A, size);
      }
      // An ordinary grow of a block that filled keeps its bytes too.
      g = static_cast<uint8_t*>(KV_REALLOC(g, size + 12345));
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g[size - 1], 0x5A);
      for (uint32_t i = size; i < size + 12345; ++i) ASSERT_EQ(g[i], 0) << i;
      KV_FREE(g);
      for (void* at : blockers) munmap(at, 4096);
    }
  }
  EXPECT_EQ(MemoryManager_TotalBytes(), total);

  // Grown over heap memory written and given back before (kept in the heap rather than
  // returned to the system): the pages in memory hold the old bytes and must be cleared,
  // the ones past them never touched. Written and grown again, the block reads the same.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  {
    auto* kept = static_cast<uint8_t*>(KV_ALLOC(1 << 20));
    memset(kept, 0x5A, 1 << 20);
    auto* junk = static_cast<uint8_t*>(KV_ALLOC(8 << 20));
    memset(junk, 0xEE, 8 << 20);
    KV_FREE(junk);
    uint32_t size = 1 << 20;
    for (uint32_t to : {12u << 20, 30u << 20}) {
      kept = static_cast<uint8_t*>(KV_REALLOC(kept, to));
      ASSERT_NE(kept, nullptr);
      for (uint32_t i = 0; i < to; ++i)
        if (kept[i] != (i < size ? 0x5A : 0)) FAIL() << "byte " << i << " grown to " << to;
      memset(kept + size, 0x5A, to - size);
      size = to;
    }
    KV_FREE(kept);
  }
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);

  auto* fresh = static_cast<uint8_t*>(KV_REALLOC(nullptr, 700));
  ASSERT_NE(fresh, nullptr);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(fresh[i], 0);
  memset(fresh, 0x33, 700);
  void* slot = fresh;
  EXPECT_EQ(MemoryManager_ReallocPtr(&slot, 900, __FILE__, __LINE__), slot);
  ASSERT_NE(slot, nullptr);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(static_cast<uint8_t*>(slot)[i], i < 700 ? 0x33 : 0) << i;
  KV_FREE(slot);
  // A block that must move (a pool block outgrowing its pool) leaves its new address in
  // the slot.
  auto* small = static_cast<uint8_t*>(KV_ALLOC(24));
  memset(small, 0x44, 24);
  slot = small;
  EXPECT_EQ(MemoryManager_ReallocPtr(&slot, 900, __FILE__, __LINE__), slot);
  EXPECT_NE(slot, small);
  EXPECT_EQ(static_cast<uint8_t*>(slot)[23], 0x44);
  EXPECT_EQ(static_cast<uint8_t*>(slot)[899], 0);
  KV_FREE(slot);
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
  EXPECT_EQ(debug.capture.text, "");
}

TEST(MemoryManager, ReallocOfUnknownBlockReportsAndLeavesIt) {
  ConsoleRedirect debug(DebugConsole);
  static char foreign[64] = "untouched";
  EXPECT_EQ(KV_REALLOC(foreign, 128), nullptr);
  EXPECT_STREQ(foreign, "untouched");
  EXPECT_EQ(debug.capture.text, "Why are we reallocing a block that we didn't alloc?!\n");
}

TEST(MemoryManager, IsAllocated) {
  static char data[64];
  void* pool = KV_ALLOC(40);
  void* heap = KV_ALLOC(5000);
  void* aligned = MemoryManager_AllocAligned(3000, 256, __FILE__, __LINE__, false);
  EXPECT_TRUE(MemoryManager_IsAllocated(pool));
  EXPECT_TRUE(MemoryManager_IsAllocated(heap));
  EXPECT_TRUE(MemoryManager_IsAllocated(aligned));
  EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
  EXPECT_FALSE(MemoryManager_IsAllocated(data));
  EXPECT_FALSE(MemoryManager_IsAllocated(static_cast<char*>(heap) + 64));
  EXPECT_FALSE(MemoryManager_IsAllocated(static_cast<char*>(pool) + 8));
  KV_FREE(heap);
  EXPECT_FALSE(MemoryManager_IsAllocated(heap));
  KV_FREE(pool);
  KV_FREE(aligned);
}

TEST(MemoryManager, StrayPointersAreReportedNotFreed) {
  ConsoleRedirect debug(DebugConsole);
  static char data[64];
  void* foreign = malloc(100);  // a C-heap block the manager never saw
  auto* heap = static_cast<char*>(KV_ALLOC(4000));
  auto* pool = static_cast<char*>(KV_ALLOC(64));
  int64_t total = MemoryManager_TotalBytes();
  int64_t blocks = MemoryManager_HeapBlockCount();
  for (void* stray : {(void*)data, foreign, (void*)(heap + 32), (void*)(pool + 16)}) {
    debug.capture.text.clear();
    MemoryManager_Free(stray);
    EXPECT_NE(debug.capture.text.find("was not allocated by the memory manager"), std::string::npos)
        << stray;
  }
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
  EXPECT_EQ(MemoryManager_HeapBlockCount(), blocks);
  // Everything still works and the real blocks free normally.
  EXPECT_TRUE(MemoryManager_IsAllocated(heap));
  EXPECT_TRUE(MemoryManager_IsAllocated(pool));
  KV_FREE(heap);
  KV_FREE(pool);
  debug.capture.text.clear();
  KV_FREE(heap);  // a second free of a heap block is caught too
  EXPECT_NE(debug.capture.text.find("was not allocated"), std::string::npos);
  free(foreign);
}

struct OomRecord {
  std::string text;
  int code = 0;
  int calls = 0;
};
OomRecord g_oom;
void RecordOom(const char* text, int code) {
  g_oom.text = text;
  g_oom.code = code;
  ++g_oom.calls;
}

TEST(MemoryManager, FailedAllocationReportsAndCallsTheHandler) {
  ConsoleRedirect output(OutputConsole);
  g_oom = {};
  auto old = MemoryManager_SetOutOfMemoryHandler(RecordOom);
  EXPECT_EQ(MemoryManager_Alloc(0xFFFFFFF0u, __FILE__, __LINE__, true), nullptr);
  MemoryManager_SetOutOfMemoryHandler(old);
  EXPECT_EQ(g_oom.calls, 1);
  EXPECT_EQ(g_oom.text, "Memory allocation failed: Attempting to allocate 4294967280 bytes\n");
  EXPECT_EQ(g_oom.code, 1);
  EXPECT_EQ(output.capture.text.rfind("Total memory used = ", 0), 0u) << output.capture.text;
  EXPECT_NE(output.capture.text.find("Memory allocation failed"), std::string::npos);

  // A failed resize keeps the old block.
  g_oom = {};
  MemoryManager_SetOutOfMemoryHandler(RecordOom);
  auto* p = static_cast<char*>(KV_ALLOC(2000));
  strcpy(p, "kept");
  int64_t total = MemoryManager_TotalBytes();
  EXPECT_EQ(KV_REALLOC(p, 0xFFFFFFF0u), nullptr);
  MemoryManager_SetOutOfMemoryHandler(old);
  EXPECT_EQ(g_oom.calls, 1);
  EXPECT_STREQ(p, "kept");
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
  KV_FREE(p);
}

TEST(MemoryManager, DumpTotalFormat) {
  ConsoleRedirect output(OutputConsole);
  MemoryManager_DumpTotal();
  long total = (long)MemoryManager_TotalBytes();
  char expect[128];
  snprintf(expect, sizeof expect, "Total memory used = %ld(0x%08lx) bytes\n", total,
           (unsigned long)total);
  EXPECT_EQ(output.capture.text, expect);
}

TEST(MemoryManager, ManyThreadsKeepTheBooks) {
  int64_t total = MemoryManager_TotalBytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(t);
      std::vector<void*> live;
      for (int i = 0; i < 4000; ++i) {
        if (live.size() > 50 || (rng() & 1)) {
          if (!live.empty()) {
            size_t k = rng() % live.size();
            KV_FREE(live[k]);
            live[k] = live.back();
            live.pop_back();
          }
        } else {
          live.push_back(KV_ALLOC(1 + rng() % 3000));
        }
      }
      for (void* p : live) KV_FREE(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(MemoryManager_TotalBytes(), total);
}

TEST(MemoryManager, BulkBlocksGrowToWholeHugePagesKeptForTheNextTakerOfTheirSize) {
  // Each block twice the last, from 64 KB to 32 MB.
  const std::pair<size_t, size_t> next[] = {{0, 64 << 10},        {1, 64 << 10},
                                            {64 << 10, 128 << 10}, {(16 << 20) + 1, 32 << 20},
                                            {32 << 20, 32 << 20},  {100 << 20, 32 << 20}};
  for (const auto& [last, bytes] : next) EXPECT_EQ(MemoryManager_NextBulkBlockBytes(last), bytes);

  const int64_t mappedBefore = MemoryManager_MappedBulkBytes();
  const int64_t totalBefore = MemoryManager_TotalBytes();
  // Every block takes its whole size and is aligned to 16.
  for (size_t bytes : {size_t(1), size_t(64) << 10, (size_t(2) << 20) - 16, size_t(3) << 20}) {
    auto* p = static_cast<uint8_t*>(MemoryManager_TakeBulkBlock(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    memset(p, 0xA5, bytes);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    MemoryManager_GiveBulkBlock(p, bytes);
  }
  // Bulk blocks are not the manager's own books.
  EXPECT_EQ(MemoryManager_TotalBytes(), totalBefore);
  EXPECT_EQ(MemoryManager_MappedBulkBytes(), mappedBefore);
#if !defined(KV_ADDRESS_SANITIZER) && !defined(KV_THREAD_SANITIZER)
  // From 2 MB up: whole huge pages of a mapping of the manager's own, counted while taken.
  void* a = MemoryManager_TakeBulkBlock(size_t(3) << 20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (size_t(2) << 20), 0u);
  EXPECT_EQ(MemoryManager_MappedBulkBytes(), mappedBefore + (int64_t(4) << 20));
  static_cast<uint8_t*>(a)[(size_t(4) << 20) - 1] = 1;  // the rest of the last huge page
  MemoryManager_GiveBulkBlock(a, size_t(3) << 20);
  EXPECT_EQ(MemoryManager_MappedBulkBytes(), mappedBefore);
  // Given back, it serves the next taker of the same length, not one of another.
  void* other = MemoryManager_TakeBulkBlock(size_t(6) << 20);
  void* again = MemoryManager_TakeBulkBlock(size_t(4) << 20);
  EXPECT_NE(other, a);
  EXPECT_EQ(again, a);
  MemoryManager_GiveBulkBlock(other, size_t(6) << 20);
  MemoryManager_GiveBulkBlock(again, size_t(4) << 20);

  // No more than 256 MB are kept: of nine blocks of 32 MB given back, one at least goes
  // back to the system, and what is mapped in its place reads zero. (Each is touched in
  // its first huge page only.)
  constexpr size_t kBig = size_t(32) << 20;
  std::vector<void*> first, second;
  for (int k = 0; k < 9; ++k) {
    first.push_back(MemoryManager_TakeBulkBlock(kBig));
    ASSERT_NE(first.back(), nullptr);
    *static_cast<uint8_t*>(first.back()) = 0x5A;
  }
  for (void* p : first) MemoryManager_GiveBulkBlock(p, kBig);
  for (int k = 0; k < 9; ++k) second.push_back(MemoryManager_TakeBulkBlock(kBig));
  int kept = 0;
  for (void* p : second) kept += *static_cast<uint8_t*>(p) == 0x5A;
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, 8);
  EXPECT_EQ(MemoryManager_MappedBulkBytes(), mappedBefore + 9 * int64_t(kBig));
  for (void* p : second) MemoryManager_GiveBulkBlock(p, kBig);
#endif
  EXPECT_EQ(MemoryManager_MappedBulkBytes(), mappedBefore);
}

// ---------------------------------------------------------------------------------------
// Standalone pools.

TEST(CBucket, FirstChunkOfTheEightBytePool) {
  CBucket<8, 131072, 0> pool;
  pool.Reset();
  auto* first = static_cast<uint8_t*>(pool.Alloc(false));
  auto* second = static_cast<uint8_t*>(pool.Alloc(false));
  EXPECT_EQ(second, first - 8) << "the highest block comes first";
  EXPECT_EQ(pool.FreeCount(), 16383 - 2);
  EXPECT_EQ(pool.UsedCount(), 2);
  std::vector<void*> rest;
  while (pool.FreeCount() > 0) rest.push_back(pool.Alloc(false));
  EXPECT_EQ(rest.size() + 2, 16383u);
  void* next = pool.Alloc(true);  // the 16384th request grows a second chunk
  EXPECT_EQ(pool.FreeCount(), 16382);
  EXPECT_EQ(*static_cast<uint64_t*>(next), 0u);
  EXPECT_TRUE(pool.CheckFreeList());
  EXPECT_TRUE(pool.Free(first));
  EXPECT_EQ(pool.Alloc(false), first) << "freed blocks are reused first";
  pool.FreeChunks();
  EXPECT_EQ(pool.FreeCount(), 0);
}

TEST(CBucket, StandaloneFreeTakesOnlyItsOwnBlocks) {
  CBucket<64, 4096, 0> pool, other;
  pool.Reset();
  other.Reset();
  auto* a = static_cast<uint8_t*>(pool.Alloc(false));
  void* b = other.Alloc(false);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  // A fresh block is filled with 0x78 after its link word.
  for (int i = 8; i < 64; ++i) EXPECT_EQ(a[i], 0x78) << i;
  static char data[64];
  int used = pool.UsedCount();
  EXPECT_FALSE(pool.Free(b));
  EXPECT_FALSE(pool.Free(data));
  EXPECT_FALSE(pool.Free(a + 8));
  EXPECT_EQ(pool.UsedCount(), used);
  EXPECT_TRUE(pool.Free(a));
  EXPECT_EQ(pool.GetElementSize(), 64);
  EXPECT_EQ(pool.FreeCount(), 4096 / 64 - 1);
  pool.FreeChunks();
  other.FreeChunks();
}

void CorruptAndCheck() {
  DebugConsole = nullptr;  // the report still goes to standard error
  CBucket<32, 4096, 0> pool;
  pool.Reset();
  static char outside[64];
  void** top = static_cast<void**>(pool.Alloc(false));
  pool.Free(top);
  *top = outside;  // written after its free: the free list now leaves the pool
  pool.CheckFreeList();
}

TEST(CBucketDeathTest, CorruptFreeListStopsTheProcess) {
  EXPECT_EXIT(CorruptAndCheck(), testing::ExitedWithCode(3), "Memory pool corrupted");
}

}  // namespace

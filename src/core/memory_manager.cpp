// The memory manager: eight block pools for small requests and the C heap behind a
// 32-byte header for the rest (a large block that fills as it grows moves to a mapping of
// its own, behind the same header; the bulk blocks of record allocators from 2 MB up are
// such mappings without one). Each thread keeps a small cache of free blocks per pool,
// so the common allocation and free take no lock; a pool block is recognised by the
// address map of the pools' chunks, which is read without the lock. The heap blocks,
// the pools' own free lists and the statistics are under one re-entrant lock.
#include "core/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/console.h"
#include "core/mutex.h"
#include "core/sanitizer.h"

namespace {

// ---------------------------------------------------------------------------------------
// Heap block header, directly before every heap block.
struct MemBlockHeader {
  uint32_t reserved;
  uint32_t size;
  uint32_t magic1;
  uint32_t magic2;
  uint8_t untouched[16];
};
static_assert(sizeof(MemBlockHeader) == 32, "the heap header is 32 bytes");
static_assert(uint64_t(kMemoryManagerLargestBlock) + sizeof(MemBlockHeader) + 1 == 0xFFFFFFFFull,
              "the largest block and its header stay below the 32-bit size");

constexpr uint32_t kMagic1 = 0xDEADC0DE;
constexpr uint32_t kMagic2 = 0xBAADB00B;
constexpr uint32_t kAlignedMagic = 0x1234ABCD;
constexpr uint32_t kAlignedOffsetMark = 0x80000000u;
constexpr size_t kChunkHead = 2 * sizeof(void*);  // next-chunk link and owning pool
constexpr uint8_t kChunkFill = 0x78;
// Marks a heap block entry whose block lies in a mapping of the manager's own.
constexpr uintptr_t kMappedEntry = uintptr_t(1) << 32;

MemBlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(block) - sizeof(MemBlockHeader));
}
bool HeaderValid(const MemBlockHeader* h) {
  return h->magic1 == kMagic1 && h->magic2 == kMagic2;
}

// ---------------------------------------------------------------------------------------
// The addresses of the heap blocks and of the aligned blocks inside them that the manager
// handed out. A pointer is only followed to its header when it is listed here, so that a
// stray pointer is reported instead of read or handed to free(). Keys are stored
// inverted so that leak checkers still see unreferenced blocks as leaks.
class AddressTable {
 public:
  bool Insert(void* key, uintptr_t value) {
    if ((count_ + 1) * 2 > capacity_ && !Grow()) return false;
    Place(Encode(key), value);
    ++count_;
    return true;
  }
  bool Find(const void* key, uintptr_t* value) const {
    if (!count_) return false;
    uintptr_t k = Encode(key);
    for (size_t i = Slot(k);; i = (i + 1) & (capacity_ - 1)) {
      if (entries_[i].key == 0) return false;
      if (entries_[i].key == k) {
        if (value) *value = entries_[i].value;
        return true;
      }
    }
  }
  void Erase(const void* key) {
    if (!count_) return;
    uintptr_t k = Encode(key);
    size_t mask = capacity_ - 1;
    size_t i = Slot(k);
    while (entries_[i].key != k) {
      if (entries_[i].key == 0) return;
      i = (i + 1) & mask;
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
      if (entries_[j].key == 0) break;
      size_t home = Slot(entries_[j].key);
      bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        entries_[i] = entries_[j];
        i = j;
      }
    }
    entries_[i] = Entry{0, 0};
    --count_;
  }

 private:
  struct Entry {
    uintptr_t key;
    uintptr_t value;
  };
  static uintptr_t Encode(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }
  size_t Slot(uintptr_t k) const {
    return (size_t)(((uint64_t)(~k >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (capacity_ - 1);
  }
  void Place(uintptr_t k, uintptr_t value) {
    size_t i = Slot(k);
    while (entries_[i].key != 0) i = (i + 1) & (capacity_ - 1);
    entries_[i] = Entry{k, value};
  }
  bool Grow() {
    size_t newCap = capacity_ ? capacity_ * 2 : 256;
    Entry* fresh = static_cast<Entry*>(calloc(newCap, sizeof(Entry)));
    if (!fresh) return false;
    Entry* old = entries_;
    size_t oldCap = capacity_;
    entries_ = fresh;
    capacity_ = newCap;
    for (size_t i = 0; i < oldCap; ++i)
      if (old[i].key) Place(old[i].key, old[i].value);
    free(old);
    return true;
  }

  Entry* entries_ = nullptr;
  size_t capacity_ = 0;
  size_t count_ = 0;
};

// ---------------------------------------------------------------------------------------
// Manager state.
CBucket<8, 131072, 1> g_pool8;
CBucket<16, 262144, 1> g_pool16;
CBucket<32, 262144, 1> g_pool32;
CBucket<64, 524288, 1> g_pool64;
CBucket<128, 524288, 1> g_pool128;
CBucket<256, 1048576, 1> g_pool256;
CBucket<512, 2097152, 1> g_pool512;
CBucket<16384, 262144, 1> g_pool16384;
CBucketBase* const g_pools[8] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,
                                 &g_pool128, &g_pool256, &g_pool512, &g_pool16384};

std::atomic<uint8_t> g_poolSwitch{1};
bool g_poolsCreated = false;
int64_t g_totalBytes = 0;
int64_t g_heapBlocks = 0;
int g_corrupted = 0;
MemoryManager_OutOfMemoryHandler g_oomHandler = nullptr;
uint32_t g_frame = 0;
FILE* g_memoryLog = nullptr;  // no memory log is ever opened

AddressTable g_heapBlocksTable;  // block -> requested size, kMappedEntry when mapped
AddressTable g_alignedTable;     // aligned block -> holding block (inverted)

Mutex& Lock() {
  static Mutex* lock = new Mutex("MemoryManagerMutex");
  return *lock;
}

void Report(const char* format, const void* block) {
  if (DebugConsole) DebugConsole->Output(format, block);
}

// ---------------------------------------------------------------------------------------
// The address map of the manager pools' chunks. Each chunk is aligned to its own size
// rounded up to a power of two (its region), and every 256 KB slot of the region names
// the chunk; a pointer finds its chunk with two loads and no lock. Slots and leaves are
// only ever set (under the lock) and never taken back: the pools keep their chunks for
// the process's life.
constexpr int kSlotShift = 18;
constexpr int kLeafBits = 14;
constexpr int kRootBits = 48 - kSlotShift - kLeafBits;
using Leaf = std::atomic<uintptr_t>;
std::atomic<Leaf*> g_chunkMap[size_t(1) << kRootBits];

uintptr_t RegionBytes(size_t chunkBytes) {
  uintptr_t r = uintptr_t(1) << kSlotShift;
  while (r < chunkBytes) r <<= 1;
  return r;
}

// Under the lock.
bool RegisterChunk(uintptr_t chunk, uintptr_t regionBytes) {
  for (uintptr_t a = chunk; a < chunk + regionBytes; a += uintptr_t(1) << kSlotShift) {
    const uintptr_t slot = a >> kSlotShift;
    std::atomic<Leaf*>& root = g_chunkMap[slot >> kLeafBits];
    Leaf* leaf = root.load(std::memory_order_acquire);
    if (!leaf) {
      leaf = static_cast<Leaf*>(calloc(size_t(1) << kLeafBits, sizeof(Leaf)));
      if (!leaf) return false;
      root.store(leaf, std::memory_order_release);
    }
    leaf[slot & ((uintptr_t(1) << kLeafBits) - 1)].store(chunk, std::memory_order_release);
  }
  return true;
}

// The chunk holding an address, or 0.
uintptr_t FindChunk(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a >> 48) return 0;
  const uintptr_t slot = a >> kSlotShift;
  Leaf* leaf = g_chunkMap[slot >> kLeafBits].load(std::memory_order_acquire);
  if (!leaf) return 0;
  return leaf[slot & ((uintptr_t(1) << kLeafBits) - 1)].load(std::memory_order_acquire);
}

// First block of a chunk and the number of blocks it holds.
uintptr_t FirstBlock(uintptr_t chunk, uint32_t elementSize) {
  return (chunk + kChunkHead + elementSize) & ~(uintptr_t)(elementSize - 1);
}
bool IsBlockStart(uintptr_t chunk, uint32_t elementSize, uint32_t chunkSize, const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t first = FirstBlock(chunk, elementSize);
  uintptr_t end = first + (uintptr_t)(chunkSize / elementSize - 1) * elementSize;
  return a >= first && a < end && ((a - first) & (elementSize - 1)) == 0;
}

// The manager pool block that p starts, or null (p lies in no chunk or inside a block).
CBucketBase* PoolBlockOwner(const void* p) {
  uintptr_t chunk = FindChunk(p);
  if (!chunk) return nullptr;
  // The address map is only read here without the lock; the chunk's head was written
  // before the chunk was entered.
  CBucketBase* pool = reinterpret_cast<CBucketBase* const*>(chunk)[1];
  if (!IsBlockStart(chunk, pool->BlockSize(), pool->ChunkBytes(), p)) return nullptr;
  return pool;
}

void CreatePools() {
  for (CBucketBase* pool : g_pools) pool->Reset();
  g_poolsCreated = true;
}

int PoolIndex(uint32_t size) {
  if (size == 16384) return 7;
  if (size > 512) return -1;
  if (size <= 8) return 0;
  return 32 - __builtin_clz(size - 1) - 3;
}

// ---------------------------------------------------------------------------------------
// Thread caches: per pool a list of free blocks (linked through their first word) that
// only the owning thread touches. A thread takes blocks from a pool in batches and gives
// half back when its list passes the limit; a thread that ends gives all back. The
// counts are atomic only so that the statistics may read them from another thread.
constexpr int kCacheSlots = 8;
// A cache holds a batch of a few hundred small blocks, so that a table built and torn
// down again on each of several threads takes no lock once the caches are filled.
constexpr int32_t kCacheLimit[kCacheSlots] = {512, 512, 512, 512, 256, 128, 64, 4};

struct ThreadCache {
  void* head[kCacheSlots];
  std::atomic<int32_t> count[kCacheSlots];
  ThreadCache* next;  // the list of live caches, under the lock
  bool registered;
  bool retired;  // the thread is ending: blocks go straight to the pools
};
thread_local ThreadCache t_cache{};
ThreadCache* g_caches = nullptr;

// Gives every block of the slot beyond `keep` back to its pool. Under the lock.
void ReturnCached(ThreadCache* c, int slot, int32_t keep) {
  int32_t n = c->count[slot].load(std::memory_order_relaxed);
  while (n > keep) {
    void* b = c->head[slot];
    c->head[slot] = *static_cast<void**>(b);
    g_pools[slot]->Free(b);
    --n;
  }
  c->count[slot].store(n, std::memory_order_relaxed);
}

// Empties the thread's cache when the thread ends.
struct ThreadCacheOwner {
  ~ThreadCacheOwner() {
    MutexLock guard(Lock());
    ThreadCache* c = &t_cache;
    for (int slot = 0; slot < kCacheSlots; ++slot) ReturnCached(c, slot, 0);
    for (ThreadCache** at = &g_caches; *at; at = &(*at)->next) {
      if (*at == c) {
        *at = c->next;
        break;
      }
    }
    c->retired = true;
  }
};
thread_local ThreadCacheOwner t_cacheOwner;

// Under the lock. False once the thread is ending.
bool EnsureRegistered(ThreadCache* c) {
  if (c->retired) return false;
  if (!c->registered) {
    (void)&t_cacheOwner;  // constructs the owner, so that the thread's end empties the cache
    c->next = g_caches;
    g_caches = c;
    c->registered = true;
  }
  return true;
}

// Blocks of a slot held in all caches. Under the lock.
int32_t CachedBlocks(int slot) {
  int32_t n = 0;
  for (ThreadCache* c = g_caches; c; c = c->next)
    n += c->count[slot].load(std::memory_order_relaxed);
  return n;
}

template <typename Pool>
void* TakeBlock(Pool* pool) {
  return pool->Alloc(false);
}

void* PoolTake(int slot) {
  switch (slot) {
    case 0:
      return TakeBlock(&g_pool8);
    case 1:
      return TakeBlock(&g_pool16);
    case 2:
      return TakeBlock(&g_pool32);
    case 3:
      return TakeBlock(&g_pool64);
    case 4:
      return TakeBlock(&g_pool128);
    case 5:
      return TakeBlock(&g_pool256);
    case 6:
      return TakeBlock(&g_pool512);
    default:
      return TakeBlock(&g_pool16384);
  }
}

// The cache of the slot is empty: refills half of it from the pool and returns one
// block, or null when the pool cannot grow.
void* RefillAndTake(int slot) {
  MutexLock guard(Lock());
  if (!g_poolsCreated) CreatePools();
  ThreadCache* c = &t_cache;
  void* first = PoolTake(slot);
  if (!first || !EnsureRegistered(c)) return first;
  int32_t n = c->count[slot].load(std::memory_order_relaxed);
  for (int32_t want = kCacheLimit[slot] / 2; want > 0; --want) {
    void* b = PoolTake(slot);
    if (!b) break;
    *static_cast<void**>(b) = c->head[slot];
    c->head[slot] = b;
    ++n;
  }
  c->count[slot].store(n, std::memory_order_relaxed);
  return first;
}

void* PoolAlloc(uint32_t size, bool clear) {
  if (!g_poolSwitch.load(std::memory_order_relaxed)) return nullptr;
  const int slot = PoolIndex(size);
  if (slot < 0) return nullptr;
  ThreadCache* c = &t_cache;
  void* b = c->head[slot];
  if (b) {
    c->head[slot] = *static_cast<void**>(b);
    c->count[slot].store(c->count[slot].load(std::memory_order_relaxed) - 1,
                         std::memory_order_relaxed);
  } else {
    b = RefillAndTake(slot);
    if (!b) return nullptr;
  }
  if (clear) memset(b, 0, g_pools[slot]->BlockSize());
  return b;
}

void PoolFree(CBucketBase* pool, void* block) {
  const int slot = pool->CacheSlot();
  ThreadCache* c = &t_cache;
  if (slot >= 0 && g_pools[slot] == pool && c->registered && !c->retired) {
    *static_cast<void**>(block) = c->head[slot];
    c->head[slot] = block;
    const int32_t n = c->count[slot].load(std::memory_order_relaxed) + 1;
    c->count[slot].store(n, std::memory_order_relaxed);
    if (n > kCacheLimit[slot]) {
      MutexLock guard(Lock());
      ReturnCached(c, slot, kCacheLimit[slot] / 2);
    }
    return;
  }
  MutexLock guard(Lock());
  if (slot >= 0 && g_pools[slot] == pool && EnsureRegistered(c)) {
    *static_cast<void**>(block) = c->head[slot];
    c->head[slot] = block;
    c->count[slot].store(c->count[slot].load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
    return;
  }
  pool->Free(block);
}

void StampHeader(MemBlockHeader* h, uint32_t size) {
  h->reserved = 0;
  h->size = size;
  h->magic1 = kMagic1;
  h->magic2 = kMagic2;
}

// Under the lock. A block asked for cleared comes from the C library cleared: memory it
// maps fresh for a large block is zero already and is not touched here, so a block that
// fills as it is used (a growing buffer, a grid) takes its pages only as it fills.
void* HeapAlloc(uint32_t size, bool clear) {
  if (size > kMemoryManagerLargestBlock) return nullptr;
  auto* h = static_cast<MemBlockHeader*>(clear ? calloc(1, size + sizeof(MemBlockHeader))
                                               : malloc(size + sizeof(MemBlockHeader)));
  if (!h) return nullptr;
  // A large block is left to the system's own page policy. Asking for huge pages on it
  // made the kernel compact memory at the first touch (where memory is fragmented, most of
  // the cost of a large load's fresh blocks), and a system that gives huge pages to every
  // mapping still does so without the request, with no compaction at the fault.
  StampHeader(h, size);
  void* block = h + 1;
  if (!g_heapBlocksTable.Insert(block, size)) {
    free(h);
    return nullptr;
  }
  g_totalBytes += size;
  ++g_heapBlocks;
  return block;
}

// Zeroes the grown part of a block without touching the pages of it that hold nothing.
// A large block grown by the C library mostly lies on pages it has just mapped, which
// read zero already; writing zeros there would take every page now, long before the
// block fills, and clear it twice (once by the kernel). The whole pages that are in
// memory are cleared as usual; the others are handed back to the kernel, which makes
// them read zero (for a page never touched that costs nothing; a page swapped out is
// dropped). The edges, parts of pages, are cleared.
void ZeroGrownPart(uint8_t* from, size_t n) {
  static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  constexpr size_t kWholePagesFrom = size_t(1) << 18;
  uintptr_t begin = reinterpret_cast<uintptr_t>(from);
  uintptr_t first = (begin + page - 1) & ~(uintptr_t)(page - 1);
  uintptr_t last = (begin + n) & ~(uintptr_t)(page - 1);
  if (n < kWholePagesFrom || last <= first) {
    memset(from, 0, n);
    return;
  }
  memset(from, 0, first - begin);
  memset(reinterpret_cast<void*>(last), 0, begin + n - last);
  // Residency is asked for a window of pages at a time.
  constexpr size_t kWindow = 4096;
  unsigned char resident[kWindow];
  for (uintptr_t at = first; at < last;) {
    const size_t pages = std::min<size_t>(kWindow, (last - at) / page);
    if (mincore(reinterpret_cast<void*>(at), pages * page, resident) != 0) {
      memset(reinterpret_cast<void*>(at), 0, last - at);
      return;
    }
    for (size_t i = 0; i < pages;) {
      const bool inMemory = resident[i] & 1;
      size_t j = i + 1;
      while (j < pages && (resident[j] & 1) == inMemory) ++j;
      void* run = reinterpret_cast<void*>(at + i * page);
      const size_t bytes = (j - i) * page;
      if (inMemory || madvise(run, bytes, MADV_DONTNEED) != 0) memset(run, 0, bytes);
      i = j;
    }
    at += pages * page;
  }
}

// ---------------------------------------------------------------------------------------
// Blocks that fill from start to end as they grow (a growing buffer's own block) move,
// once large, into a mapping of the manager's own: aligned to a huge page, asked to be
// backed by huge pages, and grown by the kernel moving its page tables. Such a block is
// written whole, so a fault that takes 2 MB at once pays (a fresh 4 KB page a fault was
// most of the cost of filling it), and the kernel's fresh pages read zero, so the grown
// part needs no clearing. The bulk blocks of the allocators that cut many records from
// blocks of their own live in such mappings too (a large load's passes over every record
// then miss the TLB rarely). Other blocks stay in the C heap: one the system does not give
// huge pages to at the fault would pay for compaction with little use of the pages.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr uint32_t kMapFrom = 4u << 20;
#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
// The sanitizers watch blocks of the C heap only: every block stays there.
constexpr bool kOwnMappings = false;
#else
constexpr bool kOwnMappings = true;
#endif

// Bytes rounded up to whole huge pages.
size_t HugePageLength(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// The mapping of a heap block of `size` bytes, its header in front.
size_t MappedLength(uint32_t size) {
  return HugePageLength(size + sizeof(MemBlockHeader));
}

// A fresh mapping of length bytes (a multiple of the huge page) aligned to a huge page
// and asked to be backed by huge pages, or null.
void* MapAligned(size_t length) {
  void* p =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t at = (start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
  if (at > start) munmap(p, at - start);
  if (at + length < start + length + kHugePage)
    munmap(reinterpret_cast<void*>(at + length), start + kHugePage - at);
  madvise(reinterpret_cast<void*>(at), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(at);
}

// Grows a mapping where it lies, or moves its pages to a fresh aligned place (the advice
// goes with them). Null, with the mapping as it was, when there is no room.
void* GrowMapping(void* mapping, size_t oldLength, size_t length) {
  if (mremap(mapping, oldLength, length, 0) != MAP_FAILED) return mapping;
  void* place = MapAligned(length);
  if (!place) return nullptr;
  void* moved = mremap(mapping, oldLength, length, MREMAP_MAYMOVE | MREMAP_FIXED, place);
  if (moved == MAP_FAILED) {
    munmap(place, length);
    return nullptr;
  }
  return moved;
}

// Under the lock. Grows a heap block of oldSize bytes to size; the grown part reads zero.
// A C-heap block grows through the C library, which moves the pages of a large block it
// mapped instead of copying them, so a block that doubles as it fills keeps the pages it
// has. A filling block of kMapFrom bytes or more grows in a mapping of its own. Null,
// with the block as it was, when there is no room.
void* HeapGrow(void* block, uintptr_t entry, uint32_t size, bool filling) {
  if (size > kMemoryManagerLargestBlock) return nullptr;
  const uint32_t oldSize = (uint32_t)entry;
  MemBlockHeader* h = HeaderOf(block);
  if (!HeaderValid(h) || h->size != oldSize) {
    Report("MemoryManager_Realloc: the header of block %p has been overwritten\n", block);
    MemoryManager_SetCorrupted();
  }
  MemBlockHeader* grown;
  bool mapped = (entry & kMappedEntry) != 0;
  if (mapped) {
    grown = static_cast<MemBlockHeader*>(GrowMapping(h, MappedLength(oldSize), MappedLength(size)));
  } else if (kOwnMappings && filling && size >= kMapFrom &&
             (grown = static_cast<MemBlockHeader*>(MapAligned(MappedLength(size))))) {
    memcpy(grown + 1, block, oldSize);
    free(h);
    mapped = true;
  } else {
    grown = static_cast<MemBlockHeader*>(realloc(h, size + sizeof(MemBlockHeader)));
  }
  if (!grown) return nullptr;
  StampHeader(grown, size);
  auto* fresh = reinterpret_cast<uint8_t*>(grown + 1);
  // The erased entry frees the slot the new one takes, so this insert never has to grow
  // the table and cannot fail.
  g_heapBlocksTable.Erase(block);
  g_heapBlocksTable.Insert(fresh, size | (mapped ? kMappedEntry : 0));
  g_totalBytes += (int64_t)size - oldSize;
  if (!mapped) {
    ZeroGrownPart(fresh + oldSize, size - oldSize);
  } else if (entry & kMappedEntry) {
    // The pages added are fresh; the old mapping's end past the old size was never handed
    // out, and clearing it (under a huge page) keeps the rule without trusting that.
    const uint32_t oldEnd = uint32_t(MappedLength(oldSize) - sizeof(MemBlockHeader));
    memset(fresh + oldSize, 0, std::min(size, oldEnd) - oldSize);
  }
  return fresh;
}

// A block asked for cleared comes cleared (a pool block zeroed whole).
void* AllocQuiet(uint32_t size, bool clear) {
  if (void* p = PoolAlloc(size, clear)) return p;
  MutexLock guard(Lock());
  return HeapAlloc(size, clear);
}

void ReportOutOfMemory(uint32_t size) {
  MemoryManager_DumpTotal();
  char text[1024];
  snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
           (unsigned long long)size);
  if (OutputConsole) OutputConsole->Output("%s", text);
  MemoryManager_OutOfMemoryHandler handler;
  {
    MutexLock guard(Lock());
    handler = g_oomHandler;
  }
  if (handler) handler(text, 1);
}

enum class Kind { kNone, kPool, kHeap, kAligned };
struct BlockInfo {
  Kind kind = Kind::kNone;
  CBucketBase* pool = nullptr;
  void* holder = nullptr;  // aligned: the heap block holding it
  uint32_t size = 0;       // bytes usable from the block's address
  uintptr_t entry = 0;     // heap: the block's entry in the heap table
};

// Under the lock. Reads no memory that the manager did not hand out.
BlockInfo Classify(void* block) {
  BlockInfo info;
  if (CBucketBase* pool = PoolBlockOwner(block)) {
    info.kind = Kind::kPool;
    info.pool = pool;
    info.size = pool->BlockSize();
    return info;
  }
  uintptr_t v;
  if (g_heapBlocksTable.Find(block, &v)) {
    info.kind = Kind::kHeap;
    info.size = (uint32_t)v;
    info.entry = v;
    return info;
  }
  if (g_alignedTable.Find(block, &v)) {
    void* holder = reinterpret_cast<void*>(~v);
    uintptr_t hv;
    if (!g_heapBlocksTable.Find(holder, &hv)) return info;
    uint32_t offset = (uint32_t)(static_cast<uint8_t*>(block) - static_cast<uint8_t*>(holder));
    info.kind = Kind::kAligned;
    info.holder = holder;
    info.size = (uint32_t)hv - offset;
  }
  return info;
}

// Under the lock. entry: the block's entry in the heap table.
void FreeHeapBlock(void* block, uintptr_t entry) {
  const uint32_t size = (uint32_t)entry;
  MemBlockHeader* h = HeaderOf(block);
  if (!HeaderValid(h) || h->size != size) {
    Report("MemoryManager_Free: the header of block %p has been overwritten\n", block);
    MemoryManager_SetCorrupted();
  }
  g_heapBlocksTable.Erase(block);
  g_totalBytes -= size;
  --g_heapBlocks;
  if (entry & kMappedEntry)
    munmap(h, MappedLength(size));
  else
    free(h);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pools.

void CBucketBase::Reset() {
  m_chunks = nullptr;
  m_freeList = nullptr;
  m_used = 0;
  m_freeCount = 0;
}

void CBucketBase::OnGrow(int, int) {}

void CBucketBase::FreeChunks() {
  for (void* c = m_chunks; c;) {
    void* next = *static_cast<void**>(c);
    free(c);
    c = next;
  }
  Reset();
}

bool CBucketBase::GrowPool(uint32_t elementSize, uint32_t chunkSize, int flag) {
  size_t bytes = (size_t)chunkSize + elementSize + kChunkHead;
  // A manager chunk sits alone in its aligned region of the address map.
  const uintptr_t region = flag ? RegionBytes(bytes) : 0;
  auto* chunk = static_cast<uint8_t*>(flag ? aligned_alloc(region, region) : malloc(bytes));
  if (!chunk) return false;
  memset(chunk + kChunkHead, kChunkFill, bytes - kChunkHead);
  uintptr_t c = reinterpret_cast<uintptr_t>(chunk);
  void** words = reinterpret_cast<void**>(chunk);
  words[1] = nullptr;
  if (flag) {
    words[1] = this;
    if (!RegisterChunk(c, region)) {
      free(chunk);
      return false;
    }
  } else {
    OnGrow((int)chunkSize, (int)elementSize);
  }
  words[0] = m_chunks;
  m_chunks = chunk;
  uintptr_t first = FirstBlock(c, elementSize);
  uint32_t n = chunkSize / elementSize - 1;
  for (uint32_t i = 0; i < n; ++i) {
    void** b = reinterpret_cast<void**>(first + (uintptr_t)i * elementSize);
    *b = m_freeList;
    m_freeList = b;
    ++m_freeCount;
  }
  return true;
}

void* CBucketBase::AllocBlock(bool clear, uint32_t elementSize, uint32_t chunkSize, int flag) {
  if (!m_freeList && !GrowPool(elementSize, chunkSize, flag)) return nullptr;
  void** b = static_cast<void**>(m_freeList);
  m_freeList = *b;
  --m_freeCount;
  ++m_used;
  if (clear) memset(b, 0, elementSize);
  return b;
}

bool CBucketBase::FreeBlock(void* block, uint32_t elementSize, uint32_t chunkSize, int flag) {
  if (!flag) {
    bool inside = false;
    for (void* c = m_chunks; c && !inside; c = *static_cast<void**>(c))
      inside = IsBlockStart(reinterpret_cast<uintptr_t>(c), elementSize, chunkSize, block);
    if (!inside) return false;
  }
  *static_cast<void**>(block) = m_freeList;
  m_freeList = block;
  ++m_freeCount;
  --m_used;
  return true;
}

bool CBucketBase::CheckList(uint32_t elementSize, uint32_t chunkSize) {
  for (void* b = m_freeList; b; b = *static_cast<void**>(b)) {
    bool inside = false;
    for (void* c = m_chunks; c && !inside; c = *static_cast<void**>(c))
      inside = IsBlockStart(reinterpret_cast<uintptr_t>(c), elementSize, chunkSize, b);
    if (!inside) {
      // Nothing may continue on a corrupt pool: report on both channels and stop.
      MemoryManager_SetCorrupted();
      const char* format =
          "Memory pool corrupted: free block %p of the %u-byte pool is not in "
          "the pool\n";
      if (DebugConsole) DebugConsole->Output(format, b, elementSize);
      fprintf(stderr, format, b, elementSize);
      fflush(nullptr);
      _Exit(3);
    }
  }
  return true;
}

int32_t CBucketBase::UsedCount() const {
  if (m_cacheSlot < 0 || g_pools[m_cacheSlot] != this) return m_used;
  MutexLock guard(Lock());
  return m_used - CachedBlocks(m_cacheSlot);
}

int32_t CBucketBase::FreeCount() const {
  if (m_cacheSlot < 0 || g_pools[m_cacheSlot] != this) return m_freeCount;
  MutexLock guard(Lock());
  return m_freeCount + CachedBlocks(m_cacheSlot);
}

CBucketBase* MemoryManager_FindPool(const void* block) {
  uintptr_t chunk = FindChunk(block);
  return chunk ? reinterpret_cast<CBucketBase* const*>(chunk)[1] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Entry points.

void* MemoryManager_Alloc(uint32_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* p = AllocQuiet(size, clear);
  if (!p) {
    ReportOutOfMemory(size);
    return nullptr;
  }
  return p;
}

void* MemoryManager_AllocAligned(uint32_t size, uint32_t alignment, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  if (alignment == 0) alignment = 1;
  uint64_t total = (uint64_t)size + alignment - 1;
  if (total > 0xFFFFFFFFull) return nullptr;
  MutexLock guard(Lock());
  void* start = AllocQuiet((uint32_t)total, false);
  if (!start) return nullptr;
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  uintptr_t a = (s + alignment - 1) & ~(uintptr_t)(alignment - 1);
  if (a != s) {
    // Only heap blocks can differ: a pool block is aligned to its element size.
    if (!g_alignedTable.Insert(reinterpret_cast<void*>(a), ~s)) {
      MemoryManager_Free(start);
      return nullptr;
    }
    uint32_t* words = reinterpret_cast<uint32_t*>(a - 8);
    words[0] = kAlignedMagic;
    words[1] = kAlignedOffsetMark | (uint32_t)(a - s);
  }
  if (clear) memset(reinterpret_cast<void*>(a), 0, size);
  return reinterpret_cast<void*>(a);
}

void MemoryManager_Free(void* block) {
  if (!block) return;
  if (CBucketBase* pool = PoolBlockOwner(block)) {
    PoolFree(pool, block);
    return;
  }
  MutexLock guard(Lock());
  BlockInfo info = Classify(block);
  switch (info.kind) {
    case Kind::kPool:
      PoolFree(info.pool, block);
      return;
    case Kind::kHeap:
      FreeHeapBlock(block, info.entry);
      return;
    case Kind::kAligned: {
      const uint32_t* words = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(block) - 8);
      if (words[0] != kAlignedMagic || (words[1] & kAlignedOffsetMark) == 0) {
        Report("MemoryManager_Free: the header of aligned block %p has been overwritten\n", block);
        MemoryManager_SetCorrupted();
      }
      g_alignedTable.Erase(block);
      uintptr_t entry = 0;
      g_heapBlocksTable.Find(info.holder, &entry);
      FreeHeapBlock(info.holder, entry);
      return;
    }
    case Kind::kNone:
      Report("MemoryManager_Free: block %p was not allocated by the memory manager\n", block);
      return;
  }
}

namespace {
void* Grow(void* block, uint32_t size, const char* file, int line, bool filling) {
  if (!block) return MemoryManager_Alloc(size, file, line, true);
  MutexLock guard(Lock());
  BlockInfo info = Classify(block);
  if (info.kind == Kind::kNone) {
    if (DebugConsole)
      DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
    return nullptr;
  }
  if (size <= info.size) return block;
  if (info.kind == Kind::kHeap) {
    void* grown = HeapGrow(block, info.entry, size, filling);
    if (!grown) ReportOutOfMemory(size);
    return grown;
  }
  void* fresh = MemoryManager_Alloc(size, file, line, true);
  if (!fresh) return nullptr;
  memcpy(fresh, block, info.size);
  MemoryManager_Free(block);
  return fresh;
}
}  // namespace

void* MemoryManager_Realloc(void* block, uint32_t size, const char* file, int line) {
  return Grow(block, size, file, line, false);
}

void* MemoryManager_GrowFilling(void* block, uint32_t size, const char* file, int line) {
  return Grow(block, size, file, line, true);
}

void* MemoryManager_ReallocPtr(void** slot, uint32_t size, const char* file, int line) {
  *slot = MemoryManager_Realloc(*slot, size, file, line);
  return *slot;
}

bool MemoryManager_IsAllocated(void* block) {
  if (!block) return false;
  MutexLock guard(Lock());
  BlockInfo info = Classify(block);
  switch (info.kind) {
    case Kind::kPool:
      return true;
    case Kind::kHeap:
      return HeaderValid(HeaderOf(block));
    case Kind::kAligned:
      return HeaderValid(HeaderOf(info.holder));
    case Kind::kNone:
      return false;
  }
  return false;
}

uint32_t MemoryManager_UsableSize(void* block) {
  if (!block) return 0;
  MutexLock guard(Lock());
  return Classify(block).size;
}

namespace {

// Mapped bulk blocks given back are kept for the next taker of the same length, up to
// kKeptBulkBytes in all: a load after a free (the next load of a pass, a restart) takes
// the pages it had instead of fresh ones that the kernel must fault in and clear again.
struct KeptBulkBlock {
  void* at;
  size_t length;
};
constexpr size_t kKeptBulkBytes = size_t(256) << 20;
std::vector<KeptBulkBlock>& g_keptBulk = *new std::vector<KeptBulkBlock>;  // under Lock()
size_t g_keptBulkBytes = 0;
std::atomic<int64_t> g_mappedBulkBytes{0};  // taken and not given back

}  // namespace

void* MemoryManager_TakeBulkBlock(size_t bytes) {
  if (!kOwnMappings || bytes < kHugePage) return malloc(bytes ? bytes : 1);
  const size_t length = HugePageLength(bytes);
  void* at = nullptr;
  {
    MutexLock guard(Lock());
    for (size_t k = g_keptBulk.size(); k-- > 0 && !at;) {
      if (g_keptBulk[k].length != length) continue;
      at = g_keptBulk[k].at;
      g_keptBulk[k] = g_keptBulk.back();
      g_keptBulk.pop_back();
      g_keptBulkBytes -= length;
    }
  }
  if (!at) at = MapAligned(length);
  if (at) g_mappedBulkBytes.fetch_add(int64_t(length), std::memory_order_relaxed);
  return at;
}

void MemoryManager_GiveBulkBlock(void* block, size_t bytes) {
  if (!block) return;
  if (!kOwnMappings || bytes < kHugePage) {
    free(block);
    return;
  }
  const size_t length = HugePageLength(bytes);
  g_mappedBulkBytes.fetch_sub(int64_t(length), std::memory_order_relaxed);
  {
    MutexLock guard(Lock());
    if (g_keptBulkBytes + length <= kKeptBulkBytes) {
      g_keptBulk.push_back({block, length});
      g_keptBulkBytes += length;
      return;
    }
  }
  munmap(block, length);
}

int64_t MemoryManager_MappedBulkBytes() {
  return g_mappedBulkBytes.load(std::memory_order_relaxed);
}

size_t MemoryManager_NextBulkBlockBytes(size_t last) {
  constexpr size_t kFirst = size_t(64) << 10, kMost = size_t(32) << 20;
  return last < kFirst ? kFirst : std::min(last * 2, kMost);
}

void MemoryManager_DumpTotal() {
  long total;
  {
    MutexLock guard(Lock());
    total = (long)g_totalBytes;
  }
  if (OutputConsole)
    OutputConsole->Output("Total memory used = %ld(0x%08lx) bytes\n", total, (unsigned long)total);
}

int64_t MemoryManager_PoolBytesFree() {
  MutexLock guard(Lock());
  int64_t sum = 0;
  for (CBucketBase* pool : g_pools) sum += (int64_t)pool->FreeCount() * pool->GetElementSize();
  return sum;
}

int64_t MemoryManager_PoolBytesInUse() {
  MutexLock guard(Lock());
  int64_t sum = 0;
  for (CBucketBase* pool : g_pools) sum += (int64_t)pool->UsedCount() * pool->GetElementSize();
  return sum;
}

void MemoryManager_Init() {
  MutexLock guard(Lock());
  g_poolSwitch = 1;
}

void MemoryManager_OnMainLoopStart() {}
void MemoryManager_Shutdown() {}
void MemoryManager_PushTag(const char*) {}
void MemoryManager_PopTag() {}
void MemoryManager_NextFrame() {
  ++g_frame;
}

void MemoryManager_LogEvent(const char* format, ...) {
  if (!g_memoryLog || !format) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fputs(text, g_memoryLog);
}

void MemoryManager_SetCorrupted() {
  if (!g_corrupted) g_corrupted = 1;
}
bool MemoryManager_IsCorrupted() {
  return g_corrupted != 0;
}

MemoryManager_OutOfMemoryHandler MemoryManager_SetOutOfMemoryHandler(
    MemoryManager_OutOfMemoryHandler handler) {
  MutexLock guard(Lock());
  MemoryManager_OutOfMemoryHandler old = g_oomHandler;
  g_oomHandler = handler;
  return old;
}

int64_t MemoryManager_TotalBytes() {
  MutexLock guard(Lock());
  return g_totalBytes;
}
int64_t MemoryManager_HeapBlockCount() {
  MutexLock guard(Lock());
  return g_heapBlocks;
}
void MemoryManager_SetPoolsEnabled(bool on) {
  MutexLock guard(Lock());
  g_poolSwitch = on ? 1 : 0;
}

namespace {
// Runs before the static initialisers of the program allocate.
__attribute__((constructor(101))) void MemoryManager_StartUp() {
  MemoryManager_Init();
  atexit(MemoryManager_Shutdown);
}
}  // namespace

// The memory manager: eight block pools for small requests and the C heap behind a
// 32-byte header for the rest, all under one re-entrant lock.
#include "core/memory_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/mutex.h"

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

constexpr uint32_t kMagic1 = 0xDEADC0DE;
constexpr uint32_t kMagic2 = 0xBAADB00B;
constexpr uint32_t kAlignedMagic = 0x1234ABCD;
constexpr uint32_t kAlignedOffsetMark = 0x80000000u;
constexpr size_t kChunkHead = 2 * sizeof(void*);  // next-chunk link and owning pool
constexpr uint8_t kChunkFill = 0x78;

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

uint8_t g_poolSwitch = 1;
bool g_poolsCreated = false;
int64_t g_totalBytes = 0;
int64_t g_heapBlocks = 0;
int g_corrupted = 0;
MemoryManager_OutOfMemoryHandler g_oomHandler = nullptr;
uint32_t g_frame = 0;
FILE* g_memoryLog = nullptr;  // no memory log is ever opened

// Chunk ranges as one sorted sequence first0, last0, first1, last1, ...
uintptr_t* g_ranges = nullptr;
int g_rangeCount = 0;     // pairs
int g_rangeCapacity = 0;  // pairs

AddressTable g_heapBlocksTable;  // block -> requested size
AddressTable g_alignedTable;     // aligned block -> holding block (inverted)

Mutex& Lock() {
  static Mutex* lock = new Mutex("MemoryManagerMutex");
  return *lock;
}

void Report(const char* format, const void* block) {
  if (DebugConsole) DebugConsole->Output(format, block);
}

bool RegisterRange(uintptr_t first, uintptr_t last) {
  if (g_rangeCount + 1 >= g_rangeCapacity) {
    int cap = g_rangeCapacity >= 16 ? g_rangeCapacity * 3 / 2 : 16;
    void* grown = realloc(g_ranges, sizeof(uintptr_t) * 2 * (size_t)cap);
    if (!grown) return false;
    g_ranges = static_cast<uintptr_t*>(grown);
    g_rangeCapacity = cap;
  }
  int at = 0;
  while (at < g_rangeCount && g_ranges[2 * at] <= first) ++at;
  memmove(g_ranges + 2 * (at + 1), g_ranges + 2 * at, sizeof(uintptr_t) * 2 * (g_rangeCount - at));
  g_ranges[2 * at] = first;
  g_ranges[2 * at + 1] = last;
  ++g_rangeCount;
  return true;
}

// The chunk holding an address, or 0.
uintptr_t FindChunk(const void* p) {
  if (!g_rangeCount) return 0;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t* end = g_ranges + 2 * g_rangeCount;
  uintptr_t* at = std::lower_bound(g_ranges, end, a);
  if (at == end || ((at - g_ranges) & 1) == 0) return 0;
  return at[-1];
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
  CBucketBase* pool = reinterpret_cast<CBucketBase* const*>(chunk)[1];
  if (!IsBlockStart(chunk, pool->BlockSize(), pool->ChunkBytes(), p)) return nullptr;
  return pool;
}

void CreatePools() {
  g_ranges = static_cast<uintptr_t*>(malloc(sizeof(uintptr_t) * 2 * 16));
  g_rangeCapacity = g_ranges ? 16 : 0;
  g_rangeCount = 0;
  for (CBucketBase* pool : g_pools) pool->Reset();
  g_poolsCreated = true;
}

int PoolIndex(uint32_t size) {
  if (size == 16384) return 7;
  if (size > 512) return -1;
  if (size <= 8) return 0;
  return 32 - __builtin_clz(size - 1) - 3;
}

// Under the lock.
void* PoolAlloc(uint32_t size, bool clear) {
  if (!g_poolSwitch) return nullptr;
  if (!g_poolsCreated) CreatePools();
  int i = PoolIndex(size);
  if (i < 0) return nullptr;
  switch (i) {
    case 0:
      return g_pool8.Alloc(clear);
    case 1:
      return g_pool16.Alloc(clear);
    case 2:
      return g_pool32.Alloc(clear);
    case 3:
      return g_pool64.Alloc(clear);
    case 4:
      return g_pool128.Alloc(clear);
    case 5:
      return g_pool256.Alloc(clear);
    case 6:
      return g_pool512.Alloc(clear);
    default:
      return g_pool16384.Alloc(clear);
  }
}

// Under the lock.
void* HeapAlloc(uint32_t size) {
  if ((uint64_t)size + sizeof(MemBlockHeader) >= 0xFFFFFFFFull) return nullptr;
  auto* h = static_cast<MemBlockHeader*>(malloc(size + sizeof(MemBlockHeader)));
  if (!h) return nullptr;
  h->reserved = 0;
  h->size = size;
  h->magic1 = kMagic1;
  h->magic2 = kMagic2;
  void* block = h + 1;
  if (!g_heapBlocksTable.Insert(block, size)) {
    free(h);
    return nullptr;
  }
  g_totalBytes += size;
  ++g_heapBlocks;
  return block;
}

// A pool block asked for cleared is zeroed whole; a heap block is cleared by the caller.
void* AllocQuiet(uint32_t size, bool clear) {
  MutexLock guard(Lock());
  void* p = PoolAlloc(size, clear);
  return p ? p : HeapAlloc(size);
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

// Under the lock.
void FreeHeapBlock(void* block, uint32_t size) {
  MemBlockHeader* h = HeaderOf(block);
  if (!HeaderValid(h) || h->size != size) {
    Report("MemoryManager_Free: the header of block %p has been overwritten\n", block);
    MemoryManager_SetCorrupted();
  }
  g_heapBlocksTable.Erase(block);
  g_totalBytes -= size;
  --g_heapBlocks;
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
  auto* chunk = static_cast<uint8_t*>(malloc(bytes));
  if (!chunk) return false;
  memset(chunk + kChunkHead, kChunkFill, bytes - kChunkHead);
  uintptr_t c = reinterpret_cast<uintptr_t>(chunk);
  void** words = reinterpret_cast<void**>(chunk);
  words[1] = nullptr;
  if (flag) {
    if (!RegisterRange(c, c + bytes - 1)) {
      free(chunk);
      return false;
    }
    words[1] = this;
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

CBucketBase* MemoryManager_FindPool(const void* block) {
  MutexLock guard(Lock());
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
  if (clear) memset(p, 0, size);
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
  MutexLock guard(Lock());
  BlockInfo info = Classify(block);
  switch (info.kind) {
    case Kind::kPool:
      info.pool->Free(block);
      return;
    case Kind::kHeap:
      FreeHeapBlock(block, info.size);
      return;
    case Kind::kAligned: {
      const uint32_t* words = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(block) - 8);
      if (words[0] != kAlignedMagic || (words[1] & kAlignedOffsetMark) == 0) {
        Report("MemoryManager_Free: the header of aligned block %p has been overwritten\n", block);
        MemoryManager_SetCorrupted();
      }
      g_alignedTable.Erase(block);
      uintptr_t size = 0;
      g_heapBlocksTable.Find(info.holder, &size);
      FreeHeapBlock(info.holder, (uint32_t)size);
      return;
    }
    case Kind::kNone:
      Report("MemoryManager_Free: block %p was not allocated by the memory manager\n", block);
      return;
  }
}

void* MemoryManager_Realloc(void* block, uint32_t size, const char* file, int line) {
  if (!block) return MemoryManager_Alloc(size, file, line, true);
  MutexLock guard(Lock());
  BlockInfo info = Classify(block);
  if (info.kind == Kind::kNone) {
    if (DebugConsole)
      DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
    return nullptr;
  }
  if (size <= info.size) return block;
  void* fresh = MemoryManager_Alloc(size, file, line, true);
  if (!fresh) return nullptr;
  memcpy(fresh, block, info.size);
  MemoryManager_Free(block);
  return fresh;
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

// The runner's memory manager: every buffer, array, table and text goes through it
// with the caller's source file and line. Small requests come from size-class pools,
// larger ones from the C heap behind a checked header (blocks of 4 MB and more, and a
// large block that fills as it grows, from mappings of the manager's own).
#pragma once
#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(uint32_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocAligned(uint32_t size, uint32_t alignment, const char* file, int line,
                                 bool clear);
void MemoryManager_Free(void* block);
void* MemoryManager_Realloc(void* block, uint32_t size, const char* file, int line);
void* MemoryManager_ReallocPtr(void** slot, uint32_t size, const char* file, int line);
// Realloc for a block that is written from start to end as it grows (a growing buffer's
// own block): once large it is backed by huge pages where the system gives them.
void* MemoryManager_GrowFilling(void* block, uint32_t size, const char* file, int line);
bool MemoryManager_IsAllocated(void* block);
// Bytes usable from a block the manager handed out (what a grow keeps), or 0.
uint32_t MemoryManager_UsableSize(void* block);

// Blocks for the allocators that cut many records from blocks of their own (a load makes
// hundreds of thousands): below 2 MB from the C heap, from 2 MB up a mapping of the
// manager's own backed by huge pages where the system gives them (one given back is kept
// for the next taker of its size, up to 256 MB in all). Aligned to 16, what it holds
// unset, not counted in the manager's totals; null when there is no memory. Each goes
// back with the size it was taken with.
void* MemoryManager_TakeBulkBlock(size_t bytes);
void MemoryManager_GiveBulkBlock(void* block, size_t bytes);
// The bytes of the bulk blocks in mappings of the manager's own that are taken now (those
// below 2 MB are the C heap's).
int64_t MemoryManager_MappedBulkBytes();
// The size of such an allocator's next block after one of `last` bytes (0 for the first):
// each twice the last, from 64 KB up to 32 MB, so that a small game takes little and a
// large load fills huge pages.
size_t MemoryManager_NextBulkBlockBytes(size_t last);

// The largest block one allocation can hand out: the heap block's header and its 32-bit size
// leave no room for more.
inline constexpr uint32_t kMemoryManagerLargestBlock = 0xFFFFFFFFu - 33;

#define KV_ALLOC(size) MemoryManager_Alloc((uint32_t)(size), __FILE__, __LINE__, false)
#define KV_ALLOC_ZERO(size) MemoryManager_Alloc((uint32_t)(size), __FILE__, __LINE__, true)
#define KV_REALLOC(block, size) MemoryManager_Realloc((block), (uint32_t)(size), __FILE__, __LINE__)
#define KV_FREE(block) MemoryManager_Free(block)

// Writes "Total memory used = ..." with the running total of heap bytes to the output
// console.
void MemoryManager_DumpTotal();
// Bytes held in the manager's pool chunks but not handed out.
int64_t MemoryManager_PoolBytesFree();
// Bytes of the manager's pool blocks handed out and not yet given back.
int64_t MemoryManager_PoolBytesInUse();
// Turns the pools on and creates the lock the first time. Runs from a start-up hook
// before any static initialiser allocates; the runner's start-up may call it again.
void MemoryManager_Init();

// Hooks the rest of the system calls; they have no effect.
void MemoryManager_OnMainLoopStart();
void MemoryManager_Shutdown();
void MemoryManager_PushTag(const char* tag);
void MemoryManager_PopTag();
// Counts frames (nothing reads the count).
void MemoryManager_NextFrame();
// Writes an event line to the memory log when one is open (none is opened).
void MemoryManager_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MemoryManager_SetCorrupted();
bool MemoryManager_IsCorrupted();

// Called with the failure text and 1 when an allocation cannot be met. The runner's
// start-up installs one that raises a runtime error; until then a failed allocation
// returns null after its report. Returns the previous handler.
using MemoryManager_OutOfMemoryHandler = void (*)(const char* text, int code);
MemoryManager_OutOfMemoryHandler MemoryManager_SetOutOfMemoryHandler(
    MemoryManager_OutOfMemoryHandler handler);

// Statistics: heap bytes handed out (without headers) and the number of heap blocks.
int64_t MemoryManager_TotalBytes();
int64_t MemoryManager_HeapBlockCount();
// Turns the pools on or off (off sends every new request to the heap).
void MemoryManager_SetPoolsEnabled(bool on);

// ---------------------------------------------------------------------------------------
// Pools of equal blocks. A chunk is one C-heap allocation: a link to the next chunk, the
// owning pool (manager pools only), then chunk size / element size - 1 blocks aligned to
// the element size. A free block's first word links to the next free block.
//
// Flag 1: the manager's own pools; their chunks are entered in an address map so that a
// pointer finds its pool by address, and Free trusts the caller. Flag 0: standalone pools that
// their users serialise; Free only takes blocks that lie in one of the pool's chunks.
class CBucketBase {
 public:
  virtual void Reset();
  // Walks the free list; an entry outside every chunk marks the heap corrupt and stops
  // the process. Returns true when the list is sound.
  virtual bool CheckFreeList() = 0;
  virtual int GetElementSize() = 0;
  // Takes a block back; true when it did.
  virtual bool Free(void* block) = 0;

  // Called for every new chunk of a standalone pool; does nothing.
  static void OnGrow(int chunkSize, int elementSize);

  // Returns every chunk to the C heap and empties the pool: for standalone pools whose
  // blocks are all dead (the manager's pools keep their chunks for the process's life).
  void FreeChunks();

  // Blocks handed out and blocks free. For the manager's pools the free blocks include
  // those the threads' caches hold (the sum is taken under the lock when asked).
  int32_t UsedCount() const;
  int32_t FreeCount() const;
  uint32_t BlockSize() const { return m_elementSize; }
  uint32_t ChunkBytes() const { return m_chunkSize; }

 protected:
  constexpr CBucketBase(uint32_t elementSize, uint32_t chunkSize, int cacheSlot)
      : m_elementSize(elementSize), m_chunkSize(chunkSize), m_cacheSlot(cacheSlot) {}
  ~CBucketBase() = default;

  void* AllocBlock(bool clear, uint32_t elementSize, uint32_t chunkSize, int flag);
  bool GrowPool(uint32_t elementSize, uint32_t chunkSize, int flag);
  bool FreeBlock(void* block, uint32_t elementSize, uint32_t chunkSize, int flag);
  bool CheckList(uint32_t elementSize, uint32_t chunkSize);

  void* m_chunks = nullptr;
  void* m_freeList = nullptr;
  int32_t m_used = 0;
  int32_t m_freeCount = 0;
  uint32_t m_elementSize;
  uint32_t m_chunkSize;
  // The manager's pools: the slot of their size in each thread's cache; -1 otherwise.
  int m_cacheSlot;

 public:
  int CacheSlot() const { return m_cacheSlot; }
};

// The thread-cache slot of a manager pool's element size (8 ... 512, then 16384).
constexpr int MemoryManager_CacheSlotOf(uint32_t elementSize) {
  return elementSize == 16384 ? 7 : __builtin_ctz(elementSize) - 3;
}

template <uint32_t ElementSize, uint32_t ChunkSize, int Flag>
class CBucket final : public CBucketBase {
  static_assert((ElementSize & (ElementSize - 1)) == 0 && ElementSize >= sizeof(void*),
                "element size must be a power of two of at least a pointer");
  static_assert(ChunkSize / ElementSize >= 2, "a chunk must hold at least one block");

 public:
  constexpr CBucket()
      : CBucketBase(ElementSize, ChunkSize, Flag ? MemoryManager_CacheSlotOf(ElementSize) : -1) {}
  bool CheckFreeList() override { return CheckList(ElementSize, ChunkSize); }
  int GetElementSize() override { return (int)ElementSize; }
  bool Free(void* block) override { return FreeBlock(block, ElementSize, ChunkSize, Flag); }
  void* Alloc(bool clear) { return AllocBlock(clear, ElementSize, ChunkSize, Flag); }
  bool Grow() { return GrowPool(ElementSize, ChunkSize, Flag); }
};

// The two standalone pools of the script runtime (their owners create the instances).
using CBucketInterpreterStack = CBucket<32768, 1048576, 0>;
using CBucketValueCells = CBucket<16, 1048576, 0>;

// The manager pool that owns an address, or null.
CBucketBase* MemoryManager_FindPool(const void* block);

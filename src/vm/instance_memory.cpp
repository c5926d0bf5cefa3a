// The memory of instances: blocks of 2 MB that the kernel is asked to back with huge
// pages, cut into cache-line-aligned records handed out lowest address first.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "core/sanitizer.h"
#include "vm/instance.h"

namespace {

#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
// The sanitizers watch each record on its own.
constexpr bool kInstanceBlocks = false;
#else
constexpr bool kInstanceBlocks = true;
#endif

// The fields the frame's passes read fill whole lines (vm/instance.h), the two lines of
// one aligned 128-byte block: the memory system often fetches a block's two lines together,
// and the line that comes along with a walk's is then one another walk reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CInstance, roomNext) == 192 && offsetof(CInstance, sprite_index) + 4 <= 256,
              "the walks of the depth order read line 3 only");
static_assert(offsetof(CInstance, passSerial) == 256 &&
                  offsetof(CInstance, objectNodes) + sizeof(CInstance::objectNodes[0]) <= 320,
              "the walks of an object's instances read line 4 only");
#pragma GCC diagnostic pop

constexpr size_t kBlockBytes = size_t(2) << 20;
constexpr size_t kRecordBytes = (sizeof(CInstance) + 127) & ~size_t(127);
// Creation writes every line of a record: what few instances use stays in their extras.
static_assert(kRecordBytes <= 640, "a record spans at most ten lines");

// A block's head: which of its records are free (a set bit), how many, and the block's
// place in the list. The records follow it.
struct BlockHead {
  static constexpr size_t kWords = kBlockBytes / kRecordBytes / 64 + 1;
  uint64_t freeBits[kWords];
  uint32_t freeCount;
  uint32_t index;
  uint32_t firstWord;  // no word before this one has a free record
};
// Records start a line past a 128-byte boundary, so that lines 3 and 4 share a block.
constexpr size_t kHeadBytes = ((sizeof(BlockHead) + 127) & ~size_t(127)) + 64;
static_assert((kHeadBytes + 192) % 128 == 0, "lines 3 and 4 of every record share a block");
constexpr uint32_t kRecordsPerBlock = uint32_t((kBlockBytes - kHeadBytes) / kRecordBytes);
static_assert(kRecordsPerBlock > 0 && kRecordsPerBlock <= BlockHead::kWords * 64,
              "a block holds its records' bits");

// Every record is handed out lowest block first, lowest place in it first: after many
// instances go, the next ones are made side by side in the order they are created, as
// the frame's walks over an object's instances meet them. Blocks are kept for the
// process's life: instances come and go with every room.
struct InstanceBlocks {
  std::mutex lock;
  std::vector<BlockHead*> blocks;
  size_t firstFree = 0;  // no block before this one has a free record

  void* Take() {
    std::lock_guard<std::mutex> guard(lock);
    while (firstFree < blocks.size() && blocks[firstFree]->freeCount == 0) ++firstFree;
    if (firstFree == blocks.size() && !Grow()) throw std::bad_alloc();
    BlockHead* head = blocks[firstFree];
    size_t w = head->firstWord;
    while (head->freeBits[w] == 0) ++w;
    head->firstWord = uint32_t(w);
    const int bit = __builtin_ctzll(head->freeBits[w]);
    head->freeBits[w] &= head->freeBits[w] - 1;
    --head->freeCount;
    return reinterpret_cast<uint8_t*>(head) + kHeadBytes + (w * 64 + size_t(bit)) * kRecordBytes;
  }

  void Give(void* p) {
    std::lock_guard<std::mutex> guard(lock);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto* head = reinterpret_cast<BlockHead*>(at & ~uintptr_t(kBlockBytes - 1));
    const size_t n = (at - reinterpret_cast<uintptr_t>(head) - kHeadBytes) / kRecordBytes;
    head->freeBits[n / 64] |= uint64_t(1) << (n % 64);
    ++head->freeCount;
    if (n / 64 < head->firstWord) head->firstWord = uint32_t(n / 64);
    if (head->index < firstFree) firstFree = head->index;
  }

  // A record's place: its block's bits, one word after another, then its bit.
  static size_t Place(const void* record) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(record);
    const auto* head = reinterpret_cast<const BlockHead*>(at & ~uintptr_t(kBlockBytes - 1));
    const size_t n = (at - reinterpret_cast<uintptr_t>(head) - kHeadBytes) / kRecordBytes;
    return head->index * BlockHead::kWords * 64 + n;
  }

  size_t Places() {
    std::lock_guard<std::mutex> guard(lock);
    return blocks.size() * BlockHead::kWords * 64;
  }

  // Sorts records of these blocks by address: a bit for each record marked, then the
  // marked bits read back block by block. `marks` is kept zeroed between calls. With
  // `places`, each record's place before the sort is noted by its record's number and
  // written beside it after.
  void Order(CInstance** records, size_t count, uint32_t* places) {
    std::lock_guard<std::mutex> guard(lock);
    marks.resize(blocks.size() * BlockHead::kWords);
    if (places) placeOf.resize(marks.size() * 64);
    for (size_t k = 0; k < count; ++k) {
      const size_t place = Place(records[k]);
      marks[place / 64] |= uint64_t(1) << (place % 64);
      if (places) placeOf[place] = uint32_t(k);
    }
    size_t out = 0;
    for (size_t w = 0; w < marks.size() && out < count; ++w) {
      uint64_t bits = marks[w];
      if (!bits) continue;
      marks[w] = 0;
      auto* first = reinterpret_cast<uint8_t*>(blocks[w / BlockHead::kWords]) + kHeadBytes +
                    (w % BlockHead::kWords) * 64 * kRecordBytes;
      for (; bits; bits &= bits - 1) {
        const size_t bit = size_t(__builtin_ctzll(bits));
        if (places) places[out] = placeOf[w * 64 + bit];
        records[out++] = reinterpret_cast<CInstance*>(first + bit * kRecordBytes);
      }
    }
  }

  std::vector<uint64_t> marks;
  std::vector<uint32_t> placeOf;

  // A block on a huge-page boundary (twice the size is mapped, the ends unmapped).
  bool Grow() {
    void* at =
        mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t aligned = (start + kBlockBytes - 1) & ~uintptr_t(kBlockBytes - 1);
    if (aligned > start) munmap(at, aligned - start);
    const uintptr_t tail = start + 2 * kBlockBytes - (aligned + kBlockBytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kBlockBytes), tail);
    madvise(reinterpret_cast<void*>(aligned), kBlockBytes, MADV_HUGEPAGE);
    auto* head = reinterpret_cast<BlockHead*>(aligned);
    for (size_t w = 0; w < BlockHead::kWords; ++w) {
      const size_t first = w * 64;
      const size_t bits =
          first >= kRecordsPerBlock ? 0 : std::min<size_t>(64, kRecordsPerBlock - first);
      head->freeBits[w] = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    }
    head->freeCount = kRecordsPerBlock;
    head->index = uint32_t(blocks.size());
    head->firstWord = 0;
    blocks.push_back(head);
    return true;
  }
};

// Never destroyed: instances may still be freed while the program's statics go.
InstanceBlocks& Blocks() {
  static InstanceBlocks* blocks = new InstanceBlocks;
  return *blocks;
}

}  // namespace

void* CInstance::operator new(size_t size) {
  // A record of another size (a class deriving from this one) takes the common heap.
  if (!kInstanceBlocks || size != sizeof(CInstance)) return ::operator new(size);
  return Blocks().Take();
}

bool Instance_OrderByMemory(CInstance** instances, size_t count, uint32_t* places) {
  if (!kInstanceBlocks) return false;
  Blocks().Order(instances, count, places);
  return true;
}

size_t Instance_RecordPlace(const CInstance* instance) {
  return InstanceBlocks::Place(instance);
}

size_t Instance_RecordPlaces() {
  return kInstanceBlocks ? Blocks().Places() : 0;
}

void CInstance::operator delete(void* p, size_t size) {
  if (!p) return;
  if (!kInstanceBlocks || size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  Blocks().Give(p);
}

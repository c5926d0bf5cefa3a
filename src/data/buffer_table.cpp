// The buffer table: buffers by script index, made, looked up and freed.
#include "data/buffer_table.h"

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/mutex.h"
#include "data/buffer.h"
#include "data/slot_marks.h"
#include "vm/runtime_error.h"

Mutex g_BufferAllocMutex;

namespace {

// Marks a slot that is reserved but not yet filled.
IBuffer* const kBufferReservedSlot = reinterpret_cast<IBuffer*>(uintptr_t(1));

IBuffer** g_BufferSlots = nullptr;
int32_t g_BufferSlotCount = 0;
// Arrays replaced by growth stay readable, because lookups on another thread take no
// lock; they are released at shutdown. The list itself is never destroyed, so that what
// it holds stays reachable, not leaked, when the process ends without that shutdown.
std::vector<IBuffer**>& g_RetiredSlotArrays = *new std::vector<IBuffer**>;
// The empty slots, so that a new buffer finds the lowest in a few words however many are
// live: every slot emptied goes through BufStoreSlot, which marks it.
SlotMarks g_BufferFreeSlots;

}  // namespace

int32_t Buffer_AllocSlot() {
  MutexLock lock(g_BufferAllocMutex);
  for (int32_t i = g_BufferFreeSlots.LowestMarked(); i >= 0 && i < g_BufferSlotCount;
       i = g_BufferFreeSlots.LowestMarked()) {
    g_BufferFreeSlots.Unmark(i);
    if (!g_BufferSlots[i]) {
      g_BufferSlots[i] = kBufferReservedSlot;
      return i;
    }
  }
  int32_t old = g_BufferSlotCount;
  int32_t grown = old == 0 ? 32 : old * 2;
  IBuffer** slots = static_cast<IBuffer**>(KV_ALLOC_ZERO(sizeof(IBuffer*) * size_t(grown)));
  if (old) memcpy(slots, g_BufferSlots, sizeof(IBuffer*) * size_t(old));
  slots[old] = kBufferReservedSlot;
  // No slot below the old count was free, or the marks would have named it.
  g_BufferFreeSlots.Resize(grown);
  for (int32_t i = old + 1; i < grown; ++i) g_BufferFreeSlots.Mark(i);
  if (g_BufferSlots) g_RetiredSlotArrays.push_back(g_BufferSlots);
  __atomic_store_n(&g_BufferSlots, slots, __ATOMIC_RELEASE);
  __atomic_store_n(&g_BufferSlotCount, grown, __ATOMIC_RELEASE);
  return old;
}

namespace {

void BufStoreSlot(int32_t index, IBuffer* buffer) {
  MutexLock lock(g_BufferAllocMutex);
  g_BufferSlots[index] = buffer;
  if (!buffer) g_BufferFreeSlots.Mark(index);
}

}  // namespace

int32_t Buffer_Adopt(IBuffer* buffer) {
  int32_t index = Buffer_AllocSlot();
  BufStoreSlot(index, buffer);
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  int32_t index = Buffer_AllocSlot();
  IBuffer* buffer = nullptr;
  switch (kind) {
    case buffer_fixed:
    case buffer_grow:
    case buffer_wrap:
    case buffer_vbuffer:
      buffer = new Buffer_Standard(size, kind, alignment);
      break;
    case buffer_fast:
      buffer = new Buffer_Fast(size, kind, alignment);
      break;
    default:
      BufStoreSlot(index, nullptr);
      VM_ThrowError(
          "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
          "buffer_fast, buffer_vbuffer");
  }
  BufStoreSlot(index, buffer);
  return index;
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind,
                                int32_t alignment) {
  if (size < 0) size = 0;
  int32_t index = Buffer_AllocSlot();
  IBuffer* buffer;
  if (kind == buffer_fast) {
    buffer = new Buffer_Fast(size, kind, alignment);
    buffer->WriteBlock(buffer_u8, memory, size);
    // The copy was taken, so memory handed over with the call is done with.
    if (owns) KV_FREE(memory);
  } else {
    buffer = new Buffer_Standard();
    buffer->WrapMemory(memory, size, kind, alignment, owns);
  }
  buffer->usedSize = size;
  BufStoreSlot(index, buffer);
  return index;
}

IBuffer* Buffer_Get(int32_t index) {
  IBuffer** slots = __atomic_load_n(&g_BufferSlots, __ATOMIC_ACQUIRE);
  int32_t count = __atomic_load_n(&g_BufferSlotCount, __ATOMIC_ACQUIRE);
  if (index < 0 || index >= count || !slots) return nullptr;
  IBuffer* b = slots[index];
  return b == kBufferReservedSlot ? nullptr : b;
}

void Buffer_Free(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  // The slot is emptied under the lock so that a growth copying the table on another
  // thread cannot bring the deleted buffer back.
  BufStoreSlot(index, nullptr);
  delete b;
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_BufferSlotCount; ++i) Buffer_Free(i);
  for (IBuffer** old : g_RetiredSlotArrays) KV_FREE(old);
  g_RetiredSlotArrays.clear();
}

int32_t Buffer_CountUsed() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_BufferSlotCount; ++i) n += Buffer_Get(i) ? 1 : 0;
  return n;
}

int32_t Buffer_SlotCount() {
  return g_BufferSlotCount;
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value) {
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index %d", index);
  return b->Write(type, value);
}

int32_t Buffer_WriteBlockByIndex(int32_t index, const void* source, int32_t length) {
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index %d", index);
  return b->WriteBlock(buffer_u8, source, length);
}

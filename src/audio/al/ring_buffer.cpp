// The byte ring between the capture thread and the main thread.
#include "audio/al/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory_manager.h"

namespace kval {

// Copies bytes into and out of a circular block under one mutex. A transfer is cut to what is held
// or free and split in two where it meets the end of the block. A capacity of zero becomes one,
// which gives a ring that stays empty.
RingBuffer::RingBuffer(uint32_t capacity)
    : data_(static_cast<uint8_t*>(
          MemoryManager_Alloc(capacity ? capacity : 1, "RingBuffer", __LINE__, true))),
      capacity_(capacity ? capacity : 1) {}

RingBuffer::~RingBuffer() {
  MemoryManager_Free(data_);
}

uint32_t RingBuffer::Available() {
  MutexLock lock(mutex_);
  return (write_ - read_ + capacity_) % capacity_;
}

uint32_t RingBuffer::Read(void* dest, uint32_t n) {
  // Counted before the lock is taken: only the reader moves read_, so a Write in between can only
  // raise the count.
  uint32_t m = std::min(Available(), n);
  MutexLock lock(mutex_);
  if (!data_ || !dest) return 0;
  uint32_t first = std::min(m, capacity_ - read_);
  memcpy(dest, data_ + read_, first);
  memcpy(static_cast<uint8_t*>(dest) + first, data_, m - first);
  read_ = (read_ + m) % capacity_;
  return m;
}

uint32_t RingBuffer::Write(const void* src, uint32_t n) {
  MutexLock lock(mutex_);
  if (!data_ || !src) return 0;
  // With capacity 8, read_ 2 and write_ 6, four bytes are held and three are free.
  uint32_t freeBytes = (read_ - write_ - 1 + capacity_) % capacity_;
  uint32_t m = std::min(freeBytes, n);
  uint32_t first = std::min(m, capacity_ - write_);
  memcpy(data_ + write_, src, first);
  memcpy(data_, static_cast<const uint8_t*>(src) + first, m - first);
  write_ = (write_ + m) % capacity_;
  return m;
}

}  // namespace kval

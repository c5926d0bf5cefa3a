// A byte ring between the capture thread (writer) and the main thread (reader). One byte
// always stays free, so it holds at most capacity - 1 bytes.
#pragma once
#include <cstdint>

#include "core/mutex.h"

namespace kval {

class RingBuffer {
 public:
  explicit RingBuffer(uint32_t capacity);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  uint32_t Available();
  uint32_t Read(void* dest, uint32_t n);
  uint32_t Write(const void* src, uint32_t n);

 private:
  Mutex mutex_{"VXRingBufferMutex"};
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

}  // namespace kval

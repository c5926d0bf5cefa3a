// The blocks of an allocator that cuts many records from blocks of its own (a load makes
// hundreds of thousands): the memory manager's bulk blocks, each twice the last.
#pragma once
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/memory_manager.h"

class BulkBlockList {
 public:
  BulkBlockList() = default;
  ~BulkBlockList() { Release(); }
  BulkBlockList(const BulkBlockList&) = delete;
  BulkBlockList& operator=(const BulkBlockList&) = delete;
  BulkBlockList(BulkBlockList&& other) noexcept : blocks_(std::move(other.blocks_)) {}
  BulkBlockList& operator=(BulkBlockList&& other) noexcept {
    std::swap(blocks_, other.blocks_);
    return *this;
  }

  // A new block of the next size, or of `atLeast` bytes when that is more; its size in
  // *bytes. Throws std::bad_alloc when there is no memory.
  void* Add(size_t atLeast, size_t* bytes) {
    size_t size = MemoryManager_NextBulkBlockBytes(blocks_.empty() ? 0 : blocks_.back().bytes);
    if (size < atLeast) size = atLeast;
    void* at = MemoryManager_TakeBulkBlock(size);
    if (!at) throw std::bad_alloc();
    blocks_.push_back({at, size});
    *bytes = size;
    return at;
  }
  // Gives every block back.
  void Release() {
    for (const Block& b : blocks_) MemoryManager_GiveBulkBlock(b.at, b.bytes);
    blocks_.clear();
  }

 private:
  struct Block {
    void* at;
    size_t bytes;
  };
  std::vector<Block> blocks_;
};

// Growable list of item pointers, doubling its capacity when full.
#pragma once
#include <cstdint>

#include "core/carray.h"
#include "core/memory_manager.h"

template <typename T>
class List {
 public:
  static constexpr int32_t kInitialCapacity = 32;

  List()
      : items(static_cast<T**>(
            MemoryManager_Alloc(kInitialCapacity * sizeof(T*), __FILE__, __LINE__, true))),
        capacity(kInitialCapacity) {}
  ~List() { MemoryManager_Free(items); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  void Add(T* item) {
    if (count == capacity) {
      const int32_t grown = capacity * 2;
      items = static_cast<T**>(Container_Resize(items, uint32_t(capacity) * sizeof(T*),
                                                uint32_t(grown) * sizeof(T*), __FILE__, __LINE__));
      capacity = grown;
    }
    items[count++] = item;
  }

  // Removes the item in one pass that moves the other items down over it, keeping their
  // order. Every copy of the item goes, and the count falls by the number of copies.
  void Remove(T* item) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (items[i] != item) items[kept++] = items[i];
    }
    for (int32_t i = kept; i < count; ++i) items[i] = nullptr;
    count = kept;
  }

  bool Contains(const T* item) const {
    for (int32_t i = 0; i < count; ++i) {
      if (items[i] == item) return true;
    }
    return false;
  }
  void Clear() { count = 0; }
  int32_t Count() const { return count; }
  T* operator[](int32_t i) const { return items[i]; }

  T** items;
  int32_t capacity;
  int32_t count = 0;
};

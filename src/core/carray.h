// Growable arrays over the memory manager: arrays of owned pointers, of borrowed
// pointers, of records by value, of blocks that may or may not be the manager's, and
// the slot array that reuses cleared slots.
#pragma once
#include <cstdint>

#include "core/memory_manager.h"

// Resizes a storage block from oldBytes to newBytes, keeping the old bytes and zeroing
// the new ones; newBytes 0 frees the block and answers null.
void* Container_Resize(void* block, uint32_t oldBytes, uint32_t newBytes, const char* file,
                       int line);

// Shared length handling; the four array kinds differ only in what length 0 releases.
template <typename Item, typename Derived>
class cARRAY_BASE {
 public:
  cARRAY_BASE() = default;
  cARRAY_BASE(const cARRAY_BASE&) = delete;
  cARRAY_BASE& operator=(const cARRAY_BASE&) = delete;

  void SetLength(int32_t n) {
    if (n < 0) n = 0;
    if (n == length) return;
    if (n == 0 && items != nullptr) {
      static_cast<Derived*>(this)->ReleaseElements();
      MemoryManager_Free(items);
      items = nullptr;
    } else {
      items = static_cast<Item*>(Container_Resize(items, uint32_t(length) * sizeof(Item),
                                                  uint32_t(n) * sizeof(Item), __FILE__, __LINE__));
    }
    length = n;
  }
  int32_t Length() const { return length; }
  Item& operator[](int32_t i) { return items[i]; }
  const Item& operator[](int32_t i) const { return items[i]; }

  int32_t length = 0;
  Item* items = nullptr;

 protected:
  ~cARRAY_BASE() = default;
};

// Owned pointers: length 0 frees every element through the memory manager.
template <typename T>
class cARRAY_CLASS : public cARRAY_BASE<T*, cARRAY_CLASS<T>> {
 public:
  ~cARRAY_CLASS() { this->SetLength(0); }
  // The element at i, or null outside the array.
  T* Get(int32_t i) const { return i >= 0 && i < this->length ? this->items[i] : nullptr; }
  void ReleaseElements() {
    for (int32_t i = 0; i < this->length; ++i) {
      if (this->items[i] != nullptr) {
        MemoryManager_Free(const_cast<void*>(static_cast<const void*>(this->items[i])));
        this->items[i] = nullptr;
      }
    }
  }
};

// Borrowed pointers: length 0 clears the slots and frees the storage, never the elements.
template <typename T>
class cARRAY_CLASS_NO_DELETE : public cARRAY_BASE<T*, cARRAY_CLASS_NO_DELETE<T>> {
 public:
  ~cARRAY_CLASS_NO_DELETE() { this->SetLength(0); }
  T* Get(int32_t i) const { return i >= 0 && i < this->length ? this->items[i] : nullptr; }
  void ReleaseElements() {
    for (int32_t i = 0; i < this->length; ++i) this->items[i] = nullptr;
  }
};

// Records by value: only the storage is ever freed.
template <typename T>
class cARRAY_STRUCTURE : public cARRAY_BASE<T, cARRAY_STRUCTURE<T>> {
 public:
  ~cARRAY_STRUCTURE() { this->SetLength(0); }
  void ReleaseElements() {}
};

// Pointers to blocks that may point into the game file's data: length 0 frees only the
// elements that are memory-manager blocks.
template <typename T = void*>
class cARRAY_MEMORY : public cARRAY_BASE<T, cARRAY_MEMORY<T>> {
 public:
  ~cARRAY_MEMORY() { this->SetLength(0); }
  void ReleaseElements() {
    for (int32_t i = 0; i < this->length; ++i) {
      void* block = const_cast<void*>(static_cast<const void*>(this->items[i]));
      if (block != nullptr && MemoryManager_IsAllocated(block)) MemoryManager_Free(block);
      this->items[i] = nullptr;
    }
  }
};

// A pointer array whose cleared (null) slots are reused by SlotArray_Add.
template <typename T>
struct SlotArray {
  SlotArray(int32_t initialCapacity, int32_t step) : capacity(initialCapacity), growStep(step) {
    if (capacity < 0) capacity = 0;
    if (growStep < 1) growStep = 1;
    items = static_cast<T**>(
        MemoryManager_Alloc(uint32_t(capacity) * sizeof(T*), __FILE__, __LINE__, true));
  }
  ~SlotArray() { MemoryManager_Free(items); }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;

  int32_t capacity;
  int32_t used = 0;  // one past the highest slot ever filled
  int32_t growStep;
  T** items;
};

// Stores the item in the first null slot below `used`, else in slot `used` (growing the
// storage by the grow step when full); answers the slot.
template <typename T>
int32_t SlotArray_Add(SlotArray<T>* array, T* item) {
  for (int32_t i = 0; i < array->used; ++i) {
    if (array->items[i] == nullptr) {
      array->items[i] = item;
      return i;
    }
  }
  if (array->used == array->capacity) {
    const int32_t grown = array->capacity + array->growStep;
    array->items =
        static_cast<T**>(Container_Resize(array->items, uint32_t(array->capacity) * sizeof(T*),
                                          uint32_t(grown) * sizeof(T*), __FILE__, __LINE__));
    array->capacity = grown;
  }
  array->items[array->used] = item;
  return array->used++;
}

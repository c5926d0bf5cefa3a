// Chained hash map from a 32-bit key to a value pointer. The bucket of a key is the key
// masked with (bucket count - 1), unhashed, so dense ids such as instance ids spread
// evenly; keys that are hashes already (data-structure maps) are used as they are.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/memory_manager.h"

template <typename T>
class Hash {
 public:
  struct Node {
    Node* previous;
    Node* next;
    int32_t key;
    T* value;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };

  // What Clear does with each value before freeing its node.
  enum ClearMode {
    kKeepValues = 0,
    kDeleteValues = 1,     // virtual destructor, deleting form
    kFreeValues = 2,       // memory manager free
    kDestructAndFree = 3,  // destructor in place, then memory manager free
  };

  // The bucket count need not be a power of two (mask = count - 1 leaves some buckets
  // unused then); at least one bucket is made.
  explicit Hash(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    buckets = static_cast<Bucket*>(
        MemoryManager_Alloc(uint32_t(bucketCount) * sizeof(Bucket), __FILE__, __LINE__, true));
    mask = bucketCount - 1;
  }
  // Frees the nodes and the buckets; owners of the values clear with their mode first.
  ~Hash() {
    Clear(kKeepValues);
    MemoryManager_Free(buckets);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  Bucket& BucketOf(int32_t key) const { return buckets[key & mask]; }

  // Appends a node at the tail of the key's bucket; an existing node of the key stays.
  void Insert(int32_t key, T* value) {
    LinkNode(static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true)), key,
             value);
  }

  // Appends a node the caller provides (the map's from then on until it is unlinked).
  void LinkNode(Node* node, int32_t key, T* value) {
    node->key = key;
    node->value = value;
    node->next = nullptr;
    Bucket& b = BucketOf(key);
    node->previous = b.last;
    if (b.last != nullptr) {
      b.last->next = node;
    } else {
      b.first = node;
    }
    b.last = node;
    ++count;
  }

  // The first node of the key in its bucket, or null.
  Node* FindNode(int32_t key) const {
    for (Node* n = BucketOf(key).first; n != nullptr; n = n->next) {
      if (n->key == key) return n;
    }
    return nullptr;
  }
  T* Find(int32_t key) const {
    Node* n = FindNode(key);
    return n ? n->value : nullptr;
  }

  // Unlinks the first node of the key, deleting its value when asked; false when absent.
  bool Delete(int32_t key, bool deleteValue = false) {
    Node* n = FindNode(key);
    if (n == nullptr) return false;
    Bucket& b = BucketOf(key);
    (n->previous ? n->previous->next : b.first) = n->next;
    (n->next ? n->next->previous : b.last) = n->previous;
    if (deleteValue) Release(n->value, kDeleteValues);
    MemoryManager_Free(n);
    --count;
    return true;
  }

  // Empties every bucket, highest first, treating each value by the mode.
  void Clear(int mode) {
    ClearNodes(mode, [](Node* n) { MemoryManager_Free(n); });
  }

  // Iteration: buckets 0 to mask, each chain from its first node.
  Node* First() const { return count > 0 ? FirstFrom(0) : nullptr; }
  Node* Next(const Node* n) const { return n->next ? n->next : FirstFrom((n->key & mask) + 1); }

  Bucket* buckets;
  int32_t mask;
  int32_t count = 0;

 protected:
  // Clear, with each node given to `giveBack` (once unlinked, before its value is
  // treated: a value that goes may take the node's memory with it).
  template <typename GiveBack>
  void ClearNodes(int mode, GiveBack giveBack) {
    // Every node is counted, so once the count is spent the buckets not yet reached hold
    // nothing: a small map of many buckets (a data-structure map has 256) is emptied
    // down to its lowest node, not through every bucket.
    for (int32_t i = mask; i >= 0 && count > 0; --i) {
      Node* n = buckets[i].first;
      buckets[i].first = nullptr;
      buckets[i].last = nullptr;
      while (n != nullptr) {
        Node* next = n->next;
        T* value = n->value;
        giveBack(n);
        --count;
        Release(value, mode);
        n = next;
      }
    }
  }

  Node* FirstFrom(int32_t bucket) const {
    for (int32_t i = bucket; i <= mask; ++i) {
      if (buckets[i].first != nullptr) return buckets[i].first;
    }
    return nullptr;
  }

  static void Release(T* value, int mode) {
    if (value == nullptr) return;
    if constexpr (std::is_class_v<T>) {
      if (mode == kDeleteValues) {
        delete value;
        return;
      }
      if (mode == kDestructAndFree) {
        value->~T();
        MemoryManager_Free(value);
        return;
      }
    }
    if (mode == kFreeValues || mode == kDestructAndFree)
      MemoryManager_Free(const_cast<std::remove_cv_t<T>*>(value));
  }
};

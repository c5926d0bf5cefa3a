// Open-addressing hash map with Robin Hood probing. Entries carry the key's stored hash
// (the hash with bit 31 cleared, never 0), so an entry with stored hash 0 is empty and
// probing and growing never recompute a hash.
#pragma once
#include <cstdint>
#include <utility>

#include "core/memory_manager.h"

// Integer keys: key * 0x9E3779B1 + 1, modulo 2^32.
inline uint32_t HashMap_HashInt(int32_t key) {
  return uint32_t(key) * 0x9E3779B1u + 1u;
}
inline uint32_t HashMap_HashIntKey(int32_t key) {
  return HashMap_HashInt(key);
}
inline bool HashMap_CompareIntKeys(int32_t a, int32_t b) {
  return a == b;
}

// Pointer keys: (p >> 6) * 7 + 1, modulo 2^32. Objects are at least 64 bytes apart in
// practice, so the shift drops bits that carry no information.
inline uint32_t GC_HashPointer(const void* p) {
  return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(p)) >> 6) * 7u + 1u);
}

// Text keys: MurmurHash3 x86_32, seed 0, over the bytes before the terminator.
uint32_t String_Hash(const char* s);
bool String_Equal(const char* a, const char* b);

// Hash and equality of a key type. Maps whose keys need another hash (code pointers,
// 64-bit event keys, ...) pass their own policy with the same two members.
template <typename K>
struct HashMapKey;

template <>
struct HashMapKey<int32_t> {
  static uint32_t Hash(int32_t k) { return HashMap_HashInt(k); }
  static bool Equal(int32_t a, int32_t b) { return HashMap_CompareIntKeys(a, b); }
};

template <typename T>
struct HashMapKey<T*> {
  static uint32_t Hash(const T* p) { return GC_HashPointer(p); }
  static bool Equal(const T* a, const T* b) { return a == b; }
};

// const char* keys are texts; every other pointer key compares by address.
template <>
struct HashMapKey<const char*> {
  static uint32_t Hash(const char* s) { return String_Hash(s); }
  static bool Equal(const char* a, const char* b) { return String_Equal(a, b); }
};

template <typename K, typename V, typename KeyPolicy = HashMapKey<K>>
class CHashMap {
 public:
  struct Entry {
    V value;
    K key;
    uint32_t hash;  // stored hash; 0 = empty
  };

  CHashMap() = default;
  explicit CHashMap(int32_t initialCapacity) {
    capacity = initialCapacity;
    Init();
  }
  ~CHashMap() { MemoryManager_Free(entries); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // Allocates the entries for the capacity set in the object (rounded up to a power of
  // two, at least 1) and empties the map. Any previous entries are the caller's.
  void Init() {
    int32_t c = 1;
    while (c < capacity) c <<= 1;
    capacity = c;
    entries = static_cast<Entry*>(
        MemoryManager_Alloc(uint32_t(capacity) * sizeof(Entry), __FILE__, __LINE__, true));
    mask = capacity - 1;
    count = 0;
    growLimit = GrowLimitFor(capacity);
  }
  void Init(int32_t initialCapacity) {
    capacity = initialCapacity;
    Init();
  }
  // Frees the entries and empties the map; with a capacity, allocates that many anew
  // (without, the next insert does). The values are the caller's.
  void Reset(int32_t newCapacity = 0) {
    MemoryManager_Free(entries);
    entries = nullptr;
    count = mask = growLimit = 0;
    capacity = newCapacity;
    if (newCapacity > 0) Init();
  }

  // Adds the pair, or overwrites the entry of a key that is present.
  void Insert(const K& key, const V& value) {
    if (entries == nullptr) Init();
    if (count > growLimit) Grow();
    ++count;
    Entry carried{value, key, StoredHash(key)};
    int32_t index = int32_t(carried.hash) & mask;
    int32_t distance = 0;
    while (entries[index].hash != 0) {
      Entry& e = entries[index];
      const int32_t own = DistanceAt(index);
      if (own < distance) {
        std::swap(carried, e);
        distance = own;
      } else if (own == distance && e.hash == carried.hash &&
                 KeyPolicy::Equal(e.key, carried.key)) {
        e = carried;
        --count;
        return;
      }
      index = (index + 1) & mask;
      ++distance;
    }
    entries[index] = carried;
  }

  // Asks for the entry where a search for the key begins.
  void PrefetchHome(const K& key) const {
    if (entries) __builtin_prefetch(&entries[int32_t(StoredHash(key)) & mask]);
  }

  // The entry index of the key, or -1.
  int32_t FindSlot(const K& key) const {
    if (entries == nullptr) return -1;
    const uint32_t h = StoredHash(key);
    int32_t index = int32_t(h) & mask;
    int32_t distance = 0;
    while (entries[index].hash != 0) {
      const Entry& e = entries[index];
      if (e.hash == h && KeyPolicy::Equal(e.key, key)) return index;
      if (distance > DistanceAt(index)) return -1;
      index = (index + 1) & mask;
      ++distance;
    }
    return -1;
  }

  // The value stored for the key, or null.
  V* Find(const K& key) {
    const int32_t slot = FindSlot(key);
    return slot < 0 ? nullptr : &entries[slot].value;
  }

  // Removes the entry at an index from FindSlot by shifting the displaced entries that
  // follow it back one place. An index that holds no entry is ignored.
  void DeleteSlot(int32_t index) {
    if (index < 0 || index >= capacity || entries[index].hash == 0) return;
    int32_t next = (index + 1) & mask;
    while (entries[next].hash != 0 && DistanceAt(next) != 0) {
      entries[index] = entries[next];
      index = next;
      next = (next + 1) & mask;
    }
    entries[index].hash = 0;
    --count;
  }

  // Doubles the capacity and inserts every entry again, in old index order.
  void Grow() {
    Entry* old = entries;
    const int32_t oldCapacity = capacity;
    capacity = oldCapacity * 2;
    Init();
    for (int32_t i = 0; i < oldCapacity; ++i) {
      if (old[i].hash != 0) Insert(old[i].key, old[i].value);
    }
    MemoryManager_Free(old);
    growLimit = GrowLimitFor(capacity);
  }

  // The next occupied entry at or after *position, in index order; *position moves past
  // it and *key (when given) receives its key. Null once the entries are exhausted.
  Entry* GetNext(int32_t* position, K* key) {
    for (int32_t i = *position; i < capacity; ++i) {
      if (entries[i].hash != 0) {
        *position = i + 1;
        if (key) *key = entries[i].key;
        return &entries[i];
      }
    }
    *position = capacity;
    return nullptr;
  }

  // The n-th occupied entry in index order (from 0) and its key; null when n is negative
  // or not below the count.
  Entry* GetByOrdinal(int32_t n, K* key) {
    if (n < 0 || n >= count) return nullptr;
    int32_t seen = 0;
    for (int32_t i = 0; i < capacity; ++i) {
      if (entries[i].hash == 0) continue;
      if (seen++ == n) {
        if (key) *key = entries[i].key;
        return &entries[i];
      }
    }
    return nullptr;
  }

  // The grow limit: capacity * 0.6 in single precision, truncated.
  static int32_t GrowLimitFor(int32_t cap) { return int32_t(float(cap) * 0.6f); }

  int32_t capacity = 0;
  int32_t count = 0;
  int32_t mask = 0;
  int32_t growLimit = 0;
  Entry* entries = nullptr;

 private:
  // A key whose masked hash is 0 would look like an empty entry; it is stored as 1.
  static uint32_t StoredHash(const K& key) {
    const uint32_t h = KeyPolicy::Hash(key) & 0x7FFFFFFFu;
    return h != 0 ? h : 1u;
  }
  // How far the entry at an index sits from its home index.
  int32_t DistanceAt(int32_t index) const {
    return (capacity - (int32_t(entries[index].hash) & mask) + index) & mask;
  }
};

// Iteration that stops as soon as it has returned every entry of the map.
struct PropertyMapIterator {
  int32_t position = 0;
  int32_t returned = 0;
};

template <typename K, typename V, typename P>
typename CHashMap<K, V, P>::Entry* PropertyMap_Next(CHashMap<K, V, P>* map, PropertyMapIterator* it,
                                                    K* key) {
  if (it->returned >= map->count) return nullptr;
  auto* e = map->GetNext(&it->position, key);
  if (e) ++it->returned;
  return e;
}

// Like GetNext, but the entry returned is emptied and the count falls: for draining a
// map that is freed afterwards. The returned entry still holds its key and value.
template <typename K, typename V, typename P>
typename CHashMap<K, V, P>::Entry* PropertyMap_TakeNext(CHashMap<K, V, P>* map, int32_t* position,
                                                        K* key) {
  auto* e = map->GetNext(position, key);
  if (e) {
    e->hash = 0;
    --map->count;
  }
  return e;
}

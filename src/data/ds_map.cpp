// The key-to-value map of script values behind every ds_map index.
#include "data/ds_map.h"

#include <cstring>

#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_tables.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

// Stores key and value pairs in a bucket table, where each node carries the key's 32-bit hash and
// points to an element owning both values. A lookup hashes the key, walks one bucket and calls
// Ds_Compare only where the hashes agree. Add, Set and Replace look first and go through
// AppendElement for a new key, which keeps keys unique. First, last, next and previous follow
// bucket order, so the hash decides what order scripts see. The functions at the end reach maps by
// index through DsMapTable, under DsMutex.
uint32_t Ds_NextSerial();

namespace {
// Counts below 1 or beyond this (whose bucket array could not be sized) get the default.
constexpr int32_t kMaxBuckets = 1 << 24;

// The keys' CRC-32 (the buckets, and so the iteration order, follow it) eight bytes a
// step: table k advances a byte's remainder by k further bytes.
struct KeyCrcTables {
  // t[0] is the usual one-byte table; t[7] serves the first byte of a step, which has seven more
  // bytes after it.
  uint32_t t[8][256];
};
constexpr KeyCrcTables MakeKeyCrcTables() {
  KeyCrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // One round per bit of the byte, low bit first, with the reflected CRC-32 polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables.t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xFF];
  return tables;
}
constexpr KeyCrcTables kKeyCrc = MakeKeyCrcTables();

inline uint32_t KeyCrcStep8(uint32_t reg, const uint8_t* p) {
  // The shifts below take p[0] from the low byte of the word, so these loads count on
  // little-endian byte order.
  uint32_t low, high;
  memcpy(&low, p, 4);
  memcpy(&high, p + 4, 4);
  low ^= reg;
  return kKeyCrc.t[7][low & 0xFF] ^ kKeyCrc.t[6][(low >> 8) & 0xFF] ^
         kKeyCrc.t[5][(low >> 16) & 0xFF] ^ kKeyCrc.t[4][low >> 24] ^ kKeyCrc.t[3][high & 0xFF] ^
         kKeyCrc.t[2][(high >> 8) & 0xFF] ^ kKeyCrc.t[1][(high >> 16) & 0xFF] ^
         kKeyCrc.t[0][high >> 24];
}

// As CRC32_Compute: the register starts at all ones and is not inverted at the end.
uint32_t KeyCrc(const uint8_t* data, size_t length) {
  uint32_t reg = 0xFFFFFFFFu;
  for (; length >= 8; length -= 8, data += 8) reg = KeyCrcStep8(reg, data);
  // The remaining bytes go one at a time: an 11-byte key takes one step of eight and three of
  // these.
  for (; length > 0; --length, ++data) reg = (reg >> 8) ^ kKeyCrc.t[0][(reg ^ *data) & 0xFF];
  return reg;
}

uint32_t KeyCrcOfNumber(double d) {
  uint8_t bytes[8];
  memcpy(bytes, &d, 8);
  return KeyCrcStep8(0xFFFFFFFFu, bytes);
}
}  // namespace

// Keys that Ds_Compare finds equal must hash alike, or FindNode misses them. Numeric kinds are
// therefore hashed as doubles: the int32 3, the int64 3 and the real 3.0 all give the hash of the
// same eight bytes.
uint32_t DsMap_HashKey(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case KIND_STRING: {
      RefString* record = key->str;
      // The same result as for an empty text, where KeyCrc returns its starting register.
      if (!record || !record->text) return 0xFFFFFFFFu;
      // Remembered with the string (a hash of 0 is worked out again each time).
      uint32_t hash = __atomic_load_n(&record->keyHash, __ATOMIC_RELAXED);
      if (hash != 0) return hash;
      hash = KeyCrc(reinterpret_cast<const uint8_t*>(record->text), strlen(record->text));
      // Relaxed order is enough, as threads that race here store the same number. The text must
      // not change once its hash is remembered.
      __atomic_store_n(&record->keyHash, hash, __ATOMIC_RELAXED);
      return hash;
    }
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
      // Hashes four bytes of the pointer, not what it points to, so the key goes by identity.
      // Pointers that agree in those bytes share a hash and are told apart by Ds_Compare.
      return KeyCrc(reinterpret_cast<const uint8_t*>(&key->ptr), 4);
    case KIND_UNDEFINED:
    case KIND_UNSET:
      return 0;
    case KIND_NUMBER:
      return KeyCrcOfNumber(key->val);
    default: {
      // The number the key converts to; kinds without one (null, iterator) hash as 0.
      uint32_t k = key->kind & KIND_MASK;
      double d = k == KIND_INT32   ? double(key->v32)
                 : k == KIND_INT64 ? double(key->v64)
                 : k == KIND_BOOL  ? key->val
                                   : 0.0;
      return KeyCrcOfNumber(d);
    }
  }
}

// A count of 0 or 20,000,000 gives 256 buckets, while 16,777,216 is still accepted.
CDS_Map::CDS_Map(int32_t bucketCount)
    : table(new Table(bucketCount < 1 || bucketCount > kMaxBuckets ? 256 : bucketCount)),
      serial(Ds_NextSerial()) {}

CDS_Map::~CDS_Map() {
  Clear();
  delete table;
  table = nullptr;
  DsProxy_Detach(proxy);
}

void DsMap_MarkValues(void* p) {
  CDS_Map* map = static_cast<CDS_Map*>(p);
  for (CDS_Map::Node* n = map->FirstNode(); n != nullptr; n = map->NextNode(n)) {
    if (n->value == nullptr) break;
    GC_MarkValue(&n->value->key);
    GC_MarkValue(&n->value->value);
  }
}

DsMapElement* CDS_Map::FindNode(const RValue* key) const {
  return FindNode(key, DsMap_HashKey(key));
}

DsMapElement* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  for (Node* n = table->BucketOf(int32_t(hash)).first; n != nullptr; n = n->next) {
    // A bucket mixes different hashes, so the cheap integer test comes before the full comparison.
    if (uint32_t(n->key) == hash && n->value && Ds_Compare(&n->value->key, key) == 0)
      return n->value;
  }
  return nullptr;
}

// Does not look for an existing key; callers must know it is absent. The hash must be the one
// DsMap_HashKey gives for this key, since later lookups go by it.
void CDS_Map::AppendElement(uint32_t hash, const RValue* key, const RValue* value) {
  DsProxy_EnsureFor(proxy, DS_KIND_MAP, this, key);
  DsProxy_EnsureFor(proxy, DS_KIND_MAP, this, value);
  DsRootScope root(proxy);
  DsMapElement* e = new DsMapElement;
  Ds_Store(&e->key, key);
  Ds_Store(&e->value, value);
  table->Insert(int32_t(hash), e);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t hash = DsMap_HashKey(key);
  if (FindNode(key, hash) != nullptr) return false;
  AppendElement(hash, key, value);
  return true;
}

namespace {
// Called by Set only; Add and Replace take the key as it comes. Objects pass, a null one included,
// unless they are methods.
void CheckKey(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
      return;
    case KIND_OBJECT:
      if (key->obj == nullptr || key->obj->objectKind != OBJECT_KIND_METHOD) return;
      break;
    default:
      break;
  }
  VM_ThrowError("Illegal key type for ds_map");
}
}  // namespace

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
  CheckKey(key);
  const uint32_t hash = DsMap_HashKey(key);
  DsMapElement* e = FindNode(key, hash);
  if (e == nullptr) {
    // With no old value to report, a new key gives the caller the value being set.
    if (previous != nullptr) Ds_Store(previous, value);
    AppendElement(hash, key, value);
    return;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_MAP, this, key);
  DsProxy_EnsureFor(proxy, DS_KIND_MAP, this, value);
  DsRootScope root(proxy);
  if (previous != nullptr) Ds_Store(previous, &e->value);
  // The stored key is replaced along with the value, whereas Replace keeps the old key.
  Ds_Store(&e->key, key);
  Ds_Store(&e->value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t hash = DsMap_HashKey(key);
  DsMapElement* e = FindNode(key, hash);
  if (e == nullptr) {
    AppendElement(hash, key, value);
    return false;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_MAP, this, value);
  DsRootScope root(proxy);
  Ds_Store(&e->value, value);
  return true;
}

bool CDS_Map::Delete(const RValue* key) {
  uint32_t hash = DsMap_HashKey(key);
  Table::Bucket& b = table->BucketOf(int32_t(hash));
  for (Node* n = b.first; n != nullptr; n = n->next) {
    // On a match the node is unlinked by hand: a missing neighbour means the bucket's own first or
    // last pointer has to move instead.
    if (uint32_t(n->key) != hash || !n->value || Ds_Compare(&n->value->key, key) != 0) continue;
    (n->previous ? n->previous->next : b.first) = n->next;
    (n->next ? n->next->previous : b.last) = n->previous;
    --table->count;
    delete n->value;
    MemoryManager_Free(n);
    // Must leave the loop here, because n is freed and its next pointer can no longer be read.
    return true;
  }
  return false;
}

DsMapElement* CDS_Map::FindFirst() const {
  Node* n = FirstNode();
  return n ? n->value : nullptr;
}

DsMapElement* CDS_Map::FindLast() const {
  // mask is the highest bucket index, so the first non-empty bucket from the top holds the last
  // element.
  for (int32_t i = table->mask; i >= 0; --i) {
    if (table->buckets[i].last != nullptr) return table->buckets[i].last->value;
  }
  return nullptr;
}

// Searches from the start without using the hash, so each call costs a walk up to the key, and
// stepping through a whole map this way takes quadratic time. Null means either that the key is
// absent or that it is the last one.
DsMapElement* CDS_Map::FindNext(const RValue* key) const {
  for (Node* n = FirstNode(); n != nullptr; n = NextNode(n)) {
    if (n->value && Ds_Compare(&n->value->key, key) == 0) {
      Node* next = NextNode(n);
      return next ? next->value : nullptr;
    }
  }
  return nullptr;
}

DsMapElement* CDS_Map::FindPrevious(const RValue* key) const {
  Node* previous = nullptr;
  for (Node* n = FirstNode(); n != nullptr; n = NextNode(n)) {
    if (n->value && Ds_Compare(&n->value->key, key) == 0)
      return previous ? previous->value : nullptr;
    previous = n;
  }
  return nullptr;
}

void CDS_Map::RemoveAll() {
  table->Clear(Table::kDeleteValues);
}

void CDS_Map::Assign(const CDS_Map* source) {
  // The self test must precede RemoveAll, which would empty the source. A null source leaves this
  // map as it was, while CDS_List::Assign clears the list.
  if (source == this || source == nullptr) return;
  RemoveAll();
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_MAP, this);
  for (Node* n = source->FirstNode(); n != nullptr; n = source->NextNode(n)) {
    if (n->value == nullptr) break;
    // The source's stored hash is reused, and its keys are already unique, so neither hashing nor
    // a lookup is needed.
    AppendElement(uint32_t(n->key), &n->value->key, &n->value->value);
  }
}

void CDS_Map::Clear() {
  // Stops the recursion when a nested value leads back to this map.
  if (busy) return;
  DsMutexHold hold;
  busy = true;
  for (Node* n = FirstNode(); n != nullptr; n = NextNode(n)) {
    DsMapElement* e = n->value;
    if (e == nullptr) break;
    // Nested maps and lists are destroyed while the nodes are still linked; RemoveAll frees the
    // elements only after this pass.
    if (e->value.kind & (KIND_MARK_LIST | KIND_MARK_MAP)) Ds_DestroyNested(&e->value);
    Ds_Release(&e->key);
    Ds_Release(&e->value);
  }
  RemoveAll();
  busy = false;
  DsProxy_Detach(proxy);
}

// A non-null text wins over the number. An existing key keeps its value and the result is false.
bool CDS_Map::AddKeyValue(const char* key, double number, const char* text) {
  RValue k(key);
  RValue v;
  if (text != nullptr) {
    RValue_CreateString(&v, text);
  } else {
    v = RValue(number);
  }
  return Add(&k, &v);
}

// ---- functions around the map table ---------------------------------------------

CDS_Map* DsMap_Get(int32_t index) {
  // The hold covers the table lookup only and has ended when the caller gets the pointer.
  DsMutexHold hold;
  return static_cast<CDS_Map*>(DsMapTable.At(index));
}

bool DsMap_AddDoubleSafe(int32_t index, const char* key, double number) {
  if (key == nullptr) return false;
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return false;
  // The result of the add is dropped, so true means that the map was found, even if the key
  // already existed and nothing changed.
  map->AddKeyValue(key, number);
  return true;
}

// The first of two pairs with the same key wins. One hold spans taking the index and filling its
// slot, so no other holder of the mutex sees the index without its map.
int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs) {
  DsMutexHold hold;
  CDS_Map* map = new CDS_Map(256);
  for (int32_t i = 0; i < count; ++i)
    map->AddKeyValue(pairs[i].key, pairs[i].number, pairs[i].text);
  int32_t index = DsMap_NewIndex();
  DsMapTable.slots[index] = map;
  return index;
}

DsMapElement* DsMapIterator_Next(DsMapIterator* it) {
  CDS_Map::Table* t = it->table;
  // Starts at it->bucket itself and looks at bucket heads: from 5, with 5 and 6 empty, it stops at
  // 7.
  for (int32_t i = it->bucket; t != nullptr && i >= 0 && i <= t->mask; ++i) {
    if (t->buckets[i].first != nullptr) {
      it->bucket = i;
      it->node = t->buckets[i].first;
      return it->node->value;
    }
  }
  // With -1 here, a further call fails the range test and returns null at once.
  it->bucket = -1;
  it->node = nullptr;
  return nullptr;
}

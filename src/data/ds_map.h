// The key-to-value map of script values behind every ds_map index: a chained hash
// table with a fixed number of buckets, iterated bucket by bucket in insertion order.
#pragma once
#include <cstdint>

#include "core/hash.h"
#include "core/rvalue.h"

class DS_GCProxy;

struct DsMapElement {
  RValue key;
  RValue value;
};

class CDS_Map {
 public:
  using Table = Hash<DsMapElement>;
  using Node = Table::Node;

  explicit CDS_Map(int32_t bucketCount = 256);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  DsMapElement* FindNode(const RValue* key) const;
  // The same with the key's hash (DsMap_HashKey) already taken.
  DsMapElement* FindNode(const RValue* key, uint32_t hash) const;
  bool Exists(const RValue* key) const { return FindNode(key) != nullptr; }
  bool Add(const RValue* key, const RValue* value);
  // Raises "Illegal key type for ds_map" for a key that cannot be stored.
  void Set(const RValue* key, const RValue* value, RValue* previous = nullptr);
  bool Replace(const RValue* key, const RValue* value);
  bool Delete(const RValue* key);
  DsMapElement* FindFirst() const;
  DsMapElement* FindLast() const;
  DsMapElement* FindNext(const RValue* key) const;
  DsMapElement* FindPrevious(const RValue* key) const;
  int32_t Size() const { return table->count; }
  bool Empty() const { return table->count == 0; }
  void Assign(const CDS_Map* source);
  void Clear();
  bool AddKeyValue(const char* key, double number, const char* text = nullptr);
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text);

  // Iteration: the first node, and the node after a node, in iteration order.
  Node* FirstNode() const { return table->First(); }
  Node* NextNode(const Node* n) const { return table->Next(n); }

  // Appends an element without looking for an existing key.
  void AppendElement(uint32_t hash, const RValue* key, const RValue* value);

  Table* table;
  uint32_t visitStamp = 0;
  DS_GCProxy* proxy = nullptr;
  uint32_t serial;
  bool busy = false;

 private:
  void RemoveAll();
};

uint32_t DsMap_HashKey(const RValue* key);

bool DsMap_AddDoubleSafe(int32_t index, const char* key, double number);
struct DsMapPair {
  const char* key;
  double number;
  const char* text;  // null: the number is the value
};
int32_t DsMap_CreateFromPairs(int32_t count, const DsMapPair* pairs);

struct DsMapIterator {
  int32_t bucket;
  CDS_Map::Node* node;
  CDS_Map::Table* table;
};
DsMapElement* DsMapIterator_Next(DsMapIterator* it);

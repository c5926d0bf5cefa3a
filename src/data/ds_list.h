// The growable list of script values behind every ds_list index.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;

class CDS_List {
 public:
  CDS_List();
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue* value);
  void Insert(int32_t position, const RValue* value);
  void Delete(int32_t position);
  void Replace(int32_t position, const RValue* value);
  // A negative position raises "DS_LIST index is negative (%d)\n".
  void Set(int32_t position, const RValue* value, RValue* previous = nullptr);
  RValue* GetAt(int32_t position) const;
  int32_t Find(const RValue* value) const;
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Sort(bool ascending);
  void Shuffle();
  void Assign(const CDS_List* source);
  void Clear();
  // Version-3 text form (a new memory-manager string the caller frees).
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* values = nullptr;
  uint32_t visitStamp = 0;
  DS_GCProxy* proxy = nullptr;
  // Identity for nested marks, and the guard against destroying it twice.
  uint32_t serial;
  bool busy = false;

 private:
  void GrowTo(int32_t newCapacity);
};

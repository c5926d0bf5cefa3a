// The growable list of script values behind every ds_list index.
#include "data/ds_list.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "data/ds_common.h"
#include "data/ds_random.h"
#include "data/ds_tables.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

// Keeps script values in one contiguous block, with the live entries at the front of a larger
// capacity. The storing methods let DsProxy_EnsureFor see the value first, then hold a root scope
// while Ds_Store writes the entry. Insert and Delete shift entries as raw bytes, so each has to
// reset the slot left with duplicate bits. Clear also destroys nested lists and maps, and the
// destructor runs it before freeing the block.
uint32_t Ds_NextSerial();

CDS_List::CDS_List() : serial(Ds_NextSerial()) {}

CDS_List::~CDS_List() {
  Clear();
  MemoryManager_Free(values);
  values = nullptr;
  capacity = 0;
  DsProxy_Detach(proxy);
}

void DsList_MarkValues(void* p) {
  CDS_List* list = static_cast<CDS_List*>(p);
  for (int32_t i = 0; i < list->count; ++i) GC_MarkValue(&list->values[i]);
}

void CDS_List::GrowTo(int32_t newCapacity) {
  if (newCapacity < capacity) newCapacity = INT32_MAX;  // wrapped: refused below
  values = Ds_ReallocValues(values, capacity, newCapacity);
  capacity = newCapacity;
}

void CDS_List::Add(const RValue* value) {
  if (count >= capacity) {
    // Grows by an eighth but at least 16 slots: an empty list goes to 16, a full one of 800 to
    // 900.
    int32_t growth = capacity / 8;
    if (growth < 16) growth = 16;
    GrowTo(count + growth);
  }
  DsProxy_EnsureFor(proxy, DS_KIND_LIST, this, value);
  DsRootScope root(proxy);
  Ds_Store(&values[count], value);
  ++count;
}

void CDS_List::Insert(int32_t position, const RValue* value) {
  if (position < 0 || position > count) return;
  // Copy first: the value may be an entry of this list.
  RValue copy(*value);
  if (count >= capacity) GrowTo(count + 16);
  DsProxy_EnsureFor(proxy, DS_KIND_LIST, this, &copy);
  DsRootScope root(proxy);
  memmove(static_cast<void*>(&values[position + 1]), &values[position],
          size_t(count - position) * sizeof(RValue));
  // The entry moved up left its bits here too; blanking them keeps Ds_Store from taking them for
  // an old value of this slot.
  values[position].kind = KIND_UNDEFINED;
  values[position].v64 = 0;
  Ds_Store(&values[position], &copy);
  ++count;
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= count) return;
  Ds_Release(&values[position]);
  memmove(static_cast<void*>(&values[position]), &values[position + 1],
          size_t(count - position - 1) * sizeof(RValue));
  // After the shift this slot can repeat the bits of the entry before it, so it is overwritten
  // with 0 and not released: the reference went with the moved entry.
  RValue* last = &values[count - 1];
  last->kind = KIND_NUMBER;
  last->flags = 0;
  last->val = 0.0;
  --count;
}

void CDS_List::Replace(int32_t position, const RValue* value) {
  if (position < 0 || position >= count) return;
  DsProxy_EnsureFor(proxy, DS_KIND_LIST, this, value);
  DsRootScope root(proxy);
  Ds_Store(&values[position], value);
}

// Writing past the end stretches the list: position 5 in a list of 3 makes count 6, and entries 3
// and 4 show what their spare slots hold.
void CDS_List::Set(int32_t position, const RValue* value, RValue* previous) {
  if (position < 0) VM_ThrowError("DS_LIST index is negative (%d)\n", position);
  // Copied before growing, since the value may lie in the block that GrowTo replaces.
  RValue copy(*value);
  int32_t newCount = position >= count ? position + 1 : count;
  if (newCount >= capacity) GrowTo(newCount + 16);
  count = newCount;
  DsProxy_EnsureFor(proxy, DS_KIND_LIST, this, &copy);
  DsRootScope root(proxy);
  if (previous != nullptr) Ds_Store(previous, &values[position]);
  Ds_Store(&values[position], &copy);
}

RValue* CDS_List::GetAt(int32_t position) const {
  if (position < 0 || position >= count) return nullptr;
  return &values[position];
}

int32_t CDS_List::Find(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i) {
    if (Ds_Compare(&values[i], value) == 0) return i;
  }
  return -1;
}

namespace {
// qsort hands no context to its comparer, so Sort leaves the direction here just before the call.
int g_ListSortDirection = 1;
int CompareEntries(const void* a, const void* b) {
  return g_ListSortDirection *
         Ds_Compare(static_cast<const RValue*>(a), static_cast<const RValue*>(b));
}
}  // namespace

void CDS_List::Sort(bool ascending) {
  if (count < 2) return;
  g_ListSortDirection = ascending ? 1 : -1;
  qsort(values, size_t(count), sizeof(RValue), CompareEntries);
}

void CDS_List::Shuffle() {
  if (count <= 0) return;
  for (int32_t round = 0; round < count * 8; ++round) {
    int32_t i1 = Ds_RandomIndex(count);
    int32_t i2 = Ds_RandomIndex(count);
    RValue t;
    memcpy(static_cast<void*>(&t), &values[i1], sizeof(RValue));
    memcpy(static_cast<void*>(&values[i1]), &values[i2], sizeof(RValue));
    memcpy(static_cast<void*>(&values[i2]), &t, sizeof(RValue));
    // t still has the bits of the entry now at i2; as undefined it leaves its destructor nothing
    // to release.
    t.kind = KIND_UNDEFINED;
  }
}

void CDS_List::Assign(const CDS_List* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  // Entries past the source's storage would otherwise keep their references forever.
  for (int32_t i = source->capacity; i < count; ++i) Ds_Release(&values[i]);
  count = source->count;
  if (source->capacity > capacity) {
    values = Ds_ReallocValues(values, capacity, source->capacity);
    capacity = source->capacity;
  }
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_LIST, this);
  DsRootScope root(proxy);
  // Spare slots are copied too, which is why the capacity had to reach the source's first.
  for (int32_t i = 0; i < source->capacity; ++i) Ds_Store(&values[i], &source->values[i]);
}

void CDS_List::Clear() {
  // A list nested in itself comes back here through Ds_DestroyNested, and the flag ends that
  // second pass at once.
  if (busy) return;
  DsMutexHold hold;
  busy = true;
  for (int32_t i = 0; i < count; ++i) {
    RValue* entry = &values[i];
    if (entry->kind & (KIND_MARK_LIST | KIND_MARK_MAP)) Ds_DestroyNested(entry);
    entry->kind &= 0x0000FFFFu;
    Ds_Release(entry);
  }
  count = 0;
  busy = false;
  DsProxy_Detach(proxy);
}

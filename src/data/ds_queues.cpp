// The priority queue, queue and stack behind their script indices.
#include "data/ds_queues.h"

#include <cstring>

#include "core/memory_manager.h"
#include "data/ds_common.h"
#include "vm/gc_hooks.h"

// ---- priority queue -------------------------------------------------------------

void DsPriority_MarkValues(void* p) {
  CDS_Priority* q = static_cast<CDS_Priority*>(p);
  // Each array is walked to its own capacity, not to count. Add and Assign grow the two arrays one
  // after the other, and Assign sets count before either array exists, so a walk bounded by count
  // could reach entries that are not there yet.
  for (int32_t i = 0; i < q->valueCapacity; ++i) GC_MarkValue(&q->values[i]);
  for (int32_t i = 0; i < q->priorityCapacity; ++i) GC_MarkValue(&q->priorities[i]);
}

CDS_Priority::CDS_Priority() {
  Clear();
}

CDS_Priority::~CDS_Priority() {
  Clear();
  DsProxy_Detach(proxy);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  // Room grows to 16 past the current count: the first Add makes 16 entries, the seventeenth finds
  // count 16 and makes 32. Duplicate values are not looked for, so a value added twice takes two
  // pairs.
  if (count >= valueCapacity) {
    values = Ds_ReallocValues(values, valueCapacity, count + 16);
    valueCapacity = count + 16;
    priorities = Ds_ReallocValues(priorities, priorityCapacity, count + 16);
    priorityCapacity = count + 16;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_PRIORITY, this, value);
  DsProxy_EnsureFor(proxy, DS_KIND_PRIORITY, this, priority);
  // Opened after both DsProxy_EnsureFor calls, because either of them may be what gives this queue
  // its proxy.
  DsRootScope root(proxy);
  Ds_Store(&values[count], value);
  Ds_Store(&priorities[count], priority);
  ++count;
}

// Linear search that returns the lowest matching position. With duplicates that need not be the
// pair added first, since RemovePair moves pairs around.
int32_t CDS_Priority::IndexOf(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i) {
    if (Ds_Compare(&values[i], value) == 0) return i;
  }
  return -1;
}

// Touches only the first pair IndexOf finds; a value that is absent is ignored, not added.
void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  int32_t i = IndexOf(value);
  if (i < 0) return;
  DsProxy_EnsureFor(proxy, DS_KIND_PRIORITY, this, priority);
  DsRootScope root(proxy);
  Ds_Store(&priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
  int32_t i = IndexOf(value);
  return i < 0 ? nullptr : &priorities[i];
}

// Fills the hole with the last pair, so removal moves one pair at most but does not keep the
// order. With 5 pairs, removing index 1 moves pair 4 into slot 1 and leaves count at 4. The index
// must be below count.
void CDS_Priority::RemovePair(int32_t i) {
  Ds_Release(&values[i]);
  Ds_Release(&priorities[i]);
  int32_t last = count - 1;
  if (i != last) {
    memcpy(static_cast<void*>(&values[i]), &values[last], sizeof(RValue));
    memcpy(static_cast<void*>(&priorities[i]), &priorities[last], sizeof(RValue));
    // The bytes were moved without Ds_Store, so the old slot is blanked; otherwise two entries
    // would hold the same value and Clear would release it twice.
    values[last].kind = KIND_UNDEFINED;
    values[last].v64 = 0;
    priorities[last].kind = KIND_UNDEFINED;
    priorities[last].v64 = 0;
  }
  count = last;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  int32_t i = IndexOf(value);
  if (i >= 0) RemovePair(i);
}

// Scans all priorities, or returns -1 when empty. The comparison is strict, so among equal
// priorities the lowest position wins: for 3, 7, 7 the maximum is index 1.
int32_t CDS_Priority::Extreme(bool wantMax) const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    int r = Ds_Compare(&priorities[i], &priorities[best]);
    if (wantMax ? r > 0 : r < 0) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMax() const {
  int32_t i = Extreme(true);
  return i < 0 ? nullptr : &values[i];
}

RValue* CDS_Priority::FindMin() const {
  int32_t i = Extreme(false);
  return i < 0 ? nullptr : &values[i];
}

void CDS_Priority::DeleteExtreme(bool wantMax, RValue* out) {
  int32_t i = Extreme(wantMax);
  if (i < 0) {
    Ds_SetZero(out);
    return;
  }
  // The copy must come before RemovePair, which releases this entry and may put another pair in
  // its place.
  Ds_Store(out, &values[i]);
  RemovePair(i);
}

void CDS_Priority::DeleteMax(RValue* out) {
  DeleteExtreme(true, out);
}
void CDS_Priority::DeleteMin(RValue* out) {
  DeleteExtreme(false, out);
}

void CDS_Priority::Clear() {
  for (int32_t i = 0; i < valueCapacity; ++i) Ds_Release(&values[i]);
  for (int32_t i = 0; i < priorityCapacity; ++i) Ds_Release(&priorities[i]);
  MemoryManager_Free(values);
  MemoryManager_Free(priorities);
  values = nullptr;
  priorities = nullptr;
  valueCapacity = 0;
  priorityCapacity = 0;
  count = 0;
  DsProxy_Detach(proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  // Must stand before Clear, which would otherwise empty the source as well.
  if (source == this) return;
  Clear();
  count = source->count;
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_PRIORITY, this);
  DsRootScope root(proxy);
  values = Ds_ReallocValues(values, 0, source->valueCapacity);
  valueCapacity = source->valueCapacity;
  for (int32_t i = 0; i < valueCapacity; ++i) Ds_Store(&values[i], &source->values[i]);
  priorities = Ds_ReallocValues(priorities, 0, source->priorityCapacity);
  priorityCapacity = source->priorityCapacity;
  for (int32_t i = 0; i < priorityCapacity; ++i) Ds_Store(&priorities[i], &source->priorities[i]);
}

// ---- queue ----------------------------------------------------------------------

void DsQueue_MarkValues(void* p) {
  CDS_Queue* q = static_cast<CDS_Queue*>(p);
  // Covers the whole capacity, because the entry Dequeue has just returned lies outside head to
  // tail and the caller may still be reading it.
  for (int32_t i = 0; i < q->capacity; ++i) GC_MarkValue(&q->values[i]);
}

CDS_Queue::CDS_Queue() {
  Clear();
}

CDS_Queue::~CDS_Queue() {
  Clear();
  // Clear leaves the block allocated, so it is freed here.
  MemoryManager_Free(values);
  values = nullptr;
  DsProxy_Detach(proxy);
}

void CDS_Queue::Enqueue(const RValue* value) {
  // Compares tail, not the number of waiting entries: slots in front of head are reused only after
  // Dequeue has compacted the array.
  if (tail >= capacity) {
    values = Ds_ReallocValues(values, capacity, tail + 16);
    capacity = tail + 16;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_QUEUE, this, value);
  DsRootScope root(proxy);
  Ds_Store(&values[tail], value);
  ++tail;
}

// Returns a pointer into the array, null when empty. The entry is not released here, so the caller
// must use it before the next Enqueue, which may move the array or write over that very slot.
RValue* CDS_Queue::Dequeue() {
  if (head == tail) return nullptr;
  int32_t h = ++head;
  RValue* taken = &values[h - 1];
  // Compacts once at least 17 entries are gone and they make up more than half of tail. With tail
  // 33, the seventeenth call gives h = 17 and n = 16: entries 17 to 32 go to 0 to 15, and the
  // returned entry stays at 16.
  if (h >= 17 && h > tail / 2) {
    DsRootScope root(proxy);
    int32_t n = tail - h;
    // The dequeued entry at h - 1 lies below h and at or above n, so it survives.
    for (int32_t i = 0; i < n; ++i) Ds_Store(&values[i], &values[h + i]);
    tail = n;
    head = 0;
  }
  return taken;
}

void CDS_Queue::Clear() {
  for (int32_t i = 0; i < capacity; ++i) Ds_Release(&values[i]);
  head = 0;
  tail = 0;
  // The block itself is kept in values; zero capacity sends the next Enqueue through
  // Ds_ReallocValues, which gets the old block back.
  capacity = 0;
  DsProxy_Detach(proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  Clear();
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_QUEUE, this);
  DsRootScope root(proxy);
  values = Ds_ReallocValues(values, 0, source->capacity);
  tail = source->tail;
  head = source->head;
  capacity = source->capacity;
  for (int32_t i = 0; i < capacity; ++i) Ds_Store(&values[i], &source->values[i]);
}

// ---- stack ----------------------------------------------------------------------

void DsStack_MarkValues(void* p) {
  CDS_Stack* s = static_cast<CDS_Stack*>(p);
  for (int32_t i = 0; i < s->count; ++i) GC_MarkValue(&s->values[i]);
}

CDS_Stack::CDS_Stack() {
  Clear();
}

CDS_Stack::~CDS_Stack() {
  Clear();
  DsProxy_Detach(proxy);
}

void CDS_Stack::Push(const RValue* value) {
  if (count >= capacity) {
    values = Ds_ReallocValues(values, capacity, count + 16);
    capacity = count + 16;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_STACK, this, value);
  DsRootScope root(proxy);
  Ds_Store(&values[count], value);
  ++count;
}

// Only lowers count; the value stays in its slot until a later Push overwrites it or Clear
// releases it. Use the returned pointer before the next Push.
RValue* CDS_Stack::Pop() {
  if (count == 0) return nullptr;
  --count;
  return &values[count];
}

void CDS_Stack::Clear() {
  // Popped entries above the count still hold their values: release them too.
  for (int32_t i = 0; i < capacity; ++i) Ds_Release(&values[i]);
  MemoryManager_Free(values);
  values = nullptr;
  count = 0;
  capacity = 0;
  DsProxy_Detach(proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  Clear();
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_STACK, this);
  DsRootScope root(proxy);
  count = source->count;
  values = Ds_ReallocValues(values, 0, source->capacity);
  capacity = source->capacity;
  // Entries above count are copied too, so popped values the source still holds are held here as
  // well.
  for (int32_t i = 0; i < capacity; ++i) Ds_Store(&values[i], &source->values[i]);
}

// The pool of 16-byte value cells that holds the variables of objects without a slot
// array (the memory manager's standalone bucket of 1 MiB chunks), plus the list of
// cells released by freed objects, which is used first.
#include "core/memory_manager.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

namespace {

CBucketValueCells& Pool() {
  static CBucketValueCells pool;
  return pool;
}

RValue* g_ReleasedCells = nullptr;

// The first payload word of a released cell links the list.
RValue*& NextCell(RValue* cell) {
  return *reinterpret_cast<RValue**>(cell);
}

}  // namespace

RValue* ValueCell_Take() {
  if (g_ReleasedCells) {
    RValue* cell = g_ReleasedCells;
    g_ReleasedCells = NextCell(cell);
    return cell;
  }
  return static_cast<RValue*>(Pool().Alloc(false));
}

void ValueCell_Release(RValue* cell, ValueCellList* list) {
  if (!list) {
    NextCell(cell) = g_ReleasedCells;
    g_ReleasedCells = cell;
    return;
  }
  NextCell(cell) = list->head;
  list->head = cell;
  if (!list->tail) list->tail = cell;
}

void ValueCell_ReleaseList(RValue* head, RValue* tail) {
  if (!head) return;
  NextCell(tail) = g_ReleasedCells;
  g_ReleasedCells = head;
}

int64_t ValueCellPool_FreeBytes() {
  return static_cast<int64_t>(Pool().FreeCount()) * 16;
}

int64_t ValueCellPool_UsedBytes() {
  return static_cast<int64_t>(Pool().UsedCount()) * 16;
}

// The debugger's view of the data structures: how many of each kind, the contents of one
// page by page, and the edits that replace one element with a value from the debugger.
#include "core/console.h"
#include "core/hash.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/ds_tables.h"
#include "debug/debug_dumps.h"
#include "debug/debug_link.h"

namespace {

// Grids are sent whole only up to this many cells.
constexpr int64_t kDsDumpGridCells = 400;

// The cast is unchecked, so T must be the type that the given table holds. Callers test the result
// for null before using it.
template <typename T>
T* DsDumpAt(const DsTable& table, int32_t index) {
  return static_cast<T*>(table.At(index));
}

// Writes the values that follow the paging header, element(i) giving element i.
template <typename Element>
void DsDumpPage(IBuffer* b, int32_t total, int32_t first, Element element) {
  // The range writer gets first by address and may change it, so the loop must use first as it
  // stands after this call, not the value asked for.
  const uint32_t count = Debug_WriteRange(b, total, &first);
  for (uint32_t i = 0; i < count; ++i) Debug_WriteValue(element(first + int32_t(i)), b);
}

// Replaces the element: the old value released, then a copy of the new one stored with
// the structure's proxy on the root stack as its holder.
bool DsDumpReplace(RValue* cell, DS_GCProxy*& proxy, int32_t dsType, void* structure,
                   const RValue* value) {
  // The cell is released before value is read, so value must never point at the cell itself.
  // Setting the cell to undefined straight away means that nothing looking at the structure during
  // the proxy step meets the released value. The proxy parameter is a reference to the structure's
  // own field, so a proxy made here stays with the structure and is the one rooted below.
  Ds_Release(cell);
  cell->kind = KIND_UNDEFINED;
  cell->v64 = 0;
  DsProxy_EnsureFor(proxy, dsType, structure, value);
  DsRootScope root(proxy);
  Ds_Store(cell, value);
  return true;
}

}  // namespace

// The six counts carry no tags: the reader tells them apart by position alone, so the order is
// part of the protocol.
void Debug_WriteDsCounts(IBuffer* buffer) {
  Debug_WriteU32(buffer, uint32_t(DsListTable.count));
  Debug_WriteU32(buffer, uint32_t(DsStackTable.count));
  Debug_WriteU32(buffer, uint32_t(DsMapTable.count));
  Debug_WriteU32(buffer, uint32_t(DsQueueTable.count));
  Debug_WriteU32(buffer, uint32_t(DsPriorityTable.count));
  Debug_WriteU32(buffer, uint32_t(DsGridTable.count));
}

void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t first) {
  CDS_List* list = DsDumpAt<CDS_List>(DsListTable, index);
  if (!list) {
    // This single word stands where the paging header would begin, and tells the debugger that
    // there is no such structure.
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  DsDumpPage(buffer, list->count, first, [&](int32_t i) { return &list->values[i]; });
}

void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t first) {
  // Taken before the lookup and held to the end, so that the size, the range and the node walk all
  // see the map under one hold.
  DsMutexHold hold;
  CDS_Map* map = DsDumpAt<CDS_Map>(DsMapTable, index);
  if (!map) {
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  const int32_t total = map->Size();
  const uint32_t count = Debug_WriteRange(buffer, total, &first);
  CDS_Map::Node* node = map->FirstNode();
  // Nodes can only be reached by walking, so a page starting at 3 takes three steps from the first
  // node before anything is written.
  for (int32_t skipped = 0; skipped < first && node; ++skipped) node = map->NextNode(node);
  for (uint32_t i = 0; i < count; ++i) {
    if (!node || !node->value) {
      DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", total, first,
                           int(count));
      continue;
    }
    Debug_WriteValue(&node->value->key, buffer);
    Debug_WriteValue(&node->value->value, buffer);
    node = map->NextNode(node);
  }
}

void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t first) {
  CDS_Stack* stack = DsDumpAt<CDS_Stack>(DsStackTable, index);
  if (!stack) {
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  // Pages run from the top of the stack down. With 5 values, element 0 is values[4] and element 4
  // is values[0]. Debug_SetDsStackValue counts the same way, and the two must stay in step.
  DsDumpPage(buffer, stack->count, first,
             [&](int32_t i) { return &stack->values[stack->count - 1 - i]; });
}

void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t first) {
  CDS_Queue* queue = DsDumpAt<CDS_Queue>(DsQueueTable, index);
  if (!queue) {
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  // The live values lie from head up to, but not including, tail. With head 3 and tail 8 there are
  // 5 elements, and element 0 is values[3].
  DsDumpPage(buffer, queue->tail - queue->head, first,
             [&](int32_t i) { return &queue->values[queue->head + i]; });
}

void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t first) {
  CDS_Priority* priority = DsDumpAt<CDS_Priority>(DsPriorityTable, index);
  if (!priority) {
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  // This has its own loop because each element is a pair, the value and then its priority, taken
  // from two arrays at the same index. They go out in array order; nothing is sorted here.
  const uint32_t count = Debug_WriteRange(buffer, priority->count, &first);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t at = first + int32_t(i);
    Debug_WriteValue(&priority->values[at], buffer);
    // The stored priority's 8-byte payload, whatever its kind.
    Debug_WriteU64(buffer, uint64_t(priority->priorities[at].v64));
  }
}

void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t first) {
  CDS_Grid* grid = DsDumpAt<CDS_Grid>(DsGridTable, index);
  if (!grid) {
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  Debug_WriteU32(buffer, uint32_t(grid->width));
  Debug_WriteU32(buffer, uint32_t(grid->height));
  int32_t from = 0, columns = 0;
  // For a grid, first names a column, not an element. A negative one asks for the whole grid: 20
  // by 20 is 400 cells and is sent, 21 by 20 is 420 and gives 0 columns, leaving the debugger to
  // ask column by column. The product is taken in 64 bits so that large sides cannot overflow. A
  // column at or past the width also gives 0.
  if (first < 0) {
    columns = int64_t(grid->width) * grid->height <= kDsDumpGridCells ? grid->width : 0;
  } else if (first < grid->width) {
    from = first;
    columns = 1;
  }
  Debug_WriteU32(buffer, uint32_t(columns));
  // Cells go out column by column, y running fastest.
  for (int32_t x = from; x < from + columns; ++x)
    for (int32_t y = 0; y < grid->height; ++y) Debug_WriteValue(grid->Cell(x, y), buffer);
}

bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value) {
  CDS_List* list = DsDumpAt<CDS_List>(DsListTable, index);
  if (!list || position < 0 || position >= list->count) return false;
  return DsDumpReplace(&list->values[position], list->proxy, DS_KIND_LIST, list, value);
}

bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value) {
  // The index is checked against the table before the mutex is taken; the map itself is looked up
  // under it.
  if (index < 0 || index >= DsMapTable.count) return false;
  DsMutexHold hold;
  CDS_Map* map = DsDumpAt<CDS_Map>(DsMapTable, index);
  if (!map || position < 0 || position >= map->Size()) return false;
  CDS_Map::Node* node = map->FirstNode();
  for (int32_t i = 0; i < position && node; ++i) node = map->NextNode(node);
  if (!node || !node->value) return false;
  // Only the value is replaced. The key stays, so the node keeps its place in the map.
  return DsDumpReplace(&node->value->value, map->proxy, DS_KIND_MAP, map, value);
}

bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value) {
  CDS_Stack* stack = DsDumpAt<CDS_Stack>(DsStackTable, index);
  if (!stack || position < 0 || position >= stack->count) return false;
  return DsDumpReplace(&stack->values[stack->count - 1 - position], stack->proxy, DS_KIND_STACK,
                       stack, value);
}

bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value) {
  CDS_Queue* queue = DsDumpAt<CDS_Queue>(DsQueueTable, index);
  if (!queue || position < 0 || position >= queue->tail - queue->head) return false;
  return DsDumpReplace(&queue->values[queue->head + position], queue->proxy, DS_KIND_QUEUE, queue,
                       value);
}

bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value) {
  CDS_Priority* priority = DsDumpAt<CDS_Priority>(DsPriorityTable, index);
  if (!priority || position < 0 || position >= priority->count) return false;
  // The element keeps its priority; just the value beside it changes.
  return DsDumpReplace(&priority->values[position], priority->proxy, DS_KIND_PRIORITY, priority,
                       value);
}

bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const RValue* value) {
  CDS_Grid* grid = DsDumpAt<CDS_Grid>(DsGridTable, index);
  if (!grid || !grid->Inside(x, y)) return false;
  // Unlike the other setters, this one leaves releasing and storing to the grid's own SetCell.
  grid->SetCell(x, y, value);
  return true;
}

void Debug_SendDataStructures(IBuffer* reply, DebugRequest* request) {
  uint32_t n = request->U32();
  // Each entry takes 12 bytes: kind, index and start. A count beyond what the packet holds is cut,
  // so a count of 5 with 30 bytes left becomes 2.
  const uint32_t room = (request->size - request->cursor) / 12;
  if (n > room) n = room;
  Debug_WriteU32(reply, n);
  // The count is already written when a full reply ends this loop, so fewer entries than announced
  // may follow.
  for (uint32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const uint32_t kind = request->U32();
    const int32_t index = request->S32();
    const int32_t start = request->S32();
    Debug_WriteU32(reply, kind);
    Debug_WriteU32(reply, uint32_t(index));
    // The echoed start is clamped to 0, but the writers below get the raw one, since a negative
    // start has its own meaning for grids.
    Debug_WriteU32(reply, uint32_t(start < 0 ? 0 : start));
    switch (kind) {
      case kDebugDsList:
        Debug_WriteDsList(reply, index, start);
        break;
      case kDebugDsMap:
        Debug_WriteDsMap(reply, index, start);
        break;
      case kDebugDsStack:
        Debug_WriteDsStack(reply, index, start);
        break;
      case kDebugDsQueue:
        Debug_WriteDsQueue(reply, index, start);
        break;
      case kDebugDsPriority:
        Debug_WriteDsPriority(reply, index, start);
        break;
      case kDebugDsGrid:
        Debug_WriteDsGrid(reply, index, start);
        break;
      // An unknown kind gets only the three echoed words. Its request words are already consumed,
      // so the next entry is still read from the right place.
      default:
        break;
    }
  }
}

void Debug_SetDsValue(IBuffer* reply, DebugRequest* request) {
  const uint32_t kind = request->U32();
  const int32_t index = request->S32();
  const int32_t a = request->S32();
  // Read for every kind, though only grids use it (as y), because the type and the payload come
  // after it.
  const int32_t b = request->S32();
  const uint32_t type = request->U32();
  RValue value;
  // Type 1 is followed by a string; any other type is read as a double.
  if (type == 1) {
    char* text = Debug_ReadString(request);
    RValue_SetString(&value, text);
    delete[] text;
  } else {
    value = RValue(request->F64());
  }
  bool stored = false;
  switch (kind) {
    case kDebugDsList:
      stored = Debug_SetDsListValue(index, a, &value);
      break;
    case kDebugDsMap:
      stored = Debug_SetDsMapValue(index, a, &value);
      break;
    case kDebugDsStack:
      stored = Debug_SetDsStackValue(index, a, &value);
      break;
    case kDebugDsQueue:
      stored = Debug_SetDsQueueValue(index, a, &value);
      break;
    case kDebugDsPriority:
      stored = Debug_SetDsPriorityValue(index, a, &value);
      break;
    case kDebugDsGrid:
      stored = Debug_SetDsGridValue(index, a, b, &value);
      break;
    default:
      break;
  }
  // Released whether or not it was stored, so a setter must leave a copy in the structure, never
  // this value itself.
  RValue_Free(&value);
  Debug_WriteU32(reply, stored ? 1u : 0u);
}

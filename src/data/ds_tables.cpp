// The six tables that turn script indices into data structures.
#include "data/ds_tables.h"

#include <algorithm>
#include <new>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "vm/runtime_error.h"

DsTable DsListTable;
DsTable DsMapTable;
DsTable DsGridTable;
DsTable DsPriorityTable;
DsTable DsQueueTable;
DsTable DsStackTable;

void (*Ds_ResetAsyncMapHook)() = nullptr;

namespace {
uint32_t g_Serial = 0;
}

// Identities of lists and maps for the nested marks; 0 is never handed out.
uint32_t Ds_NextSerial() {
  if (++g_Serial == 0) ++g_Serial;
  return g_Serial;
}

// Slots a table can hold at most: its storage's size in bytes fits the memory manager's
// 32-bit sizes.
constexpr int32_t kDsTableMaxSlots = int32_t(UINT32_MAX / sizeof(void*));

// Doubles the storage (16 slots first) and builds the marks for the new size from the
// slots' own state: a slot below the count is marked when it is empty.
void DsTable::Grow() {
  if (capacity >= kDsTableMaxSlots) {
    // No larger storage can be asked for: reported as the failed allocation it is.
    MemoryManager_Alloc(UINT32_MAX, __FILE__, __LINE__, false);
    throw std::bad_alloc();
  }
  const int32_t grown =
      capacity == 0 ? 16 : int32_t(std::min<int64_t>(int64_t(capacity) * 2, kDsTableMaxSlots));
  slots = static_cast<void**>(
      MemoryManager_Realloc(slots, uint32_t(grown) * sizeof(void*), __FILE__, __LINE__));
  for (int32_t i = capacity; i < grown; ++i) slots[i] = nullptr;
  capacity = grown;

  freeMarks.Resize(grown);
  for (int32_t i = 0; i < count; ++i)
    if (slots[i] == nullptr) freeMarks.Mark(i);
}

int32_t DsTable::NewIndex() {
  // Marks may name slots filled since they were marked: those lose their mark here.
  for (int32_t i = freeMarks.LowestMarked(); i >= 0 && i < count; i = freeMarks.LowestMarked()) {
    if (slots[i] == nullptr) return i;
    freeMarks.Unmark(i);
  }
  if (count >= capacity) Grow();
  // Marked until the caller fills it, so that a slot reserved and left empty is found.
  freeMarks.Mark(count);
  return count++;
}

void DsTable::Release(int32_t index) {
  if (index < 0 || index >= capacity) return;
  slots[index] = nullptr;
  freeMarks.Mark(index);
}

int32_t DsTable::CountLive() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += slots[i] != nullptr;
  return n;
}

void Ds_IndexError() {
  VM_ThrowError("Data structure with index does not exist.");
}

namespace {
template <typename T>
T* ArgOf(DsTable& table, RValue* args, int i) {
  int32_t index = VXGetInt32(args, i);
  if (!table.Holds(index)) Ds_IndexError();
  return static_cast<T*>(table.slots[index]);
}
}  // namespace

CDS_List* DsList_Arg(RValue* args, int i) {
  return ArgOf<CDS_List>(DsListTable, args, i);
}
CDS_Map* DsMap_Arg(RValue* args, int i) {
  return ArgOf<CDS_Map>(DsMapTable, args, i);
}
CDS_Grid* DsGrid_Arg(RValue* args, int i) {
  return ArgOf<CDS_Grid>(DsGridTable, args, i);
}
CDS_Priority* DsPriority_Arg(RValue* args, int i) {
  return ArgOf<CDS_Priority>(DsPriorityTable, args, i);
}
CDS_Queue* DsQueue_Arg(RValue* args, int i) {
  return ArgOf<CDS_Queue>(DsQueueTable, args, i);
}
CDS_Stack* DsStack_Arg(RValue* args, int i) {
  return ArgOf<CDS_Stack>(DsStackTable, args, i);
}

int32_t DsList_NewIndex() {
  return DsListTable.NewIndex();
}

int32_t DsMap_NewIndex() {
  DsMutexHold hold;
  return DsMapTable.NewIndex();
}

int32_t DsList_Create() {
  int32_t index = DsList_NewIndex();
  DsListTable.slots[index] = new CDS_List();
  return index;
}

int32_t DsMap_Create() {
  DsMutexHold hold;
  int32_t index = DsMap_NewIndex();
  DsMapTable.slots[index] = new CDS_Map(256);
  return index;
}

int32_t DsStack_Create() {
  int32_t index = DsStackTable.NewIndex();
  DsStackTable.slots[index] = new CDS_Stack();
  return index;
}

int32_t DsQueue_Create() {
  int32_t index = DsQueueTable.NewIndex();
  DsQueueTable.slots[index] = new CDS_Queue();
  return index;
}

int32_t DsPriority_Create() {
  int32_t index = DsPriorityTable.NewIndex();
  DsPriorityTable.slots[index] = new CDS_Priority();
  return index;
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
  int32_t index = DsGridTable.NewIndex();
  DsGridTable.slots[index] = new CDS_Grid(width, height);
  return index;
}

CDS_List* DsList_Get(int32_t index) {
  if (!DsListTable.Holds(index)) Ds_IndexError();
  return static_cast<CDS_List*>(DsListTable.slots[index]);
}

void** DsGridTable_Get(int32_t* count) {
  *count = DsGridTable.count;
  return DsGridTable.slots;
}
void** DsPriorityTable_Get(int32_t* count) {
  *count = DsPriorityTable.count;
  return DsPriorityTable.slots;
}
void** DsQueueTable_Get(int32_t* count) {
  *count = DsQueueTable.count;
  return DsQueueTable.slots;
}
void** DsStackTable_Get(int32_t* count) {
  *count = DsStackTable.count;
  return DsStackTable.slots;
}

// ---- compiled-code grid access -----------------------------------------------------

namespace {
CDS_Grid* GridForAccess(int32_t grid, int32_t x, int32_t y, const char* what) {
  if (!GridChecks) {
    // Release mode: no messages; a grid index or cell outside the tables is ignored.
    CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.At(grid));
    return (g && g->cells && g->Inside(x, y)) ? g : nullptr;
  }
  if (!DsGridTable.Holds(grid)) Ds_IndexError();
  CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.slots[grid]);
  if (!g->Inside(x, y) || g->cells == nullptr) {
    OutputConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", grid, what,
                          x, y, g->width, g->height);
    return nullptr;
  }
  return g;
}
}  // namespace

RValue* DsGrid_Get(RValue* result, int32_t grid, int32_t x, int32_t y) {
  CDS_Grid* g = GridForAccess(grid, x, y, "reading");
  if (g == nullptr) {
    Ds_Release(result);
    return result;
  }
  Ds_Store(result, g->Cell(x, y));
  return result;
}

void DsGrid_Set(int32_t grid, int32_t x, int32_t y, RValue* value) {
  CDS_Grid* g = GridForAccess(grid, x, y, "writing");
  if (g != nullptr) g->SetCell(x, y, value);
}

// ---- destruction ----------------------------------------------------------------

void DsList_DestroyIndex(int32_t index) {
  CDS_List* list = static_cast<CDS_List*>(DsListTable.At(index));
  if (list == nullptr || list->busy) return;
  delete list;
  DsListTable.Release(index);
}

void DsMap_DestroyIndex(int32_t index) {
  DsMutexHold hold;
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  if (map == nullptr || map->busy) return;
  delete map;
  DsMapTable.Release(index);
}

void Ds_SetNestedMark(RValue* entry, uint32_t mark) {
  entry->kind |= mark;
  uint32_t k = entry->kind & KIND_MASK;
  if (k != KIND_NUMBER && k != KIND_INT32 && k != KIND_INT64) return;
  // The map mark wins when both are set.
  int32_t index = RValue_ToInt32(entry);
  uint32_t serial = 0;
  if (entry->kind & KIND_MARK_MAP) {
    if (CDS_Map* m = static_cast<CDS_Map*>(DsMapTable.At(index))) serial = m->serial;
  } else if (CDS_List* l = static_cast<CDS_List*>(DsListTable.At(index))) {
    serial = l->serial;
  }
  entry->flags = serial;
}

void Ds_DestroyNested(const RValue* entry) {
  uint32_t k = entry->kind & KIND_MASK;
  if (k != KIND_NUMBER && k != KIND_INT32 && k != KIND_INT64) return;
  int32_t index = RValue_ToInt32(entry);
  // Only the structure that was marked: a slot reused since then holds another one.
  if (entry->kind & KIND_MARK_MAP) {
    CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
    if (map == nullptr || map->busy || map->serial != entry->flags) return;
    // Emptying the slot first means a cycle of marks finds it gone.
    DsMapTable.Release(index);
    delete map;
  } else if (entry->kind & KIND_MARK_LIST) {
    CDS_List* list = static_cast<CDS_List*>(DsListTable.At(index));
    if (list == nullptr || list->busy || list->serial != entry->flags) return;
    DsListTable.Release(index);
    delete list;
  }
}

int32_t DsList_CountLive() {
  return DsListTable.CountLive();
}
int32_t DsMap_CountLive() {
  return DsMapTable.CountLive();
}
int32_t DsGrid_CountLive() {
  return DsGridTable.CountLive();
}
int32_t DsQueue_CountLive() {
  return DsQueueTable.CountLive();
}
int32_t DsStack_CountLive() {
  return DsStackTable.CountLive();
}
int32_t DsPriority_CountLive() {
  return DsPriorityTable.CountLive();
}

void Ds_FreeAll() {
  DsMutexHold hold;
  for (int32_t i = 0; i < DsMapTable.count; ++i) DsMap_DestroyIndex(i);
  for (int32_t i = 0; i < DsListTable.count; ++i) DsList_DestroyIndex(i);
  for (int32_t i = 0; i < DsStackTable.count; ++i) {
    delete static_cast<CDS_Stack*>(DsStackTable.slots[i]);
    DsStackTable.Release(i);
  }
  for (int32_t i = 0; i < DsQueueTable.count; ++i) {
    delete static_cast<CDS_Queue*>(DsQueueTable.slots[i]);
    DsQueueTable.Release(i);
  }
  for (int32_t i = 0; i < DsGridTable.count; ++i) {
    delete static_cast<CDS_Grid*>(DsGridTable.slots[i]);
    DsGridTable.Release(i);
  }
  for (int32_t i = 0; i < DsPriorityTable.count; ++i) {
    delete static_cast<CDS_Priority*>(DsPriorityTable.slots[i]);
    DsPriorityTable.Release(i);
  }
  if (Ds_ResetAsyncMapHook) Ds_ResetAsyncMapHook();
}

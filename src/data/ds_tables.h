// The six tables that turn script indices into structures: the lowest free slot is
// reused, a slot table never shrinks, and a bad index is a runtime error.
#pragma once
#include <cstdint>

#include "data/slot_marks.h"

class CDS_List;
class CDS_Map;
class CDS_Grid;
class CDS_Priority;
class CDS_Queue;
class CDS_Stack;
struct RValue;

struct DsTable {
  int32_t capacity = 0;
  void** slots = nullptr;
  int32_t count = 0;

  // The lowest free slot, else a new one at the end; the storage doubles when full (16
  // slots first). A slot the caller has not filled yet is handed out again.
  int32_t NewIndex();
  // Empties a slot (its structure deleted by the caller): every slot emptied goes through
  // here, so that the next NewIndex finds it.
  void Release(int32_t index);
  bool Holds(int32_t index) const { return index >= 0 && index < count && slots[index] != nullptr; }
  void* At(int32_t index) const { return Holds(index) ? slots[index] : nullptr; }
  int32_t CountLive() const;

  // Slots that may be free: a slot emptied or handed out at the end is marked; a marked
  // slot found filled is unmarked.
  SlotMarks freeMarks;

 private:
  void Grow();
};

extern DsTable DsListTable;
extern DsTable DsMapTable;
extern DsTable DsGridTable;
extern DsTable DsPriorityTable;
extern DsTable DsQueueTable;
extern DsTable DsStackTable;

// Raises "Data structure with index does not exist.".
[[noreturn]] void Ds_IndexError();
// The structure of a checked index argument (integer conversion), or the index error.
CDS_List* DsList_Arg(RValue* args, int i);
CDS_Map* DsMap_Arg(RValue* args, int i);
CDS_Grid* DsGrid_Arg(RValue* args, int i);
CDS_Priority* DsPriority_Arg(RValue* args, int i);
CDS_Queue* DsQueue_Arg(RValue* args, int i);
CDS_Stack* DsStack_Arg(RValue* args, int i);

int32_t DsList_NewIndex();
int32_t DsMap_NewIndex();  // under DsMutex
int32_t DsList_Create();
int32_t DsMap_Create();  // a 256-bucket map, under DsMutex
int32_t DsStack_Create();
int32_t DsQueue_Create();
int32_t DsPriority_Create();
// Compiled game code and the CSV loader call this directly for ds_grid_create.
int32_t DsGrid_Create(int32_t width, int32_t height);

CDS_List* DsList_Get(int32_t index);  // the list, or the index error
CDS_Map* DsMap_Get(int32_t index);    // under DsMutex; null for a bad index
void** DsGridTable_Get(int32_t* count);
void** DsPriorityTable_Get(int32_t* count);
void** DsQueueTable_Get(int32_t* count);
void** DsStackTable_Get(int32_t* count);

// Compiled-code grid accessors: checked while GridChecks is set.
RValue* DsGrid_Get(RValue* result, int32_t grid, int32_t x, int32_t y);
void DsGrid_Set(int32_t grid, int32_t x, int32_t y, RValue* value);

// Destroys a list or map by index and empties its slot (nested structures go with it).
void DsList_DestroyIndex(int32_t index);
void DsMap_DestroyIndex(int32_t index);

int32_t DsList_CountLive();
int32_t DsMap_CountLive();
int32_t DsGrid_CountLive();
int32_t DsQueue_CountLive();
int32_t DsStack_CountLive();
int32_t DsPriority_CountLive();

// Releases every structure at shutdown.
void Ds_FreeAll();
// Hook for the asynchronous-event module: resets the current event map index
// (async_load) at shutdown. Null until that module registers it.
extern void (*Ds_ResetAsyncMapHook)();

// Nested-structure marks. Marking records in the flags word which structure the
// entry's index named at that moment, so that a later destruction of the owner leaves
// alone an unrelated structure that has since taken the same slot.
void Ds_SetNestedMark(RValue* entry, uint32_t mark);
// Destroys the nested list or map that a marked entry owns (no-op for other entries).
void Ds_DestroyNested(const RValue* entry);

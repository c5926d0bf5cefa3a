// The ds_stack, ds_queue and ds_priority built-ins, and the registration of every
// data-structure built-in.
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_common.h"
#include "data/ds_queues.h"
#include "data/ds_tables.h"
#include "vm/function_registry.h"

// The argument count of each row is passed on unchanged, including the -1 of the variable-count
// routines. The count must not exceed the number of rows, as nothing marks the end of a table.
void Ds_RegisterTable(const DsBuiltinEntry* entries, int count) {
  for (int i = 0; i < count; ++i)
    Function_Add(entries[i].name, entries[i].routine, entries[i].argumentCount);
}

// The argc test comes first, so args[2] is not read when only two arguments were passed. A third
// argument of 1 selects the legacy format; 0 and -1 do not.
bool Ds_LegacyArg(int argc, RValue* args) {
  return argc == 3 && VXGetInt32(args, 2) > 0;
}

// Takes ownership of the text, which must come from MemoryManager. The result is set before the
// buffer is freed, because the string is read from that buffer. A null text gives an empty string.
void Ds_SetTextResult(RValue& result, char* text) {
  RValue_SetString(&result, text ? text : "");
  MemoryManager_Free(text);
}

namespace {

// Copies an entry of a structure into the result; undefined when there is none.
void CopyOut(RValue& result, const RValue* entry) {
  if (entry == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_Store(&result, entry);
}

// The pointer is fetched first because the handle no longer leads to the structure once its slot
// is released. Releasing before deleting means the table does not refer to a deleted object. The
// lookup function is a parameter, so stacks, queues and priority queues share this code.
template <typename T>
void Destroy(DsTable& table, RValue* args, T* (*arg)(RValue*, int)) {
  T* s = arg(args, 0);
  table.Release(VXGetInt32(args, 0));
  delete s;
}

// Works for any structure whose WriteToString returns its buffer through a pointer.
// Ds_SetTextResult frees that buffer, so it must not be freed here as well.
template <typename T>
void Write(RValue& result, T* s) {
  char* text = nullptr;
  s->WriteToString(&text);
  Ds_SetTextResult(result, text);
}

// The caller works out the legacy flag, because priority queues read it differently from stacks
// and queues. A null text leaves the structure unchanged.
template <typename T>
void Read(T* s, RValue* args, bool legacy) {
  const char* text = VXGetString(args, 1);
  if (text != nullptr) s->ReadFromString(text, legacy);
}

// ---- stacks ---------------------------------------------------------------------

KV_BUILTIN(F_ds_stack_create) {
  Ds_SetNumber(result, DsStack_Create());
}
KV_BUILTIN(F_ds_stack_destroy) {
  Destroy(DsStackTable, args, DsStack_Arg);
}
KV_BUILTIN(F_ds_stack_clear) {
  DsStack_Arg(args, 0)->Clear();
}
// The first argument is the target and the second the source, so the contents of the first are
// what Assign changes.
KV_BUILTIN(F_ds_stack_copy) {
  CDS_Stack* s = DsStack_Arg(args, 0);
  s->Assign(DsStack_Arg(args, 1));
}
KV_BUILTIN(F_ds_stack_size) {
  Ds_SetNumber(result, DsStack_Arg(args, 0)->Size());
}
KV_BUILTIN(F_ds_stack_empty) {
  Ds_SetNumber(result, DsStack_Arg(args, 0)->Empty() ? 1 : 0);
}
// Values are pushed from left to right, so with the values 1, 2 and 3 the 3 is pushed last. A call
// without a value goes to Ds_IndexError.
KV_BUILTIN(F_ds_stack_push) {
  if (argc < 2) Ds_IndexError();
  CDS_Stack* s = DsStack_Arg(args, 0);
  for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}
// Pop returns a pointer to the removed entry, which is copied to the result at once, before
// anything else can touch the stack. A null pointer gives undefined.
KV_BUILTIN(F_ds_stack_pop) {
  CopyOut(result, DsStack_Arg(args, 0)->Pop());
}
KV_BUILTIN(F_ds_stack_top) {
  CopyOut(result, DsStack_Arg(args, 0)->Top());
}
KV_BUILTIN(F_ds_stack_write) {
  Write(result, DsStack_Arg(args, 0));
}
KV_BUILTIN(F_ds_stack_read) {
  Read(DsStack_Arg(args, 0), args, Ds_LegacyArg(argc, args));
}

// Only ds_stack_push has a variable argument count, given as -1, and it checks argc itself.
const DsBuiltinEntry kStackBuiltins[] = {
    {"ds_stack_create", F_ds_stack_create, 0}, {"ds_stack_destroy", F_ds_stack_destroy, 1},
    {"ds_stack_clear", F_ds_stack_clear, 1},   {"ds_stack_copy", F_ds_stack_copy, 2},
    {"ds_stack_size", F_ds_stack_size, 1},     {"ds_stack_empty", F_ds_stack_empty, 1},
    {"ds_stack_push", F_ds_stack_push, -1},    {"ds_stack_pop", F_ds_stack_pop, 1},
    {"ds_stack_top", F_ds_stack_top, 1},       {"ds_stack_write", F_ds_stack_write, 1},
    {"ds_stack_read", F_ds_stack_read, 2},
};

// ---- queues ---------------------------------------------------------------------

KV_BUILTIN(F_ds_queue_create) {
  Ds_SetNumber(result, DsQueue_Create());
}
KV_BUILTIN(F_ds_queue_destroy) {
  Destroy(DsQueueTable, args, DsQueue_Arg);
}
KV_BUILTIN(F_ds_queue_clear) {
  DsQueue_Arg(args, 0)->Clear();
}
KV_BUILTIN(F_ds_queue_copy) {
  CDS_Queue* q = DsQueue_Arg(args, 0);
  q->Assign(DsQueue_Arg(args, 1));
}
KV_BUILTIN(F_ds_queue_size) {
  Ds_SetNumber(result, DsQueue_Arg(args, 0)->Size());
}
KV_BUILTIN(F_ds_queue_empty) {
  Ds_SetNumber(result, DsQueue_Arg(args, 0)->Empty() ? 1 : 0);
}
// Adds the values in argument order. Called with just the queue, the loop does not run and the
// queue stays as it was, whereas ds_stack_push raises an index error in that case.
KV_BUILTIN(F_ds_queue_enqueue) {
  CDS_Queue* q = DsQueue_Arg(args, 0);
  for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
// Dequeue returns a pointer that is copied right away, and a null one gives undefined.
// DsQueue_Dequeue below relies on this routine too.
KV_BUILTIN(F_ds_queue_dequeue) {
  CopyOut(result, DsQueue_Arg(args, 0)->Dequeue());
}
KV_BUILTIN(F_ds_queue_head) {
  CopyOut(result, DsQueue_Arg(args, 0)->Head());
}
KV_BUILTIN(F_ds_queue_tail) {
  CopyOut(result, DsQueue_Arg(args, 0)->Tail());
}
KV_BUILTIN(F_ds_queue_write) {
  Write(result, DsQueue_Arg(args, 0));
}
KV_BUILTIN(F_ds_queue_read) {
  Read(DsQueue_Arg(args, 0), args, Ds_LegacyArg(argc, args));
}

const DsBuiltinEntry kQueueBuiltins[] = {
    {"ds_queue_create", F_ds_queue_create, 0},    {"ds_queue_destroy", F_ds_queue_destroy, 1},
    {"ds_queue_clear", F_ds_queue_clear, 1},      {"ds_queue_copy", F_ds_queue_copy, 2},
    {"ds_queue_size", F_ds_queue_size, 1},        {"ds_queue_empty", F_ds_queue_empty, 1},
    {"ds_queue_enqueue", F_ds_queue_enqueue, -1}, {"ds_queue_dequeue", F_ds_queue_dequeue, 1},
    {"ds_queue_head", F_ds_queue_head, 1},        {"ds_queue_tail", F_ds_queue_tail, 1},
    {"ds_queue_write", F_ds_queue_write, 1},      {"ds_queue_read", F_ds_queue_read, 2},
};

// ---- priority queues ------------------------------------------------------------

KV_BUILTIN(F_ds_priority_create) {
  Ds_SetNumber(result, DsPriority_Create());
}
KV_BUILTIN(F_ds_priority_destroy) {
  Destroy(DsPriorityTable, args, DsPriority_Arg);
}
KV_BUILTIN(F_ds_priority_clear) {
  DsPriority_Arg(args, 0)->Clear();
}
KV_BUILTIN(F_ds_priority_copy) {
  CDS_Priority* p = DsPriority_Arg(args, 0);
  p->Assign(DsPriority_Arg(args, 1));
}
KV_BUILTIN(F_ds_priority_size) {
  Ds_SetNumber(result, DsPriority_Arg(args, 0)->Size());
}
KV_BUILTIN(F_ds_priority_empty) {
  Ds_SetNumber(result, DsPriority_Arg(args, 0)->Empty() ? 1 : 0);
}
KV_BUILTIN(F_ds_priority_add) {
  DsPriority_Arg(args, 0)->Add(&args[1], &args[2]);
}
KV_BUILTIN(F_ds_priority_change_priority) {
  DsPriority_Arg(args, 0)->ChangePriority(&args[1], &args[2]);
}
// A null from FindPriority becomes undefined in the result, so a missing value differs from one
// stored with priority 0.
KV_BUILTIN(F_ds_priority_find_priority) {
  CopyOut(result, DsPriority_Arg(args, 0)->FindPriority(&args[1]));
}
KV_BUILTIN(F_ds_priority_delete_value) {
  DsPriority_Arg(args, 0)->DeleteValue(&args[1]);
}
// The result is passed in for DeleteMin to fill, whereas ds_priority_find_min copies an entry
// through CopyOut. DeleteMax and FindMax are split in the same way.
KV_BUILTIN(F_ds_priority_delete_min) {
  DsPriority_Arg(args, 0)->DeleteMin(&result);
}
KV_BUILTIN(F_ds_priority_find_min) {
  CopyOut(result, DsPriority_Arg(args, 0)->FindMin());
}
KV_BUILTIN(F_ds_priority_delete_max) {
  DsPriority_Arg(args, 0)->DeleteMax(&result);
}
KV_BUILTIN(F_ds_priority_find_max) {
  CopyOut(result, DsPriority_Arg(args, 0)->FindMax());
}
KV_BUILTIN(F_ds_priority_write) {
  Write(result, DsPriority_Arg(args, 0));
}
// The third argument is read as a boolean here, not through the greater-than-zero test of
// Ds_LegacyArg. As there, it is read only when argc is 3.
KV_BUILTIN(F_ds_priority_read) {
  CDS_Priority* p = DsPriority_Arg(args, 0);
  Read(p, args, argc == 3 && VXGetBool(args, 2));
}

const DsBuiltinEntry kPriorityBuiltins[] = {
    {"ds_priority_create", F_ds_priority_create, 0},
    {"ds_priority_destroy", F_ds_priority_destroy, 1},
    {"ds_priority_clear", F_ds_priority_clear, 1},
    {"ds_priority_copy", F_ds_priority_copy, 2},
    {"ds_priority_size", F_ds_priority_size, 1},
    {"ds_priority_empty", F_ds_priority_empty, 1},
    {"ds_priority_add", F_ds_priority_add, 3},
    {"ds_priority_change_priority", F_ds_priority_change_priority, 3},
    {"ds_priority_find_priority", F_ds_priority_find_priority, 2},
    {"ds_priority_delete_value", F_ds_priority_delete_value, 2},
    {"ds_priority_delete_min", F_ds_priority_delete_min, 1},
    {"ds_priority_find_min", F_ds_priority_find_min, 1},
    {"ds_priority_delete_max", F_ds_priority_delete_max, 1},
    {"ds_priority_find_max", F_ds_priority_find_max, 1},
    {"ds_priority_write", F_ds_priority_write, 1},
    {"ds_priority_read", F_ds_priority_read, 2},
};

// ---- shared -----------------------------------------------------------------------

KV_BUILTIN(F_ds_set_precision) {
  DsPrecision_Set(VXGetReal(args, 0));
}

// The kind picks the table, since each kind numbers its structures separately: index 0 can be a
// live list and a live map at once. Both arguments are converted before the mutex is taken, so it
// covers just the table lookup.
KV_BUILTIN(F_ds_exists) {
  int32_t index = VXGetInt32(args, 0);
  int32_t kind = VXGetInt32(args, 1);
  bool exists = false;
  DsMutexHold hold;
  switch (kind) {
    case DS_KIND_MAP:
      exists = DsMapTable.Holds(index);
      break;
    case DS_KIND_LIST:
      exists = DsListTable.Holds(index);
      break;
    case DS_KIND_STACK:
      exists = DsStackTable.Holds(index);
      break;
    case DS_KIND_QUEUE:
      exists = DsQueueTable.Holds(index);
      break;
    case DS_KIND_GRID:
      exists = DsGridTable.Holds(index);
      break;
    case DS_KIND_PRIORITY:
      exists = DsPriorityTable.Holds(index);
      break;
    // An unknown kind is no error; exists keeps its false and the script gets 0.
    default:
      break;
  }
  Ds_SetNumber(result, exists ? 1 : 0);
}

// Expands to two arguments, the table and its row count, to match Ds_RegisterTable. It needs a
// real array, because sizeof on a pointer would give a wrong count. For kQueueBuiltins it yields
// 12.
#define DS_TABLE(t) t, int(sizeof(t) / sizeof(t[0]))

}  // namespace

void DsStack_RegisterBuiltins() {
  Ds_RegisterTable(DS_TABLE(kStackBuiltins));
}
void DsQueue_RegisterBuiltins() {
  Ds_RegisterTable(DS_TABLE(kQueueBuiltins));
}
void DsPriority_RegisterBuiltins() {
  Ds_RegisterTable(DS_TABLE(kPriorityBuiltins));
}

// Adds the two routines that serve more than one kind directly, then lets each kind register its
// own table. A new kind of structure needs its registration call here for its built-ins to be
// reachable from scripts.
void DS_RegisterFunctions() {
  Function_Add("ds_set_precision", F_ds_set_precision, 1);
  Function_Add("ds_exists", F_ds_exists, 2);
  DsStack_RegisterBuiltins();
  DsQueue_RegisterBuiltins();
  DsList_RegisterBuiltins();
  DsMap_RegisterBuiltins();
  DsPriority_RegisterBuiltins();
  DsGrid_RegisterBuiltins();
  GridChecks = 1;
  DsGrid_RegisterCsvHooks();
}

// ---- direct queue readers -------------------------------------------------------

void DsQueue_Dequeue(int32_t queue, RValue* out) {
  if (queue < 0) return;
  RValue args[1];
  args[0] = RValue(double(queue));
  F_ds_queue_dequeue(*out, nullptr, nullptr, 1, args);
}

// A negative handle counts as an empty queue and gives 0 without a lookup. Otherwise the built-in
// leaves the size in a script value, which is converted back to an integer.
int32_t DsQueue_Size(int32_t queue) {
  if (queue < 0) return 0;
  RValue args[1];
  args[0] = RValue(double(queue));
  RValue result;
  F_ds_queue_size(result, nullptr, nullptr, 1, args);
  return RValue_ToInt32(&result);
}

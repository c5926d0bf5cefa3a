// The with-statement of compiled code, and the gathering list of instances that it
// shares with the interpreter's with-blocks.
#include <cstddef>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"
#include "vm/structs.h"

namespace {

constexpr const char* kSource = "Files\\Code\\VM_Exec";
constexpr uint32_t kWithSkipFlags = 0x3;  // destroyed, deactivated

// The sentinel: next is the head, prev the tail; empty when both point at it.
CInstanceListNode g_withList = {&g_withList, &g_withList};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The index 2 here must match the one in NodeOf, or InstanceOf would compute a wrong instance
// address.
constexpr size_t kNodeOffset = offsetof(CInstance, listNodes) + 2 * sizeof(CInstanceListNode);
#pragma GCC diagnostic pop

CInstanceListNode* NodeOf(CInstance* instance) {
  return &instance->listNodes[2];
}
CInstance* InstanceOf(CInstanceListNode* node) {
  return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - kNodeOffset);
}
bool IsLinked(const CInstanceListNode* node) {
  return node->Linked();
}

// The node ends up pointing at itself, so unlinking it a second time changes nothing.
void Unlink(CInstanceListNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node;
  node->prev = node;
}

// The node must not be in a list already, as its old neighbours would keep pointing at it.
void Append(CInstanceListNode* node) {
  node->prev = g_withList.prev;
  node->next = &g_withList;
  g_withList.prev->next = node;
  g_withList.prev = node;
}

bool WithEligible(const CInstance* instance) {
  return (instance->instanceFlags & kWithSkipFlags) == 0;
}

// Slot 0 is the null that stops VM_WithNext. One entry per target is enough, because the last
// target goes straight into self: for A, B, C the list is null, A, B and self starts as C.
VXObjectBase** NewList(int32_t entries, int line) {
  auto** list = static_cast<VXObjectBase**>(
      MemoryManager_Alloc(uint32_t(entries) * sizeof(VXObjectBase*), kSource, line, true));
  list[0] = nullptr;
  return list;
}

// A single target needs only the stopping null; the cursor starts just past it, so the first
// VM_WithNext ends the block.
int32_t OneEntry(WithState* state, int line) {
  state->list = NewList(1, line);
  state->cursor = state->list + 1;
  return 1;
}

// Serves two walks: in the first, count is the number of eligible instances; in the second, it is
// the index of the last slot written.
struct RoomWalk {
  VXObjectBase** list;
  int32_t count;
  CInstance* last;
};

bool CountEligible(CInstance* instance, void* context) {
  if (WithEligible(instance)) ++static_cast<RoomWalk*>(context)->count;
  return true;
}

// Each instance waits in last until the next eligible one arrives, so the final one is never
// stored. Incrementing before the write keeps the null in slot 0.
bool StoreEligible(CInstance* instance, void* context) {
  auto* walk = static_cast<RoomWalk*>(context);
  if (!WithEligible(instance)) return true;
  if (walk->last) walk->list[++walk->count] = walk->last;
  walk->last = instance;
  return true;
}

bool AddIfEligible(CInstance* instance, void*) {
  if (!instance) return false;  // a node without an instance ends the walk
  if (WithEligible(instance)) WithList_Add(instance);
  return true;
}

}  // namespace

// An instance already gathered moves to the tail, so it never appears twice.
void WithList_Add(CInstance* instance) {
  CInstanceListNode* node = NodeOf(instance);
  if (IsLinked(node)) Unlink(node);
  Append(node);
}

bool WithList_AddReportMember(CInstance* instance) {
  bool was = IsLinked(NodeOf(instance));
  WithList_Add(instance);
  return was;
}

void WithList_AddObjectInstances(int32_t objectIndex) {
  Call(g_RunnerHooks.Object_ForEachInstance, objectIndex, AddIfEligible, nullptr);
}

// An instance that the object walk has already added is only moved to the end here.
void WithList_AddPending(int32_t objectIndex) {
  if (!g_RunnerHooks.PendingInstances_Count || !g_RunnerHooks.PendingInstances_Get) return;
  for (int list = 0; list < 2; ++list) {
    int count = g_RunnerHooks.PendingInstances_Count(list);
    for (int i = 0; i < count; ++i) {
      CInstance* instance = g_RunnerHooks.PendingInstances_Get(list, i);
      if (instance && instance->object_index == objectIndex && WithEligible(instance))
        WithList_Add(instance);
    }
  }
}

int32_t WithList_Count() {
  int32_t count = 0;
  for (CInstanceListNode* node = g_withList.next; node != &g_withList; node = node->next) ++count;
  return count;
}

// Stores the previous instance before taking the next, so the first slot gets null and the final
// instance is returned only through last. The array needs one entry per linked node. The result
// points one past the last slot written; an empty list leaves last untouched.
VXObjectBase** WithList_Drain(VXObjectBase** array, VXObjectBase** last) {
  VXObjectBase* previous = nullptr;
  while (g_withList.next != &g_withList) {
    CInstanceListNode* node = g_withList.next;
    *array++ = previous;
    previous = InstanceOf(node);
    *last = previous;
    Unlink(node);
  }
  return array;
}

void VM_ClearWithList() {
  while (g_withList.next != &g_withList) Unlink(g_withList.next);
}

// Returns the number of targets, 0 when there are none and -1 for -4, -5 and -7. Self and other
// are saved before anything else, so VM_WithEnd can restore them whatever the count. When there
// are targets, self becomes the last one gathered and VM_WithNext works backwards from it.
int32_t VM_WithBegin(WithState* state, VXObjectBase** self, VXObjectBase** other,
                     const RValue* target) {
  state->savedSelf = *self;
  state->savedOther = *other;
  state->list = nullptr;
  state->cursor = nullptr;
  int32_t n;
  switch (target->Kind()) {
    case KIND_OBJECT:
      n = -9;
      break;
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
      n = RValue_ToInt32(target);
      // Without this, a numeric -9 would reach the branch below that reads an object pointer from
      // the value. As -8 it falls through to the negative case and selects nothing.
      if (n == -9) n = -8;  // only an object value stands for -9
      break;
    default:
      VM_ThrowError("invalid with reference");
  }
  if (n == -9) {
    OneEntry(state, 9804);
    *self = target->obj;
    *other = state->savedSelf;
    return 1;
  }
  // Self stays as it is; only other changes, to the saved self.
  if (n == -1 || n == -6) {
    OneEntry(state, 9824);
    *other = state->savedSelf;
    return 1;
  }
  if (n == -2) {
    OneEntry(state, 9834);
    *self = state->savedOther;
    *other = state->savedSelf;
    return 1;
  }
  if (n == -3) {
    RoomWalk walk{nullptr, 0, nullptr};
    // The first walk only sizes the list. The second must meet the same eligible instances, or the
    // list would not fit them.
    if (!g_RunnerHooks.Room_ForEachActiveInstance ||
        !g_RunnerHooks.Room_ForEachActiveInstance(CountEligible, &walk) || walk.count == 0)
      return 0;
    int32_t count = walk.count;
    walk.list = NewList(count, 9862);
    walk.count = 0;
    g_RunnerHooks.Room_ForEachActiveInstance(StoreEligible, &walk);
    state->list = walk.list;
    // With three instances the second walk leaves count at 2, so the cursor is list + 3, one past
    // the last entry.
    state->cursor = walk.list + walk.count + 1;
    *self = walk.last;
    *other = state->savedSelf;
    return count;
  }
  if (n == -4 || n == -5 || n == -7) return -1;
  if (n < 0) return 0;
  // Values below 100000 are taken as object indices, the rest as instance ids.
  if (n < 100000) {
    if (!g_RunnerHooks.Object_Exists || !g_RunnerHooks.Object_Exists(n)) return 0;
    // Nodes left from an earlier gathering would otherwise be counted and run as targets of this
    // block.
    VM_ClearWithList();
    WithList_AddObjectInstances(n);
    WithList_AddPending(n);
    int32_t count = WithList_Count();
    if (count == 0) return 0;
    state->list = NewList(count, 9731);
    VXObjectBase* last = nullptr;
    state->cursor = WithList_Drain(state->list, &last);
    VM_ClearWithList();
    *self = last;
    *other = state->savedSelf;
    return count;
  }
  CInstance* instance = Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, n);
  if (!instance || !WithEligible(instance)) return 0;
  OneEntry(state, 9917);
  *self = instance;
  *other = state->savedSelf;
  return 1;
}

// Steps the cursor back before reading, so it must start one past the last entry. After a false
// result from the null slot it must not be called again, since the cursor would move in front of
// the list. Other stays the same for every target.
bool VM_WithNext(WithState* state, VXObjectBase** self, VXObjectBase**) {
  if (!state->list) return false;
  --state->cursor;
  VXObjectBase* next = *state->cursor;
  if (!next) return false;
  *self = next;
  return true;
}

// Clearing the pointer after the free keeps a repeated call from freeing the list twice, and makes
// a later VM_WithNext return false.
void VM_WithEnd(WithState* state, VXObjectBase** self, VXObjectBase** other) {
  if (state->list) {
    MemoryManager_Free(state->list);
    state->list = nullptr;
  }
  *self = state->savedSelf;
  *other = state->savedOther;
}

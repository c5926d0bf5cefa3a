#include "vm/gc_hooks.h"

#include <cstddef>
#include <vector>

#include "vm/gc_container.h"
#include "vm/object_base.h"

VXObjectBase* GlobalObject = nullptr;
GCObjectContainer* RootContainer = nullptr;

namespace {
std::vector<VXObjectBase*>& RootStack() {
  static std::vector<VXObjectBase*> stack;
  return stack;
}
}  // namespace

void GC_PushRoot(VXObjectBase* object) {
  RootStack().push_back(object);
}

int GC_PopRoots(int n) {
  auto& stack = RootStack();
  size_t count = stack.size();
  size_t drop = n < 0 ? 0 : static_cast<size_t>(n);
  stack.resize(drop >= count ? 0 : count - drop);
  return static_cast<int>(stack.size());
}

VXObjectBase* GC_PeekRoot() {
  auto& stack = RootStack();
  return stack.empty() ? nullptr : stack.back();
}

void GC_WriteBarrier(VXObjectBase*, VXObjectBase*) {}
// Until the collector exists, the slot table only records objects, so that they
// stay reachable and their slot indices are real.
namespace {
// Never destroyed: the objects it records stay reachable until the process ends.
std::vector<VXObjectBase*>& SlotTable() {
  static auto* slots = new std::vector<VXObjectBase*>();
  return *slots;
}
std::vector<int>& FreeSlots() {
  static auto* free = new std::vector<int>();
  return *free;
}
}  // namespace

int VXObject_AddToSlotTable(VXObjectBase* object) {
  auto& slots = SlotTable();
  auto& free = FreeSlots();
  if (!free.empty()) {
    int index = free.back();
    free.pop_back();
    slots[static_cast<size_t>(index)] = object;
    return index;
  }
  slots.push_back(object);
  return static_cast<int>(slots.size()) - 1;
}

void VXObject_RemoveFromSlotTable(VXObjectBase* object) {
  auto& slots = SlotTable();
  int index = object->slotIndex;
  if (index < 0 || static_cast<size_t>(index) >= slots.size() ||
      slots[static_cast<size_t>(index)] != object) {
    return;
  }
  slots[static_cast<size_t>(index)] = nullptr;
  FreeSlots().push_back(index);
}
bool GC_IsEnabled() {
  return false;
}
int32_t GC_GetCurrentGeneration() {
  return 0;
}
uint32_t GC_GetEpoch() {
  return 1;
}
void GC_RegisterObject(VXObjectBase*) {}

void GC_AddRootObject(VXObjectBase* object) {
  if (RootContainer) RootContainer->AddMember(object);
}
void GC_RemoveRootObject(VXObjectBase* object) {
  if (RootContainer) RootContainer->RemoveMember(object);
}

void GC_AddToWorkList(VXObjectBase*, bool) {}
void GC_MarkValue(const RValue*) {}
bool GC_BeginMark(VXObjectBase*) {
  return false;
}
void GCDeferredList_Add(GCDeferredList*, RValue*, bool) {}
void GCDeferredList_AddCell(GCDeferredList*, RValue*) {}
void GCDeferredList_AddBlock(GCDeferredList*, void*) {}
struct RefDynamicArrayOfRValue;
void GCDeferredList_AddArray(GCDeferredList*, RefDynamicArrayOfRValue*) {}

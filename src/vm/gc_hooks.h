// The collector's entry points that the value layer and the object model call: the root
// stack of holders, the write barrier, object registration and marking (the collector's
// own files, vm/gc_*.cpp, define them).
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;
struct RValue;
struct GCDeferredList;

// The root stack of holders: code that stores into an object pushes it, and the
// write barrier takes the top as the holder of every stored array or object.
void GC_PushRoot(VXObjectBase* object);
int GC_PopRoots(int n);
VXObjectBase* GC_PeekRoot();

// Reports that `stored` is now referenced from `holder`.
void GC_WriteBarrier(VXObjectBase* holder, VXObjectBase* stored);
// The same as GC_WriteBarrier(GC_PeekRoot(), stored), in one call that reads the top of the
// root stack itself (the value layer's copies, made while the top names their holder).
void GC_WriteBarrierFromRoot(VXObjectBase* stored);

// Registration of collectable objects: the slot index, or -1 while unregistered.
int VXObject_AddToSlotTable(VXObjectBase* object);
void VXObject_RemoveFromSlotTable(VXObjectBase* object);
// Asks for the slot the object's removal from the table reads (a long run of removals
// asks a few objects ahead).
void VXObject_PrefetchSlot(const VXObjectBase* object);
// VXObject_RemoveFromSlotTable in two steps, for a large batch that reads its objects in
// one order and gives their slots back in another: the first takes the object out and
// answers its slot (-1 where the table did not hold it), the second puts a slot taken
// out on the free stack (the next objects take the slots last given first). Nothing may
// be added to the table between them.
int32_t VXObject_TakeOutOfSlotTable(VXObjectBase* object);
void VXObject_GiveBackSlot(int32_t index);
bool GC_IsEnabled();
int32_t GC_GetCurrentGeneration();
uint32_t GC_GetEpoch();
// Widens the slot range of the object's generation to include its slot.
void GC_RegisterObject(VXObjectBase* object);
// Takes a registered object that is destroyed directly, not by the collector, out of
// the slot table, the remembered sets and the mark work list (main thread).
void GC_ForgetObject(VXObjectBase* object);

// The root container and its members.
void GC_AddRootObject(VXObjectBase* object);
void GC_RemoveRootObject(VXObjectBase* object);

// Marking.
void GC_AddToWorkList(VXObjectBase* object, bool forced);
void GC_MarkValue(const RValue* value);
// The collector's part of marking one object: the generation limit, the epoch test,
// the mark epoch, the touched counter and the disposed flag. True when the object is
// now marked in this epoch (and its references are to be queued).
bool GC_BeginMark(VXObjectBase* object);
// The object was not reached by the mark of the collection whose sweep is running: it
// is freed in a later step of the sweep and must not be handed out again (weak
// references read it as gone).
bool GC_IsCondemned(const VXObjectBase* object);

// Values and arrays that the collector's thread may not release itself.
void GCDeferredList_Add(GCDeferredList* list, RValue* value, bool isCell);
void GCDeferredList_AddCell(GCDeferredList* list, RValue* cell);
// A memory-manager block (a freed slot array) whose deferred values point into it:
// the main thread frees it after releasing them.
void GCDeferredList_AddBlock(GCDeferredList* list, void* block);

// The global object (the holder of last resort for the write barrier) and the root
// container; both are made when the game data is loaded.
extern VXObjectBase* GlobalObject;
extern class GCObjectContainer* RootContainer;
// The global object as the self (and other) of the code that runs with it: global code,
// the game-end code, scripts and, in the JS-style mode, room creation code. It is no
// instance: a routine's self names any object (core/accessor.h), and whatever reads an
// instance's fields from a self checks first that it is one (its object kind).
inline CInstance* GlobalObject_AsSelf() {
  return reinterpret_cast<CInstance*>(GlobalObject);
}

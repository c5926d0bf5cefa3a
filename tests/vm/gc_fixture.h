// A small world for the collector tests: a global object in generation 4 holding the
// root container, helpers that store and clear references through the write barrier,
// and weak references (kept in the container) that tell whether an object was freed.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/func_math.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "vm/array_object.h"
#include "vm/compiled.h"
#include "vm/gc.h"
#include "vm/gc_container.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/vm_hooks.h"
#include "vm/vm_hooks_reset.h"
#include "vm/weak_ref.h"

namespace gctest {

inline std::map<std::string, VariableId>& Names() {
  static std::map<std::string, VariableId> names;
  return names;
}
inline VariableId FindOrAdd(const char* name) {
  auto& names = Names();
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  VariableId id = 100000 + VariableId(names.size());
  names[name] = id;
  return id;
}
inline VariableId FindSlot(const char* name) {
  auto it = Names().find(name);
  return it == Names().end() ? -1 : it->second;
}
// The id of the name "f<field>", looked up once per field: the randomised mutator reads
// every field of every node after each of its steps.
inline VariableId FieldId(int field) {
  static std::vector<VariableId> ids;
  if (size_t(field) >= ids.size()) ids.resize(size_t(field) + 1, -1);
  VariableId& id = ids[size_t(field)];
  if (id == -1) id = FindOrAdd(("f" + std::to_string(field)).c_str());
  return id;
}

// An object whose free on the collector's thread waits until the test lets it go (or,
// when given a limit, until that many microseconds have passed), so that the thread
// holds its batch meanwhile.
class GateObject : public VXObjectBase {
 public:
  explicit GateObject(std::atomic<bool>* open, int64_t limitUs = -1)
      : VXObjectBase(0, KIND_UNSET), open_(open), limitUs_(limitUs) {
    VXObject_Register(this);
    objectKind = 8;  // a kind that is neither recycled nor freed on the main thread
  }
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(limitUs_);
    while (!(open_ && open_->load()) &&
           (limitUs_ < 0 || std::chrono::steady_clock::now() < until)) {
      std::this_thread::yield();
    }
    VXObjectBase::ThreadFree(keepMap, deferred);
    delete this;
  }

 private:
  std::atomic<bool>* open_;
  int64_t limitUs_;
};

// Sets up the world with frees on the collector's thread or on the main thread (or
// handed over as to the thread, with none started, so that the main thread frees them).
class World : public ::testing::Test {
 public:
  void Build(bool threaded, bool startThread = true) {
    // The counts and the reuse of slots these tests look at are those of a world holding
    // only what the test makes: what earlier tests of the process left goes first.
    GC_SetEnabled(true);
    GC_SetThreadedWanted(false);
    GC_State().threaded = false;
    LetGoOfEverything();
    VM_Hooks.variableFindOrAdd = FindOrAdd;
    VM_Hooks.variableFindSlot = FindSlot;
    GC_SetEnabled(true);
    GC_SetAutomatic(true);
    GC_SetThreadedWanted(threaded);
    GC_State().threaded = threaded;
    GC_SetStepBudget(100);
    // Forget the growth of earlier tests in this process.
    GC_State().growthAverage = 0.0f;
    GC_State().lastObjectCount = -1;
    GC_SetCurrentGeneration(4);
    global = NewStruct();
    GlobalObject = global;
    container = new GCObjectContainer();
    RootContainer = container;
    global->AddObject("ObjectContainer", container, 0);
    GC_AddGlobalRoot(global);
    if (threaded && startThread) GC_StartThread();
    GC_SetCurrentGeneration(0);
  }
  void SetUp() override { Build(true); }
  void TearDown() override {
    LetGoOfEverything();
    GC_StopThread();
    vmtest::ResetVmHooks();
  }

  // Frees every object and lets go of every root. The prototypes the runtime makes once
  // and shares are forgotten first, as the end of a run does, so that a later test makes
  // its own instead of reaching one freed here.
  static void LetGoOfEverything() {
    InstancePrototype = nullptr;
    Method_ForgetPrototype();
    kvc::ForgetLiteralPrototypes();
    GC_Shutdown();
    GC_CollectAll();
    GC_Reset();
  }

  static VXObjectBase* NewStruct() {
    return VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  }
  static RefDynamicArrayOfRValue* NewArray(int length) {
    RefDynamicArrayOfRValue* array = Array_Create();
    Array_Resize(array, length);
    return array;
  }
  static RValue* Field(VXObjectBase* holder, int field) {
    if (holder->objectKind == OBJECT_KIND_ARRAY) {
      auto* array = static_cast<RefDynamicArrayOfRValue*>(holder);
      if (field >= array->length) Array_Resize(array, field + 1);
      return &array->items[field];
    }
    return holder->GetValueForWrite(FieldId(field));
  }
  // holder.field := target, as compiled code stores it (holder on the root stack).
  static void Link(VXObjectBase* holder, int field, VXObjectBase* target) {
    RValue* cell = Field(holder, field);
    RValue_Free(cell);
    cell->kind = KIND_UNDEFINED;
    RValue v;
    if (target->objectKind == OBJECT_KIND_ARRAY) {
      v.arr = static_cast<RefDynamicArrayOfRValue*>(target);
      v.kind = KIND_ARRAY;
    } else {
      v.obj = target;
      v.kind = KIND_OBJECT;
    }
    GC_PushRoot(holder);
    RValue_CopyInto(cell, &v);
    GC_PopRoots(1);
    v.kind = KIND_UNDEFINED;  // v was never counted as a holder
  }
  static void Unlink(VXObjectBase* holder, int field) {
    RValue* cell = Field(holder, field);
    RValue_Free(cell);
    cell->kind = KIND_UNDEFINED;
  }
  static VXObjectBase* Target(VXObjectBase* holder, int field) {
    RValue* cell = Field(holder, field);
    uint32_t k = cell->Kind();
    return k == KIND_OBJECT || k == KIND_ARRAY ? cell->obj : nullptr;
  }
  // `length` structs, each linked to the next through field 0, the first a member of
  // the root container; `garbageBetween` unreachable structs are made after each link.
  static std::vector<VXObjectBase*> RootedChain(int length, int garbageBetween = 0) {
    std::vector<VXObjectBase*> chain;
    for (int i = 0; i < length; ++i) {
      chain.push_back(NewStruct());
      if (i > 0) Link(chain[size_t(i) - 1], 0, chain.back());
      for (int g = 0; g < garbageBetween && i > 0; ++g) NewStruct();
    }
    GC_AddRootObject(chain.front());
    return chain;
  }
  // A weak reference to the object, itself kept alive by the root container.
  static CWeakRef* Watch(VXObjectBase* object) {
    CWeakRef* w = new CWeakRef();
    w->SetTarget(object);
    object->AddWeakRef(w);
    GC_AddRootObject(w);
    return w;
  }
  static bool Alive(const CWeakRef* w) { return w->target != nullptr; }

  VXObjectBase* global = nullptr;
  GCObjectContainer* container = nullptr;
};

}  // namespace gctest

// The collector: generational, incremental mark and sweep over the object slot
// table, with a second thread ("GC Thread") that frees dead objects while the game
// runs. The value layer and the object model reach it through vm/gc_hooks.h; the
// runner drives it through the calls below.
//
// Start-up (game data load): GC_SetCurrentGeneration (4), make the global object and
// the root container (GlobalObject, RootContainer), GC_AddGlobalRoot (GlobalObject),
// GC_StartThread (), and GC_SetCurrentGeneration (0) once the data is loaded.
// Every frame step ends with GC_Collect (-1); game end calls GC_Collect (4).
// Shutdown: GC_Shutdown, GC_CollectAll, GC_Reset; the thread is stopped and joined by
// GC_StopThread (also run when the process exits, before the generations go).
#pragma once
#include <cstdint>

class VXObjectBase;
class CInstance;
struct RValue;

constexpr int32_t GC_GENERATION_COUNT = 5;

// One collection step: -1 lets the collector choose the generation.
void GC_Collect(int32_t generation);
// A complete collection of every generation whose frees are finished on return
// (nothing when the collector is disabled or the run is headless).
void GC_CollectAll();
void GC_Shutdown();
void GC_Reset();
void GC_StartThread();
void GC_StopThread();
bool GC_ThreadRunning();

// Frees one dead object on the main thread at once.
void GC_FreeObject(VXObjectBase* object, bool keepMap);
void GC_RemoveFromRememberedSets(VXObjectBase* object);
// Puts the global object (generation 4) into generation 4's remembered set.
void GC_AddGlobalRoot(VXObjectBase* object);
// Main thread: releases what the collector's thread could not (strings, arrays,
// cells, recycled objects). Only while the thread is idle.
void GC_ProcessDecRefList();
// The struct's "dispose" method, or unset (result is overwritten).
void GC_GetDisposeMethod(VXObjectBase* object, RValue* result);

void GC_SetEnabled(bool enabled);
void GC_SetCurrentGeneration(int32_t generation);
// gc_enable / gc_is_enabled: a step runs every frame.
void GC_SetAutomatic(bool automatic);
bool GC_IsAutomatic();
// "MultithreadGCOn" / "MultithreadGCOff": takes effect at the start of the next sweep.
void GC_SetThreadedWanted(bool threaded);
bool GC_IsThreaded();
// gc_collect: the next step runs a whole generation-3 collection.
void GC_RequestCollect();
void GC_SetStepBudget(int64_t microseconds);
int64_t GC_GetStepBudget();
bool GC_InProgress();

// The figures that gc_get_stats reports.
struct GCStats {
  int32_t objectsTouched;
  int32_t objectsCollected;
  uint64_t traversalTime;
  int64_t collectionTime;
  int32_t frame;
  int32_t generationCollected;
  int32_t objectsInGeneration[GC_GENERATION_COUNT];
};
// Zeros for the three per-collection figures unless a collection completed in the
// frame's step.
void GC_GetStats(GCStats* stats);

// The object slot table, for the debugger, statistics and tests.
int32_t GC_SlotCapacity();
int32_t GC_SlotCount();
VXObjectBase* GC_SlotObject(int32_t index);

// Services of later subsystems (the object runtime, the game loop, rooms, the
// debugger link), registered by them at start-up; null hooks answer "none".
struct GCServiceHooks {
  // ObjectRuntimeFlag of the game header.
  bool (*objectRuntimeEnabled)();
  // JS_GetProperty: the named property of an object into result.
  void (*getProperty)(VXObjectBase* object, const char* name, RValue* result);
  // The internal instances of the current room (layer scripts, camera scripts,
  // debugger evaluations) that are extra roots of every step; null when none.
  void (*forEachExtraRoot)(void (*add)(VXObjectBase* root));
  // Forgets the object runtime's shared prototypes and scope pointers (shutdown).
  void (*forgetRuntimeObjects)();
};
extern GCServiceHooks GC_Hooks;

// Registers the gc_* built-ins.
void InitGCFunctions();

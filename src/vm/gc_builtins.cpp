// The collector's built-in functions: gc_collect, gc_enable, gc_is_enabled,
// gc_get_stats, gc_target_frame_time and gc_get_target_frame_time.
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/array_object.h"
#include "vm/function_registry.h"
#include "vm/gc.h"
#include "vm/object_base.h"
#include "vm/structs.h"

namespace {

// Releases the slot's old value first, because the writes below replace it without looking at what
// it held.
void SetNumber(RValue& result, double value) {
  RValue_Free(&result);
  result.val = value;
  result.flags = 0;
  result.kind = KIND_NUMBER;
}

// Only leaves a request: the next GC_Collect runs generation 3 to its end, ignoring the step
// budget, even while automatic collection is off.
void F_GcCollect(RValue& result, CInstance*, CInstance*, int, RValue*) {
  GC_RequestCollect();
}

// Switching off mid-collection keeps its progress: steps return early until collection is enabled
// again or gc_collect asks for one.
void F_GcEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) GC_SetAutomatic(VXGetBool(args, 0));
}

void F_GcIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  result.val = GC_IsAutomatic() ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = KIND_BOOL;
}

// A budget below 0 asks for no time at all.
void F_GcTargetFrameTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc <= 0) return;
  const int64_t budget = VXGetInt64(args, 0);
  // At 0 the deadline is the step's own start, so an unforced mark stops at its first clock
  // reading past that; -5 is stored, and read back, as 0.
  GC_SetStepBudget(budget < 0 ? 0 : budget);
}

void F_GcGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  result.v64 = GC_GetStepBudget();
  result.flags = 0;
  result.kind = KIND_INT64;
}

void F_GcGetStats(RValue& result, CInstance*, CInstance*, int, RValue*) {
  GCStats stats;
  // Read before the struct and array below are made, so that the report does not count its own
  // objects.
  GC_GetStats(&stats);
  RValue_Free(&result);
  VM_NewStruct(&result);
  VXObjectBase* s = result.obj;
  s->AddNumber("objects_touched", stats.objectsTouched, 0);
  s->AddNumber("objects_collected", stats.objectsCollected, 0);
  s->AddNumber("traversal_time", double(stats.traversalTime), 0);
  s->AddNumber("collection_time", double(stats.collectionTime), 0);
  s->AddNumber("gc_frame", stats.frame, 0);
  s->AddNumber("generation_collected", stats.generationCollected, 0);
  s->AddNumber("num_generations", GC_GENERATION_COUNT, 0);
  RValue counts;
  RValue_MakeArray(&counts);
  // The elements must exist before the loop writes them by index; element g holds generation g's
  // count.
  Array_Resize(counts.arr, GC_GENERATION_COUNT);
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    SetNumber(counts.arr->items[g], stats.objectsInGeneration[g]);
  }
  s->AddValue("num_objects_in_generation", counts, 0);
}

}  // namespace

// The number is the argument count: calls with fewer are padded with undefined values but keep
// their real argc, which the handlers test.
void InitGCFunctions() {
  Function_Add("gc_collect", F_GcCollect, 0);
  Function_Add("gc_enable", F_GcEnable, 1);
  Function_Add("gc_is_enabled", F_GcIsEnabled, 0);
  Function_Add("gc_get_stats", F_GcGetStats, 0);
  Function_Add("gc_target_frame_time", F_GcTargetFrameTime, 1);
  // Registered with one argument, which it does not read.
  Function_Add("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1);
}

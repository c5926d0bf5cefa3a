// The conventions every sequence accessor follows, the prototype slots and their reset,
// and the keyframe-list reading and writing the "keyframes" properties share.
#include "sequence/sequence_properties.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "sequence/sequence_keyframe.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

// Turns native sequence data into script values and script values back into native data for the
// property accessors. An accessor first extracts its index from the call arguments, then either
// rejects it or checks it against a count. The result helpers release what the result held, fill
// it and return the same reference, so a getter can end in one call. The keyframe functions at the
// end build on these helpers and work directly on the store's pointer array, sharing the keyframe
// objects with script instead of copying them.
SequencePrototypeSlots g_SequencePrototypes;

void SequencePrototypes_Reset() {
  g_SequencePrototypes = SequencePrototypeSlots();
}

namespace seqprop {

// The raw 64-bit payload is read without looking at the value's kind, so the argument must already
// hold an integer index.
int64_t GetterIndex(RValue** args) {
  return args && args[0] ? args[0]->v64 : int64_t(ARRAY_INDEX_NONE);
}

int64_t SetterIndex(RValue** args) {
  return args && args[1] ? args[1]->v64 : int64_t(ARRAY_INDEX_NONE);
}

void NoIndex(int64_t index) {
  if (HasIndex(index)) VM_ThrowError("trying to index a property which is not an array");
}

void IndexOutside(int64_t index, int32_t count) {
  VM_ThrowError("trying to access index %d from an array with %d elements", int(index), int(count));
}

RValue& Number(RValue& result, double value) {
  RValue_Free(&result);
  result = value;
  return result;
}

RValue& Flag(RValue& result, bool value) {
  return Number(result, value ? 1.0 : 0.0);
}

// The old result is released before the text is read, so the text must not point into a string
// that only this result keeps alive.
RValue& Text(RValue& result, const char* text) {
  RValue_Free(&result);
  RValue_SetString(&result, text ? text : "");
  return result;
}

RValue& Object(RValue& result, VXObjectBase* object) {
  RValue_Free(&result);
  if (!object) {
    result = -1.0;
    return result;
  }
  result.obj = object;
  result.flags = 0;
  result.kind = KIND_OBJECT;
  return result;
}

// A count of zero or less still gives script an array, not the -1 that a missing single object
// gives.
RValue& ObjectArray(RValue& result, VXObjectBase* const* objects, int32_t count) {
  RValue_Free(&result);
  RValue_MakeArray(&result);
  RefDynamicArrayOfRValue* arr = result.arr;
  if (count <= 0) return result;
  Array_Resize(arr, count);
  for (int32_t i = 0; i < count; ++i) {
    RValue* e = Array_Entry(arr, i);
    e->obj = objects[i];
    e->flags = 0;
    e->kind = KIND_OBJECT;
    GC_WriteBarrier(arr, objects[i]);
  }
  return result;
}

float ToSingle(const RValue* v) {
  return float(RValue_ToReal(v));
}

// The copy is made before the old text is freed, so the value may refer to the very text being
// replaced.
void ReplaceText(char** field, RValue* value) {
  const char* text = VXGetString(value, 0);
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  MemoryManager_Free(*field);
  *field = copy;
}

VXObjectBase* ObjectOfKind(const RValue* v, int32_t objectKind) {
  if (!v || v->Kind() != KIND_OBJECT || !v->obj) return nullptr;
  return v->obj->objectKind == objectKind ? v->obj : nullptr;
}

// An empty array without storage is accepted, so callers must check the length before touching the
// items.
RefDynamicArrayOfRValue* ListArray(const RValue* value, const char* arrayError) {
  if (!value || value->Kind() != KIND_ARRAY || !value->arr) return nullptr;
  RefDynamicArrayOfRValue* arr = value->arr;
  if (Array_Length(arr) >= 1 && !arr->items) VM_ThrowErrorText(arrayError);
  return arr;
}

}  // namespace seqprop

// ---- keyframe lists ---------------------------------------------------------------------

RValue& SequenceKeyframes_Read(IKeyframeStore* store, RValue& result, int64_t index) {
  // With 3 keyframes, indexes 0 to 2 give one keyframe, while 3 or any negative index other than
  // the no-index mark raises an error.
  const int32_t count = store->keyframeCount;
  if (seqprop::HasIndex(index)) {
    if (index < 0 || index >= count) seqprop::IndexOutside(index, count);
    return seqprop::Object(result, store->keyframes[index]);
  }
  // Viewing the keyframe pointers as base pointers needs VXObjectBase to sit at the start of
  // CKeyframeBase.
  return seqprop::ObjectArray(result, reinterpret_cast<VXObjectBase* const*>(store->keyframes),
                              count);
}

void SequenceKeyframes_Write(IKeyframeStore* store, RValue* value, int64_t index) {
  if (seqprop::HasIndex(index))
    VM_ThrowError("Can't currently set an individual element of the keyframes property");
  if (!value || value->Kind() != KIND_ARRAY || !value->arr) return;
  RefDynamicArrayOfRValue* arr = value->arr;
  const int32_t length = Array_Length(arr);
  if (length > 0 && !arr->items)
    VM_ThrowError("Invalid value found in keyframe array passed to keyframes property");
  // Every entry must be a keyframe of the store's own key class: evaluation reads a
  // store's keyframes as keyframes of its class.
  for (int32_t i = 0; i < length; ++i) {
    VXObjectBase* k = seqprop::ObjectOfKind(Array_Entry(arr, i), kSequenceKindKeyframe);
    if (!k || !store->AcceptsKeyframe(static_cast<CKeyframeBase*>(k)))
      VM_ThrowError("Invalid value found in keyframe array passed to keyframes property");
  }
  // Nothing in the store has changed up to here, so a rejected array leaves the old list whole.
  // Storage only grows: 5 keyframes in a store with room for 4 raise the capacity to 8, and a
  // shorter list keeps the larger block.
  if (store->capacity < length) {
    const int32_t grown = int32_t(NextPowerOfTwo(uint32_t(length)));
    store->keyframes = static_cast<CKeyframeBase**>(MemoryManager_Realloc(
        store->keyframes, uint32_t(grown) * sizeof(CKeyframeBase*), __FILE__, __LINE__));
    store->capacity = grown;
  }
  store->keyframeCount = length;
  for (int32_t i = 0; i < length; ++i) {
    auto* k = static_cast<CKeyframeBase*>(Array_Entry(arr, i)->obj);
    store->keyframes[i] = k;
    // The store now refers to a keyframe that script made, so the collector is told of each new
    // reference.
    GC_WriteBarrier(store, k);
  }
}

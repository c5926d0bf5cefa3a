// Array values: copy-on-write, element access with growth, the argument list.
#include "core/value_array.h"

#include <cstring>

#include "core/accessor.h"
#include "core/memory_manager.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

// Array values share their storage by pointer and are copied only when code running under another
// owner writes to them. The write paths compare an array's owner with the shared current owner, so
// that must be set before they run; they then put a copy into the value if needed, tell the
// collector through the write barrier, grow the storage and hand out or fill the element. A bad
// index is reported by a null pointer, an exception or the shared error record, depending on the
// entry point. The argument list at the end gives a compiled function its own copies of what it
// was passed.
int64_t Array_CurrentOwner = 0;
ArrayIndexErrorRecord ArrayIndexError = {0, 0, 0, 0, -1};
VXObjectBase* VM_CurrentVariableHolder = nullptr;
RefDynamicArrayOfRValue* VM_LastArrayForWrite = nullptr;

namespace {

bool IsArrayValue(const RValue* v) {
  return v->Kind() == KIND_ARRAY && v->arr;
}

// The write barrier is given the global object when no root or variable holder is known.
VXObjectBase* HolderOrGlobal(VXObjectBase* holder) {
  return holder ? holder : GlobalObject;
}

// Callers clear `error` on entry and come here only on failure, so the other fields mean something
// only while `error` is 1.
void FillIndexError(int32_t index, int32_t length) {
  ArrayIndexError.error = 1;
  ArrayIndexError.index = index;
  ArrayIndexError.index2 = 0;
  ArrayIndexError.length = length;
  ArrayIndexError.last = -1;
}

// Holds an object on the collector's root stack for a scope, exceptions included.
struct RootScope {
  explicit RootScope(VXObjectBase* object) { GC_PushRoot(object); }
  ~RootScope() { GC_PopRoots(1); }
};

}  // namespace

void Array_SetCurrentOwner(const void* self) {
  Array_CurrentOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
}

// Owner 0 means unowned: Array_StampOwner later gives the array to whoever uses it first.
RefDynamicArrayOfRValue* Array_Create() {
  RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
  array->refCount = 1;
  array->owner = 0;
  return array;
}

void Array_Resize(RefDynamicArrayOfRValue* array, int64_t length) {
  // Arrays only grow here. As the stored length is not negative, this also turns away negative
  // lengths before the unsigned cast below.
  if (length <= array->length) return;
  // No block beyond what one call may set aside (which a 32-bit byte count also holds).
  if (static_cast<uint64_t>(length) > kVM_MaxBlockBytes / sizeof(RValue)) {
    // Callers pass index + 1, so length - 1 is the index that was asked for.
    VM_ThrowError("index out of bounds request %lld maximum size is %d",
                  static_cast<long long>(length - 1), array->length);
  }
  uint32_t bytes = static_cast<uint32_t>(length) * static_cast<uint32_t>(sizeof(RValue));
  RValue* items = static_cast<RValue*>(
      MemoryManager_Realloc(array->items, bytes, "Files\\Code\\Code_Main", 2298));
  // Growing from 3 to 10 clears cells 3 to 9. The length is raised only afterwards, so nobody sees
  // uncleared cells through the array.
  memset(static_cast<void*>(items + array->length), 0,
         static_cast<size_t>(length - array->length) * sizeof(RValue));
  array->items = items;
  array->length = static_cast<int32_t>(length);
}

// The caller's reference moves from the old array to the copy, so the result must replace the
// pointer that was passed in; otherwise the old count is one too low.
RefDynamicArrayOfRValue* Array_CopyForOwner(RefDynamicArrayOfRValue* array, int64_t owner) {
  if (!array) return nullptr;
  RefDynamicArrayOfRValue* copy = new RefDynamicArrayOfRValue();
  copy->refCount = 1;
  copy->owner = owner;
  if (array->length > 0) {
    copy->items = static_cast<RValue*>(MemoryManager_Alloc(
        static_cast<uint32_t>(array->length) * static_cast<uint32_t>(sizeof(RValue)),
        "Files\\Code\\Code_Main", 2298, true));
    copy->length = array->length;
    // No value points to the copy yet, so it is rooted while its elements are being filled in.
    RootScope root(copy);
    for (int32_t i = 0; i < array->length; ++i) RValue_CopyInto(&copy->items[i], &array->items[i]);
  }
  --array->refCount;
  return copy;
}

int32_t Array_IncRef(RefDynamicArrayOfRValue* array) {
  return ++array->refCount;
}
int32_t Array_DecRef(RefDynamicArrayOfRValue* array) {
  return --array->refCount;
}
int32_t Array_Length(const RefDynamicArrayOfRValue* array) {
  return array->length;
}
RValue* Array_Entry(RefDynamicArrayOfRValue* array, int32_t index) {
  return &array->items[index];
}

void Array_StampOwner(RefDynamicArrayOfRValue* array) {
  if (array->owner == 0) array->owner = Array_CurrentOwner;
}

// Overwrites the value without releasing it, so callers free the old content first.
void RValue_MakeArray(RValue* v) {
  v->arr = Array_Create();
  v->flags = 0;
  v->kind = KIND_ARRAY;
}

// Returns a pointer into the array's storage, which the next growth can move. A value that is not
// an array is replaced by a new one; a negative index gives null.
RValue* RValue_ArrayElementForWrite(RValue* v, int32_t index) {
  if (IsArrayValue(v)) {
    RefDynamicArrayOfRValue* array = v->arr;
    // A foreign array is copied only if something else refers to it too; with a single reference
    // it is written in place and keeps its owner.
    if (array->owner != Array_CurrentOwner && array->refCount != 1) {
      v->arr = Array_CopyForOwner(array, Array_CurrentOwner);
      GC_WriteBarrier(HolderOrGlobal(GC_PeekRoot()), v->arr);
    }
  } else {
    RValue_Free(v);
    RValue_MakeArray(v);
    v->arr->owner = Array_CurrentOwner;
    GC_WriteBarrier(HolderOrGlobal(GC_PeekRoot()), v->arr);
  }
  RefDynamicArrayOfRValue* array = v->arr;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) VM_ThrowError("Unable to write to immutable array");
  if (index < 0) return nullptr;
  // The sum is done in 64 bits, so the largest 32-bit index does not overflow.
  if (index >= array->length) Array_Resize(array, static_cast<int64_t>(index) + 1);
  return &array->items[index];
}

// Neither copies, grows nor fills the error record: a bad index or a non-array gives null, and
// only an unset value throws.
RValue* RValue_GetArrayElementPtr(RValue* v, int32_t index) {
  if (IsArrayValue(v)) {
    if (index >= 0 && index < v->arr->length) return &v->arr->items[index];
    return nullptr;
  }
  if (v->Kind() == KIND_UNSET) VM_ThrowError("ARRAY argument is unset");
  return nullptr;
}

RValue* RValue::operator[](int index) {
  if (IsArrayValue(this)) {
    // Even a plain read claims an unowned array for the current owner.
    Array_StampOwner(arr);
    if (index >= 0 && index < arr->length) return &arr->items[index];
    VM_ThrowError("index out of bounds request %d maximum size is %d", index, arr->length);
  }
  VM_ThrowError("trying to index variable that is not an array");
}

// Without an index the whole value is read. With an index, `make` false reads the element and
// `make` true returns a reference to it as an inner array, for the next index of a chain. False
// comes back only for an index out of range, with the record filled and the result set to 0.
bool RValue_GetArrayEntry(RValue* result, RValue* source, CInstance* self, int32_t index, bool make,
                          bool grow) {
  ArrayIndexError.error = 0;
  bool indexed = index != ARRAY_INDEX_NONE;
  if (!IsArrayValue(source)) {
    if (indexed && make) {
      RValue_Free(source);
      RValue_MakeArray(source);
      GC_WriteBarrier(HolderOrGlobal(VM_CurrentVariableHolder), source->arr);
    } else if (indexed) {
      if (RValue_IsPropertyObject(source)) {
        RValue_GetThroughProperty(result, source, self, index);
        return true;
      }
      VM_ThrowError("trying to index a variable which is not an array");
    } else {
      RValue_GetThroughProperty(result, source, self, index);
      return true;
    }
  }
  RefDynamicArrayOfRValue* array = source->arr;
  // Stamping first means that a new or unowned array counts as the current owner's in the
  // comparison below.
  Array_StampOwner(array);
  if (!indexed) {
    // Freeing the result when it is the source itself would destroy the value to be returned.
    if (result != source) {
      RValue_Free(result);
      RValue_CopyInto(result, source);
    }
    return true;
  }
  if (index >= 0) {
    if (make && grow) {
      if (array->owner != Array_CurrentOwner) {
        source->arr = Array_CopyForOwner(array, Array_CurrentOwner);
        GC_WriteBarrier(HolderOrGlobal(VM_CurrentVariableHolder), source->arr);
        // The old pointer still names the shared original, so growth and element access must use
        // the copy.
        array = source->arr;
      }
      if (index >= array->length) Array_Resize(array, static_cast<int64_t>(index) + 1);
    }
    if (index < array->length) {
      RValue* element = &array->items[index];
      if (!make) {
        RValue_GetThroughProperty(result, element, self, ARRAY_INDEX_NONE);
        VM_LastArrayForWrite = nullptr;
        return true;
      }
      // For a[2][0] on a one-element array with `make` and `grow`, the array has grown to 3 and
      // element 2, the number 0, becomes an empty array here.
      if (element->Kind() != KIND_ARRAY) {
        RValue_Free(element);
        RValue_MakeArray(element);
        // The inner array hangs from the outer one, so the outer array is the holder.
        GC_WriteBarrier(array, element->arr);
      }
      RValue_Free(result);
      // The result points at the element itself, so it holds only until the storage moves.
      result->ptr = element;
      result->flags = RVALUE_FLAG_REFERENCE;
      result->kind = KIND_PTR;
      VM_LastArrayForWrite = array;
      return true;
    }
  }
  FillIndexError(index, array->length);
  RValue_Free(result);
  result->val = 0.0;
  result->kind = KIND_NUMBER;
  return false;
}

// The target must already hold an array, and no copy is made for another owner; RValue_SetIndexed
// does both before calling.
void Array_SetValue(RValue* target, const RValue* source, CInstance* self, int32_t index) {
  ArrayIndexError.error = 0;
  RefDynamicArrayOfRValue* array = target->arr;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) VM_ThrowError("Unable to write to immutable array");
  if (index >= array->length) {
    // The source may be an element of this array: find it again after the move.
    const RValue* oldItems = array->items;
    bool inside = oldItems && source >= oldItems && source < oldItems + array->length;
    ptrdiff_t offset = inside ? source - oldItems : 0;
    Array_Resize(array, static_cast<int64_t>(index) + 1);
    if (inside) source = array->items + offset;
  }
  // A negative index is never above the length, so it arrives here without growth and is recorded,
  // not thrown.
  if (index < 0) {
    FillIndexError(index, array->length);
    return;
  }
  RootScope root(array);
  RValue_Assign(&array->items[index], source, self, index);
}

void RValue_SetIndexed(RValue* target, const RValue* source, CInstance* self, int32_t index) {
  ArrayIndexError.error = 0;
  bool indexed = index != ARRAY_INDEX_NONE;
  if ((!indexed && target->Kind() != KIND_ARRAY) || RValue_IsPropertyObject(target)) {
    RValue_Assign(target, source, self, index);
    return;
  }
  if (target->Kind() == KIND_ARRAY && !indexed) {
    if (target == source) return;
    if (IsArrayValue(source) && source->arr->owner == 0) source->arr->owner = Array_CurrentOwner;
    // The source may live inside the target, so a copy is taken before the target is freed.
    RValue copy(*source);
    RValue_Free(target);
    RValue_CopyInto(target, &copy);
    return;
  }
  if (target->Kind() != KIND_ARRAY) {
    RValue_Free(target);
    // The null pointer sends the value into the branch below that creates the array.
    target->arr = nullptr;
    target->kind = KIND_ARRAY;
  }
  RefDynamicArrayOfRValue* array = target->arr;
  if (!array) {
    target->arr = Array_Create();
    GC_WriteBarrier(HolderOrGlobal(GC_PeekRoot()), target->arr);
  } else if (array->owner != Array_CurrentOwner && array->refCount != 1) {
    target->arr = Array_CopyForOwner(array, Array_CurrentOwner);
    GC_WriteBarrier(HolderOrGlobal(GC_PeekRoot()), target->arr);
  }
  Array_StampOwner(target->arr);
  Array_SetValue(target, source, self, index);
}

// One block holds `count` pointers followed by `count` cells. With 2 passed and 3 declared, count
// is 3 and the last cell is undefined; surplus arguments are kept.
ArgumentList::ArgumentList(int32_t passed, int32_t declared, RValue** args) {
  if (passed < 0) passed = 0;
  count = passed > declared ? passed : declared;
  size_t bytes = static_cast<size_t>(count) * (sizeof(RValue*) + sizeof(RValue));
  values = static_cast<RValue**>(VXAlloc(static_cast<uint32_t>(bytes)));
  RValue* cells = reinterpret_cast<RValue*>(values + count);
  for (int32_t k = 0; k < count; ++k) {
    if (k < passed) {
      RValue_CopyInto(&cells[k], args[k]);
    } else {
      cells[k].v64 = 0;
      cells[k].flags = 0;
      cells[k].kind = KIND_UNDEFINED;
    }
    values[k] = &cells[k];
  }
}

ArgumentList::~ArgumentList() {
  // Cells release their contents one by one, but their memory goes with the single block.
  for (int32_t k = 0; k < count; ++k) RValue_Free(values[k]);
  VXFree(values);
}

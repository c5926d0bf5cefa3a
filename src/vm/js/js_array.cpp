// The Array object (ECMA-262 5.1 clause 15.4): element store, length accessor, the
// constructor and the methods of Array.prototype.
#include "vm/js/js_array.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/memory_manager.h"
#include "core/string_builder.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

// The decimal name of an element index, as the generic methods name elements.
struct IndexName {
  // The longest uint32_t, 4294967295, has ten digits, so text and its terminator always fit.
  // Callers use the name from a temporary, which lasts only until the end of the full expression:
  // pass text straight to a call and never keep the pointer.
  char text[32];
  explicit IndexName(uint32_t k) { snprintf(text, sizeof text, "%u", k); }
};

// The most cells an element store holds (16 bytes each): a longer length would exhaust
// memory, so it is refused with a RangeError.
constexpr uint32_t kMaxStoreLength = 1u << 26;

// Decides by class name. The prototype made in JS_InitArrayObject carries the class "[[Array]]"
// because it has no element store and must not pass for an array here.
bool IsArray(const VXObjectBase* object) {
  return HasClass(object, "Array");
}

// Changes the capacity only; slotCount stays as it was, and the caller raises it. The buffer may
// move, so a cell pointer taken before the call must be fetched again from store->slots.
void GrowStore(VXObjectBase* store, int32_t capacity) {
  store->slots = static_cast<RValue*>(MemoryManager_Realloc(
      store->slots, static_cast<uint32_t>(capacity) * sizeof(RValue), __FILE__, __LINE__));
  // The reallocated tail is uninitialised memory. Each new cell becomes an unset one, so later
  // code can tell a hole from a value and finds nothing there to release.
  for (int32_t i = store->slotCapacity; i < capacity; ++i) {
    store->slots[i].v64 = 0;
    store->slots[i].flags = 0;
    store->slots[i].kind = KIND_UNSET;
  }
  store->slotCapacity = capacity;
}

// The store is a plain struct: the collector takes back a dead struct (an instance it only
// empties, its owner deleting it), and nothing may take the store for an instance.
VXObjectBase* NewStore(int count) {
  VXObjectBase* store = VXObject_Allocate(count, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // GrowStore fills cells from slotCapacity upwards, so capacity must start at zero here for every
  // cell to be initialised.
  store->slotCapacity = 0;
  store->slots = nullptr;
  if (count > 0) GrowStore(store, count);
  store->slotCount = 0;
  return store;
}

// Reads "length" as an ordinary property, which lets the generic methods work on objects that only
// look like arrays. For a real array the lookup ends in the GetLength accessor.
uint32_t GenericLength(VXObjectBase* o) {
  RValue len;
  JS_Get(o, &len, "length");
  return VXGetUint32(&len, 0);
}

void PutLength(VXObjectBase* o, double n) {
  RValue v(n);
  JS_Put(o, &v, "length", false);
}

// Tells a hole from a value: an element that holds undefined is present, and only an unset cell
// counts as absent. The moving methods rely on this to carry holes along instead of filling them.
bool HasIndex(VXObjectBase* o, uint32_t k) {
  js_internal::RawView v;  // the lookup answers a raw view of the cell
  JS_GetProperty(o, &v.v, IndexName(k).text);
  return v.v.Kind() != KIND_UNSET;
}

void GetIndex(VXObjectBase* o, uint32_t k, RValue* out) {
  JS_Get(o, out, IndexName(k).text);
}

void PutIndex(VXObjectBase* o, uint32_t k, RValue* v) {
  JS_Put(o, v, IndexName(k).text, false);
}

void DeleteIndex(VXObjectBase* o, uint32_t k) {
  RValue out;
  JS_DeleteProperty(o, &out, IndexName(k).text, true);
}

// Defines element k of a result array through its define hook (attributes 7).
void DefineIndex(VXObjectBase* a, uint32_t k, const RValue& value) {
  // Works on a copy because the flags are overwritten and value is const. For an index,
  // JS_ArrayStore_Set then gives the stored cell its own flags.
  RValue desc(value);
  desc.flags = JS_ATTR_ALL;
  JS_DefineOwnProperty(a, IndexName(k).text, &desc, false);
}

// The result value holds the new array, and the returned pointer is the same object. count
// reserves cells without giving the array a length.
VXObjectBase* NewArray(RValue& result, int count) {
  JS_CreateArrayObject(result, nullptr, nullptr, count, nullptr);
  return result.obj;
}

// The self of an element-store method: an Array object with its store.
VXObjectBase* StoreOfSelf(CInstance* self) {
  VXObjectBase* store = JS_ArrayStore(SelfObject(self));
  if (!store) JS_ThrowTypeError("NoMessage");
  return store;
}

// ---- length accessor -------------------------------------------------------------------

void GetLength(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  SetNumber(&result, JS_ArrayLength(SelfObject(self)));
}

// Resizes the store so that capacity and length both equal the new length. With capacity 8,
// setting 5 releases cells 5 to 7 and shrinks the buffer to 5; setting 10 after that grows it and
// makes cells 5 to 9 undefined.
void SetLength(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  (void)result;
  VXObjectBase* a = SelfObject(self);
  VXObjectBase* store = JS_ArrayStore(a);
  if (!store || argc < 1) return;
  const uint32_t len = VXGetUint32(args, 0);
  // The limit also keeps the arithmetic below in range: 2^26 fits an int32_t, and 2^26 cells of 16
  // bytes are 2^30 bytes, which fits 32 bits.
  if (len > kMaxStoreLength) return JS_ThrowRangeError("NoMessage");
  RootGuard root(store);
  const int32_t oldCapacity = store->slotCapacity;
  // Runs to the old capacity rather than the old length, and before the buffer shrinks: once the
  // cells are cut off, nothing could release what they hold.
  for (int32_t i = static_cast<int32_t>(len); i < oldCapacity; ++i) {
    RValue_Free(&store->slots[i]);
    store->slots[i].kind = KIND_UNSET;
  }
  if (static_cast<int64_t>(len) > oldCapacity) {
    GrowStore(store, static_cast<int32_t>(len));
    for (int32_t i = oldCapacity; i < static_cast<int32_t>(len); ++i)
      store->slots[i].kind = KIND_UNDEFINED;
  } else if (static_cast<int64_t>(len) < oldCapacity) {
    // Length zero frees the buffer and returns the store to the state NewStore gives it, a null
    // pointer with capacity 0, from which GrowStore can start again.
    if (len == 0) {
      MemoryManager_Free(store->slots);
      store->slots = nullptr;
      store->slotCapacity = 0;
    } else {
      store->slots = static_cast<RValue*>(
          MemoryManager_Realloc(store->slots, len * sizeof(RValue), __FILE__, __LINE__));
      store->slotCapacity = static_cast<int32_t>(len);
    }
  }
  store->slotCount = static_cast<int32_t>(len);
}

// ---- constructor -----------------------------------------------------------------------

void ConstructArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc == 1) {
    const RValue* a = &args[0];
    double len = -1;
    bool asLength = false;
    if (a->Kind() == KIND_NUMBER) {
      len = a->val;
      asLength = true;
      // Written as a negated condition so that NaN, for which each comparison is false, is refused
      // along with negative, fractional and too large lengths.
      if (!(len >= 0 && len <= 4294967295.0 && std::floor(len) == len)) {
        JS_ThrowRangeError("NoMessage");
        return;
      }
    } else if (a->Kind() == KIND_INT32 || a->Kind() == KIND_INT64) {
      const int64_t n = VXGetInt64(args, 0);
      // One unsigned shift catches both ends of the range: a value of 2^32 or more keeps high
      // bits, and -1 turns into all ones, so its upper half is not zero either.
      if ((static_cast<uint64_t>(n) >> 32) != 0) {
        JS_ThrowRangeError("NoMessage");
        return;
      }
      len = static_cast<double>(n);
      asLength = true;
    }
    if (asLength) {
      // A length may be valid in the language and still be more than a store takes. Passing this
      // check also makes the casts to int and int32_t below exact.
      if (len > kMaxStoreLength) {
        JS_ThrowRangeError("NoMessage");
        return;
      }
      VXObjectBase* array = NewArray(result, static_cast<int>(len));
      // NewArray only reserved the cells. Raising slotCount by hand gives the length while the
      // cells stay unset, so they read as holes and not as undefined elements.
      JS_ArrayStore(array)->slotCount = static_cast<int32_t>(len);
      return;
    }
  }
  VXObjectBase* array = NewArray(result, argc);
  VXObjectBase* store = JS_ArrayStore(array);
  for (int i = 0; i < argc; ++i) JS_ArrayStore_Set(store, static_cast<uint32_t>(i), &args[i]);
  store->slotCount = argc;
}

// Adapts the construct hook's signature to ConstructArray, so an array built through the hook
// follows the same argument rules as one from a plain call.
void ConstructArrayHook(RValue& result, VXObjectBase*, CInstance* other, int argc, RValue* args) {
  ConstructArray(result, nullptr, other, argc, args);
}

void IsArrayRoutine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(&result, argc > 0 && IsObjectOfClass(&args[0], "Array"));
}

// ---- generic methods -------------------------------------------------------------------

void ObjectPrototypeToString(RValue& result, VXObjectBase* o) {
  char text[256];
  snprintf(text, sizeof text, "[object %s]", o && o->className ? o->className : "");
  SetString(&result, text);
}

void ToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  RValue join;
  // join is looked up on the object itself, so a replacement set by a script takes effect, and an
  // object that is no array can supply its own.
  JS_Get(o, &join, "join");
  if (JS_IsCallable(&join) && join.Kind() == KIND_OBJECT &&
      join.obj->objectKind == OBJECT_KIND_METHOD) {
    JS_CallFunction(self, self, &result, static_cast<CScriptRef*>(join.obj), 0, nullptr);
    return;
  }
  ObjectPrototypeToString(result, o);
}

// join and toLocaleString share the walk; `locale` selects the element conversion.
void JoinElements(RValue& result, CInstance* self, const char* separator, bool locale) {
  VXObjectBase* o = SelfObject(self);
  const uint32_t len = GenericLength(o);
  StringBuilder text;
  bool previousAbsent = false;
  for (uint32_t k = 0; k < len; ++k) {
    if (k > 0 && !previousAbsent) text.Append(separator);
    RValue e;
    GetIndex(o, k, &e);
    previousAbsent = e.Kind() == KIND_UNSET;
    if (e.Kind() == KIND_UNDEFINED || e.Kind() == KIND_NULL || previousAbsent) continue;
    if (!locale) {
      RValue s;
      if (F_JS_ToString(&s, &e) != JS_OK) {
        return JS_ThrowTypeError("Array.join : toString on element caused exception");
      }
      text.Append(RValue_GetStringOrEmpty(&s));
      continue;
    }
    RValue obj;
    // Conversion to an object lets a primitive element, such as a number, be asked for its
    // toLocaleString method like any other object.
    if (F_JS_ToObject(&obj, &e) != JS_OK || obj.Kind() != KIND_OBJECT) {
      return JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
    }
    RValue f;
    JS_Get(obj.obj, &f, "toLocaleString");
    if (!JS_IsCallable(&f)) continue;
    RValue r;
    // A script error is already under way, so the walk ends without setting a result or raising a
    // second error.
    if (JS_CallMethod(AsSelf(obj.obj), &r, &f, 0, nullptr) == JS_UNWINDING) return;
    text.Append(VXGetString(&r, 0));
  }
  SetString(&result, text.CStr());
}

void JoinRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (!SelfObject(self)) return JS_ThrowTypeError("NoMessage");
  // sep must stay alive for the whole of JoinElements, which is handed a pointer to its string and
  // not a copy.
  RValue sep;
  if (argc == 0) {
    SetString(&sep, ",");
  } else if (F_JS_ToString(&sep, &args[0]) != JS_OK) {
    return JS_ThrowTypeError("Array.join : toString on seperator caused exception");
  }
  JoinElements(result, self, RValue_GetStringOrEmpty(&sep), false);
}

void ToLocaleStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  if (!SelfObject(self)) return JS_ThrowTypeError("NoMessage");
  JoinElements(result, self, ",", true);
}

void ConcatRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* a = NewArray(result, 0);
  VXObjectBase* store = JS_ArrayStore(a);
  // Converting an item to a string can run script code and so a collection; the root keeps the
  // half-built array alive meanwhile.
  RootGuard root(a);
  uint32_t n = 0;
  // Index -1 stands for self, so the object's own elements come first and the arguments follow in
  // order, all through the same steps.
  for (int i = -1; i < argc; ++i) {
    RValue item = i < 0 ? ObjectValue(SelfObject(self)) : args[i];
    if (IsObjectOfClass(&item, "Array")) {
      VXObjectBase* source = JS_ArrayStore(item.obj);
      for (int32_t k = 0; source && k < source->slotCount; ++k) {
        if (source->slots[k].Kind() == KIND_UNSET) continue;
        // The result store is new and can never be the source, so growing it here does not move
        // the cell that is being read.
        JS_ArrayStore_Set(store, n++, &source->slots[k]);
      }
      continue;
    }
    RValue s;
    if (F_JS_ToString(&s, &item) != JS_OK) {
      return JS_ThrowTypeError("Array.concat : toString on element caused exception");
    }
    JS_ArrayStore_Set(store, n++, &s);
  }
}

void PopRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  const uint32_t len = GenericLength(o);
  if (len == 0) {
    RValue_Free(&result);
    return;
  }
  // The value must be read before the element is deleted, and the length is written last. An empty
  // object takes the early return above and is not written to at all.
  GetIndex(o, len - 1, &result);
  DeleteIndex(o, len - 1);
  PutLength(o, len - 1);
}

void PushRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  // Shortcut for the common case of one value on a real array: it writes at slotCount, which
  // extends the store by one cell and leaves no gap. Other objects, and any other number of
  // arguments, go through the property functions below.
  if (argc == 1 && JS_ArrayStore(o)) {
    VXObjectBase* store = JS_ArrayStore(o);
    JS_ArrayStore_Set(store, static_cast<uint32_t>(store->slotCount), &args[0]);
    SetNumber(&result, store->slotCount);
    return;
  }
  double len = GenericLength(o);
  for (int i = 0; i < argc; ++i) {
    PutIndex(o, static_cast<uint32_t>(len), &args[i]);
    len += 1;
  }
  // The length is written even when no argument was given, so the call leaves the object with the
  // length it returns.
  PutLength(o, len);
  SetNumber(&result, len);
}

// Swaps pairs from both ends inwards. With length 5 it exchanges 0 with 4 and 1 with 3, and the
// middle element 2 stays because len / 2 is 2.
void ReverseRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  const uint32_t len = GenericLength(o);
  for (uint32_t lower = 0; lower < len / 2; ++lower) {
    const uint32_t upper = len - lower - 1;
    RValue lowerValue, upperValue;
    // Both values and both presence answers are taken before the first write, since a write to one
    // side would otherwise destroy what the other side needs.
    GetIndex(o, lower, &lowerValue);
    GetIndex(o, upper, &upperValue);
    const bool lowerExists = HasIndex(o, lower), upperExists = HasIndex(o, upper);
    if (lowerExists && upperExists) {
      PutIndex(o, upper, &lowerValue);
      // When only one side of a pair exists, its value moves across and its old place is deleted,
      // so the hole changes sides too. When neither exists nothing is done.
      PutIndex(o, lower, &upperValue);
    } else if (upperExists) {
      PutIndex(o, lower, &upperValue);
      DeleteIndex(o, upper);
    } else if (lowerExists) {
      DeleteIndex(o, lower);
      PutIndex(o, upper, &lowerValue);
    }
  }
  SetObjectValue(&result, o);
}

// Moves elements one place down in ascending order, so each is read before its place is
// overwritten. For a, hole, c: place 0 is deleted, c goes to 1, place 2 is deleted and the length
// becomes 2.
void ShiftRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  const uint32_t len = GenericLength(o);
  if (len == 0) {
    PutLength(o, 0);
    RValue_Free(&result);
    return;
  }
  RValue first;
  JS_Get(o, &first, "0");
  for (uint32_t k = 1; k < len; ++k) {
    if (HasIndex(o, k)) {
      RValue v;
      GetIndex(o, k, &v);
      PutIndex(o, k - 1, &v);
    } else {
      DeleteIndex(o, k - 1);
    }
  }
  DeleteIndex(o, len - 1);
  PutLength(o, len - 1);
  result = first;
}

// A relative position (15.4.4.10 step 6): negative counts from the end.
uint32_t RelativeIndex(int32_t position, uint32_t len) {
  if (position < 0) {
    const int64_t p = static_cast<int64_t>(len) + position;
    return p < 0 ? 0 : static_cast<uint32_t>(p);
  }
  return static_cast<uint32_t>(position) < len ? static_cast<uint32_t>(position) : len;
}

void SliceRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  const uint32_t len = GenericLength(o);
  const uint32_t k0 = RelativeIndex(argc > 0 ? VXGetInt32(args, 0) : 0, len);
  const uint32_t end =
      argc > 1 && args[1].Kind() != KIND_UNDEFINED ? RelativeIndex(VXGetInt32(args, 1), len) : len;
  VXObjectBase* a = NewArray(result, 0);
  RootGuard root(a);
  uint32_t n = 0;
  // n advances for holes as well, so a hole keeps its relative position in the result. If the end
  // lies at or before the start, the loop does not run and the result is empty.
  for (uint32_t k = k0; k < end; ++k, ++n) {
    if (!HasIndex(o, k)) continue;
    RValue v;
    GetIndex(o, k, &v);
    DefineIndex(a, n, v);
  }
  // The length is set explicitly because a hole at the end defines no element and would otherwise
  // not be counted.
  PutLength(a, n);
}

// Copies the removed range into the result, shifts the tail, then writes the new items. For a, b,
// c, d, e with start 1, count 2 and one item x: the result is b, c; d and e move to 2 and 3, place
// 4 is deleted, x goes to 1 and the length is 4.
void SpliceRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  const uint32_t len = GenericLength(o);
  const uint32_t start = RelativeIndex(argc > 0 ? VXGetInt32(args, 0) : 0, len);
  int64_t dc = argc > 1 ? VXGetInt32(args, 1) : 0;
  if (dc < 0) dc = 0;
  // Limits the count to what follows start. This keeps start + deleteCount within len, so the
  // unsigned expressions below cannot go under zero.
  if (dc > static_cast<int64_t>(len - start)) dc = len - start;
  const uint32_t deleteCount = static_cast<uint32_t>(dc);
  const uint32_t itemCount = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
  VXObjectBase* a = NewArray(result, 0);
  RootGuard root(a);
  for (uint32_t k = 0; k < deleteCount; ++k) {
    if (!HasIndex(o, start + k)) continue;
    RValue v;
    GetIndex(o, start + k, &v);
    DefineIndex(a, k, v);
  }
  PutLength(a, deleteCount);
  if (itemCount < deleteCount) {
    // The tail moves down, so it is walked upwards: each target lies below its source and has
    // already been copied from or belongs to the removed range.
    for (uint32_t k = start; k < len - deleteCount; ++k) {
      if (HasIndex(o, k + deleteCount)) {
        RValue v;
        GetIndex(o, k + deleteCount, &v);
        PutIndex(o, k + itemCount, &v);
      } else {
        DeleteIndex(o, k + itemCount);
      }
    }
    // Removes the places the shortened tail has left behind, from the top down to the new length.
    for (uint32_t k = len; k > len - deleteCount + itemCount; --k) DeleteIndex(o, k - 1);
  } else if (itemCount > deleteCount) {
    // The tail moves up, so it is walked from its end; the other direction would overwrite
    // elements not yet moved. With length 3, start 1 and two items inserted, 2 goes to 4 first and
    // then 1 to 3.
    for (uint32_t k = len - deleteCount; k > start; --k) {
      if (HasIndex(o, k + deleteCount - 1)) {
        RValue v;
        GetIndex(o, k + deleteCount - 1, &v);
        PutIndex(o, k + itemCount - 1, &v);
      } else {
        DeleteIndex(o, k + itemCount - 1);
      }
    }
  }
  // The items begin at args[2], after start and count. When as many are inserted as removed,
  // neither shift runs and they simply replace the old elements.
  for (uint32_t i = 0; i < itemCount; ++i) PutIndex(o, start + i, &args[i + 2]);
  PutLength(o, static_cast<double>(len) - deleteCount + itemCount);
}

// ---- element-store methods -------------------------------------------------------------

void UnshiftRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  const int32_t len = store->slotCount;
  if (argc >= 1) {
    RootGuard root(store);
    const int32_t newLength = len + argc;
    if (newLength > store->slotCapacity) GrowStore(store, newLength);
    // Cells beyond the length are unset and hold nothing to release.
    memmove(static_cast<void*>(store->slots + argc), store->slots,
            static_cast<size_t>(len) * sizeof(RValue));
    for (int i = 0; i < argc; ++i) {
      // The shift moved raw bytes, so a front cell may still show a value that now belongs to a
      // cell further up. Marking it unset first keeps JS_StoreCell from treating that value as its
      // own.
      store->slots[i].kind = KIND_UNSET;
      JS_StoreCell(&store->slots[i], &args[i]);
      // Elements stay writable, as every element the store holds.
      store->slots[i].flags = JS_ATTR_METHOD;
    }
    store->slotCount = newLength;
  }
  SetNumber(&result, len + argc);
}

void IndexOfRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  // Set first, so an empty store and a search without a match both answer -1 with no further step.
  SetNumber(&result, -1);
  const uint32_t len = static_cast<uint32_t>(store->slotCount);
  if (len == 0) return;
  const RValue* search = Arg(argc, args, 0);
  const uint32_t from = static_cast<uint32_t>(argc > 1 ? VXGetInt32(args, 1) : 0);
  for (uint32_t k = from; k < len; ++k) {
    if (JS_StrictEquals(&store->slots[k], search)) return SetNumber(&result, k);
  }
}

void LastIndexOfRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  SetNumber(&result, -1);
  const int32_t len = store->slotCount;
  if (len == 0) return;
  const RValue* search = Arg(argc, args, 0);
  int32_t from = argc > 1 ? VXGetInt32(args, 1) : len - 1;
  if (from < 0) return;
  // A start past the end becomes the last element, which keeps the first read inside the store. k
  // is signed so that the loop can pass 0 and stop.
  if (from >= len) from = len - 1;
  for (int32_t k = from; k >= 0; --k) {
    if (JS_StrictEquals(&store->slots[k], search)) return SetNumber(&result, k);
  }
}

// Selects what Iterate answers and what it does with each callback result.
enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

// Shared walk behind every, some, forEach, map and filter. Holes are skipped without a call, and
// the callback receives value, index and object. Cells are reached through store->slots each time,
// because the callback may change the array and move its buffer.
void Iterate(RValue& result, CInstance* self, int argc, RValue* args, Walk walk, const char* name) {
  char message[128];
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    snprintf(message, sizeof message, "Could not call comparison function from Array.prototype.%s",
             name);
    return JS_ThrowTypeError(message);
  }
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  VXObjectBase* o = SelfObject(self);
  // Only an object is handed on as the callback's self; any other second argument leaves it null.
  CInstance* thisArg = argc > 1 && args[1].Kind() == KIND_OBJECT ? AsSelf(args[1].obj) : nullptr;
  VXObjectBase* out = nullptr;
  switch (walk) {
    case Walk::kEvery:
    case Walk::kSome:
      // For every, false also stands as the answer when a callback refuses an element or unwinds;
      // true is set only after the whole walk.
      SetBool(&result, false);
      break;
    case Walk::kForEach:
      RValue_Free(&result);
      break;
    default:
      out = NewArray(result, 0);
      break;
  }
  // Keeps the array being built, or self where none is built, alive while the callbacks run script
  // code.
  RootGuard root(out ? out : o);
  const int32_t len = store->slotCount;
  // len is fixed at the start, so elements the callback appends are not visited. The second test
  // ends the walk if the callback shortens the array: with length 3 cut to 1 during the first
  // call, it stops at k = 1.
  for (int32_t k = 0; k < len && k < store->slotCount; ++k) {
    if (store->slots[k].Kind() == KIND_UNSET) {
      // map keeps a hole where the source has one.
      if (walk == Walk::kMap) {
        RValue hole;
        hole.kind = KIND_UNSET;
        JS_Array_PutByName(out, &hole, IndexName(static_cast<uint32_t>(k)).text);
      }
      continue;
    }
    // Checked per element, so a callable that is no method object raises this error only when
    // there is an element to call it for.
    if (args[0].Kind() != KIND_OBJECT || args[0].obj->objectKind != OBJECT_KIND_METHOD) {
      snprintf(message, sizeof message,
               "Type error occurred in function called by Array.prototype.%s", name);
      return JS_ThrowTypeError(message);
    }
    RValue callArgs[3];
    callArgs[0] = store->slots[k];
    callArgs[1] = RValue(static_cast<double>(k));
    callArgs[2] = ObjectValue(o);
    RValue r;
    if (JS_CallFunction(thisArg, thisArg, &r, static_cast<CScriptRef*>(args[0].obj), 3, callArgs) ==
        JS_UNWINDING)
      return;
    switch (walk) {
      case Walk::kEvery:
        if (!JS_ToBoolean(&r)) return;
        break;
      case Walk::kSome:
        if (JS_ToBoolean(&r)) return SetBool(&result, true);
        break;
      case Walk::kMap:
        JS_Array_PutByName(out, &r, IndexName(static_cast<uint32_t>(k)).text);
        break;
      case Walk::kFilter:
        if (JS_ToBoolean(&r)) {
          RValue element(store->slots[k]);
          // The result's current length is its next free index, so kept elements close up: from 5,
          // 8, 9 with 5 refused, 8 lands at 0 and 9 at 1.
          JS_Array_PutByName(out, &element, IndexName(JS_ArrayLength(out)).text);
        }
        break;
      default:
        break;
    }
  }
  // Reached when no callback refused, which includes an array without elements.
  if (walk == Walk::kEvery) SetBool(&result, true);
}

void EveryRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Iterate(r, s, argc, args, Walk::kEvery, "every");
}
void SomeRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Iterate(r, s, argc, args, Walk::kSome, "some");
}
void ForEachRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Iterate(r, s, argc, args, Walk::kForEach, "forEach");
}
void MapRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Iterate(r, s, argc, args, Walk::kMap, "map");
}
void FilterRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Iterate(r, s, argc, args, Walk::kFilter, "filter");
}

// Folds the elements into one value, from the front or, with right set, from the end. Summing 1,
// 2, 3 without a start value takes 1 as the accumulator and calls back for 2 and 3, giving 3 and
// then 6.
void Reduce(RValue& result, CInstance* self, int argc, RValue* args, bool right, const char* name) {
  char message[128];
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    snprintf(message, sizeof message, "Could not call comparison function from Array.prototype.%s",
             name);
    return JS_ThrowTypeError(message);
  }
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  VXObjectBase* o = SelfObject(self);
  const int32_t len = store->slotCount;
  int32_t k = right ? len - 1 : 0;
  const int32_t step = right ? -1 : 1;
  RValue accumulator;
  // Goes by the number of arguments and not by the value, so an explicit undefined counts as a
  // start value.
  if (argc >= 2) {
    accumulator = args[1];
  } else {
    if (len == 0) {
      RValue_Free(&result);
      result.kind = KIND_UNSET;
      return;
    }
    accumulator = store->slots[k];
    k += step;
  }
  // One condition serves both directions: k >= 0 ends the walk from the right and k < len the one
  // from the left.
  for (; k >= 0 && k < len && k < store->slotCount; k += step) {
    if (store->slots[k].Kind() == KIND_UNSET) continue;
    if (args[0].Kind() != KIND_OBJECT || args[0].obj->objectKind != OBJECT_KIND_METHOD) {
      snprintf(message, sizeof message,
               "Type error occurred in function called by Array.prototype.%s", name);
      return JS_ThrowTypeError(message);
    }
    RValue callArgs[4];
    callArgs[0] = accumulator;
    callArgs[1] = store->slots[k];
    callArgs[2] = RValue(static_cast<double>(k));
    callArgs[3] = ObjectValue(o);
    RValue r;
    const int answer =
        JS_CallFunction(nullptr, nullptr, &r, static_cast<CScriptRef*>(args[0].obj), 4, callArgs);
    if (answer == JS_UNWINDING) return;
    accumulator = r;
  }
  // Written only after the last callback, so an unwinding callback leaves the result as it was.
  result = accumulator;
}

void ReduceRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Reduce(r, s, argc, args, false, "reduce");
}
void ReduceRightRoutine(RValue& r, CInstance* s, CInstance*, int argc, RValue* args) {
  Reduce(r, s, argc, args, true, "reduceRight");
}

// ---- sort ------------------------------------------------------------------------------

constexpr int kSortUnwinding = -4;
// Both stop codes lie outside -1, 0 and 1, so a single int can carry either an ordering or the
// reason to end the sort.
constexpr int kSortFailed = -5;

using SortCompare = int (*)(const RValue* context, RValue* a, RValue* b);

// Orders undefined after everything else and compares the rest as strings, byte by byte, so 10
// comes before 9. The strings are made anew for each comparison.
int SortCompareDefault(const RValue*, RValue* a, RValue* b) {
  if (a->Kind() == KIND_UNDEFINED) return 1;
  if (b->Kind() == KIND_UNDEFINED) return -1;
  RValue sa, sb;
  for (auto [v, s] : {std::pair<RValue*, RValue*>{a, &sa}, {b, &sb}}) {
    const int r = F_JS_ToString(s, v);
    if (r == JS_FAILED) return kSortFailed;
    if (r == JS_UNWINDING) return kSortUnwinding;
  }
  const int c = strcmp(RValue_GetStringOrEmpty(&sa), RValue_GetStringOrEmpty(&sb));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int SortCompareCallback(const RValue* comparefn, RValue* a, RValue* b) {
  if (comparefn->Kind() != KIND_OBJECT || comparefn->obj->objectKind != OBJECT_KIND_METHOD)
    return kSortFailed;
  RValue callArgs[2];
  callArgs[0] = *a;
  callArgs[1] = *b;
  RValue r;
  if (JS_CallFunction(nullptr, nullptr, &r, static_cast<CScriptRef*>(comparefn->obj), 2,
                      callArgs) == JS_UNWINDING)
    return kSortUnwinding;
  const double d = NumberOf(&r);
  // Reducing the number to -1, 0 or 1 keeps a callback's own -4 or -5 from being read as a stop
  // code. NaN fails both tests and counts as equal.
  return d >= 1 ? 1 : d <= -1 ? -1 : 0;
}

// Exchanges the raw bytes, so ownership of strings and objects moves with the cells and nothing is
// copied or released.
void SwapCells(RValue* cells, int i, int j) {
  RValue t;
  memcpy(static_cast<void*>(&t), &cells[i], sizeof(RValue));
  memcpy(static_cast<void*>(&cells[i]), &cells[j], sizeof(RValue));
  memcpy(static_cast<void*>(&cells[j]), &t, sizeof(RValue));
  // t still shows the value that cells[j] now owns; with the kind reset, its destructor has
  // nothing to release.
  t.kind = KIND_UNDEFINED;
}

// Sorts lo to hi inclusive, in place and not stably, and answers 0 or a stop code. An empty range,
// such as 0 to -1 for an empty array, returns at once.
int QuickSortValues(RValue* cells, int lo, int hi, const RValue* context, SortCompare compare) {
  while (lo < hi) {
    // The middle cell becomes the pivot and is parked at lo. During the scan, the cells from lo +
    // 1 to last are those that compare below it; the final swap puts the pivot between the two
    // parts.
    SwapCells(cells, lo, (lo + hi) / 2);
    int last = lo;
    for (int i = lo + 1; i <= hi; ++i) {
      const int c = compare(context, &cells[i], &cells[lo]);
      // Ends the sort midway. Since cells are only ever swapped, the array then holds the same
      // values in a partly sorted order.
      if (c == kSortUnwinding || c == kSortFailed) return c;
      if (c < 0) SwapCells(cells, ++last, i);
    }
    SwapCells(cells, lo, last);
    // Recurse into the smaller side and loop over the larger, bounding the depth.
    if (last - lo < hi - last) {
      const int r = QuickSortValues(cells, lo, last - 1, context, compare);
      if (r) return r;
      lo = last + 1;
    } else {
      const int r = QuickSortValues(cells, last + 1, hi, context, compare);
      if (r) return r;
      hi = last - 1;
    }
  }
  return 0;
}

void SortRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc > 0 && !JS_IsCallable(&args[0])) {
    return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
  }
  VXObjectBase* store = StoreOfSelf(self);
  if (!store) return;
  // Without an argument the context is null, which SortCompareDefault ignores; SortCompareCallback
  // reads the function from it.
  const int r =
      QuickSortValues(store->slots, 0, store->slotCount - 1, argc > 0 ? &args[0] : nullptr,
                      argc > 0 ? SortCompareCallback : SortCompareDefault);
  if (r == kSortFailed) {
    return JS_ThrowTypeError(
        "Could not convert array entry to string in call to Array.prototype.sort.");
  }
  if (r == kSortUnwinding) return;
  // The array was sorted in place, so the result is self and not a new array.
  SetObjectValue(&result, SelfObject(self));
}

// ---- hooks for the core ----------------------------------------------------------------

void CreateArrayHook(RValue* out, int count, const RValue* values) {
  JS_CreateArrayObject(*out, nullptr, nullptr, count, nullptr);
  VXObjectBase* store = JS_ArrayStore(out->obj);
  for (int i = 0; i < count; ++i) JS_ArrayStore_Set(store, static_cast<uint32_t>(i), &values[i]);
}

}  // namespace

// ---- element access --------------------------------------------------------------------

VXObjectBase* JS_ArrayStore(VXObjectBase* array) {
  if (!IsArray(array)) return nullptr;
  return JS_InternalSlotObject(array, JS_SLOT_1);
}

uint32_t JS_ArrayLength(VXObjectBase* array) {
  VXObjectBase* store = JS_ArrayStore(array);
  return store ? static_cast<uint32_t>(store->slotCount) : 0;
}

// Creates an array with length 0 and room for count elements; a negative count is taken as 0.
void JS_CreateArrayObject(RValue& result, CInstance*, CInstance*, int count, RValue*) {
  VXObjectBase* array = JS_NewStandardObject();
  SetObjectValue(&result, array);
  // The allocations that follow may run the collector, so the array is rooted before it is
  // complete.
  RootGuard root(array);
  JS_SetPrototype(array, JS_ArrayPrototype);
  array->className = "Array";
  // These hooks send index names to the store and leave other names to the default property
  // handling.
  array->getOwnPropertyHook = JS_Array_GetOwnProperty;
  array->defineOwnPropertyHook = JS_Array_DefineOwnProperty;
  // length is an accessor pair over slotCount, so it has no stored copy that could drift from the
  // element count.
  array->AddObject("length", JS_NewBuiltinAccessorPair(GetLength, SetLength),
                   JS_ATTR_CONFIGURABLE | JS_ATTR_WRITABLE);
  VXObjectBase* constructorHolder = JS_NewStandardObject();
  constructorHolder->AddObject("constructor", array, JS_ATTR_METHOD);
  JS_SetInternalSlotObject(array, JS_SLOT_0, constructorHolder, 0);
  JS_SetInternalSlotObject(array, JS_SLOT_1, NewStore(count < 0 ? 0 : count), 0);
}

// Writes element n, growing the store and its length as needed. value must not point into this
// same store when it may grow, because the buffer can move before the value is read.
bool JS_ArrayStore_Set(VXObjectBase* store, uint32_t n, const RValue* value) {
  RootGuard root(store);
  if (static_cast<int64_t>(n) >= store->slotCapacity) {
    // Grows by half to keep repeated appends cheap, or to n + 1 if that is more: capacity 10 with
    // n 10 gives 15, with n 100 gives 101, and capacity 0 with n 0 gives 1.
    const int64_t grown = (static_cast<int64_t>(store->slotCapacity) * 3) >> 1;
    GrowStore(store, static_cast<int32_t>(grown > n ? grown : static_cast<int64_t>(n) + 1));
  }
  if (static_cast<int64_t>(n) >= store->slotCount) {
    // Writing past the end fills the gap with undefined: with length 1 and a write at 3, cells 1
    // and 2 become undefined and the length 4.
    for (int32_t i = store->slotCount; i < static_cast<int32_t>(n); ++i) {
      if (store->slots[i].Kind() == KIND_UNSET) store->slots[i].kind = KIND_UNDEFINED;
    }
    store->slotCount = static_cast<int32_t>(n) + 1;
  }
  JS_StoreCell(&store->slots[n], value);
  // Set after the store step, so an element has the same attributes whatever flags its value came
  // with.
  store->slots[n].flags = JS_ATTR_METHOD;
  return true;
}

// For an array the answer is true even when the index is out of range, with out merely released.
// For another object only its own cells are searched, and false means no such cell, with out left
// untouched.
bool JS_Array_GetIndex(const RValue* object, const RValue* key, RValue* out) {
  if (object->Kind() != KIND_OBJECT || !object->obj) return false;
  VXObjectBase* o = object->obj;
  if (IsArray(o)) {
    VXObjectBase* store = JS_ArrayStore(o);
    const int32_t n = key->Kind() == KIND_NUMBER ? static_cast<int32_t>(key->val)
                                                 : VXGetInt32(const_cast<RValue*>(key), 0);
    RValue_Free(out);
    if (store && n >= 0 && n < store->slotCount) {
      RValue_CopyInto(out, &store->slots[n]);
    }
    return true;
  }
  RValue name;
  F_JS_ToString(&name, key);
  RValue* cell = OwnCell(o, RValue_GetStringOrEmpty(&name));
  if (!cell) return false;
  RValue_Free(out);
  RValue_CopyInto(out, cell);
  return true;
}

// True means the value went into an element store. False does not mean failure: a value added
// under a property name also answers false.
bool JS_Array_PutIndex(const RValue* object, const RValue* key, const RValue* value) {
  if (object->Kind() != KIND_OBJECT || !object->obj) return false;
  VXObjectBase* o = object->obj;
  // 4294967294 is the largest array index, as the length must be one more and still fit 32 bits.
  // Negative, fractional and NaN keys fail these tests and become property names.
  if (IsArray(o) && key->Kind() == KIND_NUMBER && key->val >= 0 &&
      std::floor(key->val) == key->val && key->val <= 4294967294.0) {
    return JS_ArrayStore_Set(JS_ArrayStore(o), static_cast<uint32_t>(key->val), value);
  }
  RValue name;
  F_JS_ToString(&name, key);
  o->AddValue(RValue_GetStringOrEmpty(&name), *value, 0);
  return false;
}

void JS_Array_GetOwnProperty(VXObjectBase* array, RValue* out, const char* name) {
  int64_t index;
  if (JS_IsDigitName(name, true, &index)) {
    // A raw view of the cell, as the property hooks answer.
    VXObjectBase* store = JS_ArrayStore(array);
    // The fields are overwritten without a release, so out must not hold a value of its own on
    // entry. An index at or past the length answers undefined.
    out->v64 = 0;
    out->flags = 0;
    out->kind = KIND_UNDEFINED;
    if (store && index < store->slotCount)
      memcpy(static_cast<void*>(out), &store->slots[index], sizeof(RValue));
    return;
  }
  JS_DefaultGetOwnProperty(array, out, name);
}

// An index goes to the store, where JS_ArrayStore_Set replaces the attributes given in desc, and
// the answer is then always true. Other names report what the default definition answers.
bool JS_Array_DefineOwnProperty(VXObjectBase* array, const char* name, RValue* desc,
                                bool throwing) {
  int64_t index;
  if (JS_IsDigitName(name, true, &index)) {
    RValue key(static_cast<double>(index));
    RValue object = ObjectValue(array);
    JS_Array_PutIndex(&object, &key, desc);
    return true;
  }
  return JS_DefaultDefineOwnProperty(array, name, desc, throwing) == JS_DEFINE_DONE;
}

// Writes value under a name: index names become elements through JS_Array_PutIndex, others are
// defined as properties. map and filter fill their results through it.
void JS_Array_PutByName(VXObjectBase* array, RValue* value, const char* name) {
  int64_t index;
  if (JS_IsDigitName(name, true, &index)) {
    RValue key(static_cast<double>(index));
    RValue object = ObjectValue(array);
    JS_Array_PutIndex(&object, &key, value);
    return;
  }
  JS_DefineOwnProperty(array, name, value, false);
}

void JS_InitArrayObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  // The prototype is rooted at once, before the many allocations below. JS_ArrayPrototype must be
  // set before the first array is made, since JS_CreateArrayObject links each new array to it.
  GC_AddRootObject(proto);
  JS_ArrayPrototype = proto;
  proto->className = "[[Array]]";
  const struct {
    const char* name;
    TBuiltinRoutine routine;
    int length;
  } methods[] = {
      {"toString", ToStringRoutine, 0},
      {"toLocaleString", ToLocaleStringRoutine, 0},
      {"concat", ConcatRoutine, 1},
      {"join", JoinRoutine, 0},
      {"pop", PopRoutine, 0},
      {"push", PushRoutine, 1},
      {"reverse", ReverseRoutine, 0},
      {"shift", ShiftRoutine, 0},
      {"slice", SliceRoutine, 2},
      {"sort", SortRoutine, 1},
      {"splice", SpliceRoutine, 2},
      {"unshift", UnshiftRoutine, 1},
      {"indexOf", IndexOfRoutine, 1},
      {"lastIndexOf", LastIndexOfRoutine, 1},
      {"every", EveryRoutine, 1},
      {"some", SomeRoutine, 1},
      {"forEach", ForEachRoutine, 1},
      {"map", MapRoutine, 1},
      {"filter", FilterRoutine, 1},
      {"reduce", ReduceRoutine, 1},
      {"reduceRight", ReduceRightRoutine, 1},
  };
  for (const auto& m : methods) JS_AddMethod(proto, m.name, m.routine, m.length);

  // The routine serves a plain call and constructHook a construction; both end in ConstructArray.
  CScriptRef* constructor = JS_NewBuiltinFunction(ConstructArray, 0, false);
  constructor->constructHook = ConstructArrayHook;
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, 0);
  constructor->AddObject("isArray", JS_NewBuiltinFunction(IsArrayRoutine, 0, false), 0);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("Array", constructor, 0);

  // Through these two pointers the core can create arrays and write their elements without naming
  // this module's functions.
  JS_StandardObjects.createArrayObject = CreateArrayHook;
  JS_StandardObjects.arrayPut = JS_Array_PutByName;
}

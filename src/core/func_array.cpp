// The array built-ins of the math family and their fast variants for compiled code.
#include <algorithm>
#include <cstring>

#include "core/accessor.h"
#include "core/func_internal.h"
#include "core/func_math.h"
#include "core/func_routines.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "vm/array_object.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"
#include "vm/vm_hooks.h"

using kvbuiltin::Args;
using kvbuiltin::IsArrayWithArray;
using kvbuiltin::SetReal;

namespace {

// Implements the script-level array operations: single and two-dimensional reads and stores,
// creation, copying, growing, shrinking, sorting and comparison. Element access through
// RValue_GetArrayEntry and Array_SetValue reports a bad index in the shared ArrayIndexError, so
// callers test or save it before the next access. Array_CurrentOwner is the other shared state:
// OwnerScope swaps it while rows are fetched and while values are pushed or inserted. Operations
// that change the length get their array from MutableArray and size the block through
// ReallocItems, releasing removed elements first.
constexpr const char* kSource = "Files\\Function\\Function_Math";

// Compiled code passes arrays by reference: a reference the runtime made stands for what
// it points to. Any other pointer value is itself the argument (no array).
RValue* Deref(RValue* v) {
  // One level is followed: the target of a reference is returned without being tested for a
  // further reference.
  if (RValue_IsReference(*v)) return static_cast<RValue*>(v->ptr);
  return v;
}

// Runs a scope under another copy-on-write owner, restoring the previous one on the
// way out (errors included).
class OwnerScope {
 public:
  // The initializer must save the old owner before the body overwrites it. Scopes nest, each
  // putting back what it found.
  explicit OwnerScope(int64_t owner) : saved_(Array_CurrentOwner) { Array_CurrentOwner = owner; }
  ~OwnerScope() { Array_CurrentOwner = saved_; }
  // A copy would restore the saved owner a second time, possibly after another scope had set its
  // own.
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  int64_t saved_;
};

// The format must take two %d values, index first and length second, as the last element access
// left them in ArrayIndexError.
[[noreturn]] void RaiseIndex(const char* format) {
  VM_ThrowError(format, ArrayIndexError.index, ArrayIndexError.length);
}

// Gate for the operations that change an array's length: the pointer returned is never null and
// never an immutable array. Callers use it to read the length and the items without further tests.
RefDynamicArrayOfRValue* MutableArray(RValue* a, const char* notArrayMessage) {
  if (a->Kind() != KIND_ARRAY || !a->arr) VM_ThrowErrorText(notArrayMessage);
  RefDynamicArrayOfRValue* array = a->arr;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE)
    VM_ThrowError("Unable to resize an immutable array");
  return array;
}

// Sets the item block to exactly `length` elements; new ones read as number 0. The
// elements beyond a shorter length must have been released already.
void ReallocItems(RefDynamicArrayOfRValue* array, int32_t length, int line) {
  if (length > array->length) {
    Array_Resize(array, length);
    return;
  }
  // Length 0 drops the block and leaves a null item pointer, so an empty array owns no storage and
  // no zero-byte reallocation is asked for.
  if (length == 0) {
    MemoryManager_Free(array->items);
    array->items = nullptr;
  } else {
    // The block may move here, so a pointer into the items taken before this call must not be used
    // after it.
    array->items = static_cast<RValue*>(MemoryManager_Realloc(
        array->items, static_cast<uint32_t>(length) * sizeof(RValue), kSource, line));
  }
  array->length = length;
}

// The store of array_set and array_set_pre.
void SetChecked(RValue& result, CInstance* self, int argc, RValue* args, const char* name,
                bool pre) {
  // The window makes a[0] readable even for a call with no arguments, so the right message can be
  // chosen below. The store itself needs exactly three: an array passed with two or four arguments
  // ends at "takes 3 arguments".
  Args a(argc, args, 3);
  RValue* target = Deref(&a[0]);
  if (argc == 3 && IsArrayWithArray(*target)) {
    int32_t index = VXGetInt32(a, 1);
    Array_SetValue(target, &a[2], self, index);
    if (ArrayIndexError.error) {
      VM_ThrowError("%s :: variable Index [%d] out of range [%d]", name, ArrayIndexError.index,
                    ArrayIndexError.length);
    }
    // The result is the newly stored value, set after the range test so that a failed store leaves
    // the result as it was.
    if (pre) result = a[2];
    return;
  }
  if (a[0].Kind() != KIND_ARRAY) VM_ThrowError("%s :: argument 0 is not an array", name);
  VM_ThrowError("%s :: takes 3 arguments", name);
}

// The two-dimensional store; `post` gives the old element and tests the read's index
// after the store.
struct Names2D {
  const char* lower;  // "array_set_2d..."
  const char* upper;  // "array_set_2D..."
};

// Stores newValue at [i][j]. The row is fetched as a reference to its slot in the outer array, so
// the store reaches that array's own row and not a temporary. A non-null result asks for the old
// element as well.
void Set2D(RValue* result, CInstance* self, RValue* value, int32_t i, int32_t j,
           const RValue* newValue, const Names2D& names) {
  RValue* target = Deref(value);
  if (target->kind == KIND_ARRAY && !target->arr) return;  // no array to store into
  if (!IsArrayWithArray(*target)) VM_ThrowError("%s :: argument 0 is not an array", names.lower);
  RValue rowRef;
  {
    // The outer array's owner applies only while its row is fetched. The braces end the scope, so
    // the read and store within the row run under the caller's owner again.
    OwnerScope owner(target->arr->owner);
    RValue_GetArrayEntry(&rowRef, target, self, i, true, true);
  }
  RValue* row = RValue_IsReference(rowRef) ? static_cast<RValue*>(rowRef.ptr) : nullptr;
  if (!row || row->Kind() != KIND_ARRAY) {
    VM_ThrowError("%s :: first referenced entry is not an array", names.upper);
  }
  bool readOutOfRange = false;
  int32_t readIndex = 0, readLength = 0;
  if (result) {
    // The outcome of this read is copied to locals because the store below reports through the
    // same ArrayIndexError. With a row of length 3 and j = 5, the read fails with index 5 and
    // length 3, the store still runs, and the error is then raised from the saved numbers.
    RValue_GetArrayEntry(result, row, self, j, false, false);
    readOutOfRange = ArrayIndexError.error != 0;
    readIndex = ArrayIndexError.index;
    readLength = ArrayIndexError.length;
  }
  Array_SetValue(row, newValue, self, j);
  // A failure of the store replaces the numbers of the read, so the message describes the later of
  // the two.
  if (ArrayIndexError.error) {
    readOutOfRange = true;
    readIndex = ArrayIndexError.index;
    readLength = ArrayIndexError.length;
  }
  if (readOutOfRange) {
    VM_ThrowError("%s :: variable Index [%d] out of range [%d]", names.lower, readIndex,
                  readLength);
  }
}

void Set2DBuiltin(RValue& result, CInstance* self, int argc, RValue* args, const Names2D& names,
                  bool pre, bool post) {
  // The exact count is checked first, which is why the arguments can be read directly, without a
  // padded window.
  if (argc != 4) VM_ThrowError("%s :: takes 4 arguments", names.lower);
  int32_t i = VXGetInt32(args, 1);
  int32_t j = VXGetInt32(args, 2);
  Set2D(post ? &result : nullptr, self, &args[0], i, j, &args[3], names);
  if (pre) result = args[3];
}

// ---- sorting ------------------------------------------------------------------------

struct SortOrder {
  enum Mode { kAscending, kDescending, kMethod } mode;
  // Borrowed from the sort call's argument window. It is set only together with kMethod, and
  // CompareElements uses it without a null test.
  const RValue* method;
};

// The comparator's method, held for the duration of a sort.
const RValue* g_SortMethod = nullptr;

// A positive answer puts x after y. Descending order negates the comparison, which leaves 0 as 0,
// so equal elements keep their order in both directions. A method's answer is converted to a
// 32-bit integer before its sign counts.
int CompareElements(const SortOrder& order, RValue* x, RValue* y) {
  if (order.mode != SortOrder::kMethod) {
    int r = RValue_Compare(x, y, MathEpsilon, false);
    return order.mode == SortOrder::kAscending ? r : -r;
  }
  RValue answer;
  RValue* pair[2] = {x, y};
  // Self and other are the method object itself; a bound method runs with its self.
  CInstance* self = AsInstance(order.method->obj);
  VM_CallMethod(self, self, &answer, 2, const_cast<RValue*>(order.method), pair);
  return RValue_ToInt32(&answer);
}

// Sorts positions, not elements, so that a comparator that raises an error leaves the
// array as it was, and one that answers inconsistently cannot carry the sort outside
// the array (a merge sort only ever steps forward through its runs).
void SortArray(RefDynamicArrayOfRValue* array, const SortOrder& order) {
  // Bottom-up merge sort over positions. For the elements 3, 1, 2 the positions start as 0, 1, 2;
  // width 1 gives 1, 0, 2 and width 2 gives 1, 2, 0, which then reads the elements as 1, 2, 3.
  int32_t n = array->length;
  if (n < 2) return;
  // Owns the work blocks, so they are freed also when a comparator's error unwinds out of the
  // merge.
  struct Blocks {
    int32_t* a = nullptr;
    int32_t* b = nullptr;
    RValue* moved = nullptr;
    ~Blocks() {
      MemoryManager_Free(a);
      MemoryManager_Free(b);
      MemoryManager_Free(moved);
    }
  } blocks;
  uint32_t indexBytes = static_cast<uint32_t>(n) * sizeof(int32_t);
  blocks.a = static_cast<int32_t*>(MemoryManager_Alloc(indexBytes, kSource, __LINE__, false));
  blocks.b = static_cast<int32_t*>(MemoryManager_Alloc(indexBytes, kSource, __LINE__, false));
  for (int32_t k = 0; k < n; ++k) blocks.a[k] = k;
  int32_t* from = blocks.a;
  int32_t* to = blocks.b;
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      // Both ends are cut to n. With n = 5 and width 1, the last run has lo = 4 and mid = hi = 5:
      // its right half is empty and its one position is copied over unchanged.
      int32_t mid = lo + width < n ? lo + width : n;
      int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      int32_t l = lo, r = mid, out = lo;
      while (l < mid && r < hi) {
        // A comparator may resize the array: compare only what is still there.
        if (array->length != n) VM_ThrowError("array_sort :: array changed while sorting");
        // Fetched again for each comparison, since the comparator before it may have made the
        // array's block move.
        RValue* items = array->items;
        // The right run is taken only on a strictly positive answer. A tie takes the left one, and
        // this keeps the sort stable.
        to[out++] =
            CompareElements(order, &items[from[l]], &items[from[r]]) > 0 ? from[r++] : from[l++];
      }
      while (l < mid) to[out++] = from[l++];
      while (r < hi) to[out++] = from[r++];
    }
    // After the swap, from holds the order just produced, so it is also where the final order is
    // found when the loop ends.
    int32_t* t = from;
    from = to;
    to = t;
  }
  // The test inside the merge runs before a comparison, so a resize made by the very last
  // comparator call is first seen here, before any element is moved.
  if (array->length != n) VM_ThrowError("array_sort :: array changed while sorting");
  blocks.moved = static_cast<RValue*>(
      MemoryManager_Alloc(static_cast<uint32_t>(n) * sizeof(RValue), kSource, __LINE__, false));
  // Elements are moved as raw bytes without touching reference counts. This is sound because the
  // final order names every position exactly once, so each value still has one slot holding it.
  std::memcpy(static_cast<void*>(blocks.moved), array->items,
              static_cast<size_t>(n) * sizeof(RValue));
  for (int32_t k = 0; k < n; ++k) {
    std::memcpy(static_cast<void*>(&array->items[k]), &blocks.moved[from[k]], sizeof(RValue));
  }
}

}  // namespace

// ---- fast variants ------------------------------------------------------------------

RValue& Array_Get(RValue& result, RValue* value, int32_t index, bool write) {
  // A value that is no array gives a freed result and no error here, whereas F_ArrayGet raises
  // one.
  RValue* source = Deref(value);
  if (!IsArrayWithArray(*source)) {
    RValue_Free(&result);
    return result;
  }
  RValue_GetArrayEntry(&result, source, nullptr, index, write, false);
  if (ArrayIndexError.error) RaiseIndex("array_get :: Index [%d] out of range [%d]");
  return result;
}

void Array_Set(RValue* value, int32_t index, const RValue* newValue) {
  RValue* target = Deref(value);
  if (!IsArrayWithArray(*target)) {
    if (value->Kind() != KIND_ARRAY) VM_ThrowError("array_set :: argument 0 is not an array");
    VM_ThrowError("array_set :: takes 3 arguments");
  }
  Array_SetValue(target, newValue, nullptr, index);
  if (ArrayIndexError.error) RaiseIndex("array_set :: variable Index [%d] out of range [%d]");
}

void Array_Set2D(RValue* value, int32_t i, int32_t j, const RValue* newValue) {
  // Without a result slot Set2D skips the read of the old element and reports only on the store.
  Set2D(nullptr, nullptr, value, i, j, newValue, {"array_set_2d", "array_set_2D"});
}

// ---- lengths ------------------------------------------------------------------------

KV_BUILTIN(F_ArrayLength) {
  Args a(argc, args, 1);
  // For anything but an array the result stays as it arrived, undefined. The two-dimensional
  // queries below answer 0 instead.
  if (IsArrayWithArray(a[0])) SetReal(result, a[0].arr->length);
}

KV_BUILTIN(F_ArrayHeight2D) {
  // The count must be exactly 1, so an array passed with a second argument also gives 0.
  SetReal(result, argc == 1 && IsArrayWithArray(args[0]) ? args[0].arr->length : 0);
}

KV_BUILTIN(F_ArrayLength2D) {
  Args a(argc, args, 2);
  int32_t i = VXGetInt32(a, 1);
  // Written before the tests, so a row index out of range, a first argument that is no array and a
  // row that is no array all answer 0 without an error.
  SetReal(result, 0.0);
  if (i < 0 || !IsArrayWithArray(a[0]) || i >= a[0].arr->length) return;
  const RValue& row = a[0].arr->items[i];
  if (IsArrayWithArray(row)) SetReal(result, row.arr->length);
}

// ---- one element ----------------------------------------------------------------------

KV_BUILTIN(F_ArrayGet) {
  Args a(argc, args, 2);
  RValue* source = Deref(&a[0]);
  if (!IsArrayWithArray(*source)) {
    VM_ThrowError("array_get :: argument 0 is not an array %d(%08x)", source->kind, source->kind);
  }
  bool write = argc > 2 ? VXGetBool(args, 2) : false;
  int32_t index = VXGetInt32(a, 1);
  RValue_GetArrayEntry(&result, source, self, index, write, false);
  if (ArrayIndexError.error) RaiseIndex("array_get :: Index [%d] out of range [%d]");
}

KV_BUILTIN(F_ArraySet) {
  SetChecked(result, self, argc, args, "array_set", false);
}
KV_BUILTIN(F_ArraySetPre) {
  SetChecked(result, self, argc, args, "array_set_pre", true);
}

KV_BUILTIN(F_ArraySetPost) {
  Args a(argc, args, 3);
  RValue* target = Deref(&a[0]);
  int32_t index = VXGetInt32(a, 1);
  // The old element must be read before the store replaces it. A bad index raises here, so nothing
  // is stored: index 3 in an array of length 3 leaves the length at 3, unlike the two-dimensional
  // form, which stores first.
  RValue_GetArrayEntry(&result, target, self, index, false, false);
  if (ArrayIndexError.error) RaiseIndex("array_set_post :: variable Index [%d] out of range [%d]");
  // The read takes the least integer for no index at all, and so lets any value through.
  if (!IsArrayWithArray(*target)) VM_ThrowError("trying to index a variable which is not an array");
  Array_SetValue(target, &a[2], self, index);
}

KV_BUILTIN(F_ArrayGet2D) {
  Args a(argc, args, 3);
  RValue* source = Deref(&a[0]);
  if (argc != 3 || !IsArrayWithArray(*source)) {
    if (source->kind == KIND_ARRAY) VM_ThrowError("array_get_2D :: takes 3 arguments");
    VM_ThrowError("array_get_2D :: argument 0 is not an array");
  }
  int32_t i = VXGetInt32(a, 1);
  int32_t j = VXGetInt32(a, 2);
  RValue row;
  {
    // As in Set2D, the outer array's owner covers only the fetch of the row.
    OwnerScope owner(source->arr->owner);
    RValue_GetArrayEntry(&row, source, self, i, false, false);
  }
  if (!IsArrayWithArray(row))
    VM_ThrowError("array_get_2D :: first referenced entry is not an array");
  RValue_GetArrayEntry(&result, &row, self, j, false, false);
  if (ArrayIndexError.error) RaiseIndex("array_get_2d :: variable Index [%d] out of range [%d]");
}

KV_BUILTIN(F_ArraySet2D) {
  Set2DBuiltin(result, self, argc, args, {"array_set_2d", "array_set_2D"}, false, false);
}
KV_BUILTIN(F_ArraySet2DPre) {
  Set2DBuiltin(result, self, argc, args, {"array_set_2d_pre", "array_set_2D_pre"}, true, false);
}
KV_BUILTIN(F_ArraySet2DPost) {
  Set2DBuiltin(result, self, argc, args, {"array_set_2d_post", "array_set_2D_post"}, false, true);
}

// ---- whole arrays -----------------------------------------------------------------------

KV_BUILTIN(F_ArrayCreate) {
  Args a(argc, args, 1);
  int32_t n = VXGetInt32(a, 0);
  // The size is checked before the result is touched or anything is allocated.
  VM_CheckBlockSize("array_create", n, sizeof(RValue), "elements");
  RValue_Free(&result);
  RValue_MakeArray(&result);
  result.arr->owner = Array_CurrentOwner;
  if (n <= 0) return;
  // Without a fill value a single store of 0 at the last index brings the array to its full
  // length.
  if (argc < 2) {
    RValue zero(0.0);
    Array_SetValue(&result, &zero, self, n - 1);
    return;
  }
  // The last element is set as any is (the array takes its full length there); the others
  // are its bit copies, made in doubling blocks, and the string or array they share counts
  // each of them at once.
  Array_SetValue(&result, &args[1], self, n - 1);
  RValue* items = result.arr->items;
  const size_t rest = size_t(n) - 1;
  if (rest == 0) return;
  // Seeds slot 0 from the last element. For n = 6, rest is 5 and the loop then copies blocks of 1,
  // 2 and 1, taking done from 1 through 2 and 4 to 5, just short of the original.
  std::memcpy(static_cast<void*>(items), items + rest, sizeof(RValue));
  for (size_t done = 1; done < rest;) {
    const size_t block = std::min(done, rest - done);
    std::memcpy(static_cast<void*>(items + done), items, block * sizeof(RValue));
    done += block;
  }
  const RValue& last = items[rest];
  // The store counted the last slot alone. With n = 6 the shared string or array gets 5 more, one
  // for each bit copy; without this, releasing the slots would drop the count too far. String
  // counts are changed atomically, array counts are not.
  if (last.Kind() == KIND_STRING && last.str) {
    __atomic_fetch_add(&last.str->refCount, int32_t(rest), __ATOMIC_RELAXED);
  } else if (last.Kind() == KIND_ARRAY && last.arr) {
    last.arr->refCount += int32_t(rest);
  }
}

KV_BUILTIN(F_ArrayCopy) {
  if (argc != 5) VM_ThrowError("array_copy :: takes 5 arguments");
  RValue* dest = &args[0];
  RValue* src = &args[2];
  if (!IsArrayWithArray(*dest) || !IsArrayWithArray(*src)) {
    if (dest->kind == KIND_ARRAY) VM_ThrowError("array_copy :: argument 2 is not an array");
    VM_ThrowError("array_copy :: argument 0 is not an array");
  }
  int32_t di = VXGetInt32(args, 1);
  int32_t si = VXGetInt32(args, 3);
  int32_t n = VXGetInt32(args, 4);
  // Runs from the highest index down, so the first store already takes the destination to the
  // length the copy needs.
  for (int64_t k = int64_t{n} - 1; k >= 0; --k) {
    // The sums are 64-bit, so a large start plus a large count cannot wrap. Source positions
    // outside the array are skipped without an error: with length 3, start 2 and count 3,
    // positions 4 and 3 are passed over and only position 2 is copied.
    int64_t from = si + k;
    int64_t to = di + k;
    if (from < 0 || from >= src->arr->length || to > INT32_MAX) continue;
    Array_SetValue(dest, &src->arr->items[from], self, static_cast<int32_t>(to));
  }
}

KV_BUILTIN(F_ArrayResize) {
  Args a(argc, args, 2);
  int32_t n = VXGetInt32(a, 1);
  RefDynamicArrayOfRValue* array =
      MutableArray(&a[0], "array_resize :: argument 0 is not an array");
  // A negative size has no sound meaning: refuse it rather than touch memory.
  if (n < 0) VM_ThrowError("array_resize :: size cannot be negative");
  VM_CheckBlockSize("array_resize", n, sizeof(RValue), "elements");
  // Does nothing when growing. Going from 5 to 2 releases elements 2, 3 and 4 while they can still
  // be reached.
  for (int32_t k = n; k < array->length; ++k) RValue_Free(&array->items[k]);
  ReallocItems(array, n, 1182);
}

KV_BUILTIN(F_ArrayPush) {
  Args a(argc, args, 1);
  if (a[0].Kind() != KIND_ARRAY || !a[0].arr) {
    VM_ThrowError("array_push :: argument 0 is not an array");
  }
  OwnerScope owner(a[0].arr->owner);
  // Taken before the loop, because the first store changes the length.
  int32_t length = a[0].arr->length;
  // The last value goes first, so the array grows once. Pushing three values onto length 3 stores
  // at 5, then 4, then 3.
  for (int k = argc - 1; k >= 1; --k) RValue_SetIndexed(&args[0], &args[k], self, length + k - 1);
}

KV_BUILTIN(F_ArrayPop) {
  Args a(argc, args, 1);
  RefDynamicArrayOfRValue* array = MutableArray(&a[0], "array_pop :: argument 0 is not an array");
  if (array->length == 0) return;
  int32_t last = array->length - 1;
  // The element is taken into the result before its slot is released; the other way round would
  // read a dead value. An empty array never gets here and leaves the result undefined.
  RValue_GetArrayEntry(&result, &a[0], self, last, false, false);
  RValue_Free(&array->items[last]);
  ReallocItems(array, last, 1217);
}

KV_BUILTIN(F_ArrayInsert) {
  Args a(argc, args, 2);
  int32_t i = VXGetInt32(a, 1);
  if (i < 0) VM_ThrowError("array_insert :: base index cannot be negative");
  RefDynamicArrayOfRValue* array =
      MutableArray(&a[0], "array_insert :: argument 0 is not an array");
  int32_t m = argc > 2 ? argc - 2 : 0;
  if (m == 0) return;
  int32_t length = array->length;
  // Both sums are made in 64 bits, since the 32-bit additions further down rely on them fitting.
  if (int64_t{i} + m > INT32_MAX || int64_t{length} + m > INT32_MAX) {
    VM_ThrowError("index out of bounds request %d maximum size is %d", i, length);
  }
  ReallocItems(array, length + m, 1247);
  if (i < length) {
    // Opens the gap. With length 4, i = 1 and two values, elements 1 to 3 move to 3 to 5. Slots 1
    // and 2 still hold bit copies of moved elements and must be zeroed, or the stores below would
    // release values now living elsewhere.
    std::memmove(static_cast<void*>(array->items + i + m), array->items + i,
                 static_cast<size_t>(length - i) * sizeof(RValue));
    std::memset(static_cast<void*>(array->items + i), 0, static_cast<size_t>(m) * sizeof(RValue));
  }
  OwnerScope owner(array->owner);
  // For an index past the old end no gap is opened; the store at the highest index extends the
  // array as far as needed.
  for (int32_t k = m - 1; k >= 0; --k) RValue_SetIndexed(&args[0], &args[2 + k], self, i + k);
}

KV_BUILTIN(F_ArrayDelete) {
  Args a(argc, args, 3);
  int32_t i = VXGetInt32(a, 1);
  if (i < 0) VM_ThrowError("array_delete :: base index cannot be negative");
  int32_t n = VXGetInt32(a, 2);
  RefDynamicArrayOfRValue* array =
      MutableArray(&a[0], "array_delete :: argument 0 is not an array");
  int32_t length = array->length;
  // An index equal to the length passes, and the count is then cut to 0, so nothing is removed.
  if (i > length) VM_ThrowError("array_delete :: index is not within the array bounds");
  // A negative count has no sound meaning: refuse it rather than touch memory.
  if (n < 0) VM_ThrowError("array_delete :: count cannot be negative");
  // Cuts the count at the end of the array: length 5, i = 3 and a count of 10 leave n = 2.
  if (int64_t{i} + n >= length) n = length - i;
  if (n == 0) return;
  for (int32_t k = i; k < i + n; ++k) RValue_Free(&array->items[k]);
  // Closes the gap over the released slots. With length 5, i = 1 and n = 2, elements 3 and 4 move
  // to 1 and 2, and the old slots 3 and 4 are zeroed so that no element is present twice when the
  // block shrinks to 3.
  std::memmove(static_cast<void*>(array->items + i), array->items + i + n,
               static_cast<size_t>(length - i - n) * sizeof(RValue));
  std::memset(static_cast<void*>(array->items + length - n), 0,
              static_cast<size_t>(n) * sizeof(RValue));
  ReallocItems(array, length - n, 1311);
}

KV_BUILTIN(F_ArraySort) {
  Args a(argc, args, 2);
  if (a[0].Kind() != KIND_ARRAY || !a[0].arr)
    VM_ThrowError("array_sort :: argument 0 is not an array");
  SortOrder order{SortOrder::kAscending, nullptr};
  // A callable object is the comparator. Any other value is read as a truth value: true sorts
  // ascending, false descending.
  if (a[1].Kind() == KIND_OBJECT && a[1].obj && VM_IsCallable(&a[1])) {
    order = {SortOrder::kMethod, &a[1]};
  } else if (!RValue_ToBool(&a[1])) {
    order.mode = SortOrder::kDescending;
  }
  RefDynamicArrayOfRValue* array = a[0].arr;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE)
    VM_ThrowError("Unable to resize an immutable array");
  // The earlier method is put back rather than cleared, since a comparator may itself sort another
  // array.
  const RValue* saved = g_SortMethod;
  g_SortMethod = order.method;
  struct Restore {
    const RValue* saved;
    ~Restore() { g_SortMethod = saved; }
  } restore{saved};
  // The array stays alive while a comparator runs, whatever it does to its variable.
  Array_IncRef(array);
  // Pairs with the reference just taken, and gives it back also when the comparator raises an
  // error.
  struct Release {
    RefDynamicArrayOfRValue* array;
    ~Release() { Array_DecRef(array); }
  } release{array};
  SortArray(array, order);
}

KV_BUILTIN(F_ArrayEquals) {
  kvbuiltin::SetBool(result, false);
  if (argc != 2) VM_ThrowError("array_equals :: takes 2 arguments");
  bool aIsArray = IsArrayWithArray(args[0]);
  if (aIsArray && IsArrayWithArray(args[1])) {
    kvbuiltin::SetBool(result, Array_CompareElements(&args[0], &args[1]) == 0);
    return;
  }
  // Reached when at least one argument is no array; the first one's kind decides which of them the
  // message names.
  if (args[0].kind == KIND_ARRAY) VM_ThrowError("array_equals :: argument 1 is not an array");
  VM_ThrowError("array_equals :: argument 0 is not an array");
}

KV_BUILTIN(F_ArraySetOwner) {
  Args a(argc, args, 1);
  // Stays in force until it is set again. F_ArrayCreate stamps it on new arrays, and OwnerScope
  // covers it only for a while.
  Array_CurrentOwner = VXGetInt64(a, 0);
}

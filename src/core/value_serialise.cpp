// The binary form of a value in a buffer: writing and reading it.
#include "core/value_serialise.h"

#include <cstring>
#include <unordered_map>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/array_object.h"
#include "vm/runtime_error.h"

namespace {

void WriteNumber(IValueStream* buffer, int type, double d) {
  RValue scratch(d);
  buffer->Write(type, scratch);
}

void WriteU64(IValueStream* buffer, int64_t v) {
  RValue scratch;
  scratch.v64 = v;
  scratch.kind = KIND_INT64;
  buffer->Write(BUFFER_TYPE_U64, scratch);
}

// Each serialised value takes at least its 4-byte kind word.
constexpr int64_t kMinValueBytes = 4;

bool ReadItem(IValueStream* buffer, int type, int64_t need, RValue& out) {
  if (buffer->Remaining() < need) return false;
  buffer->Read(type, out);
  return true;
}

bool ReadS32(IValueStream* buffer, int32_t* out) {
  RValue v;
  if (!ReadItem(buffer, BUFFER_TYPE_S32, 4, v)) return false;
  *out = VXGetInt32(&v, 0);
  return true;
}

// The kinds written with no payload. A struct or method comes back as an empty object
// reference (kind 6 with no object), which the loaders of saved instances recognise and
// never store over a live accessor; the other kinds that need something behind them
// (vectors, accessors, iterators) cannot be rebuilt and come back undefined. A kind the
// runtime does not know fails the read.
bool ReadPayloadlessKind(RValue* d, uint32_t kindWord) {
  if (kindWord & ~(KIND_MASK | KIND_MARK_LIST | KIND_MARK_MAP)) return false;
  switch (kindWord & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_UNDEFINED:
    case KIND_NULL:
    case KIND_UNSET:
    case KIND_OBJECT:
      return true;
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
    case KIND_ITERATOR:
      d->kind = KIND_UNDEFINED;
      return true;
    default:
      return false;
  }
}

bool ReadValue(RValue* d, IValueStream* buffer, int depth) {
  int32_t kindWord;
  if (!ReadS32(buffer, &kindWord)) return false;
  d->v64 = 0;
  d->kind = static_cast<uint32_t>(kindWord);
  switch (static_cast<uint32_t>(kindWord)) {
    case KIND_NUMBER:
    case KIND_BOOL: {
      RValue v;
      if (!ReadItem(buffer, BUFFER_TYPE_F64, 8, v)) return false;
      d->val = RValue_ToReal(&v);
      return true;
    }
    case KIND_STRING: {
      RValue v;
      if (!ReadItem(buffer, BUFFER_TYPE_STRING, 1, v)) return false;
      d->kind = KIND_UNDEFINED;
      RValue_SetString(d, RValue_GetStringOrEmpty(&v));
      return true;
    }
    case KIND_ARRAY: {
      int32_t n;
      d->kind = KIND_UNDEFINED;
      if (!ReadS32(buffer, &n)) return false;
      // A count the rest of the input cannot hold, or whose element block a 32-bit
      // size cannot describe, is refused.
      if (n < 0 || n > buffer->Remaining() / kMinValueBytes || depth > kSerialisedDepthLimit)
        return false;
      if (static_cast<uint64_t>(n) * sizeof(RValue) > 0xFFFFFFF0ull) return false;
      RValue_MakeArray(d);
      if (n > 0) Array_Resize(d->arr, n);
      for (int32_t i = 0; i < n; ++i) {
        if (!ReadValue(&d->arr->items[i], buffer, depth + 1)) return false;
      }
      return true;
    }
    case KIND_PTR: {
      // A pointer means something only in the run that wrote it; read back from a
      // file its bits would point anywhere.
      RValue v;
      if (!ReadItem(buffer, BUFFER_TYPE_U64, 8, v)) return false;
      d->kind = KIND_UNDEFINED;
      return true;
    }
    case KIND_INT32: {
      int32_t i;
      if (!ReadS32(buffer, &i)) return false;
      d->v32 = i;
      return true;
    }
    case KIND_INT64: {
      RValue v;
      if (!ReadItem(buffer, BUFFER_TYPE_U64, 8, v)) return false;
      d->v64 = RValue_ToInt64(&v);
      return true;
    }
    default:
      return ReadPayloadlessKind(d, static_cast<uint32_t>(kindWord));
  }
}

}  // namespace

void IBuffer_WriteS32(IValueStream* buffer, int32_t value) {
  WriteNumber(buffer, BUFFER_TYPE_S32, value);
}

namespace {

// The stored form is a tree: an array met again inside itself could only be written
// without end, and one held in several places is written once for each of them. The
// arrays of a value are measured before anything is written: each array once, with the
// elements its tree holds and its height.
struct ArrayTreeSize {
  uint64_t elements = 0;
  int height = 0;
};
using ArrayTreeSizes = std::unordered_map<const RefDynamicArrayOfRValue*, ArrayTreeSize>;

// The most elements the arrays of one stored value hold in all: as many as the largest
// array a script may make holds.
constexpr uint64_t kSerialisedElementLimit = kVM_MaxBlockBytes / sizeof(RValue);
// Marks an array whose measure is in progress: meeting it again is a cycle.
constexpr int kMeasuring = -1;

[[noreturn]] void RefuseNesting() {
  VM_ThrowError("a value being saved nests arrays deeper than %d", kSerialisedDepthLimit);
}

void CheckElements(uint64_t elements) {
  if (elements > kSerialisedElementLimit)
    VM_ThrowError(
        "a value being saved expands to more than %llu values (an array held in "
        "several places is saved once for each)",
        static_cast<unsigned long long>(kSerialisedElementLimit));
}

// Measures the array at that depth of the value (the value itself at 0).
ArrayTreeSize MeasureArray(const RefDynamicArrayOfRValue* array, int depth, ArrayTreeSizes& known) {
  if (depth > kSerialisedDepthLimit) RefuseNesting();
  auto [at, added] = known.try_emplace(array);
  ArrayTreeSize& size = at->second;
  if (!added) {
    if (size.height == kMeasuring)
      VM_ThrowError("a value being saved holds an array that contains itself");
    if (depth + size.height > kSerialisedDepthLimit) RefuseNesting();
    return size;
  }
  size.height = kMeasuring;
  uint64_t elements = uint64_t(array->length > 0 ? array->length : 0);
  CheckElements(elements);
  int height = 0;
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue& item = array->items[i];
    if (item.kind != KIND_ARRAY || !item.arr) continue;
    const ArrayTreeSize inner = MeasureArray(item.arr, depth + 1, known);
    elements += inner.elements;
    CheckElements(elements);
    if (inner.height + 1 > height) height = inner.height + 1;
  }
  // The map may have grown since: the entry is looked up again.
  ArrayTreeSize& done = known[array];
  done.elements = elements;
  done.height = height;
  return done;
}

void WriteValue(const RValue* value, IValueStream* buffer);

bool IsPlainNumber(const RValue& v) {
  return v.kind == KIND_NUMBER || v.kind == KIND_BOOL;
}

// Writes the numbers (and booleans) that lead the n values, each its kind word and its
// 64-bit payload, in encoded blocks where the stream takes them so and one by one where
// it does not; returns how many were written. A large array of numbers then costs a
// copy per block rather than two calls per value, and each value is looked at once: the
// run is found as the blocks fill.
int32_t WriteNumberRun(const RValue* values, int32_t n, IValueStream* buffer) {
  constexpr int32_t kBlockValues = 2048;
  constexpr size_t kValueBytes = 12;
  uint8_t block[kBlockValues * kValueBytes];
  int32_t run = 0;
  for (;;) {
    const int32_t most = n - run < kBlockValues ? n - run : kBlockValues;
    const RValue* first = values + run;
    int32_t count = 0;
    for (; count < most && IsPlainNumber(first[count]); ++count) {
      const int32_t kind = static_cast<int32_t>(first[count].kind);
      std::memcpy(block + size_t(count) * kValueBytes, &kind, 4);
      std::memcpy(block + size_t(count) * kValueBytes + 4, &first[count].val, 8);
    }
    if (count == 0) break;
    if (!buffer->WriteEncoded(block, int64_t(count) * int64_t(kValueBytes)))
      for (int32_t i = 0; i < count; ++i) WriteValue(&first[i], buffer);
    run += count;
    if (count < kBlockValues) break;
  }
  return run;
}

void WriteValue(const RValue* value, IValueStream* buffer) {
  IBuffer_WriteS32(buffer, static_cast<int32_t>(value->kind));
  switch (value->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
      WriteNumber(buffer, BUFFER_TYPE_F64, value->val);
      break;
    case KIND_STRING: {
      RValue text(RValue_GetStringOrEmpty(value) ? RValue_GetStringOrEmpty(value) : "");
      buffer->Write(BUFFER_TYPE_STRING, text);
      break;
    }
    case KIND_ARRAY: {
      const RefDynamicArrayOfRValue* array = value->arr;
      int32_t n = array ? array->length : 0;
      IBuffer_WriteS32(buffer, n);
      for (int32_t i = 0; i < n;) {
        const int32_t numbers = WriteNumberRun(array->items + i, n - i, buffer);
        i += numbers;
        if (numbers == 0) WriteValue(&array->items[i++], buffer);
      }
      break;
    }
    case KIND_PTR:
      // Pointers are written whole (64 bits).
      WriteU64(buffer, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
      break;
    case KIND_INT32:
      IBuffer_WriteS32(buffer, value->v32);
      break;
    case KIND_INT64:
      WriteU64(buffer, value->v64);
      break;
    default:
      break;
  }
}

}  // namespace

void RValue_Serialise(const RValue* value, IValueStream* buffer) {
  if (value->kind == KIND_ARRAY && value->arr) {
    ArrayTreeSizes known;
    MeasureArray(value->arr, 0, known);
  }
  WriteValue(value, buffer);
}

bool RValue_Deserialise(RValue* d, IValueStream* buffer) {
  int64_t start = buffer->Tell();
  RValue read;
  if (!ReadValue(&read, buffer, 0)) {
    buffer->Seek(start);
    return false;
  }
  // d is expected to hold nothing: its flags stay, the rest is the value read.
  uint32_t flags = d->flags;
  memcpy(static_cast<void*>(d), &read, sizeof(RValue));
  d->flags = flags;
  read.kind = KIND_UNDEFINED;
  return true;
}

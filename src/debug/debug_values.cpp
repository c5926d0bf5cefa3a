// The debugger's field writers: numbers, texts, script values of every kind, instance
// references, the paging header of the data-structure dumps and the handle table.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "debug/debug_link.h"
#include "vm/instance.h"
#include "vm/object_base.h"

namespace {

constexpr int32_t kDebugPageLimit = 50;

struct DebugHandleTable {
  std::unordered_map<const void*, uint64_t> ids;
  std::vector<const void*> objects;  // id - 1 → object
};
DebugHandleTable& DebugHandles() {
  static DebugHandleTable table;
  return table;
}

// Room for `bytes` more at the cursor, the reply doubling as it grows: replies are built a
// few bytes at a time, and a raw write grows the block only to its own end, which would
// copy the whole reply again at every field. Replies are sent up to their cursor, so the
// slack is never sent.
void DebugReserve(IBuffer* buffer, int64_t bytes) {
  const int64_t end = int64_t(buffer->cursor) + bytes;
  if (buffer->kind != buffer_grow || end <= buffer->size) return;
  const int64_t doubled = int64_t(buffer->size) * 2;
  const int64_t grown = doubled > end ? doubled : end;
  if (grown <= INT32_MAX - 512) buffer->Resize(int32_t(grown));
}

template <typename T>
void DebugWriteRaw(IBuffer* buffer, T value) {
  DebugReserve(buffer, int64_t(sizeof value));
  buffer->WriteData(&value, int32_t(sizeof value), 1);
}

}  // namespace

void Debug_WriteU32(IBuffer* buffer, uint32_t value) {
  DebugWriteRaw(buffer, value);
}
void Debug_WriteS32(IBuffer* buffer, int32_t value) {
  DebugWriteRaw(buffer, value);
}
void Debug_WriteU16(IBuffer* buffer, uint16_t value) {
  DebugWriteRaw(buffer, value);
}
void Debug_WriteF32(IBuffer* buffer, float value) {
  DebugWriteRaw(buffer, value);
}
void Debug_WriteF64(IBuffer* buffer, double value) {
  DebugWriteRaw(buffer, value);
}
void Debug_WriteU64(IBuffer* buffer, uint64_t value) {
  DebugWriteRaw(buffer, value);
}

void Debug_WriteString(IBuffer* buffer, const char* text) {
  if (!text) text = "<null>";
  const uint32_t length = uint32_t(strlen(text));
  Debug_WriteU32(buffer, length + 1);
  DebugReserve(buffer, int64_t(length) + 1);
  if (length) buffer->WriteData(text, 1, int32_t(length));
  const uint8_t zero = 0;
  buffer->WriteData(&zero, 1, 1);
}

void Debug_WriteInt64(IBuffer* buffer, int64_t value) {
  Debug_WriteU64(buffer, uint64_t(value));
}

void Debug_WritePointer(IBuffer* buffer, const void* object) {
  Debug_WriteU64(buffer, Debug_HandleOf(object));
}

uint64_t Debug_HandleOf(const void* object) {
  if (!object) return 0;
  DebugHandleTable& t = DebugHandles();
  auto found = t.ids.find(object);
  if (found != t.ids.end()) return found->second;
  t.objects.push_back(object);
  const uint64_t id = t.objects.size();
  t.ids.emplace(object, id);
  return id;
}

void* Debug_ObjectOfHandle(uint64_t handle) {
  DebugHandleTable& t = DebugHandles();
  if (handle == 0 || handle > t.objects.size()) return nullptr;
  return const_cast<void*>(t.objects[size_t(handle - 1)]);
}

void Debug_ClearHandles() {
  DebugHandleTable& t = DebugHandles();
  t.ids.clear();
  t.objects.clear();
}

void Debug_WriteValue(const RValue* value, IBuffer* buffer) {
  Debug_WriteU32(buffer, value->kind);
  switch (value->kind & 0x0FFFFFFF) {
    case KIND_NUMBER:
    case KIND_BOOL:
      Debug_WriteF64(buffer, value->val);
      break;
    case KIND_STRING:
      Debug_WriteString(buffer, value->str ? RValue_GetString(value) : nullptr);
      break;
    case KIND_ARRAY:
      Debug_WritePointer(buffer, value->arr);
      break;
    case KIND_PTR:
      Debug_WritePointer(buffer, value->ptr);
      break;
    case KIND_OBJECT:
      Debug_WritePointer(buffer, value->obj);
      Debug_WriteS32(buffer, value->obj ? value->obj->objectKind : 0);
      break;
    case KIND_INT32:
      Debug_WriteS32(buffer, value->v32);
      break;
    case KIND_INT64:
      Debug_WriteInt64(buffer, value->v64);
      break;
    default:
      break;
  }
}

void Debug_WriteInstanceRef(IBuffer* buffer, const void* object) {
  const auto* o = static_cast<const VXObjectBase*>(object);
  if (o && o->objectKind == OBJECT_KIND_INSTANCE) {
    Debug_WriteU32(buffer, uint32_t(static_cast<const CInstance*>(o)->id));
    return;
  }
  Debug_WriteU32(buffer, 0xFFFFFFFFu);
  if (!o) {
    Debug_WriteU32(buffer, KIND_UNSET);
    return;
  }
  Debug_WriteU32(buffer, KIND_OBJECT);
  Debug_WritePointer(buffer, o);
  Debug_WriteS32(buffer, o->objectKind);
}

uint32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start) {
  if (total < 0) total = 0;
  Debug_WriteU32(buffer, uint32_t(total));
  int32_t count;
  if (*start < 0) {
    *start = 0;
    count = total <= kDebugPageLimit ? total : 0;
  } else if (*start >= total) {
    count = 0;
  } else {
    count = total - *start;
    if (count > kDebugPageLimit) count = kDebugPageLimit;
  }
  Debug_WriteU32(buffer, uint32_t(count));
  return uint32_t(count);
}

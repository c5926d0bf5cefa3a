// The text form of values, arrays and structs.
#include "core/value_text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/accessor.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/array_object.h"
#include "vm/runtime_error.h"
#include "vm/vm_hooks.h"

namespace {

// Conversion state: the depth of containers being converted, the visit counter and
// the two visit marks (the stamps are read by the struct text routine as well).
uint32_t g_Depth = 0;
// Arrays and structs share this counter and it is raised before each use, so a container's stamp
// matches a mark only while that mark still holds the same value.
uint32_t g_VisitCounter = 0;
uint32_t g_ArrayVisitMark = 1;
uint32_t g_StructVisitMark = 1;
// Containers whose conversion is in progress: meeting one again is a cycle.
std::vector<const void*> g_InProgress;

// Scopes are locals that end in reverse order, so pop_back always removes the entry this scope
// pushed. A null container counts towards the depth but is never listed.
struct ContainerScope {
  explicit ContainerScope(const void* container) : container_(container) {
    ++g_Depth;
    if (container_) g_InProgress.push_back(container_);
  }
  ~ContainerScope() {
    if (container_) g_InProgress.pop_back();
    --g_Depth;
  }
  const void* container_;
};

// Searches only the containers on the current path. An array held twice side by side is therefore
// written twice, while one that holds itself is caught.
bool InProgress(const void* container) {
  return std::find(g_InProgress.begin(), g_InProgress.end(), container) != g_InProgress.end();
}

void AppendFormatted(char*& cursor, char*& base, uint32_t& capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Text beyond 511 characters would be cut. The longest caller's text, a double near 1.8e308 under
// "%.2f", needs 313 with its sign.
void AppendFormatted(char*& cursor, char*& base, uint32_t& capacity, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  RValue_AppendCString(cursor, base, capacity, buffer);
}

void AppendNumber(char*& cursor, char*& base, uint32_t& capacity, double v) {
  if (std::isnan(v)) {
    RValue_AppendCString(cursor, base, capacity, "NaN");
    return;
  }
  int64_t t = Double_TruncInt64(v);
  // A value that survives the round trip through int64 is whole and prints without decimals: 3.0
  // gives "3", 2.5 gives "2.50" and 0.001 gives "0.00".
  if (static_cast<double>(t) == v) {
    AppendFormatted(cursor, base, capacity, "%lld", static_cast<long long>(t));
  } else {
    AppendFormatted(cursor, base, capacity, "%.2f", v);
  }
}

// Looks a variable up on the object and along its prototype chain without creating it.
RValue* FindInherited(VXObjectBase* object, VariableId id) {
  // The limit of 64 objects ends the walk even if the prototype chain loops. An unset cell does
  // not stop the search, which goes on to the prototype.
  for (int guard = 0; object && guard < 64; ++guard, object = object->prototype) {
    if (RValue* cell = object->GetValueCellIfExists(id)) {
      if (cell->Kind() != KIND_UNSET) return cell;
    }
  }
  return nullptr;
}

void AppendStruct(char*& cursor, char*& base, uint32_t& capacity, VXObjectBase* object) {
  if (InProgress(object)) {
    ContainerScope scope(nullptr);
    RValue_AppendCString(cursor, base, capacity, "\"Warning: recursive struct found\"");
    return;
  }
  // The scope spans the method call, so a conversion started inside it runs at depth above zero:
  // its strings are quoted, and meeting this object again gives the warning.
  ContainerScope scope(object);
  g_StructVisitMark = object->textVisitStamp = ++g_VisitCounter;
  VariableId id = VM_VariableFindSlot("toString");
  RValue* fn = id >= 0 ? FindInherited(object, id) : nullptr;
  if (fn && VM_IsCallable(fn)) {
    RValue method(*fn);
    RValue result;
    VM_CallMethod(object, &method, &result, 0, nullptr);
    const char* text = RValue_GetString(&result);
    // The result goes in without quotes, unlike a string element. A struct with no callable
    // "toString" adds nothing.
    if (text) RValue_AppendCString(cursor, base, capacity, text);
  }
  g_StructVisitMark = ++g_VisitCounter;
}

void AppendArray(char*& cursor, char*& base, uint32_t& capacity, const RValue* value) {
  RefDynamicArrayOfRValue* array = value->arr;
  // A null array takes this branch too, so the code below can dereference the pointer.
  if (!array || InProgress(array)) {
    ContainerScope scope(nullptr);
    RValue_AppendCString(cursor, base, capacity, "\"Warning: recursive array found\"");
    return;
  }
  ContainerScope scope(array);
  g_ArrayVisitMark = array->visitStamp = ++g_VisitCounter;
  RValue_AppendCString(cursor, base, capacity, "[ ");
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) RValue_AppendCString(cursor, base, capacity, ",");
    RValue element;
    RValue_GetThroughProperty(&element, &array->items[i], nullptr, ARRAY_INDEX_NONE);
    // The depth is at least one here, so string elements come out quoted: 1 and "a" give [ 1,"a"
    // ].
    RValue_AppendText(cursor, base, capacity, &element);
  }
  g_ArrayVisitMark = ++g_VisitCounter;
  RValue_AppendCString(cursor, base, capacity, " ]");
}

}  // namespace

// The cursor rests on the terminator, which the next append overwrites. The text must not lie
// inside the block, since growing may move it before the copy.
void RValue_AppendCString(char*& cursor, char*& base, uint32_t& capacity, const char* text) {
  uint32_t used = static_cast<uint32_t>(cursor - base);
  uint32_t n = static_cast<uint32_t>(strlen(text));
  if (capacity < used + n + 1) {
    // With capacity 16, 10 bytes used and 8 to add, 19 are needed, so the block grows to max(20,
    // 32) = 32.
    uint32_t wanted = std::max(used + n + 2, capacity * 2);
    base = static_cast<char*>(MemoryManager_Realloc(base, wanted, "Files\\Code\\Code_Main", 1178));
    capacity = wanted;
    // The block may have moved, so the cursor is rebuilt from the offset taken before the
    // reallocation.
    cursor = base + used;
  }
  memcpy(cursor, text, n + 1);
  cursor += n;
}

bool RValue_AppendingContainer() {
  return g_Depth > 0;
}

void RValue_AppendText(char*& cursor, char*& base, uint32_t& capacity, const RValue* value) {
  switch (value->Kind()) {
    case KIND_UNSET:
      VM_ThrowError("STRING argument is unset");
    case KIND_NUMBER:
      AppendNumber(cursor, base, capacity, value->val);
      break;
    case KIND_STRING: {
      const char* text = RValue_GetString(value);
      if (!text) break;
      if (g_Depth > 0) RValue_AppendCString(cursor, base, capacity, "\"");
      RValue_AppendCString(cursor, base, capacity, text);
      if (g_Depth > 0) RValue_AppendCString(cursor, base, capacity, "\"");
      break;
    }
    case KIND_ARRAY:
      AppendArray(cursor, base, capacity, value);
      break;
    case KIND_PTR:
      if (!value->ptr) {
        RValue_AppendCString(cursor, base, capacity, "null");
      } else {
        AppendFormatted(cursor, base, capacity, "%p", value->ptr);
      }
      break;
    case KIND_UNDEFINED:
      RValue_AppendCString(cursor, base, capacity, "undefined");
      break;
    case KIND_OBJECT:
      if (!value->obj) {
        RValue_AppendCString(cursor, base, capacity, "null");
      } else {
        AppendStruct(cursor, base, capacity, value->obj);
      }
      break;
    case KIND_INT32:
      AppendFormatted(cursor, base, capacity, "%d", value->v32);
      break;
    case KIND_INT64:
      AppendFormatted(cursor, base, capacity, "%lld", static_cast<long long>(value->v64));
      break;
    case KIND_BOOL:
      RValue_AppendCString(cursor, base, capacity, value->val == 0.0 ? "0" : "1");
      break;
    // Other kinds append nothing and leave the block untouched, without even writing a terminator.
    default:
      break;
  }
}

void String_DeleteChars(char* text, int32_t p, int32_t n) {
  if (!text || n < 1 || p < 1) return;
  // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
  auto charStart = [](unsigned char c) { return (c & 0xC0) != 0x80; };
  // Byte offsets of the start of each character.
  int32_t chars = 0;
  size_t from = SIZE_MAX, to = SIZE_MAX;
  size_t i = 0;
  for (; text[i]; ++i) {
    if (!charStart(static_cast<unsigned char>(text[i]))) continue;
    ++chars;
    if (chars == p) from = i;
    // The sum is made in 64 bits because p + n can exceed int32.
    if (chars == static_cast<int64_t>(p) + n) to = i;
  }
  if (p > chars || from == SIZE_MAX) return;
  // Fewer than n characters remain, so the cut runs to the terminator at i.
  if (to == SIZE_MAX) to = i;
  // The count includes the terminator. Deleting 2 characters at position 2 of "héllo" has from 1,
  // to 4 and i 6, so 3 bytes move and "hlo" is left.
  memmove(text + from, text + to, i - to + 1);
}

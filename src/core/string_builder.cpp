// Growable NUL-terminated text in a memory-manager block.
#include "core/string_builder.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_text.h"
#include "vm/runtime_error.h"

// Keeps the text in one owned block. Both append routines end in Append, which gets its room from
// Reserve and then advances length. Reserve itself leaves length alone, and when it grows the text
// it frees the old block, so pointers taken earlier from data or CStr die with it.
StringBuilder::~StringBuilder() {
  Free();
}

void StringBuilder::Free() {
  MemoryManager_Free(data);
  data = nullptr;
  capacity = length = 0;
}

char* StringBuilder::Reserve(int32_t n) {
  if (data && n <= capacity - length - 1) return data + length;
  // Grows by half, or by half over the need if that is larger: at capacity 100 and length 90, n =
  // 20 gives 150, while n = 100 needs 190 and gives 285.
  int64_t c =
      capacity == 0 ? static_cast<int64_t>(n) * 3 / 2 : static_cast<int64_t>(capacity) * 3 / 2;
  if (c < static_cast<int64_t>(length) + n) c = (static_cast<int64_t>(length) + n) * 3 / 2;
  // Room for the terminator as well.
  if (c < static_cast<int64_t>(length) + n + 1) c = static_cast<int64_t>(length) + n + 1;
  char* block = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint32_t>(c), "Files\\Code\\Code_Main", 1658, false));
  if (data) {
    memcpy(block, data, static_cast<size_t>(capacity));
    MemoryManager_Free(data);
  } else {
    block[0] = 0;
  }
  data = block;
  capacity = static_cast<int32_t>(c);
  return data + length;
}

StringBuilder& StringBuilder::Append(const char* text) {
  if (!text) return *this;
  int32_t n = static_cast<int32_t>(strlen(text));
  char* at = Reserve(n + 1);
  // Copies the terminator too; length excludes it, so the next append overwrites it.
  memcpy(at, text, static_cast<size_t>(n) + 1);
  length += n;
  return *this;
}

StringBuilder& StringBuilder::AppendValue(const RValue& value) {
  if (value.Kind() == KIND_UNDEFINED) VM_ThrowError("unable to add undefined to a string");
  uint32_t cap = 256;
  char* base = static_cast<char*>(MemoryManager_Alloc(cap, "Files\\Code\\Code_Main", 1658, false));
  base[0] = 0;
  char* cursor = base;
  try {
    RValue_AppendText(cursor, base, cap, &value);
  } catch (...) {
    MemoryManager_Free(base);
    throw;
  }
  Append(base);
  MemoryManager_Free(base);
  return *this;
}

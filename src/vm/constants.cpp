// The table of named constants.
#include "vm/constants.h"

#include <cstdio>
#include <cstring>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "vm/gc_hooks.h"
#include "vm/runner_hooks.h"

namespace {

constexpr const char* kConstantsSource = "Files\\Code\\Code_Constant";

// Parallel arrays: g_names[i] belongs to g_values[i], and the first g_constantCount slots of both
// are in use.
char** g_names = nullptr;
RValue* g_values = nullptr;
int g_constantCount = 0;

// Only ASCII controls and the space are blank: bytes 128-255 belong to UTF-8 text.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // The loop stops at the end of the shorter string, so equality needs both to end together: "pi"
  // against "pix" compares the terminator with 'x' and answers false.
  return *a == *b;
}

void ShowMessage(const char* text) {
  Support_ShowMessage(text);
}

}  // namespace

// Appends without looking for an existing entry of that name. The table keeps its own copies of
// name and value. Both arrays are reallocated for each entry, so a pointer from Code_Constant_Find
// or Code_Constant_GetValueAt must not be held across an addition.
void Code_Constant_Add(const char* name, const RValue* value) {
  int slot = g_constantCount++;
  g_names = static_cast<char**>(MemoryManager_Realloc(
      g_names, uint32_t(g_constantCount) * sizeof(char*), kConstantsSource, 40));
  g_values = static_cast<RValue*>(MemoryManager_Realloc(
      g_values, uint32_t(g_constantCount) * sizeof(RValue), kConstantsSource, 42));
  g_names[slot] = VXStrDup(name);
  // The new slot holds nothing yet; the copy's write barrier names no holder.
  GC_PushRoot(nullptr);
  RValue* cell = &g_values[slot];
  // The reallocated memory is raw, not a constructed RValue, so the cell is made a valid undefined
  // value by hand before the copy writes into it.
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = KIND_UNDEFINED;
  RValue_CopyInto(cell, value);
  GC_PopRoots(1);
}

void Code_Constant_AddReal(const char* name, double value) {
  RValue real(value);
  Code_Constant_Add(name, &real);
}

// Accepts an ASCII letter or underscore followed by letters, digits or underscores: "_a1" passes,
// "1a" fails, and so does a name holding UTF-8 bytes above 127.
bool Code_Constant_IsValidName(const char* name) {
  if (!name || !*name) return false;
  if (!IsLetter(name[0]) && name[0] != '_') return false;
  for (const char* p = name + 1; *p; ++p) {
    if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return false;
  }
  return true;
}

void String_TrimCopy(char** out, const char* text) {
  // The old string goes before `text` is read, so `text` must not point into the string that *out
  // holds.
  VXFree(*out);
  *out = nullptr;
  if (!text) return;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  // For text of blanks alone, begin meets end and the length is 0: the result is an allocated
  // empty string, not null, which Code_Constant_IsValidName then refuses.
  size_t length = size_t(end - begin);
  char* copy = static_cast<char*>(VXAlloc(uint32_t(length + 1)));
  std::memcpy(copy, begin, length);
  copy[length] = '\0';
  *out = copy;
}

bool Code_Constant_AddName(const char* text) {
  char* trimmed = nullptr;
  String_TrimCopy(&trimmed, text);
  bool valid = Code_Constant_IsValidName(trimmed);
  if (valid) {
    Code_Constant_AddReal(trimmed, 0.0);
  } else {
    char message[1024];
    snprintf(message, sizeof(message), "Constant name %s  is not valid.",
             trimmed ? trimmed : "(null)");
    ShowMessage(message);
  }
  VXFree(trimmed);
  return valid;
}

bool Code_Constant_Prepare() {
  int count = Ask(g_RunnerHooks.Options_GetConstantCount, 0);
  for (int i = 0; i < count; ++i) {
    // Names added before the invalid one stay in the table; nothing is rolled back.
    if (!Code_Constant_AddName(g_RunnerHooks.Options_GetConstantName(i))) return false;
  }
  return true;
}

RValue* Code_Constant_Find(const char* name) {
  if (!name) return nullptr;
  for (int i = g_constantCount - 1; i >= 0; --i) {
    if (EqualIgnoringCase(g_names[i], name)) return &g_values[i];
  }
  return nullptr;
}

bool Code_Constant_GetValue(const char* name, RValue* value) {
  *value = RValue(-1.0);
  if (!name) return false;
  if (g_RunnerHooks.Asset_FindByName) {
    int asset = g_RunnerHooks.Asset_FindByName(name);
    // Asset index 0 is a valid hit. An asset therefore hides a constant of the same name here,
    // while Code_Constant_Find looks at constants alone.
    if (asset >= 0) {
      *value = RValue(double(asset));
      return true;
    }
  }
  for (int i = g_constantCount - 1; i >= 0; --i) {
    // The comparison is case-sensitive, unlike the one in Code_Constant_Find.
    if (std::strcmp(g_names[i], name) == 0) {
      GC_PushRoot(nullptr);
      *value = g_values[i];
      GC_PopRoots(1);
      return true;
    }
  }
  return false;
}

int Code_Constant_GetCount() {
  return g_constantCount;
}

const char* Code_Constant_GetName(int index) {
  return (index >= 0 && index < g_constantCount) ? g_names[index] : nullptr;
}

RValue* Code_Constant_GetValueAt(int index) {
  return (index >= 0 && index < g_constantCount) ? &g_values[index] : nullptr;
}

// Each name and value is released before the arrays that hold them. Resetting the pointers and the
// count lets Code_Constant_Add start again from an empty table.
void Code_Constant_FreeAll() {
  for (int i = 0; i < g_constantCount; ++i) {
    VXFree(g_names[i]);
    RValue_Free(&g_values[i]);
  }
  MemoryManager_Free(g_names);
  MemoryManager_Free(g_values);
  g_names = nullptr;
  g_values = nullptr;
  g_constantCount = 0;
}

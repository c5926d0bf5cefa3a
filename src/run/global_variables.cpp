// Registration of the global built-in variables in the table's order, and the value
// conversions their routines share.
#include "run/global_variables.h"

#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "run/builtin_var_table.h"
#include "run/global_variables_support.h"
#include "vm/runtime_error.h"

GlobalVariableHooks g_GlobalVariableHooks;

namespace kvglobals {

bool SetNumber(RValue* result, double value) {
  RValue_Free(result);
  result->val = value;
  result->kind = KIND_NUMBER;
  return true;
}

bool SetText(RValue* result, const char* text) {
  RValue_SetString(result, text ? text : "");
  return true;
}

double Number(const RValue* value) {
  return RValue_ToReal(value);
}

int32_t Round(const RValue* value) {
  // nearbyint rounds halves to even in the default rounding mode.
  return Double_TruncInt32(std::nearbyint(Number(value)));
}

bool AboveHalf(const RValue* value) {
  return std::nearbyint(Number(value)) > 0.5;
}

char* NewText(const RValue* value) {
  const char* text = RValue_GetString(value);
  if (text || value->Kind() == KIND_STRING) {
    char* copy = static_cast<char*>(MemoryManager_Alloc(uint32_t(std::strlen(text ? text : "") + 1),
                                                        __FILE__, __LINE__, false));
    std::strcpy(copy, text ? text : "");
    return copy;
  }
  uint32_t capacity = 64;
  char* base = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
  char* cursor = base;
  try {
    RValue_AppendText(cursor, base, capacity, value);
  } catch (...) {
    MemoryManager_Free(base);
    throw;
  }
  *cursor = 0;
  return base;
}

int32_t Slot(const char* name, int32_t arrayIndex, int32_t slots) {
  if (arrayIndex == INT32_MIN) return 0;
  if (arrayIndex < 0 || arrayIndex >= slots)
    VM_ThrowError("%s :: variable Index [%d] out of range [%d]", name, arrayIndex, slots);
  return arrayIndex;
}

std::string DirectoryText(const char* directory) {
  std::string text = directory ? directory : "";
  if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
  return text;
}

}  // namespace kvglobals

void BuiltinVariables_RegisterGlobal() {
  using kvglobals::Routines;
  const Routines* (*const units[])(int*) = {
      kvglobals::ArgumentRoutines,          kvglobals::GameRoutines,  kvglobals::RoomRoutines,
      kvglobals::BackgroundAndViewRoutines, kvglobals::InputRoutines, kvglobals::TimeRoutines};
  int32_t count = 0;
  const BuiltinVarEntry* order = BuiltinVarTable_Global(&count);
  for (int32_t i = 0; i < count; ++i) {
    const Routines* found = nullptr;
    for (auto unit : units) {
      int n = 0;
      const Routines* r = unit(&n);
      for (int k = 0; k < n && !found; ++k)
        if (std::strcmp(r[k].name, order[i].name) == 0) found = &r[k];
      if (found) break;
    }
    // Every name of the table has its routines (a test holds them together); the name
    // is still registered without them so that the ids after it keep their places.
    Variable_BuiltIn_Add(order[i].name, found ? found->getter : nullptr,
                         found && order[i].canSet ? found->setter : nullptr);
  }
  Platform_RegisterVariables();
}

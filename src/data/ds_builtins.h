// Registration of the data-structure built-ins and the helpers their bodies share.
#pragma once
#include <cstdint>

#include "core/builtin_signature.h"
#include "core/rvalue.h"

class CInstance;

// Registers the data-structure built-ins in their fixed order (run once at start-up).
void DS_RegisterFunctions();
// Points ds_grid_get and ds_grid_set at their checked or unchecked bodies.
void DS_SetGridChecks(bool checks);

// Fills the grid part of the CSV loader's hook table.
void DsGrid_RegisterCsvHooks();

// The family tables, registered by DS_RegisterFunctions in this order.
void DsStack_RegisterBuiltins();
void DsQueue_RegisterBuiltins();
void DsList_RegisterBuiltins();
void DsMap_RegisterBuiltins();
void DsPriority_RegisterBuiltins();
void DsGrid_RegisterBuiltins();

struct DsBuiltinEntry {
  const char* name;
  void (*routine)(RValue&, CInstance*, CInstance*, int, RValue*);
  int argumentCount;
};
void Ds_RegisterTable(const DsBuiltinEntry* entries, int count);

inline void Ds_SetNumber(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}
inline void Ds_SetBool(RValue& result, bool b) {
  RValue_Free(&result);
  result.val = b ? 1.0 : 0.0;
  result.kind = KIND_BOOL;
}
// The legacy flag of the read built-ins: (third argument as an integer) > 0 when
// exactly three arguments are given.
bool Ds_LegacyArg(int argc, RValue* args);
// Copies a text made by a writer into the result and frees it.
void Ds_SetTextResult(RValue& result, char* text);

// Preparing the extension packages, calls of extension functions by id, and the files'
// initialisation and finalisation functions.
#pragma once
#include <cstdint>

struct RValue;

// Drops the maker's own packages, defines every function as an external library function
// and builds the call table by id. Always true.
bool Extension_Prepare();
// Calls the function with that id; false when no function has it (the result untouched).
bool Extension_CallFunction(int32_t id, int32_t argc, RValue* args, RValue* result);
// Run every file's initialisation or finalisation function; false after a failure.
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();

// The call table, for tests: the highest id, and the DLL function index of an id (-1 when
// none; -2 when no function has the id).
int32_t Extension_HighestId();
int32_t Extension_SlotIndex(int32_t id);

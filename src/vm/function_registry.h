// The table of built-in functions: every built-in is registered once at start-up under
// its script name and is then known by its position, its built-in index.
#pragma once
#include <cstddef>
#include <cstdint>

class CInstance;
class VXObjectBase;
struct RValue;

// Every built-in has this one signature; it writes its result into `result`, which it
// receives undefined, and only borrows the `argc` arguments.
using TBuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc,
                                 RValue* args);

// One numbering of everything callable.
constexpr int32_t kFunctionIndexNone = -1;
constexpr int32_t kFunctionIndexScriptBase = 100000;
constexpr int32_t kFunctionIndexExtensionBase = 500000;

// Wide enough for every name the registrars use (the longest platform stubs have 64
// characters), so that each is found exactly.
constexpr int kBuiltinNameSize = 128;

struct BuiltinFunctionRecord {
  char name[kBuiltinNameSize];  // NUL-terminated, at most 127 characters
  TBuiltinRoutine routine;
  int32_t argumentCount;  // -1: any number; informational only
  int32_t reserved;       // -1 at registration
};

// Appends a record. A null or empty name, or one of 128 characters or more, is refused
// with a message on the debug console (answer false): it could not be found exactly.
bool Function_Add(const char* name, TBuiltinRoutine routine, int argumentCount);

// One row of a built-in family's table: the script name, the routine and the argument
// count (-1: any number, the routine checks its own).
struct BuiltinEntry {
  const char* name;
  TBuiltinRoutine routine;
  int argumentCount = -1;
};
// Registers a family's rows in their order.
template <size_t N>
void Function_AddAll(const BuiltinEntry (&rows)[N]) {
  for (const BuiltinEntry& row : rows) Function_Add(row.name, row.routine, row.argumentCount);
}
// Gives the first record of that name a new routine; unknown names change nothing.
void Function_Replace(const char* name, TBuiltinRoutine routine);
// For 0 <= index < count stores the record, its routine and argument count and answers
// true; for any other index stores nothing and answers false.
bool Code_Function_GetInfo(int index, BuiltinFunctionRecord** record, TBuiltinRoutine* routine,
                           int* argumentCount);
int Code_Function_GetCount();
// The record of a built-in index, null outside the table.
BuiltinFunctionRecord* Code_Function_GetRecord(int index);
// Resolves a name: scripts first, then extension functions, then built-ins.
bool Code_Function_Find(const char* name, int* index);
void Code_Function_FreeAll();
void Code_Function_Shutdown();

// The built-in now running (null outside any call); argument messages name it. Kept in
// the value layer's VX_CurrentBuiltin, which its argument readers print.
BuiltinFunctionRecord* Code_Function_Current();

// Calls built-in `index` with borrowed arguments; an index outside the table (an
// unresolved reference is -1) raises a runtime error.
RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                       RValue** args);
// The same with the arguments already side by side in values the caller owns and drops
// after the call (compiled code's own temporaries): the routine reads them in place.
RValue* VM_CallBuiltinFlat(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                           RValue* args);
// Calls a function value: a method object, or a number holding a function index.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, RValue* method,
                      RValue** args);

// The object runtime's call of a function object that has no compiled function
// (JS_CallFunction); registered by the object runtime. While null, such a method runs
// its built-in routine directly.
extern void (*g_JSCallFunction)(CInstance* self, CInstance* other, RValue* result,
                                VXObjectBase* function, int argc, RValue* args);

// Functions of external shared libraries: their definitions in one table of records,
// calls through typed entry points, and freeing a library.
#pragma once
#include <cstdint>

struct RValue;

constexpr int32_t kDllMaxArguments = 16;

// One defined function. Records are never removed or moved, so an index stays valid for
// the life of the process.
struct DLLFunction {
  char* libraryPath;  // resolved path
  void* module;       // null once the library was freed
  char* functionName;
  void* entryPoint;
  int32_t standardCall;  // found only under the decorated name
  int32_t argumentCount;
  int32_t argumentKinds[kDllMaxArguments];  // 0 number, other text
  int32_t resultKind;                       // 0 number, 1 text
};

// "-ext" (the command line's flag): no entry point is called; every call answers the
// number 0.
extern bool& DLL_CallsDisabled;

// Defines a function: loads the library (once per resolved path) and finds the entry
// point. `kinds` holds `argumentCount` entries, non-zero for text. Answers the index or -1.
// The convention argument is not used: the name the entry point was found under decides.
int32_t DLL_Define(const char* library, const char* function, int32_t convention,
                   int32_t argumentCount, const int32_t* kinds, int32_t resultKind);
// Calls the function; the result is always overwritten, at least with the number 0.
void DLL_Call(int32_t index, int32_t argc, RValue* args, RValue* result);
// Frees the library named as DLL_Define names it; its records stay and answer 0 until
// they are defined again.
void DLL_Free(const char* library);

// The table, for tests.
int32_t DLL_FunctionCount();
const DLLFunction* DLL_Function(int32_t index);

// The resolved path a library name is loaded from: an absolute path as it is, any other
// name inside the game's bundle directory. Empty when the name is refused (it leaves the
// bundle, or lies in the save area, which the game itself writes to).
bool DLL_ResolveLibraryPath(const char* library, char* out, int32_t size);

// The loader the table goes through; tests put probes and fakes in its place.
struct DllLoaderOps {
  void* (*open)(const char* path);
  void* (*symbol)(void* module, const char* name);
  bool (*close)(void* module);
};
extern DllLoaderOps g_DllLoader;
extern const DllLoaderOps kDllSystemLoader;

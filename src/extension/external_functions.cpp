// The external function table: definitions, the call thunks and freeing libraries.
//
// x86-64 has one calling convention, so the cdecl and the standard-call thunks call
// through the same typed pointers: numbers as double, texts as const char*. The shapes are
// made by templates: every number/text combination of up to four arguments, and five to
// sixteen numbers, each with a number or a text result.
#include "extension/external_functions.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_map.h"
#include "data/save_area.h"
#include "platform/dynlib/dynlib.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "vm/runtime_error.h"

bool& DLL_CallsDisabled = g_ExtensionFlag;

const DllLoaderOps kDllSystemLoader = {DynLib_Open, DynLib_Symbol, DynLib_Close};
DllLoaderOps g_DllLoader = kDllSystemLoader;

namespace {

// The table grows by five records past the count whenever it is full. It owns its
// records, so none is left unreachable when the process ends.
std::vector<std::unique_ptr<DLLFunction>> g_table;
int32_t g_count = 0;

constexpr int32_t kPathSize = 1024;

// ---- the thunks ---------------------------------------------------------------------

struct ThunkArgs {
  double numbers[kDllMaxArguments];
  const char* texts[kDllMaxArguments];
};

template <bool IsText>
struct ArgOf {
  using type = double;
};
template <>
struct ArgOf<true> {
  using type = const char*;
};

template <bool IsText>
typename ArgOf<IsText>::type Pick(const ThunkArgs& a, size_t i) {
  if constexpr (IsText)
    return a.texts[i];
  else
    return a.numbers[i];
}

template <size_t>
using Number = double;

void StoreResult(RValue* result, double value) {
  result->val = value;
  result->kind = KIND_NUMBER;
}
void StoreResult(RValue* result, const char* text) {
  // The library keeps its buffer; the result gets its own copy. A null text is the empty
  // text: scripts print, join and compare the result as any other text.
  RValue_SetString(result, text ? text : "");
}

template <typename R, unsigned Mask, size_t... I>
void CallMixed(void* entry, const ThunkArgs& a, RValue* result, std::index_sequence<I...>) {
  using Fn = R (*)(typename ArgOf<((Mask >> I) & 1u) != 0>::type...);
  StoreResult(result, reinterpret_cast<Fn>(entry)(Pick<((Mask >> I) & 1u) != 0>(a, I)...));
}

template <typename R, size_t... I>
void CallNumbers(void* entry, const ThunkArgs& a, RValue* result, std::index_sequence<I...>) {
  using Fn = R (*)(Number<I>...);
  StoreResult(result, reinterpret_cast<Fn>(entry)(a.numbers[I]...));
}

using Shape = void (*)(void* entry, const ThunkArgs& a, RValue* result);

// Mixed shapes are numbered by count, then by the mask of text arguments: entry
// 2^n - 1 + mask for n arguments, 31 in all.
constexpr size_t MixedCount(size_t entry) {
  size_t n = 0;
  while (entry >= (size_t(1) << n)) entry -= size_t(1) << n++;
  return n;
}
constexpr unsigned MixedMask(size_t entry) {
  size_t n = 0;
  while (entry >= (size_t(1) << n)) entry -= size_t(1) << n++;
  return unsigned(entry);
}
constexpr size_t MixedEntry(int32_t count, unsigned mask) {
  return (size_t(1) << count) - 1 + mask;
}

template <typename R, size_t E>
void MixedShape(void* entry, const ThunkArgs& a, RValue* result) {
  CallMixed<R, MixedMask(E)>(entry, a, result, std::make_index_sequence<MixedCount(E)>{});
}
template <typename R, size_t... E>
constexpr std::array<Shape, sizeof...(E)> MixedShapes(std::index_sequence<E...>) {
  return {&MixedShape<R, E>...};
}

template <typename R, size_t N>
void NumbersShape(void* entry, const ThunkArgs& a, RValue* result) {
  CallNumbers<R>(entry, a, result, std::make_index_sequence<N>{});
}
template <typename R, size_t... I>
constexpr std::array<Shape, sizeof...(I)> NumbersShapes(std::index_sequence<I...>) {
  return {&NumbersShape<R, I + 5>...};
}

constexpr auto kMixedNumber = MixedShapes<double>(std::make_index_sequence<31>{});
constexpr auto kMixedText = MixedShapes<const char*>(std::make_index_sequence<31>{});
constexpr auto kNumbersNumber = NumbersShapes<double>(std::make_index_sequence<12>{});
constexpr auto kNumbersText = NumbersShapes<const char*>(std::make_index_sequence<12>{});

// What every thunk does around its shape.
void Thunk(const DLLFunction* f, Shape shape, const ThunkArgs& a, RValue* result) {
  if (DLL_CallsDisabled) return;
  shape(f->entryPoint, a, result);
}

unsigned TextMask(const DLLFunction* f) {
  unsigned mask = 0;
  for (int32_t i = 0; i < f->argumentCount; ++i)
    if (f->argumentKinds[i] != 0) mask |= 1u << i;
  return mask;
}

void DLL_CallMixedCdecl(const DLLFunction* f, const ThunkArgs& a, RValue* result) {
  const size_t e = MixedEntry(f->argumentCount, TextMask(f));
  Thunk(f, f->resultKind == 1 ? kMixedText[e] : kMixedNumber[e], a, result);
}
void DLL_CallMixedStdcall(const DLLFunction* f, const ThunkArgs& a, RValue* result) {
  DLL_CallMixedCdecl(f, a, result);
}
void DLL_CallNumbersCdecl(const DLLFunction* f, const ThunkArgs& a, RValue* result) {
  const size_t e = size_t(f->argumentCount - 5);
  Thunk(f, f->resultKind == 1 ? kNumbersText[e] : kNumbersNumber[e], a, result);
}
void DLL_CallNumbersStdcall(const DLLFunction* f, const ThunkArgs& a, RValue* result) {
  DLL_CallNumbersCdecl(f, a, result);
}

// ---- the runtime functions handed to "RegisterCallbacks" ---------------------------

void PostEventWithMap(int32_t map, int32_t kind) {
  CreateAsyncEventWithDSMap(map, kind);
}

// count, then count groups of {key, number, text or null}.
int32_t MapFromPairs(int32_t count, ...) {
  std::vector<DsMapPair> pairs(count > 0 ? size_t(count) : 0);
  va_list args;
  va_start(args, count);
  for (DsMapPair& pair : pairs) {
    pair.key = va_arg(args, const char*);
    pair.number = va_arg(args, double);
    pair.text = va_arg(args, const char*);
  }
  va_end(args);
  return DsMap_CreateFromPairs(int32_t(pairs.size()), pairs.data());
}

void MapAddNumber(int32_t map, const char* key, double value) {
  DsMap_AddDoubleLocked(map, key, value);
}
void MapAddText(int32_t map, const char* key, const char* value) {
  DsMap_AddStringLocked(map, key, value);
}

using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);

void CallRegisterCallbacks(void* entry) {
  reinterpret_cast<RegisterCallbacksFn>(entry)(
      reinterpret_cast<void*>(&PostEventWithMap), reinterpret_cast<void*>(&MapFromPairs),
      reinterpret_cast<void*>(&MapAddNumber), reinterpret_cast<void*>(&MapAddText));
}

// ---- resolving and loading ----------------------------------------------------------

std::string Slashes(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The real path of the file, or of its directory joined with its name when the file
// does not exist yet.
std::string RealOrDirectory(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return real;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  if (!realpath(directory.c_str(), real)) return path;
  std::string joined = real;
  if (joined.back() != '/') joined += '/';
  return joined + path.substr(slash + 1);
}

bool Inside(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  std::string r = root;
  if (r.back() != '/') r += '/';
  return path.compare(0, r.size(), r) == 0;
}

// Files the game writes itself (downloads, buffers, Workshop items) land in the save
// area; a library there would run downloaded code.
bool InSaveArea(const std::string& path) {
  const char* save = SaveArea_GetSaveDirectory();
  if (!save || !*save) return false;
  std::string root = Slashes(save);
  char real[PATH_MAX];
  if (realpath(root.c_str(), real)) root = real;
  return Inside(RealOrDirectory(path), root) || Inside(path, Slashes(save));
}

void* Open(const std::string& path, int* error) {
  void* module = g_DllLoader.open(path.c_str());
  if (!module && *error == 0) *error = errno ? errno : ENOENT;
  return module;
}

// The library under its resolved path, then, for a file name with a '.', the stem with
// ".so" and the usual architecture names in the same directory.
void* LoadLibrary(const char* resolved, int* error, std::string* firstMessage) {
  const std::string path = resolved;
  void* module = Open(path, error);
  if (module) return module;
  *firstMessage = DynLib_Error();
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return nullptr;
  const std::string stem = file.substr(0, dot);
  static const char* const kPatterns[] = {"%s.so",        "lib%s.so",      "%s_x64.so",
                                          "lib%s_x64.so", "%s_arm.so",     "lib%s_arm.so",
                                          "%s_arm64.so",  "lib%s_arm64.so"};
  std::vector<std::string> tried = {path};
  for (const char* pattern : kPatterns) {
    char name[kPathSize];
    std::snprintf(name, sizeof(name), pattern, stem.c_str());
    const std::string candidate = directory + name;
    bool seen = false;
    for (const std::string& t : tried) seen = seen || t == candidate;
    if (seen) continue;
    tried.push_back(candidate);
    if ((module = Open(candidate, error))) return module;
  }
  return nullptr;
}

DLLFunction* NewRecord(const char* path, const char* function, void* module) {
  if (g_count == int32_t(g_table.size())) g_table.resize(size_t(g_count) + 5);
  std::unique_ptr<DLLFunction>& slot = g_table[size_t(g_count)];
  if (!slot) slot = std::make_unique<DLLFunction>();
  DLLFunction* f = slot.get();
  *f = DLLFunction{};
  f->libraryPath = VXStrDup(path);
  f->functionName = VXStrDup(function);
  f->module = module;
  return f;
}

void DiscardRecord(DLLFunction* f) {
  VXFree(f->libraryPath);
  VXFree(f->functionName);
  *f = DLLFunction{};
}

bool Same(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

// Finds the entry point, under the plain name first and then under the decorated name of
// the standard-call convention.
bool FindEntry(DLLFunction* f, int32_t argumentCount, const int32_t* kinds) {
  f->standardCall = 0;
  f->entryPoint = g_DllLoader.symbol(f->module, f->functionName);
  if (f->entryPoint) return true;
  int32_t bytes = 0;
  for (int32_t i = 0; i < argumentCount && i < kDllMaxArguments; ++i)
    bytes += kinds[i] != 0 ? 4 : 8;
  char decorated[512];
  std::snprintf(decorated, sizeof(decorated), "_%s@%d", f->functionName, bytes);
  f->entryPoint = g_DllLoader.symbol(f->module, decorated);
  if (!f->entryPoint) return false;
  f->standardCall = 1;
  return true;
}

}  // namespace

bool DLL_ResolveLibraryPath(const char* library, char* out, int32_t size) {
  out[0] = '\0';
  if (!library || !*library) return false;
  std::string resolved;
  const std::string name = Slashes(library);
  if (name[0] == '/') {
    resolved = name;
  } else {
    char bundle[kSavePathSize];
    // A name too long for a path is refused like one outside the bundle: the resolver
    // reports it as a script error, which at load time no script would catch.
    try {
      LoadSave_MakeBundlePath(bundle, sizeof(bundle), library);
    } catch (const VMError&) {
      return false;
    } catch (const VMSuppressedError&) {
      return false;
    }
    // Only the bundle itself: options that open other folders to the file built-ins do
    // not open them to code.
    const char* root = SaveArea_GetBundleDirectory();
    if (!bundle[0] || !root || !*root || !Inside(RealOrDirectory(bundle), RealOrDirectory(root)))
      return false;
    resolved = bundle;
  }
  if (InSaveArea(resolved)) return false;
  if (int32_t(resolved.size()) >= size) return false;
  std::memcpy(out, resolved.c_str(), resolved.size() + 1);
  return true;
}

int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argumentCount,
                   const int32_t* kinds, int32_t resultKind) {
  const char* name = function ? function : "";
  if (argumentCount > kDllMaxArguments) {
    DebugConsole->Output(
        "ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
        argumentCount);
    return -1;
  }
  if (argumentCount > 4)
    for (int32_t i = 0; i < argumentCount; ++i)
      if (kinds[i] != 0) {
        DebugConsole->Output(
            "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not "
            "all numbers\n",
            name);
        return -1;
      }
  char resolved[kPathSize];
  const bool allowed = DLL_ResolveLibraryPath(library, resolved, sizeof(resolved));
  const char* shown = allowed ? resolved : (library ? library : "");

  // One module per library: the live handle of a record of the same path.
  void* module = nullptr;
  if (allowed)
    for (int32_t i = g_count - 1; i >= 0 && !module; --i)
      if (Same(g_table[size_t(i)]->libraryPath, resolved)) module = g_table[size_t(i)]->module;
  if (!module) {
    int error = 0;
    std::string message = "the name leaves the game's folder or lies in its save area";
    if (allowed) module = LoadLibrary(resolved, &error, &message);
    if (!module) {
      OutputConsole->Output("LoadLibraryW %s failed with error code %d\n", shown,
                            allowed ? error : EACCES);
      DebugConsole->Output("%s\n", message.c_str());
      return -1;
    }
  }

  int32_t index = -1;
  for (int32_t i = g_count - 1; i >= 0 && index < 0; --i)
    if (Same(g_table[size_t(i)]->libraryPath, resolved) &&
        Same(g_table[size_t(i)]->functionName, name))
      index = i;
  DLLFunction* f = nullptr;
  if (index >= 0) {
    f = g_table[size_t(index)].get();
    if (!f->module) {
      // Its library was freed: bind it to the library loaded now.
      f->module = module;
      if (!FindEntry(f, argumentCount, kinds)) {
        f->module = nullptr;
        return -1;
      }
    }
  } else {
    f = NewRecord(resolved, name, module);
    if (!FindEntry(f, argumentCount, kinds)) {
      DiscardRecord(f);
      return -1;
    }
    index = g_count++;
  }
  f->argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i) f->argumentKinds[i] = kinds[i];
  f->resultKind = resultKind;
  if (std::strstr(name, "RegisterCallbacks")) CallRegisterCallbacks(f->entryPoint);
  return index;
}

void DLL_Call(int32_t index, int32_t argc, RValue* args, RValue* result) {
  RValue_Free(result);
  result->val = 0;
  result->flags = 0;
  result->kind = KIND_NUMBER;
  if (index < 0 || index >= g_count) return;
  const DLLFunction* f = g_table[size_t(index)].get();
  if (argc != f->argumentCount || !f->module) return;
  ThunkArgs a{};
  for (int32_t i = 0; i < argc && i < kDllMaxArguments; ++i) {
    RValue* v = &args[i];
    switch (v->Kind()) {
      case KIND_NUMBER:
      case KIND_INT32:
      case KIND_INT64:
      case KIND_BOOL:
        a.numbers[i] = VXGetReal(args, i);
        break;
      case KIND_STRING:
        a.texts[i] = RValue_GetString(v);
        break;
      case KIND_PTR:
        a.texts[i] = static_cast<const char*>(v->ptr);
        break;
      default:
        break;
    }
  }
  if (f->standardCall)
    argc <= 4 ? DLL_CallMixedStdcall(f, a, result) : DLL_CallNumbersStdcall(f, a, result);
  else
    argc <= 4 ? DLL_CallMixedCdecl(f, a, result) : DLL_CallNumbersCdecl(f, a, result);
}

void DLL_Free(const char* library) {
  char resolved[kPathSize];
  // The script names the library as it defined it: the same resolution finds its records.
  if (!DLL_ResolveLibraryPath(library, resolved, sizeof(resolved))) return;
  bool freed = false;
  for (int32_t i = 0; i < g_count; ++i) {
    DLLFunction* f = g_table[size_t(i)].get();
    if (!Same(f->libraryPath, resolved) || !f->module) continue;
    if (!freed) g_DllLoader.close(f->module);
    freed = true;
    f->module = nullptr;
  }
}

int32_t DLL_FunctionCount() {
  return g_count;
}

const DLLFunction* DLL_Function(int32_t index) {
  return index >= 0 && index < g_count ? g_table[size_t(index)].get() : nullptr;
}

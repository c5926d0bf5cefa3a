// The script table: SCPT records bound to their compiled functions, and script arguments.
#include "assets/script.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/compiled_code.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "core/stream.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/function_table.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/structs.h"

// Keeps the game's scripts by index and runs them, through a compiled function or as byte code.
// Script_Load fills the table, Script_Prepare then ties the entries to what they will run and
// executes the start-up code, and Script_Perform carries out calls made by script value. Such a
// value is the index plus 100000, which leaves the numbers below to built-in functions. The
// arguments of the running call sit in two globals that nested calls replace and put back.
int32_t g_ScriptArgumentCount = 0;
RValue* g_ScriptArguments = nullptr;
ScriptHooks g_ScriptHooks = {};

namespace {

// The next three tables run in parallel by script index, so they are sized and cleared together. A
// null entry here is an index without a record; keeping it leaves later scripts at their own
// numbers.
std::vector<CScript*> g_scripts;
std::vector<std::string> g_scriptNames;
// Tells a script without a name from one whose name is empty, since g_scriptNames holds an empty
// string for both.
std::vector<bool> g_scriptHasName;
std::vector<CCode*> g_globalScripts;
bool g_tableExists = false;

constexpr char kScriptPrefix[] = "kvl_Script_";
// Counts the prefix without its closing zero. Script_GetName compares and skips by this number, so
// it must change together with the prefix.
constexpr size_t kScriptPrefixLength = 11;

void DeleteAll() {
  for (CScript* s : g_scripts) delete s;
  g_scripts.clear();
  g_scriptNames.clear();
  g_scriptHasName.clear();
}

// Accepts a script value or a plain index: 100007 and 7 both give 7. Negative numbers pass through
// and fail the range check in Script_Data.
int32_t Unoffset(int32_t value) {
  return value >= 100000 ? value - 100000 : value;
}

}  // namespace

CScript::~CScript() {
  delete source;
  delete code;
}

bool CScript::Prepare() {
  // Bit 31 is masked off for this lookup only: 0x80000005 asks for code 5, while a code object
  // made below receives the index as read.
  function = GameData_CompiledFunctionForCode(codeIndex & 0x7FFFFFFF);
  // A script the program has no compiled function for runs the game file's byte code, as
  // object events and room creation code do: without its code object every call of it
  // would answer undefined.
  if (!function && !code && codeIndex != -1) code = new CCode(codeIndex, 0);
  return true;
}

void Script_Init() {
  if (g_tableExists)
    TraceConsole->Output("Script_Init called with Script_Main_number %d\n", int(g_scripts.size()));
  DeleteAll();
  g_tableExists = true;
}

bool Script_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> records;
  if (!AssetList_Read(ByteRange{data, length}, 0, &records)) return true;
  // The old table goes only once the new list has been read, so an unreadable list leaves it in
  // place.
  DeleteAll();
  g_tableExists = true;
  g_scripts.assign(records.size(), nullptr);
  g_scriptNames.assign(records.size(), std::string());
  g_scriptHasName.assign(records.size(), false);
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] == 0) continue;
    // A record holds at least 8 bytes, the name's offset and then the code index. The first one
    // that fails the check ends the loop, and the indexes from there on stay null.
    if (!AssetRecord_Check(image, records[i], 8, "script record")) break;
    auto* s = new CScript;
    s->name = AssetName_Read(image, image.U32(records[i]));
    s->codeIndex = image.I32(records[i] + 4);
    g_scripts[i] = s;
    if (s->name) {
      g_scriptNames[i] = s->name;
      g_scriptHasName[i] = true;
    }
  }
  return true;
}

CScript* Script_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_scripts.size())) return nullptr;
  return g_scripts[size_t(index)];
}

bool Script_Exists(int32_t value) {
  return Script_Data(Unoffset(value)) != nullptr;
}

int32_t Script_GetCount() {
  return int32_t(g_scripts.size());
}

const char* Script_GetRawName(int32_t index) {
  if (!Script_Data(index) || !g_scriptHasName[size_t(index)]) return "<undefined>";
  // The text belongs to g_scriptNames, so callers may hold the pointer only until the table is
  // next loaded, initialised or freed.
  return g_scriptNames[size_t(index)].c_str();
}

const char* Script_GetName(int32_t value) {
  const char* raw = Script_GetRawName(Unoffset(value));
  if (std::strncmp(raw, kScriptPrefix, kScriptPrefixLength) == 0) return raw + kScriptPrefixLength;
  return raw;
}

int32_t Script_Find(const char* name) {
  if (!name) return -1;
  // Searching from the end makes the highest index win when names repeat. The match is exact,
  // prefix included, and the answer is a plain index.
  for (int32_t i = int32_t(g_scripts.size()) - 1; i >= 0; --i)
    if (g_scripts[size_t(i)] && g_scriptHasName[size_t(i)] && g_scriptNames[size_t(i)] == name)
      return i;
  return -1;
}

// Answers a script value where Script_Find answers an index: "jump" finds "kvl_Script_jump" at
// index 7 and gives 100007. A stored name without the prefix matches as well, and the highest
// index wins here too.
int32_t Script_FindAsset(const char* name) {
  if (!name) return -1;
  char prefixed[1024];
  snprintf(prefixed, sizeof(prefixed), "%s%s", kScriptPrefix, name);
  for (int32_t i = int32_t(g_scripts.size()) - 1; i >= 0; --i) {
    if (!g_scripts[size_t(i)] || !g_scriptHasName[size_t(i)]) continue;
    const std::string& n = g_scriptNames[size_t(i)];
    if (n == prefixed || n == name) return i + 100000;
  }
  return -1;
}

// Finds only scripts that own a code object, so one bound solely to a compiled function is passed
// over, as is every script before Prepare has made its code.
CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  for (CScript* s : g_scripts)
    if (s && s->code && s->code->codeIndex == codeIndex) return s;
  return nullptr;
}

bool Script_Perform(int32_t value, CInstance* self, CInstance* other, int argc, RValue* result,
                    RValue* args) {
  CScript* s = Script_Data(Unoffset(value));
  if (!s) return false;
  const int32_t savedCount = g_ScriptArgumentCount;
  RValue* savedArgs = g_ScriptArguments;
  g_ScriptArgumentCount = argc;
  g_ScriptArguments = args;
  // Compiled functions take an array of pointers to the arguments, while byte code finds the
  // arguments through the globals set above.
  std::vector<RValue*> pointers(size_t(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) pointers[size_t(i)] = &args[i];
  // The destructor puts the caller's arguments back on every way out of the scope, so a script
  // that calls another still sees its own afterwards.
  struct Restore {
    int32_t count;
    RValue* args;
    ~Restore() {
      g_ScriptArgumentCount = count;
      g_ScriptArguments = args;
    }
  } restore{savedCount, savedArgs};
  // The compiled function has precedence. A script with neither function nor code does nothing,
  // leaves the result untouched and still counts as performed.
  if (s->function && s->function->function) {
    s->function->function(self, other, *result, argc, pointers.data());
  } else if (s->code) {
    Code_Execute(self, other, s->code, result, 0);
  }
  return true;
}

bool Script_Prepare() {
  // Static, so the prototype is made once per process, even if the scripts are freed and prepared
  // again. While the hook is null the flag stays false and a later call can still make it.
  static bool prototypeMade = false;
  if (!prototypeMade && g_ScriptHooks.MakeMethodPrototype) {
    g_ScriptHooks.MakeMethodPrototype();
    prototypeMade = true;
  }
  // All scripts are bound before the start-up code runs below, because that code may call any of
  // them.
  for (CScript* s : g_scripts)
    if (s && !s->Prepare()) return false;
  if (g_ScriptHooks.DebuggerWaitRequested && g_ScriptHooks.DebuggerWaitRequested()) {
    TraceConsole->Output("Waiting for debugger to connect...\n");
    Call(g_ScriptHooks.DebuggerPollUntilConnected);
  }
  CInstance* global = GlobalObject_AsSelf();
  for (uint32_t i = 0; i < g_Walk.globalInitCount; ++i) {
    // These code objects are kept until Script_Free, unlike the game-end ones, which last for a
    // single run.
    auto* code = new CCode(LoadI32(g_Walk.globalInitCodes + 4 * i), 0);
    g_globalScripts.push_back(code);
    RValue result;
    Code_Execute(global, global, code, &result, 0);
  }
  if (g_GameHeader.jsMode) {
    for (int32_t i = 0; i < int32_t(g_scripts.size()); ++i) {
      CScript* s = g_scripts[size_t(i)];
      if (!s || !s->code) continue;
      RValue result;
      Script_Perform(i, global, global, 0, &result, nullptr);
    }
  }
  return true;
}

void Script_Free() {
  TraceConsole->Output("Script_Free called\n");
  DeleteAll();
  for (CCode* c : g_globalScripts) delete c;
  g_globalScripts.clear();
  g_tableExists = false;
}

// ---- built-ins --------------------------------------------------------------------

namespace {

// The function index a method value calls: its script's value, or its built-in's
// index; -1 when it names neither.
int32_t MethodFunctionIndex(const RValue& v) {
  if (v.Kind() != KIND_OBJECT || !v.obj || v.obj->objectKind != OBJECT_KIND_METHOD) return -1;
  auto* ref = static_cast<CScriptRef*>(v.obj);
  if (ref->compiledFunction) {
    for (int32_t i = 0; i < int32_t(g_scripts.size()); ++i) {
      CScript* s = g_scripts[size_t(i)];
      if (s && s->function && s->function->function == ref->compiledFunction) return i + 100000;
    }
  }
  if (ref->builtinFunction) {
    for (int i = 0; i < Code_Function_GetCount(); ++i)
      if (Code_Function_GetRecord(i)->routine == ref->builtinFunction) return i;
  }
  return -1;
}

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  result = Script_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0;
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (args[0].Kind() == KIND_OBJECT && args[0].obj &&
      args[0].obj->objectKind == OBJECT_KIND_METHOD) {
    auto* ref = static_cast<CScriptRef*>(args[0].obj);
    if (ref->name) RValue_SetString(&result, ref->name);
    return;
  }
  const int32_t v = VXGetInt32(args, 0);
  if (v >= 100000) {
    RValue_SetString(&result, Script_GetName(v));
  } else if (v >= 0 && v < Code_Function_GetCount()) {
    RValue_SetString(&result, Code_Function_GetRecord(v)->name);
  } else {
    RValue_SetString(&result, "<unknown>");
  }
}

// Runs what `target` names with `argc` arguments; the script's result replaces result.
void ExecuteTarget(RValue& result, CInstance* self, CInstance* other, int32_t v, int argc,
                   RValue* args) {
  // Numbers up to 99999 are built-ins. With 400 registered, 500 fails this test, is also below
  // 100000, and so ends in the error below.
  if (v >= 0 && v <= 99999 && v < Code_Function_GetCount()) {
    const BuiltinFunctionRecord* record = Code_Function_GetRecord(v);
    function_table::Invoke(record->routine, record->argumentCount, result, self, other, argc, args);
    return;
  }
  // Below the scripts' first index (negative numbers too) is no script.
  if (v < 100000 || !Script_Exists(v - 100000))
    VM_ThrowError("Trying to execute non-existing script.");
  RValue temporary;
  Script_Perform(v - 100000, self, other, argc, &temporary, args);
  result = temporary;
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // A method value is resolved to a number first; -1 means it named nothing known, and the
  // argument is then read as a plain number.
  int32_t v = MethodFunctionIndex(args[0]);
  if (v < 0) v = VXGetInt32(args, 0);
  const int n = argc > 1 ? argc - 1 : 0;
  ExecuteTarget(result, self, other, v, n, args + 1);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue* source = nullptr;
  int32_t length = 0;
  if (argc >= 2 && args[1].Kind() == KIND_ARRAY && args[1].arr) {
    length = Array_Length(args[1].arr);
    source = length > 0 ? Array_Entry(args[1].arr, 0) : nullptr;
  }
  if (argc > 2) {
    // An offset equal to the length is allowed and leaves nothing to pass. Without an array the
    // length is 0, so only offset 0 is accepted.
    const int32_t offset = VXGetInt32(args, 2);
    if (offset < 0 || offset > length)
      VM_ThrowError("array base offset %d is out of range 0..%d", offset, length);
    if (source) source += offset;
    length -= offset;
  }
  if (argc > 3) {
    // The count can only shorten the range: 5 entries from offset 2 leave 3, a count of 10 keeps
    // those 3, and a negative count gives 0.
    const int32_t count = VXGetInt32(args, 3);
    if (count < length) length = count < 0 ? 0 : count;
  }
  // In this mode the method value itself goes to VM_CallMethod instead of being reduced to a
  // function index.
  if (g_GameHeader.jsMode && args[0].Kind() == KIND_OBJECT && args[0].obj &&
      args[0].obj->objectKind == OBJECT_KIND_METHOD) {
    std::vector<RValue*> pointers;
    for (int32_t i = 0; i < length; ++i) pointers.push_back(&source[i]);
    VM_CallMethod(self, other, &result, length, &args[0], pointers.data());
    return;
  }
  int32_t v = MethodFunctionIndex(args[0]);
  if (v < 0) v = VXGetInt32(args, 0);
  // Copies: the script may change the array it was given.
  std::vector<RValue> copies(size_t(length > 0 ? length : 0));
  for (int32_t i = 0; i < length; ++i) copies[size_t(i)] = source[i];
  ExecuteTarget(result, self, other, v, length, copies.data());
}

}  // namespace

void Script_RegisterFunctions() {
  Function_Add("script_exists", F_ScriptExists, 1);
  Function_Add("script_get_name", F_ScriptGetName, 1);
  Function_Add("script_execute", F_ScriptExecute, -1);
  Function_Add("script_execute_ext", F_ScriptExecuteExt, -1);
}

void Script_RunGameEnd() {
  CInstance* global = GlobalObject_AsSelf();
  for (uint32_t i = 0; i < g_Walk.gameEndCount; ++i) {
    CCode code(LoadI32(g_Walk.gameEndCodes + 4 * i), 0);
    RValue result;
    Code_Execute(global, global, &code, &result, 0);
  }
}

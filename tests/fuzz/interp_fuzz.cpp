// Fuzz target of the interpreter on arbitrary byte code: the check of the code runs
// first, as it does before any code object runs, and whatever it lets through runs.
// Script errors end a run normally; a run is cut off after a bounded number of
// branches.
#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/interp.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/variable_registry.h"
#include "vm/vm_verify.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

int g_pumps = 0;

// A catch whose code raises again before it removes its record resumes there again, with
// no branch to count: a run is cut off after a bounded number of raises as well. Past it,
// errors are suppressed, so that the next one ends the run.
int g_raises = 0;
bool (*g_errorContext)(VMInterpreterErrorContext*) = nullptr;
TBuiltinRoutine g_throw = nullptr;

void CountRaise() {
  if (++g_raises > 64) g_ErrorsSuppressed = true;
}

const char* GameString(int32_t index) {
  static const char* const kStrings[] = {"", "a", "text", "12"};
  return index >= 0 && index < 4 ? kStrings[index] : nullptr;
}

void Install() {
  // Every block on the C heap, where the leak check sees it.
  MemoryManager_SetPoolsEnabled(false);
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  VM_InitRegistries();
  Code_Variable_Init(0, 0);
  JS_RegisterVMHooks();
  VM_InterpInit();
  g_VMGameString = GameString;
  g_VMStructRuntime = true;
  GlobalObject = VXObject_Allocate(64, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  g_OptionHeadless = true;
  // Every 4,096th branch: a run that loops is ended as a script error.
  g_VMPumpMessages = [] {
    if (++g_pumps > 16) VM_ThrowError("branch budget spent");
  };
  g_errorContext = g_InterpreterErrorContext;
  g_InterpreterErrorContext = [](VMInterpreterErrorContext* out) {
    CountRaise();
    return g_errorContext(out);
  };
  g_throw = g_ObjectRuntimeHooks.Throw;
  g_ObjectRuntimeHooks.Throw = [](RValue& result, CInstance* self, CInstance* other, int argc,
                                  RValue* args) {
    CountRaise();
    if (g_ErrorsSuppressed) VM_ThrowError("raise budget spent");
    g_throw(result, self, other, argc, args);
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = (Install(), true);
  (void)installed;
  if (size < 4 || size > 4096) return 0;
  // Whatever the check lets through runs (it is checked again when it is prepared, as
  // every code object is).
  VMVerifyFault fault;
  if (!VM_VerifyByteCode(data, int32_t(size), 0, &fault)) return 0;

  auto* code = new CCode(0x7FFFFFFF, 0);
  code->name = code->codeName = "kvl_Fuzz";
  auto* buffer = new VMBuffer();
  buffer->size = int32_t(size & ~size_t(3));
  buffer->localCount = 4;
  buffer->byteCode =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint32_t(size + 4), __FILE__, __LINE__, true));
  std::memcpy(buffer->byteCode, data, size);
  code->byteCode = buffer;
  code->localCount = 4;
  g_pumps = 0;
  g_raises = 0;
  RValue result;
  try {
    VM_ExecuteScript(code, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
  } catch (const VXKVLException&) {
  } catch (const VMSuppressedError&) {
  }
  g_ErrorsSuppressed = false;
  RValue_Free(&result);
  delete code;
  return 0;
}

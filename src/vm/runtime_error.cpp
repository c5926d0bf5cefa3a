// Runtime errors and script exceptions.
#include "vm/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/value_array.h"
#include "vm/error_text.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/script_stack.h"
#include "vm/vm_hooks.h"

// Raises runtime errors as C++ exceptions that carry a script value. The throwing routines first
// look at g_ErrorsSuppressed: when it is set they record the error and leave with
// VMSuppressedError, or stop the frame in the interpreter's variant. Otherwise the message goes
// through Error_ShowRuntimeError, which has PlaceError add the location, collects the script stack
// as text and throws a VXKVLException whose constructor builds the struct that scripts see.
// VM_ThrowValue skips all this and wraps the script's own value, suppressed or not.
bool g_ErrorsSuppressed = false;
bool g_ErrorRaisedWhileSuppressed = false;
int32_t g_Aborting = 0;
bool g_ErrorOccurred = false;
RefString* g_LastError = nullptr;
ErrorRecord g_ErrorRecord = {nullptr, false};
RValue g_UnhandledExceptionHandler;
int32_t g_ProcessExitCode = 0;
bool (*g_InterpreterErrorContext)(VMInterpreterErrorContext* out) = nullptr;
void (*g_InterpreterStopFrame)(VMExecFrame* frame) = nullptr;

namespace {

// The size includes the terminating zero, so a formatted message keeps at most 1023 bytes and the
// rest is cut off.
constexpr size_t kMessageSize = 1024;

// The prototype of one exception struct: extensible, no prototype of its own, with a
// toString over the struct text routine.
VXObjectBase* NewExceptionPrototype() {
  VXObjectBase* prototype =
      VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  if (!prototype) return nullptr;
  prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
  prototype->prototype = nullptr;
  prototype->className = "[[VXKVLException]]";
  prototype->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  // Both hooks are needed for toString; without them the prototype is still returned, just without
  // that member.
  if (VM_Hooks.newBuiltinFunction && VM_Hooks.structToString) {
    VXObjectBase* toString = VM_Hooks.newBuiltinFunction(VM_Hooks.structToString, "toString", 0);
    if (toString) prototype->AddObject("toString", toString, 6);
  }
  return prototype;
}

// The text placed by where the error happened; also yields the script name and line.
struct Placement {
  std::string longMessage;
  std::string script;
  int line = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};

// Reads the decimal digits at the end of a name. For "Alarm_12" the scan stops after the
// underscore and gives 12; a name that does not end in a digit gives -1, which PlaceError also
// uses for no override.
int TrailingNumber(const char* name) {
  size_t length = std::strlen(name);
  size_t start = length;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  return start < length ? std::atoi(name + start) : -1;
}

// Asks the interpreter for its running frame, builds the header from the message, then appends a
// location line: script, line number and source text with debug information, only the code name
// without it. With no frame running the header stands alone and the global object serves as self
// and other.
Placement PlaceError(const char* message) {
  Placement placement;
  VMInterpreterErrorContext frame{};
  bool interpreting = g_InterpreterErrorContext && g_InterpreterErrorContext(&frame);
  int actionOverride = -1;
  const char* debugScript = nullptr;
  if (interpreting && frame.hasDebugInfo) {
    placement.line = frame.line;
    debugScript = frame.scriptName;
    // The prefix is 11 characters long. Only such names supply an action number; for others the
    // override stays -1.
    if (debugScript && std::strncmp(debugScript, "kvl_Object_", 11) == 0)
      actionOverride = TrailingNumber(debugScript);
  }
  // The top of the script stack wins over the debug name, but the action number above comes from
  // the debug name in either case.
  const char* script = g_ScriptStackHead ? g_ScriptStackHead->name : debugScript;
  std::string header = Error_FormatHeader(message, actionOverride);
  placement.longMessage = header;
  if (interpreting) {
    char location[kMessageSize];
    if (frame.hasDebugInfo) {
      snprintf(location, sizeof(location), " at %s (line %d) - %s\n",
               script ? script : (frame.codeName ? frame.codeName : ""), frame.line,
               frame.lineText ? frame.lineText : "");
    } else {
      snprintf(location, sizeof(location), "at %s\n", frame.codeName ? frame.codeName : "");
    }
    placement.longMessage += "\n";
    placement.longMessage += location;
    placement.self = frame.self;
    placement.other = frame.other;
  } else {
    placement.self = GlobalObject_AsSelf();
    placement.other = GlobalObject_AsSelf();
  }
  if (script) {
    placement.script = script;
  } else if (interpreting && frame.codeName) {
    placement.script = frame.codeName;
  } else {
    placement.script = "unknown";
  }
  return placement;
}

}  // namespace

VXKVLException::VXKVLException(const RValue& thrown, const std::string& message)
    : VMError(message), value(thrown) {}

// The two instances are not used here. The base class gets the bare message, while the location
// goes only into the struct's members.
VXKVLException::VXKVLException(CInstance*, CInstance*, const char* message, const char* longMessage,
                               const char* script, int line, const char* const* stackTexts,
                               int stackCount)
    : VMError(message ? message : "") {
  VXObjectBase* exception =
      VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // Without a struct the value keeps its default state, and the exception still carries its
  // message.
  if (!exception) return;
  VXObjectBase* prototype = NewExceptionPrototype();
  exception->prototype = prototype;
  if (prototype) GC_WriteBarrier(exception, prototype);
  exception->className = "VXKVLException";
  exception->AddString("message", message ? message : "", 0);
  exception->AddString("longMessage", longMessage ? longMessage : "", 0);
  exception->AddString("script", script ? script : "unknown", 0);
  exception->AddNumber("line", line, 0);
  RValue stack;
  RValue_MakeArray(&stack);
  if (stackCount > 0) {
    Array_Resize(stack.arr, stackCount);
    for (int i = stackCount - 1; i >= 0; --i) {
      // Each text keeps its index, so entry 0 is the innermost script frame when
      // Error_ShowRuntimeError supplies the texts.
      RValue_SetString(Array_Entry(stack.arr, i), stackTexts[i]);
    }
  }
  exception->AddValue("stacktrace", stack, 0);
  value.kind = KIND_OBJECT;
  value.obj = exception;
}

VXKVLException::VXKVLException(const VXKVLException& other) : VMError(other), value(other.value) {}

VXKVLException::~VXKVLException() = default;

void Error_ShowRuntimeError(const char* message, bool) {
  if (!message) message = "";
  Placement placement = PlaceError(message);
  std::vector<std::string> texts;
  for (ScriptStackFrame* frame = g_ScriptStackHead; frame; frame = frame->previous) {
    texts.push_back(Error_FormatStackEntry(frame));
  }
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  // The pointers are taken only after the list of texts is complete, because a growing vector
  // moves its strings and would leave earlier pointers dangling.
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  throw VXKVLException(placement.self, placement.other, message, placement.longMessage.c_str(),
                       placement.script.c_str(), placement.line, pointers.data(),
                       int(pointers.size()));
}

void VM_ThrowErrorText(const char* text) {
  if (g_ErrorsSuppressed) {
    g_ErrorRaisedWhileSuppressed = true;
    throw VMSuppressedError();
  }
  char buffer[kMessageSize];
  // The text is passed as an argument, not as the format, so a percent sign in it stays as it is.
  snprintf(buffer, sizeof(buffer), "%s", text ? text : "");
  Error_ShowRuntimeError(buffer, true);
}

// Dividing the limit avoids an overflow that multiplying count by itemBytes could cause. For
// 16-byte items the most is 536870912 / 16 = 33554432. Zero and negative counts pass, so the
// caller deals with those itself; itemBytes must not be zero.
void VM_CheckBlockSize(const char* builtin, int64_t count, uint64_t itemBytes, const char* what) {
  const uint64_t most = kVM_MaxBlockBytes / itemBytes;
  if (count <= 0 || static_cast<uint64_t>(count) <= most) return;
  VM_ThrowError("%s :: %lld %s is above the limit of %llu %s", builtin,
                static_cast<long long>(count), what, static_cast<unsigned long long>(most), what);
}

void VM_ThrowError(const char* format, ...) {
  if (g_ErrorsSuppressed) {
    g_ErrorRaisedWhileSuppressed = true;
    throw VMSuppressedError();
  }
  char buffer[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  Error_ShowRuntimeError(buffer, true);
}

// Unlike VM_ThrowError this can return, so a caller must be ready to go on after it. The flag is
// set before the suppression test and is therefore also set when the error is thrown.
void VM_FatalError(VMExecFrame* frame, const char* format, ...) {
  g_ErrorRaisedWhileSuppressed = true;
  if (g_ErrorsSuppressed) {
    if (g_InterpreterStopFrame) g_InterpreterStopFrame(frame);
    return;
  }
  char buffer[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  Error_ShowRuntimeError(buffer, true);
}

// Only a thrown string becomes the text of what(); for other kinds it is empty and the value alone
// tells what was thrown.
void VM_ThrowValue(const RValue& value) {
  std::string message;
  if (value.Kind() == KIND_STRING) message = RValue_GetStringOrEmpty(&value);
  throw VXKVLException(value, message);
}

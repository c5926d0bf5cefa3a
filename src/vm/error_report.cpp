// Reporting runtime errors: the error dialog, the console line, the last error, the
// abort of the game, and the end of the process for an exception nothing caught.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support_dialogs.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/error_text.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

// While null, ValueText below falls back to its own plain formatting.
std::string (*g_ValueToReportText)(const RValue& value) = nullptr;

namespace {

bool ErrorReportIsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

bool IsMethodValue(const RValue& value) {
  return value.Kind() == KIND_OBJECT && value.obj && value.obj->objectKind == OBJECT_KIND_METHOD;
}

// Null covers two cases: no variable of that name is registered, or this object has no cell for
// it.
const RValue* Member(VXObjectBase* object, const char* name) {
  VariableId id = Code_Variable_Find(name);
  if (id < 0) return nullptr;
  return object->GetValueCellIfExists(id);
}

// An installed g_ValueToReportText handles values of all kinds. Without it, strings appear as they
// are, numbers and booleans with up to 15 significant digits, and other values as the name of
// their kind.
std::string ValueText(const RValue& value) {
  if (g_ValueToReportText) return g_ValueToReportText(value);
  if (value.Kind() == KIND_STRING) return RValue_GetStringOrEmpty(&value);
  if (ErrorReportIsNumberKind(value.Kind())) {
    char text[64];
    snprintf(text, sizeof(text), "%.15g", RValue_ToReal(&value));
    return text;
  }
  return RValue_KindName(&value);
}

// The report of an exception that nothing caught.
std::string UnhandledReport(const RValue& value) {
  std::string report;
  VXObjectBase* object = value.Kind() == KIND_OBJECT ? value.obj : nullptr;
  // Recognised by class name: an exception object gets its long message between two rules of 92
  // '#' and then its stack, one entry a line. Other thrown values, plain objects included, are
  // reported as their text alone.
  if (object && object->className && std::strcmp(object->className, "VXKVLException") == 0) {
    const std::string rule(92, '#');
    report += rule + "\n";
    const RValue* longMessage = Member(object, "longMessage");
    if (longMessage && longMessage->Kind() == KIND_STRING)
      report += RValue_GetStringOrEmpty(longMessage);
    report += "\n" + rule + "\n";
    const RValue* stack = Member(object, "stacktrace");
    if (stack && stack->Kind() == KIND_ARRAY && stack->arr) {
      int length = Array_Length(stack->arr);
      for (int i = 0; i < length; ++i) {
        const RValue* entry = Array_Entry(stack->arr, i);
        if (entry->Kind() == KIND_STRING) report += RValue_GetStringOrEmpty(entry);
        // The line end is added for an entry that is not a string too, which leaves an empty line
        // in its place.
        report += "\n";
      }
    }
  } else {
    report = ValueText(value) + "\n";
  }
  return report;
}

}  // namespace

// Answers true only when the dialog returns 1, which Error_Show takes as the decision to abort.
// The framed text is kept in g_ErrorRecord, which owns its copy until the next dialog replaces it.
bool Error_ShowDialog(const char* text, bool abortable) {
  if (Support_BeforeModalHook) Support_BeforeModalHook();
  std::string dialog = Error_BuildDialogText(text);
  VXFree(g_ErrorRecord.text);
  g_ErrorRecord.text = VXStrDup(dialog.c_str());
  g_ErrorRecord.abortable = abortable;
  // A connected debugger takes the place of the dialog, and the answer is then false: the report
  // itself asks for no abort.
  if (g_RunnerHooks.Debug_IsConnected && g_RunnerHooks.Debug_IsConnected()) {
    Call(g_RunnerHooks.Debug_ReportErrorAndWait, g_ErrorRecord.text);
    return false;
  }
  if (!g_RunnerHooks.ErrorDialog_Show) return false;
  return g_RunnerHooks.ErrorDialog_Show(g_ErrorRecord.text) == 1;
}

void Error_Show(const char* text, bool abort) {
  // Once an abort is under way, further errors are dropped entirely: no dialog, no console line,
  // no change to the last error.
  if (g_Aborting == 1) return;
  if (!text) text = "";
  if (g_RunnerHooks.Options_ErrorsAbort && g_RunnerHooks.Options_ErrorsAbort()) abort = true;
  if (!g_OptionHeadless) {
    if (Support_BeforeModalHook) Support_BeforeModalHook();
    if (!g_OptionNoErrors) {
      if (abort) {
        Error_ShowDialog(text, false);
      } else {
        // For an error that need not be fatal, the answer to the dialog decides whether the game
        // ends.
        abort = Error_ShowDialog(text, true);
      }
    }
  }
  Call(g_RunnerHooks.IO_Clear);
  // The new string is built before the old one is released, so `text` may point into the previous
  // last error.
  RefString* previous = g_LastError;
  g_LastError = new RefString(text);
  RefString_Release(previous);
  if (!g_ErrorsSuppressed && OutputConsole) OutputConsole->Output("ERROR!!! :: %s\n", text);
  g_ErrorOccurred = true;
  if (abort) {
    // The error that ends the game is what a user looks for on standard error, beside
    // the console's copy.
    if (!g_ErrorsSuppressed) {
      fprintf(stderr, "ERROR!!! :: %s\n", text);
      fflush(stderr);
    }
    g_Aborting = 1;
    Call(g_RunnerHooks.Run_RequestAbort);
  }
}

// A script handler, if one is set, replaces the report: its numeric result becomes the exit code.
// Without one, the report goes through Error_Show as a fatal error and the process ends with 1.
void VM_ReportUnhandledException(const RValue& value) {
  if (IsMethodValue(g_UnhandledExceptionHandler)) {
    // The call works on a copy, so it does not depend on the global handler keeping its value
    // while the script runs.
    RValue handler = g_UnhandledExceptionHandler;
    RValue argument = value;
    RValue* args[1] = {&argument};
    // Starting at 1 means that a call which leaves the result untouched gives exit code 1, not 0.
    RValue result(1.0);
    bool answered = true;
    try {
      CInstance* global = GlobalObject_AsSelf();
      VM_CallMethod(global, global, &result, 1, &handler, args);
    } catch (const VXKVLException&) {
      answered = false;
    } catch (const VMSuppressedError&) {
      answered = false;
    }
    // From here on Error_Show writes neither its console line nor its line on standard error.
    g_ErrorsSuppressed = true;
    // Only a number the handler gave back is an exit code; anything else (a freed or
    // undefined result, a handler that failed) must not read as success.
    g_ProcessExitCode =
        answered && ErrorReportIsNumberKind(result.Kind()) ? RValue_ToInt32(&result) : 1;
    VM_ExitProcess(g_ProcessExitCode);
  }
  std::string report = UnhandledReport(value);
  // If an abort was already under way, Error_Show returns without output, and the process still
  // ends with 1.
  Error_Show(report.c_str(), true);
  g_ProcessExitCode = 1;
  VM_ExitProcess(1);
}

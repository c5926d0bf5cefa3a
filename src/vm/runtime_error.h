// Runtime errors and script exceptions. Every runtime error is raised through
// VM_ThrowError: the message is dressed with where it happened and thrown as a
// VXKVLException holding a struct of class "VXKVLException". Scripts catch it; what
// nothing catches reaches VM_ReportUnhandledException, which ends the process.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/rvalue.h"

class CInstance;
struct VMExecFrame;

// Base of every runtime error; what() is the message without its location.
class VMError : public std::runtime_error {
 public:
  explicit VMError(const std::string& message) : std::runtime_error(message) {}
};

// The script exception: one value, a "VXKVLException" struct for runtime errors or
// whatever a script threw. Every catch point catches it by reference.
class VXKVLException : public VMError {
 public:
  VXKVLException(const RValue& thrown, const std::string& message);
  // Builds the "VXKVLException" struct with its five members.
  VXKVLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                 const char* script, int line, const char* const* stackTexts, int stackCount);
  VXKVLException(const VXKVLException& other);
  VXKVLException& operator=(const VXKVLException&) = delete;
  ~VXKVLException() override;

  RValue value;
};

// Raised instead of a script exception while errors are suppressed: the guarded
// caller catches it (VMSuppressedErrors) and reads g_ErrorRaisedWhileSuppressed.
class VMSuppressedError : public std::exception {
 public:
  const char* what() const noexcept override { return "suppressed runtime error"; }
};

// ---- Error state (main thread) ------------------------------------------------------

extern bool g_ErrorsSuppressed;
extern bool g_ErrorRaisedWhileSuppressed;
extern int32_t g_Aborting;
extern bool g_ErrorOccurred;
extern RefString* g_LastError;
struct ErrorRecord {
  char* text;
  bool abortable;
};
extern ErrorRecord g_ErrorRecord;
// The game's unhandled-exception handler; callable when it is a method object.
extern RValue g_UnhandledExceptionHandler;
extern int32_t g_ProcessExitCode;

// Suppresses errors for a scope (guarded evaluations) and restores the previous state.
class VMSuppressedErrors {
 public:
  VMSuppressedErrors() : saved_(g_ErrorsSuppressed) { g_ErrorsSuppressed = true; }
  ~VMSuppressedErrors() { g_ErrorsSuppressed = saved_; }
  VMSuppressedErrors(const VMSuppressedErrors&) = delete;
  VMSuppressedErrors& operator=(const VMSuppressedErrors&) = delete;

 private:
  bool saved_;
};

// ---- Raising ------------------------------------------------------------------------

// printf-style; formats into at most 1024 bytes and throws. While errors are suppressed
// it records the error and throws VMSuppressedError instead.
[[noreturn]] void VM_ThrowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises a runtime error whose message is the text as it stands (no formatting).
[[noreturn]] void VM_ThrowErrorText(const char* text);

// The most memory one call of a built-in may set aside for a size a script gives: 512 MiB
// (2^29 bytes), so 2^25 elements of an array or cells of a grid. Beyond it the call raises
// a runtime error instead of taking seconds and gigabytes, or the machine's memory.
inline constexpr uint64_t kVM_MaxBlockBytes = uint64_t{1} << 29;
// Raises "<builtin> :: <count> <what> is above the limit of <most> <what>" when count
// items of itemBytes each pass kVM_MaxBlockBytes; returns when they do not.
void VM_CheckBlockSize(const char* builtin, int64_t count, uint64_t itemBytes, const char* what);
// The interpreter's variant: always records the error; while suppressed it stops the
// frame (through g_InterpreterStopFrame) and returns.
void VM_FatalError(VMExecFrame* frame, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Throws a script value (the throw statement): a VXKVLException carrying the value.
[[noreturn]] void VM_ThrowValue(const RValue& value);
// Builds the exception for the message, placed by the current context, and throws it.
[[noreturn]] void Error_ShowRuntimeError(const char* message, bool abort);

// ---- Reporting ----------------------------------------------------------------------

// The report: dialog (unless headless or -noerrors), console, last error, abort.
void Error_Show(const char* text, bool abort);
// Shows the text in the error dialog, or hands it to a connected debugger; true when
// the user chose Abort.
bool Error_ShowDialog(const char* text, bool abortable);
// Calls the game's handler and exits with its answer, or reports and exits with 1.
[[noreturn]] void VM_ReportUnhandledException(const RValue& value);

// ---- The interpreter's part in placing an error (registered by the interpreter) -----

struct VMInterpreterErrorContext {
  const char* codeName;    // the running code's name
  const char* scriptName;  // from the debug information, null without it
  const char* lineText;    // the source line's text, null without debug information
  int line;
  bool hasDebugInfo;
  CInstance* self;
  CInstance* other;
};
// Answers false when no interpreter frame is running.
extern bool (*g_InterpreterErrorContext)(VMInterpreterErrorContext* out);
// Moves the frame's program counter to its end so that the running code stops.
extern void (*g_InterpreterStopFrame)(VMExecFrame* frame);

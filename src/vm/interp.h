// The byte-code interpreter: runs code objects whose code came from the game file as
// byte code (the engine's second execution path beside compiled functions), with its
// breakpoint table, line tables and disassembler.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class CCode;
class CInstance;
class VMBuffer;
class VXObjectBase;
struct VMExecFrame;
struct tagIConsole;

// ---- Instruction format -------------------------------------------------------------

enum VMDataType : uint32_t {
  VM_TYPE_DOUBLE = 0,
  VM_TYPE_FLOAT = 1,
  VM_TYPE_INT32 = 2,
  VM_TYPE_INT64 = 3,
  VM_TYPE_BOOL = 4,
  VM_TYPE_VARIABLE = 5,
  VM_TYPE_STRING = 6,
  VM_TYPE_DEBUG_STRING = 7,
  VM_TYPE_DELETE = 8,
  VM_TYPE_UNDEFINED = 9,
  VM_TYPE_IMMEDIATE = 15,
};

enum VMOpcode : uint32_t {
  VM_OP_POPV = 0x05,
  VM_OP_CONV = 0x07,
  VM_OP_MUL = 0x08,
  VM_OP_DIV = 0x09,
  VM_OP_REM = 0x0A,
  VM_OP_MOD = 0x0B,
  VM_OP_ADD = 0x0C,
  VM_OP_SUB = 0x0D,
  VM_OP_AND = 0x0E,
  VM_OP_OR = 0x0F,
  VM_OP_XOR = 0x10,
  VM_OP_NEG = 0x11,
  VM_OP_NOT = 0x12,
  VM_OP_SHL = 0x13,
  VM_OP_SHR = 0x14,
  VM_OP_SET = 0x15,
  VM_OP_POP = 0x45,
  VM_OP_PUSHV = 0x80,
  VM_OP_PUSHI = 0x84,
  VM_OP_DUP = 0x86,
  VM_OP_CALLV = 0x99,
  VM_OP_RET = 0x9C,
  VM_OP_EXIT = 0x9D,
  VM_OP_POPZ = 0x9E,
  VM_OP_B = 0xB6,
  VM_OP_BT = 0xB7,
  VM_OP_BF = 0xB8,
  VM_OP_PUSHENV = 0xBA,
  VM_OP_POPENV = 0xBB,
  VM_OP_PUSH = 0xC0,
  VM_OP_PUSHL = 0xC1,
  VM_OP_PUSHG = 0xC2,
  VM_OP_PUSHB = 0xC3,
  VM_OP_CALL = 0xD9,
  VM_OP_BREAK = 0xFF,
};

// Sub-operations of "break" (the word's low 16 bits).
enum : uint32_t {
  VM_BREAK_RESTOREAREF = 0xFFF7,
  VM_BREAK_SAVEAREF = 0xFFF8,
  VM_BREAK_SETSTATIC = 0xFFF9,
  VM_BREAK_ISSTATICOK = 0xFFFA,
  VM_BREAK_SETOWNER = 0xFFFB,
  VM_BREAK_PUSHAC = 0xFFFC,
  VM_BREAK_POPAF = 0xFFFD,
  VM_BREAK_PUSHAF = 0xFFFE,
  VM_BREAK_CHKINDEX = 0xFFFF,
};

// The word an armed breakpoint puts in place of an instruction.
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;

// Bytes that a value of the type occupies on the value stack (0 for types that none).
// A string slot holds a record pointer, so it is pointer-sized on this platform.
int VM_DataTypeSize(uint32_t type);
// Operand bytes of an inline operand of the type (the low nibble is used): 8 for double
// and int64, 4 for float, int32, bool, variable and string, none otherwise.
int VM_OperandSizeOfType(uint32_t type);
// The instruction word of an old-format program in the newer opcode numbering; one table
// for the game-data loader (which defines it and upgrades old code on load) and the
// interpreter's tools.
uint32_t VM_UpgradeOldInstruction(uint32_t instruction);

// ---- Running ------------------------------------------------------------------------

// Runs the code object's byte code to its end. `locals` may be null (a "Locals" object
// is made for the call); the arguments are copied in and handed back afterwards.
void VM_ExecuteScript(CCode* code, CInstance* self, CInstance* other, RValue* result,
                      VXObjectBase* locals, int argc, RValue* args, int flags,
                      VXObjectBase* argumentsObject);

// Registers the interpreter's hooks with the code objects, the error reporter and the
// variable layer, and the debug_get_callstack built-in. Start-up calls it once after the
// registries exist (VM_InitRegistries) and before the game file's code is run.
void VM_InterpInit();

// Prepared tables of a byte-code buffer (handler per instruction, instruction number per
// word), shared by every buffer on the same byte code; freed with the owning buffer.
void VMBuffer_PrepareIndex(VMBuffer* buffer);
void VMBuffer_FreeIndex(VMBuffer* buffer);

// ---- Services the interpreter needs from later modules (registered at start-up) ------

// The game file's string table (assets); null for an index outside it.
extern const char* (*g_VMGameString)(int32_t index);
// The string table of the expression the debugger compiled (debugger link).
extern const char* (*g_VMDebugString)(int32_t index);
// The source text of a code object, null when the game file carries none (assets).
extern const char* (*g_VMCodeSource)(CCode* code);
// The game file's header says the struct runtime is on (start-up sets it).
extern bool g_VMStructRuntime;
// "-trace" or the "Trace" option: script names go to the debug console.
extern bool g_VMTrace;
// debug_event's "VMBadRefsIgnore" / "VMBadRefsCrash".
extern bool g_VMBadRefsIgnore;
// The window message pump run every 4,096th branch (the game window registers it).
extern void (*g_VMPumpMessages)();

// The debugger link's part (all null while no debugger is built in).
struct VMDebuggerHooks {
  bool (*IsConnected)() = nullptr;
  // Evaluates a breakpoint condition; false when it could not be evaluated.
  bool (*EvaluateCondition)(const void* data, int32_t size, double* out) = nullptr;
  void (*WaitWhilePaused)(VMExecFrame* frame) = nullptr;
  void (*ArmBreakpoints)() = nullptr;
  // Keeps the link alive during long scripts (every 20,001 instructions, at most every
  // half second).
  void (*Tick)() = nullptr;
  // The game is running (not paused by the debugger).
  bool (*GameRunning)() = nullptr;
};
extern VMDebuggerHooks g_VMDebuggerHooks;

// The debugger's step request: mode -1 none, 0 into, 1 over, 2 out; the depth and the
// code and line of the last stop (the line is -1 in a code without a debug record or
// source text); breakNow asks for a stop at the next instruction.
struct VMStepRequest {
  int mode = -1;
  int depth = 0;
  const CCode* lastCode = nullptr;
  int lastLine = -1;
  bool breakNow = false;
  // Pausing and releasing the game forget where the last stop was, not the mode.
  void ForgetStop() {
    lastCode = nullptr;
    lastLine = -1;
  }
};
extern VMStepRequest g_VMStep;

// ---- Bounded runs (the debugger's watches and break conditions) ----------------------

// While a bound is armed, the code run spends its steps: one for every 4,096 branches,
// one for each exception caught, one for each 64 KiB an interpreter stack copies as it
// grows; and may start no more than `nesting` runs inside it (a built-in running script
// code). Past either it ends with a runtime error, which a script cannot catch while
// errors are suppressed; once spent, every later branch raises it again. A bound replaces
// the one armed before it for its lifetime.
struct VMRunBudget {
  bool armed = false;
  bool exceeded = false;  // the run was ended for its bound
  uint32_t stepsLeft = 0;
  int32_t nesting = 0;
  const VMExecFrame* base = nullptr;  // the frame current when it was armed
};
extern VMRunBudget g_VMRunBudget;

class VMBoundedRun {
 public:
  VMBoundedRun(uint32_t steps, int32_t nesting);
  ~VMBoundedRun();
  VMBoundedRun(const VMBoundedRun&) = delete;
  VMBoundedRun& operator=(const VMBoundedRun&) = delete;

  bool Exceeded() const { return g_VMRunBudget.exceeded; }

 private:
  VMRunBudget saved_;
};

// Spends steps of the armed bound (none armed: nothing); raises when it is spent.
void VM_RunBudgetSpend(uint32_t steps);
// A run starts: raises when it lies deeper inside the armed bound than allowed.
void VM_RunBudgetEnterRun();

// ---- Exceptions of byte code (the try records that "@@try_hook@@" installs) -----------

struct VMExceptionState {
  RValue value;
  bool pending = false;
  bool unwinding = false;
  VMExecFrame* target = nullptr;
  uint8_t* savedStack = nullptr;
  int32_t savedArgumentCount = 0;
  RValue* savedArgumentBase = nullptr;
};
extern VMExceptionState g_VMException;
// Records a thrown value and searches the interpreter frames for a handler; raises
// "Unable to find a handler for exception" when none has one.
void VM_ThrowInInterpreter(const RValue& value);

// ---- Debugging ------------------------------------------------------------------------

// A record owns its condition block (made with new uint8_t[]), released when the record
// is freed or when the block is not kept.
struct VMBreakpoint {
  uint32_t savedWord;
  uint32_t* address;  // null when the entry is free
  int32_t conditionSize;
  const void* conditionData;
};
constexpr int kVMBreakpointCount = 256;
extern VMBreakpoint g_VMBreakpoints[kVMBreakpointCount];

void Debug_AddBreakpoint(uint32_t* address, int32_t conditionSize, const void* conditionData);
void Debug_RemoveBreakpoint(uint32_t* address);
void Debug_ClearBreakpoints();
void Debug_InitBreakpoints();
void Debug_DisarmBreakpoints();
// Writes the break word into every used record's code word (the debugger calls it
// unless its breakpoints are suspended).
void Debug_ArmBreakpointTable();
// True when the address is the start of an instruction of a loaded code object's byte code.
bool Debug_IsCodeWord(const uint32_t* address);
const VMBreakpoint* Debug_FindBreakpoint(const uint32_t* address);

struct VMDebugLineEntry {
  int32_t offset;    // byte-code offset
  int32_t position;  // position in the source text
};
const VMDebugLineEntry* VMDebugInfo_FindLineEntry(const VMBuffer* debugBuffer, int32_t offset);
int VMDebugInfo_GetSourceLine(const VMDebugLineEntry* entry, const char* source, char** fileName);
const char* VMDebugInfo_GetSourceLineText(const VMDebugLineEntry* entry, const char* source);
// The line tables are cached by source text; freed with the code they describe.
void VMDebugInfo_FreeLineTables();

const char* VM_OpcodeName(uint32_t opcode, uint32_t low16);
const char* VM_TypeSuffix(uint32_t type);
int32_t VM_Disassemble(const char* codeName, const uint8_t* byteCode, int32_t offset,
                       tagIConsole* console);
void VM_DisassembleCode(const char* codeName, const VMBuffer* buffer, tagIConsole* console);

void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

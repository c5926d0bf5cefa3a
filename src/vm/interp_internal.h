// What the interpreter's translation units share: the frame, the saved-call header,
// the handler signature and the helpers every instruction family uses.
#pragma once
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/rvalue.h"
#include "vm/interp.h"

class CCode;
class CInstance;
class VMBuffer;
class VXObjectBase;
struct VMExecFrame;
struct VMIndex;
struct VMOp;
struct VMTryRecord;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame);

constexpr uint32_t kVMHeaderMarker = 0xAABBCCDDu;
// Code flags the call path reads.
constexpr uint32_t kVMCodeFlagNoLocals = 0x2;
constexpr uint32_t kVMCodeFlagConstructor = 0x80000000u;
constexpr int32_t kVMBlockSize = 32768;
constexpr int32_t kVMGrowStep = 16384;

// What a script call saves of its caller and its return puts back: the frame holds these
// fields in this order (see VMExecFrame), so that each way is one block copy.
struct VMCallerState {
  CInstance* self;
  CInstance* other;
  CCode* code;  // null in the outermost header
  uint8_t* byteCode;
  VXObjectBase* locals;
  VMIndex* index;
  int32_t argumentCount;
  int32_t end;
  // The first of the call's cached local cells.
  int32_t cellBase;
  uint8_t localsGiven;
  // The locals were still to be made (see VMExecFrame::localsPending).
  bool localsPending;
  bool pendingArgumentsCell;
};
static_assert(sizeof(VMCallerState) == 64, "a caller's state is four 16-byte moves");

// The saved state of a nested script call, directly below its argument slots. Stack
// positions are kept as byte distances from the header itself, which a growing stack
// (it moves the whole block) leaves as they are, so that neither the call nor the return
// has to reach the block's end.
struct VMFrameHeader {
  uint32_t marker;
  int32_t returnPc;
  // The prepared instruction of the return address in the caller's tables (null when the
  // return address starts none).
  const VMOp* returnOp;
  // Bytes from this header up to the caller's header; 0: none (the outermost level).
  int32_t callerDistance;
  // Bytes from this header up to the caller's first argument.
  int32_t argumentDistance;
  // Bytes the callee's arguments moved down so that they and this header are aligned.
  int32_t argumentShift;
  // The callee is a constructor (its return sets the caller's self's prototype back).
  uint32_t constructorCall;
  VMTryRecord* tryRecord;
  // The caller's self's prototype before a constructor's call changed it.
  VXObjectBase* prototypeLink;
  VMCallerState caller;
};

struct VMTryRecord {
  VMTryRecord* previous;
  CInstance* self;
  CInstance* other;
  int32_t stackPosition;  // offset back from the block's end
  int32_t catchOffset;
  int32_t finallyOffset;
  int32_t argumentCount;
  int32_t argumentBase;  // offset back from the block's end
};

// What the fast loop does with an instruction, decided once when the code is prepared.
// Each kind but the general one is a common instruction whose operands the preparation
// decoded; at run time it does the work itself when the values are of the plain kinds
// it handles and hands the instruction to its routine otherwise.
enum VMFastKind : uint8_t {
  VMF_GENERIC,     // the resolved routine
  VMF_PUSH_LOCAL,  // push.v of a whole local: a = local cell slot, b = variable id
  VMF_PUSH_ARG,    // push.v of a whole argument: a = argument number
  VMF_PUSH4,       // a 4-byte constant (push.i, push.e, push.f, push.b): a
  VMF_PUSH8,       // an 8-byte constant (push.d, push.l): wide
  VMF_CONV_IV,     // conv.i.v
  VMF_POP_LOCAL,   // pop.v.v into a whole local: a = local cell slot, b = variable id
  // add, sub and mul of two variables: a = the instruction's own kind (the operation, as
  // VMF_ARITH_NV keeps it)
  VMF_ADD_VV,
  VMF_SUB_VV,
  VMF_MUL_VV,
  VMF_SET_VV,  // a = comparison kind 1-6
  VMF_B,       // a = target byte offset, b = its instruction number
  VMF_BT,
  VMF_BF,
  VMF_POPZ_V,
  // A 4-byte constant whose next instruction is conv.i.v: both done at once when the
  // conversion's word is still the prepared one (a as VMF_PUSH4).
  VMF_PUSH_NUM,
  // Runs of instructions done at once. The first instruction keeps its own kind as `base`
  // and runs as that kind whenever the run cannot be done whole: a word of the run that
  // is no longer the prepared one, a value that is not a number, the stack's room.
  // The constant of a run is a VMF_PUSH_NUM that a VMF_SET_VV or an add, sub or mul .v.v
  // follows, or a 4-byte (8-byte) constant that a VMF_SET_NV or VMF_ARITH_NV of an int32
  // (a double) follows.
  VMF_CMP_CONST_BRANCH,  // push of a local, the constant, its compare, bt or bf
  VMF_ARITH_CONST,       // push of a local, the constant, its add, sub or mul
  VMF_ARITH_PAIR,        // two pushes of locals or arguments, add, sub or mul
  VMF_CALL_SCRIPT,       // call.i of a script: a = script number, b = argument count
  VMF_RET_V,             // ret.v (DoRet called directly)
  // The compare and the arithmetic with a constant whose push is of an argument.
  VMF_CMP_CONST_BRANCH_ARG,
  VMF_ARITH_CONST_ARG,
  // A number of a known type on top of a variable: set.i.v and set.d.v (a = comparison kind
  // 1-6), add, sub and mul .i.v and .d.v (a = VMF_ADD_VV, VMF_SUB_VV or VMF_MUL_VV); b = the
  // top slot's size, 4 for an int32 and 8 for a double. The typed operand is read as it is.
  VMF_SET_NV,
  VMF_ARITH_NV,
  // A run: two pushes of locals or arguments, VMF_SET_VV, bt or bf.
  VMF_CMP_PAIR_BRANCH,
  // An instruction that reaches past the end of the tables (one whose operand the end cuts
  // off, and the one past the last instruction): the loop stops or reports it there.
  VMF_EDGE,
};

// One prepared instruction. Aligned so that a run's snapshots can be compared 16 bytes at a
// time; the size a power of two (the tables are reached by instruction number).
struct alignas(16) VMOp {
  VMHandler handler;  // the routine (also the fallback of the fast kinds)
  uint32_t word;      // the word it was prepared from (an armed breakpoint differs)
  uint8_t kind;       // VMFastKind
  uint8_t base;       // the kind of this instruction alone (differs for a run)
  // `runPop`: the run's result goes straight into the local of the pop.v.v that follows;
  // `runBack`: that pop is followed by a back branch the run takes too.
  uint8_t runPop;
  uint8_t runBack;
  int32_t at;    // byte offset of the instruction
  int32_t next;  // byte offset of the following instruction
  int32_t pops;  // bytes it takes off the stack
  int32_t a;
  int32_t b;
  int64_t wide;
  // A run's constant.
  double runConstant;
  // A branch's target instruction (b/bt/bf kinds), in the same table.
  const VMOp* target;
  // A run's first instruction: what the preparation found once, so that the loop only
  // checks that the run's bytes are still the prepared ones: two windows of 16 bytes at
  // `runWindow` (offsets from this instruction's start; they may overlap) cover the run
  // from past this instruction to its end, compared with `runSnap`. `runTaken`:
  // for a compare and branch, the comparison outcomes (see VM_NumberOutcome) for which
  // the branch is taken.
  uint8_t runTaken;
  uint8_t runWindow[2];
  // A run's first instruction: how many instructions on its compare or arithmetic stands;
  // `runLocals`: a run of two pushes whose values are both locals'; `runPopSame`: the pop of
  // an arithmetic run stores into the local its first push reads.
  uint8_t runOp;
  uint8_t runLocals;
  uint8_t runPopSame;
  // The change count (g_VMCodeChanges) at which the run's bytes were last found the
  // prepared ones, or for a script call at which its look-ups last answered `callee`; 0: not
  // since it was prepared.
  mutable uint64_t runChecked;
  alignas(16) uint8_t runSnap[2][16];
  // A script call: the callee's code as the look-ups answered it at `runChecked`, and its
  // prepared tables when the loop may enter it (null otherwise).
  mutable CCode* callee;
  mutable VMIndex* calleeIndex;
};
static_assert(sizeof(VMOp) == 128, "a prepared instruction is reached by a shift");

// The run's bytes, one test for all.
inline bool VM_RunIntact(const VMOp* op, const uint8_t* byteCode) {
  const uint8_t* at = byteCode + op->at;
#if defined(__SSE2__)
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + op->runWindow[0]));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + op->runWindow[1]));
  const __m128i same =
      _mm_and_si128(_mm_cmpeq_epi8(w0, *reinterpret_cast<const __m128i*>(op->runSnap[0])),
                    _mm_cmpeq_epi8(w1, *reinterpret_cast<const __m128i*>(op->runSnap[1])));
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  uint64_t differ = 0;
  for (int w = 0; w < 2; ++w)
    for (int half = 0; half < 2; ++half) {
      uint64_t bytes, snap;
      memcpy(&bytes, at + op->runWindow[w] + 8 * half, 8);
      memcpy(&snap, op->runSnap[w] + 8 * half, 8);
      differ |= bytes ^ snap;
    }
  return differ == 0;
#endif
}

// Counts the moments since which the byte code may read otherwise than when its runs were
// last checked, and a script call may find other code: whenever anything but the loop's own
// instructions has run (a routine, the message pump; the loop itself writes no byte code
// and changes no script) and whenever the debugger puts its break words in or takes them
// out (which it may do from its own thread). A run's bytes are compared with its snapshot,
// and a script call looks its script up, on its first pass after such a moment only.
extern std::atomic<uint64_t> g_VMCodeChanges;
inline void VM_CodeMayHaveChanged() {
  g_VMCodeChanges.store(g_VMCodeChanges.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
}
// Whether a run's bytes, its first word included, are the prepared ones.
inline bool VM_RunIntactSinceChange(const VMOp* op, const uint8_t* byteCode) {
  const uint64_t changes = g_VMCodeChanges.load(std::memory_order_relaxed);
  if (__builtin_expect(op->runChecked == changes, 1)) return true;
  uint32_t first;
  memcpy(&first, byteCode + op->at, sizeof first);
  if (first != op->word || !VM_RunIntact(op, byteCode)) return false;
  op->runChecked = changes;
  return true;
}

// The prepared tables of one byte code.
struct VMIndex {
  VMHandler* handlers;
  int32_t* numbers;  // instruction number per 4 bytes, -1 inside operands
  int32_t* pops;     // bytes each instruction takes off the stack
  VMOp* ops;         // the prepared instructions, plus one past the end
  int32_t count;
  int32_t words;
  int32_t localSlots;  // distinct locals the fast kinds reach (cached cells per call)
};

struct VMExecFrame {
  VMExecFrame* next;
  VMExecFrame* previous;
  uint8_t* block;
  // From `self` to `pendingArgumentsCell`: the fields of VMCallerState, in its order.
  CInstance* self;
  CInstance* other;
  // The running code (its byte code buffer is code->byteCode).
  CCode* code;
  uint8_t* byteCode;
  VXObjectBase* locals;
  VMIndex* index;
  int32_t argumentCount;
  int32_t end;
  // First entry of this call's cached local cells in g_VMCells.
  int32_t cellBase;
  // The locals object is the caller's (it is not freed with the call).
  uint8_t localsGiven;
  // The running code's locals object is made on first use (most calls never touch it);
  // until then `locals` is null. Read the locals through VM_FrameLocals.
  bool localsPending;
  // The arguments object to store in the pending locals' variable 0 (struct runtime).
  bool pendingArgumentsCell;
  RValue* argumentBase;
  VMFrameHeader* header;
  int32_t blockSize;
  int32_t pc;
  int32_t instructionNumber;
  int32_t callDepth;
  int32_t currentOffset;
  // The outermost code returned a value with "ret" (only then is there a result).
  bool resultReady;
  VXObjectBase* pendingArguments;
  // The stack pointer when the current instruction started.
  uint8_t* opSp;
  // The code was ended by "ret" or "exit" at its outermost level or by a fault.
  bool stopped;
  // What the frame's stack held when a fault ended it has been released.
  bool stackReleased;
};

// The caller's state as one block of the frame.
#define KV_SAME_PLACE(field)                                                  \
  static_assert(offsetof(VMExecFrame, field) - offsetof(VMExecFrame, self) == \
                    offsetof(VMCallerState, field),                           \
                "VMExecFrame holds the caller's state in VMCallerState's order")
KV_SAME_PLACE(other);
KV_SAME_PLACE(code);
KV_SAME_PLACE(byteCode);
KV_SAME_PLACE(locals);
KV_SAME_PLACE(index);
KV_SAME_PLACE(argumentCount);
KV_SAME_PLACE(localsGiven);
KV_SAME_PLACE(end);
KV_SAME_PLACE(cellBase);
KV_SAME_PLACE(localsPending);
KV_SAME_PLACE(pendingArgumentsCell);
#undef KV_SAME_PLACE
static_assert(offsetof(VMExecFrame, argumentBase) - offsetof(VMExecFrame, self) >=
                  sizeof(VMCallerState),
              "the caller's state block ends before the frame's next field");
inline uint8_t* VM_CallerStateOf(VMExecFrame* frame) {
  return reinterpret_cast<uint8_t*>(frame) + offsetof(VMExecFrame, self);
}
inline const uint8_t* VM_CallerStateOf(const VMExecFrame* frame) {
  return reinterpret_cast<const uint8_t*>(frame) + offsetof(VMExecFrame, self);
}

// What the frame's running code is known by, read from its code when asked (a call keeps
// none of them): its name ("" when it has none), its source text (null without one) and
// the buffer of its line table.
const char* VM_FrameName(const VMExecFrame* frame);
const char* VM_FrameSource(const VMExecFrame* frame);
VMBuffer* VM_FrameDebugBuffer(const VMExecFrame* frame);

// ---- Interpreter globals ------------------------------------------------------------

extern VMExecFrame* g_VMCurrentFrame;
extern int32_t g_VMArgumentCount;
extern RValue* g_VMArgumentBase;
extern uint32_t g_VMBranchCount;
// Instructions the debug loop counted since the debugger's last keep-alive check.
extern uint32_t g_VMDebugInstructionCount;
extern RefDynamicArrayOfRValue* g_VMCurrentArray;
extern RefDynamicArrayOfRValue* g_VMSavedArray;
// The stack position just above the arguments of the built-in being called (its
// argument array may have moved down to be aligned).
extern uint8_t* g_VMBuiltinArgumentsEnd;

// Cached cells of the locals of the running calls: each call owns the index's
// localSlots entries from its cellBase (null until the cell is first reached). A
// locals object never drops a cell while it lives, so a cached cell stays valid for
// the call.
extern RValue** g_VMCells;
extern int32_t g_VMCellTop;
// Reserves `count` cleared entries on top of the cache; the first one's position.
int32_t VM_GrowCells(int32_t count);
extern int32_t g_VMCellCapacity;
inline int32_t VM_PushCells(int32_t count) {
  const int32_t base = g_VMCellTop;
  if (count <= 0) return base;
  if (base + count > g_VMCellCapacity) return VM_GrowCells(count);
  for (int32_t i = 0; i < count; ++i) g_VMCells[base + i] = nullptr;
  g_VMCellTop = base + count;
  return base;
}

// The loop runs the instructions as prepared (false) or dispatches every word through
// the handler table as it is read (true: the reference the prepared form is checked
// against).
extern bool g_VMReferenceDispatch;

// Every 4,096th branch: spends a step of an armed run bound (raising when it is spent)
// and pumps the window messages.
void VM_BranchTick();
// Counts a conditional or unconditional branch, taken or not; every 4,096th ticks, so
// that a long loop keeps the window responsive whichever way its branches go.
inline void VM_CountBranch() {
  if ((++g_VMBranchCount & 0xFFF) == 0) VM_BranchTick();
}

// The 32 routines by the opcode's low five bits.
extern const VMHandler g_VMHandlers[32];

// Operand bytes the loop skips: by the first type, when bit 30 is set.
inline int32_t VM_InlineOperandSize(uint32_t word) {
  if (!(word & 0x40000000u)) return 0;
  static constexpr int8_t kSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSize[(word >> 16) & 0xF];
}
inline uint32_t VM_Type1(uint32_t word) {
  return (word >> 16) & 0xF;
}
inline uint32_t VM_Type2(uint32_t word) {
  return (word >> 20) & 0xF;
}
inline int32_t VM_Low16(uint32_t word) {
  return int16_t(word & 0xFFFF);
}
inline int32_t VM_BranchOffset(uint32_t word) {
  return int32_t(word << 9) >> 9;
}

inline int32_t VM_Int32At(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void VM_PutInt32(uint8_t* p, int32_t v) {
  memcpy(p, &v, 4);
}

// The value stack is 4-byte granular (the byte code fixes every slot's size), so a
// 16-byte value can sit at an address that is not aligned for RValue. Such a slot is
// never reached through an RValue pointer: it is worked on through an aligned copy.
// VMSlot writes the copy back when it ends (also when an error leaves the handler), so
// nothing else may write the slot's bytes while it lives; VMSlotCopy is for a slot the
// instruction consumes or only reads: nothing goes back, and the copy releases nothing.
template <bool kWriteBack>
class VMSlotAccess {
 public:
  explicit VMSlotAccess(uint8_t* at) : at_(at) {
    memcpy(static_cast<void*>(&value_), at, sizeof(RValue));
  }
  ~VMSlotAccess() {
    if (kWriteBack) memcpy(at_, static_cast<const void*>(&value_), sizeof(RValue));
    value_.kind = KIND_UNDEFINED;  // the stack holds the references, not this copy
  }
  VMSlotAccess(const VMSlotAccess&) = delete;
  VMSlotAccess& operator=(const VMSlotAccess&) = delete;
  RValue* operator->() { return &value_; }
  RValue& operator*() { return value_; }
  operator RValue*() { return &value_; }

 private:
  uint8_t* at_;
  RValue value_;
};
using VMSlot = VMSlotAccess<true>;
using VMSlotCopy = VMSlotAccess<false>;

// Moves a value into a stack slot (the slot takes its references; `value` is left
// undefined).
inline void VM_MoveToSlot(uint8_t* at, RValue* value) {
  memcpy(at, static_cast<const void*>(value), sizeof(RValue));
  value->kind = KIND_UNDEFINED;
}
// A value's bytes are two 8-byte halves: the payload, then the flags and the kind. The
// loop's instructions read back what the one before wrote; a read that matches an earlier
// write's size is forwarded from the pending store, while a 16-byte read of smaller
// writes waits until they have reached the cache. So values are written and copied half
// by half.
static_assert(offsetof(RValue, val) == 0 && offsetof(RValue, flags) == 8 &&
                  offsetof(RValue, kind) == 12 && sizeof(RValue) == 16,
              "a value is its payload, then its flags and kind");
inline void VM_CopyValueBytes(void* to, const void* from) {
  uint64_t low, high;
  memcpy(&low, from, 8);
  memcpy(&high, static_cast<const uint8_t*>(from) + 8, 8);
  // Kept as two 8-byte reads: merged into one 16-byte read they would not be forwarded.
  __asm__("" : "+r"(low), "+r"(high));
  memcpy(to, &low, 8);
  memcpy(static_cast<uint8_t*>(to) + 8, &high, 8);
}
// Stores a plain value (no references) into a stack slot.
inline void VM_PutValue(uint8_t* at, uint32_t kind, double val) {
  const uint64_t high = uint64_t(kind) << 32;  // flags 0
  memcpy(at, &val, sizeof(val));
  memcpy(at + 8, &high, sizeof(high));
}
inline void VM_PutUndefined(uint8_t* at) {
  VM_PutValue(at, KIND_UNDEFINED, 0.0);
}
inline uint32_t VM_KindAt(const uint8_t* at) {
  uint32_t kind;
  memcpy(&kind, at + offsetof(RValue, kind), sizeof(kind));
  return kind & KIND_MASK;
}
// Kinds whose values own nothing: copied and dropped as plain bytes.
inline bool VM_PlainKind(uint32_t kind) {
  constexpr uint32_t kPlain = (1u << KIND_NUMBER) | (1u << KIND_INT32) | (1u << KIND_INT64) |
                              (1u << KIND_BOOL) | (1u << KIND_UNDEFINED);
  return kind < 32 && ((kPlain >> kind) & 1u) != 0;
}
// Releases `count` consecutive value slots and leaves them undefined.
void VM_ReleaseSlots(uint8_t* at, int32_t count);
// Releases the arguments among `count` at `arguments` that own something.
void VM_ReleaseArguments(RValue* arguments, int32_t count);
// Makes `count` value slots at `args` reachable as an RValue array: when they are not
// aligned, they move down by 4 bytes into the free stack below them (the caller keeps
// addressing its own slots by the original position). Returns the array.
inline RValue* VM_AlignArguments(uint8_t* args, int32_t count) {
  if (reinterpret_cast<uintptr_t>(args) % alignof(RValue) != 0) {
    memmove(args - 4, args, size_t(count) * sizeof(RValue));
    args -= 4;
  }
  return reinterpret_cast<RValue*>(args);
}

// Block offsets (the block can move when it grows).
inline int32_t VM_OffsetFromEnd(const VMExecFrame* f, const void* p) {
  return int32_t(f->block + f->blockSize - static_cast<const uint8_t*>(p));
}
inline uint8_t* VM_FromEnd(const VMExecFrame* f, int32_t offset) {
  return f->block + f->blockSize - offset;
}

// Ends the running code at its end (ret and exit of the outermost code).
void VM_StopFrame(VMExecFrame* frame);
// The fatal-error path while errors are suppressed: leaves the nested calls and ends
// the frame without a result.
void VM_AbortFrame(VMExecFrame* frame);
// Releases what the frame's stack holds when a fault ends the running code: the
// faulting level's slots below the instruction's operands and each caller's below its
// call, leaving the nested calls. Only slots whose kinds the check of the code fixes
// are released.
void VM_ReleaseStackOnFault(VMExecFrame* frame);
// Releases what the code left on the stack when the loop ended (the result, if still
// there, included).
void VM_ReleaseStackAtEnd(VMExecFrame* frame, uint8_t* sp);
// Sets pc and the instruction number for a byte offset.
void VM_Jump(VMExecFrame* frame, int32_t pc);
VMIndex* VM_PrepareIndexFor(VMBuffer* buffer);
// Fills the index's prepared instructions from its handlers, numbers and pops.
void VM_PrepareOps(VMIndex* index, const uint8_t* byteCode, int32_t size);
// The end of the code a buffer runs: a buffer sharing another's tables never runs past
// what they cover.
inline int32_t VM_CodeEnd(int32_t bufferSize, const VMIndex* index) {
  const int32_t size = bufferSize & ~3;
  return size < index->words * 4 ? size : index->words * 4;
}
uint8_t* VM_GrowStack(uint8_t* sp, VMExecFrame* frame);
// Copies a value into a fresh stack slot with references taken.
void VM_CopyToSlot(RValue* slot, const RValue* value);
// Releases a variable slot and leaves it undefined.
void VM_ReleaseSlot(RValue* slot);
// The raised errors of the object runtime; they fall back to runtime errors.
[[noreturn]] void VM_ThrowReferenceError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
[[noreturn]] void VM_ThrowTypeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Takes the typed slot at sp into `out` (a value of the matching kind; variables are
// moved, not copied) and returns the pointer past it.
uint8_t* VM_PopAsValue(RValue* out, uint32_t type, uint8_t* sp);

// Locals objects that a frame makes and frees.
VXObjectBase* VM_NewLocals(CCode* code);
void VM_FreeLocals(VXObjectBase* locals);
// Makes the pending locals of the running code.
void VM_MakePendingLocals(VMExecFrame* frame);
inline VXObjectBase* VM_FrameLocals(VMExecFrame* frame) {
  if (frame->localsPending) VM_MakePendingLocals(frame);
  return frame->locals;
}

// Whether the engine's comparison kind 1-6 (less, less or equal, equal, not equal, greater
// or equal, greater) holds for the sign of a difference; no other kind holds.
inline bool VM_CompareKindHolds(int kind, int sign) {
  switch (kind) {
    case 1:
      return sign < 0;
    case 2:
      return sign <= 0;
    case 3:
      return sign == 0;
    case 4:
      return sign != 0;
    case 5:
      return sign >= 0;
    case 6:
      return sign > 0;
    default:
      return false;
  }
}

// The comparison kinds of two numbers (the tolerance 1e-05; a difference of two infinities
// counts as 0). The finite case is decided by the two tolerance tests alone; only a
// difference that is not a number looks at the operands. The outcome (0 less, 1 equal,
// 2 greater, 3 unordered) picks a bit of the kind's mask: 1 less, 2 less or equal, 3 equal,
// 4 not equal (unordered included), 5 greater or equal, 6 greater; no other kind holds.
inline int VM_NumberOutcome(double x, double y) {
  const double diff = x - y;
  if (diff < -1e-05) return 0;
  if (diff > 1e-05) return 2;
  if (__builtin_expect(diff == diff, 1)) return 1;
  return std::isinf(x) && std::isinf(y) ? 1 : 3;
}
// The outcomes for which a comparison kind holds, as bits.
inline uint32_t VM_CompareKindOutcomes(int kind) {
  static constexpr uint8_t kHolds[8] = {0, 0x1, 0x3, 0x2, 0xD, 0x6, 0x4, 0};
  return unsigned(kind) < 8 ? kHolds[kind] : 0;
}
inline bool VM_CompareNumbers(int kind, double x, double y) {
  return ((VM_CompareKindOutcomes(kind) >> VM_NumberOutcome(x, y)) & 1) != 0;
}

// Handlers by family.
uint8_t* DoPush(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPushI(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPop(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoDup(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoConv(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPopNull(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* VM_PopLocalFast(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);

uint8_t* DoMul(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoDiv(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoRem(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoMod(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoAdd(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoSub(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoAnd(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoOr(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoXor(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoNeg(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoNot(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoShl(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoShr(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoSet(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);

uint8_t* DoB(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoBT(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoBF(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoCall(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* VM_CallBuiltinFast(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* VM_CallScriptFast(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoRet(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoExit(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);
uint8_t* DoBreak(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame, bool dispatched);
uint8_t* DoIllegal(uint32_t, uint8_t*, uint8_t*, VMExecFrame*);

uint8_t* VM_CallScript(CCode* code, int32_t argc, uint8_t* sp, VMExecFrame* frame,
                       VXObjectBase* locals, VXObjectBase* argumentsObject);
uint8_t* VM_ReturnFromScript(uint8_t* sp, VMExecFrame* frame);

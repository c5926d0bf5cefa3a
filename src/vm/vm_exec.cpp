// The interpreter loop: stack blocks, prepared handler tables, VM_ExecuteScript with
// its fast and debug loops, catch resumption and the process stack-overflow guard.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/hash_map.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/string_builder.h"
#include "core/timing.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/frame_header.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/interp_internal.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"
#include "vm/vm_verify.h"

VMExecFrame* g_VMCurrentFrame = nullptr;
int32_t g_VMArgumentCount = 0;
RValue* g_VMArgumentBase = nullptr;
uint32_t g_VMBranchCount = 0;
// From 1, so that a run never checked (0) is checked on its first pass.
std::atomic<uint64_t> g_VMCodeChanges{1};
uint32_t g_VMDebugInstructionCount = 0;
RefDynamicArrayOfRValue* g_VMCurrentArray = nullptr;
RefDynamicArrayOfRValue* g_VMSavedArray = nullptr;
uint8_t* g_VMBuiltinArgumentsEnd = nullptr;
VMExceptionState g_VMException;
RValue** g_VMCells = nullptr;
int32_t g_VMCellTop = 0;
bool g_VMReferenceDispatch = false;

int32_t g_VMCellCapacity = 0;

int32_t VM_GrowCells(int32_t count) {
  const int32_t base = g_VMCellTop;
  if (base + count > g_VMCellCapacity) {
    int32_t capacity = g_VMCellCapacity ? g_VMCellCapacity : 256;
    while (capacity < base + count) capacity *= 2;
    g_VMCells = static_cast<RValue**>(
        MemoryManager_Realloc(g_VMCells, uint32_t(capacity) * sizeof(RValue*), __FILE__, __LINE__));
    g_VMCellCapacity = capacity;
  }
  memset(static_cast<void*>(g_VMCells + base), 0, size_t(count) * sizeof(RValue*));
  g_VMCellTop = base + count;
  return base;
}

const char* (*g_VMGameString)(int32_t) = nullptr;
const char* (*g_VMDebugString)(int32_t) = nullptr;
const char* (*g_VMCodeSource)(CCode*) = nullptr;
bool g_VMStructRuntime = false;
bool g_VMTrace = false;
bool g_VMBadRefsIgnore = false;
void (*g_VMPumpMessages)() = nullptr;
VMDebuggerHooks g_VMDebuggerHooks;
VMStepRequest g_VMStep;

const VMHandler g_VMHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop,  DoDup,     DoConv,
    DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,  DoAnd,     DoOr,
    DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,  DoB,       DoBT,
    DoBF,   DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit, DoPopNull, DoPopNull,
};

int VM_DataTypeSize(uint32_t type) {
  switch (type & 0xF) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      return 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      return 4;
    case VM_TYPE_VARIABLE:
      return int(sizeof(RValue));
    case VM_TYPE_STRING:
      return int(sizeof(RefString*));
    default:
      return 0;
  }
}

// ---- Stack blocks -------------------------------------------------------------------

namespace {

CBucketInterpreterStack& StackPool() {
  static CBucketInterpreterStack pool;
  return pool;
}

uint8_t* TakeBlock() {
  return static_cast<uint8_t*>(StackPool().Alloc(false));
}

void ReturnBlock(uint8_t* block) {
  if (!StackPool().Free(block)) MemoryManager_Free(block);
}

// ---- Index cache: byte-code pointer -> prepared tables ------------------------------

// Keyed by the byte-code pointer itself: two buffers on different code never share an
// entry, whatever their hashes.
struct ByteCodeKey {
  static uint32_t Hash(const uint8_t* p) { return uint32_t(reinterpret_cast<uintptr_t>(p) + 1); }
  static bool Equal(const uint8_t* a, const uint8_t* b) { return a == b; }
};
struct CacheEntry {
  VMBuffer* owner;
  VMIndex* index;
};
using IndexCache = CHashMap<const uint8_t*, CacheEntry, ByteCodeKey>;

IndexCache& Cache() {
  static IndexCache cache(8);
  return cache;
}

// The bytes an instruction takes off the stack before it pushes anything: checked
// against the frame's stack so that damaged code cannot read past what was pushed.
int32_t PoppedBytes(uint32_t word, const uint8_t* operand) {
  const uint32_t opcode = word >> 24;
  const int32_t s1 = VM_DataTypeSize(VM_Type1(word)), s2 = VM_DataTypeSize(VM_Type2(word));
  auto refParts = [&](bool push) {
    if (!(word & 0x40000000u)) {
      const int32_t code = VM_Low16(word);
      return code == -9 ? 16 : code == -10 ? 32 : 0;
    }
    const uint32_t ref = uint32_t(VM_Int32At(operand));
    int32_t n = 0;
    if (!(ref & (1u << 31)) || (push && (ref & (1u << 28)))) n += 4;
    int32_t code = VM_Low16(word);
    if (!(ref & (1u << 29))) {
      n += 4;
      code = 0;
    }
    if (code == -9) n += 16;
    if (code == -10) n += 32;
    return n;
  };
  switch (opcode & 0x1F) {
    case 0:  // push
      return VM_Type1(word) == VM_TYPE_VARIABLE ? refParts(true) : 0;
    case 5:  // pop
      if (VM_Type1(word) == VM_TYPE_IMMEDIATE) return s2 + 4 * int32_t(int8_t(word & 0xFF));
      return refParts(false) +
             (VM_Type2(word) == VM_TYPE_DELETE || VM_Type2(word) == VM_TYPE_UNDEFINED ? 0 : s2);
    case 6:  // dup
      if (word & 0x8000) {
        const uint32_t type = (word >> 16) & 0xFF;
        const int32_t unit = type == VM_TYPE_INT32 ? 4 : type == VM_TYPE_VARIABLE ? 16 : 0;
        return unit * int32_t((word & 0x7FF) + ((word >> 11) & 0xF));
      }
      return VM_DataTypeSize((word >> 16) & 0xFF) * int32_t((word & 0x7FFF) + 1);
    case 7:
    case 17:
    case 18:
    case 28:
    case 30:
      return s1;
    case 23:
    case 24:
      return 4;
    case 25:
      return 16 * int32_t(word & 0xFFFF) + (VM_Type1(word) == VM_TYPE_VARIABLE ? 32 : 0);
    case 26:
      return (word & 0x800000u) ? 16 : 4;
    case 27:
      return 3 * int32_t(sizeof(intptr_t));
    case 31:
      if (opcode != VM_OP_BREAK) return s1;
      switch (word & 0xFFFF) {
        case VM_BREAK_SETOWNER:
        case VM_BREAK_CHKINDEX:
          return 4;
        case VM_BREAK_PUSHAC:
        case VM_BREAK_PUSHAF:
          return 20;
        case VM_BREAK_POPAF:
          return 36;
        default:
          return 0;
      }
    default:
      if ((opcode & 0x1F) >= 8 && (opcode & 0x1F) <= 21) return s1 + s2;
      return 0;
  }
}

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand) {
  const uint32_t handler = (word >> 24) & 0x1F;
  const bool inlineOperand = (word & 0x40000000u) != 0;
  if (handler == 5 && inlineOperand && VM_Type1(word) == 5 && VM_Type2(word) == 5 &&
      VM_Low16(word) == -7)
    return VM_PopLocalFast;
  if (handler == 7 && ((word >> 8) & 0xF) == 0 && VM_Type1(word) == 2 && VM_Type2(word) == 5)
    return VM_ConvIntToVarFast;
  if (handler == 25 && inlineOperand && VM_Type1(word) == 2) {
    const int32_t index = VM_Int32At(operand);
    if (index < 100000) return VM_CallBuiltinFast;
    if (index >= 500000 || index == 499999) return DoCall;
    return VM_CallScriptFast;
  }
  return g_VMHandlers[handler];
}

}  // namespace

VMIndex* VM_PrepareIndexFor(VMBuffer* buffer) {
  if (buffer->jumpTable) return static_cast<VMIndex*>(buffer->jumpTable);
  if (CacheEntry* shared = Cache().Find(buffer->byteCode)) return shared->index;
  const int32_t size = buffer->size > 0 ? buffer->size : 0;
  const int32_t words = size / 4;
  int32_t count = 0;
  for (int32_t pc = 0; pc + 4 <= size;) {
    const uint32_t word = uint32_t(VM_Int32At(buffer->byteCode + pc));
    pc += 4 + VM_InlineOperandSize(word);
    ++count;
  }
  // One block: the record, the prepared instructions, the handlers (plus a spare), the
  // instruction numbers (plus one past the end), so that the code object's buffer frees
  // it with one call.
  const uint32_t bytes =
      uint32_t(sizeof(VMIndex) + sizeof(VMOp) * (count + 1) + sizeof(VMHandler) * (count + 1) +
               sizeof(int32_t) * (words + 1) + sizeof(int32_t) * (count + 1));
  static_assert(sizeof(VMIndex) % alignof(VMOp) == 0, "the prepared instructions follow aligned");
  auto* raw = static_cast<uint8_t*>(
      MemoryManager_AllocAligned(bytes, alignof(VMOp), __FILE__, __LINE__, true));
  auto* index = reinterpret_cast<VMIndex*>(raw);
  uint8_t* at = raw + sizeof(VMIndex);
  index->ops = reinterpret_cast<VMOp*>(at);
  at += sizeof(VMOp) * (count + 1);
  index->handlers = reinterpret_cast<VMHandler*>(at);
  at += sizeof(VMHandler) * (count + 1);
  index->numbers = reinterpret_cast<int32_t*>(at);
  index->pops = index->numbers + words + 1;
  index->count = count;
  index->words = words;
  index->localSlots = 0;
  for (int32_t i = 0; i <= words; ++i) index->numbers[i] = -1;
  int32_t n = 0;
  for (int32_t pc = 0; pc + 4 <= size; ++n) {
    const uint32_t word = uint32_t(VM_Int32At(buffer->byteCode + pc));
    const int32_t operandSize = VM_InlineOperandSize(word);
    index->numbers[pc / 4] = n;
    // An operand cut off by the end of the code is never read: the loop stops first.
    const bool whole = pc + 4 + operandSize <= size;
    index->handlers[n] = whole ? ChooseHandler(word, buffer->byteCode + pc + 4) : DoIllegal;
    index->pops[n] = whole ? PoppedBytes(word, buffer->byteCode + pc + 4) : 0;
    pc += 4 + operandSize;
  }
  index->handlers[count] = DoIllegal;
  index->pops[count] = 0;
  index->numbers[words] = count;
  VM_PrepareOps(index, buffer->byteCode, size);
  buffer->jumpTable = index;
  // A cached index must leave the cache with its buffer, or a later buffer allocated at
  // the same address would find the freed one; the hook is set by whoever first fills
  // the cache, not only by a full interpreter start.
  g_VMBufferFreeIndex = VMBuffer_FreeIndex;
  Cache().Insert(buffer->byteCode, CacheEntry{buffer, index});
  return index;
}

void VMBuffer_PrepareIndex(VMBuffer* buffer) {
  if (buffer) VM_PrepareIndexFor(buffer);
}

void VMBuffer_FreeIndex(VMBuffer* buffer) {
  if (!buffer || !buffer->jumpTable) return;
  const int32_t slot = Cache().FindSlot(buffer->byteCode);
  if (slot >= 0 && Cache().entries[slot].value.owner == buffer) Cache().DeleteSlot(slot);
  MemoryManager_Free(buffer->jumpTable);
  buffer->jumpTable = nullptr;
}

// ---- Frame helpers ------------------------------------------------------------------

const char* VM_FrameName(const VMExecFrame* frame) {
  const CCode* code = frame ? frame->code : nullptr;
  if (!code) return "";
  return code->name ? code->name : (code->codeName ? code->codeName : "");
}

const char* VM_FrameSource(const VMExecFrame* frame) {
  return frame && frame->code && g_VMCodeSource ? g_VMCodeSource(frame->code) : nullptr;
}

VMBuffer* VM_FrameDebugBuffer(const VMExecFrame* frame) {
  return frame && frame->code ? frame->code->debugBuffer : nullptr;
}

void VM_StopFrame(VMExecFrame* frame) {
  if (!frame) return;
  frame->stopped = true;
  frame->pc = frame->end;
  frame->callDepth = 0;
  frame->instructionNumber = frame->index ? frame->index->count : 0;
}

namespace {

// Bytes of a slot of the kind at `at`: a with-block state says its own size by its top
// word (0: three words, -1: five with a heap list, else four); -1 for a slot that may or
// may not be there.
int32_t SlotBytes(VMSlotKind kind, const uint8_t* at, const uint8_t* end) {
  switch (kind) {
    case VM_SLOT_PLAIN4:
      return 4;
    case VM_SLOT_PLAIN8:
      return 8;
    case VM_SLOT_STRING:
      return int32_t(sizeof(RefString*));
    case VM_SLOT_VALUE:
      return int32_t(sizeof(RValue));
    case VM_SLOT_WITH: {
      if (end - at < ptrdiff_t(sizeof(intptr_t))) return -1;
      intptr_t top;
      memcpy(&top, at, sizeof(top));
      return int32_t(sizeof(intptr_t)) * (top == 0 ? 3 : top == -1 ? 5 : 4);
    }
    default:
      return -1;
  }
}

// Where each slot of `kinds` (bottom first) starts when the top one starts at `top` and
// the bottom one ends at `end`; a with-block state's size is read from it. A state that
// some paths have and others not is taken to be there or not as the bytes fill the level
// exactly; `present` tells which. False unless exactly one such reading fills it (the
// stack as it is always does; a second one leaves nothing certain).
bool SlotStarts(const std::vector<VMSlotKind>& kinds, uint8_t* top, uint8_t* end,
                std::vector<uint8_t*>* starts, std::vector<bool>* present) {
  starts->assign(kinds.size(), nullptr);
  present->assign(kinds.size(), true);
  std::vector<uint8_t*> tryStarts(kinds.size());
  std::vector<bool> tryPresent(kinds.size());
  int fits = 0, steps = 0;
  // Slots i - 1 down to 0 from `at`; each state that may be there is tried both ways.
  auto fill = [&](auto& self, size_t i, uint8_t* at) -> void {
    for (; i > 0; --i) {
      if (fits > 1 || ++steps > 65536) {
        fits = 2;  // too many readings to tell apart
        return;
      }
      const VMSlotKind kind = kinds[i - 1];
      tryStarts[i - 1] = at;
      tryPresent[i - 1] = true;
      if (kind == VM_SLOT_MAYBE_WITH) {
        tryPresent[i - 1] = false;
        self(self, i - 1, at);
        tryPresent[i - 1] = true;
      }
      const int32_t bytes = SlotBytes(kind == VM_SLOT_MAYBE_WITH ? VM_SLOT_WITH : kind, at, end);
      if (bytes < 0 || end - at < bytes) return;
      at += bytes;
    }
    if (at == end && ++fits == 1) {
      *starts = tryStarts;
      *present = tryPresent;
    }
  };
  fill(fill, kinds.size(), top);
  return fits == 1;
}

// Releases what the running level of the frame holds on its stack, `top` being the
// stack pointer on entry to the instruction at `pc`: by the slot kinds the check of the
// code fixes there, below the operands the instruction takes (its routine owns them),
// and above `keep` when it is given (the slots from there down stay). The value stack
// itself says nothing of its kinds, so nothing is released unless they fill the level's
// stack exactly.
void ReleaseLevel(VMExecFrame* frame, uint8_t* top, int32_t pc, uint8_t* keep = nullptr) {
  uint8_t* const end = reinterpret_cast<uint8_t*>(frame->header);
  const VMBuffer* buffer = frame->code ? frame->code->byteCode : nullptr;
  if (!buffer || !buffer->byteCode || !top) return;
  if (top < frame->block || top > end) return;
  std::vector<VMSlotKind> kinds;
  int32_t taken = 0;
  const int32_t start = int32_t(frame->code->extraWord);
  if (!VM_StackKindsAt(buffer->byteCode, buffer->size, start > 0 ? start : 0, pc, &kinds, &taken) ||
      taken < 0 || size_t(taken) > kinds.size())
    return;
  std::vector<uint8_t*> starts;
  std::vector<bool> present;
  if (!SlotStarts(kinds, top, end, &starts, &present)) return;
  if (keep && keep != end && std::find(starts.begin(), starts.end(), keep) == starts.end()) return;
  for (size_t i = kinds.size() - size_t(taken); i-- > 0;) {
    uint8_t* slot = starts[i];
    if (keep && slot >= keep) break;
    if (!present[i]) continue;
    if (kinds[i] == VM_SLOT_STRING) {
      RefString* record;
      memcpy(&record, slot, sizeof(record));
      if (record) record->DecRef();
      memset(slot, 0, sizeof(record));
    } else if (kinds[i] == VM_SLOT_VALUE) {
      VM_ReleaseSlot(VMSlot(slot));
    } else if (kinds[i] == VM_SLOT_WITH || kinds[i] == VM_SLOT_MAYBE_WITH) {
      intptr_t word;
      memcpy(&word, slot, sizeof(word));
      if (word == -1) {
        // The heap list of a with-block over several instances.
        memcpy(&word, slot + 2 * sizeof(intptr_t), sizeof(word));
        MemoryManager_Free(reinterpret_cast<void*>(word));
        memset(slot, 0, sizeof(intptr_t));
      }
    }
  }
}

}  // namespace

void VM_ReleaseStackOnFault(VMExecFrame* frame) {
  if (!frame || frame->stackReleased) return;
  frame->stackReleased = true;
  // The faulting instruction's level, then each caller's at the call it is in.
  ReleaseLevel(frame, frame->opSp, frame->currentOffset);
  while (frame->callDepth > 0) {
    uint8_t* callerTop = VM_ReturnFromScript(nullptr, frame);
    const VMIndex* index = frame->index;
    const int32_t n = frame->pc / 4 <= index->words ? index->numbers[frame->pc / 4] : -1;
    if (n <= 0) continue;
    const VMOp& call = index->ops[n - 1];
    if (((call.word >> 24) & 0x1F) != 25 || call.next != frame->pc) continue;
    ReleaseLevel(frame, callerTop - call.pops, call.at);
  }
}

void VM_ReleaseStackAtEnd(VMExecFrame* frame, uint8_t* sp) {
  if (!frame || frame->stackReleased || frame->callDepth != 0) return;
  uint8_t* const end = reinterpret_cast<uint8_t*>(frame->header);
  if (!sp || sp >= end) return;
  frame->stackReleased = true;
  if (!frame->stopped) {
    // Ran off its end: what every path leaves there.
    ReleaseLevel(frame, sp, frame->end);
    return;
  }
  const int32_t at = frame->currentOffset;
  if (at < 0 || at + 4 > frame->end) return;
  const uint32_t opcode = uint32_t(VM_Int32At(frame->byteCode + at)) >> 24;
  // The value a ret returns was handed out, or is still on top.
  if (opcode == VM_OP_RET && sp + sizeof(RValue) <= end) VM_ReleaseSlot(VMSlot(sp));
  ReleaseLevel(frame, frame->opSp, at);
}

void VM_AbortFrame(VMExecFrame* frame) {
  if (!frame) return;
  VM_ReleaseStackOnFault(frame);
  while (frame->callDepth > 0) VM_ReturnFromScript(nullptr, frame);
  frame->resultReady = false;
  VM_StopFrame(frame);
}

void VM_Jump(VMExecFrame* frame, int32_t pc) {
  if (pc < 0 || pc > frame->end || (pc & 3) || !frame->index) {
    VM_FatalError(frame, "Branch target %d outside the code (size %d)", pc, frame->end);
    VM_StopFrame(frame);
    return;
  }
  const int32_t n = frame->index->numbers[pc / 4];
  if (n < 0) {
    VM_FatalError(frame, "Branch target %d is not an instruction", pc);
    VM_StopFrame(frame);
    return;
  }
  frame->pc = pc;
  frame->instructionNumber = n;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMExecFrame* frame) {
  if (sp >= frame->block + 1024) return sp;
  // Deep recursion takes no branch: a bounded run pays for the copy instead.
  if (g_VMRunBudget.armed) VM_RunBudgetSpend(1 + uint32_t(frame->blockSize >> 16));
  const int32_t newSize = frame->blockSize + kVMGrowStep;
  auto* grown =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint32_t(newSize), __FILE__, __LINE__, true));
  memcpy(grown + kVMGrowStep, frame->block, size_t(frame->blockSize));
  const ptrdiff_t delta = (grown + kVMGrowStep) - frame->block;
  uint8_t* old = frame->block;
  frame->block = grown;
  frame->blockSize = newSize;
  frame->header =
      reinterpret_cast<VMFrameHeader*>(reinterpret_cast<uint8_t*>(frame->header) + delta);
  frame->argumentBase =
      reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->argumentBase) + delta);
  if (g_VMCurrentFrame == frame) g_VMArgumentBase = frame->argumentBase;
  ReturnBlock(old);
  return sp + delta;
}

void VM_CopyToSlot(RValue* slot, const RValue* value) {
  slot->kind = KIND_UNDEFINED;
  slot->flags = 0;
  slot->v64 = 0;
  RValue_CopyInto(slot, value);
  const uint32_t kind = slot->Kind();
  if (kind == KIND_ARRAY && slot->arr) {
    Array_StampOwner(slot->arr);
  } else if (kind == KIND_OBJECT && slot->obj) {
    GC_WriteBarrierFromRoot(slot->obj);
  }
}

void VM_ReleaseSlot(RValue* slot) {
  RValue_Free(slot);
  slot->kind = KIND_UNDEFINED;
  slot->flags = 0;
  slot->v64 = 0;
}

void VM_ReleaseArguments(RValue* arguments, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!VM_PlainKind(arguments[i].Kind())) VM_ReleaseSlot(arguments + i);
}

void VM_ReleaseSlots(uint8_t* at, int32_t count) {
  for (int32_t i = 0; i < count; ++i) VM_ReleaseSlot(VMSlot(at + size_t(i) * sizeof(RValue)));
}

uint8_t* VM_PopAsValue(RValue* out, uint32_t type, uint8_t* sp) {
  out->flags = 0;
  out->v64 = 0;
  out->kind = KIND_UNDEFINED;
  if (type == VM_TYPE_VARIABLE) {
    memcpy(static_cast<void*>(out), sp, sizeof(RValue));
    return sp + sizeof(RValue);
  }
  if (type > VM_TYPE_STRING) return sp;
  uint8_t* next = VM_PopTypedValue(out, int(type), sp);
  if (type == VM_TYPE_INT32) {
    out->kind = KIND_INT32;
    out->v64 = 0;
    out->v32 = VM_Int32At(sp);
  } else if (type == VM_TYPE_INT64) {
    out->kind = KIND_INT64;
    memcpy(&out->v64, sp, 8);
  } else if (type == VM_TYPE_BOOL) {
    out->kind = KIND_BOOL;
    out->val = VM_Int32At(sp) != 0 ? 1.0 : 0.0;
  } else if (type == VM_TYPE_STRING && !out->str) {
    // A null string reference stands for the empty text.
    RValue_SetString(out, "");
  }
  return next;
}

VXObjectBase* VM_NewLocals(CCode* code) {
  const int32_t count = code && code->byteCode ? code->byteCode->localCount : 0;
  return VM_CreateLocalsObject(count > 0 ? count : 0);
}

namespace {

// Variable 0 of a frame's locals holds the arguments object when the struct runtime is on
// (a null object when there is none).
void SetArgumentsCell(VXObjectBase* locals, VXObjectBase* argumentsObject) {
  GC_PushRoot(locals);
  RValue* cell = locals->GetValueCell(0);
  if (cell) {
    RValue_Free(cell);
    cell->kind = KIND_OBJECT;
    cell->flags = 0;
    cell->obj = argumentsObject;
    if (argumentsObject) GC_WriteBarrierFromRoot(argumentsObject);
  }
  GC_PopRoots(1);
}

}  // namespace

void VM_MakePendingLocals(VMExecFrame* frame) {
  const bool argumentsCell = frame->pendingArgumentsCell;
  frame->localsPending = false;
  frame->pendingArgumentsCell = false;
  frame->locals = VM_NewLocals(frame->code);
  frame->localsGiven = 0;
  if (argumentsCell && frame->locals) SetArgumentsCell(frame->locals, nullptr);
}

void VM_FreeLocals(VXObjectBase* locals) {
  if (!locals) return;
  // Freed here, not by the collector: it must leave the collector's slot table, or a
  // later sweep would free it a second time once it has been reused.
  if (locals->slotIndex >= 0) GC_ForgetObject(locals);
  locals->Free(true);
  if (VXObject_IsRecycledKind(locals->objectKind)) {
    VXObject_Recycle(locals);
  } else {
    delete locals;
  }
}

void VM_ThrowReferenceError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Call(g_ObjectRuntimeHooks.ThrowReferenceError, text);
  VM_ThrowErrorText(text);
}

void VM_ThrowTypeError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Call(g_ObjectRuntimeHooks.ThrowTypeError, text);
  VM_ThrowErrorText(text);
}

uint8_t* DoIllegal(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  VM_FatalError(frame, "Illegal instruction %08x at %d", word, frame->currentOffset);
  VM_StopFrame(frame);
  return sp;
}

// ---- Exceptions ---------------------------------------------------------------------

namespace {

bool AnyTryHandler() {
  for (VMExecFrame* f = g_VMCurrentFrame; f; f = f->previous) {
    VMFrameHeader* h = f->header;
    while (h && h->marker == kVMHeaderMarker) {
      for (VMTryRecord* r = h->tryRecord; r; r = r->previous)
        if (r->catchOffset != -1 || r->finallyOffset != -1) return true;
      if (!h->caller.code || h->callerDistance == 0) break;
      h = reinterpret_cast<VMFrameHeader*>(VM_AboveHeader(h, h->callerDistance));
    }
  }
  return false;
}

void FreeTryRecords(VMFrameHeader* header) {
  while (header->tryRecord) {
    VMTryRecord* r = header->tryRecord;
    header->tryRecord = r->previous;
    delete r;
  }
}

// Where the handler's frame stood when the exception left it (the stack pointer as an
// offset back from the block's end, and the instruction), so that resuming at the catch
// releases what the try body left above the record's stack position.
bool g_catchLeft = false;
int32_t g_catchTop = 0;
int32_t g_catchPc = 0;

// Leaves the running level of a frame for its caller, giving back what the level held;
// the frame's instruction and stack pointer become those of the caller's call, so that
// a later release goes by them (a null stack pointer when the call is not found).
void LeaveLevel(VMExecFrame* f) {
  ReleaseLevel(f, f->opSp, f->currentOffset);
  uint8_t* callerTop = VM_ReturnFromScript(nullptr, f);
  const VMIndex* index = f->index;
  const int32_t n = f->pc / 4 <= index->words ? index->numbers[f->pc / 4] : -1;
  f->opSp = nullptr;
  if (n <= 0) return;
  const VMOp& call = index->ops[n - 1];
  if (((call.word >> 24) & 0x1F) != 25 || call.next != f->pc) return;
  f->opSp = callerTop - call.pops;
  f->currentOffset = call.at;
}

// The handler search: leaves nested calls of each frame until one has a try record, and
// takes it when it has a catch or finally offset. What the levels left held is given
// back, and so is the stack of each frame above the handler's (their loops end).
bool DispatchException() {
  VMExecFrame* handler = nullptr;
  for (VMExecFrame* f = g_VMCurrentFrame; f; f = f->previous) {
    if (!f->header) continue;
    if (f->header->marker != kVMHeaderMarker) {
      VM_ThrowErrorText("Interpreter stack is corrupt: frame header without its marker");
    }
    while (f->callDepth > 0 && !f->header->tryRecord) LeaveLevel(f);
    g_VMException.unwinding = true;
    VMTryRecord* r = f->header->tryRecord;
    if (r && (r->catchOffset != -1 || r->finallyOffset != -1)) {
      handler = f;
      break;
    }
  }
  if (!handler) {
    g_VMException.unwinding = false;
    return false;
  }
  for (VMExecFrame* f = g_VMCurrentFrame; f != handler; f = f->previous) VM_ReleaseStackOnFault(f);
  VMExecFrame* f = handler;
  g_catchLeft = f->opSp != nullptr;
  g_catchTop = f->opSp ? VM_OffsetFromEnd(f, f->opSp) : 0;
  g_catchPc = f->currentOffset;
  VMTryRecord* r = f->header->tryRecord;
  const int32_t target = r->catchOffset != -1 ? r->catchOffset : r->finallyOffset;
  VM_Jump(f, target);
  g_VMException.target = f;
  g_VMException.savedStack = VM_FromEnd(f, r->stackPosition);
  g_VMException.savedArgumentCount = r->argumentCount;
  g_VMException.savedArgumentBase = reinterpret_cast<RValue*>(VM_FromEnd(f, r->argumentBase));
  return true;
}

}  // namespace

void VM_ThrowInInterpreter(const RValue& value) {
  g_VMException.value = value;
  g_VMException.pending = true;
  if (DispatchException()) return;
  g_VMException.pending = false;
  RValue_Free(&g_VMException.value);
  std::string text;
  if (value.Kind() == KIND_STRING) {
    text = RValue_GetStringOrEmpty(&value);
  } else if (value.Kind() != KIND_UNDEFINED && value.Kind() != KIND_UNSET) {
    StringBuilder sb;
    sb.AppendValue(value);
    text = sb.CStr();
  } else {
    text = "undefined";
  }
  std::string callstack = "NO CALLSTACK";
  if (value.Kind() == KIND_OBJECT && value.obj && value.obj->HasOwnVariable("callstack")) {
    RValue* cell = value.obj->FindValueByName("callstack");
    if (cell && cell->Kind() == KIND_STRING) callstack = RValue_GetStringOrEmpty(cell);
  }
  VM_ThrowError("Unable to find a handler for exception %s\n%s\n", text.c_str(), callstack.c_str());
}

namespace {

// Puts the exception value where the catch code expects it.
uint8_t* ResumeAtCatch(VMExecFrame* frame) {
  // What the try body left above the record's stack position goes (the instruction that
  // raised gave back its own operands).
  if (g_catchLeft)
    ReleaseLevel(frame, VM_FromEnd(frame, g_catchTop), g_catchPc, g_VMException.savedStack);
  g_catchLeft = false;
  uint8_t* sp = g_VMException.savedStack - sizeof(RValue);
  memcpy(sp, static_cast<void*>(&g_VMException.value), sizeof(RValue));
  g_VMException.value.kind = KIND_UNDEFINED;
  g_VMException.value.v64 = 0;
  g_VMException.value.flags = 0;
  frame->argumentCount = g_VMException.savedArgumentCount;
  frame->argumentBase = g_VMException.savedArgumentBase;
  g_VMArgumentCount = frame->argumentCount;
  g_VMArgumentBase = frame->argumentBase;
  g_VMException.unwinding = false;
  g_VMException.target = nullptr;
  return sp;
}

// Handles a script exception caught by a loop: true when the loop goes on (the handler
// is in this frame, with sp set to resume there), false when it must end.
bool CatchIntoFrame(const VXKVLException& e, VMExecFrame* frame, uint8_t** sp) {
  if (!AnyTryHandler()) return false;
  // A catch resumes earlier code without a branch: it spends a bounded run's step.
  if (g_VMRunBudget.armed) VM_RunBudgetSpend(1);
  g_VMCurrentFrame = frame;
  VM_ThrowInInterpreter(e.value);
  if (g_VMException.unwinding && g_VMException.target == frame) {
    *sp = ResumeAtCatch(frame);
    return true;
  }
  return !g_VMException.unwinding;
}

// ---- Loops ----------------------------------------------------------------------------

inline uint8_t* Dispatch(VMHandler handler, uint32_t word, uint8_t* sp, VMExecFrame* frame,
                         int32_t pops) {
  const int32_t at = frame->pc;
  frame->currentOffset = at;
  frame->opSp = sp;
  frame->pc = at + 4 + VM_InlineOperandSize(word);
  if (frame->pc > frame->end) {
    VM_FatalError(frame, "Instruction at %d runs past the end of the code", at);
    VM_StopFrame(frame);
    return sp;
  }
  uint8_t* operand = frame->byteCode + at + 4;
  if (pops < 0) pops = PoppedBytes(word, operand);
  if (sp + pops > reinterpret_cast<uint8_t*>(frame->header)) {
    VM_FatalError(frame, "Interpreter stack underflow at %d (%08x)", at, word);
    VM_AbortFrame(frame);
    return reinterpret_cast<uint8_t*>(frame->header);
  }
  return handler(word, sp, operand, frame);
}

// The stack must keep its header marker and stay inside the block; damaged code ends
// in the fatal-error path rather than reading beyond it.
inline bool StackSound(VMExecFrame* frame, uint8_t* sp) {
  return sp >= frame->block && sp <= reinterpret_cast<uint8_t*>(frame->header);
}

std::chrono::steady_clock::time_point g_lastDebugTick;

int TotalCallDepth(VMExecFrame* frame) {
  int depth = 0;
  for (VMExecFrame* f = frame; f; f = f->previous) depth += 1 + f->callDepth;
  return depth;
}

// The debugger's side of each instruction: the keep-alive tick and step requests. True
// when this instruction is to be dispatched as a breakpoint.
bool DebugStopDue(VMExecFrame* frame) {
  if (!g_VMDebuggerHooks.IsConnected || !g_VMDebuggerHooks.IsConnected()) return false;
  if (!g_VMDebuggerHooks.GameRunning || g_VMDebuggerHooks.GameRunning()) {
    if (++g_VMDebugInstructionCount > 20000) {
      g_VMDebugInstructionCount = 0;
      const auto now = std::chrono::steady_clock::now();
      if (now - g_lastDebugTick > std::chrono::microseconds(500000)) {
        g_lastDebugTick = now;
        Call(g_VMDebuggerHooks.Tick);
      }
    }
  }
  bool stop = g_VMStep.breakNow;
  // A step stops at a new line or a new code; the line comes from the code's debug
  // record and source text, -1 without them, so a code without them still stops a step
  // into it at its first instruction.
  if (!stop && g_VMStep.mode >= 0 && frame->code) {
    const char* source = VM_FrameSource(frame);
    const int line = source ? VMDebugInfo_GetSourceLine(
                                  VMDebugInfo_FindLineEntry(VM_FrameDebugBuffer(frame), frame->pc),
                                  source, nullptr)
                            : -1;
    const bool codeDiffers = frame->code != g_VMStep.lastCode;
    if (codeDiffers || line != g_VMStep.lastLine) {
      const int depth = TotalCallDepth(frame);
      if (g_VMStep.mode == 0)
        stop = true;
      else if (g_VMStep.mode == 2)
        stop = depth <= g_VMStep.depth && codeDiffers;
      else
        stop = depth <= g_VMStep.depth;
      if (stop) {
        g_VMStep.lastCode = frame->code;
        g_VMStep.lastLine = line;
        g_VMStep.depth = depth;
      }
    }
  }
  if (!stop) return false;
  g_VMStep.breakNow = false;
  g_VMStep.mode = -1;
  return true;
}

enum class LoopEnd { kDone, kOuterCatch };

LoopEnd RunFast(VMExecFrame* frame, uint8_t*& sp);

LoopEnd RunLoop(VMExecFrame* frame, uint8_t*& sp, bool debug) {
  if (!debug && !g_VMReferenceDispatch) return RunFast(frame, sp);
  for (;;) {
    try {
      for (;;) {
        while (frame->pc < frame->end) {
          const uint32_t word = uint32_t(VM_Int32At(frame->byteCode + frame->pc));
          uint32_t dispatched = word;
          if (debug) {
            g_VMCurrentFrame = frame;
            if (DebugStopDue(frame)) dispatched = 0xFF0F0000u;
          }
          VMHandler handler;
          int32_t pops = -1;
          if (debug) {
            handler = g_VMHandlers[(dispatched >> 24) & 0x1F];
          } else {
            const int32_t n = frame->index->numbers[frame->pc / 4];
            // An armed breakpoint replaced the word after the tables were made.
            handler = (word >> 24) == VM_OP_BREAK ? g_VMHandlers[31]
                      : n >= 0                    ? frame->index->handlers[n]
                                                  : DoIllegal;
            if (n >= 0 && (word >> 24) != VM_OP_BREAK) pops = frame->index->pops[n];
          }
          sp = Dispatch(handler, dispatched, sp, frame, pops);
          if (debug) g_VMCurrentFrame = frame;
          if (!StackSound(frame, sp)) {
            VM_FatalError(frame, "Interpreter stack out of bounds at %d", frame->currentOffset);
            VM_StopFrame(frame);
            sp = reinterpret_cast<uint8_t*>(frame->header);
          }
          if (g_VMException.unwinding) {
            if (g_VMException.target == frame) {
              sp = ResumeAtCatch(frame);
            } else {
              return LoopEnd::kOuterCatch;
            }
          }
        }
        if (frame->callDepth > 0) {
          // A nested script that runs off its end returns the number 0.
          sp = VM_ReturnFromScript(sp, frame);
          sp -= sizeof(RValue);
          VM_PutValue(sp, KIND_NUMBER, 0.0);
          continue;
        }
        return LoopEnd::kDone;
      }
    } catch (const VXKVLException& e) {
      if (!CatchIntoFrame(e, frame, &sp)) {
        if (g_VMException.unwinding) return LoopEnd::kOuterCatch;
        throw;
      }
    }
  }
}

// The checks after an instruction's routine: the stack still inside its block, and a
// catch that the routine made pending. False when the loop must end for an outer frame.
inline uint8_t* AfterRoutine(VMExecFrame* frame, uint8_t* sp, bool* outer) {
  if (!StackSound(frame, sp)) {
    VM_FatalError(frame, "Interpreter stack out of bounds at %d", frame->currentOffset);
    VM_StopFrame(frame);
    sp = reinterpret_cast<uint8_t*>(frame->header);
  }
  if (g_VMException.unwinding) {
    if (g_VMException.target != frame) {
      *outer = true;
      return sp;
    }
    sp = ResumeAtCatch(frame);
  }
  return sp;
}

// The loop over the prepared instructions. The common instructions are done here on
// their decoded operands; every other instruction, and a common one whose values are not
// of the kinds done here, goes to its routine exactly as the reference loop would. The
// frame's fields these instructions need are held in locals between routines (the stack
// is written through byte pointers, which would make the compiler reload them after every
// store); the frame is brought up to date before anything that reads it. Each kind ends
// by dispatching the next instruction itself (one indirect jump per kind, each predicted
// on its own). Runs until the code ends or a catch belongs to an outer frame; errors pass
// out (the stack pointer they leave behind is not used: a catch sets its own).
LoopEnd RunPrepared(VMExecFrame* frame, uint8_t*& stackPointer) {
  static void* const kKinds[] = {&&kind_generic,
                                 &&kind_push_local,
                                 &&kind_push_arg,
                                 &&kind_push4,
                                 &&kind_push8,
                                 &&kind_conv_iv,
                                 &&kind_pop_local,
                                 &&kind_add_vv,
                                 &&kind_sub_vv,
                                 &&kind_mul_vv,
                                 &&kind_set_vv,
                                 &&kind_b,
                                 &&kind_bt,
                                 &&kind_bf,
                                 &&kind_popz_v,
                                 &&kind_push_num,
                                 &&kind_cmp_const_branch,
                                 &&kind_arith_const,
                                 &&kind_arith_pair,
                                 &&kind_call_script,
                                 &&kind_ret_v,
                                 &&kind_cmp_const_branch_arg,
                                 &&kind_arith_const_arg,
                                 &&kind_set_nv,
                                 &&kind_arith_nv,
                                 &&kind_cmp_pair_branch,
                                 &&kind_edge};
  static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == VMF_EDGE + 1, "one label per kind");
  // Code that ends before its prepared tables do (a buffer sharing another's tables) goes
  // through the end check on every instruction, each run as its instructions one by one.
#define KV_CHECKED4 &&check_end, &&check_end, &&check_end, &&check_end
  static void* const kKindsChecked[] = {KV_CHECKED4, KV_CHECKED4, KV_CHECKED4, KV_CHECKED4,
                                        KV_CHECKED4, KV_CHECKED4, KV_CHECKED4};
#undef KV_CHECKED4
  static_assert(sizeof(kKindsChecked) / sizeof(kKindsChecked[0]) > VMF_EDGE,
                "a checked label for every kind");
  uint8_t* sp = stackPointer;
  bool outer = false;
  const VMIndex* index;
  const VMOp* ops;
  const uint8_t* byteCode;
  int32_t end;
  const uint8_t* block;
  uint8_t* top;
  RValue** cells;
  RValue* arguments;
  int32_t argumentCount;
  // kKinds while the code ends where its tables do, kKindsChecked otherwise.
  void* const* kinds;
  const VMOp* op;
  int32_t at;
  uint32_t word;
  RValue* pushed;
  double result;
  const VMOp* head = nullptr;
  // The value a run's push reads (for an arithmetic run, its first push).
  RValue* runValue;
  int32_t number;
  // The comparison outcome of a compare and branch run (see VM_NumberOutcome).
  int outcome;

// The next instruction: its kind. An instruction that reaches past the end of the tables
// (the one past the last instruction included) has a kind of its own, the edge; code that
// ends before its tables do checks each instruction's end first (kKindsChecked). Each kind
// then checks that its word is the prepared one (KV_WORD).
#define KV_NEXT(following) \
  do {                     \
    op = (following);      \
    goto* kinds[op->kind]; \
  } while (0)
#define KV_WORD()                               \
  do {                                          \
    at = op->at;                                \
    word = uint32_t(VM_Int32At(byteCode + at)); \
    if (word != op->word) goto slow;            \
  } while (0)
// The tables the code's end calls for.
#define KV_KINDS() (kinds = end == index->words * 4 ? kKinds : kKindsChecked)
// A kind that takes values off the stack first checks that they are there (the routine
// reports it otherwise); the kinds that take none are never prepared with a take (see
// VM_PrepareOps), and the stack never stands above the frame's header between them.
#define KV_TAKES()                      \
  do {                                  \
    if (sp + op->pops > top) goto slow; \
  } while (0)

reload:
  // The instruction number the frame says it stands at, when known to be right.
  number = -1;
reload_at_number:
  // Whatever ran since the loop last stood here may have changed the byte code.
  VM_CodeMayHaveChanged();
  index = frame->index;
  ops = index->ops;
  byteCode = frame->byteCode;
  end = frame->end;
  block = frame->block;
  top = reinterpret_cast<uint8_t*>(frame->header);
  cells = g_VMCells + frame->cellBase;
  arguments = frame->argumentBase;
  argumentCount = frame->argumentCount;
  KV_KINDS();
  at = frame->pc;
  if (at >= end) goto finished;
  if (number >= 0 && number < index->count && ops[number].at == at) KV_NEXT(&ops[number]);
  {
    const int32_t n = index->numbers[at / 4];
    if (n < 0) {
      op = nullptr;
      word = uint32_t(VM_Int32At(byteCode + at));
      goto slow;
    }
    KV_NEXT(&ops[n]);
  }

slow : {
  // Not the prepared word (a breakpoint armed or disarmed since), no instruction start,
  // or a fault that Dispatch reports: the word goes through the routine of what it
  // reads now.
  const bool prepared = op && op->word == word;
  VMHandler handler = (word >> 24) == VM_OP_BREAK ? g_VMHandlers[31]
                      : prepared                  ? op->handler
                      : op                        ? g_VMHandlers[(word >> 24) & 0x1F]
                                                  : DoIllegal;
  frame->pc = at;
  sp = Dispatch(handler, word, sp, frame, prepared ? op->pops : -1);
  sp = AfterRoutine(frame, sp, &outer);
  if (outer) goto outer_catch;
  goto reload;
}

kind_push_local : {
  KV_WORD();
  pushed = cells[op->a];
  if (!pushed) {
    frame->pc = op->next;
    VXObjectBase* locals = VM_FrameLocals(frame);
    if (locals && locals->slotCount != 0) pushed = locals->GetValueCellIfExists(op->b);
    if (!pushed) goto routine;
    cells[op->a] = pushed;
  }
  goto push_cell;
}
kind_push_arg:
  KV_WORD();
  if (op->a >= argumentCount) goto routine;
  pushed = &arguments[op->a];
  goto push_cell;
push_cell : {
  // The value of a local or an argument, copied onto the stack with its references (a plain
  // one as its bytes; an unset one and an array go to the routine).
  const uint32_t kind = pushed->Kind();
  if (__builtin_expect(VM_PlainKind(kind), 1)) {
    if (sp - sizeof(RValue) < block) goto overflow;
    sp -= sizeof(RValue);
    VM_CopyValueBytes(sp, pushed);
    KV_NEXT(op + 1);
  }
  if (kind == KIND_UNSET || kind == KIND_ARRAY) goto routine;
  if (sp - sizeof(RValue) < block) goto overflow;
  sp -= sizeof(RValue);
  VM_CopyToSlot(VMSlot(sp), pushed);
  KV_NEXT(op + 1);
}
kind_push_num : {
  KV_WORD();
  // The conversion is checked as it would be on its own (its take, the 4 bytes just
  // pushed, is always there); anything else leaves both to run one by one.
  const VMOp* conv = op + 1;
  if (conv->next > end || uint32_t(VM_Int32At(byteCode + conv->at)) != conv->word ||
      sp - sizeof(RValue) < block)
    goto kind_push4;
  sp -= sizeof(RValue);
  VM_PutValue(sp, KIND_NUMBER, double(op->a));
  KV_NEXT(op + 2);
}
kind_push4:
  KV_WORD();
  if (sp - 4 < block) goto overflow;
  sp -= 4;
  VM_PutInt32(sp, op->a);
  KV_NEXT(op + 1);
kind_push8:
  KV_WORD();
  if (sp - 8 < block) goto overflow;
  sp -= 8;
  memcpy(sp, &op->wide, 8);
  KV_NEXT(op + 1);
kind_conv_iv : {
  KV_WORD();
  KV_TAKES();
  const int32_t v = VM_Int32At(sp);
  if (sp - (sizeof(RValue) - 4) < block) goto overflow;
  sp -= sizeof(RValue) - 4;
  VM_PutValue(sp, KIND_NUMBER, v);
  KV_NEXT(op + 1);
}
kind_pop_local : {
  KV_WORD();
  KV_TAKES();
  RValue* cell = cells[op->a];
  if (!cell) {
    frame->pc = op->next;
    VXObjectBase* locals = VM_FrameLocals(frame);
    if (!locals || locals->slotCount == 0) goto routine;
    cell = locals->GetValueCell(op->b);
    if (!cell) goto routine;
    cells[op->a] = cell;
  }
  const uint32_t held = cell->Kind();
  if (!VM_PlainKind(VM_KindAt(sp)) || !(VM_PlainKind(held) || held == KIND_UNSET)) goto routine;
  VM_CopyValueBytes(cell, sp);
  sp += sizeof(RValue);
  KV_NEXT(op + 1);
}
// The arithmetic kinds' operation (their `a`) on two numbers.
#define KV_ARITH(operation, x, y) \
  ((operation) == VMF_ADD_VV ? (x) + (y) : (operation) == VMF_SUB_VV ? (x) - (y) : (x) * (y))
// Two numbers on top: the result replaces them; any other kinds go to the routine.
#define KV_NUMBER_OP(expr)                                                             \
  do {                                                                                 \
    KV_TAKES();                                                                        \
    if (VM_KindAt(sp) != KIND_NUMBER || VM_KindAt(sp + sizeof(RValue)) != KIND_NUMBER) \
      goto routine;                                                                    \
    double x, y;                                                                       \
    memcpy(&y, sp + offsetof(RValue, val), sizeof(double));                            \
    memcpy(&x, sp + sizeof(RValue) + offsetof(RValue, val), sizeof(double));           \
    sp += sizeof(RValue);                                                              \
    VM_PutValue(sp, KIND_NUMBER, expr);                                                \
    KV_NEXT(op + 1);                                                                   \
  } while (0)
kind_add_vv:
  KV_WORD();
  KV_NUMBER_OP(x + y);
kind_sub_vv:
  KV_WORD();
  KV_NUMBER_OP(x - y);
kind_mul_vv:
  KV_WORD();
  KV_NUMBER_OP(x * y);
#undef KV_NUMBER_OP
kind_set_vv : {
  KV_WORD();
  KV_TAKES();
  if (VM_KindAt(sp) != KIND_NUMBER || VM_KindAt(sp + sizeof(RValue)) != KIND_NUMBER) goto routine;
  double x, y;
  memcpy(&y, sp + offsetof(RValue, val), sizeof(double));
  memcpy(&x, sp + sizeof(RValue) + offsetof(RValue, val), sizeof(double));
  sp += 2 * sizeof(RValue) - 4;
  VM_PutInt32(sp, VM_CompareNumbers(op->a, x, y) ? 1 : 0);
  KV_NEXT(op + 1);
}
// A number of a known type on top (an int32 or a double: b is its size) and a variable
// below it that holds a number; any other value below goes to the routine.
#define KV_TYPED_OPERANDS(x, y)                                     \
  do {                                                              \
    KV_TAKES();                                                     \
    if (VM_KindAt(sp + op->b) != KIND_NUMBER) goto routine;         \
    memcpy(&x, sp + op->b + offsetof(RValue, val), sizeof(double)); \
    if (op->b == 4) {                                               \
      y = double(VM_Int32At(sp));                                   \
    } else {                                                        \
      memcpy(&y, sp, sizeof(double));                               \
    }                                                               \
    sp += op->b;                                                    \
  } while (0)
kind_set_nv : {
  KV_WORD();
  double x, y;
  KV_TYPED_OPERANDS(x, y);
  sp += sizeof(RValue) - 4;
  VM_PutInt32(sp, VM_CompareNumbers(op->a, x, y) ? 1 : 0);
  KV_NEXT(op + 1);
}
kind_arith_nv : {
  KV_WORD();
  double x, y;
  KV_TYPED_OPERANDS(x, y);
  VM_PutValue(sp, KIND_NUMBER, KV_ARITH(op->a, x, y));
  KV_NEXT(op + 1);
}
#undef KV_TYPED_OPERANDS
// ---- Runs done at once ----
// The value a run's push reads when it is a number (null otherwise, and for a local not
// reached yet): the run's first instruction then runs alone.
#define KV_NUMBER_SOURCE(o, out)                                   \
  do {                                                             \
    if ((o)->base == VMF_PUSH_ARG)                                 \
      out = (o)->a < argumentCount ? &arguments[(o)->a] : nullptr; \
    else                                                           \
      out = cells[(o)->a];                                         \
    if (!out || out->Kind() != KIND_NUMBER) goto run_alone;        \
  } while (0)
  // The values of a run's two pushes (op and op + 1) when both are numbers; the kinds of two
  // locals' values are tested at once.
  static_assert(KIND_NUMBER == 0, "a number's kind has no bits set");
#define KV_PAIR_SOURCES(x, y)                                                           \
  do {                                                                                  \
    if (__builtin_expect(op->runLocals, 1)) {                                           \
      x = cells[op->a];                                                                 \
      y = cells[op[1].a];                                                               \
      if (!x || !y || ((x->kind | y->kind) & KIND_MASK) != KIND_NUMBER) goto run_alone; \
    } else {                                                                            \
      KV_NUMBER_SOURCE(op, x);                                                          \
      KV_NUMBER_SOURCE(op + 1, y);                                                      \
    }                                                                                   \
  } while (0)
// A run's first word is checked with the rest of its bytes (VM_RunIntactSinceChange); a run
// that cannot be done whole runs its first instruction alone, which checks its word itself.
kind_cmp_const_branch_arg:
  // push, the constant (op + 1, with its conversion), its set (op + runOp), bt or bf after it
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block ||
      op->a >= argumentCount)
    goto run_alone;
  runValue = &arguments[op->a];
  goto cmp_const_branch;
kind_cmp_const_branch:
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block) goto run_alone;
  runValue = cells[op->a];
  if (!runValue) goto run_alone;
cmp_const_branch:
  if (runValue->Kind() != KIND_NUMBER) goto run_alone;
  outcome = VM_NumberOutcome(runValue->val, op->runConstant);
  goto cmp_branch;
kind_cmp_pair_branch : {
  // push (op), push (op + 1), set.v.v (op + 2), bt or bf (op + 3)
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block) goto run_alone;
  RValue *x, *y;
  KV_PAIR_SOURCES(x, y);
  outcome = VM_NumberOutcome(x->val, y->val);
  goto cmp_branch;
}
cmp_branch : {
  const VMOp* branch = op + op->runOp + 1;
  // The branch done here too (its target lies within the tables: see VM_PrepareOps), unless it is
  // one that pumps the messages (the pump may raise and needs the frame to say where it
  // stands).
  if (((g_VMBranchCount + 1) & 0xFFF) != 0) {
    ++g_VMBranchCount;
    if (!((op->runTaken >> outcome) & 1)) KV_NEXT(branch + 1);
    KV_NEXT(branch->target);
  }
  const bool holds = ((VM_CompareKindOutcomes(op[op->runOp].a) >> outcome) & 1) != 0;
  // At the branch, with the comparison's result on top, as the run leaves it.
  op = branch;
  at = op->at;
  word = op->word;
  sp -= 4;
  VM_PutInt32(sp, holds ? 1 : 0);
  goto bt_as_read;
}
kind_arith_const_arg:
  // push, the constant (op + 1, with its conversion), its add, sub or mul (op + runOp)
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block ||
      op->a >= argumentCount)
    goto run_alone;
  runValue = &arguments[op->a];
  goto arith_const;
kind_arith_const:
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block) goto run_alone;
  runValue = cells[op->a];
  if (!runValue) goto run_alone;
arith_const:
  if (runValue->Kind() != KIND_NUMBER) goto run_alone;
  head = op;
  op += op->runOp;
  result = KV_ARITH(op->a, runValue->val, head->runConstant);
  goto arith_done;
kind_arith_pair : {
  // push (op), push (op + 1), add, sub or mul (op + 2)
  if (!VM_RunIntactSinceChange(op, byteCode) || sp - 2 * sizeof(RValue) < block) goto run_alone;
  RValue *x, *y;
  KV_PAIR_SOURCES(x, y);
  head = op;
  runValue = x;
  op += 2;
  result = KV_ARITH(op->a, x->val, y->val);
  goto arith_done;
}
arith_done : {
  // `op` is the run's arithmetic instruction. A pop into a local that follows takes the
  // result directly when it would store it itself.
  if (head->runPop) {
    const VMOp* pop = op + 1;
    // Into the local the run read (a number, as the run found it), or one to look at.
    RValue* cell = head->runPopSame ? runValue : cells[pop->a];
    if (head->runPopSame || (cell && (VM_PlainKind(cell->Kind()) || cell->Kind() == KIND_UNSET))) {
      VM_PutValue(reinterpret_cast<uint8_t*>(cell), KIND_NUMBER, result);
      // A loop's back branch after the pop is taken here too, unless the pump is due or
      // the routine would report the branch.
      const VMOp* back = pop + 1;
      if (head->runBack && ((g_VMBranchCount + 1) & 0xFFF) != 0) {
        ++g_VMBranchCount;
        KV_NEXT(back->target);
      }
      KV_NEXT(pop + 1);
    }
  }
  sp -= sizeof(RValue);
  VM_PutValue(sp, KIND_NUMBER, result);
  KV_NEXT(op + 1);
}
run_alone:
  goto* kKinds[op->base];
#undef KV_PAIR_SOURCES
#undef KV_NUMBER_SOURCE
#undef KV_ARITH
kind_bt:
kind_bf:
  KV_WORD();
bt_as_read:
  KV_TAKES();
  if ((VM_Int32At(sp) != 0) != (op->kind == VMF_BT)) {
    if (((g_VMBranchCount + 1) & 0xFFF) == 0) {
      // The pump may raise an error: the frame says where it stands.
      frame->currentOffset = at;
      frame->opSp = sp;
      frame->pc = op->next;
    }
    VM_CountBranch();
    sp += 4;
    KV_NEXT(op + 1);
  }
  goto b_as_read;
kind_b:
  KV_WORD();
b_as_read:
  if (op->a > end) goto routine;
  if (((g_VMBranchCount + 1) & 0xFFF) == 0) {
    frame->currentOffset = at;
    frame->opSp = sp;
    frame->pc = op->next;
  }
  VM_CountBranch();
  if (op->kind != VMF_B) sp += 4;
  KV_NEXT(op->target);
kind_popz_v:
  KV_WORD();
  KV_TAKES();
  if (!VM_PlainKind(VM_KindAt(sp))) goto routine;
  sp += sizeof(RValue);
  KV_NEXT(op + 1);

check_end:
  at = op->at;
  if (op->next > end) goto edge;
  KV_WORD();
  goto* kKinds[op->base];
kind_edge:
  at = op->at;
edge:
  if (at >= end) goto finished;
  word = uint32_t(VM_Int32At(byteCode + at));
  goto slow;

overflow:
  frame->currentOffset = at;
  frame->opSp = sp;
  frame->pc = op->next;
  VM_FatalError(frame, "Interpreter stack out of bounds at %d", frame->currentOffset);
  VM_StopFrame(frame);
  sp = reinterpret_cast<uint8_t*>(frame->header);
  goto reload;

kind_call_script : {
  KV_WORD();
  KV_TAKES();
  // The routines of a script call and of a return leave the frame's instruction number
  // with its pc, the loop's first guess after them. Where the call stands is told to the
  // frame only on the way to a routine: the entry below sets the callee's own.
  // The script is looked up once: a call that is not entered below goes to VM_CallScript
  // with the code found here (a script that does not exist goes to the routine, which
  // reports it). The look-ups answer what they answered this call last as long as nothing
  // but the loop's own instructions has run since (the change count says so: the loop
  // changes no script), and are then not asked again.
  CCode* code = op->callee;
  VMIndex* calleeIndex = op->calleeIndex;
  const int32_t argc = op->b;
  const uint64_t changes = g_VMCodeChanges.load(std::memory_order_relaxed);
  if (__builtin_expect(op->runChecked != changes, 0)) {
    CScript* script = Ask(g_RunnerHooks.Script_Data, nullptr, op->a);
    if (!script) goto routine_as_prepared;
    code = Ask(g_RunnerHooks.Script_GetCode, nullptr, script);
    // Entered here: code whose check found it may be (sound, starting at its first word: see
    // plainEntry), not empty, prepared, that is no constructor and takes no more arguments
    // than it is given (none to add as undefined). These the code fixes, and nothing the loop
    // does changes them either: they are worked out with the look-ups, the callee's tables
    // kept only for code that passes.
    VMBuffer* buffer = code ? code->byteCode : nullptr;
    const bool enterable = buffer && buffer->byteCode && code->plainEntry == buffer->byteCode &&
                           buffer->size > 0 && buffer->jumpTable && argc >= code->argumentCount &&
                           !(code->flags & kVMCodeFlagConstructor);
    calleeIndex = enterable ? static_cast<VMIndex*>(buffer->jumpTable) : nullptr;
    op->callee = code;
    op->calleeIndex = calleeIndex;
    op->runChecked = changes;
  }
  // And at each call: the arguments found aligned (none to move) with room for the header,
  // nothing traced or profiled. The same entry as VM_CallScript's, without what these make
  // needless.
  if (!calleeIndex || g_VMTrace || g_ProfilerOn ||
      reinterpret_cast<uintptr_t>(sp) % alignof(RValue) != 0 ||
      sp - (sizeof(VMFrameHeader) + 4) < block + 1024) {
    frame->currentOffset = at;
    frame->opSp = sp;
    frame->pc = op->next;
    sp = VM_CallScript(code, argc, sp, frame, nullptr, nullptr);
    goto after_call;
  }
  VMBuffer* calleeBuffer = code->byteCode;
  const uint8_t* calleeBytes = calleeBuffer->byteCode;
  auto* header = reinterpret_cast<VMFrameHeader*>(sp - sizeof(VMFrameHeader));
  // The caller's header is the loop's `top`, never null here: the take was checked against it.
  if (!top) __builtin_unreachable();
  VM_SaveCallerInHeader(header, frame, top, arguments, op->next, op + 1, 0);
  frame->pendingArgumentsCell = false;
  arguments = reinterpret_cast<RValue*>(sp);
  index = calleeIndex;
  VM_EnterCallee(frame, code, header, arguments, argc, calleeIndex);
  end = frame->end;
  KV_KINDS();
  // The callee's locals are made when it first reaches them.
  frame->locals = nullptr;
  if (code->flags & kVMCodeFlagNoLocals) {
    frame->localsPending = false;
    frame->localsGiven = 1;
  } else {
    frame->localsPending = true;
    frame->localsGiven = 0;
  }
  ++frame->callDepth;
  // The loop's copies of the frame, as the reload would take them.
  sp = reinterpret_cast<uint8_t*>(header);
  top = sp;
  ops = index->ops;
  byteCode = calleeBytes;
  cells = g_VMCells + frame->cellBase;
  argumentCount = argc;
  if (end <= 0) goto reload;
  KV_NEXT(ops);
}
kind_ret_v : {
  KV_WORD();
  KV_TAKES();
  if (frame->callDepth == 0) goto routine;
  frame->currentOffset = at;
  frame->opSp = sp;
  frame->pc = op->next;
  // The running call's header (the loop's copy of frame->header), never null here: the take
  // was checked against it.
  VMFrameHeader* header = reinterpret_cast<VMFrameHeader*>(top);
  if (!header) __builtin_unreachable();
  // Left here: a nested call of code that is no constructor, with a sound header that
  // holds no try record, nothing profiled. The same return as VM_ReturnFromScript's;
  // any other goes through the routine.
  if (g_ProfilerOn || header->marker != kVMHeaderMarker || !header->caller.code ||
      header->tryRecord || header->constructorCall) {
    sp = DoRet(word, sp, frame->byteCode + at + 4, frame);
    goto after_call;
  }
  // The value returned, held while the callee's slots (its header included) go.
  uint64_t low, high;
  memcpy(&low, sp, 8);
  memcpy(&high, sp + 8, 8);
  // Two 8-byte reads, each forwarded from the write that made it (see VM_CopyValueBytes).
  __asm__("" : "+r"(low), "+r"(high));
  --frame->callDepth;
  const int32_t calleeArgs = argumentCount;
  VM_RestoreCallerFromHeader(frame, header);
  // The loop's own copies of what the return restored, read from the header (they do not
  // wait on the frame's stores).
  const VMCallerState& caller = header->caller;
  byteCode = caller.byteCode;
  cells = g_VMCells + caller.cellBase;
  index = caller.index;
  ops = index->ops;
  end = caller.end;
  KV_KINDS();
  const VMOp* const resume = header->returnOp;
  arguments = reinterpret_cast<RValue*>(VM_AboveHeader(header, header->argumentDistance));
  argumentCount = caller.argumentCount;
  top = header->callerDistance == 0
            ? nullptr
            : reinterpret_cast<uint8_t*>(VM_AboveHeader(header, header->callerDistance));
  sp = reinterpret_cast<uint8_t*>(header) + sizeof(VMFrameHeader) + 16 * calleeArgs +
       header->argumentShift - sizeof(RValue);
  memcpy(sp, &low, 8);
  memcpy(sp + 8, &high, 8);
  // The stack checked as after the routine; then where the call left off, as the reload
  // would find it.
  if (sp < block || sp > top) {
    sp = AfterRoutine(frame, sp, &outer);
    if (outer) goto outer_catch;
    goto reload;
  }
  if (!resume) goto reload;
  KV_NEXT(resume);
}
after_call:
  sp = AfterRoutine(frame, sp, &outer);
  if (outer) goto outer_catch;
  number = frame->instructionNumber;
  goto reload_at_number;

// The instruction's routine, its offset and word read again from the prepared instruction
// (the ones checked against it), so that a kind need not keep them across its own calls.
routine_as_prepared:
  at = op->at;
  word = op->word;
  goto routine;
kind_generic:
  KV_WORD();
  KV_TAKES();
routine:
  frame->currentOffset = at;
  frame->opSp = sp;
  frame->pc = op->next;
  sp = op->handler(word, sp, frame->byteCode + at + 4, frame);
  sp = AfterRoutine(frame, sp, &outer);
  if (outer) goto outer_catch;
  goto reload;

finished:
  frame->pc = at;
  if (frame->callDepth > 0) {
    // A nested script that runs off its end returns the number 0.
    sp = VM_ReturnFromScript(sp, frame);
    sp -= sizeof(RValue);
    VM_PutValue(sp, KIND_NUMBER, 0.0);
    goto reload;
  }
  stackPointer = sp;
  return LoopEnd::kDone;

outer_catch:
  stackPointer = sp;
  return LoopEnd::kOuterCatch;
#undef KV_NEXT
#undef KV_WORD
#undef KV_KINDS
#undef KV_TAKES
}

LoopEnd RunFast(VMExecFrame* frame, uint8_t*& sp) {
  for (;;) {
    try {
      return RunPrepared(frame, sp);
    } catch (const VXKVLException& e) {
      if (!CatchIntoFrame(e, frame, &sp)) {
        if (g_VMException.unwinding) return LoopEnd::kOuterCatch;
        throw;
      }
    }
  }
}

void ReturnResult(VMExecFrame* frame, uint8_t* sp, RValue* result) {
  // Only a "ret" of the outermost code leaves a full value on top; anything else on the
  // stack may be a typed slot and is not a result.
  if (!result || !frame->resultReady ||
      sp + sizeof(RValue) > reinterpret_cast<uint8_t*>(frame->header))
    return;
  // The value on top is the code's result: a full value in a 16-byte slot.
  RValue_Free(result);
  memcpy(static_cast<void*>(result), sp, sizeof(RValue));
  VM_PutUndefined(sp);
}

}  // namespace

void VM_ExecFast(VMExecFrame* frame, RValue* result) {
  g_VMCurrentFrame = frame;
  uint8_t* sp = reinterpret_cast<uint8_t*>(frame->header);
  if (RunLoop(frame, sp, false) == LoopEnd::kDone) {
    ReturnResult(frame, sp, result);
    VM_ReleaseStackAtEnd(frame, sp);
  }
}

void VM_ExecDebug(VMExecFrame* frame, RValue* result, int freeLocals) {
  g_VMCurrentFrame = frame;
  uint8_t* sp = reinterpret_cast<uint8_t*>(frame->header);
  if (RunLoop(frame, sp, true) == LoopEnd::kDone) {
    ReturnResult(frame, sp, result);
    VM_ReleaseStackAtEnd(frame, sp);
  }
  if (freeLocals && !frame->localsGiven) {
    VM_FreeLocals(frame->locals);
    frame->locals = nullptr;
    frame->localsPending = false;
  }
}

// ---- Stack overflow of the process ---------------------------------------------------

namespace {

int g_guardDepth = 0;
const char* g_guardScript = "";
uintptr_t g_stackLow = 0;
struct sigaction g_previousAction;

void OnStackOverflow(int signal, siginfo_t* info, void* context) {
  const uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
  const bool overflow = g_guardDepth > 0 && g_stackLow != 0 && fault < g_stackLow + 65536 &&
                        fault + (1u << 20) > g_stackLow;
  if (!overflow) {
    // Not ours: hand the fault to whoever handled it before.
    sigaction(SIGSEGV, &g_previousAction, nullptr);
    (void)context;
    raise(signal);
    return;
  }
  static const char kText[] = "Stack Overflow detected!!! exiting...\n";
  ssize_t ignored = write(STDOUT_FILENO, kText, sizeof(kText) - 1);
  ignored = write(STDERR_FILENO, kText, sizeof(kText) - 1);
  static const char kHeadless[] = "Stack overflow detected - ";
  ignored = write(STDOUT_FILENO, kHeadless, sizeof(kHeadless) - 1);
  ignored = write(STDOUT_FILENO, g_guardScript, strlen(g_guardScript));
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  _exit(1);
}

void InstallStackGuard() {
  static bool installed = false;
  if (installed) return;
  // The guard watches one stack, the main thread's, and its alternate stack is a static
  // block: given to a thread that ends (a debugger's watch, a worker), it would be handed
  // back to the system with that thread, and the main thread would stay unguarded.
  if (gettid() != getpid()) return;
  installed = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    g_stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
  }
  static uint8_t alternate[65536];
  stack_t ss{};
  ss.ss_sp = alternate;
  ss.ss_size = sizeof(alternate);
  sigaltstack(&ss, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnStackOverflow;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previousAction);
}

}  // namespace

// ---- VM_ExecuteScript ----------------------------------------------------------------

void VM_ExecuteScript(CCode* code, CInstance* self, CInstance* other, RValue* result,
                      VXObjectBase* locals, int argc, RValue* args, int,
                      VXObjectBase* argumentsObject) {
  if (!code || !code->byteCode || code->byteCode->size <= 0 || !code->byteCode->byteCode) return;
  if (g_VMRunBudget.armed) VM_RunBudgetEnterRun();
  // Damaged byte code never runs (the fault has been raised).
  if (!VM_VerifyCode(code, g_VMCurrentFrame)) return;
  VMBuffer* buffer = code->byteCode;
  const char* name = code->name ? code->name : (code->codeName ? code->codeName : "");
  if (g_VMTrace && DebugConsole) DebugConsole->Output("script = %s\n", name);
  InstallStackGuard();
  if (argc < 0) argc = 0;

  uint8_t* block = TakeBlock();
  if (!block) {
    VM_ThrowErrorText("Interpreter stack block could not be allocated");
  }
  const int32_t slots = argc > code->argumentCount ? argc : code->argumentCount;
  uint8_t* blockEnd = block + kVMBlockSize;
  const int32_t maxSlots = (kVMBlockSize / 2 - int32_t(sizeof(VMFrameHeader))) / 16;
  if (slots > maxSlots) {
    ReturnBlock(block);
    VM_ThrowError("Too many arguments (%d) for %s", slots, name);
  }
  auto* argBase = reinterpret_cast<RValue*>(blockEnd - 16 - 16 * slots);
  if (argc > 0) memcpy(static_cast<void*>(argBase), args, sizeof(RValue) * size_t(argc));
  for (int32_t i = argc; i < slots; ++i) {
    argBase[i].kind = KIND_UNDEFINED;
    argBase[i].flags = 0;
    argBase[i].v64 = 0;
  }
  const int32_t savedCount = g_VMArgumentCount;
  RValue* savedBase = g_VMArgumentBase;
  const int64_t savedOwner = Array_CurrentOwner;
  g_VMArgumentCount = slots;
  g_VMArgumentBase = argBase;
  Array_CurrentOwner = int64_t(intptr_t(self));

  auto* header =
      reinterpret_cast<VMFrameHeader*>(reinterpret_cast<uint8_t*>(argBase) - sizeof(VMFrameHeader));
  memset(header, 0, sizeof(VMFrameHeader));
  header->marker = kVMHeaderMarker;
  header->callerDistance = 0;
  header->caller.argumentCount = slots;
  header->argumentDistance = VM_HeaderDistance(header, argBase);

  VMExecFrame frame{};
  frame.block = block;
  frame.blockSize = kVMBlockSize;
  frame.self = self;
  frame.other = other;
  frame.code = code;
  frame.argumentBase = argBase;
  frame.argumentCount = slots;
  frame.byteCode = buffer->byteCode;
  frame.header = header;
  frame.index = VM_PrepareIndexFor(buffer);
  frame.end = VM_CodeEnd(buffer->size, frame.index);
  VMExecFrame* previous = g_VMCurrentFrame;
  frame.previous = previous;
  if (previous) previous->next = &frame;
  g_VMCurrentFrame = &frame;
  const int32_t start = int32_t(code->extraWord);
  if (start > 0 && start < frame.end && (start & 3) == 0) {
    VM_Jump(&frame, start);
  } else {
    frame.pc = 0;
    frame.instructionNumber = 0;
  }

  frame.localsGiven = locals ? 1 : 0;
  if (locals || (g_VMStructRuntime && argumentsObject)) {
    frame.locals = locals ? locals : VM_NewLocals(code);
    if (g_VMStructRuntime && frame.locals) SetArgumentsCell(frame.locals, argumentsObject);
  } else {
    // Made when the code first reaches its locals.
    frame.localsPending = true;
    frame.pendingArgumentsCell = g_VMStructRuntime;
  }
  const int32_t savedCellTop = g_VMCellTop;
  frame.cellBase = VM_PushCells(frame.index->localSlots);

  const char* savedGuardScript = g_guardScript;
  g_guardScript = name;
  ++g_guardDepth;
  auto finish = [&]() {
    --g_guardDepth;
    g_guardScript = savedGuardScript;
    if (previous) previous->next = nullptr;
    g_VMCurrentFrame = previous;
    // Unwind any nested calls the exception left behind, so their locals and try
    // records are freed and their arguments released.
    while (frame.callDepth > 0) VM_ReturnFromScript(nullptr, &frame);
    FreeTryRecords(frame.header);
    // The arguments were taken over byte for byte and go back the same way.
    if (argc > 0)
      memcpy(static_cast<void*>(args), frame.argumentBase, sizeof(RValue) * size_t(argc));
    for (int32_t i = argc; i < frame.argumentCount; ++i) VM_ReleaseSlot(&frame.argumentBase[i]);
    g_VMArgumentCount = savedCount;
    g_VMArgumentBase = savedBase;
    Array_CurrentOwner = savedOwner;
    StringScratch_Reset();
    ReturnBlock(frame.block);
    if (!frame.localsGiven) VM_FreeLocals(frame.locals);
    g_VMCellTop = savedCellTop;
  };
  try {
    if (g_VMDebuggerHooks.IsConnected && g_VMDebuggerHooks.IsConnected()) {
      VM_ExecDebug(&frame, result, 0);
    } else {
      VM_ExecFast(&frame, result);
    }
  } catch (...) {
    try {
      VM_ReleaseStackOnFault(&frame);
    } catch (...) {
      // A corrupt stack keeps what it holds; the frame is still taken down.
    }
    finish();
    throw;
  }
  finish();
}

// ---- Registration ---------------------------------------------------------------------

namespace {

void ExecuteFromCode(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
  VM_ExecuteScript(code, self, other, result, nullptr, g_VMArgumentCount, g_VMArgumentBase, flags,
                   nullptr);
}

bool ErrorContext(VMInterpreterErrorContext* out) {
  VMExecFrame* f = g_VMCurrentFrame;
  if (!f) return false;
  out->codeName = VM_FrameName(f);
  out->self = f->self;
  out->other = f->other;
  out->scriptName = f->code ? f->code->codeName : nullptr;
  const VMDebugLineEntry* entry =
      VMDebugInfo_FindLineEntry(VM_FrameDebugBuffer(f), f->currentOffset);
  const char* source = VM_FrameSource(f);
  out->hasDebugInfo = entry != nullptr && source != nullptr;
  out->line = out->hasDebugInfo ? VMDebugInfo_GetSourceLine(entry, source, nullptr) : -1;
  out->lineText = out->hasDebugInfo ? VMDebugInfo_GetSourceLineText(entry, source) : nullptr;
  return true;
}

VXObjectBase* StaticStructOfFrame() {
  VMExecFrame* f = g_VMCurrentFrame;
  return f && f->code ? f->code->staticStruct : nullptr;
}

int32_t SelfIdOfFrame() {
  VMExecFrame* f = g_VMCurrentFrame;
  if (!f || !f->self) return -1;
  return Instance_OfSelf(f->self) ? f->self->id : -1;
}

}  // namespace

void VMInterp_RegisterExceptionHooks();

void VM_InterpInit() {
  g_VMExecuteScript = ExecuteFromCode;
  g_InterpreterErrorContext = ErrorContext;
  g_InterpreterStopFrame = VM_AbortFrame;
  g_InterpreterStaticStruct = StaticStructOfFrame;
  g_InterpreterSelfId = SelfIdOfFrame;
  g_InterpreterFrameRunning = [] { return g_VMCurrentFrame != nullptr; };
  g_VMBufferFreeIndex = VMBuffer_FreeIndex;
  VMInterp_RegisterExceptionHooks();
  // debug_get_callstack is registered with the miscellaneous family.
  Debug_InitBreakpoints();
}

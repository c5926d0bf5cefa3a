// Watches and break conditions: the compiled expression record is read within the
// request, every patch checked to lie inside the code before any word changes, the
// patched code checked by the byte-code verifier, and run on the interpreter with its
// errors caught, on the stopped frame or on a scratch instance.
#include "debug/debug_watch.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "debug/debug_link.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"
#include "vm/vm_verify.h"

namespace {

constexpr uint32_t kDebugStringPushWord = 0xC0070000u;
constexpr const char* kDebugUnableToEvaluate = "Unable to evaluate";
// The work one evaluation may do, in steps of the interpreter's run bound (a step is
// 4,096 branches): about a million branches. A packet's watches share a larger allowance,
// so that a packet full of watches that each spend theirs cannot hold the game for long.
constexpr uint32_t kDebugEvaluationSteps = 256;
constexpr uint32_t kDebugPacketSteps = 2048;
// Runs a built-in may start inside an evaluation (each takes the native stack).
constexpr int32_t kDebugEvaluationNesting = 32;

uint32_t g_DebuggerPacketSteps = kDebugPacketSteps;

// The string constants of the evaluation that runs; empty otherwise.
std::vector<std::string> g_DebuggerStrings;
CInstance* g_DebuggerScratch = nullptr;

struct DebuggerPatch {
  uint32_t offset;  // of the word to write
  uint32_t word;
  uint32_t mask;  // the bits of the word that change
};

// A record read and checked: the code with its patches made, or ok false.
struct DebuggerExpression {
  bool ok = true;
  std::vector<uint8_t> code;
  std::vector<std::string> strings;
};

bool DebuggerWordInside(uint64_t offset, size_t size) {
  return (offset & 3) == 0 && offset + 4 <= size;
}

// An expression the debugger sends has no loops and no breakpoints: its branches only go
// forward. One that jumps back could spin for ever, and a breakpoint word would stop the
// game inside its own watch, hanging it while it is being watched. The interpreter picks
// a routine by the opcode's low five bits, so every opcode that shares a branch's bits is
// a branch here too. (Code it calls may still loop: the run bound ends that.)
bool DebuggerRunsThrough(const std::vector<uint8_t>& code) {
  const int32_t size = int32_t(code.size());
  for (int32_t pc = 0; pc + 4 <= size;) {
    const uint32_t word = uint32_t(VM_Int32At(code.data() + pc));
    const uint32_t routine = (word >> 24) & 0x1F;
    if ((routine == (VM_OP_B & 0x1F) || routine == (VM_OP_BT & 0x1F) ||
         routine == (VM_OP_BF & 0x1F) || routine == (VM_OP_PUSHENV & 0x1F)) &&
        VM_BranchOffset(word) <= 0)
      return false;
    if (routine == (VM_OP_BREAK & 0x1F) && (word & 0xFFFF) == 0) return false;
    pc += 4 + VM_InlineOperandSize(word);
  }
  return true;
}

DebuggerExpression DebuggerReadExpression(DebugRequest* r, bool condition) {
  DebuggerExpression e;
  delete[] Debug_ReadString(r);  // the source text is not used
  const uint32_t size = r->U32();
  if (size > r->size - r->cursor || size == 0 || (size & 3) != 0) {
    r->cursor = r->size;
    e.ok = false;
    return e;
  }
  e.code.assign(r->data + r->cursor, r->data + r->cursor + size);
  r->cursor += size;
  std::vector<DebuggerPatch> patches;
  const uint32_t variables = r->U32();
  for (uint32_t v = 0; v < variables && r->cursor < r->size; ++v) {
    char* name = Debug_ReadString(r);
    const uint32_t k = r->U32();
    for (uint32_t i = 0; i < k && r->cursor < r->size; ++i) {
      const int32_t scope = r->S32();
      const uint64_t offset = uint64_t(r->U32()) + 4;
      if (!DebuggerWordInside(offset, size)) e.ok = false;
      const VariableId id = Code_Variable_FindForDebugger(name, scope);
      patches.push_back({uint32_t(offset), uint32_t(id) & 0x07FFFFFFu, 0x07FFFFFFu});
    }
    delete[] name;
  }
  const uint32_t functions = r->U32();
  for (uint32_t f = 0; f < functions && r->cursor < r->size; ++f) {
    char* name = Debug_ReadString(r);
    int index = -1;
    if (!Code_Function_Find(name, &index)) index = -1;
    delete[] name;
    const uint32_t k = r->U32();
    for (uint32_t i = 0; i < k && r->cursor < r->size; ++i) {
      const uint64_t offset = uint64_t(r->U32()) + (condition ? 4 : 0);
      if (!DebuggerWordInside(offset, size)) e.ok = false;
      patches.push_back({uint32_t(offset), uint32_t(index), 0xFFFFFFFFu});
    }
  }
  const uint32_t strings = r->U32();
  for (uint32_t s = 0; s < strings && r->cursor < r->size; ++s) {
    char* text = Debug_ReadString(r);
    e.strings.emplace_back(text);
    delete[] text;
  }
  const uint32_t uses = r->U32();
  for (uint32_t u = 0; u < uses && r->cursor < r->size; ++u) {
    const uint32_t offset = r->U32();
    if (offset < 4 || !DebuggerWordInside(offset, size)) {
      e.ok = false;
      continue;
    }
    uint32_t number;
    memcpy(&number, e.code.data() + offset, 4);
    if (number >= e.strings.size()) e.ok = false;
    patches.push_back({offset - 4, kDebugStringPushWord, 0xFFFFFFFFu});
  }
  if (!e.ok) return e;
  for (const DebuggerPatch& p : patches) {
    uint32_t word;
    memcpy(&word, e.code.data() + p.offset, 4);
    word = (word & ~p.mask) | (p.word & p.mask);
    memcpy(e.code.data() + p.offset, &word, 4);
  }
  VMVerifyFault fault{};
  if (!VM_VerifyByteCode(e.code.data(), int32_t(e.code.size()), 0, &fault)) e.ok = false;
  if (e.ok && !DebuggerRunsThrough(e.code)) e.ok = false;
  return e;
}

// Runs the checked code once, within its bound and what is left of `allowance` (which it
// spends); false when it could not run, failed or was ended for its bound.
bool DebuggerRun(DebuggerExpression& e, RValue* result, uint32_t* allowance) {
  RValue_SetUnset(result);
  if (!e.ok) return false;
  // A spent allowance still leaves a step, so that a cheap watch keeps its answer.
  uint32_t steps = *allowance < kDebugEvaluationSteps ? *allowance : kDebugEvaluationSteps;
  if (steps == 0) steps = 1;
  if (!g_DebuggerScratch) {
    g_DebuggerScratch = new CInstance(0, 0, 0, 0, false);
    // No object's lists hold it, so it names no object beside its index: a watch after
    // object 0 was deleted would otherwise reach the freed definition.
    g_DebuggerScratch->object = nullptr;
  }
  VMExecFrame* frame = g_VMCurrentFrame;
  CInstance* self = frame ? frame->self : g_DebuggerScratch;
  CInstance* other = frame ? frame->other : g_DebuggerScratch;
  VXObjectBase* locals = frame ? VM_FrameLocals(frame) : nullptr;
  // A code object of its own, outside the game's code list, over a copy of the code.
  auto* code = new CCode(0x7FFFFFFE, 0);
  code->detached = 1;
  g_CodeList = code->next;
  --g_CodeListCount;
  code->next = nullptr;
  code->name = "watch";
  code->byteCode = new VMBuffer();
  code->byteCode->size = int32_t(e.code.size());
  code->byteCode->byteCode = static_cast<uint8_t*>(KV_ALLOC(e.code.size()));
  memcpy(code->byteCode->byteCode, e.code.data(), e.code.size());
  g_DebuggerStrings = e.strings;
  const int savedMode = g_VMStep.mode;
  g_VMStep.mode = -1;
  const bool savedRaised = g_ErrorRaisedWhileSuppressed;
  g_ErrorRaisedWhileSuppressed = false;
  bool failed = false;
  {
    VMBoundedRun bound(steps, kDebugEvaluationNesting);
    VMSuppressedErrors quiet;
    try {
      VM_ExecuteScript(code, self ? self : g_DebuggerScratch, other ? other : g_DebuggerScratch,
                       result, locals, 0, nullptr, 0, nullptr);
    } catch (...) {
      failed = true;
    }
    failed = failed || bound.Exceeded();
    const uint32_t spent = steps - g_VMRunBudget.stepsLeft;
    *allowance -= spent < *allowance ? spent : *allowance;
  }
  // A result still unset names nothing (a local never set reads as unset here rather
  // than raising an error): the debugger is told it could not be evaluated.
  failed = failed || g_ErrorRaisedWhileSuppressed || code->verifyState == 2 ||
           result->Kind() == KIND_UNSET;
  g_ErrorRaisedWhileSuppressed = savedRaised;
  g_VMCurrentFrame = frame;
  g_VMStep.mode = savedMode;
  g_DebuggerStrings.clear();
  delete code;
  return !failed;
}

}  // namespace

void Debug_NewEvaluationAllowance() {
  g_DebuggerPacketSteps = kDebugPacketSteps;
}

const char* Debug_EvaluationString(int32_t index) {
  if (index < 0 || size_t(index) >= g_DebuggerStrings.size()) return nullptr;
  return g_DebuggerStrings[size_t(index)].c_str();
}

void Debug_EvaluateWatches(DebugRequest* request, IBuffer* reply) {
  VMExecFrame* frame = g_VMCurrentFrame;
  uint32_t n = request->U32();
  // Each watch takes at least its id and an empty record's counts.
  const uint32_t room = (request->size - request->cursor) / 4;
  if (n > room) n = room;
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const uint32_t id = request->U32();
    DebuggerExpression e = DebuggerReadExpression(request, false);
    g_VMCurrentFrame = frame;
    RValue result;
    if (!DebuggerRun(e, &result, &g_DebuggerPacketSteps)) {
      RValue_Free(&result);
      RValue_SetString(&result, kDebugUnableToEvaluate);
    }
    Debug_WriteU32(reply, id);
    Debug_WriteValue(&result, reply);
  }
  g_VMCurrentFrame = frame;
}

bool Debug_EvaluateBreakCondition(const void* data, int32_t size, double* out) {
  *out = 0;
  VMExecFrame* frame = g_VMCurrentFrame;
  DebugRequest r{static_cast<const uint8_t*>(data), uint32_t(size < 0 ? 0 : size), 0};
  DebuggerExpression e = DebuggerReadExpression(&r, true);
  RValue result;
  // Each condition is bounded on its own: it runs when its breakpoint is reached, not
  // for a packet.
  uint32_t allowance = kDebugEvaluationSteps;
  const bool ok = DebuggerRun(e, &result, &allowance);
  g_VMCurrentFrame = frame;
  if (!ok) return false;
  switch (result.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      *out = result.val;
      break;
    case KIND_INT32:
      *out = result.v32;
      break;
    case KIND_INT64:
      *out = double(result.v64);
      break;
    default:
      *out = 0;
      break;
  }
  return true;
}

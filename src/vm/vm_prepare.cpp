// The prepared form of a byte code: each instruction's operands decoded once, and the
// common instructions marked for the fast loop to do without calling their routine.
#include <unordered_map>

#include "vm/interp_internal.h"

namespace {

constexpr uint32_t kPrepareRefMake = 1u << 28;
constexpr uint32_t kPrepareRefCodeInWord = 1u << 29;
constexpr uint32_t kPrepareRefPlusUser = 1u << 30;
constexpr uint32_t kPrepareRefNoIndex = 1u << 31;
constexpr int32_t kCodeLocal = -7;
constexpr int32_t kCodeArgument = -13;
constexpr int32_t kScriptIndexBase = 100000;  // function indices of scripts start here

// A variable reference that names the whole variable, with its instance code in the
// word and nothing to take from the stack.
bool PlainReference(uint32_t ref, bool push) {
  if (!(ref & kPrepareRefNoIndex) || !(ref & kPrepareRefCodeInWord) || (ref & kPrepareRefPlusUser))
    return false;
  return !(push && (ref & kPrepareRefMake));
}

class LocalSlots {
 public:
  int32_t SlotOf(int32_t id) {
    auto it = slots_.find(id);
    if (it != slots_.end()) return it->second;
    const int32_t slot = int32_t(slots_.size());
    slots_.emplace(id, slot);
    return slot;
  }
  int32_t Count() const { return int32_t(slots_.size()); }

 private:
  std::unordered_map<int32_t, int32_t> slots_;
};

// The size of the typed number on top of a variable that an instruction takes (an int32 or
// a double below a variable: .i.v and .d.v); 0 for any other pair of types.
int32_t NumberOnVariable(uint32_t word) {
  if (VM_Type2(word) != VM_TYPE_VARIABLE) return 0;
  return VM_Type1(word) == VM_TYPE_INT32 ? 4 : VM_Type1(word) == VM_TYPE_DOUBLE ? 8 : 0;
}

// Empties what preparing fills in: operands, runs and call look-ups.
void ClearPrepared(VMOp* op) {
  op->a = op->b = 0;
  op->wide = 0;
  op->runPop = op->runBack = op->runTaken = 0;
  op->runWindow[0] = op->runWindow[1] = 0;
  op->runOp = op->runLocals = op->runPopSame = 0;
  op->runChecked = 0;
  memset(op->runSnap, 0, sizeof(op->runSnap));
  op->runConstant = 0;
  op->target = nullptr;
  op->callee = nullptr;
  op->calleeIndex = nullptr;
}

void Classify(VMOp* op, int32_t pc, const uint8_t* operand, const VMIndex* index, int32_t size,
              LocalSlots* locals) {
  const uint32_t word = op->word;
  const uint32_t opcode = word >> 24;
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  const bool inlineOperand = (word & 0x40000000u) != 0;
  switch (opcode) {
    case VM_OP_PUSH:
      if (t1 == VM_TYPE_VARIABLE && inlineOperand) {
        const uint32_t ref = uint32_t(VM_Int32At(operand));
        const int32_t id = int32_t(ref & 0x07FFFFFF);
        if (!PlainReference(ref, true)) return;
        if (VM_Low16(word) == kCodeLocal) {
          op->kind = VMF_PUSH_LOCAL;
          op->a = locals->SlotOf(id);
          op->b = id;
        } else if (VM_Low16(word) == kCodeArgument && (id & 0xFF00) == 0) {
          op->kind = VMF_PUSH_ARG;
          op->a = id & 0xFF;
        }
      } else if (t1 == VM_TYPE_IMMEDIATE) {
        op->kind = VMF_PUSH4;
        op->a = VM_Low16(word);
      } else if (inlineOperand &&
                 (t1 == VM_TYPE_FLOAT || t1 == VM_TYPE_INT32 || t1 == VM_TYPE_BOOL)) {
        op->kind = VMF_PUSH4;
        op->a = VM_Int32At(operand);
      } else if (inlineOperand && (t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_INT64)) {
        op->kind = VMF_PUSH8;
        memcpy(&op->wide, operand, 8);
      }
      return;
    case VM_OP_PUSHI:
      op->kind = VMF_PUSH4;
      op->a = VM_Low16(word);
      return;
    case VM_OP_CONV:
      if (op->handler == VM_ConvIntToVarFast) op->kind = VMF_CONV_IV;
      return;
    case VM_OP_POP:
      if (op->handler == VM_PopLocalFast) {
        const uint32_t ref = uint32_t(VM_Int32At(operand));
        if (!(ref & kPrepareRefNoIndex) || !(ref & kPrepareRefCodeInWord)) return;
        const int32_t id = int32_t(ref & 0x07FFFFFF);
        op->kind = VMF_POP_LOCAL;
        op->a = locals->SlotOf(id);
        op->b = id;
      }
      return;
    case VM_OP_ADD:
    case VM_OP_SUB:
    case VM_OP_MUL: {
      const uint8_t operation = opcode == VM_OP_ADD   ? VMF_ADD_VV
                                : opcode == VM_OP_SUB ? VMF_SUB_VV
                                                      : VMF_MUL_VV;
      if (word & 0x0F00u) return;  // the other evaluation modes: the routine
      if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE) {
        op->kind = operation;
      } else if (const int32_t typed = NumberOnVariable(word)) {
        op->kind = VMF_ARITH_NV;
        op->b = typed;
      } else {
        return;
      }
      op->a = operation;
      return;
    }
    case VM_OP_SET: {
      const int kind = int((word >> 8) & 0xF);
      if (kind < 1 || kind > 6) return;
      if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE) {
        op->kind = VMF_SET_VV;
      } else if (const int32_t typed = NumberOnVariable(word)) {
        op->kind = VMF_SET_NV;
        op->b = typed;
      }
      op->a = kind;
      return;
    }
    case VM_OP_B:
    case VM_OP_BT:
    case VM_OP_BF: {
      // Only a target that is an instruction of this code is taken directly; any other
      // goes through the routine, which reports it.
      const int32_t target = pc + 4 * VM_BranchOffset(word);
      if (target < 0 || target > size || (target & 3)) return;
      const int32_t n = index->numbers[target / 4];
      if (n < 0) return;
      op->kind = opcode == VM_OP_B ? VMF_B : opcode == VM_OP_BT ? VMF_BT : VMF_BF;
      op->a = target;
      op->b = n;
      op->target = &index->ops[n];
      return;
    }
    case VM_OP_CALL:
      if (op->handler == VM_CallScriptFast) {
        op->kind = VMF_CALL_SCRIPT;
        op->a = VM_Int32At(operand) - kScriptIndexBase;
        op->b = VM_Low16(word) & 0xFFFF;
      }
      return;
    case VM_OP_RET:
      if (op->handler == DoRet && ((word >> 16) & 0xFF) == VM_TYPE_VARIABLE) op->kind = VMF_RET_V;
      return;
    case VM_OP_POPZ:
      if (t1 == VM_TYPE_VARIABLE) op->kind = VMF_POPZ_V;
      (void)t2;
      return;
    default:
      return;
  }
}

// The two windows by which the loop knows a run's bytes from past its first instruction to
// `runEnd` unchanged; false when they cannot cover them.
bool PrepareRunCheck(VMOp* op, int32_t runEnd, const uint8_t* byteCode) {
  const int32_t from = op->next - op->at, total = runEnd - op->at, length = total - from;
  if (length < 8 || length > 32 || total < 16) return false;
  op->runWindow[1] = uint8_t(total - 16);
  op->runWindow[0] = uint8_t(from < total - 16 ? from : total - 16);
  for (int w = 0; w < 2; ++w) memcpy(op->runSnap[w], byteCode + op->at + op->runWindow[w], 16);
  return true;
}

}  // namespace

void VM_PrepareOps(VMIndex* index, const uint8_t* byteCode, int32_t size) {
  LocalSlots locals;
  int32_t n = 0;
  for (int32_t pc = 0; pc + 4 <= size; ++n) {
    const uint32_t word = uint32_t(VM_Int32At(byteCode + pc));
    const int32_t next = pc + 4 + VM_InlineOperandSize(word);
    VMOp* op = &index->ops[n];
    op->handler = index->handlers[n];
    op->word = word;
    op->kind = VMF_GENERIC;
    op->at = pc;
    op->next = next;
    op->pops = index->pops[n];
    ClearPrepared(op);
    // An instruction whose operand is cut off by the end keeps its routine (which
    // reports it).
    if (next <= size) Classify(op, pc, byteCode + pc + 4, index, size, &locals);
    // The loop checks the take of the kinds that take values only; one of the others that
    // would take some (none does) keeps its routine.
    const bool takesNothing = op->kind == VMF_PUSH_LOCAL || op->kind == VMF_PUSH_ARG ||
                              op->kind == VMF_PUSH4 || op->kind == VMF_PUSH8 || op->kind == VMF_B;
    if (takesNothing && op->pops != 0) op->kind = VMF_GENERIC;
    pc = next;
  }
  // A constant that a conversion to a value follows is pushed as the number at once.
  VMOp* ops = index->ops;
  for (int32_t i = 0; i < index->count; ++i) ops[i].base = ops[i].kind;
  for (int32_t i = 0; i + 1 < index->count; ++i)
    if (ops[i].kind == VMF_PUSH4 && ops[i + 1].kind == VMF_CONV_IV) ops[i].kind = VMF_PUSH_NUM;
  // The runs whose first instruction does them whole (each instruction of a run keeps its
  // own kind, for a branch into the run and for when the run cannot be done whole).
  auto kindAt = [&](int32_t i) { return i < index->count ? ops[i].kind : uint8_t(VMF_GENERIC); };
  auto pushSource = [&](int32_t i) {
    return kindAt(i) == VMF_PUSH_LOCAL || kindAt(i) == VMF_PUSH_ARG;
  };
  auto arithmetic = [&](int32_t i) {
    return kindAt(i) == VMF_ADD_VV || kindAt(i) == VMF_SUB_VV || kindAt(i) == VMF_MUL_VV ||
           kindAt(i) == VMF_ARITH_NV;
  };
  auto compare = [&](int32_t i) { return kindAt(i) == VMF_SET_VV || kindAt(i) == VMF_SET_NV; };
  auto branch = [&](int32_t i) { return kindAt(i) == VMF_BT || kindAt(i) == VMF_BF; };
  // The instruction that takes the constant pushed at `i` as its right-hand number, with
  // the number it reads (-1 when there is none): a number value made from a 4-byte
  // constant, taken by a .v.v; a 4-byte constant taken as an int32, or an 8-byte one taken as
  // a double, by a .i.v or .d.v.
  auto constantUse = [&](int32_t i, double* value) -> int32_t {
    if (kindAt(i) == VMF_PUSH_NUM) {
      *value = double(ops[i].a);
      const uint8_t user = kindAt(i + 2);
      return user == VMF_SET_VV || (arithmetic(i + 2) && user != VMF_ARITH_NV) ? i + 2 : -1;
    }
    const uint8_t user = kindAt(i + 1);
    if (user != VMF_SET_NV && user != VMF_ARITH_NV) return -1;
    if (kindAt(i) == VMF_PUSH4 && ops[i + 1].b == 4) {
      *value = double(ops[i].a);
      return i + 1;
    }
    if (kindAt(i) == VMF_PUSH8 && ops[i + 1].b == 8) {
      memcpy(value, &ops[i].wide, sizeof(double));
      return i + 1;
    }
    return -1;
  };
  for (int32_t i = 0; i < index->count; ++i) {
    if (!pushSource(i)) continue;
    double constant = 0;
    int32_t use = constantUse(i + 1, &constant);
    if (use > 0 && compare(use) && branch(use + 1)) {
      ops[i].kind = VMF_CMP_CONST_BRANCH;
    } else if (use > 0 && arithmetic(use)) {
      ops[i].kind = VMF_ARITH_CONST;
    } else if (pushSource(i + 1) && kindAt(i + 2) == VMF_SET_VV && branch(i + 3)) {
      ops[i].kind = VMF_CMP_PAIR_BRANCH;
      use = i + 2;
    } else if (pushSource(i + 1) && arithmetic(i + 2) && kindAt(i + 2) != VMF_ARITH_NV) {
      ops[i].kind = VMF_ARITH_PAIR;
      use = i + 2;
    } else {
      continue;
    }
    const bool compares = ops[i].kind == VMF_CMP_CONST_BRANCH || ops[i].kind == VMF_CMP_PAIR_BRANCH;
    ops[i].runOp = uint8_t(use - i);
    ops[i].runLocals = ops[i].base == VMF_PUSH_LOCAL && kindAt(i + 1) == VMF_PUSH_LOCAL &&
                       (ops[i].kind == VMF_CMP_PAIR_BRANCH || ops[i].kind == VMF_ARITH_PAIR);
    // A compare's run ends with its branch; arithmetic's with itself, or with a pop into a
    // local that follows, and a back branch after that.
    const int32_t core = compares ? use + 1 : use;
    int32_t last = core;
    if (!compares && kindAt(last + 1) == VMF_POP_LOCAL) {
      ops[i].runPop = 1;
      ++last;
      if (kindAt(last + 1) == VMF_B) {
        ops[i].runBack = 1;
        ++last;
      }
    }
    if (!PrepareRunCheck(&ops[i], ops[last].next, byteCode)) {
      // Too long to check at once: the run's compare or arithmetic alone, or no run.
      ops[i].runPop = ops[i].runBack = 0;
      if (!PrepareRunCheck(&ops[i], ops[core].next, byteCode)) {
        ops[i].kind = ops[i].base;
        ops[i].runOp = ops[i].runLocals = 0;
        continue;
      }
    }
    ops[i].runConstant = constant;
    ops[i].runPopSame =
        ops[i].runPop && ops[i].base == VMF_PUSH_LOCAL && ops[core + 1].a == ops[i].a;
    // The branch outcomes the run takes itself (its target, like the run, lies within the
    // tables: the loop does runs only in code that reaches the tables' end).
    if (compares) {
      const uint32_t holds = VM_CompareKindOutcomes(ops[use].a);
      ops[i].runTaken = uint8_t(ops[use + 1].kind == VMF_BT ? holds : ~holds & 0xF);
    }
    // A run whose value is an argument's has a kind of its own.
    if (ops[i].base == VMF_PUSH_ARG) {
      if (ops[i].kind == VMF_CMP_CONST_BRANCH) ops[i].kind = VMF_CMP_CONST_BRANCH_ARG;
      if (ops[i].kind == VMF_ARITH_CONST) ops[i].kind = VMF_ARITH_CONST_ARG;
    }
  }
  // The instructions that reach past the end of the tables: the loop tests for the end
  // only there (and throughout code whose buffer ends sooner).
  for (int32_t i = 0; i < index->count; ++i)
    if (ops[i].next > index->words * 4) ops[i].kind = VMF_EDGE;
  VMOp* end = &index->ops[index->count];
  end->handler = DoIllegal;
  end->word = 0;
  end->kind = VMF_EDGE;
  end->base = VMF_GENERIC;
  end->at = index->words * 4;
  // Past every code end, so that the loop's one test of `next` against the end also
  // stops at the end.
  end->next = index->words * 4 + 4;
  end->pops = 0;
  ClearPrepared(end);
  index->localSlots = locals.Count();
}

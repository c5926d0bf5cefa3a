#include "vm/vm_verify.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "vm/code_object.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"

namespace {

// Bits of a variable reference operand.
constexpr uint32_t kRefMake = 1u << 28;
constexpr uint32_t kRefCodeInWord = 1u << 29;
constexpr uint32_t kRefPlusUser = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;

// What a stack slot holds: plain 4 or 8 bytes, a string record pointer, a full value,
// or the saved state of a with-block.
enum class Kind : uint8_t {
  kPlain4 = VM_SLOT_PLAIN4,
  kPlain8 = VM_SLOT_PLAIN8,
  kString = VM_SLOT_STRING,
  kValue = VM_SLOT_VALUE,
  kWith = VM_SLOT_WITH,
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kPlain4:
      return "4-byte number";
    case Kind::kPlain8:
      return "8-byte number";
    case Kind::kString:
      return "string";
    case Kind::kValue:
      return "value";
    case Kind::kWith:
      return "with-block state";
  }
  return "?";
}

struct Slot {
  Kind kind;
  bool known = false;  // a 4-byte constant whose value the code fixes
  int32_t value = 0;
  bool operator==(const Slot& o) const { return kind == o.kind; }
};

// The stack of a path; `fixed` false once the path has passed an instruction whose
// stack effect depends on values known only at run time.
struct State {
  bool fixed = true;
  std::vector<Slot> slots;
};

constexpr size_t kMaxSlots = 4096;

// The slot kind of a data type, or false for types that are no stack slot.
bool KindOfType(uint32_t type, Kind* k) {
  switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      *k = Kind::kPlain8;
      return true;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      *k = Kind::kPlain4;
      return true;
    case VM_TYPE_VARIABLE:
      *k = Kind::kValue;
      return true;
    case VM_TYPE_STRING:
      *k = Kind::kString;
      return true;
    default:
      return false;
  }
}

class Verifier {
 public:
  Verifier(const uint8_t* code, int32_t size, VMVerifyFault* fault)
      : code_(code), size_(size & ~3), fault_(fault) {}

  // The kinds of the slots (bottom first) on entry to the instruction at `pc` (or at the
  // code's end), when every path reaching it fixes them.
  bool KindsAt(int32_t pc, std::vector<VMSlotKind>* kinds) const {
    const State* s = nullptr;
    if (pc == size_) {
      if (!endKnown_ || endConflict_) return false;
      s = &endState_;
    } else if (pc >= 0 && pc < size_ && (pc & 3) == 0) {
      s = states_[size_t(pc / 4)];
    }
    if (!s || !s->fixed) return false;
    kinds->clear();
    for (const Slot& slot : s->slots) kinds->push_back(VMSlotKind(slot.kind));
    return true;
  }

  bool Run(int32_t start) {
    if (!Decode()) return false;
    if (start != 0 && !IsTarget(start)) {
      return Fail(start, "the code starts at %d, which is not an instruction", start);
    }
    states_.assign(size_t(size_ / 4) + 1, nullptr);
    storage_.clear();
    Reach(start, State{}, start);
    while (!work_.empty()) {
      const int32_t pc = work_.front();
      work_.pop_front();
      queued_[size_t(pc / 4)] = false;
      State s = *states_[size_t(pc / 4)];
      if (!Step(pc, s)) return false;
    }
    return true;
  }

 private:
  bool Fail(int32_t at, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fault_->offset = at;
    fault_->message = text;
    return false;
  }

  // The instruction at pc; an armed breakpoint stands for the word it saved.
  uint32_t Word(int32_t pc) const {
    const uint32_t word = uint32_t(VM_Int32At(code_ + pc));
    if ((word >> 24) == VM_OP_BREAK && (word & 0xFFFF) == 0) {
      const auto* at = reinterpret_cast<const uint32_t*>(code_ + pc);
      if (const VMBreakpoint* b = Debug_FindBreakpoint(at)) return b->savedWord;
    }
    return word;
  }
  int32_t Operand(int32_t pc) const { return VM_Int32At(code_ + pc + 4); }

  // Instruction starts; every instruction must end inside the code.
  bool Decode() {
    start_.assign(size_t(size_ / 4) + 1, false);
    queued_.assign(size_t(size_ / 4) + 1, false);
    for (int32_t pc = 0; pc + 4 <= size_;) {
      const uint32_t word = Word(pc);
      const int32_t next = pc + 4 + VM_InlineOperandSize(word);
      if (next > size_) return Fail(pc, "the instruction %08x runs past the end of the code", word);
      start_[size_t(pc / 4)] = true;
      pc = next;
    }
    start_[size_t(size_ / 4)] = true;  // the end itself: a path may branch there to finish
    return true;
  }

  bool IsTarget(int32_t pc) const {
    return pc >= 0 && pc <= size_ && (pc & 3) == 0 && start_[size_t(pc / 4)];
  }

  // Records the state reaching `pc`: the first one, or a check that it agrees.
  bool Reach(int32_t pc, const State& s, int32_t from) {
    if (!IsTarget(pc)) return Fail(from, "the branch target %d is not an instruction", pc);
    if (pc == size_) {
      // Off the end: the code is done with what the path leaves.
      if (!endKnown_) {
        endKnown_ = true;
        endState_ = s;
      } else if (!s.fixed || !endState_.fixed || !(s.slots == endState_.slots)) {
        endConflict_ = true;
      }
      return true;
    }
    State*& known = states_[size_t(pc / 4)];
    if (!known) {
      storage_.push_back(s);
      known = &storage_.back();
    } else if (!known->fixed) {
      return true;
    } else if (!s.fixed) {
      fault_->complete = false;
      known->fixed = false;
      known->slots.clear();
    } else if (known->slots != s.slots) {
      // A skipped with-block leaves its state on the stack when its branch target lies
      // past the block's end: the longer stack is kept, so that nothing below that
      // state can be taken as data afterwards.
      if (!OnlyWithStatesBeyond(known->slots, s.slots))
        return Fail(from,
                    "the stack reaching %d differs from the one of another path (%zu and %zu "
                    "slots)",
                    pc, known->slots.size(), s.slots.size());
      if (s.slots.size() <= known->slots.size()) return true;
      known->slots = s.slots;
    } else {
      // Same kinds; constants that differ are no longer known.
      bool changed = false;
      for (size_t i = 0; i < s.slots.size(); ++i) {
        Slot& k = known->slots[i];
        if (k.known && (!s.slots[i].known || s.slots[i].value != k.value)) {
          k.known = false;
          changed = true;
        }
      }
      if (!changed) return true;
    }
    if (!queued_[size_t(pc / 4)]) {
      queued_[size_t(pc / 4)] = true;
      work_.push_back(pc);
    }
    return true;
  }

  // Whether the two stacks agree up to the shorter one's top and the longer one holds
  // only with-block states beyond it.
  static bool OnlyWithStatesBeyond(const std::vector<Slot>& a, const std::vector<Slot>& b) {
    const std::vector<Slot>& shorter = a.size() < b.size() ? a : b;
    const std::vector<Slot>& longer = a.size() < b.size() ? b : a;
    for (size_t i = 0; i < shorter.size(); ++i)
      if (!(shorter[i] == longer[i])) return false;
    for (size_t i = shorter.size(); i < longer.size(); ++i)
      if (longer[i].kind != Kind::kWith) return false;
    return true;
  }

  bool Pop(State& s, int32_t pc, Kind want, Slot* out = nullptr) {
    if (!s.fixed) return true;
    if (s.slots.empty())
      return Fail(pc, "the instruction takes a %s from an empty stack", KindName(want));
    const Slot top = s.slots.back();
    if (top.kind != want)
      return Fail(pc, "the instruction takes a %s but the stack holds a %s", KindName(want),
                  KindName(top.kind));
    s.slots.pop_back();
    if (out) *out = top;
    return true;
  }
  bool PopType(State& s, int32_t pc, uint32_t type) {
    Kind k;
    if (!KindOfType(type, &k)) return Fail(pc, "the instruction names the type %u", type);
    return Pop(s, pc, k);
  }
  bool Push(State& s, int32_t pc, Kind k, bool known = false, int32_t value = 0) {
    if (!s.fixed) return true;
    if (s.slots.size() >= kMaxSlots) return Fail(pc, "the stack grows past %zu slots", kMaxSlots);
    s.slots.push_back(Slot{k, known, value});
    return true;
  }
  void Loosen(State& s) {
    if (s.fixed) fault_->complete = false;
    s.fixed = false;
    s.slots.clear();
  }

  // The reference parts of a variable access: the index, the instance code taken from
  // the stack, and the values of the -9 and -10 forms.
  bool PopReference(State& s, int32_t pc, uint32_t word, bool push) {
    if (!(word & 0x40000000u)) {
      const int32_t code = VM_Low16(word);
      const int targets = code == -9 ? 1 : code == -10 ? 2 : 0;
      for (int i = 0; i < targets; ++i)
        if (!Pop(s, pc, Kind::kValue)) return false;
      return true;
    }
    const uint32_t ref = uint32_t(Operand(pc));
    if (!(ref & kRefNoIndex) || (push && (ref & kRefMake)))
      if (!Pop(s, pc, Kind::kPlain4)) return false;
    int32_t code = VM_Low16(word);
    if (!(ref & kRefCodeInWord)) {
      Slot c{Kind::kPlain4};
      if (!Pop(s, pc, Kind::kPlain4, &c)) return false;
      if (!s.fixed || !c.known) {
        Loosen(s);
        return true;
      }
      code = c.value;
    }
    if (ref & kRefPlusUser) code += 100000;
    const int targets = code == -9 ? 1 : code == -10 ? 2 : 0;
    for (int i = 0; i < targets; ++i)
      if (!Pop(s, pc, Kind::kValue)) return false;
    return true;
  }

  // Whether the top `bytes` of the stack are whole plain slots.
  bool PlainTop(const State& s, int32_t bytes, size_t* count) const {
    int32_t n = 0;
    size_t i = s.slots.size();
    while (n < bytes && i > 0) {
      const Kind k = s.slots[--i].kind;
      if (k == Kind::kPlain4)
        n += 4;
      else if (k == Kind::kPlain8)
        n += 8;
      else
        return false;
    }
    *count = s.slots.size() - i;
    return n == bytes;
  }

  bool Step(int32_t pc, State s) {
    const uint32_t word = Word(pc);
    const uint32_t opcode = word >> 24;
    const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    const int32_t next = pc + 4 + VM_InlineOperandSize(word);
    Kind k;
    switch (opcode & 0x1F) {
      case 0:  // push
        switch (t1) {
          case VM_TYPE_DOUBLE:
          case VM_TYPE_INT64:
            if (!Push(s, pc, Kind::kPlain8)) return false;
            break;
          case VM_TYPE_FLOAT:
          case VM_TYPE_BOOL:
            if (!Push(s, pc, Kind::kPlain4)) return false;
            break;
          case VM_TYPE_INT32:
            if (!Push(s, pc, Kind::kPlain4, (word & 0x40000000u) != 0,
                      (word & 0x40000000u) ? Operand(pc) : 0))
              return false;
            break;
          case VM_TYPE_STRING:
          case VM_TYPE_DEBUG_STRING:
            if (!(word & 0x40000000u))
              return Fail(pc, "a string push without its string index");
            if (!Push(s, pc, Kind::kString)) return false;
            break;
          case VM_TYPE_IMMEDIATE:
            if (!Push(s, pc, Kind::kPlain4, true, VM_Low16(word))) return false;
            break;
          case VM_TYPE_VARIABLE:
            if (!PopReference(s, pc, word, true) || !Push(s, pc, Kind::kValue)) return false;
            break;
          default:
            return Fail(pc, "push of the type %u", t1);
        }
        break;
      case 1:  // push of a local, a global or a built-in variable
      case 2:
      case 3:
        if (!(word & 0x40000000u)) return Fail(pc, "a variable push without its reference");
        if (!Push(s, pc, Kind::kValue)) return false;
        break;
      case 4:  // push.i
        if (!Push(s, pc, Kind::kPlain4, true, VM_Low16(word))) return false;
        break;
      case 5:  // pop
        if (t1 == VM_TYPE_IMMEDIATE) {
          Loosen(s);  // moves slots about by byte counts
          break;
        }
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) return Fail(pc, "pop of the type %u", t1);
        if (t2 == VM_TYPE_DELETE && (word & 0x40000000u)) {
          if (!PopReference(s, pc, word, false)) return false;
          Loosen(s);
          break;
        }
        if (!PopReference(s, pc, word, false)) return false;
        if (t2 == VM_TYPE_UNDEFINED && (word & 0x40000000u)) break;
        if (!KindOfType(t2, &k)) return Fail(pc, "pop of a value of the type %u", t2);
        if (!Pop(s, pc, k)) return false;
        break;
      case 6: {  // dup
        if (word & 0x8000) {
          Loosen(s);
          break;
        }
        const uint32_t type = (word >> 16) & 0xFF;
        const int32_t n = int32_t(word & 0x7FFF) + 1;
        if (!KindOfType(type, &k)) return Fail(pc, "dup of the type %u", type);
        if (!s.fixed) break;
        size_t count = size_t(n);
        if (k == Kind::kPlain4 || k == Kind::kPlain8) {
          const int32_t unit = k == Kind::kPlain4 ? 4 : 8;
          if (!PlainTop(s, n * unit, &count))
            return Fail(pc, "dup of %d numbers over slots that are not numbers", n);
        } else {
          if (s.slots.size() < count) return Fail(pc, "dup of %d slots over a shorter stack", n);
          for (size_t i = s.slots.size() - count; i < s.slots.size(); ++i)
            if (s.slots[i].kind != k)
              return Fail(pc, "dup of %ss over a %s", KindName(k), KindName(s.slots[i].kind));
        }
        if (s.slots.size() + count > kMaxSlots) return Fail(pc, "the stack grows too deep");
        const std::vector<Slot> top(s.slots.end() - long(count), s.slots.end());
        s.slots.insert(s.slots.end(), top.begin(), top.end());
        break;
      }
      case 7: {  // conv
        if (!PopType(s, pc, t1)) return false;
        if (!KindOfType(t2, &k)) return Fail(pc, "conversion to the type %u", t2);
        if ((word >> 8) & 0xF) {
          Loosen(s);  // the modes push what the value turns out to be
          break;
        }
        if (!Push(s, pc, k)) return false;
        break;
      }
      case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16:
      case 19: case 20:  // arithmetic: the top operand has the first type
        if (!PopType(s, pc, t1) || !PopType(s, pc, t2)) return false;
        if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
          if (!Push(s, pc, Kind::kValue)) return false;
        } else {
          Loosen(s);  // the result's type follows the operands' values
        }
        break;
      case 17:  // neg
      case 18:  // not
        if (!PopType(s, pc, t1)) return false;
        if (t1 == VM_TYPE_VARIABLE) {
          if (!Push(s, pc, Kind::kValue)) return false;
        } else {
          Loosen(s);
        }
        break;
      case 21: {  // set
        if (!PopType(s, pc, t1) || !PopType(s, pc, t2)) return false;
        if (((word >> 8) & 0xF) >= 7) {
          Loosen(s);
        } else if (!Push(s, pc, Kind::kPlain4)) {
          return false;
        }
        break;
      }
      case 22:  // b
        return Reach(pc + 4 * VM_BranchOffset(word), s, pc);
      case 23:  // bt
      case 24:  // bf
        if (!Pop(s, pc, Kind::kPlain4)) return false;
        if (!Reach(pc + 4 * VM_BranchOffset(word), s, pc)) return false;
        break;
      case 25: {  // call
        const int32_t argc = VM_Low16(word) & 0xFFFF;
        if (t1 == VM_TYPE_VARIABLE) {
          if (!Pop(s, pc, Kind::kValue) || !Pop(s, pc, Kind::kValue)) return false;
        } else if (!(word & 0x40000000u)) {
          return Fail(pc, "a call without its function");
        }
        for (int32_t i = 0; i < argc && s.fixed; ++i)
          if (!Pop(s, pc, Kind::kValue)) return false;
        if (!Push(s, pc, Kind::kValue)) return false;
        break;
      }
      case 26: {  // pushenv: the with-block's state, both into the body and to its end
        if (word & 0x800000u) {
          if (!Pop(s, pc, Kind::kValue)) return false;
        } else {
          Slot c{Kind::kPlain4};
          if (!Pop(s, pc, Kind::kPlain4, &c)) return false;
          if (s.fixed && !c.known) {
            Loosen(s);  // a code of -9 takes a value too, known only when it runs
          } else if (s.fixed && c.value == -9) {
            if (!Pop(s, pc, Kind::kValue)) return false;
          }
        }
        if (!Push(s, pc, Kind::kWith)) return false;
        if (!Reach(pc + 4 * VM_BranchOffset(word), s, pc)) return false;
        break;
      }
      case 27: {  // popenv
        if (!Pop(s, pc, Kind::kWith)) return false;
        if (((word >> 16) & 0xFF) != 0xF0) {
          State again = s;
          if (!Push(again, pc, Kind::kWith)) return false;
          if (!Reach(pc + 4 * VM_BranchOffset(word), again, pc)) return false;
        }
        break;
      }
      case 28:  // ret
        return PopType(s, pc, t1);
      case 29:  // exit
        return true;
      case 30:  // popz
        if (KindOfType(t1, &k) && !Pop(s, pc, k)) return false;
        break;
      case 31:
        if (opcode != VM_OP_BREAK) {
          if (KindOfType(t1, &k) && !Pop(s, pc, k)) return false;
          break;
        }
        switch (word & 0xFFFF) {
          case 0:
          case VM_BREAK_RESTOREAREF:
          case VM_BREAK_SAVEAREF:
            break;
          default:
            Loosen(s);
        }
        break;
    }
    return Reach(next, s, pc);
  }

  const uint8_t* code_;
  int32_t size_;
  VMVerifyFault* fault_;
  std::vector<bool> start_, queued_;
  std::vector<State*> states_;
  std::deque<State> storage_;
  std::deque<int32_t> work_;
  State endState_;
  bool endKnown_ = false, endConflict_ = false;
};

}  // namespace

bool VM_VerifyByteCode(const uint8_t* code, int32_t size, int32_t start, VMVerifyFault* fault) {
  VMVerifyFault scratch;
  if (!fault) fault = &scratch;
  if (!code || size <= 0) return true;
  return Verifier(code, size, fault).Run(start);
}

bool VM_StackKindsAt(const uint8_t* code, int32_t size, int32_t start, int32_t pc,
                     std::vector<VMSlotKind>* kinds) {
  if (!code || size <= 0) return false;
  VMVerifyFault fault;
  Verifier verifier(code, size, &fault);
  return verifier.Run(start) && verifier.KindsAt(pc, kinds);
}

bool VM_VerifyCode(CCode* code, VMExecFrame* frame) {
  if (!code || !code->byteCode || !code->byteCode->byteCode) return true;
  const uint8_t* bytes = code->byteCode->byteCode;
  if (code->verifiedByteCode != bytes) {
    const int32_t start = int32_t(code->extraWord);
    VMVerifyFault fault;
    const bool sound =
        VM_VerifyByteCode(bytes, code->byteCode->size, start > 0 ? start : 0, &fault);
    code->verifiedByteCode = bytes;
    code->verifyState = sound ? 1 : 2;
    code->verifyOffset = fault.offset;
    code->verifyMessage = sound ? std::string() : fault.message;
  }
  if (code->verifyState == 1) return true;
  const char* name = code->name ? code->name : (code->codeName ? code->codeName : "<unnamed>");
  VM_FatalError(frame, "The byte code of %s is damaged at offset %d: %s", name, code->verifyOffset,
                code->verifyMessage.c_str());
  return false;
}

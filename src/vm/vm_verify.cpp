// The check of a code object's byte code before it first runs.
#include "vm/vm_verify.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"

namespace {

// Bits of a variable reference operand.
constexpr uint32_t kVerifyRefMake = 1u << 28;
constexpr uint32_t kVerifyRefCodeInWord = 1u << 29;
constexpr uint32_t kVerifyRefPlusUser = 1u << 30;
constexpr uint32_t kVerifyRefNoIndex = 1u << 31;

// What a stack slot holds: plain 4 or 8 bytes, a string record pointer, a full value,
// or the saved state of a with-block.
enum class Kind : uint8_t {
  kPlain4 = VM_SLOT_PLAIN4,
  kPlain8 = VM_SLOT_PLAIN8,
  kString = VM_SLOT_STRING,
  kValue = VM_SLOT_VALUE,
  kWith = VM_SLOT_WITH,
  kMaybeWith = VM_SLOT_MAYBE_WITH,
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
    case Kind::kMaybeWith:
      return "with-block state of some paths only";
  }
  return "?";
}

struct Slot {
  Kind kind;
  bool known = false;  // a 4-byte constant whose value the code fixes
  int32_t value = 0;
  bool operator==(const Slot& o) const { return kind == o.kind; }
};

// The stack of a path, and the try records the path has installed (innermost last): for
// each, the number of slots below its stack position, which nothing may take or move
// while it is installed (its catch code resumes over them), or -1 for a record without
// a handler.
struct State {
  std::vector<Slot> slots;
  std::vector<int32_t> tries;
};

constexpr size_t kMaxSlots = 4096;
constexpr size_t kMaxTries = 64;

// The join of the try records of two paths: each record as deep as it is on either path.
// A record installed on one path only is kept: its slots stay untouched on both, and
// the removal that ends it ends the join's record too.
bool JoinTries(std::vector<int32_t>* into, const std::vector<int32_t>& other) {
  bool changed = false;
  if (other.size() > into->size()) {
    into->resize(other.size(), -1);
    changed = true;
  }
  for (size_t i = 0; i < other.size(); ++i)
    if (other[i] > (*into)[i]) {
      (*into)[i] = other[i];
      changed = true;
    }
  return changed;
}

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

// Bytes of a slot; a with-block state has no size the code fixes.
int32_t BytesOf(Kind k) {
  switch (k) {
    case Kind::kPlain4:
      return 4;
    case Kind::kPlain8:
      return 8;
    case Kind::kString:
      return int32_t(sizeof(void*));
    case Kind::kValue:
      return 16;
    default:
      return -1;
  }
}

class Verifier {
 public:
  Verifier(const uint8_t* code, int32_t size, VMVerifyFault* fault)
      : code_(code), size_(size & ~3), fault_(fault) {
    int index = -1;
    if (Code_Function_Find("@@try_hook@@", &index)) tryHook_ = index;
    if (Code_Function_Find("@@try_unhook@@", &index)) tryUnhook_ = index;
  }

  // The kinds of the slots (bottom first) on entry to the instruction at `pc` (or at the
  // code's end), and how many of the top ones it takes.
  bool KindsAt(int32_t pc, std::vector<VMSlotKind>* kinds, int32_t* taken) const {
    const State* s = nullptr;
    int32_t operands = 0;
    if (pc == size_) {
      if (!endKnown_) return false;
      s = &endState_;
    } else if (pc >= 0 && pc < size_ && (pc & 3) == 0) {
      s = states_[size_t(pc / 4)];
      operands = taken_[size_t(pc / 4)];
    }
    if (!s) return false;
    kinds->clear();
    for (const Slot& slot : s->slots) kinds->push_back(VMSlotKind(slot.kind));
    if (taken) *taken = operands;
    return true;
  }

  bool Run(int32_t start) {
    if (!Decode()) return false;
    if (start != 0 && !IsTarget(start)) {
      return Fail(start, "the code starts at %d, which is not an instruction", start);
    }
    states_.assign(size_t(size_ / 4) + 1, nullptr);
    taken_.assign(size_t(size_ / 4) + 1, 0);
    unfixed_.assign(size_t(size_ / 4) + 1, false);
    storage_.clear();
    Reach(start, State{}, start);
    while (!work_.empty()) {
      const int32_t pc = work_.front();
      work_.pop_front();
      queued_[size_t(pc / 4)] = false;
      State s = *states_[size_t(pc / 4)];
      if (!Step(pc, s)) return false;
    }
    fault_->unfixed.clear();
    for (size_t i = 0; i < unfixed_.size(); ++i)
      if (unfixed_[i]) fault_->unfixed.push_back(int32_t(i * 4));
    fault_->complete = fault_->unfixed.empty();
    fault_->tries.clear();
    for (const auto& [at, t] : tries_) fault_->tries.insert(fault_->tries.end(), {at, t[0], t[1]});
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
      // Off the end: what the path leaves is released there by its kinds, so the paths
      // that end must agree on them as at any other join.
      if (!endKnown_) {
        endKnown_ = true;
        endState_ = s;
      } else if (!(s.slots == endState_.slots)) {
        // Paths that differ only by with-block states end with states that may be there.
        std::vector<Slot> merged;
        if (!MergeWithStates(endState_.slots, s.slots, &merged))
          return Fail(from,
                      "the stack reaching the end differs from the one of another path (%zu "
                      "and %zu slots)",
                      endState_.slots.size(), s.slots.size());
        endState_.slots = std::move(merged);
      }
      return true;
    }
    State*& known = states_[size_t(pc / 4)];
    bool triesChanged = false;
    if (known && known->tries != s.tries) {
      triesChanged = JoinTries(&known->tries, s.tries);
      if (known->tries.size() > kMaxTries)
        return Fail(from, "more than %zu try handlers are installed at %d", kMaxTries, pc);
    }
    if (!known) {
      storage_.push_back(s);
      known = &storage_.back();
    } else if (known->slots != s.slots) {
      // A skipped with-block leaves its state on the stack when its branch target lies
      // past the block's end: where such paths join the others, the states are kept as
      // ones that may be there or not, so that neither they nor anything below them can
      // be taken afterwards.
      std::vector<Slot> merged;
      if (!MergeWithStates(known->slots, s.slots, &merged))
        return Fail(from,
                    "the stack reaching %d differs from the one of another path (%zu and %zu "
                    "slots)",
                    pc, known->slots.size(), s.slots.size());
      if (Same(merged, known->slots) && !triesChanged) return true;
      known->slots = std::move(merged);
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
      if (!changed && !triesChanged) return true;
    }
    if (!queued_[size_t(pc / 4)]) {
      queued_[size_t(pc / 4)] = true;
      work_.push_back(pc);
    }
    return true;
  }

  // Equal kinds and constants.
  static bool Same(const std::vector<Slot>& a, const std::vector<Slot>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].kind != b[i].kind || a[i].known != b[i].known ||
          (a[i].known && a[i].value != b[i].value))
        return false;
    return true;
  }

  // The join of two stacks that agree but for with-block states: each position where
  // they differ holds a with-block state on one path and nothing or one on the other.
  static bool MergeWithStates(const std::vector<Slot>& a, const std::vector<Slot>& b,
                              std::vector<Slot>* out) {
    auto with = [](const Slot& x) { return x.kind == Kind::kWith || x.kind == Kind::kMaybeWith; };
    const std::vector<Slot>& shorter = a.size() < b.size() ? a : b;
    const std::vector<Slot>& longer = a.size() < b.size() ? b : a;
    *out = longer;
    for (size_t i = 0; i < shorter.size(); ++i) {
      if (shorter[i] == longer[i]) {
        if (longer[i].known && (!shorter[i].known || shorter[i].value != longer[i].value))
          (*out)[i].known = false;
        continue;
      }
      if (!with(shorter[i]) || !with(longer[i])) return false;
      (*out)[i].kind = Kind::kMaybeWith;
    }
    for (size_t i = shorter.size(); i < longer.size(); ++i) {
      if (!with(longer[i])) return false;
      (*out)[i].kind = Kind::kMaybeWith;
    }
    return true;
  }

  bool Pop(State& s, int32_t pc, Kind want, Slot* out = nullptr) {
    if (s.slots.empty())
      return Fail(pc, "the instruction takes a %s from an empty stack", KindName(want));
    const Slot top = s.slots.back();
    if (top.kind != want)
      return Fail(pc, "the instruction takes a %s but the stack holds a %s", KindName(want),
                  KindName(top.kind));
    s.slots.pop_back();
    if (s.slots.size() < low_) low_ = s.slots.size();
    if (out) *out = top;
    return true;
  }
  // The top slot must be of the kind; the instruction reads it where it is.
  bool Peek(const State& s, int32_t pc, Kind want) {
    if (s.slots.empty())
      return Fail(pc, "the instruction reads a %s from an empty stack", KindName(want));
    if (s.slots.back().kind != want)
      return Fail(pc, "the instruction reads a %s but the stack holds a %s", KindName(want),
                  KindName(s.slots.back().kind));
    return true;
  }
  bool PopType(State& s, int32_t pc, uint32_t type) {
    Kind k;
    if (!KindOfType(type, &k)) return Fail(pc, "the instruction names the type %u", type);
    return Pop(s, pc, k);
  }
  bool Push(State& s, int32_t pc, Kind k, bool known = false, int32_t value = 0) {
    if (s.slots.size() >= kMaxSlots) return Fail(pc, "the stack grows past %zu slots", kMaxSlots);
    s.slots.push_back(Slot{k, known, value});
    return true;
  }
  bool PushType(State& s, int32_t pc, int type) {
    Kind k;
    if (type < 0 || !KindOfType(uint32_t(type), &k))
      return Fail(pc, "the instruction gives the type %d", type);
    return Push(s, pc, k);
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
    if (!(ref & kVerifyRefNoIndex) || (push && (ref & kVerifyRefMake)))
      if (!Pop(s, pc, Kind::kPlain4)) return false;
    int32_t code = VM_Low16(word);
    if (!(ref & kVerifyRefCodeInWord)) {
      Slot c{Kind::kPlain4};
      if (!Pop(s, pc, Kind::kPlain4, &c)) return false;
      if (!c.known) {
        // Taken to name no stack target; the instruction refuses -9 and -10 when it runs.
        unfixed_[size_t(pc / 4)] = true;
        return true;
      }
      code = c.value;
    }
    if (ref & kVerifyRefPlusUser) code = int32_t(uint32_t(code) + 100000u);
    const int targets = code == -9 ? 1 : code == -10 ? 2 : 0;
    for (int i = 0; i < targets; ++i)
      if (!Pop(s, pc, Kind::kValue)) return false;
    return true;
  }

  // How many slots below the top `skip` ones hold exactly `bytes` bytes; false when a
  // slot straddles the boundary or has no fixed size.
  bool SlotsOver(const State& s, size_t skip, int32_t bytes, size_t* count) const {
    int32_t n = 0;
    size_t i = s.slots.size() - skip;
    while (n < bytes && i > 0) {
      const int32_t b = BytesOf(s.slots[--i].kind);
      if (b < 0) return false;
      n += b;
    }
    *count = s.slots.size() - skip - i;
    return n == bytes;
  }

  // The top `upper` bytes moved below the `lower` bytes under them (pop's shuffle and
  // dup's swap): the two runs of slots exchange places.
  bool Exchange(State& s, int32_t pc, int32_t upper, int32_t lower) {
    size_t a, b;
    if (!SlotsOver(s, 0, upper, &a) || !SlotsOver(s, a, lower, &b))
      return Fail(pc, "the instruction moves %d bytes under %d across a slot", upper, lower);
    if (s.slots.size() - (a + b) < touched_) touched_ = s.slots.size() - (a + b);
    std::rotate(s.slots.end() - long(a + b), s.slots.end() - long(a), s.slots.end());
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

  // A double or 64-bit constant that is a whole number in 32 bits.
  bool WholeConstant(int32_t pc, uint32_t type, int32_t* out) const {
    if (pc + 12 > size_) return false;
    if (type == VM_TYPE_DOUBLE) {
      double d;
      memcpy(&d, code_ + pc + 4, sizeof d);
      if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(int32_t(d))) return false;
      *out = int32_t(d);
      return true;
    }
    int64_t l;
    memcpy(&l, code_ + pc + 4, sizeof l);
    if (l < INT32_MIN || l > INT32_MAX) return false;
    *out = int32_t(l);
    return true;
  }

  // A try hook's record: the exception resumes at its catch code (or its finally code
  // when it has no catch) with the stack as it is after the hook's call, the exception
  // value in the call's result. That code is followed from there like any other, and
  // nothing may take the slots below the result while the record is installed. Offsets
  // the code does not fix install no record (the hook refuses them when it runs).
  bool TryHook(int32_t pc, State& s, const Slot& catchAt, const Slot& finallyAt) {
    // The last visit of the call has the state every path leaves there.
    tries_.erase(pc);
    if (!catchAt.known || !finallyAt.known) return true;
    for (const int32_t target : {catchAt.value, finallyAt.value})
      if (target != -1 && !(IsTarget(target) && target < size_))
        return Fail(pc, "the try handler's offset %d is not an instruction of the code", target);
    const int32_t target = catchAt.value != -1 ? catchAt.value : finallyAt.value;
    tries_[pc] = {catchAt.value, finallyAt.value};
    if (s.tries.size() >= kMaxTries)
      return Fail(pc, "more than %zu try handlers are installed", kMaxTries);
    s.tries.push_back(target == -1 ? -1 : int32_t(s.slots.size()) - 1);
    if (target == -1) return true;
    State entry = s;
    entry.slots.back().known = false;
    return Reach(target, entry, pc);
  }

  bool Step(int32_t pc, State s) {
    low_ = touched_ = s.slots.size();
    const size_t entry = s.slots.size();
    int32_t floor = -1;
    for (int32_t level : s.tries) floor = std::max(floor, level);
    bool goOn = true;
    if (!Effect(pc, s, &goOn)) return false;
    touched_ = std::min(touched_, low_);
    if (floor >= 0 && touched_ < size_t(floor))
      return Fail(pc,
                  "the instruction takes slots below the %d that an installed try handler keeps",
                  floor);
    // Taken slots are the ones below the lowest point the instruction's pops reached.
    taken_[size_t(pc / 4)] = int32_t(entry - low_);
    if (!goOn) return true;
    const uint32_t word = Word(pc);
    return Reach(pc + 4 + VM_InlineOperandSize(word), s, pc);
  }

  // The stack effect of the instruction at pc; `goOn` false when no path leaves it for
  // the next instruction (a return, an exit, a branch, or a raise whatever the values).
  bool Effect(int32_t pc, State& s, bool* goOn) {
    const uint32_t word = Word(pc);
    const uint32_t opcode = word >> 24;
    const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    Kind k;
    switch (opcode & 0x1F) {
      case 0:  // push
        switch (t1) {
          case VM_TYPE_DOUBLE:
          case VM_TYPE_INT64: {
            // A whole number in 32 bits is followed (try handlers' offsets may be one).
            int32_t whole = 0;
            const bool known = (word & 0x40000000u) && WholeConstant(pc, t1, &whole);
            return Push(s, pc, Kind::kPlain8, known, whole);
          }
          case VM_TYPE_FLOAT:
          case VM_TYPE_BOOL:
            return Push(s, pc, Kind::kPlain4);
          case VM_TYPE_INT32:
            return Push(s, pc, Kind::kPlain4, (word & 0x40000000u) != 0,
                        (word & 0x40000000u) ? Operand(pc) : 0);
          case VM_TYPE_STRING:
          case VM_TYPE_DEBUG_STRING:
            if (!(word & 0x40000000u)) return Fail(pc, "a string push without its string index");
            return Push(s, pc, Kind::kString);
          case VM_TYPE_IMMEDIATE:
            return Push(s, pc, Kind::kPlain4, true, VM_Low16(word));
          case VM_TYPE_VARIABLE:
            return PopReference(s, pc, word, true) && Push(s, pc, Kind::kValue);
          default:
            return Fail(pc, "push of the type %u", t1);
        }
      case 1:  // push of a local, a global or a built-in variable
      case 2:
      case 3:
        if (!(word & 0x40000000u)) return Fail(pc, "a variable push without its reference");
        return Push(s, pc, Kind::kValue);
      case 4:  // push.i
        return Push(s, pc, Kind::kPlain4, true, VM_Low16(word));
      case 5:  // pop
        if (t1 == VM_TYPE_IMMEDIATE) {
          // The shuffle, then a move of the stack pointer by a count of words.
          const int32_t bytes = VM_DataTypeSize(t2), depth = 4 * int32_t(int8_t(word & 0xFF));
          const int32_t move = 4 * int32_t(int8_t((word >> 8) & 0xFF));
          if (bytes > 0 && depth > 0 && bytes <= 64 && !Exchange(s, pc, bytes, depth)) return false;
          if (move > 0) {
            size_t count;
            if (!PlainTop(s, move, &count))
              return Fail(pc, "the shuffle leaves %d bytes that are not all numbers", move);
            s.slots.resize(s.slots.size() - count);
            touched_ = std::min(touched_, s.slots.size());
          }
          for (int32_t n = move; n < 0; n += 4)
            if (!Push(s, pc, Kind::kPlain4)) return false;
          return true;
        }
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE)
          return Fail(pc, "pop of the type %u", t1);
        if (t1 == VM_TYPE_VARIABLE && (word & 0x40000000u)) {
          if (t2 == VM_TYPE_DELETE)  // the delete's answer, a bool value
            return PopReference(s, pc, word, false) && Push(s, pc, Kind::kValue);
          if (t2 == VM_TYPE_UNDEFINED) return PopReference(s, pc, word, false);
        }
        if (!PopReference(s, pc, word, false)) return false;
        if (!KindOfType(t2, &k)) return Fail(pc, "pop of a value of the type %u", t2);
        return Pop(s, pc, k);
      case 6: {  // dup
        const uint32_t type = (word >> 16) & 0xFF;
        if (word & 0x8000) {
          const int32_t unit = type == VM_TYPE_INT32 ? 4 : type == VM_TYPE_VARIABLE ? 16 : 0;
          if (!unit) {
            *goOn = false;  // raised for any other type
            return true;
          }
          const int32_t upper = int32_t(word & 0x7FF) * unit;
          const int32_t lower = int32_t((word >> 11) & 0xF) * unit;
          if (upper > 0 && lower > 0 && upper + lower <= 4096) return Exchange(s, pc, upper, lower);
          return true;
        }
        const int32_t n = int32_t(word & 0x7FFF) + 1;
        if (!KindOfType(type, &k)) return Fail(pc, "dup of the type %u", type);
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
        return true;
      }
      case 7: {  // conv
        Kind from;
        if (!KindOfType(t1, &from)) return Fail(pc, "the instruction names the type %u", t1);
        Slot operand{from};
        if (!Pop(s, pc, from, &operand)) return false;
        if (!KindOfType(t2, &k)) return Fail(pc, "conversion to the type %u", t2);
        const uint32_t mode = (word >> 8) & 0xF;
        // The modes give a 4-byte truth (odd) or a number value.
        if (mode) return Push(s, pc, (mode & 1) ? Kind::kPlain4 : Kind::kValue);
        // A whole number made a value stays known (the number is exact in every type).
        const bool number = t1 == VM_TYPE_INT32 || t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_INT64;
        return Push(s, pc, k, number && k == Kind::kValue && operand.known, operand.value);
      }
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
      case 16:
      case 19:
      case 20:
      case 21: {  // arithmetic, logic and set: the top operand has the first type
        if (!PopType(s, pc, t1) || !PopType(s, pc, t2)) return false;
        const int result = VM_OperatorResultType(word);
        if (result < 0) {
          *goOn = false;
          return true;
        }
        return PushType(s, pc, result);
      }
      case 17:    // neg
      case 18: {  // not
        if (!PopType(s, pc, t1)) return false;
        const int result = VM_OperatorResultType(word);
        if (result < 0) {
          *goOn = false;
          return true;
        }
        return PushType(s, pc, result);
      }
      case 22:  // b
        *goOn = false;
        return Reach(pc + 4 * VM_BranchOffset(word), s, pc);
      case 23:  // bt
      case 24:  // bf
        return Pop(s, pc, Kind::kPlain4) && Reach(pc + 4 * VM_BranchOffset(word), s, pc);
      case 25: {  // call
        const int32_t argc = VM_Low16(word) & 0xFFFF;
        if (t1 == VM_TYPE_VARIABLE) {
          if (!Pop(s, pc, Kind::kValue) || !Pop(s, pc, Kind::kValue)) return false;
        } else if (!(word & 0x40000000u)) {
          return Fail(pc, "a call without its function");
        }
        const bool direct = t1 == VM_TYPE_INT32;
        if (direct && Operand(pc) == tryUnhook_ && tryUnhook_ >= 0 && !s.tries.empty())
          s.tries.pop_back();
        // The first argument is on top: a try hook's catch offset, then its finally offset.
        Slot args[2] = {{Kind::kValue, true, -1}, {Kind::kValue, true, -1}};
        for (int32_t i = 0; i < argc; ++i)
          if (!Pop(s, pc, Kind::kValue, i < 2 ? &args[i] : nullptr)) return false;
        if (!Push(s, pc, Kind::kValue)) return false;
        if (direct && Operand(pc) == tryHook_ && tryHook_ >= 0)
          return TryHook(pc, s, args[0], args[1]);
        return true;
      }
      case 26: {  // pushenv: the with-block's state, both into the body and to its end
        if (word & 0x800000u) {
          if (!Pop(s, pc, Kind::kValue)) return false;
        } else {
          Slot c{Kind::kPlain4};
          if (!Pop(s, pc, Kind::kPlain4, &c)) return false;
          if (!c.known) {
            unfixed_[size_t(pc / 4)] = true;  // -9 refused when it runs
          } else if (c.value == -9) {
            if (!Pop(s, pc, Kind::kValue)) return false;
          }
        }
        return Push(s, pc, Kind::kWith) && Reach(pc + 4 * VM_BranchOffset(word), s, pc);
      }
      case 27: {  // popenv
        if (!Pop(s, pc, Kind::kWith)) return false;
        if (((word >> 16) & 0xFF) != 0xF0) {
          State again = s;
          if (!Push(again, pc, Kind::kWith)) return false;
          if (!Reach(pc + 4 * VM_BranchOffset(word), again, pc)) return false;
        }
        return true;
      }
      case 28:  // ret
        *goOn = false;
        return PopType(s, pc, t1);
      case 29:  // exit
        *goOn = false;
        return true;
      case 30:  // popz
        if (KindOfType(t1, &k)) return Pop(s, pc, k);
        return true;
      default:  // 31
        if (opcode != VM_OP_BREAK) {
          if (KindOfType(t1, &k)) return Pop(s, pc, k);
          return true;
        }
        switch (word & 0xFFFF) {
          case 0:
          case VM_BREAK_RESTOREAREF:
          case VM_BREAK_SAVEAREF:
          case VM_BREAK_SETSTATIC:
            return true;
          case VM_BREAK_ISSTATICOK:
            return Push(s, pc, Kind::kPlain4);
          case VM_BREAK_SETOWNER:
            return Pop(s, pc, Kind::kPlain4);
          case VM_BREAK_PUSHAC:  // the index; the container is changed where it is
          case VM_BREAK_PUSHAF:
            return Pop(s, pc, Kind::kPlain4) && Peek(s, pc, Kind::kValue);
          case VM_BREAK_POPAF:  // the index, the element's pointer and the value
            return Pop(s, pc, Kind::kPlain4) && Pop(s, pc, Kind::kValue) &&
                   Pop(s, pc, Kind::kValue);
          case VM_BREAK_CHKINDEX:
            return Peek(s, pc, Kind::kPlain4);
          default:
            *goOn = false;  // raised
            return true;
        }
    }
  }

  const uint8_t* code_;
  int32_t size_;
  VMVerifyFault* fault_;
  std::vector<bool> start_, queued_, unfixed_;
  std::vector<State*> states_;
  std::vector<int32_t> taken_;
  std::deque<State> storage_;
  std::deque<int32_t> work_;
  State endState_;
  bool endKnown_ = false;
  size_t low_ = 0;
  // The lowest slot the running instruction took or moved.
  size_t touched_ = 0;
  // The function indices of the try hooks (-1: not registered).
  int32_t tryHook_ = -1, tryUnhook_ = -1;
  // The try hooks whose offsets the code fixes, by the call's offset: {catch, finally}.
  std::map<int32_t, std::array<int32_t, 2>> tries_;
};

}  // namespace

bool VM_VerifyByteCode(const uint8_t* code, int32_t size, int32_t start, VMVerifyFault* fault) {
  VMVerifyFault scratch;
  if (!fault) fault = &scratch;
  if (!code || size <= 0) return true;
  return Verifier(code, size, fault).Run(start);
}

bool VM_StackKindsAt(const uint8_t* code, int32_t size, int32_t start, int32_t pc,
                     std::vector<VMSlotKind>* kinds, int32_t* taken) {
  if (!code || size <= 0) return false;
  VMVerifyFault fault;
  Verifier verifier(code, size, &fault);
  return verifier.Run(start) && verifier.KindsAt(pc, kinds, taken);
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
    code->plainEntry = sound && code->byteCode->size > 0 && start <= 0 ? bytes : nullptr;
    code->verifyOffset = fault.offset;
    code->verifyMessage = sound ? std::string() : fault.message;
    code->verifyUnfixed = sound ? std::move(fault.unfixed) : std::vector<int32_t>();
    code->verifyTries = sound ? std::move(fault.tries) : std::vector<int32_t>();
  }
  if (code->verifyState == 1) return true;
  const char* name = code->name ? code->name : (code->codeName ? code->codeName : "<unnamed>");
  VM_FatalError(frame, "The byte code of %s is damaged at offset %d: %s", name, code->verifyOffset,
                code->verifyMessage.c_str());
  return false;
}

bool VM_StackCodeUnfixed(const VMExecFrame* frame) {
  // Code that was never checked (no code object) has nothing to go by: its stack codes
  // are all taken as unfixed.
  if (!frame || !frame->code) return true;
  const std::vector<int32_t>& unfixed = frame->code->verifyUnfixed;
  return std::binary_search(unfixed.begin(), unfixed.end(), frame->currentOffset);
}

bool VM_TryHandlerFixed(const VMExecFrame* frame, int32_t catchOffset, int32_t finallyOffset) {
  if (!frame || !frame->code) return false;
  const std::vector<int32_t>& tries = frame->code->verifyTries;
  for (size_t i = 0; i + 2 < tries.size(); i += 3)
    if (tries[i] == frame->currentOffset)
      return tries[i + 1] == catchOffset && tries[i + 2] == finallyOffset;
  return false;
}

// What the easing scripts share: their frame, their arguments and the built-ins they call.
// Each step of a formula is one value operation, a copy of the left operand combined with
// the right, so that the operands' kinds decide every step as the scripts' own arithmetic
// does.
#pragma once
#include "core/func_math.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/program_code.h"
#include "vm/compiled.h"

namespace philtrone::easing {

// A whole number of the formulas where the scripts write it as an integer literal.
inline RValue I(int64_t v) {
  return Value_Int64(v);
}

// The built-ins, called through the built-in table.
RValue Power(const kvc::Self& me, const RValue& base, const RValue& exponent);
RValue Sin(const kvc::Self& me, const RValue& x);
RValue Sqrt(const kvc::Self& me, const RValue& x);
RValue Arcsin(const kvc::Self& me, const RValue& x);
// The runtime's cosine of a value made real (0 below the math epsilon).
RValue Cos(const RValue& x);

// The arguments of a script that assigns to them: a copy of max(count, 4) values.
class Arguments {
 public:
  Arguments(int argc, RValue** args) : list_(argc, 4, args) {}
  RValue& operator[](int i) { return *list_.values[i]; }

 private:
  ArgumentList list_;
};

}  // namespace philtrone::easing

// The shape every easing member shares: its frame, then the formula's value as the result.
#define EASE_SCRIPT(name, body)                                                          \
  RValue& kvl_Script_##name(CInstance* self, CInstance* other, RValue& result, int argc, \
                            RValue** args) {                                             \
    kvc::Frame frame("kvl_Script_" #name, self, result);                                 \
    [[maybe_unused]] kvc::Self me(self, other);                                          \
    body;                                                                                \
    return result;                                                                       \
  }

// The arguments read where they are.
#define EASE_ARGS                            \
  const RValue& t = kvc::Arg(argc, args, 0); \
  const RValue& b = kvc::Arg(argc, args, 1); \
  const RValue& c = kvc::Arg(argc, args, 2); \
  const RValue& d = kvc::Arg(argc, args, 3); \
  (void)self, (void)other

// The arguments copied, so that t can be assigned.
#define EASE_OWN_ARGS      \
  Arguments a(argc, args); \
  RValue& t = a[0];        \
  const RValue& b = a[1];  \
  const RValue& c = a[2];  \
  const RValue& d = a[3];  \
  (void)self, (void)other

// The built-ins and values the easing scripts share.
#include "game/philtrone/easing/easing_values.h"

namespace philtrone::easing {

namespace fn {
namespace {
// Inside fn these names stay distinct from the C library's sin and sqrt.
kvc::Builtin power("power"), sin("sin"), sqrt("sqrt"), arcsin("arcsin");
}  // namespace
}  // namespace fn

// Order matters: ease_in_expo passes base 2.0, so t = 0 gives 2^-10, starting at b + c/1024.
RValue Power(const kvc::Self& me, const RValue& base, const RValue& exponent) {
  return me(fn::power, base, exponent);
}
RValue Sin(const kvc::Self& me, const RValue& x) {
  return me(fn::sin, x);
}
RValue Sqrt(const kvc::Self& me, const RValue& x) {
  return me(fn::sqrt, x);
}
RValue Arcsin(const kvc::Self& me, const RValue& x) {
  return me(fn::arcsin, x);
}
// Takes no Self because it calls Math_Cos directly, not through a Builtin.
RValue Cos(const RValue& x) {
  return RValue(Math_Cos(RValue_ToReal(&x)));
}

}  // namespace philtrone::easing

// The Math object against node, and its own rules for round.
#include <cmath>

#include "js_std_env.h"

namespace {

using jstest::JsStd;

// Calls the Math functions through the fixture, turns each result into text with the layer's own
// conversion and compares it with node's text for the same expression. Rules that belong to the
// layer alone are checked against fixed numbers instead. The rows of the table are computed before
// node is asked, so a single node run serves them together.
class JsMath : public JsStd {
 protected:
  static std::string M(const char* f, std::vector<RValue> args) {
    return S(Static("Math", f, std::move(args)));
  }
};

TEST_F(JsMath, FunctionsAgreeWithNode) {
  const double inf = INFINITY, nan = NAN;
  // The row for Math.pow(-0, 3) divides 1 by the result because String(-0) is "0" in node: a
  // result of -0 shows up as -Infinity, one of +0 as Infinity.
  ExpectNode({
      {"Math.abs()", M("abs", {})},
      {"Math.abs(-2.5)", M("abs", {-2.5})},
      {"Math.abs('-3')", M("abs", {Str("-3")})},
      {"Math.acos(0.5)", M("acos", {0.5})},
      {"Math.asin(2)", M("asin", {2})},
      {"Math.atan(1)", M("atan", {1})},
      {"Math.atan2(1, -1)", M("atan2", {1, -1})},
      {"Math.atan2(1)", M("atan2", {1})},
      {"Math.ceil(-1.5)", M("ceil", {-1.5})},
      {"Math.cos(Math.PI)", M("cos", {M_PI})},
      {"Math.exp(1)", M("exp", {1})},
      {"Math.floor(-1.5)", M("floor", {-1.5})},
      {"Math.log(10)", M("log", {10})},
      {"Math.sin(1)", M("sin", {1})},
      {"Math.sqrt(2)", M("sqrt", {2})},
      {"Math.tan(1)", M("tan", {1})},
      {"Math.max()", M("max", {})},
      {"Math.min()", M("min", {})},
      {"Math.max(1, 5, 3)", M("max", {1, 5, 3})},
      {"Math.min(4, -2, 9)", M("min", {4, -2, 9})},
      {"Math.max(NaN, 1)", M("max", {nan, 1})},
      {"Math.max(1, NaN)", M("max", {1, nan})},
      {"Math.round(2.5)", M("round", {2.5})},
      {"Math.round(0.4)", M("round", {0.4})},
      {"Math.pow(2, 10)", M("pow", {2, 10})},
      {"Math.pow(NaN, 0)", M("pow", {nan, 0})},
      {"Math.pow(-8, 1/3)", M("pow", {-8, 1.0 / 3})},
      {"Math.pow(-2, 3)", M("pow", {-2, 3})},
      {"Math.pow(-0, -3)", M("pow", {-0.0, -3})},
      {"Math.pow(-0, 3) === 0 && 1 / Math.pow(-0, 3)",
       S(RValue(1 / Static("Math", "pow", {-0.0, 3}).val))},
      {"Math.pow(1, Infinity)", M("pow", {1, inf})},
      {"Math.pow(0.5, -Infinity)", M("pow", {0.5, -inf})},
      {"Math.pow(-Infinity, 3)", M("pow", {-inf, 3})},
      {"Math.pow(-Infinity, -2)", M("pow", {-inf, -2})},
      {"Math.pow(2)", M("pow", {2})},
      {"[Math.E, Math.LN10, Math.LN2, Math.LOG2E, Math.LOG10E, Math.PI, Math.SQRT1_2, "
       "Math.SQRT2].join()",
       S(Global("Math").obj ? [] {
         // Joins with commas as join() does in the node expression, so the names must stay in the
         // same order in both.
         std::string out;
         for (const char* c : {"E", "LN10", "LN2", "LOG2E", "LOG10E", "PI", "SQRT1_2", "SQRT2"}) {
           if (!out.empty()) out += ",";
           out += S(Get(Global("Math").obj, c));
         }
         return RValue(out.c_str());
       }()
                                : RValue())},
  });
}

// A negative base with a non-integer exponent gives NaN, so -2 raised to 4294967296 (2 to the
// 32nd) is NaN here, where node gives Infinity.
TEST_F(JsMath, OwnRules) {
  // Halves round away from zero; out of the 32-bit range gives 0.
  EXPECT_EQ(Static("Math", "round", {-2.5}).val, -3);
  // 3e9 lies above 2147483647, the largest signed 32-bit value.
  EXPECT_EQ(Static("Math", "round", {3e9}).val, 0);
  EXPECT_EQ(Static("Math", "round", {NAN}).val, 0);
  // Exponents beyond the 32-bit range count as non-integers.
  EXPECT_TRUE(std::isnan(Static("Math", "pow", {-2, 4294967296.0}).val));
  // These functions report a length of 0, where node has 1 for abs and 2 for max and pow.
  for (const char* f : {"abs", "max", "pow", "random", "round"}) {
    EXPECT_EQ(Get(Get(Global("Math").obj, f).obj, "length").val, 0) << f;
  }
  for (int i = 0; i < 100; ++i) {
    const double r = Static("Math", "random").val;
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
  }
}

}  // namespace

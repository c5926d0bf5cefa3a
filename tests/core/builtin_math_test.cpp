/*
 * Calls the numeric, comparison and conversion built-ins by name through bt::Call and bt::CallN,
 * and in places their direct C++ counterparts, then compares the results with fixed values,
 * Python's output or the error text. Many tests walk a table of name, arguments and expected
 * result in one loop, and take cases that plain equality can't judge, such as NaN or the sign of a
 * zero, outside it. MathEpsilon is global state that decides when a result snaps to zero and how
 * far an argument may overshoot its domain. The expected values assume it starts at 0.00001, so a
 * test that changes it has to restore it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "core/func_math.h"
#include "core/value_ops.h"
#include "support/test_support.h"

namespace {

using bt::Call;
using bt::CallN;
using bt::Num;
using vt::ErrorOf;

constexpr double kPi = 3.141592653589793;

// Puts the global MathEpsilon back after each test, even one that a failed ASSERT ends early. The
// Epsilon test leaves it at 0.5, and with that value still in place a later sin(0.4) would read as
// 0. A test that sets the epsilon therefore needs TEST_F with this fixture.
class MathEpsilonGuard : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = MathEpsilon; }
  void TearDown() override { MathEpsilon = saved_; }
  double saved_ = 0;
};

using BuiltinMath = MathEpsilonGuard;

TEST(BuiltinMathRegistry, EveryNameIsRegisteredWithItsCount) {
  struct Case {
    const char* name;
    int count;
  };
  const Case cases[] = {{"is_bool", 1},
                        {"array_create", -1},
                        {"array_get_2D", 2},
                        {"array_set_2D", 3},
                        {"random_get_seed", 0},
                        {"choose", -1},
                        {"string_format", 3},
                        {"angle_difference", 1},
                        {"weak_ref_any_alive", -1},
                        {"@@array_set_owner@@", 1},
                        {"dot_product_3d_normalized", 6}};
  bt::Routine("abs");
  for (const Case& c : cases) {
    int index = -1;
    // ASSERT rather than EXPECT: after a failed lookup, index may still be -1 and must not reach
    // Code_Function_GetRecord.
    ASSERT_TRUE(Code_Function_Find(c.name, &index)) << c.name;
    EXPECT_EQ(Code_Function_GetRecord(index)->argumentCount, c.count) << c.name;
  }
  // Pairs share one routine.
  EXPECT_EQ(bt::Routine("randomize"), bt::Routine("randomise"));
  EXPECT_EQ(bt::Routine("array_length"), bt::Routine("array_length_1d"));
  EXPECT_EQ(bt::Routine("dot_product_normalised"), bt::Routine("dot_product_normalized"));
}

// Halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and -7.5 gives -8. The
// value 0.49999999999999994 catches rounding done as floor(x + 0.5), because that sum is already 1
// in double arithmetic.
TEST(BuiltinMathRound, TiesToEvenMatchPython) {
  std::vector<double> xs = {0.5,
                            1.5,
                            2.5,
                            3.5,
                            -0.5,
                            -1.5,
                            -2.5,
                            2.4999999,
                            2.5000001,
                            1e15 + 0.5,
                            -1e15 - 0.5,
                            4503599627370495.5,
                            0.49999999999999994,
                            -7.5,
                            123456.5,
                            9.2e18,
                            -9.2e18};
  std::ostringstream program;
  // Seventeen significant digits bring every double back unchanged from text. With the default
  // six, 2.5000001 would reach Python as 2.5 and turn into a tie, giving 2 where the built-in
  // correctly gives 3.
  program.precision(17);
  program << "for x in [";
  for (double x : xs) program << x << ",";
  program << "]:\n    print(float(round(x)))\n";
  std::istringstream expected(kvtest::RunPython(program.str()));
  for (double x : xs) {
    double e;
    // Stops when Python printed fewer numbers than expected, before e is compared without a value.
    ASSERT_TRUE(expected >> e);
    EXPECT_EQ(Num(Call("round", {x})), e) << x;
  }
  // The comparison in the loop can't see this, since -0.0 == 0.0: the result has to be a zero
  // without a minus sign.
  EXPECT_FALSE(std::signbit(Num(Call("round", {-0.5}))));
  // These stay out of the Python list because round() raises an error there for NaN and the
  // infinities. The built-in answers 0 for them, and also for 1e20, which is beyond the 64-bit
  // integer range (about 9.22e18). The 9.2e18 in the list above still fits and is kept.
  for (double x : {double{NAN}, double{INFINITY}, -double{INFINITY}, 1e20, -1e20})
    EXPECT_EQ(Num(Call("round", {x})), 0.0);
}

TEST_F(BuiltinMath, BasicFunctions) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // Some rows fix a choice between plausible answers. With swapped bounds, clamp(5, 10, 0) gives
  // 0, so the upper bound has the last word. An even count takes the upper of the two middle
  // values: the median of 1, 2, 3, 4 is 3, not 2.5. The base comes first in logn(2, 8). The
  // argument 1.000001 is accepted by arccos because it exceeds 1 by less than the epsilon.
  const Case cases[] = {
      {"abs", {-3.5}, 3.5},
      {"floor", {-1.5}, -2},
      {"ceil", {-1.5}, -1},
      {"frac", {-1.25}, -0.25},
      {"frac", {3.75}, 0.75},
      {"sign", {-2}, -1},
      {"sign", {NAN}, -1},
      {"sign", {-0.0}, 0},
      {"sign", {0.1}, 1},
      {"sqrt", {16}, 4},
      {"sqr", {-3}, 9},
      {"exp", {0}, 1},
      {"ln", {1}, 0},
      {"log2", {8}, 3},
      {"log10", {1000}, 3},
      {"logn", {2, 8}, 3},
      {"power", {2, 10}, 1024},
      {"degtorad", {180}, kPi},
      {"radtodeg", {kPi}, 180},
      {"clamp", {5, 10, 0}, 0},
      {"clamp", {5, 0, 10}, 5},
      {"clamp", {-1, 0, 10}, 0},
      {"lerp", {10, 20, 0.25}, 12.5},
      {"mean", {1, 2, 6}, 3},
      {"mean", {}, 0},
      {"median", {1, 2, 3, 4}, 3},
      {"median", {5, 1, 3}, 3},
      {"median", {}, 0},
      {"min", {}, 0},
      {"arctan2", {1, 0}, kPi / 2},
      {"darctan2", {1, 1}, 45},
      {"dsin", {90}, 1},
      {"dcos", {90}, 0},
      {"darccos", {0}, 90},
      {"arccos", {1.000001}, 0},
      {"sin", {kPi}, 0},
      {"cos", {kPi / 2}, 0},
      {"tan", {0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args(c.args.begin(), c.args.end());
    // The tolerance here is four units in the last place, which around zero is next to nothing.
    // The rows for sin(kPi) and cos(kPi / 2) therefore pass only if the tiny remainder is really
    // snapped to 0.
    EXPECT_DOUBLE_EQ(Num(CallN(c.name, args)), c.expected) << c.name;
  }
  // Checked with isnan, because NaN is unequal to itself and would fail in the table.
  EXPECT_TRUE(std::isnan(Num(Call("frac", {NAN}))));
  EXPECT_EQ(Num(Call("ln", {0.0})), -INFINITY);
}

// NaN is refused along with the values out of range, so a plain x < 0 or x > 1 test would not be
// enough: both are false for NaN. The degree variants report the name of the radian function, so
// the text for darccos says arccos.
TEST_F(BuiltinMath, DomainErrors) {
  EXPECT_EQ(ErrorOf([] { Call("sqrt", {-1.0}); }), "Cannot apply sqrt to negative number.");
  EXPECT_EQ(ErrorOf([] { Call("sqrt", {NAN}); }), "Cannot apply sqrt to negative number.");
  EXPECT_EQ(ErrorOf([] { Call("arccos", {1.1}); }), "Error in function arccos().");
  EXPECT_EQ(ErrorOf([] { Call("darccos", {NAN}); }), "Error in function arccos().");
  EXPECT_EQ(ErrorOf([] { Call("arcsin", {-1.1}); }), "Error in function arcsin().");
  EXPECT_EQ(ErrorOf([] { Call("darcsin", {2.0}); }), "Error in function arcsin().");
  EXPECT_EQ(ErrorOf([] { Call("abs", {vt::Str("x")}); }),
            "abs argument 1 incorrect type (string) expecting a Number (VXGR)")
      << "argument getters name the built-in";
}

TEST_F(BuiltinMath, SinglePrecisionRules) {
  // cos rounds its argument and result to single precision.
  float x = static_cast<float>(1.1);
  EXPECT_EQ(Num(Call("cos", {1.1})), static_cast<double>(static_cast<float>(std::cos(double{x}))));
  // Shows that 1.1 is a value where the rounding is visible; otherwise the line above would prove
  // nothing. Math_Cos, checked next, stays in double precision but still snaps cos(kPi / 2) to
  // exactly 0.
  EXPECT_NE(Num(Call("cos", {1.1})), std::cos(1.1));
  EXPECT_EQ(Math_Cos(1.1), std::cos(1.1));
  EXPECT_EQ(Math_Cos(kPi / 2), 0.0);

  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // Angles follow a y axis that points down: from (0, 0) to (0, 10) is 270 degrees, and
  // lengthdir_y(10, 90) is -10. Angle differences lie from -180 up to, but not including, 180: 10
  // - 350 = -340 becomes 20, and 180 - 0 becomes -180.
  const Case cases[] = {
      {"point_direction", {0, 0, 0, 10}, 270},
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {0, 0, 10, 0}, 0},
      {"point_direction", {0, 0, -10, 0}, 180},
      {"point_direction", {0, 0, 1, -1}, 45},
      {"point_direction", {3, 3, 3, 3}, 0},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance_3d", {1, 1, 1, 3, 4, 7}, 7},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 0}, 10},
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {180, 0}, -180},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {2, 0, 0, 5}, 0},
      {"dot_product_normalized", {3, 0, 5, 0}, 1},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -3}, -1},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args(c.args.begin(), c.args.end());
    EXPECT_EQ(Num(CallN(c.name, args)), c.expected) << c.name;
  }
  double lx = Num(Call("lengthdir_x", {10.0, 90.0}));
  EXPECT_EQ(lx, 0.0);
  // Snapping keeps the sign and yields -0.0. That equals 0.0 in the check above, so the sign bit
  // is tested on its own.
  EXPECT_TRUE(std::signbit(lx)) << "the raw value is a tiny negative number";
  // Only values just beyond an integer snap.
  float above = 3.00004f, below = 2.99996f;
  // At angle 0 the length comes back unscaled, so these lengths, 0.00004 above and below 3, show
  // the snapping directly.
  EXPECT_EQ(Num(Call("lengthdir_x", {double{above}, 0.0})), 3.0);
  EXPECT_EQ(Num(Call("lengthdir_x", {double{below}, 0.0})), double{below});
  // The distance is computed in single precision.
  float dx = 0.1f, dy = 0.2f;
  EXPECT_EQ(Num(Call("point_distance", {0.0, 0.0, 0.1, 0.2})),
            double{static_cast<float>(std::sqrt(double{dx * dx + dy * dy}))});
  // A zero vector has no direction: the division 0 / 0 yields NaN, not an error.
  EXPECT_TRUE(std::isnan(Num(Call("dot_product_normalised", {0.0, 0.0, 0.0, 0.0}))));
}

TEST_F(BuiltinMath, Epsilon) {
  EXPECT_EQ(Num(Call("math_get_epsilon", {})), 0.00001);
  EXPECT_EQ(Call("math_set_epsilon", {1.0}).Kind(), KIND_UNDEFINED);
  Call("math_set_epsilon", {-0.1});
  Call("math_set_epsilon", {NAN});
  // None of the three calls above had an effect: 1.0, -0.1 and NaN are all ignored without an
  // error. Zero is accepted but raised to 1e-11, as the next check shows.
  EXPECT_EQ(MathEpsilon, 0.00001);
  Call("math_set_epsilon", {0.0});
  EXPECT_EQ(MathEpsilon, 1e-11);
  // In double precision sin(kPi) is about 1.2e-16, which is below even the smallest epsilon.
  // Further down, sin(0.4), about 0.39, vanishes only because the epsilon is 0.5.
  EXPECT_EQ(Num(Call("sin", {kPi})), 0.0);
  Call("math_set_epsilon", {0.5});
  EXPECT_EQ(Num(Call("sin", {0.4})), 0.0);
  EXPECT_EQ(Num(Call("math_get_epsilon", {})), 0.5);
}

TEST_F(BuiltinMath, MaxMinKeepTheWinnersKind) {
  RValue r = Call("max", {1.0, vt::I64(5), 3.0});
  EXPECT_EQ(r.Kind(), KIND_INT64);
  EXPECT_EQ(r.v64, 5);
  r = Call("max", {2.0, vt::I32(2)});
  EXPECT_EQ(r.Kind(), KIND_NUMBER) << "ties keep the earlier argument";
  // A later argument replaces the current winner only if it compares as strictly better, and
  // comparisons with NaN are false. A NaN in second place is therefore skipped, while a leading
  // NaN can't be displaced, so max(NaN, 7) stays NaN.
  EXPECT_EQ(Num(Call("min", {3.0, NAN, 1.0})), 1.0);
  EXPECT_TRUE(std::isnan(Num(Call("max", {NAN, 7.0}))));
  EXPECT_EQ(Num(Call("max", {})), 0.0);
  r = Call("min", {vt::Str("4"), 9.0});
  EXPECT_EQ(bt::Text(r), "4") << "a numeric string counts by its number and stays a string";

  RValue a(4.0), b = vt::I64(-2), c(1.0);
  // The direct versions take an array of pointers to values and write the winner, kind included,
  // to their first parameter.
  RValue* list[] = {&a, &b, &c};
  RValue out;
  Math_Min(out, 3, list);
  EXPECT_EQ(out.Kind(), KIND_INT64);
  EXPECT_EQ(out.v64, -2);
  RValue out2;
  Math_Max(out2, 3, list);
  EXPECT_EQ(out2.val, 4.0);
}

// Math_FModPositive moves a negative remainder up by the divisor: -1 mod 4 is first -1, then 3. An
// exact multiple such as -8 must give 0, not 4, and a zero divisor returns the value unchanged.
TEST_F(BuiltinMath, FastVariants) {
  EXPECT_EQ(Math_Abs(-2.0), 2.0);
  EXPECT_EQ(Math_DegToRad(90), kPi / 2);
  EXPECT_EQ(Math_Sign(NAN), -1.0);
  EXPECT_EQ(Math_Sign(-0.0), 0.0);
  EXPECT_EQ(Math_FModPositive(-1, 4), 3.0f);
  EXPECT_EQ(Math_FModPositive(5, 0), 5.0f);
  EXPECT_EQ(Math_FModPositive(9.5f, 4), 1.5f);
  EXPECT_EQ(Math_FModPositive(-8, 4), 0.0f);
}

TEST_F(BuiltinMath, Conversions) {
  RValue r = Call("real", {vt::Str("2.5")});
  EXPECT_EQ(Num(r), 2.5);
  r = Call("bool", {3.0});
  EXPECT_EQ(r.Kind(), KIND_BOOL);
  EXPECT_EQ(r.val, 1.0);
  r = Call("int64", {7.9});
  EXPECT_EQ(r.Kind(), KIND_INT64);
  EXPECT_EQ(r.v64, 7);
  r = Call("ptr", {16.0});
  EXPECT_EQ(r.Kind(), KIND_PTR);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.ptr), 16u);
  EXPECT_EQ(bt::Text(Call("string", {42.0})), "42");
  // Strings are quoted inside an array's text but not when converted by themselves.
  EXPECT_EQ(bt::Text(Call("string", {bt::Arr({1.0, vt::Str("a")})})), "[ 1,\"a\" ]");
  // A long text grows past the first buffer.
  std::string long_text(1000, 'x');
  EXPECT_EQ(bt::Text(Call("string", {vt::Str(long_text.c_str())})), long_text);
}

// A string's text is the string itself, up to a zero byte inside it; a record without text
// is the empty string. The result is a string value of its own: releasing the argument
// leaves it whole.
TEST_F(BuiltinMath, StringOfAStringIsItsTextUpToAZeroByte) {
  struct Case {
    std::string bytes;  // the record's text, zero bytes included
    bool noText;
    std::string expected;
  };
  const Case cases[] = {
      {"", false, ""},
      {"plain words", false, "plain words"},
      {std::string("ab\0cd", 5), false, "ab"},
      {std::string(300, 'p') + std::string(1, '\0') + "tail", false, std::string(300, 'p')},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    RValue argument;
    // The record is built by hand because a zero-terminated argument could not carry "ab\0cd" with
    // its full length of 5.
    RefString* record = new RefString(int32_t(c.bytes.size()));
    std::memcpy(record->text, c.bytes.data(), c.bytes.size());
    record->text[c.bytes.size()] = 0;
    if (c.noText) {
      // The buffer is released before the pointer is cleared, or it would leak.
      VXFree(record->text);
      record->text = nullptr;
      record->length = 0;
    }
    RValue_SetStringFromRecord(&argument, record);
    record->DecRef();  // the argument holds the only reference
    RValue result = Call("string", {argument});
    // Released before the result is inspected, so a result that merely borrowed the argument's
    // text would now point to freed memory.
    RValue_Free(&argument);
    ASSERT_EQ(result.Kind(), KIND_STRING);
    EXPECT_EQ(result.flags, 0u);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&result)), c.expected);
    // The length must match the shortened text: 2 for "ab\0cd", not the 5 of the source record.
    EXPECT_EQ(result.str->length, int32_t(c.expected.size()));
  }
}

// Every routine reads only the arguments it was given: missing ones are undefined.
// The argument arrays are exactly argc long, so a read past them is a sanitizer fault.
TEST(BuiltinMathArguments, ShortCallsReadUndefinedNeverPastTheArray) {
  const char* names[] = {
      "point_distance_3d",     "dot_product_3d", "point_direction", "clamp",   "lengthdir_x",
      "angle_difference",      "logn",           "power",           "arctan2", "darctan2",
      "dot_product_normalised"};
  for (const char* name : names) {
    // With one argument given, the second is the first one missing. The error must name number 2
    // even for point_distance_3d, which takes six, so the arguments have to be checked from left
    // to right.
    std::string message = ErrorOf([&] { CallN(name, {1.0}); });
    EXPECT_NE(message.find("argument 2 incorrect type (undefined)"), std::string::npos)
        << name << ": " << message;
  }
  // Routines that take undefined as a value answer without an error.
  EXPECT_EQ(Call("is_undefined", {}).val, 1.0);
  EXPECT_EQ(Call("typeof", {}).Kind(), KIND_STRING);
}

}  // namespace

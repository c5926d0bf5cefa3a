// The game's easing library and its two interpolation scripts, run in the game: every
// value comes from the compiled scripts on the generated game file, with b = 10, c = 100
// and d = 4 as reals unless a case says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/value_ops.h"
#include "game/program_code.h"
#include "support/game_harness.h"
#include "vm/runtime_error.h"

namespace {

// The name selects expected values that differ per script, labels failures and finds the script's
// global variable; the function is called directly.
struct Member {
  const char* name;
  TCompiledRoutine function;
};

// Builds both fields from one word, so a table name cannot drift from its function: ease_linear
// becomes "ease_linear" and kvl_Script_ease_linear.
#define MEMBER(n) \
  { #n, kvl_Script_##n }

// These scripts all need d for t = 2, so the missing argument test runs over the whole table. A
// script added here must also meet the start and end values of the ends test.
const Member kPolynomial[] = {
    MEMBER(ease_linear),      MEMBER(ease_in_quad),  MEMBER(ease_out_quad),
    MEMBER(ease_inout_quad),  MEMBER(ease_in_cubic), MEMBER(ease_out_cubic),
    MEMBER(ease_inout_cubic), MEMBER(ease_in_quart), MEMBER(ease_out_quart),
    MEMBER(ease_inout_quart), MEMBER(ease_in_quint), MEMBER(ease_out_quint),
    MEMBER(ease_inout_quint), MEMBER(ease_in_sine),  MEMBER(ease_out_sine),
    MEMBER(ease_inout_sine),  MEMBER(ease_in_expo),  MEMBER(ease_out_expo),
    MEMBER(ease_inout_expo)};
// Kept apart because the ends round differently, the circular curves can raise an error, and the
// elastic ones can return before they read d.
const Member kCurves[] = {
    MEMBER(ease_in_circ),    MEMBER(ease_out_circ),    MEMBER(ease_inout_circ),
    MEMBER(ease_in_back),    MEMBER(ease_out_back),    MEMBER(ease_inout_back),
    MEMBER(ease_in_elastic), MEMBER(ease_out_elastic), MEMBER(ease_inout_elastic),
    MEMBER(ease_out_bounce), MEMBER(ease_in_bounce),   MEMBER(ease_inout_bounce)};

// One game serves all tests of a suite, so a test must leave nothing changed in it. The two
// aliases below are separate suites to GoogleTest: the game is started for the first, deleted, and
// started again for the other.
class PhiltroneEasingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new kvtest::GameHarness();
    ASSERT_TRUE(game_->Start());
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  template <typename... A>
  static RValue Ease(TCompiledRoutine f, const A&... args) {
    // Passes exactly the arguments given, so leaving out the last one is how a test calls a script
    // without d.
    return game_->CallScript(f, args...);
  }
  static double At(TCompiledRoutine f, double t, double b = 10, double c = 100, double d = 4) {
    const RValue r = Ease(f, t, b, c, d);
    // A result of another kind, such as an integer, would make val the wrong field to read. Tests
    // that expect integers therefore call Ease themselves.
    EXPECT_EQ(r.Kind(), KIND_NUMBER);
    return r.val;
  }
  // The runtime error a call raises, or "" when it returns.
  template <typename... A>
  static std::string Error(TCompiledRoutine f, const A&... args) {
    // Only the runtime's own exception becomes text; any other one goes on to GoogleTest and fails
    // the test.
    try {
      Ease(f, args...);
    } catch (const VXKVLException& e) {
      return e.what();
    }
    return "";
  }
  static kvtest::GameHarness* game_;
};
kvtest::GameHarness* PhiltroneEasingTest::game_ = nullptr;

using PhiltroneEasing = PhiltroneEasingTest;
using PhiltroneInterpolation = PhiltroneEasingTest;

// The exponential curves do not quite reach their ends: 2 to the power -10 is still 0.0009765625,
// which times 100 leaves 0.09765625. The inout form works with half the change and so misses by
// 0.048828125 at both ends. The comparisons are exact.
TEST_F(PhiltroneEasing, PolynomialSineAndExponentialEnds) {
  for (const Member& m : kPolynomial) {
    const std::string n = m.name;
    const double start = n == "ease_in_expo"      ? 10.09765625
                         : n == "ease_inout_expo" ? 10.048828125
                                                  : 10;
    const double end = n == "ease_out_expo"     ? 109.90234375
                       : n == "ease_inout_expo" ? 109.951171875
                                                : 110;
    EXPECT_EQ(At(m.function, 0), start) << n;
    EXPECT_EQ(At(m.function, 4), end) << n;
  }
}

TEST_F(PhiltroneEasing, PolynomialInOutValues) {
  struct Case {
    TCompiledRoutine f;
    double at1, at3;
  };
  // At t = 1 the scaled time is 1 / 2, so the quad gives 50 x 0.25 + 10 = 22.5 and the quint 50 x
  // 0.03125 + 10 = 11.5625. The exponential has the same values because 2 to the power 10 x (0.5 -
  // 1) is also 1 / 32. Each pair adds up to 120, being mirrored about the midpoint of 60.
  const Case cases[] = {{kvl_Script_ease_inout_quad, 22.5, 97.5},
                        {kvl_Script_ease_inout_cubic, 16.25, 103.75},
                        {kvl_Script_ease_inout_quart, 13.125, 106.875},
                        {kvl_Script_ease_inout_quint, 11.5625, 108.4375},
                        {kvl_Script_ease_inout_expo, 11.5625, 108.4375}};
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.f, 1), c.at1);
    EXPECT_EQ(At(c.f, 2), 60);  // the midpoint takes the second formula
    EXPECT_EQ(At(c.f, 3), c.at3);
  }
  EXPECT_EQ(At(kvl_Script_ease_in_sine, 4), 110);
  EXPECT_EQ(At(kvl_Script_ease_out_sine, 0), 10);
  EXPECT_EQ(At(kvl_Script_ease_inout_sine, 2), 60);
  // Time is not held to 0 ... d: at t = 8 the quad gives (8 / 4) squared x 100 + 10 = 410, and a
  // negative time runs the line backwards.
  EXPECT_EQ(At(kvl_Script_ease_in_quad, 8), 410);
  EXPECT_EQ(At(kvl_Script_ease_linear, -4), -90);
}

TEST_F(PhiltroneEasing, WithinTheEpsilonBelowOneTheSecondFormulaApplies) {
  // t / (d x 0.5) = 0.999995: the quad's second formula, in double steps.
  double t = 1.99999 / (4 * 0.5);
  t = t - 1;
  // The order of the operations follows the script's, since the comparison is exact to the last
  // bit.
  const double second = ((-100.0 * 0.5) * ((t * (t - 2)) - 1)) + 10;
  EXPECT_EQ(At(kvl_Script_ease_inout_quad, 1.99999), second);
  // Shows that the check above can tell the formulas apart. Here they differ by only about 2.5e-9,
  // so a comparison with a tolerance would accept either.
  EXPECT_NE(second, ((100 * 0.5) * (0.999995 * 0.999995)) + 10);
}

// Real division by zero raises no error: 1 / 0 carries infinity through to the result, and 0 / 0
// gives NaN, which has to be tested with isnan because it equals nothing.
TEST_F(PhiltroneEasing, AZeroDurationGivesInfinityOrNaN) {
  EXPECT_EQ(At(kvl_Script_ease_linear, 1, 10, 100, 0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(At(kvl_Script_ease_in_quad, 0, 10, 100, 0)));
}

TEST_F(PhiltroneEasing, CircularBackElasticAndBounceEnds) {
  for (const Member& m : kCurves) {
    const std::string n = m.name;
    // The long decimals are rounding left by the order of the steps and are compared exactly.
    // ease_in_bounce works from d - t, so its start is as far above 10 as the end of
    // ease_out_bounce is below 110.
    const double start = n == "ease_out_back"       ? 10.000000000000021
                         : n == "ease_in_bounce"    ? 10.000000000000028
                         : n == "ease_inout_bounce" ? 10.000000000000014
                                                    : 10;
    const double end = n == "ease_in_back" || n == "ease_out_bounce" ? 109.99999999999997
                       : n == "ease_inout_bounce"                    ? 109.99999999999999
                                                                     : 110;
    EXPECT_EQ(At(m.function, 0), start) << n;
    EXPECT_EQ(At(m.function, 4), end) << n;
  }
  for (TCompiledRoutine f : {kvl_Script_ease_inout_circ, kvl_Script_ease_inout_back,
                             kvl_Script_ease_inout_elastic, kvl_Script_ease_inout_bounce})
    EXPECT_EQ(At(f, 2), 60);
}

TEST_F(PhiltroneEasing, CurveValuesInside) {
  // Half way, the circle gives 110 - 100 x sqrt(0.75) going in and 10 + 100 x sqrt(0.75) going
  // out.
  EXPECT_EQ(At(kvl_Script_ease_in_circ, 2), 23.39745962155614);
  EXPECT_EQ(At(kvl_Script_ease_out_circ, 2), 96.60254037844386);
  // 1 / 4 lies in the first arc, 7.5625 x 0.0625 x 100 + 10; 2 / 4 is already in the second, which
  // has its own offset.
  EXPECT_EQ(At(kvl_Script_ease_out_bounce, 1), 57.265625);
  EXPECT_EQ(At(kvl_Script_ease_out_bounce, 2), 86.56249999999997);
  // The back curves leave the range on purpose: below b = 10 on the way in and above b + c = 110
  // on the way out.
  EXPECT_EQ(At(kvl_Script_ease_in_back, 2), 1.2302499999999963);
  EXPECT_EQ(At(kvl_Script_ease_out_back, 2), 118.76975);
  EXPECT_EQ(At(kvl_Script_ease_inout_back, 1), 0.031815625000000125);
  EXPECT_EQ(At(kvl_Script_ease_inout_back, 3), 119.96818437499999);
}

TEST_F(PhiltroneEasing, ElasticEarlyReturnsAndThePhaseOfANegativeChange) {
  for (TCompiledRoutine f :
       {kvl_Script_ease_in_elastic, kvl_Script_ease_out_elastic, kvl_Script_ease_inout_elastic}) {
    // 0.000005 counts as 0 and 3.99999 / 4 as 1 within the math epsilon, so the script returns b
    // or b + c without computing the wave.
    EXPECT_EQ(At(f, 0.000005), 10);
    EXPECT_EQ(At(f, 1.3, 10, 0), 10);
    EXPECT_EQ(At(f, 3.99999), 110);
    // t = 0 or c = 0 return b before d is read: three arguments raise nothing.
    EXPECT_EQ(Ease(f, 0.0, 10.0, 100.0).val, 10);
    EXPECT_EQ(Ease(f, 2.0, 10.0, 0.0).val, 10);
  }
  // c = -100: the quarter period 1.2 x 0.25 as the phase, in the script's steps.
  const double p = 4 * 0.3, s = p * 0.25, t = 1.0 / 4 - 1;
  const double wave = std::sin((((t * 4) - s) * 6.28318530717959) / p);
  EXPECT_EQ(At(kvl_Script_ease_in_elastic, 1, 10, -100),
            -((-100 * std::pow(2.0, 10 * t)) * wave) + 10);
}

TEST_F(PhiltroneEasing, TheCircularCurvesRefuseARootOfANegative) {
  const std::string root = "Cannot apply sqrt to negative number.";
  // The epsilon sends 0.999995 to the second formula, where less 2 it is -1.000005, and one minus
  // its square is just below 0. The other two leave 0 ... d: both come to 1 - 1.25 squared =
  // -0.5625.
  EXPECT_NE(Error(kvl_Script_ease_inout_circ, 1.99999, 10.0, 100.0, 4.0).find(root),
            std::string::npos);
  EXPECT_NE(Error(kvl_Script_ease_in_circ, 5.0, 10.0, 100.0, 4.0).find(root), std::string::npos);
  EXPECT_NE(Error(kvl_Script_ease_out_circ, -1.0, 10.0, 100.0, 4.0).find(root), std::string::npos);
}

TEST_F(PhiltroneEasing, MissingArgumentsRaiseTheStepsErrors) {
  EXPECT_NE(Error(kvl_Script_ease_linear, 2.0, 10.0, 100.0).find("REAL argument is undefined"),
            std::string::npos);
  // t = 2 and c = 100 avoid the early returns, so this elastic curve does get as far as d.
  EXPECT_NE(Error(kvl_Script_ease_out_elastic, 2.0, 10.0, 100.0).find("REAL argument is undefined"),
            std::string::npos);
  // d - t with d missing: undefined on the left of the step, whose operand error cannot
  // write undefined as text.
  EXPECT_EQ(Error(kvl_Script_ease_in_bounce, 2.0, 10.0, 100.0),
            "unable to add undefined to a string");
  // Only the presence of an error is checked, as its text depends on the step that meets d first.
  for (const Member& m : kPolynomial) EXPECT_NE(Error(m.function, 2.0, 10.0, 100.0), "") << m.name;
}

TEST_F(PhiltroneEasing, AFifthArgumentIsIgnoredAndTheCallersTStaysAsItWas) {
  for (const Member* list : {kPolynomial, kCurves}) {
    // The pointer has lost the array's length, so it is looked up again by comparing addresses.
    const size_t n = list == kPolynomial ? std::size(kPolynomial) : std::size(kCurves);
    for (size_t i = 0; i < n; ++i) {
      RValue t(1.5), b(10.0), c(100.0), d(4.0), extra(999.0);
      RValue* five[5] = {&t, &b, &c, &d, &extra};
      RValue result;
      // Called without Ease so that the script gets pointers to this test's own values; a script
      // that scaled t in place would change the 1.5 checked below.
      list[i].function(game_->Global(), game_->Global(), result, 5, five);
      EXPECT_EQ(result.val, At(list[i].function, 1.5)) << list[i].name;
      EXPECT_EQ(t.Kind(), KIND_NUMBER);
      EXPECT_EQ(t.val, 1.5) << list[i].name;
    }
  }
}

TEST_F(PhiltroneEasing, IntegerArgumentsKeepIntegerSteps) {
  const RValue linear = Ease(kvl_Script_ease_linear, Value_Int64(2), Value_Int64(10),
                             Value_Int64(100), Value_Int64(4));
  ASSERT_EQ(linear.Kind(), KIND_INT64);
  // 100 x 2 is taken before the division by 4, so nothing is lost: 200 / 4 + 10 = 60.
  EXPECT_EQ(linear.v64, 60);
  const RValue quad = Ease(kvl_Script_ease_in_quad, Value_Int64(2), Value_Int64(10),
                           Value_Int64(100), Value_Int64(4));
  ASSERT_EQ(quad.Kind(), KIND_INT64);
  EXPECT_EQ(quad.v64, 10);  // 2 / 4 is 0
}

TEST_F(PhiltroneEasing, ACallThroughTheGlobalVariableEqualsTheDirectCall) {
  for (const Member* list : {kPolynomial, kCurves}) {
    const size_t n = list == kPolynomial ? std::size(kPolynomial) : std::size(kCurves);
    for (size_t i = 0; i < n; ++i) {
      // The global holds a method object, not the routine itself, so it takes the path that a call
      // by variable uses.
      const RValue method = game_->GetGlobal(list[i].name);
      ASSERT_EQ(method.Kind(), KIND_OBJECT) << list[i].name;
      const RValue r = kvc::Invoke(game_->Global(), game_->Global(), method, 1.5, 10.0, 100.0, 4.0);
      EXPECT_EQ(r.val, At(list[i].function, 1.5)) << list[i].name;
    }
  }
}

TEST_F(PhiltroneInterpolation, Lerp2StepsAndSnapsWithinPointFifteen) {
  // The sixth value is 0.15625 short of 10 and stays; the seventh would be 9.921875, which is
  // within 0.15 and becomes 10.
  const double half[] = {5, 7.5, 8.75, 9.375, 9.6875, 9.84375, 10};
  RValue from(0.0);
  for (double want : half) {
    from = Ease(kvl_Script_lerp2, from, 10.0, 0.5);
    EXPECT_EQ(from.val, want);
  }
  from = RValue(0.0);
  for (int call = 1; call <= 15; ++call) {
    from = Ease(kvl_Script_lerp2, from, 10.0, 0.25);
    // Comparing two truths also checks that no earlier call lands: the gap is 0.178 after 14 calls
    // and 0.134 after 15.
    EXPECT_EQ(from.val == 10, call == 15) << call;
  }
  EXPECT_EQ(Ease(kvl_Script_lerp2, 0.0, 0.3, 0.5).val, 0.15);  // exactly 0.15 away: no snap
  EXPECT_EQ(Ease(kvl_Script_lerp2, 0.15, 0.3, 0.5).val, 0.3);
  EXPECT_EQ(Ease(kvl_Script_lerp2, 3.0, 10.0, 0.0).val, 3);
  // The snap looks at the new value, so it applies even when the step is 0. Nothing limits the
  // step either: 2.0 passes the target to 20 and -1.0 moves away from it.
  EXPECT_EQ(Ease(kvl_Script_lerp2, 9.9, 10.0, 0.0).val, 10);
  EXPECT_EQ(Ease(kvl_Script_lerp2, 3.0, 10.0, 1.0).val, 10);
  EXPECT_EQ(Ease(kvl_Script_lerp2, 0.0, 10.0, 2.0).val, 20);
  EXPECT_EQ(Ease(kvl_Script_lerp2, 0.0, 10.0, 1.01).val, 10);  // 10.1 snaps back
  EXPECT_EQ(Ease(kvl_Script_lerp2, 5.0, 10.0, -1.0).val, 0);
  EXPECT_TRUE(std::isnan(Ease(kvl_Script_lerp2, std::nan(""), 10.0, 0.5).val));
}

TEST_F(PhiltroneInterpolation, ApproachStepsWithoutPassingTheTarget) {
  struct Case {
    double value, target, step, want;
  };
  // The second and fourth cases would pass the target, to 11 and 2, and stop on it. A negative
  // step moves away from the target and is not limited: 3 goes to -1 and 10 to 14.
  const Case cases[] = {{3, 10, 4, 7}, {7, 10, 4, 10}, {10, 3, 4, 6},   {6, 3, 4, 3},
                        {5, 5, 2, 5},  {5, 5, 0, 5},   {3, 10, -4, -1}, {10, 3, -4, 14}};
  for (const Case& c : cases)
    EXPECT_EQ(Ease(kvl_Script_approach, c.value, c.target, c.step).val, c.want)
        << c.value << " " << c.target << " " << c.step;
  const RValue method = game_->GetGlobal("approach");
  EXPECT_EQ(kvc::Invoke(game_->Global(), game_->Global(), method, 3.0, 10.0, 4.0).val, 7);
}

}  // namespace

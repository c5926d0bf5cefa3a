// Bounded runs: code that loops, recurses, starts runs or retries a catch without end is
// ended by the armed bound, and the interpreter is sound afterwards.
#include <string>

#include "interp_fixture.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"

namespace kvtest {
namespace {

class InterpBound : public InterpWorld {};

CCode* g_boundAgain = nullptr;
// A built-in that runs a script that calls it again: each round takes the native stack.
void BoundRerun(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
  VM_ExecuteScript(g_boundAgain, self, other, &result, nullptr, 0, nullptr, 0, nullptr);
}

TEST_F(InterpBound, EndlessCodeEndsAtItsBoundWithASuppressedError) {
  Function_Add("bound_rerun", BoundRerun, 0);
  Script("bound_dive", "call.i bound_dive 0\npopz.v\nexit.i");
  g_boundAgain = Code("call.i bound_rerun 0\nret.v");
  struct Case {
    const char* what;
    std::string listing;
  };
  const Case cases[] = {
      {"a loop", "top:\nb top\nexit.i"},
      // Each round takes stack and no branch.
      {"endless recursion", "call.i bound_dive 0\nret.v"},
      // Each round is a run of its own inside a built-in.
      {"runs inside built-ins", "call.i bound_rerun 0\nret.v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCode* code = Code(c.listing);
    {
      VMBoundedRun bound(16, 8);
      VMSuppressedErrors quiet;
      g_ErrorRaisedWhileSuppressed = false;
      EXPECT_THROW(Run(code), VMSuppressedError);
      EXPECT_TRUE(bound.Exceeded());
      EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
    }
    g_ErrorRaisedWhileSuppressed = false;
    EXPECT_FALSE(g_VMRunBudget.armed);
    EXPECT_EQ(g_VMCurrentFrame, nullptr);
    EXPECT_DOUBLE_EQ(Run("push.d 1\nconv.d.v\nret.v").val, 1);
  }
}

TEST_F(InterpBound, CodeWithinItsBoundRunsAndAnInnerBoundGivesTheOuterOneBack) {
  // 10,000 rounds of a counted loop: three steps of 4,096 branches and a bit.
  const char* loop =
      "push.d 0\nconv.d.v\npop.v.v local.i\n"
      "top:\npush.v local.i\npush.d 10000\nconv.d.v\nset.v.v lt\nbf done\n"
      "push.v local.i\npush.d 1\nconv.d.v\nadd.v.v\npop.v.v local.i\nb top\n"
      "done:\npush.v local.i\nret.v";
  VMBoundedRun outer(100, 8);
  {
    VMBoundedRun inner(8, 8);
    EXPECT_DOUBLE_EQ(Run(loop).val, 10000);
    EXPECT_FALSE(inner.Exceeded());
    EXPECT_LT(g_VMRunBudget.stepsLeft, 8u);
  }
  EXPECT_TRUE(g_VMRunBudget.armed);
  EXPECT_EQ(g_VMRunBudget.stepsLeft, 100u);
  {
    VMBoundedRun tight(2, 8);
    VMSuppressedErrors quiet;
    EXPECT_THROW(Run(loop), VMSuppressedError);
    g_ErrorRaisedWhileSuppressed = false;
  }
  EXPECT_FALSE(outer.Exceeded());
}

// Errors not suppressed can be caught: a script that catches the bound's error and tries
// again still ends, as the error comes back at its next branch.
TEST_F(InterpBound, AScriptThatCatchesTheBoundsErrorAndRetriesStillEnds) {
  const std::string retry =
      "top:\npush.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "spin:\nb spin\n"
      "catch:\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
      "b top\nexit.i";
  VMBoundedRun bound(4, 8);
  EXPECT_NE(ErrorOf(retry).find("exceeded its bound"), std::string::npos);
  EXPECT_TRUE(bound.Exceeded());
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

}  // namespace
}  // namespace kvtest

// The steps the prepared loop does at once: a compare of two locals or arguments, or of one
// with a constant, and its branch; arithmetic with a constant of a known type (an int32 or a
// double on top of a variable) and the pop and back branch after it. Each must end as its
// instructions do one by one (the reference dispatch): the same results for every kind of
// operand, the same errors where the instructions raise, the same stops at a breakpoint.
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "vm/interp_internal.h"

namespace kvtest {
namespace {

void InterpFusedUndefined(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = RValue();
  result.kind = KIND_UNDEFINED;
}
void InterpFusedInt32(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = RValue();
  result.kind = KIND_INT32;
  result.v32 = 7;
}

class InterpFused : public InterpWorld {
 protected:
  void SetUp() override {
    InterpWorld::SetUp();
    Function_Add("fused_undefined", InterpFusedUndefined, 0);
    Function_Add("fused_int32", InterpFusedInt32, 0);
  }
  void TearDown() override {
    g_VMReferenceDispatch = false;
    InterpWorld::TearDown();
  }

  // "result <value>" or "error <message>" of one run through either loop.
  std::string Outcome(const std::string& listing, bool reference, std::vector<RValue> args) {
    CCode* code = Code(listing, 2, 8, "kvl_Fused");
    g_VMReferenceDispatch = reference;
    std::string outcome;
    try {
      outcome = "result " + DescribeValue(Run(code, std::move(args)));
    } catch (const VXKVLException& e) {
      outcome = std::string("error ") + e.what();
    }
    g_VMReferenceDispatch = false;
    return outcome;
  }

  // The kinds the preparation gave the code's instructions, in order.
  std::vector<uint8_t> PreparedKinds(CCode* code) {
    Run(code, {RValue(3.0), RValue(4.0)});
    auto* index = static_cast<VMIndex*>(code->byteCode->jumpTable);
    std::vector<uint8_t> kinds;
    if (!index) return kinds;
    for (int32_t i = 0; i < index->count; ++i) kinds.push_back(index->ops[i].kind);
    return kinds;
  }
};

// Counts, for i from 0 to 9, how often `i <kind> bound` holds (bf) or fails (bt), the bound
// and each step written in one of the shapes the loop fuses.
std::string InterpFusedCountLoop(const std::string& kind, const std::string& branch,
                                 const std::string& bound, const std::string& step) {
  return "push.i.e 0\nconv.i.v\npop.v.v local.c\n"
         "push.i.e 0\nconv.i.v\npop.v.v local.i\n" +
         bound +
         "top:\npush.v local.i\npush.i.e 10\nset.i.v lt\nbf done\n"
         "push.v local.i\npush.v local.n\nset.v.v " +
         kind + "\n" + branch +
         " skip\n"
         "push.v local.c\npush.i.e 1\nadd.i.v\npop.v.v local.c\n"
         "skip:\npush.v local.i\n" +
         step +
         "pop.v.v local.i\nb top\n"
         "done:\npush.v local.c\nret.v";
}

TEST_F(InterpFused, ComparesOfTwoLocalsCountAsTheirInstructionsDo) {
  const struct {
    const char* kind;
    int holds;  // of i = 0 .. 9 against the bound 5
  } kKinds[] = {{"lt", 5}, {"le", 6}, {"eq", 1}, {"ne", 9}, {"ge", 5}, {"gt", 4}};
  const struct {
    const char* what;
    const char* bound;
    const char* step;
  } kShapes[] = {
      {"int32 step", "push.i.e 5\nconv.i.v\npop.v.v local.n\n", "push.i.e 1\nadd.i.v\n"},
      {"4-byte step", "push.i 5\nconv.i.v\npop.v.v local.n\n", "push.i 1\nadd.i.v\n"},
      {"number step", "push.i.e 5\nconv.i.v\npop.v.v local.n\n", "push.i.e 1\nconv.i.v\nadd.v.v\n"},
      {"double step and bound", "push.d 5.0\nconv.d.v\npop.v.v local.n\n", "push.d 1.0\nadd.d.v\n"},
      {"step as a subtraction", "push.i.e 5\nconv.i.v\npop.v.v local.n\n",
       "push.i.e -1\nsub.i.v\n"},
      {"bound an argument", "push.v arg.0\npop.v.v local.n\n", "push.i.e 1\nadd.i.v\n"},
  };
  for (const auto& shape : kShapes) {
    for (const auto& k : kKinds) {
      for (const char* branch : {"bf", "bt"}) {
        const std::string listing = InterpFusedCountLoop(k.kind, branch, shape.bound, shape.step);
        const int count = std::string(branch) == "bf" ? k.holds : 10 - k.holds;
        const std::string expected = "result " + DescribeValue(RValue(double(count)));
        SCOPED_TRACE(std::string(shape.what) + ", " + k.kind + ", " + branch);
        EXPECT_EQ(Outcome(listing, false, {RValue(5.0), RValue(0.0)}), expected);
        EXPECT_EQ(Outcome(listing, true, {RValue(5.0), RValue(0.0)}), expected);
      }
    }
  }
}

// One step of a fused shape on operands of every kind: what the reference dispatch ends with
// is what the prepared loop must end with; the expected text pins the common ones.
TEST_F(InterpFused, EveryOperandKindEndsAsInTheReference) {
  // local.x and local.y are set by the case's head; each body is one fused shape.
  const struct {
    const char* what;
    const char* head;
    const char* body;
    const char* expected;  // "" where only the agreement is checked
  } kCases[] = {
      {"two numbers, lt taken",
       "push.d 1.5\nconv.d.v\npop.v.v local.x\n"
       "push.d 2.5\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v lt\nbf no\npush.i.e 1\nconv.i.v\nret.v\n"
       "no:\npush.i.e 0\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"two numbers within the tolerance are equal",
       "push.d 0.1\npush.d 0.2\nadd.d.d\nconv.d.v\npop.v.v local.x\n"
       "push.d 0.3\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v eq\nbf no\npush.i.e 1\nconv.i.v\nret.v\n"
       "no:\npush.i.e 0\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"two infinities are equal",
       "push.d 1e308\npush.d 10\nmul.d.d\nconv.d.v\npop.v.v local.x\n"
       "push.v local.x\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v eq\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"a NaN is only not equal",
       "push.d 1e308\npush.d 10\nmul.d.d\nconv.d.v\npop.v.v local.x\n"
       "push.v local.x\npush.v local.x\nsub.v.v\npop.v.v local.y\n",
       "push.v local.y\npush.d 0\nset.d.v ge\nbt yes\n"
       "push.v local.y\npush.v local.x\nset.v.v ne\nbf yes\npush.i.e 1\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 0\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"a local against an argument", "push.d 4.0\nconv.d.v\npop.v.v local.x\n",
       "push.v local.x\npush.v arg.0\nset.v.v gt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       "result 0:0000000000000000"},
      {"two arguments", "",
       "push.v arg.1\npush.v arg.0\nset.v.v lt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"an argument against an int32", "",
       "push.v arg.0\npush.i 70000\nset.i.v lt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"an argument plus a double", "", "push.v arg.0\npush.d 0.25\nadd.d.v\nret.v",
       "result 0:4013000000000000"},
      {"a double times a local", "push.d -3\nconv.d.v\npop.v.v local.x\n",
       "push.v local.x\npush.d 0.5\nmul.d.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result 0:bff8000000000000"},
      {"an int32 step past 2^53 is lost in the double",
       "push.d 9007199254740992\nconv.d.v\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result 0:4340000000000000"},
      {"a sum stored back into its first local",
       "push.d 1.5\nconv.d.v\npop.v.v local.x\npush.d 2\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nadd.v.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result 0:400c000000000000"},
      {"an argument plus a local", "push.d 2\nconv.d.v\npop.v.v local.x\n",
       "push.v arg.0\npush.v local.x\nsub.v.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result 0:4004000000000000"},
      {"a local times an argument", "push.d 2\nconv.d.v\npop.v.v local.x\n",
       "push.v local.x\npush.v arg.1\nmul.v.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result 0:c010000000000000"},
      {"a step stored over a string in another local",
       "push.d 5\nconv.d.v\npop.v.v local.x\npush.s \"ab\"\nconv.s.v\npop.v.v local.y\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\npop.v.v local.y\npush.v local.y\nret.v",
       "result 0:4018000000000000"},
      {"a sum stored over a string in another local",
       "push.d 5\nconv.d.v\npop.v.v local.x\npush.s \"ab\"\nconv.s.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.x\nadd.v.v\npop.v.v local.y\npush.v local.y\nret.v",
       "result 0:4024000000000000"},
      // Kinds the fused steps leave to the instructions' routines.
      {"an int64 step wraps around", "push.l 9223372036854775807\nconv.l.v\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\npop.v.v local.x\npush.v local.x\nret.v",
       "result int64:-9223372036854775808"},
      {"an int64 against a number",
       "push.l 3000000000\nconv.l.v\npop.v.v local.x\npush.d 2e9\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v gt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"an int32 value plus an int32", "call.i fused_int32 0\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\nret.v", ""},
      {"a bool value against a number", "push.b true\nconv.b.v\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nconv.i.v\nset.v.v eq\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       ""},
      {"a string plus an int32 is an execution error", "push.s \"12\"\nconv.s.v\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\nret.v", "error DoAdd :: Execution Error"},
      {"a string is not less than a number, only not equal",
       "push.s \"1\"\nconv.s.v\npop.v.v local.x\npush.d 5\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v lt\nbt no\n"
       "push.v local.x\npush.v local.y\nset.v.v ne\nbf no\npush.i.e 1\nconv.i.v\nret.v\n"
       "no:\npush.i.e 0\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"undefined plus an int32 is an operand error", "call.i fused_undefined 0\npop.v.v local.x\n",
       "push.v local.x\npush.i.e 1\nadd.i.v\nret.v", "error DoAdd :2: undefined value"},
      {"undefined against a number compares only as not equal",
       "call.i fused_undefined 0\npop.v.v local.x\npush.d 5\nconv.d.v\npop.v.v local.y\n",
       "push.v local.x\npush.v local.y\nset.v.v ge\nbt no\npush.v local.x\npush.d 5\n"
       "set.d.v le\nbt no\npush.i.e 1\nconv.i.v\nret.v\nno:\npush.i.e 0\nconv.i.v\nret.v",
       "result 0:3ff0000000000000"},
      {"a local never set", "push.d 1\nconv.d.v\npop.v.v local.y\n",
       "push.v local.never\npush.v local.y\nset.v.v lt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       ""},
      {"an argument beyond those given", "",
       "push.v arg.0\npush.v arg.3\nset.v.v lt\nbt yes\npush.i.e 0\nconv.i.v\nret.v\n"
       "yes:\npush.i.e 1\nconv.i.v\nret.v",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string listing = std::string(c.head) + c.body;
    const std::string reference = Outcome(listing, true, {RValue(4.5), RValue(-2.0)});
    EXPECT_EQ(Outcome(listing, false, {RValue(4.5), RValue(-2.0)}), reference);
    if (*c.expected) {
      EXPECT_EQ(reference, c.expected);
    }
  }
}

TEST_F(InterpFused, TheCommonLoopShapesArePreparedAsOneStep) {
  // i < n on two locals, i < 10 on an int32, i += 1 as an int32 step with its pop and the
  // back branch: each shape is the first instruction's kind.
  CCode* code = Code(
      "push.i.e 0\nconv.i.v\npop.v.v local.i\npush.i.e 9\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.i\npush.v local.n\nset.v.v lt\nbf done\n"    // 6-9
      "push.v local.i\npush.i.e 10\nset.i.v lt\nbf done\n"             // 10-13
      "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\n"           // 14-17
      "push.v arg.0\npush.v arg.1\nset.v.v gt\nbt done\n"              // 18-21
      "push.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb top\n"  // 22-26
      "done:\npush.v local.i\nret.v");
  const std::vector<uint8_t> kinds = PreparedKinds(code);
  ASSERT_EQ(kinds.size(), 29u);
  EXPECT_EQ(kinds[6], VMF_CMP_PAIR_BRANCH);
  EXPECT_EQ(kinds[8], VMF_SET_VV);
  EXPECT_EQ(kinds[10], VMF_CMP_CONST_BRANCH);
  EXPECT_EQ(kinds[12], VMF_SET_NV);
  EXPECT_EQ(kinds[14], VMF_ARITH_CONST);
  EXPECT_EQ(kinds[16], VMF_ARITH_NV);
  EXPECT_EQ(kinds[18], VMF_CMP_PAIR_BRANCH);
  EXPECT_EQ(kinds[22], VMF_ARITH_CONST);
  EXPECT_EQ(kinds[24], VMF_ARITH_NV);
  // Typed forms the steps do not take keep their routines.
  const std::vector<uint8_t> others = PreparedKinds(
      Code("push.d 1\nconv.d.v\npop.v.v local.x\npush.v local.x\npush.b true\nset.b.v eq\n"
           "popz.b\npush.v local.x\npush.i 1\nadd.i.v mode=1\nret.v"));
  ASSERT_EQ(others.size(), 11u);
  EXPECT_EQ(others[5], VMF_GENERIC);
  EXPECT_EQ(others[9], VMF_GENERIC);
}

int g_interp_fused_pauses = 0;

void InterpFusedArmAll() {
  for (VMBreakpoint& b : g_VMBreakpoints)
    if (b.address) *b.address = VM_BREAKPOINT_WORD;
}

TEST_F(InterpFused, ABreakpointInsideAFusedStepStopsThereEachPass) {
  // A loop of three passes whose compare of two locals and whose step are each done at
  // once; a breakpoint on any word of them stops the run there on every pass, whether the
  // debugger was connected when the code started or connects while it runs (the prepared
  // loop then meets the armed word), and the loop still counts as it should.
  const std::string listing =
      "push.i.e 0\nconv.i.v\npop.v.v local.i\npush.i.e 3\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.i\npush.v local.n\nset.v.v lt\nbf done\n"
      "push.v local.i\npush.i.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
      "done:\npush.v local.i\nret.v";
  // Byte offsets of the words of the two fused steps and how often each is reached.
  const struct {
    int32_t at;
    int passes;
  } kWords[] = {{32, 4}, {40, 4}, {48, 4}, {52, 4}, {56, 3}, {64, 3}, {68, 3}, {72, 3}, {80, 3}};
  Debug_InitBreakpoints();
  g_VMDebuggerHooks.WaitWhilePaused = [](VMExecFrame*) { ++g_interp_fused_pauses; };
  g_VMDebuggerHooks.ArmBreakpoints = InterpFusedArmAll;
  for (bool connectedAtStart : {true, false}) {
    for (const auto& w : kWords) {
      SCOPED_TRACE(std::string(connectedAtStart ? "connected" : "connecting") + " at " +
                   std::to_string(w.at));
      CCode* code = Code(listing);
      auto* word = reinterpret_cast<uint32_t*>(code->byteCode->byteCode + w.at);
      const uint32_t saved = *word;
      // Prepared and run once unarmed, so that a later run meets the break word in place of
      // a word its steps were prepared with.
      EXPECT_DOUBLE_EQ(Run(code).val, 3);
      static bool connected;
      connected = connectedAtStart;
      g_VMDebuggerHooks.IsConnected = [] {
        const bool now = connected;
        connected = true;
        return now;
      };
      Debug_AddBreakpoint(word, 0, nullptr);
      InterpFusedArmAll();
      g_interp_fused_pauses = 0;
      EXPECT_DOUBLE_EQ(Run(code).val, 3);
      EXPECT_EQ(g_interp_fused_pauses, w.passes);
      Debug_DisarmBreakpoints();
      EXPECT_EQ(*word, saved);
      Debug_RemoveBreakpoint(word);
      g_VMDebuggerHooks.IsConnected = nullptr;
    }
  }
  g_VMDebuggerHooks = VMDebuggerHooks{};
  Debug_InitBreakpoints();
}

}  // namespace
}  // namespace kvtest

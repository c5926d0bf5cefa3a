// Stack instructions of the interpreter: dup and its swap mode, the pop shuffle, the
// array sub-operations of break, statics, targets taken from the stack and the message
// pump of branches.
#include "interp_fixture.h"
#include "vm/interp_internal.h"
#include "vm/variable_access.h"

namespace kvtest {
namespace {

class InterpStack : public InterpWorld {};

struct Case {
  const char* listing;
  double expected;
};

TEST_F(InterpStack, DupSwapAndShuffleKeepTheOrder) {
  const Case cases[] = {
      {"push.d 3\nconv.d.v\ndup.v 0\nadd.v.v\nret.v", 6},
      // dup.i 1 copies the pair in order: 10 - 3.
      {"push.i 10\npush.i 3\ndup.i 1\nsub.i.i\nconv.i.v\nret.v", 7},
      // Swap one unit on top with one below: 3 - 10.
      {"push.i 10\npush.i 3\ndup.i 0x8801\nsub.i.i\nconv.i.v\nret.v", -7},
      // The shuffle moves the top int32 one slot deeper.
      {"push.i 10\npush.i 3\npop.e.i 1\nsub.i.i\nconv.i.v\nret.v", -7},
      {"push.s \"ab\"\ndup.s 0\nadd.s.s\nconv.s.v\npush.s \"abab\"\nconv.s.v\nset.v.v eq\n"
       "conv.b.v\nret.v",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    EXPECT_DOUBLE_EQ(Run(c.listing).val, c.expected);
  }
  EXPECT_NE(ErrorOf("push.d 1\ndup.d 0x8801\nret.v").find("currently unhandled by DoDup swap mode"),
            std::string::npos);
}

TEST_F(InterpStack, MultiDimensionalArraysThroughBreakOperations) {
  RValue r =
      Run("push.i 0\nconv.i.v\npush.i 0\npop.v.v local.a[]\n"
          // a[1][2] = 5
          "push.i 5\nconv.i.v\npush.v local.a\npush.i 1\npushac\npush.i 2\npopaf\n"
          // return a[1][2]
          "push.v local.a\npush.i 1\npushaf\npush.i 2\npushaf\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 5);
  EXPECT_NE(ErrorOf("push.d 1\nconv.d.v\npush.i 0\npushac\nret.v").find("variable is not an array"),
            std::string::npos);
  EXPECT_NE(ErrorOf("push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\npopaf\nexit.i")
                .find("Array setup incorrect"),
            std::string::npos);
}

TEST_F(InterpStack, DamagedCodeCannotPopWhatWasNotPushed) {
  const char* listings[] = {"add.v.v\nret.v",
                            "popz.v\nexit.i",
                            "pop.v.v local.x\nexit.i",
                            "push.i 1\npop.v.v stackv.x\nexit.i",
                            "call.i 0 3\nexit.i",
                            "top:\npopenv top\nexit.i",
                            "top:\nbt top"};
  // Refused before they run, by the check of the byte code.
  for (const char* listing : listings) {
    SCOPED_TRACE(listing);
    const std::string error = ErrorOf(listing);
    EXPECT_NE(error.find("is damaged at offset"), std::string::npos) << error;
  }
}

// Pushes whose word has no inline operand (or one too short for what they read) end in
// the fatal-error path instead of reading the bytes after the word. Each is the last
// word of its code, so a read past it would leave the code.
TEST_F(InterpStack, PushesWithoutTheirOperandAreRefused) {
  const char* listings[] = {
      ".word 0x0000581d",  // a double push with no operand
      ".word 0x00060000",  // a string push with no operand
      ".word 0x01050000",  // a local push with no operand
      ".word 0x42000000",  // a global push of a double (no variable operand)
      ".word 0x03050000",  // a built-in variable push with no operand
  };
  for (const char* listing : listings) {
    SCOPED_TRACE(listing);
    const std::string error = ErrorOf(listing);
    EXPECT_TRUE(error.find("Instruction malformed") != std::string::npos ||
                error.find("is damaged at offset") != std::string::npos)
        << error;
  }
}

TEST_F(InterpStack, StaticsAreInitialisedOnce) {
  CCode* code = Code(
      "isstaticok\nbt done\nsetstatic\npush.i 1\nconv.i.v\nret.v\n"
      "done:\npush.i 2\nconv.i.v\nret.v");
  EXPECT_DOUBLE_EQ(Run(code).val, 1);
  EXPECT_DOUBLE_EQ(Run(code).val, 2);
}

TEST_F(InterpStack, TargetsFromTheStack) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  RValue arg;
  arg.kind = KIND_OBJECT;
  arg.obj = s;
  // -9: the struct names the target.
  EXPECT_DOUBLE_EQ(Run("push.i 7\nconv.i.v\npush.v arg.0\npop.v.v stackv.m\n"
                       "push.v arg.0\npush.v stackv.m\nret.v",
                       {arg})
                       .val,
                   7);
  // -10: container and key.
  EXPECT_DOUBLE_EQ(Run("push.i 9\nconv.i.v\npush.v arg.0\npush.s \"k\"\nconv.s.v\npop.v.v keyed.x\n"
                       "push.v arg.0\npush.s \"k\"\nconv.s.v\npush.v keyed.x\nret.v",
                       {arg})
                       .val,
                   9);
  RValue* cell = s->FindValueByName("k");
  ASSERT_NE(cell, nullptr);
  EXPECT_DOUBLE_EQ(cell->val, 9);
  // An instance id names an instance.
  CInstance* i = Instance(100005);
  EXPECT_DOUBLE_EQ(Run("push.i 4\nconv.i.v\npush.i 100005\nconv.i.v\npop.v.v stackv.q\n"
                       "push.i 100005\nconv.i.v\npush.v stackv.q\nret.v")
                       .val,
                   4);
  RValue out;
  Variable_GetValue_Direct(i, Code_Variable_FindOrAdd("q"), ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_DOUBLE_EQ(out.val, 4);
}

TEST_F(InterpStack, InvalidTargetsAreReported) {
  EXPECT_NE(ErrorOf("push.i 1\nconv.i.v\npop.v.v all.z\nexit.i")
                .find("Variable references invalid object"),
            std::string::npos);
  EXPECT_NE(ErrorOf("push.i 1\nconv.i.v\npop.v.v noone.z\nexit.i")
                .find("Variable references invalid object"),
            std::string::npos);
  // An argument beyond the call's count reads as unset.
  EXPECT_EQ(Run("push.v argb.argument3\nret.v").Kind(), KIND_UNSET);
}

int g_pumps = 0;

TEST_F(InterpStack, EveryFourThousandNinetySixthBranchPumpsMessages) {
  g_pumps = 0;
  g_VMPumpMessages = [] { ++g_pumps; };
  g_VMBranchCount = 0;
  // 4096 iterations: a not-taken bf and a taken b each, and the final taken bf.
  Run("push.i 0\nconv.i.v\npop.v.v local.n\n"
      "loop:\npush.v local.n\npush.i 4096\nconv.i.v\nset.v.v lt\nbf end\n"
      "push.v local.n\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v local.n\nb loop\nend:\nexit.i");
  g_VMPumpMessages = nullptr;
  EXPECT_EQ(g_VMBranchCount, 8193u);
  EXPECT_EQ(g_pumps, 2);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

void Halve(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = RValue(argc > 0 ? args[0].val / 2 : -1.0);
}

// A 4-byte slot left below puts every full value above it at an address that is not
// aligned for a value; each instruction family must work there as it does elsewhere
// (the sanitizer build faults on any misaligned value access).
TEST_F(InterpStack, FullValuesAboveAFourByteSlot) {
  Function_Add("halve", Halve, 1);
  Script("sub2", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v", 2);
  Script("pad3", "push.v arg.2\nret.v", 3);
  const Case cases[] = {
      {"push.i 7\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\nadd.v.v\nret.v", 5},
      {"push.i 7\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\nmul.v.v\npush.d 1\nconv.d.v\n"
       "sub.v.v\nret.v",
       5},
      {"push.i 7\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\nset.v.v lt\nconv.b.v\nret.v", 1},
      {"push.i 7\npush.i 4\nconv.i.v\nneg.v\nret.v", -4},
      {"push.i 7\npush.d 6\nconv.d.v\npop.v.v local.x\npush.v local.x\npush.v local.x\n"
       "add.v.v\nret.v",
       12},
      {"push.i 7\npush.d 6\nconv.d.v\ndup.v 0\nadd.v.v\nret.v", 12},
      {"push.i 7\npush.s \"ab\"\nconv.s.v\ndup.v 0\nadd.v.v\npush.s \"abab\"\nconv.s.v\n"
       "set.v.v eq\nconv.b.v\nret.v",
       1},
      // Calls whose arguments sit above the 4-byte slot: the result lands where the
      // arguments were and the slot below is kept.
      {"push.i 7\npush.d 8\nconv.d.v\ncall.i halve 1\nret.v", 4},
      {"push.i 7\npush.d 3\nconv.d.v\npush.d 10\nconv.d.v\ncall.i sub2 2\nret.v", 7},
      {"push.i 7\npush.d 3\nconv.d.v\npush.d 10\nconv.d.v\ncall.i sub2 2\npopz.v\nconv.i.v\n"
       "ret.v",
       7},
      {"push.i 7\npush.d 1\nconv.d.v\ncall.i pad3 1\npopz.v\nconv.i.v\nret.v", 7},
      {"push.i 0\nconv.i.v\npush.i 0\npop.v.v local.a[]\npush.i 7\n"
       "push.i 5\nconv.i.v\npush.v local.a\npush.i 1\npushac\npush.i 2\npopaf\n"
       "push.v local.a\npush.i 1\npushaf\npush.i 2\npushaf\nret.v",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    EXPECT_DOUBLE_EQ(Run(c.listing).val, c.expected);
  }
}

}  // namespace
}  // namespace kvtest

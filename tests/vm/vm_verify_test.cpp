// The check of byte code before it runs: damaged programs are refused with the offset of
// the fault and never run; the programs of the other interpreter tests all pass it (they
// run through the same check).
#include <string>

#include "interp_fixture.h"
#include "vm/vm_verify.h"

namespace kvtest {
namespace {

class VerifyTest : public InterpWorld {};

struct Damaged {
  const char* name;
  const char* listing;
  int32_t offset;
  const char* says;
};

TEST_F(VerifyTest, RefusesDamagedPrograms) {
  const Damaged cases[] = {
      // A double read back as a string record: the forged pointer.
      {"double as string", "push.d 1\nconv.s.v\nret.v", 12, "takes a string but the stack holds"},
      {"pop of nothing", "popz.v", 0, "empty stack"},
      {"value below the frame", "push.i 1\nconv.i.v\npopz.v\npopz.v", 16, "empty stack"},
      {"number returned as a value", "push.i 5\nret.v", 8, "takes a value"},
      {"branch into an operand", ".word 0xB6000002\npush.d 1\npopz.d", 0, "not an instruction"},
      {"branch past the end", ".word 0xB6000100", 0, "not an instruction"},
      {"operand cut off", "push.i 1\npopz.i\n.word 0xC0000000", 12, "runs past the end"},
      {"stacks differ where paths join", "push.i 1\nbt l\npush.d 1\nl:\nexit.i", 12, "differs"},
      {"with-block state taken as a value", "push.i.e -1\npushenv end\npopz.v\nend:\nexit.i", 8,
       "with-block state"},
      {"call without its arguments", "call.i twice 1\nret.v", 0, "empty stack"},
      {"string taken as a number", "push.s \"a\"\npush.i 1\nadd.i.d\nret.v", 16,
       "takes a 8-byte number but the stack holds a string"},
  };
  Function_Add("twice", [](RValue& r, CInstance*, CInstance*, int, RValue*) { r = RValue(2.0); },
               1);
  AsmStrings().push_back("a");
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler a;
    const std::vector<uint8_t> code = a.Assemble(c.listing);
    VMVerifyFault fault;
    EXPECT_FALSE(VM_VerifyByteCode(code.data(), int32_t(code.size()), 0, &fault));
    EXPECT_EQ(fault.offset, c.offset) << fault.message;
    EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
  }
}

TEST_F(VerifyTest, AcceptsSoundPaths) {
  const char* const sound[] = {
      "push.d 1\nconv.d.s\nconv.s.v\nret.v",
      "push.i 1\nbt l\npush.d 1\npopz.d\nl:\nexit.i",
      // Loops keep the stack they started with.
      "push.i 3\nconv.i.v\npop.v.v local.n\ntop:\npush.v local.n\npush.i 0\nconv.i.v\n"
      "set.v.v gt\nbf done\npush.v local.n\npush.i 1\nconv.i.v\nsub.v.v\npop.v.v local.n\n"
      "b top\ndone:\npush.v local.n\nret.v",
      "push.i.e -1\npushenv end\nbody:\npush.i 1\nconv.i.v\npopz.v\npopenv body\nend:\nexit.i",
      "push.d 2\ndup.d 0\nadd.d.d\npopz.d\nexit.i",
  };
  for (const char* listing : sound) {
    SCOPED_TRACE(listing);
    Assembler a;
    const std::vector<uint8_t> code = a.Assemble(listing);
    VMVerifyFault fault;
    EXPECT_TRUE(VM_VerifyByteCode(code.data(), int32_t(code.size()), 0, &fault))
        << fault.offset << ": " << fault.message;
  }
}

// The runner's own path: the code is refused through the fatal error path, naming it and
// the offset, and none of it runs.
TEST_F(VerifyTest, DamagedCodeRaisesTheErrorAndNeverRuns) {
  int calls = 0;
  static int* counter = nullptr;
  counter = &calls;
  Function_Add("count", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
    ++*counter;
    r = RValue(0.0);
  }, 0);
  const std::string error = ErrorOf("call.i count 0\npopz.v\npush.d 1\nconv.s.v\nret.v");
  EXPECT_NE(error.find("damaged at offset 24"), std::string::npos) << error;
  EXPECT_NE(error.find("takes a string"), std::string::npos) << error;
  EXPECT_EQ(calls, 0);
  // Asked again, the answer kept in the code object is raised again.
  CCode* code = Code("push.d 1\nconv.s.v\nret.v");
  for (int i = 0; i < 2; ++i) {
    try {
      Run(code);
      ADD_FAILURE() << "ran";
    } catch (const VXKVLException& e) {
      EXPECT_NE(std::string(e.what()).find("offset 12"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kvtest

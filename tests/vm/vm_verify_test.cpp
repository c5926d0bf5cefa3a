// The check of byte code before it runs: damaged programs are refused with the offset of
// the fault and never run; the programs of the other interpreter tests all pass it (they
// run through the same check).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "vm/interp_internal.h"
#include "vm/vm_verify.h"

namespace kvtest {
namespace {

class VerifyTest : public InterpWorld {
 protected:
  // Stores a text in global.s and gives its record: the tests push copies of it and read
  // from its count that a fault or a catch gave every copy back.
  RefString* KeptText() {
    Run("push.s \"kept\"\nconv.s.v\npop.v.v global.s\nexit.i");
    RValue* cell = GlobalObject->FindValueByName("s");
    return cell && cell->Kind() == KIND_STRING ? cell->str : nullptr;
  }

  // Calls `each` with every listing, its "@" replaced by every fault, in rooms of two and
  // three instances; the built-in "raise" raises, and the script "faulty" is `faulty`
  // followed by the fault, over `faultyArguments` arguments. `record` is the kept text.
  void ForEachFault(const std::vector<const char*>& faults,
                    const std::vector<const char*>& listings, const std::string& faulty,
                    int32_t faultyArguments,
                    const std::function<void(const std::string&, RefString*)>& each) {
    Function_Add(
        "raise", [](RValue&, CInstance*, CInstance*, int, RValue*) { VM_ThrowError("raised"); }, 0);
    RefString* record = KeptText();
    ASSERT_NE(record, nullptr);
    for (int rooms = 2; rooms <= 3; ++rooms) {
      while (int(RoomInstances().size()) < rooms) Instance(100001 + int(RoomInstances().size()));
      for (const char* fault : faults) {
        for (const char* listing : listings) {
          std::string text = listing;
          if (text.find('@') != std::string::npos) text.replace(text.find('@'), 1, fault);
          InterpScripts().clear();
          Script("faulty", faulty + fault, faultyArguments);
          each(text, record);
        }
      }
    }
  }
};

// Sends the memory manager's requests to the C heap for a scope, so that the leak check
// of the sanitizer build sees a with-block's heap list that nothing gave back.
struct HeapOnly {
  HeapOnly() { MemoryManager_SetPoolsEnabled(false); }
  ~HeapOnly() { MemoryManager_SetPoolsEnabled(true); }
};

// A try hook over the catch and finally offsets given (numbers or labels).
std::string Hook(const std::string& catchAt, const std::string& finallyAt) {
  return "push.i " + finallyAt + "\nconv.i.v\npush.i " + catchAt +
         "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
}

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
      // Results whose kind the operands' declared types fix, taken as another kind.
      {"int32 sum read as a string", "push.i 1\npush.i 2\nadd.i.i\nconv.s.v\nret.v", 20,
       "takes a string but the stack holds a 4-byte number"},
      {"concatenation read as a double", "push.s \"a\"\npush.s \"a\"\nadd.s.s\nconv.d.v\nret.v", 20,
       "takes a 8-byte number but the stack holds a string"},
      {"negated text read as a string", "push.s \"a\"\nneg.s\nconv.s.v\nret.v", 12,
       "takes a string but the stack holds a 8-byte number"},
      {"comparison of values read as a value",
       "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\nset.v.v 12\npopz.v", 28,
       "takes a value but the stack holds a 4-byte number"},
      {"number conversion mode read as a string", "push.i 1\nconv.i.v mode=2\nconv.s.v\nret.v", 12,
       "takes a string but the stack holds a value"},
      {"truth conversion mode read as a value", "push.i 1\nconv.i.v mode=1\nret.v", 12,
       "takes a value but the stack holds a 4-byte number"},
      // Shuffles, swaps and array steps over the slots they move or read.
      {"shuffle into half a value", "push.d 1\nconv.d.v\npush.i 1\npop.e.i 1\nexit.i", 24,
       "across a slot"},
      {"shuffle that drops a string", "push.i 1\npush.s \"a\"\npop.e.s 0 2\nexit.i", 16,
       "not all numbers"},
      {"swapped slots taken in the old order",
       "push.d 1\nconv.d.v\npush.i 1\ndup.i 0xA001\npopz.i\nexit.i", 28,
       "takes a 4-byte number but the stack holds a value"},
      {"array read from a number", "push.i 1\npush.i 0\npushaf\nret.v", 16,
       "reads a value but the stack holds a 4-byte number"},
      {"array store without its value", "push.v local.a\npush.i 1\npushac\npush.i 2\npopaf\nexit.i",
       28, "empty stack"},
      // A skipped with-block's state is on the stack on some paths only.
      {"with-block left on one path only",
       "push.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\npopenv exit\nexit.i", 12,
       "of some paths only"},
      // What is left at the end is released by its kinds, so the end is a join as well.
      {"stacks differ where paths end", "push.i.e -4\npushenv end\npush.i 1\nend:", 8,
       "reaching the end differs"},
  };
  // Try records: the hook's call is at 24; its handler's code resumes with the stack as
  // the call leaves it, the exception in the call's result.
  const std::string hookOut = Hook("4000", "-1") + "exit.i";
  const std::string hookInto = Hook("4", "-1") + "exit.i";
  const std::string finallyInto = Hook("-1", "16") + "exit.i";
  const std::string negative = Hook("-8", "-1") + "exit.i";
  const std::string catchTakesTwo = Hook("@catch", "-1") + "exit.i\ncatch:\npopz.v\npopz.v\nexit.i";
  const std::string catchTakesNumber = Hook("@catch", "-1") + "exit.i\ncatch:\npopz.i\nexit.i";
  const std::string catchJoinsBody =
      Hook("@catch", "-1") + "catch:\npopz.v\nexit.i";  // the body reaches it empty
  const std::string bodyTakesBelow =
      "push.v global.s\n" + Hook("@catch", "-1") + "popz.v\nexit.i\ncatch:\npopz.v\nexit.i";
  const std::string bodySwapsBelow = "push.v global.s\n" + Hook("@catch", "-1") +
                                     "push.v global.s\ndup.v 0x8801\npopz.v\npopz.v\nexit.i\n"
                                     "catch:\npopz.v\nexit.i";
  const std::string bodyShufflesBelow =
      "push.i 1\npush.i 2\n" + Hook("@catch", "-1") + "pop.e.i 0 2\nexit.i\ncatch:\npopz.v\nexit.i";
  const Damaged tries[] = {
      {"catch offset past the end", hookOut.c_str(), 24, "offset 4000 is not an instruction"},
      {"catch offset into an operand", hookInto.c_str(), 24, "offset 4 is not an instruction"},
      {"finally offset into an operand", finallyInto.c_str(), 24,
       "offset 16 is not an instruction"},
      {"catch offset before the code", negative.c_str(), 24, "offset -8 is not an instruction"},
      {"catch code taking more than it is left", catchTakesTwo.c_str(), 44, "empty stack"},
      {"catch code taking a number", catchTakesNumber.c_str(), 40, "takes a 4-byte number"},
      {"catch code joined by the body", catchJoinsBody.c_str(), 32, "differs"},
      {"try body taking what the handler keeps", bodyTakesBelow.c_str(), 44, "below the 1"},
      {"try body swapping what the handler keeps", bodySwapsBelow.c_str(), 52, "below the 1"},
      {"try body shuffling what the handler keeps", bodyShufflesBelow.c_str(), 52, "below the 2"},
  };
  Function_Add(
      "twice", [](RValue& r, CInstance*, CInstance*, int, RValue*) { r = RValue(2.0); }, 1);
  AsmStrings().push_back("a");
  std::vector<Damaged> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(tries), std::end(tries));
  for (const Damaged& c : all) {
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
      // Kinds followed through typed results, shuffles, swaps and array steps.
      "push.i 1\npush.i 2\nadd.i.i\nconv.i.v\nret.v",
      "push.i 3\npush.s \"a\"\nmul.s.i\nconv.s.v\nret.v",
      "push.i 10\npush.i 3\ndup.i 0x8801\nsub.i.i\nconv.i.v\nret.v",
      "push.i 10\npush.i 3\npop.e.i 1\nsub.i.i\nconv.i.v\nret.v",
      "push.i 1\nconv.i.v\nnot.v mode=1\nconv.b.v\nret.v",
      "push.v local.a\npush.i 1\npushaf\nret.v",
      "push.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\npush.i 1\nconv.i.v\nret.v",
  };
  // Try records whose handlers' code takes the exception the unwinding leaves: a catch, a
  // finally alone, nested records, a try inside a with-block, offsets pushed as doubles,
  // and a record without a handler.
  const std::string tries[] = {
      "push.v global.s\n" + Hook("@catch", "-1") +
          "call.i @@try_unhook@@ 0\npopz.v\nb done\ncatch:\npopz.v\ncall.i @@try_unhook@@ 0\n"
          "popz.v\ndone:\nret.v",
      Hook("-1", "@fin") + "call.i @@try_unhook@@ 0\npopz.v\nexit.i\nfin:\nret.v",
      Hook("@outer", "-1") + "push.i 1\n" + Hook("@inner", "-1") +
          "exit.i\ninner:\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\npopz.i\nexit.i\nouter:\nret.v",
      "push.i.e -1\npushenv end\nbody:\n" + Hook("@catch", "-1") +
          "call.i @@try_unhook@@ 0\npopz.v\nb next\ncatch:\npopz.v\ncall.i @@try_unhook@@ 0\n"
          "popz.v\nnext:\npopenv body\nend:\nexit.i",
      "push.d -1\nconv.d.v\npush.d 48\nconv.d.v\ncall.i @@try_hook@@ 2\npopz.v\nexit.i\n"
      "catch:\nret.v",
      Hook("-1", "-1") + "exit.i",
  };
  std::vector<std::string> all(std::begin(sound), std::end(sound));
  all.insert(all.end(), std::begin(tries), std::end(tries));
  for (const std::string& listing : all) {
    SCOPED_TRACE(listing);
    Assembler a;
    const std::vector<uint8_t> code = a.Assemble(listing);
    VMVerifyFault fault;
    EXPECT_TRUE(VM_VerifyByteCode(code.data(), int32_t(code.size()), 0, &fault))
        << fault.offset << ": " << fault.message;
    EXPECT_TRUE(fault.complete);
  }
}

// An instance code the code computes names no stack target for the check; when it turns
// out to be -9 or -10 at run time, the instruction raises instead of taking a value the
// check never saw.
TEST_F(VerifyTest, InstanceCodesTheCodeDoesNotFixTakeNoStackTargets) {
  struct Unfixed {
    const char* listing;
    int32_t at;
  };
  const Unfixed cases[] = {
      {"push.d 1\nconv.d.v\npush.i -4\npush.i -5\nadd.i.i\npush.v [stack].x\nret.v", 36},
      {"push.i 7\nconv.i.v\npush.d 1\nconv.d.v\npush.i -4\npush.i -5\nadd.i.i\n"
       "pop.v.v [stack].x\npopz.v\nexit.i",
       48},
      {"push.d 1\nconv.d.v\npush.i -4\npush.i -5\nadd.i.i\npushenv end\nend:\n"
       "popenv exit\npopz.v\nexit.i",
       36},
  };
  for (const Unfixed& c : cases) {
    SCOPED_TRACE(c.listing);
    Assembler a;
    const std::vector<uint8_t> code = a.Assemble(c.listing);
    VMVerifyFault fault;
    ASSERT_TRUE(VM_VerifyByteCode(code.data(), int32_t(code.size()), 0, &fault)) << fault.message;
    EXPECT_FALSE(fault.complete);
    EXPECT_EQ(fault.unfixed, std::vector<int32_t>{c.at});
    const std::string error = ErrorOf(c.listing);
    EXPECT_NE(error.find("which the code does not fix"), std::string::npos) << error;
  }
  // A code the code pushes as a constant is followed: -9 takes its value.
  Assembler a;
  const std::vector<uint8_t> known =
      a.Assemble("push.d 1\nconv.d.v\npush.i -9\npush.v [stack].x\nret.v");
  VMVerifyFault fault;
  ASSERT_TRUE(VM_VerifyByteCode(known.data(), int32_t(known.size()), 0, &fault)) << fault.message;
  EXPECT_TRUE(fault.complete);
}

// The stack effect the check gives each operator and conversion matches what its routine
// does: for every instruction over operands of every declared type, the routine either
// raises (always, where the check ends the path) or leaves exactly one slot of the kind
// the check says in place of its operands.
TEST_F(VerifyTest, OperatorResultsHaveTheKindsTheCheckGives) {
  auto sizeOf = [](uint32_t type) { return VM_DataTypeSize(type); };
  // 12 in every declared type.
  // Each text operand is held once more here, so that what the routine gives back shows.
  std::vector<RefString*> held;
  auto put = [&held](uint8_t* at, uint32_t type) {
    switch (type) {
      case VM_TYPE_DOUBLE: {
        const double d = 12;
        memcpy(at, &d, 8);
        break;
      }
      case VM_TYPE_FLOAT: {
        const float f = 12;
        memcpy(at, &f, 4);
        break;
      }
      case VM_TYPE_INT64: {
        const int64_t l = 12;
        memcpy(at, &l, 8);
        break;
      }
      case VM_TYPE_INT32:
      case VM_TYPE_BOOL:
        VM_PutInt32(at, type == VM_TYPE_BOOL ? 1 : 12);
        break;
      case VM_TYPE_STRING: {
        RefString* record = new RefString("12");
        record->IncRef();
        held.push_back(record);
        memcpy(at, &record, sizeof(record));
        break;
      }
      default:
        VM_PutValue(at, KIND_NUMBER, 12);
    }
  };
  auto release = [](uint8_t* at, uint32_t type) {
    if (type == VM_TYPE_STRING) {
      RefString* record;
      memcpy(&record, at, sizeof(record));
      if (record) record->DecRef();
    } else if (type == VM_TYPE_VARIABLE) {
      VM_ReleaseSlot(VMSlot(at));
    }
  };
  const uint32_t types[] = {VM_TYPE_DOUBLE, VM_TYPE_FLOAT,    VM_TYPE_INT32, VM_TYPE_INT64,
                            VM_TYPE_BOOL,   VM_TYPE_VARIABLE, VM_TYPE_STRING};
  std::vector<uint32_t> words;
  for (uint32_t opcode : {7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 19u, 20u, 21u})
    for (uint32_t t1 : types)
      for (uint32_t t2 : types)
        for (uint32_t mode = 0; mode < (opcode == 21 ? 16u : 3u); ++mode)
          words.push_back(opcode << 24 | t2 << 20 | t1 << 16 | mode << 8);
  for (uint32_t opcode : {17u, 18u})
    for (uint32_t t1 : types)
      for (uint32_t mode = 0; mode < 3; ++mode)
        words.push_back(opcode << 24 | t1 << 16 | mode << 8);
  int ran = 0;
  alignas(16) uint8_t stack[256];
  for (uint32_t word : words) {
    const uint32_t opcode = word >> 24, t1 = VM_Type1(word), t2 = VM_Type2(word);
    const bool unary = opcode == 17 || opcode == 18 || opcode == 7;
    int result;
    if (opcode == 7) {
      const uint32_t mode = (word >> 8) & 0xF;
      result = mode ? ((mode & 1) ? int(VM_TYPE_BOOL) : int(VM_TYPE_VARIABLE)) : int(t2);
    } else {
      result = VM_OperatorResultType(word);
    }
    // What the check says, from a program of the instruction over pushed operands.
    uint8_t* sp = stack + 192;
    if (!unary) {
      sp -= sizeOf(t2);
      put(sp, t2);
    }
    sp -= sizeOf(t1);
    put(sp, t1);
    uint8_t* const entry = sp;
    VMExecFrame frame{};
    frame.block = stack;
    frame.header = reinterpret_cast<VMFrameHeader*>(stack + 192);
    bool raised = false;
    uint8_t* after = nullptr;
    try {
      after = g_VMHandlers[opcode](word, sp, nullptr, &frame);
    } catch (const VXKVLException&) {
      raised = true;
    }
    SCOPED_TRACE(testing::Message() << std::hex << word);
    const int32_t operands = sizeOf(t1) + (unary ? 0 : sizeOf(t2));
    if (result < 0) {
      EXPECT_TRUE(raised) << "the check ends the path here";
    } else if (!raised) {  // a raise may come of the values (an "in" over a number, say)
      ++ran;
      EXPECT_EQ(after, entry + operands - sizeOf(uint32_t(result)));
      if (after == entry + operands - sizeOf(uint32_t(result))) release(after, uint32_t(result));
    }
    // The operands were the routine's: it gave every text back, raising or not.
    for (RefString* record : held) {
      EXPECT_EQ(record->refCount, 1) << (raised ? "raised" : "ran");
      record->DecRef();
    }
    held.clear();
  }
  EXPECT_GT(ran, 1000);
}

// A fault leaves the stack to the release, which goes by the kinds the check gives each
// slot: after typed results, conversion modes, shuffles, swaps, with-blocks over heap
// lists and nested calls, every reference the stack held is given back.
TEST_F(VerifyTest, FaultsReleaseWhatTheStackHolds) {
  const std::vector<const char*> kListings = {
      "push.v global.s\npush.i 1\npush.i 2\nadd.i.i\n@",
      "push.v global.s\npush.i 1\nconv.i.v\npush.i 2\nconv.i.v\nset.v.v 12\n@",
      "push.v global.s\npush.i 1\nconv.i.v mode=1\n@",
      "push.v global.s\npush.i 1\nconv.i.v mode=2\n@",
      "push.i 1\npush.v global.s\npop.e.v 1\n@",
      "push.v global.s\npush.i 1\npush.i 2\ndup.i 0x8801\n@",
      "push.v global.s\npush.s \"12\"\nneg.s\n@",
      "push.v global.s\nconv.v.s\npush.i 1\npush.i 2\nadd.i.i\n@",
      "push.v global.s\npush.v global.s\npush.i 1\npush.i 2\nadd.i.i\npop.e.v 2\n@",
      // Over all instances (two: four words; three: a heap list), and over self (three).
      "push.v global.s\npush.i.e -3\npushenv skip\nbody:\n@\npopenv body\nskip:\nexit.i",
      "push.v global.s\npush.i.e -1\npushenv skip\nbody:\n@\npopenv body\nskip:\nexit.i",
      "push.v global.s\npush.i 1\npush.i 2\nadd.i.i\ncall.i faulty 0\npopz.v\nexit.i",
      // A with-block state that some paths leave and others not: a block skipped past its
      // end, one that ran and left, one over a heap list left by a branch out.
      "push.v global.s\npush.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\n@",
      "push.v global.s\npush.i.e -1\npushenv skip\nbody:\npopenv body\nskip:\n@",
      "push.v global.s\npush.i.e -3\npushenv skip\nbody:\npush.i 1\nbt skip\npopenv body\n"
      "skip:\npush.v global.s\n@",
  };
  // Besides a break and a built-in that raise: calls of a built-in, a script and an index
  // that do not exist, and a call of a type that names no function, each over an argument.
  const std::vector<const char*> kFaults = {
      "break 0x1234",
      "call.i raise 0\npopz.v",
      "push.v global.s\n.word 0xD9020001\n.word 99999\npopz.v",
      "push.v global.s\n.word 0xD9020001\n.word 150000\npopz.v",
      "push.v global.s\n.word 0xD9020001\n.word -5\npopz.v",
      "push.v global.s\n.word 0xD9000001\n.word 8\npopz.v"};
  HeapOnly heap;
  ForEachFault(kFaults, kListings, "push.v global.s\npush.d 1\n", 0,
               [&](const std::string& text, RefString* record) {
                 for (bool suppressed : {false, true}) {
                   SCOPED_TRACE(text + (suppressed ? " (suppressed)" : ""));
                   g_ErrorsSuppressed = suppressed;
                   bool raised = false;
                   try {
                     Run(text);
                   } catch (const VXKVLException&) {
                     raised = true;
                   } catch (const VMSuppressedError&) {
                     raised = true;
                   }
                   g_ErrorsSuppressed = false;
                   EXPECT_TRUE(raised || suppressed);
                   EXPECT_EQ(record->refCount, 1);
                 }
               });
}

// A try hook whose offsets the code computes installs no record: its handler's code was
// never checked for the stack it would resume on. The hook's call raises instead, and a
// record whose offsets lie outside the code's instructions is refused with the code.
TEST_F(VerifyTest, TryHandlersTheCodeDoesNotFixAreRefused) {
  const std::string computed =
      "push.i -1\nconv.i.v\npush.i 24\npush.i 28\nadd.i.i\nconv.i.v\n"
      "call.i @@try_hook@@ 2\npopz.v\nexit.i\ncatch:\nret.v";
  Assembler a;
  const std::vector<uint8_t> code = a.Assemble(computed);
  VMVerifyFault fault;
  ASSERT_TRUE(VM_VerifyByteCode(code.data(), int32_t(code.size()), 0, &fault)) << fault.message;
  EXPECT_TRUE(fault.tries.empty());
  const std::string error = ErrorOf(computed);
  EXPECT_NE(error.find("installed at 36 of"), std::string::npos) << error;
  EXPECT_NE(error.find("is not one the code fixes"), std::string::npos) << error;
  // A record the code fixes outside it is refused before the code runs.
  const std::string damaged = ErrorOf(Hook("4000", "-1") + "exit.i");
  EXPECT_NE(damaged.find("damaged at offset 24"), std::string::npos) << damaged;
  EXPECT_NE(damaged.find("offset 4000 is not an instruction"), std::string::npos) << damaged;
  // The same offsets pushed as constants are fixed, and the handler takes the exception.
  const std::string fixed = Hook("@catch", "-1") +
                            "push.s \"boom\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\nexit.i\n"
                            "catch:\nret.v";
  Assembler b;
  const std::vector<uint8_t> fixedCode = b.Assemble(fixed);
  ASSERT_TRUE(VM_VerifyByteCode(fixedCode.data(), int32_t(fixedCode.size()), 0, &fault))
      << fault.message;
  EXPECT_EQ(fault.tries, (std::vector<int32_t>{24, 64, -1}));
  EXPECT_EQ(Text(Run(fixed)), "boom");
}

// An exception caught in the code that raised it, or in a caller, gives back what the try
// body left on the stack above the record's position; what lies below stays for the
// catch code, which returns it. The bodies raise with values, texts and with-block states
// (over self, two and three instances, and skipped on some paths only) on the stack,
// from a built-in, a throw, a break operation and a nested script.
TEST_F(VerifyTest, CaughtExceptionsReleaseWhatTheTryBodyLeft) {
  const std::vector<const char*> kBodies = {
      "push.v global.s\npush.v global.s\nconv.v.s\npush.i 1\npush.d 2\n@",
      "push.v global.s\npush.i.e -1\npushenv skip\nbody:\npush.v global.s\n@\npopz.v\n"
      "popenv body\nskip:",
      "push.v global.s\npush.i.e -3\npushenv skip\nbody:\npush.v global.s\n@\npopz.v\n"
      "popenv body\nskip:",
      // The state of a block that the branch past its end skips, or that ran and left.
      "push.v global.s\npush.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\n@",
      "push.v global.s\npush.i.e -1\npushenv skip\nbody:\npopenv body\nskip:\n@",
      "push.v global.s\npush.i.e -3\npushenv skip\nbody:\npush.i 1\nbt skip\npopenv body\n"
      "skip:\n@",
      "push.v global.s\npush.v global.s\ncall.i faulty 1\npopz.v",
  };
  const std::vector<const char*> kFaults = {"call.i raise 0\npopz.v", "break 0x1234",
                                            "push.v global.s\ncall.i @@throw@@ 1\npopz.v"};
  HeapOnly heap;
  ForEachFault(kFaults, kBodies, "push.v global.s\npush.d 1\npush.v global.s\n", 1,
               [&](const std::string& text, RefString* record) {
                 // The record keeps the value below it; the handler's code returns it. A record
                 // without a catch resumes at its finally code.
                 for (const std::string& hook : {Hook("@handler", "-1"), Hook("-1", "@handler")}) {
                   const std::string listing =
                       "push.v global.s\n" + hook + text +
                       "\nexit.i\nhandler:\npopz.v\ncall.i @@try_unhook@@ 0\n"
                       "popz.v\ncall.i @@finish_catch@@ 0\npopz.v\nret.v";
                   SCOPED_TRACE(listing);
                   RValue result = Run(listing);
                   EXPECT_EQ(result.Kind(), KIND_STRING);
                   RValue_Free(&result);
                   EXPECT_EQ(record->refCount, 1);
                 }
               });
}

// Code that runs off its end gives back what it left on the stack, with-block states
// that some paths leave and others not included.
TEST_F(VerifyTest, CodeRunningOffItsEndReleasesWhatItLeft) {
  const char* const kListings[] = {
      "push.v global.s\npush.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\npush.d 1",
      "push.v global.s\npush.i.e -1\npushenv skip\nbody:\npopenv body\nskip:\npush.d 1",
      "push.v global.s\npush.i.e -4\npushenv skip\nbody:\npopenv body\nskip:\npush.v global.s",
  };
  HeapOnly heap;
  RefString* record = KeptText();
  ASSERT_NE(record, nullptr);
  for (const char* listing : kListings) {
    SCOPED_TRACE(listing);
    Run(listing);
    EXPECT_EQ(record->refCount, 1);
  }
}

// The runner's own path: the code is refused through the fatal error path, naming it and
// the offset, and none of it runs.
TEST_F(VerifyTest, DamagedCodeRaisesTheErrorAndNeverRuns) {
  int calls = 0;
  static int* counter = nullptr;
  counter = &calls;
  Function_Add(
      "count",
      [](RValue& r, CInstance*, CInstance*, int, RValue*) {
        ++*counter;
        r = RValue(0.0);
      },
      0);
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

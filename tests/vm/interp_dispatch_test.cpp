// Random programs of the interpreter's own instructions, run through the prepared loop
// and through the reference dispatch (every word through the handler table), must end
// alike: the same result, the same error, the same globals. Damaged copies of them
// (a word replaced, a type or an operand changed, a take past the frame) must end alike
// too, in the fatal-error path when they are refused or fault.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "vm/interp_internal.h"

namespace kvtest {
namespace {

constexpr int kLocals = 4;
constexpr int kGlobals = 3;

// Writes a listing that keeps its own model of the stack, so that it is well formed.
class ProgramWriter {
 public:
  explicit ProgramWriter(uint32_t seed) : rng_(seed) {}

  std::string Write() {
    out_.clear();
    labels_ = 0;
    for (int k = 0; k < kLocals; ++k)
      if (Chance(3, 4))
        Line("push.i " + std::to_string(Pick(-50, 50)) + "\nconv.i.v\npop.v.v local.x" +
             std::to_string(k));
    const int statements = Pick(1, 8);
    for (int i = 0; i < statements; ++i) Statement(2);
    if (Chance(1, 8)) {
      Line("exit.i");
    } else {
      Expression(3);
      Line("ret.v");
    }
    return out_;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int n, int d) { return Pick(1, d) <= n; }
  void Line(const std::string& s) { out_ += s + "\n"; }
  std::string Label() { return "l" + std::to_string(labels_++); }
  std::string Local() { return "local.x" + std::to_string(Pick(0, kLocals - 1)); }

  // Leaves one value on the stack.
  void Expression(int depth) {
    const int choice = depth <= 0 ? Pick(0, 5) : Pick(0, 24);
    switch (choice) {
      case 0:
        Line("push.v " + Local());
        return;
      case 1:
        Line("push.i.e " + std::to_string(Pick(-9, 9)) + "\nconv.i.v");
        return;
      case 2: {
        char text[64];
        snprintf(text, sizeof text, "push.d %.3f\nconv.d.v", Pick(-4000, 4000) / 64.0);
        Line(text);
        return;
      }
      case 3:
        // Texts that read as numbers and ones that do not: the operators raise on the
        // latter, and whatever they took must be given back.
        if (Chance(1, 2)) {
          static const char* const kTexts[] = {"\"12\"", "\"ab\"", "\"-3.5\"", "\"\""};
          Line(std::string("push.s ") + kTexts[Pick(0, 3)] + "\nconv.s.v");
        } else {
          Line("push.i " + std::to_string(Pick(-70000, 70000)) + "\nconv.i.v");
        }
        return;
      case 4:
        Line("push.v arg.0");
        return;
      case 5:
        Line("push.l " + std::to_string(int64_t(Pick(-3, 3)) * 3000000000LL) + "\nconv.l.v");
        return;
      case 6:
      case 7: {
        static const char* const kOps[] = {"add", "sub", "mul", "div", "rem", "mod",
                                           "and", "or",  "xor", "shl", "shr", "add"};
        Expression(depth - 1);
        Expression(depth - 1);
        Line(std::string(kOps[Pick(0, 11)]) + ".v.v");
        return;
      }
      case 8: {
        static const char* const kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
        Expression(depth - 1);
        Expression(depth - 1);
        Line(std::string("set.v.v ") + kKinds[Pick(0, 5)] + "\nconv.b.v");
        return;
      }
      case 9:
        Expression(depth - 1);
        Line(Chance(1, 2) ? "neg.v" : "not.v");
        return;
      case 10:
        Expression(depth - 1);
        Line(Chance(1, 2) ? "call.i half 1" : "call.i twice 1");
        return;
      case 11:
        // Typed slots on the way: two int32 compared, the bool made a value.
        Line("push.i " + std::to_string(Pick(-100, 100)) + "\npush.i " +
             std::to_string(Pick(-100, 100)) + "\nset.i.i " + (Chance(1, 2) ? "lt" : "ne") +
             "\nconv.b.v");
        return;
      case 12:
        Expression(depth - 1);
        Line("dup.v 0\nadd.v.v");
        return;
      case 13:
        Expression(depth - 1);
        Line("call.i count_to 1");
        return;
      case 14:
        // A recursive script: calls nest inside calls, arguments go back at each return.
        Expression(depth - 1);
        Line("call.i down 1");
        return;
      case 15:
        // Two arguments, or one where two are declared (the other is undefined).
        Expression(depth - 1);
        if (Chance(3, 4)) {
          Expression(depth - 1);
          Line("call.i add2 2");
        } else {
          Line("call.i add2 1");
        }
        return;
      case 16:
        // A script with locals of its own that calls scripts itself.
        Expression(depth - 1);
        Expression(depth - 1);
        Line("call.i nest 2");
        return;
      case 17:
        // A call that ends by exit, and one whose code runs off its end.
        Expression(depth - 1);
        Line(Chance(1, 2) ? "call.i leave 1" : "call.i fall 1");
        return;
      case 18:
        // Through a string slot and a double: raises on a text that is no number.
        Expression(depth - 1);
        Line("conv.v.s\nconv.s.d\nconv.d.v");
        return;
      case 19:
        // More arguments than the script declares: the spare one goes back at the return.
        Expression(depth - 1);
        Expression(depth - 1);
        Line("call.i twice 2");
        return;
      case 20:
        // Arguments that lie 4 bytes off the alignment of a value (an int32 slot below
        // them): they move down at the call and back up at the return.
        Line("push.i " + std::to_string(Pick(-100, 100)));
        Expression(depth - 1);
        Line(Chance(1, 2) ? "call.i twice 1\nadd.v.i" : "call.i down 1\nadd.v.i");
        return;
      case 21:
        // Recursion deep enough that the stack grows during it.
        Expression(depth - 1);
        Line("push.i 500\nconv.i.v\nadd.v.v\ncall.i deep 1");
        return;
      case 22:
        // An error raised inside a callee, below calls of its own.
        Expression(depth - 1);
        Line("call.i raiser 1");
        return;
      case 23:
        // A callee that returns from inside its try, or catches an error of its callee.
        Expression(depth - 1);
        Line("call.i guarded 1");
        return;
      default:
        // Typed concatenation, or a typed sum over a text.
        Expression(depth - 1);
        Line(Chance(1, 2) ? "conv.v.s\npush.s \"1\"\nadd.s.s\nconv.s.v"
                          : "conv.v.s\npush.d 2\nadd.d.s\nconv.d.v");
        return;
    }
  }

  void Condition() {
    static const char* const kKinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    Expression(1);
    Expression(1);
    Line(std::string("set.v.v ") + kKinds[Pick(0, 5)]);
  }

  void Statement(int depth) {
    switch (depth <= 0 ? Pick(0, 2) : Pick(0, 5)) {
      case 0:
        Expression(2);
        Line("pop.v.v " + Local());
        return;
      case 1:
        Expression(2);
        Line("pop.v.v global.g" + std::to_string(Pick(0, kGlobals - 1)));
        return;
      case 2:
        Expression(2);
        Line("popz.v");
        return;
      case 3: {
        const std::string skip = Label();
        Condition();
        Line((Chance(1, 2) ? "bf " : "bt ") + skip);
        Statement(depth - 1);
        Line(skip + ":");
        return;
      }
      case 4: {
        // A counted loop over a local of its own.
        const std::string top = Label(), done = Label();
        const std::string counter = "local.c" + std::to_string(labels_);
        Line("push.i.e 0\nconv.i.v\npop.v.v " + counter);
        Line(top + ":");
        Line("push.v " + counter + "\npush.i.e " + std::to_string(Pick(0, 12)) +
             "\nconv.i.v\nset.v.v lt\nbf " + done);
        Statement(depth - 1);
        Line("push.v " + counter + "\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v " + counter);
        Line("b " + top);
        Line(done + ":");
        return;
      }
      default: {
        const std::string other = Label(), join = Label();
        Condition();
        Line("bf " + other);
        Statement(depth - 1);
        Line("b " + join);
        Line(other + ":");
        Statement(depth - 1);
        Line(join + ":");
        return;
      }
    }
  }

  std::mt19937 rng_;
  std::string out_;
  int labels_ = 0;
};

int g_interp_dispatch_pumps = 0;

void Half(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = RValue(argc > 0 && args[0].Kind() == KIND_NUMBER ? args[0].val / 2 : -1.0);
}

class InterpDispatch : public InterpWorld {
 protected:
  void SetUp() override {
    InterpWorld::SetUp();
    Function_Add("half", Half, 1);
    Script("twice", "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v", 1);
    // A script with a loop (of at most 40 steps) and locals of its own.
    Script("count_to",
           "push.i.e 0\nconv.i.v\npop.v.v local.n\n"
           "top:\npush.v local.n\npush.v arg.0\nset.v.v lt\nbf done\n"
           "push.v local.n\npush.i.e 40\nconv.i.v\nset.v.v ge\nbt done\n"
           "push.v local.n\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
           "done:\npush.v local.n\nret.v",
           1);
    // down(n) = n < 1 or n > 12 ? n : down(n - 1) + n
    Script("down",
           "push.v arg.0\npush.i.e 1\nconv.i.v\nset.v.v lt\nbt base\n"
           "push.v arg.0\npush.i.e 12\nconv.i.v\nset.v.v gt\nbt base\n"
           "push.v arg.0\npush.i.e 1\nconv.i.v\nsub.v.v\ncall.i down 1\n"
           "push.v arg.0\nadd.v.v\nret.v\n"
           "base:\npush.v arg.0\nret.v",
           1);
    Script("add2", "push.v arg.0\npush.v arg.1\nadd.v.v\nret.v", 2);
    // deep(n) = n < 1 or n > 600 ? n : deep(n - 1) + 1
    Script("deep",
           "push.v arg.0\npush.i.e 1\nconv.i.v\nset.v.v lt\nbt base\n"
           "push.v arg.0\npush.i 600\nconv.i.v\nset.v.v gt\nbt base\n"
           "push.v arg.0\npush.i.e 1\nconv.i.v\nsub.v.v\ncall.i deep 1\n"
           "push.i.e 1\nconv.i.v\nadd.v.v\nret.v\n"
           "base:\npush.v arg.0\nret.v",
           1);
    Script("nest",
           "push.v arg.0\ncall.i twice 1\npop.v.v local.t\n"
           "push.v local.t\npush.v arg.1\ncall.i add2 2\npush.v local.t\nsub.v.v\nret.v",
           2);
    Script("leave", "push.v arg.0\npop.v.v global.g0\nexit.i", 1);
    // raiser(n) = down(n) + "ab": raises once its own calls have returned.
    Script("raiser", "push.v arg.0\ncall.i down 1\npush.s \"ab\"\nconv.s.v\nadd.v.v\nret.v", 1);
    // guarded(n) = try { return n > 3 ? raiser(n) : twice(n) } catch { return 7 }: both
    // returns leave with the try record still set.
    Script("guarded",
           "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
           "push.v arg.0\npush.i.e 3\nconv.i.v\nset.v.v gt\nbt risky\n"
           "push.v arg.0\ncall.i twice 1\nret.v\n"
           "risky:\npush.v arg.0\ncall.i raiser 1\nret.v\n"
           "catch:\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\n"
           "call.i @@finish_catch@@ 0\npopz.v\npush.i.e 7\nconv.i.v\nret.v",
           1);
    // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), each call a fused compare and branch
    // and fused arithmetic around two calls.
    Script("fib",
           "push.v arg.0\npush.i.e 2\nconv.i.v\nset.v.v lt\nbf more\npush.v arg.0\nret.v\n"
           "more:\npush.v arg.0\npush.i.e 1\nconv.i.v\nsub.v.v\ncall.i fib 1\n"
           "push.v arg.0\npush.i.e 2\nconv.i.v\nsub.v.v\ncall.i fib 1\nadd.v.v\nret.v",
           1);
    Script("fall", "push.v arg.0\npush.v arg.0\nmul.v.v\npop.v.v local.u", 1);
    for (int k = 0; k < kGlobals; ++k) {
      readers_.push_back(Code("push.v global.g" + std::to_string(k) + "\nret.v"));
      resetters_.push_back(Code("push.i.e 0\nconv.i.v\npop.v.v global.g" + std::to_string(k)));
    }
    // A run that keeps looping is ended as a script error.
    g_VMPumpMessages = [] {
      if (++g_interp_dispatch_pumps > 4) VM_ThrowError("branch budget spent");
    };
  }
  void TearDown() override {
    g_VMReferenceDispatch = false;
    g_VMPumpMessages = nullptr;
    InterpWorld::TearDown();
  }

  // Everything a run leaves that the two loops must agree on.
  std::string Outcome(const std::vector<uint8_t>& bytes, bool reference, bool suppressed) {
    for (CCode* reset : resetters_) Run(reset);
    CCode* code = CodeFromBytes(bytes, 1, 8, "kvl_Random");
    g_VMReferenceDispatch = reference;
    g_VMBranchCount = 0;
    g_interp_dispatch_pumps = 0;
    g_ErrorsSuppressed = suppressed;
    std::string outcome;
    try {
      RValue result = Run(code, {RValue(5.0)});
      outcome = "result " + DescribeValue(result);
    } catch (const VXKVLException& e) {
      outcome = std::string("error ") + e.what();
    } catch (const VMSuppressedError& e) {
      outcome = std::string("error ") + e.what();
    }
    g_ErrorsSuppressed = false;
    g_VMReferenceDispatch = true;
    for (CCode* reader : readers_) outcome += " | " + DescribeValue(Run(reader));
    g_VMReferenceDispatch = false;
    return outcome;
  }

  void ExpectAlike(const std::vector<uint8_t>& bytes, const std::string& what) {
    for (bool suppressed : {false, true}) {
      const std::string reference = Outcome(bytes, true, suppressed);
      const std::string prepared = Outcome(bytes, false, suppressed);
      ASSERT_EQ(reference, prepared) << what << (suppressed ? " (errors suppressed)" : "");
    }
  }

  std::vector<CCode*> readers_, resetters_;
  // What running the code comes to, "result <value>" or "error <message>", with the
  // branch count (and so the branch budget) fresh.
  std::string Outcome(CCode* code) {
    g_VMBranchCount = 0;
    g_interp_dispatch_pumps = 0;
    try {
      return "result " + DescribeValue(Run(code));
    } catch (const VXKVLException& e) {
      return std::string("error ") + e.what();
    }
  }
};

TEST_F(InterpDispatch, RandomProgramsEndAlikeInBothLoops) {
  int errors = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string listing = ProgramWriter(seed).Write();
    const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
    const std::string outcome = Outcome(bytes, true, false);
    if (outcome.rfind("error", 0) == 0) ++errors;
    ExpectAlike(bytes, "seed " + std::to_string(seed) + ":\n" + listing);
    if (HasFatalFailure()) return;
  }
  // The programs reach the error paths as well as their ends.
  EXPECT_GT(errors, 10);
  EXPECT_LT(errors, 290);
}

// Words that damage a program: a raw word, a take from an empty or shallower stack, a
// pop past the frame, a branch into an operand or off the code, an unknown break.
std::vector<uint32_t> DamagingWords(uint32_t random) {
  return {random,
          0x9E050000u,              // popz.v
          0x9E020000u,              // popz.i
          0x0C550000u,              // add.v.v
          0x0D220000u,              // sub.i.i
          0xB6000000u | 0x7FFFFFu,  // b -1
          0xB6000003u,              // b +3
          0x9C050000u,              // ret.v
          0xFFFF1234u,              // break 0x1234
          0x45550000u | 0xFFF9u,    // pop.v.v -7 (its reference follows)
          0x05550000u,              // popv.v.v: takes its target from the stack
          0x860F8004u};             // dup.v swap form
}

TEST_F(InterpDispatch, DamagedProgramsEndAlikeInTheFatalErrorPath) {
  std::mt19937 rng(7);
  int refusedOrFaulted = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::string listing = ProgramWriter(seed + 1000).Write();
    std::vector<uint8_t> bytes = Assembler().Assemble(listing);
    const size_t words = bytes.size() / 4;
    if (words == 0) continue;
    std::vector<uint32_t> damaging = DamagingWords(uint32_t(rng()));
    for (int damage = 0; damage < 3; ++damage) {
      std::vector<uint8_t> damaged = bytes;
      const size_t at = rng() % words;
      uint32_t word;
      memcpy(&word, &damaged[at * 4], 4);
      switch (rng() % 4) {
        case 0:
          word = damaging[rng() % damaging.size()];
          break;
        case 1:
          word ^= 0xFu << (16 + 4 * (rng() % 2));  // another first or second type
          break;
        case 2:
          word ^= 1u << (rng() % 32);
          break;
        default:
          word = uint32_t(rng());
          break;
      }
      memcpy(&damaged[at * 4], &word, 4);
      const std::string outcome = Outcome(damaged, true, false);
      if (outcome.rfind("error", 0) == 0) ++refusedOrFaulted;
      ExpectAlike(damaged, "seed " + std::to_string(seed) + " damaged at word " +
                               std::to_string(at) + ":\n" + listing);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(refusedOrFaulted, 100);
}

TEST_F(InterpDispatch, ShufflesThatHideATakePastTheFrameAreRefused) {
  // The check follows the slots a shuffle or a swap moves, so the take past the frame
  // after it is refused before the code runs, alike in both loops.
  const char* const kListings[] = {
      "push.i.e 1\npush.i.e 2\npop.e.i 1 1\npopz.v\npopz.v\nexit.i",
      "push.i.e 1\ndup.i 0 0x81\nadd.v.v\nret.v",
  };
  for (const char* listing : kListings) {
    const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
    const std::string outcome = Outcome(bytes, true, false);
    EXPECT_NE(outcome.find("is damaged at offset"), std::string::npos) << listing << "\n"
                                                                       << outcome;
    ExpectAlike(bytes, listing);
  }
}

// The call and return paths one by one: a deep recursion (the stack grows under it), a
// double recursion, an error raised in a callee that an outer try catches or none does,
// and returns that leave a callee with its try record still set.
TEST_F(InterpDispatch, CallsAndReturnsEndAlikeOnEveryPath) {
  const struct {
    const char* what;
    const char* listing;
    double expected;  // NAN: the run ends in an error
  } kCases[] = {
      {"deep recursion", "push.i 590\nconv.i.v\ncall.i deep 1\nret.v", 590},
      {"double recursion", "push.i.e 12\nconv.i.v\ncall.i fib 1\nret.v", 144},
      {"recursion inside a loop",
       "push.i.e 0\nconv.i.v\npop.v.v local.s\npush.i.e 0\nconv.i.v\npop.v.v local.i\n"
       "top:\npush.v local.i\npush.i.e 9\nconv.i.v\nset.v.v lt\nbf done\n"
       "push.v local.s\npush.v local.i\ncall.i fib 1\nadd.v.v\npop.v.v local.s\n"
       "push.v local.i\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v local.i\nb top\n"
       "done:\npush.v local.s\nret.v",
       54},
      {"an error in a callee, not caught", "push.i.e 4\nconv.i.v\ncall.i raiser 1\nret.v", NAN},
      {"an error in a callee, caught by the caller's callee",
       "push.i.e 5\nconv.i.v\ncall.i guarded 1\npush.i.e 1\nconv.i.v\nadd.v.v\nret.v", 8},
      {"a return through a try",
       "push.i.e 2\nconv.i.v\ncall.i guarded 1\npush.i.e 3\nconv.i.v\ncall.i guarded 1\n"
       "add.v.v\nret.v",
       10},
      {"returns through tries in a recursion",
       "push.i.e 0\nconv.i.v\npop.v.v local.s\npush.i.e 0\nconv.i.v\npop.v.v local.i\n"
       "top:\npush.v local.i\npush.i.e 8\nconv.i.v\nset.v.v lt\nbf done\n"
       "push.v local.s\npush.v local.i\ncall.i guarded 1\nadd.v.v\npop.v.v local.s\n"
       "push.v local.i\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v local.i\nb top\n"
       "done:\npush.v local.s\nret.v",
       0 + 2 + 4 + 6 + 7 * 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Assembler().Assemble(c.listing);
    const std::string outcome = Outcome(bytes, false, false);
    if (std::isnan(c.expected))
      EXPECT_EQ(outcome.rfind("error", 0), 0u) << outcome;
    else
      EXPECT_EQ(outcome.rfind("result " + DescribeValue(RValue(c.expected)), 0), 0u) << outcome;
    ExpectAlike(bytes, c.listing);
  }
}

TEST_F(InterpDispatch, ABreakWordWithAnOperandIsSteppedPastWhole) {
  // The check of the code skips the operand; running it as instructions would let code
  // that was never checked run (here a take of a string from an int32 slot).
  const std::vector<uint8_t> bytes = Assembler().Assemble(
      "push.i.e 1\n.word 0xFF400000\n.word 0x9E060000\n.word 0x9E060000\n"
      "popz.i\npush.i.e 3\nconv.i.v\nret.v");
  for (bool reference : {true, false}) {
    g_VMReferenceDispatch = reference;
    RValue r = Run(CodeFromBytes(bytes, 0, 8, "kvl_Break"));
    EXPECT_EQ(DescribeValue(r), DescribeValue(RValue(3.0)))
        << (reference ? "reference" : "prepared");
  }
}

TEST_F(InterpDispatch, RunsWithAWordChangedAfterPreparationEndAlike) {
  // The prepared loop does some runs of instructions at once (a compare with a constant and
  // its branch, arithmetic on locals, arguments and constants and the pop after it). A word
  // of such a run changed once the code is prepared (as an armed breakpoint changes one)
  // must run as the word it is now, as the reference loop runs it.
  const std::string listing =
      "push.i.e 4\nconv.i.v\npop.v.v local.a\n"
      "push.v arg.0\npush.i.e 3\nconv.i.v\nset.v.v lt\nbf big\n"
      "push.i.e 100\nconv.i.v\nret.v\n"
      "big:\npush.v local.a\npush.i.e 2\nconv.i.v\nmul.v.v\npop.v.v local.a\n"
      "push.v local.a\npush.v arg.0\nsub.v.v\npop.v.v local.b\n"
      "push.v local.b\npush.v local.a\nadd.v.v\nret.v";
  const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
  auto wordAt = [&](const std::vector<uint8_t>& b, size_t at) {
    uint32_t w;
    memcpy(&w, &b[at], 4);
    return w;
  };
  int changed = 0;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const uint32_t word = wordAt(bytes, at);
    const uint32_t opcode = word >> 24;
    uint32_t other;
    if (opcode == 0x84) {
      other = (word & 0xFFFF0000u) | ((word + 5) & 0xFFFFu);  // push.i.e, another constant
    } else if (opcode == 0x15) {
      other = (word & ~0xF00u) | (5u << 8);  // set.v.v ge
    } else if (opcode == 0xB8 || opcode == 0xB7) {
      other = word ^ ((0xB8u ^ 0xB7u) << 24);  // bf <-> bt
    } else if (opcode == 0x08 || opcode == 0x0C || opcode == 0x0D) {
      other = (word & 0x00FFFFFFu) | ((opcode == 0x0C ? 0x0Du : 0x0Cu) << 24);  // add <-> sub
    } else {
      continue;
    }
    ++changed;
    std::vector<uint8_t> now = bytes;
    memcpy(&now[at], &other, 4);
    g_VMReferenceDispatch = true;
    const std::string expected =
        DescribeValue(Run(CodeFromBytes(now, 1, 8, "kvl_Changed"), {RValue(5.0)}));
    g_VMReferenceDispatch = false;
    CCode* code = CodeFromBytes(bytes, 1, 8, "kvl_Changed");
    EXPECT_EQ(DescribeValue(Run(code, {RValue(5.0)})), DescribeValue(RValue(11.0)));
    memcpy(code->byteCode->byteCode + at, &other, 4);
    EXPECT_EQ(DescribeValue(Run(code, {RValue(5.0)})), expected) << "word " << at / 4 << " changed";
  }
  EXPECT_EQ(changed, 9);
}

TEST_F(InterpDispatch, ALoopWithItsStepChangedAfterPreparationEndsAlike) {
  // The prepared loop takes a loop's back branch with the step's arithmetic and pop. A
  // branch or arithmetic word changed once the code is prepared must run as it reads now:
  // leaving the loop early, or looping until the branch budget is spent.
  const std::string listing =
      "push.i.e 0\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.n\npush.i.e 5\nconv.i.v\nset.v.v lt\nbf done\n"
      "push.v local.n\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
      "done:\npush.v local.n\nret.v";
  const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
  int changed = 0;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    uint32_t word;
    memcpy(&word, &bytes[at], 4);
    const uint32_t opcode = word >> 24;
    uint32_t other;
    if (opcode == 0xB6) {
      other = (word & 0xFF000000u) | 1u;  // b to the next word
    } else if (opcode == 0x0C) {
      other = (word & 0x00FFFFFFu) | (0x0Du << 24);  // add -> sub: never reaches the bound
    } else {
      continue;
    }
    std::vector<uint8_t> now = bytes;
    memcpy(&now[at], &other, 4);
    ++changed;
    g_VMReferenceDispatch = true;
    const std::string expected = Outcome(CodeFromBytes(now, 0, 8, "kvl_Step"));
    g_VMReferenceDispatch = false;
    CCode* code = CodeFromBytes(bytes, 0, 8, "kvl_Step");
    EXPECT_EQ(Outcome(code), "result " + DescribeValue(RValue(5.0)));
    memcpy(code->byteCode->byteCode + at, &other, 4);
    EXPECT_EQ(Outcome(code), expected) << "word " << at / 4 << " changed";
  }
  EXPECT_EQ(changed, 2);
}

TEST_F(InterpDispatch, LongRunsWithAWordChangedAfterPreparationEndAlike) {
  // The longest runs the prepared loop does at once: a push of a local, a 4-byte constant,
  // the arithmetic, the pop and the back branch (36 bytes), and a compare with a 4-byte
  // constant and its branch. Each of their words changed once the code is prepared, up to
  // the run's last, runs as it reads now.
  const std::string listing =
      "push.i.e 0\nconv.i.v\npop.v.v local.n\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
      "top:\npush.v local.n\npush.i 1000\nconv.i.v\nset.v.v lt\nbf done\n"
      "push.v local.s\npush.v local.n\nadd.v.v\npop.v.v local.s\n"
      "push.v local.n\npush.i 7\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
      "done:\npush.v local.s\nret.v";
  const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
  int changed = 0;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    uint32_t word;
    memcpy(&word, &bytes[at], 4);
    const uint32_t opcode = word >> 24;
    const size_t next = at + 4 + VM_InlineOperandSize(word);
    uint32_t other;
    if (opcode == 0x15) {
      other = (word & ~0xF00u) | (5u << 8);  // set.v.v ge
    } else if (opcode == 0xB8) {
      other = word ^ ((0xB8u ^ 0xB7u) << 24);  // bf -> bt
    } else if (opcode == 0xB6) {
      other = (word & 0xFF000000u) | 1u;  // b to the next word
    } else if (opcode == 0x0C) {
      other = (word & 0x00FFFFFFu) | (0x0Du << 24);  // add -> sub
    } else {
      at = next;
      continue;
    }
    ++changed;
    std::vector<uint8_t> now = bytes;
    memcpy(&now[at], &other, 4);
    g_VMReferenceDispatch = true;
    const std::string expected = Outcome(CodeFromBytes(now, 0, 8, "kvl_Long"));
    g_VMReferenceDispatch = false;
    CCode* code = CodeFromBytes(bytes, 0, 8, "kvl_Long");
    EXPECT_EQ(Outcome(code), "result " + DescribeValue(RValue(71071.0)));
    memcpy(code->byteCode->byteCode + at, &other, 4);
    EXPECT_EQ(Outcome(code), expected) << "word " << at / 4 << " changed";
    at = next;
  }
  EXPECT_EQ(changed, 5);
}

TEST_F(InterpDispatch, CodeEndingBeforeItsSharedTablesEndsAlike) {
  // A buffer on the byte code of another shares the other's prepared tables; when it ends
  // sooner it runs only as far as its own end, wherever that falls: after an instruction
  // of a run, inside an operand, past the loop (it runs off its end).
  const std::string listing =
      "push.i.e 0\nconv.i.v\npop.v.v local.n\npush.i.e 0\nconv.i.v\npop.v.v local.s\n"
      "top:\npush.v local.n\npush.i 30\nconv.i.v\nset.v.v lt\nbf done\n"
      "push.v local.s\npush.v local.n\nadd.v.v\npop.v.v local.s\n"
      "push.v local.n\npush.i 7\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
      "done:\npush.v local.s\npush.v local.n\nmul.v.v\nret.v";
  const std::vector<uint8_t> bytes = Assembler().Assemble(listing);
  CCode* whole = CodeFromBytes(bytes, 0, 8, "kvl_Cut");
  EXPECT_EQ(Outcome(whole), "result " + DescribeValue(RValue(70.0 * 35.0)));
  int ran = 0;
  for (size_t cut = 4; cut < bytes.size(); cut += 4) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(cut));
    g_VMReferenceDispatch = true;
    const std::string expected = Outcome(CodeFromBytes(prefix, 0, 8, "kvl_Cut"));
    g_VMReferenceDispatch = false;
    CCode* shared = CodeFromBytes(prefix, 0, 8, "kvl_Cut");
    uint8_t* own = shared->byteCode->byteCode;
    shared->byteCode->byteCode = whole->byteCode->byteCode;
    const std::string got = Outcome(shared);
    EXPECT_EQ(shared->byteCode->jumpTable, nullptr) << "the whole code's tables are shared";
    shared->byteCode->byteCode = own;
    EXPECT_EQ(got, expected) << "cut at " << cut;
    if (expected.rfind("result", 0) == 0) ++ran;
  }
  EXPECT_GT(ran, 0);
}

TEST_F(InterpDispatch, BranchesNotTakenCountTowardsTheMessagePump) {
  // Each step passes a conditional branch that is not taken and one back that is; from an
  // odd count the taken ones alone would never meet a multiple of 4,096.
  const std::vector<uint8_t> bytes = Assembler().Assemble(
      "push.i.e 0\nconv.i.v\npop.v.v local.n\n"
      "top:\npush.v local.n\npush.i 10000\nconv.i.v\nset.v.v lt\nbf done\n"
      "push.v local.n\npush.i.e 1\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
      "done:\nexit.i");
  static int pumps;
  g_VMPumpMessages = [] { ++pumps; };
  for (bool reference : {true, false}) {
    pumps = 0;
    g_VMBranchCount = 1;
    g_VMReferenceDispatch = reference;
    Run(CodeFromBytes(bytes, 0, 8, "kvl_Pumps"));
    EXPECT_EQ(pumps, 20002 / 4096) << (reference ? "reference" : "prepared");
  }
}

}  // namespace
}  // namespace kvtest

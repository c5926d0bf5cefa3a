// Calls of scripts and built-ins, returns, arrays, with-blocks, try/catch and the
// stack's growth in the interpreter.
#include <string>

#include "interp_fixture.h"
#include "vm/script_ref.h"
#include "vm/structs.h"
#include "vm/variable_access.h"

namespace kvtest {
namespace {

class InterpCall : public InterpWorld {};

void Twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = RValue(argc > 0 ? args[0].val * 2 : -1.0);
}
void Seven(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = RValue(7.0);
}
void Fails(RValue&, CInstance*, CInstance*, int, RValue*) {
  VM_ThrowError("built-in failed");
}

TEST_F(InterpCall, BuiltinsReplaceTheirArgumentsOrPushTheirResult) {
  Function_Add("twice", Twice, 1);
  Function_Add("seven", Seven, 0);
  RValue r =
      Run("push.d 4\nconv.d.v\ncall.i twice 1\n"
          "call.i seven 0\n"
          "add.v.v\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 15);
}

TEST_F(InterpCall, ScriptsTakeArgumentsAndReturn) {
  Script("sub2", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v", 2);
  // Argument 0 is on top when the call is made.
  RValue r = Run("push.d 3\nconv.d.v\npush.d 10\nconv.d.v\ncall.i sub2 2\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 7);
}

TEST_F(InterpCall, MissingArgumentsAreUndefinedAndEndingsHaveTheirResults) {
  Script("third", "push.v arg.2\nret.v", 3);
  Script("falls_off", "push.i 1\npopz.i");
  Script("exits", "exit.i");
  EXPECT_EQ(Run("push.d 1\nconv.d.v\ncall.i third 1\nret.v").Kind(), KIND_UNDEFINED);
  RValue zero = Run("call.i falls_off 0\nret.v");
  EXPECT_EQ(zero.Kind(), KIND_NUMBER);
  EXPECT_EQ(zero.val, 0);
  EXPECT_EQ(Run("call.i exits 0\nret.v").Kind(), KIND_UNDEFINED);
}

// Counts the undefined slots among the first three, which it reads whatever argc says.
void InterpCallReadsThree(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int undefined = 0;
  for (int i = 0; i < 3; ++i) undefined += args[i].Kind() == KIND_UNDEFINED;
  result = RValue(double(argc * 10 + undefined));
}

TEST_F(InterpCall, BuiltinsGivenFewerArgumentsThanTheyReadSeeUndefined) {
  Function_Add("reads_three_fixed", InterpCallReadsThree, 3);
  Function_Add("reads_three_any", InterpCallReadsThree, -1);
  struct Case {
    const char* code;
    double expected;
  } cases[] = {
      {"call.i reads_three_fixed 0\nret.v", 3},
      {"push.d 1\nconv.d.v\ncall.i reads_three_fixed 1\nret.v", 12},
      {"call.i reads_three_any 0\nret.v", 3},
      {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.i reads_three_any 2\nret.v", 21},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Run(c.code).val, c.expected) << c.code;
}

TEST_F(InterpCall, StringsSurviveTheReturn) {
  Script("greet", "push.s \"hi\"\nconv.s.v\nret.v");
  EXPECT_EQ(Text(Run("call.i greet 0\nret.v")), "hi");
  // A typed result of the outermost code is handed out as a full value.
  EXPECT_EQ(Text(Run("push.s \"typed\"\nret.s")), "typed");
}

TEST_F(InterpCall, FunctionValuesAndTheScriptNamedByTheFirstArgument) {
  Function_Add("twice", Twice, 1);
  Script("sub2", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v", 2);
  int twice = -1;
  ASSERT_TRUE(Code_Function_Find("twice", &twice));
  // callv: the function value on top, then the this value, then the arguments.
  const std::string callv = "push.d 21\nconv.d.v\npush.i.e -1\nconv.i.v\npush.i " +
                            std::to_string(twice) + "\nconv.i.v\ncallv.v 1\nret.v";
  EXPECT_DOUBLE_EQ(Run(callv).val, 42);
  // 499999: the script's index is the first argument; the rest are its arguments.
  EXPECT_DOUBLE_EQ(Run("push.d 3\nconv.d.v\npush.d 10\nconv.d.v\npush.i 100000\nconv.i.v\n"
                       "call.i 499999 3\nret.v")
                       .val,
                   7);
  EXPECT_NE(ErrorOf("push.i.e -1\nconv.i.v\npush.i 777777\nconv.i.v\ncallv.v 0\nret.v")
                .find("attempting to call invalid function with script index 777777"),
            std::string::npos);
}

RValue& CompiledTriple(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  result = RValue(argc > 0 ? args[0]->val * 3 : -1.0);
  return result;
}

TEST_F(InterpCall, MethodValuesOverScriptsAndCompiledFunctions) {
  Script("dbl", "push.v arg.0\npush.v arg.0\nadd.v.v\nret.v", 1);
  auto* ref = new CScriptRef(0, KIND_UNSET);
  ref->objectKind = OBJECT_KIND_METHOD;
  ref->scriptRecord = g_RunnerHooks.Script_Data(0);
  RValue script;
  script.kind = KIND_OBJECT;
  script.obj = ref;
  const char* call = "push.d 5\nconv.d.v\npush.i.e -1\nconv.i.v\npush.v arg.0\ncallv.v 1\nret.v";
  EXPECT_DOUBLE_EQ(Run(call, {script}).val, 10);
  RValue compiled;
  VM_MakeMethod(&compiled, CompiledTriple, nullptr);
  EXPECT_DOUBLE_EQ(Run(call, {compiled}).val, 15);
  EXPECT_NE(ErrorOf("push.i.e -1\nconv.i.v\npush.s \"f\"\nconv.s.v\ncallv.v 0\nret.v")
                .find("Invalid callv target #2"),
            std::string::npos);
}

TEST_F(InterpCall, SuppressedErrorsInNestedScriptsEndTheWholeRun) {
  Script("divides", "push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v");
  g_ErrorsSuppressed = true;
  RValue r = Run("call.i divides 0\npush.i 5\nconv.i.v\nret.v");
  g_ErrorsSuppressed = false;
  EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
  EXPECT_DOUBLE_EQ(Run("push.d 1\nconv.d.v\nret.v").val, 1);
}

TEST_F(InterpCall, RecursionGrowsTheStackAndKeepsValues) {
  // sum(n) = n == 0 ? 0 : n + sum(n - 1): deep enough to grow the 32 KiB block.
  Script(
      "sum",
      "push.v arg.0\npush.i 0\nconv.i.v\nset.v.v eq\nbf rec\n"
      "push.i 0\nconv.i.v\nret.v\n"
      "rec:\npush.v arg.0\npush.v arg.0\npush.i 1\nconv.i.v\nsub.v.v\ncall.i sum 1\nadd.v.v\nret.v",
      1);
  RValue r = Run("push.i 3000\nconv.i.v\ncall.i sum 1\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 3000.0 * 3001 / 2);
}

TEST_F(InterpCall, RecursiveFib) {
  Script("fib",
         "push.v arg.0\npush.i 2\nconv.i.v\nset.v.v lt\nbf rec\npush.v arg.0\nret.v\n"
         "rec:\npush.v arg.0\npush.i 1\nconv.i.v\nsub.v.v\ncall.i fib 1\n"
         "push.v arg.0\npush.i 2\nconv.i.v\nsub.v.v\ncall.i fib 1\nadd.v.v\nret.v",
         1);
  EXPECT_DOUBLE_EQ(Run("push.i 15\nconv.i.v\ncall.i fib 1\nret.v").val, 610);
}

TEST_F(InterpCall, ACallSiteFollowsItsScriptToNewCode) {
  // One prepared caller, run again after its script's code is replaced (and after the script
  // is gone): each run calls what the script holds then, not what the call found before.
  Script("which", "push.i 1\nconv.i.v\nret.v");
  CCode* caller = Code("call.i which 0\npush.i 10\nconv.i.v\nadd.v.v\nret.v");
  EXPECT_DOUBLE_EQ(Run(caller).val, 11);
  CCode* second = Code("push.i 2\nconv.i.v\nret.v", 0, 8, "which");
  InterpScripts()[0].code = second;
  EXPECT_DOUBLE_EQ(Run(caller).val, 12);
  // A constructor is not entered directly: the same call site then goes the full way.
  second->flags |= 0x80000000u;
  EXPECT_DOUBLE_EQ(Run(caller).val, 12);
}

CCode* g_callSwapTo = nullptr;
void CallSwapWhich(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (g_callSwapTo) InterpScripts()[0].code = g_callSwapTo;
  result = RValue(0.0);
}

TEST_F(InterpCall, ACallSiteInALoopFollowsItsScriptToCodeABuiltinGaveIt) {
  // Within one run: the same call site, then a built-in that replaces the script's code, then
  // the call site again; the second call runs what the script holds then. Without the built-in
  // in between, the call site keeps calling the same code.
  Script("which", "push.i 1\nconv.i.v\nret.v");
  Function_Add("swap_which", CallSwapWhich, 0);
  const char* loop =
      "push.i 0\nconv.i.v\npop.v.v local.n\npush.i 0\nconv.i.v\npop.v.v local.s\n"
      "top:\npush.v local.n\npush.i 2\nconv.i.v\nset.v.v lt\nbf done\n"
      "push.v local.s\ncall.i which 0\nadd.v.v\npop.v.v local.s\n"
      "call.i swap_which 0\npopz.v\n"
      "push.v local.n\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v local.n\nb top\n"
      "done:\npush.v local.s\nret.v";
  g_callSwapTo = nullptr;
  EXPECT_DOUBLE_EQ(Run(loop).val, 2);
  g_callSwapTo = Code("push.i 5\nconv.i.v\nret.v", 0, 8, "which");
  EXPECT_DOUBLE_EQ(Run(loop).val, 6);
  g_callSwapTo = nullptr;
}

TEST_F(InterpCall, LocalsAndArrays) {
  RValue r =
      Run("push.i 7\nconv.i.v\npush.i 2\npop.v.v local.a[]\n"
          "push.i 5\nconv.i.v\npush.i 0\npop.v.v local.a[]\n"
          "push.i 2\npush.v local.a[]\npush.i 0\npush.v local.a[]\nadd.v.v\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 12);
  const std::string error = ErrorOf(
      "push.i 7\nconv.i.v\npush.i 2\npop.v.v local.a[]\npush.i 10\npush.v local.a[]\nret.v");
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

TEST_F(InterpCall, ChkindexBounds) {
  EXPECT_EQ(ErrorOf("push.i 31999\nchkindex\npopz.i\nexit.i"), "");
  EXPECT_NE(ErrorOf("push.i 32000\nchkindex\npopz.i\nexit.i").find("Array index must be < 32000"),
            std::string::npos);
  EXPECT_NE(ErrorOf("push.i -1\nchkindex\npopz.i\nexit.i").find("Array index must be positive"),
            std::string::npos);
}

void SetVar(VXObjectBase* o, const char* name, double v) {
  RValue value(v);
  Variable_SetValue_Direct(o, Code_Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &value);
}
double GetGlobal(const char* name) {
  RValue out;
  Variable_GetGlobal(Code_Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &out, false, false);
  return out.val;
}

// The body appends self.k to global.acc as a decimal digit.
const char* kWithAll =
    "push.i 0\nconv.i.v\npop.v.v global.acc\n"
    "push.i.e -3\npushenv skip\n"
    "body:\npush.v global.acc\npush.i 10\nconv.i.v\nmul.v.v\npush.v self.k\nadd.v.v\n"
    "pop.v.v global.acc\npopenv body\nskip:\nexit.i";

TEST_F(InterpCall, WithOverInstancesVisitsInGatheringOrder) {
  const struct {
    int count;
    double expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 12}, {3, 321}, {4, 4321}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    for (CInstance* i : RoomInstances()) delete i;
    RoomInstances().clear();
    for (int k = 1; k <= c.count; ++k) SetVar(Instance(100000 + k), "k", k);
    Run(kWithAll);
    EXPECT_DOUBLE_EQ(GetGlobal("acc"), c.expected);
  }
}

TEST_F(InterpCall, WithOverNooneSkipsAndRestoresSelf) {
  CInstance* me = Instance(100001);
  SetVar(me, "k", 9);
  Run("push.i.e -4\npushenv skip\nbody:\npush.i 1\nconv.i.v\npop.v.v self.k\npopenv body\n"
      "skip:\npush.v self.k\nret.v",
      {}, me);
  RValue r = Run("push.v self.k\nret.v", {}, me);
  EXPECT_DOUBLE_EQ(r.val, 9);
}

TEST_F(InterpCall, WithOverAStructAndBreakingOut) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  RValue arg;
  arg.kind = KIND_OBJECT;
  arg.obj = s;
  Run("push.v arg.0\npushenv skip struct\nbody:\npush.i 5\nconv.i.v\npop.v.v self.m\n"
      "popenv exit\nskip:\nexit.i",
      {arg});
  RValue out;
  Variable_GetValue_Direct(s, Code_Variable_FindOrAdd("m"), ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_DOUBLE_EQ(out.val, 5);
}

// try { body } catch (e) { return e }: the hook takes (catch offset, finally offset).
std::string TryListing(const std::string& body) {
  return "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + body +
         "\ncall.i @@try_unhook@@ 0\npopz.v\npush.s \"no exception\"\nconv.s.v\nret.v\n"
         "catch:\npop.v.v local.e\ncall.i @@try_unhook@@ 0\npopz.v\n"
         "call.i @@finish_catch@@ 0\npopz.v\npush.v local.e\nret.v";
}

TEST_F(InterpCall, TryCatchTakesThrownValues) {
  RValue r = Run(TryListing("push.s \"boom\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v"));
  EXPECT_EQ(Text(r), "boom");
  EXPECT_EQ(Text(Run(TryListing("push.i 1\npopz.i"))), "no exception");
}

TEST_F(InterpCall, TryCatchTakesRuntimeErrorsOfNestedScriptsAndBuiltins) {
  Function_Add("fails", Fails, 0);
  Script("deep", "call.i fails 0\nret.v");
  RValue r = Run(TryListing("call.i deep 0\npopz.v"));
  ASSERT_EQ(r.Kind(), KIND_OBJECT);
  RValue* message = r.obj->FindValueByName("message");
  ASSERT_NE(message, nullptr);
  EXPECT_NE(Text(*message).find("built-in failed"), std::string::npos);
  // The frame is sound afterwards: a plain run still works.
  EXPECT_DOUBLE_EQ(Run("push.d 1\nconv.d.v\nret.v").val, 1);
}

RefString* g_held = nullptr;
// Keeps a reference to its string argument, then raises an error.
void FailsHolding(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0 && args[0].Kind() == KIND_STRING) {
    g_held = args[0].str;
    g_held->IncRef();
  }
  VM_ThrowError("built-in failed");
}

// A built-in that raises an error still gives its arguments back, whether a handler
// catches the error or none does: only the reference the routine took stays.
TEST_F(InterpCall, ABuiltinsErrorReleasesItsArguments) {
  Function_Add("fails_holding", FailsHolding, 1);
  const std::string call = "push.s \"held\"\nconv.s.v\ncall.i fails_holding 1\n";
  for (bool caught : {true, false}) {
    SCOPED_TRACE(caught ? "caught" : "not caught");
    g_held = nullptr;
    if (caught)
      Run(TryListing(call + "popz.v"));
    else
      EXPECT_NE(ErrorOf(call + "ret.v").find("built-in failed"), std::string::npos);
    ASSERT_NE(g_held, nullptr);
    EXPECT_EQ(g_held->refCount, 1);
    g_held->DecRef();
  }
}

TEST_F(InterpCall, ErrorsWithoutAHandlerLeaveTheInterpreter) {
  Function_Add("fails", Fails, 0);
  EXPECT_NE(ErrorOf("call.i fails 0\nret.v").find("built-in failed"), std::string::npos);
  EXPECT_NE(
      ErrorOf("push.s \"x\"\nconv.s.v\ncall.i @@throw@@ 1\nret.v").find("Unable to find a handler"),
      std::string::npos);
  EXPECT_EQ(ErrorOf("push.d 1\nconv.d.v\nret.v"), "");
}

TEST_F(InterpCall, ArgumentsAreHandedBack) {
  // A pop into argument 0 replaces the caller's value.
  std::vector<RValue> args{RValue(1.0)};
  CCode* code = Code("push.i 5\nconv.i.v\npop.v.v arg.0\nexit.i", 1);
  RValue result;
  VM_ExecuteScript(code, nullptr, nullptr, &result, nullptr, 1, args.data(), 0, nullptr);
  EXPECT_DOUBLE_EQ(args[0].val, 5);
}

TEST_F(InterpCall, BuffersOnOneByteCodeShareTables) {
  CCode* a = Code("push.d 2\nconv.d.v\nret.v");
  CCode* b = Code("exit.i");
  uint8_t* own = b->byteCode->byteCode;
  b->byteCode->byteCode = a->byteCode->byteCode;
  b->byteCode->size = a->byteCode->size;
  EXPECT_DOUBLE_EQ(Run(a).val, 2);
  EXPECT_DOUBLE_EQ(Run(b).val, 2);
  EXPECT_NE(a->byteCode->jumpTable, nullptr);
  EXPECT_EQ(b->byteCode->jumpTable, nullptr);
  b->byteCode->byteCode = own;
}

TEST_F(InterpCall, MalformedCodeEndsInTheFatalErrorPath) {
  const char* bad[] = {
      "b far\n.word 0\nfar:",       // a branch to the very end is allowed ...
      ".word 0xB6000400",           // ... one far outside the code is not
      ".word 0x1F000000",           // handler 31 with an unknown break operation
      "pop.e.v\n.word 0x45000000",  // pop with a first type it cannot store
      "push.d 1",                   // operand cut off by the end
  };
  EXPECT_EQ(ErrorOf(bad[0]), "");
  for (size_t i = 1; i < std::size(bad); ++i) {
    SCOPED_TRACE(bad[i]);
    std::vector<uint8_t> bytes = Assembler().Assemble(bad[i]);
    if (i == 4) bytes.resize(8);
    CCode* code = CodeFromBytes(bytes, 0, 0, "bad");
    bool raised = false;
    try {
      Run(code);
    } catch (const VXKVLException&) {
      raised = true;
    }
    EXPECT_TRUE(raised);
  }
}

void Recurse(RValue& result, CInstance*, CInstance*, int, RValue* args);
CCode* g_recursiveCode = nullptr;
void Recurse(RValue& result, CInstance*, CInstance*, int, RValue*) {
  VM_ExecuteScript(g_recursiveCode, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
}

TEST_F(InterpCall, StackOverflowOfTheProcessEndsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Function_Add("recurse", Recurse, 0);
  g_recursiveCode = Code("call.i recurse 0\nret.v", 0, 0, "kvl_Script_recurse");
  EXPECT_EXIT(Run(g_recursiveCode), ::testing::ExitedWithCode(1), "Stack Overflow detected");
}

}  // namespace
}  // namespace kvtest

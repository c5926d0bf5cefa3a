// The pseudo-functions that compiled code reaches through its reference table.
#include "compiled_fixture.h"

#include "core/accessor.h"
#include "core/value_array.h"

using kvtest::CompiledWorld;
using kvtest::Text;

namespace {

kvc::Builtin h_typeof("@@typeof@@");
kvc::Builtin h_newObject("@@NewObject@@");
kvc::Builtin h_instanceof("@@instanceof@@");
kvc::Builtin h_this("@@This@@");
kvc::Builtin h_other("@@Other@@");
kvc::Builtin h_fail("$FAIL");
kvc::Var v_a("a");
kvc::Var v_b("b");

int g_calls = 0;
// Returns its argument count, so a test can tell how many arguments reached it as well as that it
// ran.
RValue& kvl_Script_counted(CInstance*, CInstance*, RValue& result, int argc, RValue**) {
  ++g_calls;
  result = RValue(argc);
  return result;
}

class HooksTest : public CompiledWorld {
 protected:
  // The base SetUp empties the script table, so the script is added after it and gets index 0;
  // Bind follows once the built-ins are registered.
  void SetUp() override {
    CompiledWorld::SetUp();
    kvtest::Scripts().push_back({"kvl_Script_counted", kvl_Script_counted, false, nullptr});
    Bind();
    g_calls = 0;
    self = kvc::NewStruct();
    other = kvc::NewStruct();
  }
  CInstance* Self() { return AsInstance(self.obj); }
  CInstance* Other() { return AsInstance(other.obj); }
  RValue self, other;
};

// Positions are taken relative to $PRINT, so built-ins registered before it do not matter. Offsets
// 5 to 31 span 27 indices, and a hook added or removed in between fails the test.
TEST_F(HooksTest, TheHooksAreRegisteredInTheirOrder) {
  int first = -1, last = -1, print = -1;
  ASSERT_TRUE(Code_Function_Find("$PRINT", &print));
  ASSERT_TRUE(Code_Function_Find("@@typeof@@", &first));
  ASSERT_TRUE(Code_Function_Find("@@ForInIteratorDelete@@", &last));
  EXPECT_EQ(first, print + 5);
  EXPECT_EQ(last, print + 31);
}

// Both number kinds give one name, null counts as an object, and an unset value reads like
// undefined instead of raising.
TEST_F(HooksTest, TypeOfByKind) {
  RValue array;
  RValue_MakeArray(&array);
  RValue null;
  null.kind = KIND_NULL;
  RValue big;
  big.kind = KIND_INT64;
  big.v64 = 5;
  RValue unset;
  RValue_SetUnset(&unset);
  struct Case {
    RValue value;
    const char* name;
  } cases[] = {
      {RValue(1.5), "number"},
      {big, "number"},
      {RValue("s"), "string"},
      {array, "[[unknown]]"},
      {null, "object"},
      {kvc::NewStruct(), "object"},
      {unset, "undefined"},
      {RValue(), "undefined"},
      {kvc::Method(kvl_Script_counted, nullptr), "function"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(kvc::Call(h_typeof, Self(), Other(), c.value)), c.name) << c.name;
}

TEST_F(HooksTest, SelfOtherAndObjectLiterals) {
  EXPECT_EQ(kvc::Call(h_this, Self(), Other()).obj, self.obj);
  EXPECT_EQ(kvc::Call(h_other, Self(), Other()).obj, other.obj);
  // Members are passed as name and value pairs, here a = 1 and b = 2.
  RValue made = kvc::Call(h_newObject, Self(), Other(), "a", 1, "b", 2);
  EXPECT_EQ(kvc::Get(made, v_a).val, 1);
  EXPECT_EQ(kvc::Get(made, v_b).val, 2);
  EXPECT_EQ(made.obj->GetValueCellIfExists(v_a.id)->flags, 7u);
}

TEST_F(HooksTest, InstanceOfWithAnUnsetLeftSideIsAReferenceError) {
  RValue unset;
  RValue_SetUnset(&unset);
  RValue constructor = kvc::Method(kvl_Script_counted, nullptr);
  try {
    // The constructor is passed first and the left side second.
    kvc::Call(h_instanceof, Self(), Other(), constructor, unset);
    FAIL();
  } catch (const VXKVLException& e) {
    EXPECT_STREQ(e.what(), "lhs of instanceof does not exist");
  }
}

TEST_F(HooksTest, FailRaisesItsTextAsItStands) {
  try {
    // The percent sign shows that the text is not used as a format string, which would alter it.
    kvc::Call(h_fail, Self(), Other(), "100% wrong");
    FAIL();
  } catch (const VXKVLException& e) {
    EXPECT_STREQ(e.what(), "100% wrong");
  }
}

TEST_F(HooksTest, FunctionIndicesAreCalledThroughMethodValues) {
  // Script functions are numbered from 100000, so this is script 0, the counting function; the
  // result 2 is its argument count.
  RValue index(100000);
  RValue a(1), b(2);
  RValue* args[] = {&a, &b};
  RValue result;
  VM_CallMethod(Self(), Other(), &result, 2, &index, args);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(result.val, 2);
}

}  // namespace

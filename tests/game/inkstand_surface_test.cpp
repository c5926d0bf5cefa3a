// The steps that the library's compiled scripts share: constructor frames, struct
// literals, equality and truth.
#include "assets/script.h"
#include "inkstand_test_util.h"
#include "vm/object_base.h"
#include "vm/structs.h"

namespace {

kvc::Var v_filled("filled");
// Holds -1 until SetUp has looked the script up; the constructor body reads it at call time, so
// the script must not run before SetUp.
int32_t g_ctorCodeId = -1;

// A constructor whose body fails half-way when its argument says so.
RValue& kvl_Script_test_failing_ctor(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args) {
  kvc::Frame frame("kvl_Script_test_failing_ctor", self, result);
  // Declared after the frame, so it is destroyed before it, on a normal return and when the body
  // throws alike. That unwinding is what lets the prototype be put back on both ways out.
  kvc::Constructor constructor(self, "kvl_Script_test_failing_ctor", g_ctorCodeId);
  // Written before the possible throw, so the test can see that work done ahead of a failure stays
  // on the struct.
  kvc::Set(self, v_filled, 1);
  // With argc 0 and null args this must read as false; the calls without arguments below rely on
  // it.
  if (kvc::Truth(kvc::Arg(argc, args, 0))) VM_ThrowError("half-way");
  return result;
}

constexpr const char* kLiteral = "kvl_Script____struct___0___test_literal";

class InkstandCoreSurface : public inkstand_test::InkstandCoreTest {
 protected:
  InkstandCoreSurface()
      : InkstandCoreTest(
            {}, {{"kvl_Script_test_failing_ctor", kvl_Script_test_failing_ctor, true, false}}) {}
  void SetUp() override {
    InkstandCoreTest::SetUp();
    // The code id is 100000 plus the script's index, so an index of 7 gives 100007. The base SetUp
    // has to come first, since it starts the game in which the script is looked up.
    g_ctorCodeId = 100000 + Script_Find("kvl_Script_test_failing_ctor");
  }
};

TEST_F(InkstandCoreSurface, TheConstructorFramePutsThePrototypeBackOnEveryWayOut) {
  VXObjectBase* statics = VM_GetStaticStruct(g_ctorCodeId);
  ASSERT_NE(statics, nullptr);
  RValue mine = kvc::NewStruct();
  RValue plain = kvc::NewStruct();
  plain.obj->prototype = mine.obj;
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    RValue target = kvc::NewStruct();
    // A prototype that differs from the constructor's statics, so the check after the call can
    // tell a restored prototype from one left as the statics.
    target.obj->prototype = mine.obj;
    RValue ignored;
    RValue argument(fail ? 1 : 0);
    RValue* args[] = {&argument};
    const std::string error = kvtest::ErrorOf([&] {
      kvl_Script_test_failing_ctor(AsInstance(target.obj), game.Global(), ignored, 1, args);
    });
    EXPECT_EQ(error, fail ? "half-way" : "");
    EXPECT_EQ(target.obj->prototype, mine.obj);
    EXPECT_STREQ(target.obj->className, "kvl_Script_test_failing_ctor");
    EXPECT_EQ(kvc::Get(target, v_filled).val, 1);
  }
  // A struct without a prototype is left with the constructor's statics.
  RValue bare = kvc::NewStruct();
  bare.obj->prototype = nullptr;
  RValue ignored;
  kvl_Script_test_failing_ctor(AsInstance(bare.obj), game.Global(), ignored, 0, nullptr);
  EXPECT_EQ(bare.obj->prototype, statics);
  // A class name set before stays.
  RValue named = kvc::NewStruct();
  VM_SetStructClassName(named.obj, "earlier");
  kvl_Script_test_failing_ctor(AsInstance(named.obj), game.Global(), ignored, 0, nullptr);
  EXPECT_STREQ(named.obj->className, "earlier");
}

// Two evaluations of one literal name give two objects that share a prototype, while another
// literal name gets another prototype. The name also serves as the class name.
TEST_F(InkstandCoreSurface, StructLiteralsShareOnePrototypePerLiteral) {
  RValue a = kvc::StructLiteral(kLiteral);
  RValue b = kvc::StructLiteral(kLiteral);
  ASSERT_EQ(a.Kind(), KIND_OBJECT);
  EXPECT_NE(a.obj, b.obj);
  EXPECT_STREQ(a.obj->className, kLiteral);
  ASSERT_NE(a.obj->prototype, nullptr);
  EXPECT_EQ(a.obj->prototype, b.obj->prototype);
  EXPECT_NE(kvc::StructLiteral("kvl_Script____struct___1___test_literal").obj->prototype,
            a.obj->prototype);
  // The new literal has no members of its own, and the shared prototype does not count as one.
  EXPECT_EQ(Builtin("variable_struct_names_count", {a}).val, 0);
}

TEST_F(InkstandCoreSurface, EqualityUsesTheEpsilonAndNeverRaisesOnKinds) {
  RValue array = Array({1});
  RValue structure = kvc::NewStruct();
  // The starting epsilon lies between the differences of the first two rows: 0.000001 still counts
  // as equal, 0.0001 does not. Undefined equals undefined but not 0, an array or a struct, and the
  // string "5" equals the number 5.
  const struct {
    RValue a, b;
    bool equal;
  } cases[] = {
      {5, 5.000001, true},    {5, 5.0001, false},       {RValue(), RValue(), true},
      {RValue(), 0, false},   {array, RValue(), false}, {structure, RValue(), false},
      {"name", "name", true}, {"name", "type", false},  {"5", 5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(kvc::Equal(c.a, c.b), c.equal);
  // Widened to 0.01, the epsilon lets a difference of 0.001 pass as equal; it is narrowed again
  // before the truth checks.
  Builtin("math_set_epsilon", {0.01});
  EXPECT_TRUE(kvc::Equal(5, 5.001));
  Builtin("math_set_epsilon", {0.00001});
  // A number is true above one half: 0.6 passes, while 0.5 itself and negative numbers are false.
  EXPECT_TRUE(kvc::Truth(0.6));
  EXPECT_FALSE(kvc::Truth(0.5));
  EXPECT_FALSE(kvc::Truth(-1));
}

}  // namespace

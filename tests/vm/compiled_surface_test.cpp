// Compiled functions written for these tests only, through the compiled-code surface.
#include <cmath>
#include <iterator>
#include <string>

#include "compiled_fixture.h"

#include "core/accessor.h"
#include "core/value_array.h"
#include "core/value_ops.h"
#include "vm/array_object.h"
#include "vm/instance.h"
#include "vm/script_ref.h"
#include "vm/script_stack.h"
#include "vm/structs.h"
#include "vm/variable_access.h"

using kvtest::CompiledWorld;
using kvtest::Text;

namespace {

kvc::Var v_x("x");
kvc::Var v_y("y");
kvc::Var v_sum("sum");
kvc::Var v_seen("seen");
kvc::Var v_message("message");
kvc::Var v_script("script");
kvc::Var v_stacktrace("stacktrace");
kvc::Builtin b_twice("test_twice");
kvc::Builtin b_missing("no_such_builtin");
kvc::Builtin b_newObject("@@NewKVLObject@@");
kvc::Builtin b_newArray("@@NewKVLArray@@");
kvc::Builtin b_typeof("@@typeof@@");

// The code id a compiled function passes for its statics: 100000 + its script index.
constexpr int32_t kVec2CodeId = 100000;

void TestTwice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = RValue(argc > 0 ? args[0].val * 2 : -1.0);
}

// function Vec2(_x, _y) constructor { x = _x; y = _y; static sum = function() { return x + y; } }
RValue& kvl_Vec2_sum(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Vec2_sum", self);
  frame.Line(1);
  result = kvc::Get(self, v_x) + kvc::Get(self, v_y);
  return result;
}

RValue& kvl_Script_Vec2(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_Vec2", self);
  RValue_Free(&result);
  kvc::BeginConstructor(self, "Vec2", kVec2CodeId);
  VXObjectBase* statics = kvc::Statics(kVec2CodeId);
  if (kvc::FirstStaticInit(statics)) {
    kvc::Holder hold(statics);
    *statics->GetValueForWrite(v_sum.id) = kvc::Method(kvl_Vec2_sum, nullptr);
  }
  kvc::Holder hold(self);
  *AsObject(self)->GetValueForWrite(v_x.id) = kvc::Arg(argc, args, 0);
  *AsObject(self)->GetValueForWrite(v_y.id) = kvc::Arg(argc, args, 1);
  return result;
}

// with (argument0) { x += 1; seen = other; } return self;
RValue& kvl_Script_bump(CInstance* self, CInstance* other, RValue& result, int argc,
                        RValue** args) {
  kvc::Frame frame("kvl_Script_bump", self);
  for (kvc::With w(self, other, kvc::Arg(argc, args, 0)); w.Next();) {
    kvc::Set(self, v_x, kvc::Get(self, v_x) + 1);
    kvc::Set(self, v_seen, kvc::Self(other));
  }
  result = kvc::Self(self);
  return result;
}

RValue& kvl_Script_inner(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_inner", self);
  frame.Line(3);
  VM_ThrowError("boom %d", 42);
}

RValue& kvl_Script_outer(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_outer", self);
  frame.Line(7);
  kvl_Script_inner(self, other, result, 0, nullptr);
  return result;
}

// try { outer(); } catch (e) { return e; }
RValue& kvl_Script_catcher(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_catcher", self);
  frame.Line(12);
  try {
    kvl_Script_outer(self, other, result, 0, nullptr);
  } catch (const VXKVLException& e) {
    result = kvc::Caught(e);
  }
  return result;
}

// try { throw argument0; } catch (e) { return e; }
RValue& kvl_Script_rethrow(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_rethrow", self);
  try {
    kvc::Throw(kvc::Arg(argc, args, 0));
  } catch (const VXKVLException& e) {
    result = kvc::Caught(e);
  }
  return result;
}

RValue& kvl_Script_twice(CInstance* self, CInstance* other, RValue& result, int argc,
                         RValue** args) {
  kvc::Frame frame("kvl_Script_twice", self);
  result = kvc::Call(b_twice, self, other, kvc::Arg(argc, args, 0));
  return result;
}

RValue& kvl_Script_missing(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_missing", self);
  result = kvc::Call(b_missing, self, other, 1);
  return result;
}

class CompiledSurfaceTest : public CompiledWorld {
 protected:
  void SetUp() override {
    CompiledWorld::SetUp();
    Function_Add("test_twice", TestTwice, 1);
    kvtest::Scripts().push_back({"kvl_Script_Vec2", kvl_Script_Vec2, true, nullptr});
    kvtest::Scripts().push_back({"kvl_Script_bump", kvl_Script_bump, false, nullptr});
    Bind();
    caller = kvc::NewStruct();
  }
  CInstance* Caller() { return AsInstance(caller.obj); }
  RValue MakeVec2(double x, double y) {
    return kvc::NewWith(Caller(), Caller(), kvc::Method(kvl_Script_Vec2, nullptr), x, y);
  }
  RValue caller;
};

TEST_F(CompiledSurfaceTest, ConstructorGivesClassNameMembersAndSharedStatics) {
  RValue a = MakeVec2(3, 4);
  RValue b = MakeVec2(10, 20);
  ASSERT_EQ(a.Kind(), KIND_OBJECT);
  EXPECT_STREQ(a.obj->className, "Vec2");
  EXPECT_EQ(kvc::Get(a, v_x).val, 3);
  EXPECT_EQ(kvc::Get(b, v_y).val, 20);
  VXObjectBase* statics = kvtest::Scripts()[0].statics;
  ASSERT_NE(statics, nullptr);
  EXPECT_EQ(a.obj->prototype, statics);
  EXPECT_EQ(b.obj->prototype, statics);
  EXPECT_EQ(VM_GetStaticStruct(100000), statics);
  EXPECT_EQ(VM_GetStaticStruct(99999), nullptr);
  // The static method is found through the prototype and runs on each struct.
  RValue sum = kvc::Get(a, v_sum);
  ASSERT_EQ(sum.Kind(), KIND_OBJECT);
  EXPECT_EQ(kvc::Invoke(AsInstance(a.obj), Caller(), sum).val, 7);
  EXPECT_EQ(kvc::Invoke(AsInstance(b.obj), Caller(), kvc::Get(b, v_sum)).val, 30);
}

TEST_F(CompiledSurfaceTest, BoundMethodsKeepTheirSelfUnboundOnesTakeTheCallers) {
  RValue a = MakeVec2(1, 2);
  RValue b = MakeVec2(100, 200);
  RValue bound = kvc::Method(kvl_Vec2_sum, AsInstance(a.obj));
  RValue unbound = kvc::Method(kvl_Vec2_sum, nullptr);
  EXPECT_EQ(kvc::Invoke(AsInstance(b.obj), Caller(), bound).val, 3);
  EXPECT_EQ(kvc::Invoke(AsInstance(b.obj), Caller(), unbound).val, 300);
  // A function of no script: no statics, no constructor flag.
  EXPECT_EQ(static_cast<CScriptRef*>(unbound.obj)->staticStruct, nullptr);
  EXPECT_EQ(unbound.obj->flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST_F(CompiledSurfaceTest, NewOfAFunctionThatIsNoConstructorIsRefused) {
  RValue plain = kvc::Method(kvl_Script_bump, nullptr);
  try {
    kvc::New(Caller(), Caller(), plain, 0, nullptr);
    FAIL() << "no error";
  } catch (const VXKVLException& e) {
    EXPECT_STREQ(e.what(), "target function for 'new' must be a constructor");
  }
}

TEST_F(CompiledSurfaceTest, NewThroughTheHookByFunctionIndex) {
  // new Vec2(5, 6) as byte code would emit it: the constructor given by script index.
  RValue made = kvc::Call(b_newObject, Caller(), Caller(), 100000, 5, 6);
  ASSERT_EQ(made.Kind(), KIND_OBJECT);
  EXPECT_EQ(kvc::Get(made, v_x).val, 5);
  EXPECT_STREQ(made.obj->className, "Vec2");
}

TEST_F(CompiledSurfaceTest, WithOverAStructRunsOnceAndRestoresSelfAndOther) {
  RValue v = MakeVec2(1, 1);
  RValue self = kvc::NewStruct();
  RValue other = kvc::NewStruct();
  RValue result;
  RValue* args[] = {&v};
  kvl_Script_bump(AsInstance(self.obj), AsInstance(other.obj), result, 1, args);
  EXPECT_EQ(kvc::Get(v, v_x).val, 2);
  EXPECT_EQ(kvc::Get(v, v_seen).obj, self.obj);  // other inside = the previous self
  EXPECT_EQ(result.obj, self.obj);               // self restored afterwards
  // with (noone) runs nothing.
  RValue noone(-4);
  RValue* none[] = {&noone};
  kvl_Script_bump(AsInstance(self.obj), AsInstance(other.obj), result, 1, none);
  EXPECT_EQ(result.obj, self.obj);
  // Anything that is no object and no number is no with target.
  RValue undefined;
  RValue* bad[] = {&undefined};
  EXPECT_THROW(kvl_Script_bump(AsInstance(self.obj), AsInstance(other.obj), result, 1, bad),
               VXKVLException);
}

TEST_F(CompiledSurfaceTest, CaughtRuntimeErrorCarriesMessageAndStackTrace) {
  RValue result;
  ScriptStackFrame* before = g_ScriptStackHead;
  int64_t ownerBefore = Array_CurrentOwner;
  kvl_Script_catcher(Caller(), Caller(), result, 0, nullptr);
  EXPECT_EQ(g_ScriptStackHead, before);
  EXPECT_EQ(Array_CurrentOwner, ownerBefore);
  ASSERT_EQ(result.Kind(), KIND_OBJECT);
  EXPECT_STREQ(result.obj->className, "VXKVLException");
  EXPECT_EQ(Text(kvc::Get(result, v_message)), "boom 42");
  EXPECT_EQ(Text(kvc::Get(result, v_script)), "kvl_Script_inner");
  RValue stack = kvc::Get(result, v_stacktrace);
  ASSERT_EQ(stack.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(stack.arr), 3);
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 0)), "kvl_Script_inner (line 3)");
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 1)), "kvl_Script_outer (line 7)");
  EXPECT_EQ(Text(*Array_Entry(stack.arr, 2)), "kvl_Script_catcher (line 12)");
}

TEST_F(CompiledSurfaceTest, ThrownValuesComeBackAsTheyWere) {
  RValue text("oops");
  RValue* args[] = {&text};
  RValue result;
  kvl_Script_rethrow(Caller(), Caller(), result, 1, args);
  EXPECT_EQ(Text(result), "oops");
  RValue number(12.5);
  args[0] = &number;
  kvl_Script_rethrow(Caller(), Caller(), result, 1, args);
  EXPECT_EQ(result.val, 12.5);
}

TEST_F(CompiledSurfaceTest, BuiltinsAreCalledByTheIndexTheirNameResolvedTo) {
  int index = -1;
  ASSERT_TRUE(Code_Function_Find("test_twice", &index));
  EXPECT_EQ(b_twice.index, index);
  EXPECT_EQ(b_missing.index, -1);
  RValue arg(21);
  RValue* args[] = {&arg};
  RValue result;
  kvl_Script_twice(Caller(), Caller(), result, 1, args);
  EXPECT_EQ(result.val, 42);
  EXPECT_EQ(Text(kvc::Call(b_typeof, Caller(), Caller(), 1.5)), "number");
  RValue array = kvc::Call(b_newArray, Caller(), Caller(), 1, "two", 3);
  ASSERT_EQ(array.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(array.arr), 3);
  EXPECT_EQ(Text(*Array_Entry(array.arr, 1)), "two");
}

TEST_F(CompiledSurfaceTest, CallingAnUnresolvedBuiltinIsARuntimeError) {
  RValue result;
  try {
    kvl_Script_missing(Caller(), Caller(), result, 0, nullptr);
    FAIL() << "no error";
  } catch (const VXKVLException& e) {
    EXPECT_NE(std::string(e.what()).find("index -1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(g_ScriptStackHead, nullptr);
}

TEST_F(CompiledSurfaceTest, CallMethodRejectsWhatIsNoFunction) {
  RValue result;
  for (RValue bad : {RValue("text"), RValue(), kvc::NewStruct()}) {
    try {
      VM_CallMethod(Caller(), Caller(), &result, 0, &bad, nullptr);
      FAIL() << "no error";
    } catch (const VXKVLException& e) {
      EXPECT_STREQ(e.what(), "argument is not a method, unable to call");
    }
  }
  for (double index : {-1.0, double(Code_Function_GetCount()), 99999.0, 500000.0, 100005.0}) {
    RValue number(index);
    try {
      VM_CallMethod(Caller(), Caller(), &result, 0, &number, nullptr);
      FAIL() << "no error for " << index;
    } catch (const VXKVLException& e) {
      EXPECT_EQ(std::string(e.what()), "attempting to call invalid function with script index " +
                                           std::to_string(int(index)));
    }
  }
}

// The compiled read of a variable the object holds itself reaches its cell directly; every
// other cell goes the general way. Both must read alike for cells of every kind: own plain
// values, a text (its count given back when the copy goes), an array (stamped with the
// running owner when it has none), a struct, a property, values only the prototype holds
// (a number, a text, a method, a property), one both hold (the own one is read), and a
// variable that is missing (an error either way).
RValue& CompiledGetTwelve(CInstance*, CInstance*, RValue& result, int, RValue**) {
  result = RValue(12.0);
  return result;
}

TEST_F(CompiledSurfaceTest, DirectReadsOfOwnCellsReadAsTheGeneralPath) {
  RValue object = kvc::NewStruct();
  RValue prototype = kvc::NewStruct();
  VM_SetStructPrototype(object.obj, prototype.obj);
  RValue array;
  RValue_MakeArray(&array);
  RValue truth;
  truth.val = 1.0;
  truth.kind = KIND_BOOL;
  RValue undefined;
  undefined.kind = KIND_UNDEFINED;
  RValue member = kvc::NewStruct();
  const struct {
    const char* name;
    RValue value;
  } kOwn[] = {{"get_number", RValue(2.5)},    {"get_text", RValue("a text")},
              {"get_int64", Value_Int64(-7)}, {"get_bool", truth},
              {"get_undefined", undefined},   {"get_array", array},
              {"get_struct", member}};
  for (const auto& own : kOwn) kvc::Set(object, Code_Variable_FindOrAdd(own.name), own.value);
  kvc::Set(prototype, Code_Variable_FindOrAdd("get_inherited"), RValue(9.0));
  kvc::Set(prototype, Code_Variable_FindOrAdd("get_inherited_text"), RValue("from above"));
  kvc::Set(prototype, Code_Variable_FindOrAdd("get_inherited_method"),
           kvc::Method(CompiledGetTwelve, nullptr));
  kvc::Set(prototype, Code_Variable_FindOrAdd("get_number"), RValue(-1.0));
  object.obj->AddAccessor("get_property", true, CompiledGetTwelve, nullptr, 0);
  prototype.obj->AddAccessor("get_inherited_property", true, CompiledGetTwelve, nullptr, 0);
  auto describe = [](const RValue& out) {
    return std::string(RValue_KindNameOfCode(out.Kind())) + " " +
           (out.Kind() == KIND_STRING ? Text(out)
            : out.Kind() == KIND_ARRAY
                ? std::to_string(uintptr_t(out.arr)) + " owner " + std::to_string(out.arr->owner)
            : out.Kind() == KIND_OBJECT ? std::to_string(uintptr_t(out.obj))
            : out.Kind() == KIND_INT64  ? std::to_string(out.v64)
                                        : std::to_string(out.val));
  };
  // Each read finds the array without an owner.
  auto unowned = [&] { array.arr->owner = 0; };
  struct RestoreOwner {
    int64_t saved = Array_CurrentOwner;
    ~RestoreOwner() { Array_CurrentOwner = saved; }
  } restoreOwner;
  Array_SetCurrentOwner(object.obj);
  auto general = [&](const RValue& target, int32_t id) {
    RValue out;
    if (!Variable_GetValueOnTargetEx(&target, id, ARRAY_INDEX_NONE, &out, false, false))
      return std::string("missing");
    return describe(out);
  };
  const RefString* text = nullptr;
  for (const char* name :
       {"get_number", "get_text", "get_int64", "get_bool", "get_undefined", "get_array",
        "get_struct", "get_inherited", "get_inherited_text", "get_inherited_method",
        "get_inherited_property", "get_property", "get_missing"}) {
    SCOPED_TRACE(name);
    const int32_t id = Code_Variable_FindOrAdd(name);
    std::string expected;
    unowned();
    try {
      expected = general(object, id);
    } catch (const VXKVLException&) {
      expected = "error";
    }
    for (bool byInstance : {false, true}) {
      std::string got;
      unowned();
      try {
        got = describe(byInstance ? kvc::Get(AsInstance(object.obj), id) : kvc::Get(object, id));
      } catch (const VXKVLException&) {
        got = "error";
      }
      EXPECT_EQ(got, expected) << (byInstance ? "by instance" : "by value");
    }
    if (std::string(name) == "get_text") {
      text = object.obj->GetValueCellIfExists(id)->str;
      // The table's value and the variable: the reads' copies gave their counts back.
      EXPECT_EQ(text->refCount, 2);
    }
  }
  EXPECT_NE(text, nullptr);
  EXPECT_EQ(kvc::Get(object, Code_Variable_FindOrAdd("get_property")).val, 12);
  EXPECT_EQ(kvc::Get(object, Code_Variable_FindOrAdd("get_number")).val, 2.5);
  EXPECT_EQ(Text(kvc::Get(AsInstance(object.obj), Code_Variable_FindOrAdd("get_inherited_text"))),
            "from above");
}

// The direct read looks first at the map entry where the id was last found in any object.
// Objects of other sizes hold an id at other entries, so that entry often holds another
// variable of theirs (or nothing): each read must still give the object's own value, in
// every order of reading.
TEST_F(CompiledSurfaceTest, DirectReadsGiveEachObjectItsOwnValueWhereverItsMapHoldsIt) {
  const int32_t ids[] = {Code_Variable_FindOrAdd("own_a"), Code_Variable_FindOrAdd("own_b"),
                         Code_Variable_FindOrAdd("own_c")};
  RValue small = kvc::NewStruct(), large = kvc::NewStruct();
  for (int k = 0; k < 3; ++k) kvc::Set(small, ids[k], RValue(double(k + 1)));
  // The large one's map grows past the small one's size; its own variables go in last,
  // in the other order.
  for (int k = 0; k < 40; ++k)
    kvc::Set(large, Code_Variable_FindOrAdd(("own_filler_" + std::to_string(k)).c_str()),
             RValue(-1.0 - k));
  for (int k = 2; k >= 0; --k) kvc::Set(large, ids[k], RValue(double(10 * (k + 1))));
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::to_string(round) + " " + std::to_string(k));
      const int32_t id = ids[round == 1 ? 2 - k : k];
      const double want = double((round == 1 ? 2 - k : k) + 1);
      EXPECT_EQ(kvc::Get(AsInstance(small.obj), id).val, want);
      EXPECT_EQ(kvc::Get(AsInstance(large.obj), id).val, 10 * want);
      EXPECT_EQ(kvc::Get(AsInstance(small.obj), id).val, want);
    }
  }
  // A variable the small one lacks is no number of the large one's.
  const int32_t filler = Code_Variable_FindOrAdd("own_filler_7");
  EXPECT_EQ(kvc::Get(AsInstance(large.obj), filler).val, -8.0);
  bool raised = false;
  try {
    kvc::Get(AsInstance(small.obj), filler);
  } catch (const VXKVLException&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
}

// The compiled write of a plain value over a plain value the object holds itself stores
// into the cell directly; a text, an array, a property (own or inherited) and a new
// variable go the general way. Every pairing reads back as written.
double g_compiled_set_seen = 0;
RValue& CompiledSetSeen(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  if (argc > 0) g_compiled_set_seen = args[0]->val;
  return result;
}

TEST_F(CompiledSurfaceTest, DirectWritesOfOwnCellsReadBackAsWritten) {
  RValue truth;
  truth.val = 1.0;
  truth.kind = KIND_BOOL;
  RValue array;
  RValue_MakeArray(&array);
  const RValue kValues[] = {RValue(4.5), Value_Int64(1 << 20), truth, RValue("text"), array};
  for (size_t was = 0; was < std::size(kValues); ++was)
    for (size_t now = 0; now < std::size(kValues); ++now) {
      SCOPED_TRACE("from " + std::to_string(was) + " to " + std::to_string(now));
      RValue object = kvc::NewStruct();
      const int32_t id = Code_Variable_FindOrAdd("set_pair");
      kvc::Set(object, id, kValues[was]);
      kvc::Set(AsInstance(object.obj), id, kValues[now]);
      const RValue back = kvc::Get(object, id);
      ASSERT_EQ(back.Kind(), kValues[now].Kind());
      if (back.Kind() == KIND_STRING)
        EXPECT_EQ(Text(back), "text");
      else if (back.Kind() == KIND_ARRAY)
        EXPECT_EQ(back.arr, array.arr);
      else
        EXPECT_EQ(back.v64, kValues[now].v64);
    }
  // Properties take the write through their setter, own or inherited.
  RValue object = kvc::NewStruct();
  object.obj->AddAccessor("set_property", true, CompiledGetTwelve, CompiledSetSeen, 0);
  kvc::Set(object, Code_Variable_FindOrAdd("set_property"), RValue(3.0));
  EXPECT_EQ(g_compiled_set_seen, 3.0);
  RValue child = kvc::NewStruct();
  VM_SetStructPrototype(child.obj, object.obj);
  kvc::Set(AsInstance(child.obj), Code_Variable_FindOrAdd("set_property"), RValue(5.0));
  EXPECT_EQ(g_compiled_set_seen, 5.0);
}

}  // namespace

// ---- The operator surface: Value, Ref, Self -----------------------------------------

namespace {

kvc::Var v_list("list");
kvc::Var v_grid("grid");
kvc::Builtin b_twiceForSurface("test_twice");

// The error message of a throwing call, or "" when it returns.
template <typename F>
std::string SurfaceErrorOf(F f) {
  try {
    f();
  } catch (const VXKVLException& e) {
    return e.what();
  }
  return "";
}

// The outcome of an operation as text: its value (kind and text) or its error.
template <typename F>
std::string SurfaceOutcome(F f) {
  try {
    const RValue r = f();
    return std::to_string(r.Kind()) + ":" + Text(r);
  } catch (const VXKVLException& e) {
    return std::string("error: ") + e.what();
  }
}

RValue SurfaceInt32(int32_t v) {
  RValue r;
  r.v32 = v;
  r.kind = KIND_INT32;
  return r;
}

RValue SurfaceBool(bool b) {
  RValue r;
  r.val = b ? 1 : 0;
  r.kind = KIND_BOOL;
  return r;
}

// me[x] += 1 ... in a compiled function, through the surface.
RValue& kvl_Script_surface_bump(CInstance* self, CInstance* other, RValue& result, int argc,
                                RValue** args) {
  kvc::Frame frame("kvl_Script_surface_bump", self, result);
  kvc::Self me(self, other);
  me[v_x] += kvc::Arg(argc, args, 0);
  me.Global(v_y) -= 2;
  me[v_list][1] *= 10;
  me[v_grid][1][0] = me[v_grid][0][1] + 1;
  for (kvc::With w(self, other, kvc::Arg(argc, args, 1)); w.Next();) me[v_seen] = me.Other(v_x);
  result = me(b_twiceForSurface, me[v_x]) + me.Script(kvl_Vec2_sum);
  return result;
}

class CompiledOperatorSurfaceTest : public CompiledSurfaceTest {
 protected:
  void SetUp() override {
    CompiledSurfaceTest::SetUp();
    array = kvc::Call(b_newArray, Caller(), Caller(), 1, 2);
    method = kvc::Method(kvl_Vec2_sum, nullptr);
    object = kvc::NewStruct();
  }
  // One value of every kind the operators meet.
  std::vector<std::pair<const char*, RValue>> Kinds() {
    return {{"real", RValue(2.5)},       {"int32", SurfaceInt32(3)}, {"int64", Value_Int64(-4)},
            {"string", RValue("7")},     {"text", RValue("abc")},    {"undefined", RValue()},
            {"bool", SurfaceBool(true)}, {"array", array},           {"method", method},
            {"struct", object}};
  }
  RValue array, method, object;
};

// Every operator of Value against what compiled code uses today: the value operators for
// arithmetic (kinds, results and errors), Equal and Less for comparison, Truth for truth.
TEST_F(CompiledOperatorSurfaceTest, OperatorsMatchTheValueOperatorsAndComparisonsAcrossKinds) {
  for (const auto& a_kind : Kinds()) {
    // Named apart: a lambda may not capture a structured binding in every compiler.
    const char* an = a_kind.first;
    const RValue& a = a_kind.second;
    const kvc::Value va(a);
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(bool(va) ? 1 : 0); }),
              SurfaceOutcome([&] { return RValue(kvc::Truth(a) ? 1 : 0); }))
        << an;
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(-va); }),
              SurfaceOutcome([&] { return Value_Negate(a); }))
        << an;
    for (const auto& b_kind : Kinds()) {
      const char* bn = b_kind.first;
      const RValue& b = b_kind.second;
      const kvc::Value vb(b);
      const std::string pair = std::string(an) + " . " + bn;
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(va + vb); }),
                SurfaceOutcome([&] { return a + b; }))
          << pair;
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(va - vb); }),
                SurfaceOutcome([&] { return a - b; }))
          << pair;
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(va * vb); }),
                SurfaceOutcome([&] { return a * b; }))
          << pair;
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(va / vb); }),
                SurfaceOutcome([&] { return a / b; }))
          << pair;
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(va % vb); }), SurfaceOutcome([&] {
                  RValue w(a);
                  w %= b;
                  return w;
                }))
          << pair;
      const bool eq = kvc::Equal(a, b), lt = kvc::Less(a, b), gt = kvc::Less(b, a);
      EXPECT_EQ(va == vb, eq) << pair;
      EXPECT_EQ(va != vb, !eq) << pair;
      EXPECT_EQ(va < vb, lt) << pair;
      EXPECT_EQ(va > vb, gt) << pair;
      EXPECT_EQ(va <= vb, lt || eq) << pair;
      EXPECT_EQ(va >= vb, gt || eq) << pair;
      kvc::Value compound(a);
      EXPECT_EQ(SurfaceOutcome([&] { return RValue(compound += vb); }),
                SurfaceOutcome([&] { return a + b; }))
          << pair;
    }
  }
}

// Two reals compare the short way; it must give what the general comparison gives at the
// edges (infinities, not-a-number, the epsilon as math_set_epsilon leaves it) and leave
// every other kind pair to it.
TEST_F(CompiledOperatorSurfaceTest, RealsCompareAsTheGeneralComparisonAtEveryEdge) {
  const double inf = INFINITY, nan = NAN;
  const RValue reals[] = {RValue(0.0),  RValue(-0.0),   RValue(1e-5), RValue(-1e-5), RValue(0.3),
                          RValue(0.25), RValue(inf),    RValue(-inf), RValue(nan),   RValue(1.0),
                          RValue(true), Value_Int64(1), RValue(1.2)};
  const double saved = MathEpsilon;
  for (const double epsilon : {saved, 0.0, 0.1, -1.0}) {
    MathEpsilon = epsilon;
    for (size_t i = 0; i < std::size(reals); ++i)
      for (size_t j = 0; j < std::size(reals); ++j) {
        const RValue &a = reals[i], &b = reals[j];
        const int general = RValue_Compare(&a, &b, epsilon, false);
        const std::string pair =
            std::to_string(i) + " . " + std::to_string(j) + " epsilon " + std::to_string(epsilon);
        EXPECT_EQ(kvc::Equal(a, b), general == COMPARE_EQUAL) << pair;
        EXPECT_EQ(kvc::Less(a, b), general == COMPARE_LESS) << pair;
        EXPECT_EQ(kvc::Value(a) <= kvc::Value(b),
                  general == COMPARE_LESS || general == COMPARE_EQUAL)
            << pair;
      }
  }
  MathEpsilon = saved;
}

TEST_F(CompiledOperatorSurfaceTest, ArithmeticErrorsKeepTheirMessagesComparisonsNeverRaise) {
  const kvc::Value undefined, text("abc");
  EXPECT_EQ(SurfaceErrorOf([&] { (void)(undefined + 1); }),
            SurfaceErrorOf([] { (void)(RValue() + 1); }));
  EXPECT_NE(SurfaceErrorOf([&] { (void)(undefined + 1); }), "");
  // The value operators raise on a text ordered against a number; the surface does not.
  EXPECT_NE(SurfaceErrorOf([] { (void)(RValue("abc") < 1); }), "");
  EXPECT_EQ(SurfaceErrorOf([&] { EXPECT_FALSE(text < 1); }), "");
  EXPECT_EQ(SurfaceErrorOf([&] { EXPECT_FALSE(text <= 1); }), "");
  EXPECT_FALSE(undefined == 0);
  EXPECT_TRUE(undefined == kvc::Value());
  // Numbers compare within the math epsilon.
  EXPECT_TRUE(kvc::Value(0.1 + 0.2) == 0.3);
  EXPECT_TRUE(kvc::Value(1.0) <= 1.0 + 1e-9);
  EXPECT_FALSE(kvc::Value(1.0) < 1.0 + 1e-9);
}

TEST_F(CompiledOperatorSurfaceTest, LiteralsKeepTheirKindsAndZeroIsANumber) {
  kvc::Value zero = 0;
  EXPECT_EQ(zero.Raw().Kind(), KIND_NUMBER);
  EXPECT_EQ(zero.Raw().val, 0);
  kvc::Self me(Caller());
  kvc::Ref x(Caller(), v_x);
  x = 0;
  EXPECT_EQ(kvc::Get(Caller(), v_x).Kind(), KIND_NUMBER);
  EXPECT_EQ(kvc::Value(int64_t(5)).Raw().Kind(), KIND_INT64);
  EXPECT_EQ(kvc::Value(true).Raw().Kind(), KIND_BOOL);
  EXPECT_EQ(kvc::Value("0").Raw().Kind(), KIND_STRING);
  EXPECT_EQ(RValue(me).obj, AsObject(Caller()));
  // A number literal takes the value operators' own overload for its type.
  for (const auto& a_kind : Kinds()) {
    const char* name = a_kind.first;
    const RValue& a = a_kind.second;
    const kvc::Value v(a);
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(v + 1); }), SurfaceOutcome([&] { return a + 1; }))
        << name;
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(1 - v); }), SurfaceOutcome([&] { return 1 - a; }))
        << name;
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(v * 2.5); }),
              SurfaceOutcome([&] { return a * 2.5; }))
        << name;
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(v - int64_t(2)); }),
              SurfaceOutcome([&] { return a - int64_t(2); }))
        << name;
    EXPECT_EQ(SurfaceOutcome([&] { return RValue(v % 2); }), SurfaceOutcome([&] { return a % 2; }))
        << name;
  }
  EXPECT_EQ((kvc::Value(SurfaceInt32(3)) + 1).Raw().Kind(), KIND_INT32);
}

TEST_F(CompiledOperatorSurfaceTest, CompoundAssignmentOnVariablesGlobalsAndArrayElements) {
  RValue self = MakeVec2(4, 5);
  RValue other = MakeVec2(9, 0);
  kvc::Set(kvc::Global(), v_y, 10.0);
  RValue row0 = kvc::Call(b_newArray, Caller(), Caller(), 1, 2);
  RValue row1 = kvc::Call(b_newArray, Caller(), Caller(), 3, 4);
  kvc::Set(self, v_list, kvc::Call(b_newArray, Caller(), Caller(), 1, 2, 3));
  kvc::Set(self, v_grid, kvc::Call(b_newArray, Caller(), Caller(), row0, row1));
  RValue three(3.0);
  RValue* args[] = {&three, &other};
  RValue result;
  kvl_Script_surface_bump(AsInstance(self.obj), AsInstance(other.obj), result, 2, args);
  EXPECT_EQ(kvc::Get(self, v_x).val, 7);
  EXPECT_EQ(kvc::Get(kvc::Global(), v_y).val, 8);
  kvc::Ref list(self, v_list);
  EXPECT_EQ(RValue(list[0]).val, 1);
  EXPECT_EQ(RValue(list[1]).val, 20);
  EXPECT_EQ(RValue(list[2]).val, 3);
  kvc::Ref grid(self, v_grid);
  EXPECT_EQ(RValue(grid[1][0]).val, 3);  // grid[0][1] + 1
  EXPECT_EQ(RValue(grid[1][1]).val, 4);
  EXPECT_EQ(RValue(grid[0][1]).val, 2);
  // Inside the with, self is `other` and other the function's self.
  EXPECT_EQ(kvc::Get(other, v_seen).val, 7);
  // twice(x) + x + y of self.
  EXPECT_EQ(result.val, 14 + 7 + 5);
}

TEST_F(CompiledOperatorSurfaceTest, ARefThroughTheIdOfAGoneInstanceFailsToReadAndIgnoresWrites) {
  static CInstance* alive = nullptr;
  CInstance* instance = new CInstance(0, 0, 100001, 0, false);
  alive = instance;
  g_RunnerHooks.InstanceIdMap_Find = [](int32_t id) -> CInstance* {
    return id == 100001 ? alive : nullptr;
  };
  kvc::Ref x = kvc::Ref::ById(100001, v_x);
  x = 5;
  x += 1;
  EXPECT_EQ(kvc::Get(instance, v_x).val, 6);
  EXPECT_EQ(RValue(x).val, 6);
  alive = nullptr;  // destroyed
  EXPECT_EQ(SurfaceErrorOf([&] { x = 9; }), "");
  EXPECT_EQ(kvc::Get(instance, v_x).val, 6);
  const std::string error = SurfaceErrorOf([&] { (void)RValue(x); });
  EXPECT_EQ(error, SurfaceErrorOf([] { (void)kvc::GetById(100001, v_x); }));
  EXPECT_NE(error, "");
  delete instance;
}

// value[var] and ref[var] reach a member of the struct a value or a variable holds, through
// the same reads and writes as Get and Set on that struct.
TEST_F(CompiledOperatorSurfaceTest, MembersOfAHeldStructAreReachedThroughTheValueAndTheVariable) {
  RValue outer = MakeVec2(1, 2);
  RValue inner = MakeVec2(3, 4);
  kvc::Set(outer, v_list, inner);
  const kvc::Value held(outer);
  EXPECT_EQ(RValue(held[v_x]).val, 1);
  held[v_y] += 5;
  EXPECT_EQ(kvc::Get(outer, v_y).val, 7);
  kvc::Ref list(outer, v_list);
  EXPECT_EQ(RValue(list[v_x]).val, 3);
  list[v_y] = 0;
  EXPECT_EQ(kvc::Get(inner, v_y).Kind(), KIND_NUMBER);
  EXPECT_EQ(kvc::Get(inner, v_y).val, 0);
  // The variable is read when its member is reached: a struct stored later takes the write.
  RValue later = MakeVec2(5, 6);
  kvc::Set(outer, v_list, later);
  list[v_x] *= 2;
  EXPECT_EQ(kvc::Get(later, v_x).val, 10);
  EXPECT_EQ(kvc::Get(inner, v_x).val, 3);
  // A member of what holds no struct is read and written as Get and Set treat it.
  const kvc::Value text("abc");
  EXPECT_EQ(SurfaceErrorOf([&] { (void)RValue(text[v_x]); }),
            SurfaceErrorOf([] { (void)kvc::Get(RValue("abc"), v_x); }));
  EXPECT_EQ(SurfaceErrorOf([&] { text[v_x] = 1; }),
            SurfaceErrorOf([] { kvc::Set(RValue("abc"), v_x, RValue(1)); }));
}

}  // namespace

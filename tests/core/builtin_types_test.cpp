/*
 * Calls the type, weak reference and method built-ins by name and compares the kind, value or
 * error text that comes back. Values travel through Call, which finds the routine in the registry,
 * runs it and parks a returned array or object for the leak checker. The tests of method values
 * replace the runner's script and instance hooks with a two-entry table, so script lookups end in
 * local data. Some state is global, namely GlobalObject, the hook table and the static structs of
 * the scripts, so a test that changes it has to put it back in the right order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "core/func_math.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"
#include "vm/weak_ref.h"

namespace {

using bt::Arr;
using bt::Call;
using bt::Num;
using bt::Text;
using vt::ErrorOf;
using vt::Str;

// The pointer to the name is stored as it is, so callers pass string literals. Leaving it out
// gives a struct with no name, the case for which instanceof answers "<unknown>".
VXObjectBase* NewStruct(const char* className = nullptr) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  s->className = className;
  return s;
}

// The kind must be set along with the pointer: a default RValue is undefined and would still read
// as such with just obj filled in.
RValue ObjectValue(VXObjectBase* object) {
  RValue v;
  v.obj = object;
  v.kind = KIND_OBJECT;
  return v;
}

// Objects belong to the collector, which these tests do not run: keep them visible to
// the leak checker instead of freeing them.
void Keep(VXObjectBase* object) {
  bt::Park(ObjectValue(object));
}

// Going through Num also checks the kind of the answer: a built-in that returned a bool instead of
// a number would fail here, whatever its value.
double KindTest(const char* name, const RValue& v) {
  return Num(Call(name, {v}));
}

TEST(BuiltinTypes, KindTests) {
  VXObjectBase* s = NewStruct();
  CScriptRef* m = new CScriptRef(0, KIND_UNSET);
  RValue marked = Arr({});
  // The extra bit changes the kind field but not the array behind it, and the table expects
  // is_array to answer 0 for it.
  marked.kind |= KIND_MARK_MAP;
  struct Case {
    const char* name;
    RValue value;
    double expected;
  };
  // The rows come in contrasting pairs. An int32 is not is_real, yet a bool and an int64 are
  // is_numeric, while the string "1" is not, so text is not converted. A bare KIND_OBJECT is
  // neither a struct nor a method, and is_nan and is_infinity answer 0 for text instead of raising
  // an error.
  const Case cases[] = {
      {"is_real", RValue(1.0), 1},
      {"is_real", vt::I32(1), 0},
      {"is_string", Str("a"), 1},
      {"is_array", Arr({}), 1},
      {"is_array", marked, 0},
      {"is_ptr", vt::Ptr(nullptr), 1},
      {"is_vec3", vt::Kind(KIND_VEC3), 1},
      {"is_vec4", vt::Kind(KIND_VEC4), 1},
      {"is_undefined", RValue(), 1},
      {"is_int32", vt::I32(3), 1},
      {"is_int64", vt::I64(3), 1},
      {"is_bool", vt::Bool(1), 1},
      {"is_numeric", vt::Bool(1), 1},
      {"is_numeric", vt::I64(1), 1},
      {"is_numeric", Str("1"), 0},
      {"is_struct", ObjectValue(s), 1},
      {"is_struct", ObjectValue(m), 0},
      {"is_struct", vt::Kind(KIND_OBJECT), 0},
      {"is_method", ObjectValue(m), 1},
      {"is_method", ObjectValue(s), 0},
      {"is_method", vt::Kind(KIND_OBJECT), 0},
      {"is_nan", RValue(NAN), 1},
      {"is_nan", Str("text"), 0},
      {"is_nan", RValue(1.0), 0},
      {"is_infinity", RValue(-INFINITY), 1},
      {"is_infinity", RValue(1e308), 0},
      {"is_infinity", Str("x"), 0},
      {"is_matrix", vt::Kind(KIND_VEC44), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(KindTest(c.name, c.value), c.expected) << c.name;
  marked.kind = KIND_ARRAY;

  std::vector<RValue> sixteen(16, RValue(1.0));
  // One int64 among fifteen doubles shows that the elements of a matrix may have different numeric
  // kinds.
  sixteen[5] = vt::I64(2);
  RValue matrix = Arr({});
  for (int i = 0; i < 16; ++i) Array_SetValue(&matrix, &sixteen[i], nullptr, i);
  EXPECT_EQ(KindTest("is_matrix", matrix), 1);
  RValue s2 = Str("x");
  // Overwriting a single element with a string is enough to turn the answer from 1 to 0. The
  // length is still 16, so the elements are examined as well as the count.
  Array_SetValue(&matrix, &s2, nullptr, 3);
  EXPECT_EQ(KindTest("is_matrix", matrix), 0);
  EXPECT_EQ(KindTest("is_matrix", Arr({1.0})), 0);
  Keep(s);
  Keep(m);
}

// The name follows the kind and not the amount: 1.0 is "number", while the same amount as an int64
// is "int64".
TEST(BuiltinTypes, TypeOfNamesTheKind) {
  EXPECT_EQ(Text(Call("typeof", {1.0})), "number");
  EXPECT_EQ(Text(Call("typeof", {Str("a")})), "string");
  EXPECT_EQ(Text(Call("typeof", {Arr({})})), "array");
  EXPECT_EQ(Text(Call("typeof", {vt::I64(1)})), "int64");
  EXPECT_EQ(Text(Call("typeof", {RValue()})), "undefined");
  EXPECT_EQ(Text(Call("typeof", {vt::Bool(0)})), "bool");
}

// A class name that starts with the 11 bytes "kvl_Script_" loses them, so "kvl_Script_foo" gives
// "foo". If "___struct___" follows the prefix, as in the anonymous case, the answer is plain
// "struct". Other class names come back whole.
TEST(BuiltinTypes, InstanceOf) {
  VXObjectBase* script = NewStruct("kvl_Script_foo");
  VXObjectBase* anon = NewStruct("kvl_Script____struct___12");
  VXObjectBase* near = NewStruct("kvl_ScriptXbar");  // the prefix's 11th byte differs
  VXObjectBase* plain = NewStruct("Vector");
  VXObjectBase* nameless = NewStruct();
  CWeakRef* weak = new CWeakRef();
  CScriptRef* method = new CScriptRef(0, KIND_UNSET);
  CInstance* instance = new CInstance(0, 0, 100001, 0, false);
  VXObjectBase* savedGlobal = GlobalObject;
  GlobalObject = NewStruct();

  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(script)})), "foo");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(anon)})), "struct");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(near)})), "kvl_ScriptXbar");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(plain)})), "Vector");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(nameless)})), "<unknown>");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(GlobalObject)})), "global");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(weak)})), "weakref");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(method)})), "function");
  EXPECT_EQ(Text(Call("instanceof", {ObjectValue(instance)})), "instance");
  EXPECT_EQ(Call("instanceof", {1.0}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(ErrorOf([] { Call("instanceof", {1.0, 2.0}); }), "too many arguments to instanceof");
  EXPECT_EQ(ErrorOf([] { Call("instanceof", {}); }), "too many arguments to instanceof");

  // This list reads GlobalObject, so it must be built before the saved pointer is put back, or the
  // temporary struct would be lost. The instance is left out because it is freed explicitly below.
  for (VXObjectBase* o : std::vector<VXObjectBase*>{script, anon, near, plain, nameless,
                                                    GlobalObject, weak, method}) {
    Keep(o);
  }
  GlobalObject = savedGlobal;
  instance->Free(false);
}

TEST(BuiltinTypes, WeakReferences) {
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  RValue wa = Call("weak_ref_create", {ObjectValue(a)});
  RValue wb = Call("weak_ref_create", {ObjectValue(b)});
  ASSERT_EQ(wa.Kind(), KIND_OBJECT);
  EXPECT_EQ(wa.obj->objectKind, OBJECT_KIND_WEAKREF);
  EXPECT_EQ(a->weakRefCount, 1u);
  EXPECT_EQ(ErrorOf([] { Call("weak_ref_create", {1.0}); }),
            "invalid argument passed to weak_ref_create");
  EXPECT_EQ(ErrorOf([] { Call("weak_ref_create", {}); }),
            "incorrect number of arguments to weak_ref_create");

  // The answer is a bool, which is why the value is read directly: Num would reject the kind.
  RValue alive = Call("weak_ref_alive", {wa});
  EXPECT_EQ(alive.Kind(), KIND_BOOL);
  EXPECT_EQ(alive.val, 1.0);
  EXPECT_EQ(Call("weak_ref_alive", {1.0}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(ErrorOf([&] {
              Call("weak_ref_alive", {wa, wa});
            }),
            "incorrect number of arguments to weak_ref_alive");

  RValue list = Arr({wa, wb});
  RValue any = Call("weak_ref_any_alive", {list});
  EXPECT_EQ(any.Kind(), KIND_BOOL);
  EXPECT_EQ(any.val, 1.0);
  a->Free(false);  // the collector frees the target: its weak references clear
  Keep(a);
  EXPECT_EQ(Call("weak_ref_alive", {wa}).val, 0.0);
  // The list still holds the cleared reference at index 0, but the one to b at index 1 is alive,
  // and one is enough.
  EXPECT_EQ(Call("weak_ref_any_alive", {list}).val, 1.0);
  // Start 0 and count 1 cover index 0 alone, so the live reference at index 1 is not seen.
  EXPECT_EQ(Call("weak_ref_any_alive", {list, 0.0, 1.0}).val, 0.0);
  // Start -1 with count 2 covers -1 and 0, which leaves index 0, the cleared one. Had the count
  // stayed 2 from index 0, the live reference would have made this 1.
  EXPECT_EQ(Call("weak_ref_any_alive", {list, -1.0, 2.0}).val, 0.0)
      << "start -1 shortens the count";
  // A start equal to the length, or a count of 0, selects nothing and gives undefined, not false.
  // An empty array is different: it raises an error, as checked below.
  EXPECT_EQ(Call("weak_ref_any_alive", {list, 2.0}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Call("weak_ref_any_alive", {list, 0.0, 0.0}).Kind(), KIND_UNDEFINED);
  // The live reference comes first, yet the answer is undefined: one element that is no weak
  // reference spoils the result.
  RValue mixed = Arr({wb, 1.0});
  EXPECT_EQ(Call("weak_ref_any_alive", {mixed}).Kind(), KIND_UNDEFINED);

  EXPECT_EQ(ErrorOf([] { Call("weak_ref_any_alive", {}); }),
            "incorrect number of arguments to weak_ref_any_alive");
  EXPECT_EQ(ErrorOf([] { Call("weak_ref_any_alive", {1.0}); }),
            "first argument to weak_ref_any_alive is not an array");
  EXPECT_EQ(ErrorOf([] { Call("weak_ref_any_alive", {Arr({})}); }),
            "array passed to weak_ref_any_alive is invalid");
  Keep(b);
}

// ---- method values over a small script table -------------------------------------------

struct FakeScript {
  const char* name;
  TCompiledRoutine function;
  // The hook hands out the address of this slot, so method can fill it and the struct outlives a
  // single test.
  VXObjectBase* staticStruct;
  bool constructor;
};

// The value 42 lets a test tell that this function really ran.
RValue& ScriptA(CInstance*, CInstance*, RValue& result, int, RValue**) {
  result = RValue(42.0);
  return result;
}
RValue& ScriptB(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

// Scripts are addressed as 100000 plus the position here: 100000 is kvl_Script_alpha and 100001 is
// kvl_Script_Beta.
FakeScript g_scripts[2] = {{"kvl_Script_alpha", ScriptA, nullptr, false},
                           {"kvl_Script_Beta", ScriptB, nullptr, true}};

// Undoes the cast made in the Script_Data hook. The CScript pointers are just handles here:
// reading a CScript member through one would read FakeScript memory with the wrong layout.
FakeScript* Fake(CScript* s) {
  return reinterpret_cast<FakeScript*>(s);
}

class BuiltinMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole hook table is copied, so a test may replace single hooks and TearDown still
    // restores them.
    saved_ = g_RunnerHooks;
    g_RunnerHooks.Script_GetCount = [] { return 2; };
    g_RunnerHooks.Script_Data = [](int i) {
      return i >= 0 && i < 2 ? reinterpret_cast<CScript*>(&g_scripts[i]) : nullptr;
    };
    g_RunnerHooks.Script_GetName = [](CScript* s) { return Fake(s)->name; };
    g_RunnerHooks.Script_GetFunction = [](CScript* s) { return Fake(s)->function; };
    g_RunnerHooks.Script_IsConstructor = [](CScript* s) { return Fake(s)->constructor; };
    g_RunnerHooks.Script_StaticStructSlot = [](CScript* s) { return &Fake(s)->staticStruct; };
    g_RunnerHooks.Script_GetCode = [](CScript*) -> CCode* { return nullptr; };
    // The lambda reads g_instance when it is called, so it may be installed before the instance is
    // created.
    g_RunnerHooks.InstanceIdMap_Find = [](int32_t id) {
      return id == g_instance->id ? g_instance : nullptr;
    };
    g_instance = new CInstance(0, 0, 100005, 0, false);
  }
  void TearDown() override {
    g_RunnerHooks = saved_;
    g_instance->Free(false);
  }
  static RValue Method(const RValue& target, const RValue& function) {
    RValue m = Call("method", {target, function});
    return m;
  }
  // Static so that the hook lambdas, which capture nothing, can reach it.
  static inline CInstance* g_instance = nullptr;
  RunnerHooks saved_;
};

TEST_F(BuiltinMethods, MethodOverAScriptIndex) {
  RValue m = Method(RValue(), RValue(100001.0));
  ASSERT_EQ(m.Kind(), KIND_OBJECT);
  auto* ref = static_cast<CScriptRef*>(m.obj);
  EXPECT_EQ(ref->objectKind, OBJECT_KIND_METHOD);
  EXPECT_STREQ(ref->className, "method");
  EXPECT_STREQ(ref->name, "kvl_Script_Beta");
  EXPECT_EQ(ref->compiledFunction, ScriptB) << "a script without a code object runs its function";
  EXPECT_TRUE(ref->flags & OBJECT_FLAG_CONSTRUCTOR);
  EXPECT_EQ(ref->boundSelf.Kind(), KIND_UNSET);
  ASSERT_NE(ref->staticStruct, nullptr);
  EXPECT_EQ(g_scripts[1].staticStruct, ref->staticStruct) << "the script keeps the new struct";
  EXPECT_STREQ(ref->staticStruct->className, "kvl_Script_Beta");
  ASSERT_NE(ref->prototype, nullptr);
  EXPECT_STREQ(ref->prototype->className, "[[Method]]");

  // A second method value over the same script is a new call but must reuse the static struct and
  // the prototype created by the first.
  RValue again = Method(RValue(), RValue(100001.0));
  EXPECT_EQ(static_cast<CScriptRef*>(again.obj)->staticStruct, ref->staticStruct);
  EXPECT_EQ(static_cast<CScriptRef*>(again.obj)->prototype, ref->prototype) << "one prototype";

  EXPECT_EQ(Num(Call("method_get_index", {m})), 100001);
  EXPECT_EQ(Call("method_get_self", {m}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Method_GetFunctionIndex(&m), 100001);

  EXPECT_EQ(Method(RValue(), RValue(-1.0)).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Method(RValue(), RValue(100009.0)).Kind(), KIND_UNDEFINED);
  // Bit 24 is set on top of 100000, which alone is a valid script index. Undefined shows that the
  // extra bit is not masked away.
  EXPECT_EQ(Method(RValue(), RValue(double(100000 | (1 << 24)))).Kind(), KIND_UNDEFINED);
}

TEST_F(BuiltinMethods, BoundSelfFromAnObjectOrAnInstanceId) {
  VXObjectBase* s = NewStruct();
  RValue bound = Method(ObjectValue(s), RValue(100000.0));
  EXPECT_EQ(static_cast<CScriptRef*>(bound.obj)->boundSelf.obj, s);
  RValue self = Call("method_get_self", {bound});
  EXPECT_EQ(self.Kind(), KIND_OBJECT);
  EXPECT_EQ(self.obj, s);

  RValue onInstance = Method(RValue(100005.0), RValue(100000.0));
  // A method bound by instance id gives the id back as a number, whereas one bound to a struct
  // gives the object.
  EXPECT_EQ(Num(Call("method_get_self", {onInstance})), 100005);
  EXPECT_EQ(ErrorOf([] { Method(RValue(100077.0), RValue(100000.0)); }),
            "Unable to find instance for id 100077");
  // The target -16 leaves the method unbound. It is not reported as a missing instance the way
  // 100077 is.
  RValue unbound = Method(RValue(-16.0), RValue(100000.0));
  EXPECT_EQ(static_cast<CScriptRef*>(unbound.obj)->boundSelf.Kind(), KIND_UNSET);

  // A method value as the function: its script, rebound.
  RValue rebound = Method(RValue(100005.0), bound);
  EXPECT_EQ(static_cast<CScriptRef*>(rebound.obj)->compiledFunction, ScriptA);
  EXPECT_EQ(Num(Call("method_get_index", {rebound})), 100000);
  EXPECT_EQ(Method(RValue(), ObjectValue(s)).Kind(), KIND_UNDEFINED) << "a struct is no method";
  EXPECT_EQ(Call("method_get_index", {1.0}).Kind(), KIND_UNDEFINED);
  Keep(s);
}

TEST_F(BuiltinMethods, ScriptWithACodeObject) {
  // The second script has a code object with code index 5000 (past the built-ins) that already
  // holds a static struct: method finds the script by that index and shares the struct.
  static CCode* code = nullptr;
  // The variable is static because the capture-free hook below has to read it.
  code = new CCode(5000, 0);
  VXObjectBase* shared = NewStruct("shared");
  code->staticStruct = shared;
  g_RunnerHooks.Script_GetCode = [](CScript* s) -> CCode* {
    return Fake(s) == &g_scripts[1] ? code : nullptr;
  };
  VXObjectBase* savedStruct = g_scripts[1].staticStruct;
  // An earlier test may have filled this slot. It is emptied so that finding the shared struct
  // there proves it was taken from the code object.
  g_scripts[1].staticStruct = nullptr;
  RValue m = Method(RValue(), RValue(5000.0));
  ASSERT_EQ(m.Kind(), KIND_OBJECT);
  auto* ref = static_cast<CScriptRef*>(m.obj);
  EXPECT_EQ(ref->scriptRecord, reinterpret_cast<CScript*>(&g_scripts[1]));
  EXPECT_EQ(ref->compiledFunction, nullptr);
  EXPECT_EQ(ref->staticStruct, shared);
  EXPECT_EQ(g_scripts[1].staticStruct, shared);
  // The method was made from code index 5000, but the index reported is that of the script, 100000
  // + 1.
  EXPECT_EQ(Num(Call("method_get_index", {m})), 100001);
  EXPECT_EQ(Method(RValue(), RValue(5001.0)).Kind(), KIND_UNDEFINED);
  g_scripts[1].staticStruct = savedStruct;
  // The hook must stop returning the code object before that is deleted, or it would hand out a
  // dangling pointer.
  g_RunnerHooks.Script_GetCode = [](CScript*) -> CCode* { return nullptr; };
  delete code;
  Keep(shared);
}

TEST_F(BuiltinMethods, TheRegistryCallsAFunctionIndexThroughMethod) {
  // Called for its side effect: the first Routine call registers the built-ins, which this test
  // needs even when it runs alone.
  bt::Routine("method");
  RValue index(100000.0);
  RValue result;
  VM_CallMethod(nullptr, nullptr, &result, 0, &index, nullptr);
  EXPECT_EQ(result.val, 42.0);
}

TEST_F(BuiltinMethods, MethodOverABuiltinIndex) {
  // The index is looked up at run time. It comes back from method_get_index unchanged, without the
  // 100000 that script indices carry.
  int index = -1;
  bt::Routine("abs");
  ASSERT_TRUE(Code_Function_Find("abs", &index));
  RValue m = Method(RValue(), RValue(double(index)));
  ASSERT_EQ(m.Kind(), KIND_OBJECT);
  EXPECT_EQ(m.flags, 1u);
  EXPECT_EQ(Num(Call("method_get_index", {m})), index);
}

}  // namespace

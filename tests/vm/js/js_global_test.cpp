// The global environment: its properties, the global functions against node and their
// own rules, the library and resource objects, and Function.prototype.
#include <cinttypes>
#include <cmath>
#include <functional>

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/instance.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"

namespace {

using jstest::JsLiteral;
using jstest::NodeEval;

// Exercises the global object and what hangs off it: number parsing, the library and resource
// objects, and the methods of Function.prototype. CallGlobal looks a function up by name, calls it
// and turns the result into text, which can be set against Node's answers directly. For apply,
// call and bind the target is ReturnSelfAndArgs, which returns a record of the self and arguments
// it was given. Some tests fill global tables such as JS_Resources, which must happen before the
// object built from them is created.
class JsGlobal : public jstest::JsTest {
 protected:
  // Gives the text of a VMError or a marker text when nothing was thrown, so a test can compare or
  // search one string in either case.
  static std::string Thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const VMError& e) {
      return e.what();
    }
    return "<nothing thrown>";
  }
  // Calls a global function by name and answers String(result).
  static std::string CallGlobal(const char* name, std::vector<RValue> args) {
    // The function is fetched through the global object, as a script would find it. The vector is
    // taken by value, so the call gets a writable array, and an empty list means a count of 0.
    RValue fn = Get(GlobalObject, name), result, text;
    EXPECT_EQ(JS_CallMethod(nullptr, &result, &fn, static_cast<int>(args.size()), args.data()),
              JS_OK);
    text.kind = KIND_UNSET;
    F_JS_ToString(&text, &result);
    return Text(text);
  }
  // Changes only the pointer type: the call interface takes self as a CInstance pointer even when
  // it is a plain object or a function.
  static CInstance* AsSelf(VXObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
};

TEST_F(JsGlobal, PropertiesOfTheGlobalObject) {
  VXObjectBase* g = GlobalObject;
  EXPECT_STREQ(g->className, "Object");
  EXPECT_EQ(Get(g, "undefined").Kind(), KIND_UNDEFINED);
  // NaN is not equal to itself, so it has to be tested with isnan instead of an equality check.
  EXPECT_TRUE(std::isnan(Get(g, "NaN").val));
  EXPECT_EQ(Get(g, "Infinity").val, INFINITY);
  EXPECT_EQ(Get(g, "global").obj, g);
  EXPECT_EQ(Get(g, "kv").obj, JS_LibraryObject);
  EXPECT_EQ(g->enclosingScope, JS_LibraryObject);
  EXPECT_EQ(g_GlobalScope, g);
  EXPECT_EQ(Get(g, "Function").obj, JS_FunctionConstructor);
  // The Function constructor and prototype.
  EXPECT_EQ(JS_InternalSlotObject(JS_FunctionConstructor, JS_SLOT_0), JS_FunctionPrototype);
  EXPECT_EQ(Get(JS_FunctionPrototype, "constructor").obj, JS_FunctionConstructor);
  EXPECT_STREQ(JS_FunctionPrototype->className, "[[Function]]");
  for (const char* name : {"isNaN", "isFinite", "parseInt", "parseFloat", "decodeURI",
                           "decodeURIComponent", "encodeURI", "encodeURIComponent"}) {
    RValue fn = Get(g, name);
    ASSERT_TRUE(JS_IsCallable(&fn)) << name;
    // These functions report a length of 0, unlike standard JavaScript, where parseInt has a
    // length of 2.
    EXPECT_EQ(Get(fn.obj, "length").val, 0.0);
    EXPECT_EQ(fn.obj->prototype, JS_FunctionPrototype);
  }
  // The constants cannot be changed.
  RValue v(1.0);
  // The refused write raises no error here; only reading the property back shows that it had no
  // effect.
  JS_Put(g, &v, "NaN", false);
  EXPECT_TRUE(std::isnan(Get(g, "NaN").val));
}

TEST_F(JsGlobal, ParseIntAndParseFloatMatchNode) {
  // Covers signs, leading blanks, both cases of the hexadecimal prefix and trailing text. A prefix
  // or sign without digits gives NaN, "077" is read as decimal, and "1e3" stops at the letter and
  // gives 1.
  const std::vector<std::string> ints = {"  -0x1A", "12abc",      "abc",  "z",      "0x",
                                         "  +42",   "-",          "",     "077",    "1e3",
                                         "Привет",  "\t\n\r\f 9", "0X10", "  -12.9"};
  const std::vector<std::string> floats = {"3.5e2xyz", ".5",    "-",      "  -1.25e-3", "abc",
                                           "1e3",      "\n 7.", "Привет", "-.5e1"};
  std::vector<std::string> expressions;
  for (const auto& s : ints) expressions.push_back("parseInt(" + JsLiteral(s) + ")");
  // These six expressions must stay in the same order as radixCases below, because results are
  // matched by position only. Radix 1 and 37 lie just outside the valid range of 2 to 36 and give
  // NaN.
  expressions.push_back("parseInt('z', 36)");
  expressions.push_back("parseInt('11', 2)");
  expressions.push_back("parseInt('ff', 16)");
  expressions.push_back("parseInt('0xff', 16)");
  expressions.push_back("parseInt('12', 1)");
  expressions.push_back("parseInt('12', 37)");
  for (const auto& s : floats) expressions.push_back("parseFloat(" + JsLiteral(s) + ")");
  const auto expected = NodeEval(expressions);
  // The 6 counts the calls with an explicit radix. Adding a case there means changing this number
  // as well.
  ASSERT_EQ(expected.size(), ints.size() + floats.size() + 6);
  // One cursor runs through all three groups, so the checks must follow the order of the pushes:
  // integers, radix cases, floats.
  size_t k = 0;
  for (const auto& s : ints) {
    EXPECT_EQ(CallGlobal("parseInt", {Str(s.c_str())}), expected[k++]) << "parseInt " << s;
  }
  const std::pair<const char*, double> radixCases[] = {{"z", 36},    {"11", 2}, {"ff", 16},
                                                       {"0xff", 16}, {"12", 1}, {"12", 37}};
  for (const auto& [s, r] : radixCases) {
    EXPECT_EQ(CallGlobal("parseInt", {Str(s), RValue(r)}), expected[k++]) << s << " radix " << r;
  }
  for (const auto& s : floats) {
    EXPECT_EQ(CallGlobal("parseFloat", {Str(s.c_str())}), expected[k++]) << "parseFloat " << s;
  }
}

TEST_F(JsGlobal, ParseOwnRules) {
  // The value is 2 to the power 32 plus 1, so it wraps round to 1, where Node would return the
  // full number.
  EXPECT_EQ(CallGlobal("parseInt", {Str("4294967297")}), "1");  // 32-bit arithmetic
  EXPECT_EQ(CallGlobal("parseInt", {Str("\v5")}), "NaN");       // vertical tab is not skipped
  EXPECT_EQ(CallGlobal("parseInt", {}), "NaN");
  // The number is too large for a double. Standard JavaScript gives Infinity here, while this
  // runtime gives NaN.
  EXPECT_EQ(CallGlobal("parseFloat", {Str("1e999")}), "NaN");
  EXPECT_EQ(CallGlobal("parseFloat", {}), "NaN");
  // The C library's reading of hexadecimal, infinite and NaN texts.
  EXPECT_EQ(CallGlobal("parseFloat", {Str("0x1p3x")}), "8");
  // Node would answer NaN, since its parseFloat knows only the full word Infinity.
  EXPECT_EQ(CallGlobal("parseFloat", {Str(" inf")}), "Infinity");
  EXPECT_EQ(CallGlobal("parseFloat", {Str("nan")}), "NaN");
  EXPECT_EQ(CallGlobal("parseInt", {Int32(-7)}), "-7");
}

TEST_F(JsGlobal, IsNaNAndIsFiniteMatchNode) {
  struct Case {
    const char* js;
    RValue value;
  };
  // Each case states its operand twice, as source for Node and as a runtime value, and the two
  // must mean the same.
  const std::vector<Case> cases = {
      {"undefined", RValue()},           {"\"12\"", Str("12")},
      {"\"Infinity\"", Str("Infinity")}, {"null", Null()},
      {"\"Привет\"", Str("Привет")},     {"true", Bool(true)},
      {"NaN", RValue(std::nan(""))},     {"-Infinity", RValue(-INFINITY)},
      {"\" 0x10 \"", Str(" 0x10 ")}};
  std::vector<std::string> expressions;
  for (const auto& c : cases) {
    expressions.push_back(std::string("isNaN(") + c.js + ")");
    expressions.push_back(std::string("isFinite(") + c.js + ")");
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), cases.size() * 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Both functions convert their argument to a number first: null counts as 0 and is finite,
    // while a word turns into NaN, so isNaN is true and isFinite false.
    EXPECT_EQ(CallGlobal("isNaN", {cases[i].value}), expected[2 * i]) << cases[i].js;
    EXPECT_EQ(CallGlobal("isFinite", {cases[i].value}), expected[2 * i + 1]) << cases[i].js;
  }
}

TEST_F(JsGlobal, UriFunctionsAreUnimplemented) {
  // The function exists and is callable, so the lookup succeeds and the error arises only from the
  // call.
  EXPECT_EQ(Thrown([] { CallGlobal("decodeURI", {Str("%20")}); }),
            "Unable to find a handler for exception ReferenceError: unimplemented function\n\n");
}

TEST_F(JsGlobal, LibraryShowsTheBuiltins) {
  RValue fn = Get(JS_LibraryObject, "js_test_library_builtin");
  ASSERT_TRUE(JS_IsCallable(&fn));
  // The length is the declared count and not a minimum: the call below passes two arguments and
  // still succeeds.
  EXPECT_EQ(Get(fn.obj, "length").val, 3.0);
  RValue args[2] = {RValue(1.0), RValue(2.0)}, result;
  EXPECT_EQ(JS_CallMethod(nullptr, &result, &fn, 2, args), JS_OK);
  EXPECT_EQ(result.val, 2.0);
  RValue own;
  JS_GetOwnProperty(JS_LibraryObject, &own, "js_test_library_builtin");
  // The attributes of the property come back in the flags of the value; here enumerable is the
  // only one set.
  EXPECT_EQ(own.flags, JS_ATTR_ENUMERABLE);
  own.kind = KIND_UNSET;
  EXPECT_EQ(Get(JS_LibraryObject, "js_test_constant").val, 42.0);
  // A reserved built-in variable reads and writes through its routines.
  jstest::LibraryVariable() = 7;
  // The value 7 was stored on the native side just before, so the property reads the variable at
  // each access and holds no copy of it.
  EXPECT_EQ(Get(JS_LibraryObject, "async_load").val, 7.0);
  RValue v(9.0);
  JS_Put(JS_LibraryObject, &v, "async_load", true);
  EXPECT_EQ(jstest::LibraryVariable(), 9.0);
}

// Table 1 has two names, table 7 has one, and the other tables are empty.
int ResourceCount(int table) {
  return table == 1 ? 2 : table == 7 ? 1 : 0;
}
// The name "shared" occurs twice on purpose, at index 1 of table 1 and at index 0 of table 7, to
// show which one wins.
const char* ResourceName(int table, int index) {
  if (table == 1) return index == 0 ? "spr_Привет" : "shared";
  return "shared";
}

TEST_F(JsGlobal, ResourceObject) {
  // The two callbacks must be in place before JS_CreateResourceObject runs, since it takes the
  // names from them.
  JS_Resources = {ResourceCount, ResourceName};
  JS_CreateResourceObject();
  RValue resource = Get(GlobalObject, "resource");
  ASSERT_EQ(resource.obj, JS_ResourceObject);
  EXPECT_EQ(Get(resource.obj, "spr_Привет").val, 0.0);
  // Table 1 would give 1 for this name; the 0 shows that the entry of the later table replaced it.
  EXPECT_EQ(Get(resource.obj, "shared").val, 0.0);  // the script table comes later
  // Clears the global callbacks so that later tests do not see these names.
  JS_Resources = {};
}

// Target for the calls below: it returns an object with the self it received, the argument count,
// and the arguments as a0, a1 and so on, so a test can see exactly what arrived.
void ReturnSelfAndArgs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* record = JS_NewStandardObject();
  record->AddObject("self", self, JS_ATTR_ALL);
  record->AddNumber("argc", argc, JS_ATTR_ALL);
  for (int i = 0; i < argc; ++i) {
    char name[16];
    snprintf(name, sizeof name, "a%d", i);
    record->AddValue(name, args[i], JS_ATTR_ALL);
  }
  result.kind = KIND_UNDEFINED;
  RValue_Free(&result);
  result.obj = record;
  result.kind = KIND_OBJECT;
}

TEST_F(JsGlobal, FunctionToString) {
  CScriptRef* f = JS_NewBuiltinFunction(ReturnSelfAndArgs, 2, false);
  RValue method = Get(f, "toString"), text;
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &text, &method, 0, nullptr), JS_OK);
  char expected[64];
  // The text holds the address of the native routine in upper-case hexadecimal, padded with zeros
  // to two digits per pointer byte, which makes 16 digits on a 64-bit platform.
  snprintf(expected, sizeof expected, "function %0*" PRIXPTR "() {}",
           static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(&ReturnSelfAndArgs));
  EXPECT_EQ(Text(text), expected);
  VXObjectBase* plain = JS_NewStandardObject();
  // The method is borrowed from a function and applied to an ordinary object, which it must reject
  // with a TypeError.
  EXPECT_NE(Thrown([&] {
              JS_CallMethod(AsSelf(plain), &text, &method, 0, nullptr);
            }).find("TypeError: NoMessage"),
            std::string::npos);
}

TEST_F(JsGlobal, ApplyAndCall) {
  CScriptRef* f = JS_NewBuiltinFunction(ReturnSelfAndArgs, 2, false);
  VXObjectBase* thisObject = JS_NewStandardObject();
  // In the calls below self is the function to run, and the first argument is the this value it
  // will see.
  RValue apply = Get(f, "apply"), call = Get(f, "call"), result;

  // A plain object with a length and numbered properties is enough as an argument list; no real
  // array is needed.
  VXObjectBase* list = JS_NewStandardObject();
  list->AddNumber("length", 2, JS_ATTR_ALL);
  list->AddString("0", "a", JS_ATTR_ALL);
  list->AddString("1", "Привет", JS_ATTR_ALL);
  RValue applyArgs[2] = {Obj(thisObject), Obj(list)};
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &result, &apply, 2, applyArgs), JS_OK);
  EXPECT_EQ(Get(result.obj, "self").obj, thisObject);
  EXPECT_EQ(Get(result.obj, "argc").val, 2.0);
  EXPECT_EQ(Text(Get(result.obj, "a1")), "Привет");

  // A null list means no arguments, while any other value that is not an object, such as the
  // number 3 below, is an error.
  RValue nullList[2] = {Obj(thisObject), Null()};
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &result, &apply, 2, nullList), JS_OK);
  EXPECT_EQ(Get(result.obj, "argc").val, 0.0);

  RValue numberList[2] = {Obj(thisObject), RValue(3.0)};
  EXPECT_NE(Thrown([&] {
              JS_CallMethod(AsSelf(f), &result, &apply, 2, numberList);
            }).find("Second argument to Function.prototype.apply is not an object"),
            std::string::npos);

  // undefined as this gives the global scope.
  RValue callArgs[3] = {RValue(), RValue(1.0), RValue(2.0)};
  // The first argument becomes this and the rest move down by one, so three arguments arrive as
  // two and a1 holds 2.
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &result, &call, 3, callArgs), JS_OK);
  EXPECT_EQ(Get(result.obj, "self").obj, GlobalObject);
  EXPECT_EQ(Get(result.obj, "argc").val, 2.0);
  EXPECT_EQ(Get(result.obj, "a1").val, 2.0);
  // With nothing passed there is no this to take off, and the count must stay at 0 instead of
  // dropping to -1.
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &result, &call, 0, nullptr), JS_OK);
  EXPECT_EQ(Get(result.obj, "argc").val, 0.0);

  VXObjectBase* plain = JS_NewStandardObject();
  EXPECT_NE(Thrown([&] {
              JS_CallMethod(AsSelf(plain), &result, &call, 0, nullptr);
            }).find("Using Function.prototype.call on a non-callable object"),
            std::string::npos);
}

TEST_F(JsGlobal, BindCallsItsTarget) {
  CScriptRef* f = JS_NewBuiltinFunction(ReturnSelfAndArgs, 2, false);
  RValue bind = Get(f, "bind"), bound;
  VXObjectBase* thisObject = JS_NewStandardObject();
  RValue bindArgs[2] = {Obj(thisObject), RValue(5.0)};
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &bound, &bind, 2, bindArgs), JS_OK);
  ASSERT_TRUE(JS_IsCallable(&bound));
  // The target declares two parameters and one is already bound, which leaves a length of 1.
  EXPECT_EQ(Get(bound.obj, "length").val, 1.0);
  // The bound arguments are kept in a property of the bound function as an array-like object. The
  // this value is not part of it, so the 5 sits at index 0.
  RValue boundArgs = Get(bound.obj, "[[BoundArgs]]");
  ASSERT_EQ(boundArgs.Kind(), KIND_OBJECT);
  EXPECT_EQ(Get(boundArgs.obj, "length").val, 1.0);
  EXPECT_EQ(Get(boundArgs.obj, "0").val, 5.0);

  RValue more = Str("Привет"), result;
  // The call passes no self, yet the target sees the bound one. Bound arguments come first and
  // those of the call follow: 5, then the string.
  ASSERT_EQ(JS_CallMethod(nullptr, &result, &bound, 1, &more), JS_OK);
  ASSERT_EQ(result.Kind(), KIND_OBJECT);
  EXPECT_EQ(Get(result.obj, "self").obj, thisObject);
  EXPECT_EQ(Get(result.obj, "argc").val, 2.0);
  EXPECT_EQ(Get(result.obj, "a0").val, 5.0);
  EXPECT_EQ(Text(Get(result.obj, "a1")), "Привет");

  // A primitive this is wrapped when its standard object exists, else the global scope.
  RValue primitiveThis[1] = {RValue(3.0)};
  RValue bound2;
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &bound2, &bind, 1, primitiveThis), JS_OK);
  // Only this was bound, so the length stays that of the target, 2.
  EXPECT_EQ(Get(bound2.obj, "length").val, 2.0);
  ASSERT_EQ(JS_CallMethod(nullptr, &result, &bound2, 0, nullptr), JS_OK);
  EXPECT_EQ(Get(result.obj, "argc").val, 0.0);

  // The caller and arguments guards throw.
  RValue callerValue;
  // The error comes from the property read itself, before any value is returned.
  EXPECT_NE(Thrown([&] { callerValue = Get(bound.obj, "caller"); }).find("TypeError: NoMessage"),
            std::string::npos);
  // Length never goes below 0.
  RValue manyArgs[4] = {Obj(thisObject), RValue(1.0), RValue(2.0), RValue(3.0)};
  RValue bound3;
  ASSERT_EQ(JS_CallMethod(AsSelf(f), &bound3, &bind, 4, manyArgs), JS_OK);
  // Three bound arguments against two declared parameters would give -1, which is raised to 0.
  EXPECT_EQ(Get(bound3.obj, "length").val, 0.0);
}

TEST_F(JsGlobal, HasInstance) {
  CScriptRef* f = JS_NewBuiltinFunction(ReturnSelfAndArgs, 0, false);
  RValue number(1.0);
  // A primitive answers 0 even though slot 0 is still empty, so the kind of the value is checked
  // before the missing prototype is noticed.
  EXPECT_EQ(JS_HasInstance(f, &number), 0);
  RValue object = Obj(JS_NewStandardObject());
  EXPECT_EQ(JS_HasInstance(f, &object), 2);  // no prototype object in internal slot 0
  VXObjectBase* proto = JS_NewStandardObject();
  // With a prototype in the slot the same object now answers 0, a plain no, instead of 2.
  JS_SetInternalSlotObject(f, JS_SLOT_0, proto, JS_ATTR_METHOD);
  EXPECT_EQ(JS_HasInstance(f, &object), 0);
  VXObjectBase* child = JS_NewStandardObject();
  child->prototype = proto;
  VXObjectBase* grandchild = JS_NewStandardObject();
  grandchild->prototype = child;
  RValue g = Obj(grandchild);
  // The search follows the whole prototype chain: proto is reached from grandchild in two steps,
  // by way of child.
  EXPECT_EQ(JS_HasInstance(f, &g), 1);
}

}  // namespace

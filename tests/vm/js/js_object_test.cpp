// Properties of the object layer: define, delete, get and put with accessors,
// descriptors, SameValue, the arguments object, the property walk and the struct text.
#include <cmath>
#include <functional>
#include <set>

#include "js_test_env.h"
#include "vm/instance.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"

namespace {

// Drives the object layer through its C++ entry points: properties go in through Define, come back
// through Get or FlagsOf, and are checked by value, kind and attribute flags, while ThrownText
// turns a VMError into text to search. Native callbacks leave their traces in file-level variables
// such as g_setterCalls, g_nativeSet and g_seenArgc, so a check on them speaks only of the calls
// made just before it. The later fixtures run a for-in loop through the runtime hook table and put
// a recorder in place of the interpreter's run function to see how arguments arrive.
class JsObject : public jstest::JsTest {
 protected:
  // The attributes travel in the flags field of the value itself. Working on a copy leaves the
  // caller's v with its own flags, so one value can be defined several times with different
  // attributes.
  static RValue Desc(const RValue& v, uint32_t flags) {
    RValue d(v);
    d.flags = flags;
    return d;
  }
  // Hands back the raw result code, because a refusal has two forms: with throwing false it is
  // JS_DEFINE_REJECTED, with true it is JS_DEFINE_THROW.
  static int Define(VXObjectBase* o, const char* name, const RValue& v, uint32_t flags,
                    bool throwing = false) {
    RValue d = Desc(v, flags);
    return JS_DefineOwnProperty(o, name, &d, throwing);
  }
  // Looks at the own property only, so a flag found here cannot come from the prototype chain.
  static uint32_t FlagsOf(VXObjectBase* o, const char* name) {
    RValue own;
    JS_GetOwnProperty(o, &own, name);
    const uint32_t flags = own.flags;
    // The flags are copied out first; own is then marked as holding nothing before it goes out of
    // scope.
    own.kind = KIND_UNSET;
    return flags;
  }
  // Only VMError is caught; an exception of another type leaves the helper and fails the test. The
  // marker returned when nothing is thrown contains none of the expected messages, so a search in
  // it fails as well.
  static std::string ThrownText(const std::function<void()>& f) {
    try {
      f();
    } catch (const VMError& e) {
      return e.what();
    }
    return "<nothing thrown>";
  }
};

TEST_F(JsObject, DefineOnNonExtensibleObject) {
  VXObjectBase* o = JS_NewStandardObject();
  EXPECT_EQ(Define(o, "a", RValue(1.0), JS_ATTR_ALL), JS_DEFINE_DONE);
  // Clearing this bit closes the object to new names only: "b" is refused below, while the
  // existing "a" still goes from 1 to 5.
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(Define(o, "b", RValue(2.0), JS_ATTR_ALL), JS_DEFINE_REJECTED);
  EXPECT_EQ(Define(o, "b", RValue(2.0), JS_ATTR_ALL, true), JS_DEFINE_THROW);
  EXPECT_EQ(Define(o, "a", RValue(5.0), JS_ATTR_ALL), JS_DEFINE_DONE);
  EXPECT_EQ(Get(o, "a").val, 5.0);
  // Neither refused define left a trace: the name reads as unset, which is a different kind from a
  // property holding undefined.
  EXPECT_TRUE(JS_IsUnset(Get(o, "b")));
}

TEST_F(JsObject, NonConfigurableProperties) {
  VXObjectBase* o = JS_NewStandardObject();
  // Holding undefined counts as absent: any attributes may be redefined.
  EXPECT_EQ(Define(o, "u", RValue(), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "u", RValue(4.0), JS_ATTR_ALL), JS_DEFINE_DONE);
  // The second define replaced the attributes together with the value, from none to all three.
  EXPECT_EQ(FlagsOf(o, "u"), JS_ATTR_ALL);

  // Flags of 0 make the property read-only, non-enumerable and non-configurable. As it holds 7 and
  // not undefined, it is locked from here on.
  EXPECT_EQ(Define(o, "k", RValue(7.0), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "k", RValue(7.0), 0), JS_DEFINE_DONE);      // same value and flags
  EXPECT_EQ(Define(o, "k", RValue(8.0), 0), JS_DEFINE_REJECTED);  // another value
  // This line and the next two offer the stored value with one attribute added, so the refusal can
  // come only from the difference in flags.
  EXPECT_EQ(Define(o, "k", RValue(7.0), JS_ATTR_CONFIGURABLE), JS_DEFINE_REJECTED);
  EXPECT_EQ(Define(o, "k", RValue(7.0), JS_ATTR_ENUMERABLE), JS_DEFINE_REJECTED);
  EXPECT_EQ(Define(o, "k", RValue(7.0), JS_ATTR_WRITABLE), JS_DEFINE_REJECTED);
  EXPECT_EQ(Get(o, "k").val, 7.0);

  // A writable one may change its value.
  EXPECT_EQ(Define(o, "w", RValue(1.0), JS_ATTR_WRITABLE), JS_DEFINE_DONE);
  // The flags stay the same and only the value moves from 1 to 2; being writable is enough for
  // that, although the property is not configurable.
  EXPECT_EQ(Define(o, "w", RValue(2.0), JS_ATTR_WRITABLE), JS_DEFINE_DONE);
  EXPECT_EQ(Get(o, "w").val, 2.0);

  // -0 is not the same value as +0, NaN is the same as NaN.
  EXPECT_EQ(Define(o, "z", RValue(0.0), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "z", RValue(-0.0), 0), JS_DEFINE_REJECTED);
  EXPECT_EQ(Define(o, "n", RValue(std::nan("")), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "n", RValue(std::nan("")), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "t", Bool(true), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "t", Bool(true), 0), JS_DEFINE_DONE);
  EXPECT_EQ(Define(o, "t", Bool(false), 0), JS_DEFINE_REJECTED);
}

TEST_F(JsObject, SameValue) {
  struct Case {
    RValue a, b;
    bool same;
  };
  // One object serves two rows below, once against itself and once against a fresh empty object,
  // which shows that objects compare by identity and not by content.
  VXObjectBase* o = JS_NewStandardObject();
  // The mixed rows matter as much as the equal ones: 1.0 and true both carry 1 in val, and
  // undefined and null both stand for no value, yet each pair differs in kind and so is not the
  // same.
  const std::vector<Case> cases = {{RValue(0.0), RValue(-0.0), false},
                                   {RValue(-0.0), RValue(-0.0), true},
                                   {RValue(std::nan("")), RValue(std::nan("")), true},
                                   {RValue(1.5), RValue(1.5), true},
                                   {Bool(true), Bool(true), true},
                                   {Bool(false), Bool(false), true},
                                   {Bool(true), Bool(false), false},
                                   {Str("Привет"), Str("Привет"), true},
                                   {Str("a"), Str("b"), false},
                                   {RValue(), RValue(), true},
                                   {Null(), Null(), true},
                                   {Obj(o), Obj(o), true},
                                   {Obj(o), Obj(JS_NewStandardObject()), false},
                                   {RValue(1.0), Bool(true), false},
                                   {RValue(), Null(), false},
                                   {Int32(3), Int32(3), true}};
  for (size_t i = 0; i < cases.size(); ++i) {
    // The loop goes on after a failed row, so the index in the message is what identifies it.
    EXPECT_EQ(JS_SameValue(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
  }
}

TEST_F(JsObject, DeleteProperties) {
  VXObjectBase* o = JS_NewStandardObject();
  Define(o, "c", RValue(1.0), JS_ATTR_ALL);
  Define(o, "fixed", RValue(2.0), JS_ATTR_WRITABLE);
  RValue out;
  // The outcome is reported twice, as the return value and as a boolean written to out, where true
  // reads as 1.0.
  EXPECT_TRUE(JS_DeleteProperty(o, &out, "c", false));
  EXPECT_EQ(out.Kind(), KIND_BOOL);
  EXPECT_EQ(out.val, 1.0);
  EXPECT_TRUE(JS_IsUnset(Get(o, "c")));
  // Deleting a name the object does not have counts as success.
  EXPECT_TRUE(JS_DeleteProperty(o, &out, "never-seen", false));
  // Without the configurable attribute the delete is refused: false is returned, out becomes 0 and
  // the value 2 stays in place. Being writable does not help.
  EXPECT_FALSE(JS_DeleteProperty(o, &out, "fixed", false));
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(Get(o, "fixed").val, 2.0);
  // The last argument turns the same refusal into a TypeError.
  EXPECT_NE(ThrownText([&] { JS_DeleteProperty(o, &out, "fixed", true); })
                .find("TypeError: Trying to delete a non-configurable variable in a strict mode "
                      "script."),
            std::string::npos);
}

TEST_F(JsObject, DeleteElementsOfArrayLikeObjects) {
  RValue args[3] = {RValue(1.0), RValue(2.0), RValue(3.0)};
  RValue arguments;
  // A null function is accepted; the object still gets its three elements and its length.
  JS_CreateArgumentsObject(&arguments, nullptr, 3, args, true);
  VXObjectBase* a = arguments.obj;
  RValue out;
  EXPECT_TRUE(JS_DeleteProperty(a, &out, "1", false));
  // A deleted element leaves undefined in its place and the length stays 3, so later elements keep
  // their indexes.
  EXPECT_EQ(Get(a, "1").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Get(a, "length").val, 3.0);
  // Index 7 lies beyond the three elements and gives false, unlike an unknown name on a plain
  // object, which gives true.
  EXPECT_FALSE(JS_DeleteProperty(a, &out, "7", false));
  // The name is read as a number, so the leading zero is ignored and the element at index 2 goes.
  EXPECT_TRUE(JS_DeleteProperty(a, &out, "02", false));
  EXPECT_EQ(Get(a, "2").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Get(a, "0").val, 1.0);
}

// What Setter saw: the count adds up over calls and has to be zeroed before it is checked, while
// self and value hold the latest call only.
int g_setterCalls = 0;
VXObjectBase* g_setterSelf = nullptr;
double g_setterValue = 0;
void Setter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  ++g_setterCalls;
  g_setterSelf = self;
  // The -1 marks a call that brought no argument.
  g_setterValue = argc > 0 ? args[0].val : -1;
}
// The fixed text shows that the getter ran; without the call, a read would give the accessor pair
// object.
void Getter(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = "got";
}

TEST_F(JsObject, AccessorsOnThePrototypeChain) {
  VXObjectBase* proto = JS_NewStandardObject();
  // The pair is stored like any other object value and carries no writable attribute. JS_CanPut
  // below still says yes, because for an accessor the setter decides.
  RValue pair = Obj(JS_NewBuiltinAccessorPair(Getter, Setter));
  Define(proto, "p", pair, JS_ATTR_CONFIGURABLE);
  RValue setterOnly = Obj(JS_NewBuiltinAccessorPair(nullptr, Setter));
  Define(proto, "s", setterOnly, JS_ATTR_CONFIGURABLE);
  VXObjectBase* o = JS_NewStandardObject();
  o->prototype = proto;
  EXPECT_EQ(Text(Get(o, "p")), "got");
  EXPECT_EQ(Get(o, "s").Kind(), KIND_UNDEFINED);  // no getter

  g_setterCalls = 0;
  RValue v(42.0);
  EXPECT_TRUE(JS_CanPut(o, "p"));
  JS_Put(o, &v, "p", false);
  EXPECT_EQ(g_setterCalls, 1);
  // The setter receives the object the put was made on, although the pair was found on its
  // prototype.
  EXPECT_EQ(g_setterSelf, o);
  EXPECT_EQ(g_setterValue, 42.0);
  RValue own;
  JS_GetOwnProperty(o, &own, "p");
  // The setter took the whole put, so no own property "p" appeared on o to hide the inherited
  // pair.
  EXPECT_TRUE(JS_IsUnset(own));

  // An inherited read-only data property blocks the put.
  Define(proto, "ro", RValue(1.0), 0);
  // Without the throwing flag the put of 42 is dropped silently and the inherited 1 still shows
  // through.
  JS_Put(o, &v, "ro", false);
  EXPECT_EQ(Get(o, "ro").val, 1.0);
  EXPECT_NE(ThrownText([&] { JS_Put(o, &v, "ro", true); }).find("TypeError: NoMessage"),
            std::string::npos);
  // A plain put makes an enumerable, writable, configurable own property.
  JS_Put(o, &v, "fresh", true);
  EXPECT_EQ(Get(o, "fresh").val, 42.0);
  EXPECT_EQ(FlagsOf(o, "fresh"), JS_ATTR_ALL);
  RValue s = Str("Привет");
  // Overwriting an own property may change its kind, here from number to string, and keeps the
  // attributes.
  JS_Put(o, &s, "fresh", true);
  EXPECT_EQ(Text(Get(o, "fresh")), "Привет");
  EXPECT_EQ(FlagsOf(o, "fresh"), JS_ATTR_ALL);
}

TEST_F(JsObject, AccessorOverAccessorIsARuntimeError) {
  VXObjectBase* o = JS_NewStandardObject();
  RValue first = Obj(JS_NewBuiltinAccessorPair(Getter, nullptr));
  Define(o, "x", first, JS_ATTR_CONFIGURABLE);
  RValue second = Obj(JS_NewBuiltinAccessorPair(Getter, Setter));
  EXPECT_NE(ThrownText([&] {
              // The stored pair is configurable and throwing is false, yet putting another pair
              // over it ends in a runtime error and not in a result code.
              second.flags = JS_ATTR_CONFIGURABLE | JS_ATTR_ENUMERABLE;
              JS_DefineOwnProperty(o, "x", &second, false);
            }).find("these are both accessors i guess??"),
            std::string::npos);
}

TEST_F(JsObject, DescriptorsRoundTrip) {
  VXObjectBase* fields = JS_NewStandardObject();
  Define(fields, "value", Str("Привет"), JS_ATTR_ALL);
  Define(fields, "writable", Bool(true), JS_ATTR_ALL);
  // The attribute is given as the number 1 and not as a boolean, so the conversion has to go by
  // truthiness.
  Define(fields, "enumerable", RValue(1.0), JS_ATTR_ALL);
  RValue fieldsValue = Obj(fields), desc;
  ASSERT_EQ(JS_ToPropertyDescriptor(&desc, &fieldsValue), JS_OK);
  EXPECT_TRUE(JS_IsDataDescriptor(desc));
  // The fields object has no "configurable", and a field that is absent leaves its bit clear.
  EXPECT_EQ(desc.flags, JS_ATTR_WRITABLE | JS_ATTR_ENUMERABLE);
  EXPECT_EQ(Text(desc), "Привет");

  RValue back;
  // The way back writes out each attribute as a real boolean, so "configurable", absent on the way
  // in, returns as false, and the number 1 returns as true.
  JS_FromPropertyDescriptor(&back, &desc);
  ASSERT_EQ(back.Kind(), KIND_OBJECT);
  EXPECT_EQ(Text(Get(back.obj, "value")), "Привет");
  EXPECT_EQ(Get(back.obj, "writable").val, 1.0);
  EXPECT_EQ(Get(back.obj, "enumerable").val, 1.0);
  EXPECT_EQ(Get(back.obj, "configurable").val, 0.0);
  EXPECT_EQ(Get(back.obj, "configurable").Kind(), KIND_BOOL);

  // An accessor descriptor; a getter with a value is inconsistent, a non-callable one too.
  VXObjectBase* accessorFields = JS_NewStandardObject();
  Define(accessorFields, "get", Obj(JS_NewBuiltinFunction(Getter, 0, false)), JS_ATTR_ALL);
  RValue accessorValue = Obj(accessorFields);
  ASSERT_EQ(JS_ToPropertyDescriptor(&desc, &accessorValue), JS_OK);
  EXPECT_TRUE(JS_IsAccessorPair(desc));
  JS_FromPropertyDescriptor(&back, &desc);
  EXPECT_EQ(Get(back.obj, "get").Kind(), KIND_OBJECT);
  // No setter was given, so "set" comes back without an object behind it.
  EXPECT_EQ(Get(back.obj, "set").obj, nullptr);
  // The same fields object now holds both "get" and "value", which no single property can have.
  Define(accessorFields, "value", RValue(1.0), JS_ATTR_ALL);
  EXPECT_EQ(JS_ToPropertyDescriptor(&desc, &accessorValue), JS_FAILED);
  VXObjectBase* bad = JS_NewStandardObject();
  Define(bad, "set", RValue(3.0), JS_ATTR_ALL);
  RValue badValue = Obj(bad);
  EXPECT_EQ(JS_ToPropertyDescriptor(&desc, &badValue), JS_FAILED);
  RValue number(1.0);
  // A number has no fields to read, so it fails before any attribute is looked at.
  EXPECT_EQ(JS_ToPropertyDescriptor(&desc, &number), JS_FAILED);
  RValue unset;
  // An unset descriptor stands for a property that does not exist and becomes undefined, not an
  // object with empty fields.
  unset.kind = KIND_UNSET;
  JS_FromPropertyDescriptor(&back, &unset);
  EXPECT_EQ(back.Kind(), KIND_UNDEFINED);
}

// Collects into a set, so the order of the walk is not checked and a name delivered twice would go
// unnoticed; a test about duplicates has to count for itself.
std::set<std::string> Walk(VXObjectBase* o, bool prototypes) {
  JS_PropertyIterator it(o);
  it.walkPrototypes = prototypes;
  std::set<std::string> names;
  RValue name;
  while (it.GetNext(&name)) names.insert(RValue_GetStringOrEmpty(&name));
  return names;
}

TEST_F(JsObject, PropertyWalk) {
  VXObjectBase* proto = JS_NewStandardObject();
  Define(proto, "c", RValue(3.0), JS_ATTR_ALL);
  // Writable but not enumerable, so it stays out of the walk even when prototypes are included.
  Define(proto, "hidden", RValue(3.0), JS_ATTR_WRITABLE);
  VXObjectBase* o = JS_NewStandardObject();
  o->prototype = proto;
  Define(o, "a", RValue(1.0), JS_ATTR_ALL);
  Define(o, "b", RValue(2.0), JS_ATTR_ALL);
  // Enumerable, yet left out of both walks below because of its double-bracketed name.
  Define(o, "[[Secret]]", RValue(2.0), JS_ATTR_ALL);
  EXPECT_EQ(Walk(o, false), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(Walk(o, true), (std::set<std::string>{"a", "b", "c"}));
  // An own c with another value shadows the prototype's c: it is seen once.
  Define(o, "c", RValue(30.0), JS_ATTR_ALL);
  // Counted by hand, since the set in Walk would hide a second "c".
  JS_PropertyIterator it(o);
  it.walkPrototypes = true;
  int seenC = 0;
  RValue name;
  while (it.GetNext(&name)) seenC += Text(name) == "c";
  EXPECT_EQ(seenC, 1);

  RValue args[2] = {RValue(1.0), Str("x")};
  RValue arguments;
  JS_CreateArgumentsObject(&arguments, nullptr, 2, args, true);
  // The elements are walked under their index names, while "length" is not among the results.
  EXPECT_EQ(Walk(arguments.obj, false), (std::set<std::string>{"0", "1"}));
}

TEST_F(JsObject, ArgumentsObject) {
  // The function declares four parameters but only two arguments follow, so reading index 3 gives
  // undefined while length stays 2.
  CScriptRef* f = JS_NewBuiltinFunction(Getter, 4, false);
  RValue args[2] = {Str("Привет"), RValue(2.0)};
  RValue arguments;
  JS_CreateArgumentsObject(&arguments, f, 2, args, false);
  VXObjectBase* a = arguments.obj;
  EXPECT_STREQ(a->className, "Arguments");
  EXPECT_EQ(Get(a, "length").val, 2.0);
  EXPECT_EQ(Text(Get(a, "0")), "Привет");
  EXPECT_EQ(Get(a, "3").Kind(), KIND_UNDEFINED);  // room up to the function's length
  EXPECT_EQ(Get(a, "callee").obj, f);
  RValue v(9.0);
  JS_Put(a, &v, "1", false);
  EXPECT_EQ(Get(a, "1").val, 9.0);
  EXPECT_EQ(args[1].val, 2.0);  // the caller's values stay as they were
}

TEST_F(JsObject, StructText) {
  RValue s;
  s.kind = KIND_UNDEFINED;
  // Starts from a bare struct, which has its class name and prototype checked only after
  // JS_MakeStandardObject has run on it.
  VXObjectBase* o = VXObject_Allocate(4, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  RValue holder = Obj(o);
  JS_MakeStandardObject(&holder);
  EXPECT_STREQ(o->className, "Object");
  ASSERT_NE(o->prototype, nullptr);
  EXPECT_STREQ(o->prototype->className, "[[Object]]");
  o->AddString("greeting", "Привет", JS_ATTR_ALL);
  o->AddValue("nothing", RValue(), JS_ATTR_ALL);
  // The object holds itself. The text routine has to notice this and write the warning in its
  // place, or it would descend without end.
  o->AddObject("me", o, JS_ATTR_ALL);
  RValue text;
  // The routine has the signature of a builtin, so the object goes in as self and needs a cast.
  JS_StructToString(text, reinterpret_cast<CInstance*>(o), nullptr, 0, nullptr);
  const std::string t = Text(text);
  // Only the braces and single fragments are checked, which leaves the order of the members open.
  EXPECT_EQ(t.substr(0, 2), "{ ");
  EXPECT_EQ(t.substr(t.size() - 2), " }");
  EXPECT_NE(t.find("greeting : Привет"), std::string::npos) << t;
  EXPECT_NE(t.find("nothing : undefined"), std::string::npos) << t;
  EXPECT_NE(t.find("me : \"Warning: recursive struct found\""), std::string::npos) << t;
  // The shared prototype's toString is this routine.
  RValue fn = Get(o, "toString");
  ASSERT_TRUE(JS_IsCallable(&fn));
  RValue viaCall;
  // Found by property lookup and run as a call, the routine must give the very text of the direct
  // call above.
  EXPECT_EQ(JS_CallMethod(reinterpret_cast<CInstance*>(o), &viaCall, &fn, 0, nullptr), JS_OK);
  EXPECT_EQ(Text(viaCall), t);
}

// A compiled function receives the arguments by pointer.
RValue& Compiled(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  // With 2 and 3 the result is 5; fewer than two arguments give -1.
  result = RValue(argc > 1 ? args[0]->val + args[1]->val : -1.0);
  return result;
}

TEST_F(JsObject, CallsOfFunctionObjects) {
  CScriptRef* f = JS_NewBuiltinFunction(Setter, 1, false);
  RValue fn = Obj(f);
  RValue result, arg(5.0);
  g_setterCalls = 0;
  // A null self is allowed for a method call.
  EXPECT_EQ(JS_CallMethod(nullptr, &result, &fn, 1, &arg), JS_OK);
  EXPECT_EQ(g_setterCalls, 1);
  EXPECT_EQ(g_setterValue, 5.0);
  // A bound self replaces the given self.
  VXObjectBase* self = JS_NewStandardObject();
  // The call passes null as self, so what Setter sees can only be the bound object.
  f->boundSelf = Obj(self);
  JS_CallFunction(nullptr, nullptr, &result, f, 1, &arg);
  EXPECT_EQ(g_setterSelf, self);

  CScriptRef* c = JS_NewBuiltinFunction(nullptr, 0, false);
  // The builtin routine is null and only this pointer is set. The caller still hands over a plain
  // array of values; the call turns it into the array of pointers that Compiled reads.
  c->compiledFunction = Compiled;
  RValue two[2] = {RValue(2.0), RValue(3.0)};
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, c, 2, two), JS_OK);
  EXPECT_EQ(result.val, 5.0);

  RValue notFunction = Obj(JS_NewStandardObject());
  // Being an object is not enough to be called, and the number on the next line is not callable
  // either. Both give a failure code and no exception.
  EXPECT_EQ(JS_CallMethod(nullptr, &result, &notFunction, 0, nullptr), JS_FAILED);
  EXPECT_EQ(JS_CallMethod(nullptr, &result, &arg, 0, nullptr), JS_FAILED);
  // A function object without a routine calls nothing.
  CScriptRef* empty = JS_NewBuiltinFunction(nullptr, 0, false);
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, empty, 0, nullptr), JS_OK);
}

// Native accessors work on a value pointer instead of an argument list: the getter writes through
// it and the setter reads from it.
bool NativeGet(CInstance*, int, RValue* value) {
  *value = RValue(77.0);
  return true;
}
double g_nativeSet = 0;
bool NativeSet(CInstance*, int, RValue* value) {
  g_nativeSet = value->val;
  return true;
}

TEST_F(JsObject, NativeAccessorPairs) {
  VXObjectBase* o = JS_NewStandardObject();
  RValue pair = Obj(JS_NewNativeAccessorPair(NativeGet, NativeSet));
  Define(o, "speed", pair, JS_ATTR_ENUMERABLE);
  EXPECT_EQ(Get(o, "speed").val, 77.0);
  RValue v(3.0);
  // The throwing flag is on and the pair was defined without the writable attribute, yet the put
  // goes through because a setter exists.
  JS_Put(o, &v, "speed", true);
  EXPECT_EQ(g_nativeSet, 3.0);
  RValue readOnly = Obj(JS_NewNativeAccessorPair(NativeGet, nullptr));
  Define(o, "fixed", readOnly, 0);
  // With no setter in the pair there is nowhere for a put to go.
  EXPECT_FALSE(JS_CanPut(o, "fixed"));
}

}  // namespace

namespace {

class JsForIn : public jstest::JsTest {};

TEST_F(JsForIn, LoopsThroughTheLanguageHooks) {
  VXObjectBase* proto = JS_NewStandardObject();
  proto->AddNumber("inherited", 1, JS_ATTR_ALL);
  VXObjectBase* o = JS_NewStandardObject();
  o->prototype = proto;
  o->AddString("Привет", "мир", JS_ATTR_ALL);
  // Not enumerable, so the loop must skip it, while the enumerable name on the prototype has to
  // appear.
  o->AddNumber("hidden", 2, JS_ATTR_WRITABLE);
  RValue target = Obj(o), iterator;
  // The hooks take their input as an argument array and write to the first parameter, like builtin
  // routines. The order is create, step until undefined, then delete.
  g_ObjectRuntimeHooks.ForInIterator(iterator, nullptr, nullptr, 1, &target);
  ASSERT_EQ(iterator.Kind(), KIND_ITERATOR);
  std::set<std::string> names;
  for (;;) {
    // A fresh value for each step; undefined can mark the end because names arrive as strings.
    RValue name;
    g_ObjectRuntimeHooks.ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
    if (name.Kind() == KIND_UNDEFINED) break;
    names.insert(Text(name));
  }
  EXPECT_EQ(names, (std::set<std::string>{"Привет", "inherited"}));
  RValue ignored;
  // The iterator is changed in place through the argument pointer and becomes undefined, so it
  // cannot be stepped again.
  g_ObjectRuntimeHooks.ForInIteratorDelete(ignored, nullptr, nullptr, 1, &iterator);
  EXPECT_EQ(iterator.Kind(), KIND_UNDEFINED);

  RValue undefinedTarget, none;
  // An undefined target gives no iterator, just undefined, and no error.
  g_ObjectRuntimeHooks.ForInIterator(none, nullptr, nullptr, 1, &undefinedTarget);
  EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
  RValue number(1.0), bad;
  try {
    g_ObjectRuntimeHooks.ForInIteratorGetNext(bad, nullptr, nullptr, 1, &number);
    // Reached only when the hook accepts a number as an iterator.
    ADD_FAILURE() << "no error";
  } catch (const VMError& e) {
    EXPECT_NE(std::string(e.what()).find("For-in loop stack inbalance"), std::string::npos);
  }
}

}  // namespace

namespace {

class JsByteCodeCall : public jstest::JsTest {};

int g_seenArgc = 0;
std::vector<uint32_t> g_seenKinds;
bool g_seenAccessorCall = false;
// Stands in for the interpreter and keeps only the count and the kinds of the arguments, not the
// values. The result 1.0 lets a caller see that its value comes from here.
void RecordRun(CScriptRef*, CInstance*, CInstance*, RValue* result, int argc, RValue* args,
               bool accessorCall) {
  g_seenArgc = argc;
  g_seenKinds.clear();
  for (int i = 0; i < argc; ++i) g_seenKinds.push_back(args[i].Kind());
  g_seenAccessorCall = accessorCall;
  *result = RValue(1.0);
}

TEST_F(JsByteCodeCall, ArgumentsAreExtendedToTheLength) {
  // The interpreter table is shared by the whole process, so the old function is put back at the
  // end. The checks use EXPECT and not ASSERT, as an early return would skip that step.
  auto saved = JS_Interpreter.runFunction;
  JS_Interpreter.runFunction = RecordRun;
  CScriptRef* f = JS_NewBuiltinFunction(nullptr, 3, false);
  // RecordRun reads nothing through the function it is given, so the address of a plain int is
  // enough to give f a script record that is not null.
  static int fakeScript;
  f->scriptRecord = reinterpret_cast<CScript*>(&fakeScript);
  RValue one[1] = {Str("Привет")}, result;
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, f, 1, one), JS_OK);
  // One argument against a length of 3: two undefined values are added behind the string. The
  // caller's array has room for just one, so the longer list must be built elsewhere.
  EXPECT_EQ(g_seenArgc, 3);
  EXPECT_EQ(g_seenKinds, (std::vector<uint32_t>{KIND_STRING, KIND_UNDEFINED, KIND_UNDEFINED}));
  EXPECT_EQ(Text(one[0]), "Привет");
  EXPECT_FALSE(g_seenAccessorCall);
  // Accessors are not extended.
  VXObjectBase* pair = JS_NewAccessorPair();
  JS_SetInternalSlotObject(pair, JS_SLOT_0, f, 0);
  // Slot 0 holds the getter. The kind is changed after the object is stored, which marks the cell
  // as an accessor.
  pair->GetValueCell(JS_SLOT_0)->kind = KIND_ACCESSOR;
  RValue pairValue = Obj(pair), got;
  JS_CallGetter(nullptr, &got, &pairValue);
  // The function still has length 3, but as a getter it runs with no arguments at all.
  EXPECT_EQ(g_seenArgc, 0);
  EXPECT_TRUE(g_seenAccessorCall);
  EXPECT_EQ(got.val, 1.0);
  // The record does not point to a real script, so it is taken out before the interpreter's own
  // function comes back.
  f->scriptRecord = nullptr;
  JS_Interpreter.runFunction = saved;
}

}  // namespace

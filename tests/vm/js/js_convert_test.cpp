// Conversions of the object layer, checked against node where they follow ECMAScript and
// against the runtime's own rules where they differ on purpose.
#include <cmath>
#include <limits>

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/instance.h"
#include "vm/js/js_convert.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

namespace {

using jstest::JsLiteral;
using jstest::NodeEval;

// Fixture whose two helpers turn a conversion's result into text. Node's answers also arrive as
// text, so NaN and the infinities can be compared with plain equality, which fails for NaN as a
// double.
class JsConvert : public jstest::JsTest {
 protected:
  // Converts in two steps, to a number and then to a string, so the text shows the number reached
  // and not the source: "0x1F" becomes 31 and then "31".
  static std::string NumberText(const RValue& v) {
    RValue n, s;
    n.kind = s.kind = KIND_UNSET;
    // The helper returns a value and the ASSERT macros need a void function, so a failed
    // conversion is recorded here and the helper still goes on to build its text.
    EXPECT_EQ(F_JS_ToNumber(&n, &v, false), JS_OK);
    EXPECT_EQ(F_JS_ToString(&s, &n), JS_OK);
    return Text(s);
  }
  // Skips the number step, so a value's own string form is tested. For an object this can give a
  // different answer from NumberText, as DefaultValueOrderFollowsTheHint shows.
  static std::string StringOf(const RValue& v) {
    RValue s;
    s.kind = KIND_UNSET;
    EXPECT_EQ(F_JS_ToString(&s, &v), JS_OK);
    return Text(s);
  }
};

TEST_F(JsConvert, StringToNumberMatchesNode) {
  // Beside plain numbers the list holds blank text (0 in ECMAScript), trailing characters as in
  // "12px" (NaN), signed hexadecimal as in "-0x1F" (NaN) and overflow as in "1e400" (Infinity).
  // Literals such as "\xEF\xBB\xBF" "12" are split because a hexadecimal escape takes in every
  // hexadecimal digit that follows it.
  const std::vector<std::string> inputs = {"",
                                           "   ",
                                           "  12  ",
                                           "12px",
                                           "0x1F",
                                           "0X1f",
                                           "0x",
                                           "-Infinity",
                                           "+Infinity",
                                           "Infinity",
                                           "Infinityx",
                                           "9X1",
                                           "1e3",
                                           "-1.5e-3",
                                           ".5",
                                           "5.",
                                           "+5",
                                           "-0",
                                           "\t\n\v\f\r 42 \r\n",
                                           "1 2",
                                           "abc",
                                           "0.1",
                                           "-0x1F",
                                           "inf",
                                           "nan",
                                           "\xC2\xA0 7 \xE2\x80\xA8",
                                           "\xE3\x80\x80"
                                           "8",
                                           "\xEF\xBB\xBF"
                                           "12",
                                           "0x7FFFFFFF",
                                           "0xffffffffff",
                                           "1e400",
                                           "-.25",
                                           ".",
                                           "+",
                                           "--1",
                                           "0x1g",
                                           "12\xD0\x9F",
                                           "Привет",
                                           " \xD0\x9F 1"};
  std::vector<std::string> expressions;
  // JsLiteral quotes the input as JavaScript source, so that control characters and non-ASCII text
  // reach Number() as the same string that Str passes to the runtime.
  for (const auto& s : inputs) expressions.push_back("Number(" + JsLiteral(s) + ")");
  const auto expected = NodeEval(expressions);
  // Answer i belongs to input i. A short answer list must stop the test here, before the loop
  // indexes past its end.
  ASSERT_EQ(expected.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(NumberText(Str(inputs[i].c_str())), expected[i])
        << "Number(" << JsLiteral(inputs[i]) << ")";
  }
}

TEST_F(JsConvert, StringToNumberOwnRules) {
  // A hexadecimal text beyond 31 bits is a 64-bit integer.
  RValue n;
  n.kind = KIND_UNSET;
  RValue text = Str("0x80000000");
  F_JS_ToNumber(&n, &text, false);
  EXPECT_EQ(n.Kind(), KIND_INT64);
  EXPECT_EQ(n.v64, 2147483648LL);
  text = Str("0x10");
  // The text 0x10 is 16 and fits easily in 31 bits, so the 64-bit kind expected here comes from
  // the last argument being true and not from the size of the number.
  F_JS_ToNumber(&n, &text, true);
  EXPECT_EQ(n.Kind(), KIND_INT64);
  EXPECT_EQ(n.v64, 16);
  // Spacing combining marks and format characters count as white space.
  EXPECT_EQ(NumberText(Str("\xE0\xA4\x83 12")), "12");  // U+0903
  // The literal is split before the 5, which would otherwise be read as part of the \x8B escape.
  EXPECT_EQ(NumberText(Str("\xE2\x80\x8B"
                           "5")),
            "5");  // U+200B
  // The NaN of a failed text is the all-ones quiet NaN.
  text = Str("12px");
  F_JS_ToNumber(&n, &text, false);
  // NaN is unequal to itself, so the test compares its bits, read through v64. The sign bit is
  // clear and all other bits are set, including the top mantissa bit that marks a quiet NaN.
  EXPECT_EQ(static_cast<uint64_t>(n.v64), 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(JsConvert, ValuesToNumber) {
  EXPECT_EQ(NumberText(RValue()), "NaN");
  EXPECT_EQ(NumberText(Null()), "0");
  EXPECT_EQ(NumberText(Bool(true)), "1");
  EXPECT_EQ(NumberText(Int32(-7)), "-7");
  // 2 to the power 40 does not fit in 32 bits, so a conversion that narrowed the integer on the
  // way would change the digits.
  EXPECT_EQ(NumberText(Int64(1LL << 40)), "1099511627776");
  // An instance converts to its id.
  CInstance instance(0, 0, 12345, -1, false);
  // The id is the third constructor argument, 12345.
  EXPECT_EQ(NumberText(Obj(&instance)), "12345");
}

TEST_F(JsConvert, NumberToStringMatchesNode) {
  // This list and the values array below are parallel: entry i of both must be the same number,
  // and the loop runs to the length of this one, so add or remove entries in pairs. Several sit on
  // the edges of ECMAScript's notation: 123456789012345680000 prints in full but 1e21 with an
  // exponent, 1e-6 prints as 0.000001 but 1e-7 with an exponent.
  const std::vector<std::string> literals = {"0.1",       "-0",
                                             "0",         "1e21",
                                             "1e-7",      "123456789012345680000",
                                             "5e-324",    "1.7976931348623157e308",
                                             "-1.5",      "100",
                                             "NaN",       "Infinity",
                                             "-Infinity", "0.000001",
                                             "1/3",       "2**53",
                                             "-(2**31)",  "4.35",
                                             "1e-6",      "123e-20",
                                             "0.1+0.2"};
  std::vector<std::string> expressions;
  // The literals go to node unquoted, so 1/3 and 2**53 are computed there. The parentheses in
  // -(2**31) are needed, as JavaScript rejects a unary minus directly before the base of a power.
  for (const auto& l : literals) expressions.push_back(l);
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), literals.size());
  // The same numbers, computed here.
  const double values[] = {0.1,
                           -0.0,
                           0,
                           1e21,
                           1e-7,
                           123456789012345680000.0,
                           5e-324,
                           1.7976931348623157e308,
                           -1.5,
                           100,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           0.000001,
                           1.0 / 3,
                           9007199254740992.0,
                           -2147483648.0,
                           4.35,
                           1e-6,
                           123e-20,
                           0.1 + 0.2};
  for (size_t i = 0; i < literals.size(); ++i) {
    EXPECT_EQ(StringOf(RValue(values[i])), expected[i]) << literals[i];
  }
}

TEST_F(JsConvert, OtherValuesToString) {
  EXPECT_EQ(StringOf(Int32(5)), "5");
  EXPECT_EQ(StringOf(Int64(-3)), "-3");
  EXPECT_EQ(StringOf(Bool(true)), "true");
  EXPECT_EQ(StringOf(Bool(false)), "false");
  EXPECT_EQ(StringOf(RValue()), "undefined");
  EXPECT_EQ(StringOf(Null()), "null");
  // The escapes spell the UTF-8 bytes of the word on the right, so the conversion must hand the
  // bytes through unchanged.
  EXPECT_EQ(StringOf(Str("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")), "Привет");
  // A raw pointer has no ECMAScript counterpart and yields a fixed text.
  RValue pointer;
  pointer.kind = KIND_PTR;
  pointer.ptr = nullptr;
  EXPECT_EQ(StringOf(pointer), "[[unknown]]");
}

TEST_F(JsConvert, ToBooleanMatchesNode) {
  // Pairs JavaScript source with the same value built by the runtime. The source text also labels
  // a failure.
  struct Case {
    const char* js;
    RValue value;
  };
  const std::vector<Case> cases = {
      {"\"\"", Str("")},       {"\"0\"", Str("0")},
      {"\" \"", Str(" ")},     {"NaN", RValue(std::nan(""))},
      {"0", RValue(0.0)},      {"-0", RValue(-0.0)},
      {"0.5", RValue(0.5)},    {"null", Null()},
      {"undefined", RValue()}, {"true", Bool(true)},
      {"false", Bool(false)},  {"\"Привет\"", Str("Привет")},
  };
  std::vector<std::string> expressions;
  for (const auto& c : cases) expressions.push_back("Boolean(" + std::string(c.js) + ")");
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(JS_ToBoolean(&cases[i].value) ? "true" : "false", expected[i]) << cases[i].js;
  }
  // The cast binds the temporary to a const reference, which makes it legal to take its address.
  // The temporary lives until the end of the full expression, long enough for the call.
  EXPECT_TRUE(JS_ToBoolean(&static_cast<const RValue&>(Int64(-1))));
  EXPECT_FALSE(JS_ToBoolean(&static_cast<const RValue&>(Int32(0))));
  VXObjectBase* o = JS_NewStandardObject();
  RValue object = Obj(o);
  EXPECT_TRUE(JS_ToBoolean(&object));
  RValue array;
  array.kind = KIND_ARRAY;
  // The array pointer is null, so the error has to come from the kind alone, before the array is
  // touched.
  array.arr = nullptr;
  try {
    JS_ToBoolean(&array);
    // Reached when nothing was thrown; without it a silent return would pass the test.
    ADD_FAILURE() << "no error";
  } catch (const VMError& e) {
    EXPECT_NE(std::string(e.what()).find("unhandled type (2) for JS_ToBoolean"), std::string::npos);
  }
  // Clears the kind so that the value no longer claims to hold an array, with a null pointer
  // behind it, when it goes out of scope.
  array.kind = KIND_UNDEFINED;
}

TEST_F(JsConvert, IntegerConversionsMatchNode) {
  const std::vector<std::pair<std::string, double>> cases = {{"2147483648", 2147483648.0},
                                                             {"4294967295", 4294967295.0},
                                                             {"-1.5", -1.5},
                                                             {"NaN", std::nan("")},
                                                             {"Infinity", INFINITY},
                                                             {"-Infinity", -INFINITY},
                                                             {"1e20", 1e20},
                                                             {"-2147483649", -2147483649.0},
                                                             {"4294967296.5", 4294967296.5},
                                                             {"3.7", 3.7},
                                                             {"-0", -0.0},
                                                             {"1e300", 1e300},
                                                             {"-4294967297", -4294967297.0}};
  std::vector<std::string> expressions;
  for (const auto& c : cases) {
    // Each case adds three expressions in a fixed order, read back below at 3 * i, 3 * i + 1 and 3
    // * i + 2. Both bitwise forms wrap modulo 2 to the power 32: -4294967297 gives -1 with |0 and
    // 4294967295 with >>>0.
    expressions.push_back("(" + c.first + ")|0");
    expressions.push_back("(" + c.first + ")>>>0");
    // The ||0 turns NaN and -0 into 0 and leaves the infinities, which count as true, as they are.
    expressions.push_back("Math.trunc(" + c.first + ")||0");
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), cases.size() * 3);
  for (size_t i = 0; i < cases.size(); ++i) {
    RValue v(cases[i].second), out;
    ASSERT_EQ(JS_ToInt32(&out, &v), JS_OK);
    EXPECT_EQ(StringOf(out), expected[3 * i]) << "ToInt32 " << cases[i].first;
    ASSERT_EQ(JS_ToUint32(&out, &v), JS_OK);
    EXPECT_EQ(StringOf(out), expected[3 * i + 1]) << "ToUint32 " << cases[i].first;
    const double integer = JS_ToInteger(&v);
    if (std::isinf(integer)) {
      EXPECT_EQ(StringOf(RValue(integer)), expected[3 * i + 2]);
    } else {
      // Negative zero equals 0, so it is replaced by positive zero here, as ||0 does on the node
      // side.
      EXPECT_EQ(StringOf(RValue(integer == 0 ? 0.0 : integer)), expected[3 * i + 2])
          << "ToInteger " << cases[i].first;
    }
  }
}

TEST_F(JsConvert, ToObjectAndPrimitive) {
  RValue out;
  out.kind = KIND_UNSET;
  EXPECT_EQ(F_JS_ToObject(&out, &JS_UndefinedValue), JS_FAILED);
  RValue null = Null();
  EXPECT_EQ(F_JS_ToObject(&out, &null), JS_FAILED);
  VXObjectBase* o = JS_NewStandardObject();
  RValue object = Obj(o);
  ASSERT_EQ(F_JS_ToObject(&out, &object), JS_OK);
  // An object comes back as itself, not as a copy or a wrapper.
  EXPECT_EQ(out.obj, o);
  // A number wraps through the Number object when one is registered.
  auto saved = JS_StandardObjects.newNumberObject;
  JS_StandardObjects.newNumberObject = [](RValue* result, const RValue* value) {
    VXObjectBase* wrapper = JS_NewStandardObject();
    wrapper->className = "Number";
    wrapper->AddValue("[[PrimitiveValue]]", *value, 0);
    result->obj = wrapper;
    result->kind = KIND_OBJECT;
  };
  RValue five = Int32(5);
  ASSERT_EQ(F_JS_ToObject(&out, &five), JS_OK);
  ASSERT_EQ(out.Kind(), KIND_OBJECT);
  EXPECT_STREQ(out.obj->className, "Number");
  JS_StandardObjects.newNumberObject = saved;

  RValue noWrap;
  // The same 5 that F_JS_ToObject has just wrapped is refused here, while an object still passes
  // through.
  EXPECT_EQ(JS_ToObjectNoWrap(&noWrap, &five), JS_FAILED);
  EXPECT_EQ(JS_ToObjectNoWrap(&noWrap, &object), JS_OK);
  EXPECT_EQ(noWrap.obj, o);

  RValue primitive;
  primitive.kind = KIND_UNSET;
  RValue text = Str("Привет");
  // A string is already primitive, so the number hint does not turn it into a number.
  ASSERT_EQ(F_JS_ToPrimitive(&primitive, &text, KIND_NUMBER), JS_OK);
  EXPECT_EQ(Text(primitive), "Привет");
  // An object without valueOf or toString of its own cannot become a primitive.
  VXObjectBase* bare = VXObject_Allocate(4, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // This object comes from the plain allocator and not from JS_NewStandardObject. It gets the
  // default own-property lookup by hand, and the conversion then finds neither method and fails.
  bare->getOwnPropertyHook = JS_DefaultGetOwnProperty;
  RValue bareValue = Obj(bare);
  EXPECT_EQ(F_JS_ToPrimitive(&primitive, &bareValue, KIND_NUMBER), JS_FAILED);
}

// valueOf answers 3, toString answers "text".
void ValueOfThree(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = RValue(3.0);
}
void ToStringText(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = "text";
}

// The two methods answer with different types, so each result shows which one was asked first: 3
// means valueOf, "text" means toString.
TEST_F(JsConvert, DefaultValueOrderFollowsTheHint) {
  VXObjectBase* o = JS_NewStandardObject();
  JS_AddMethod(o, "valueOf", ValueOfThree, 0);
  JS_AddMethod(o, "toString", ToStringText, 0);
  RValue out;
  ASSERT_EQ(JS_Object_DefaultValue(o, &out, KIND_NUMBER), JS_OK);
  EXPECT_EQ(out.val, 3.0);
  ASSERT_EQ(JS_Object_DefaultValue(o, &out, KIND_STRING), JS_OK);
  EXPECT_EQ(Text(out), "text");
  // Without a hint an ordinary object behaves as with the number hint.
  ASSERT_EQ(JS_Object_DefaultValue(o, &out, KIND_UNDEFINED), JS_OK);
  EXPECT_EQ(out.val, 3.0);
  o->className = "Date";  // a Date without hint asks toString first
  ASSERT_EQ(JS_Object_DefaultValue(o, &out, KIND_UNDEFINED), JS_OK);
  EXPECT_EQ(Text(out), "text");
  o->className = "Object";
  RValue value = Obj(o);
  // The conversions pick the hint themselves: to a number goes through valueOf, to a string
  // through toString.
  EXPECT_EQ(NumberText(value), "3");
  EXPECT_EQ(StringOf(value), "text");
}

TEST_F(JsConvert, CallableAndPrimitiveKinds) {
  CScriptRef* f = JS_NewBuiltinFunction(ValueOfThree, 0, false);
  RValue fn = Obj(f);
  EXPECT_TRUE(JS_IsCallable(&fn));
  RValue plain = Obj(JS_NewStandardObject());
  EXPECT_FALSE(JS_IsCallable(&plain));
  RValue unset;
  unset.kind = KIND_UNSET;
  EXPECT_FALSE(JS_IsCallable(&unset));
  EXPECT_TRUE(JS_IsPrimitive(&static_cast<const RValue&>(Int64(1))));
  // A function is an object, so being callable does not make it primitive.
  EXPECT_FALSE(JS_IsPrimitive(&fn));
}

TEST_F(JsConvert, WhiteSpaceTable) {
  // Beside ECMAScript's white space the runtime's table accepts the combining mark 0x0903, the
  // surrogate 0xD800, the private-use 0xE000 and the format character 0x200B.
  for (uint32_t cp : {0x09u, 0x0Bu, 0x20u, 0xA0u, 0x1680u, 0x2000u, 0x2028u, 0x2029u, 0x3000u,
                      0xFEFFu, 0x0903u, 0xD800u, 0xE000u, 0x200Bu}) {
    EXPECT_TRUE(JS_IsWhiteSpace(cp)) << std::hex << cp;
  }
  for (uint32_t cp :
       {0x41u, 0x30u, 0x7Fu, 0x85u, 0x9Fu, 0x41Fu, 0x5D0u, 0x627u, 0x1F600u, 0x110000u}) {
    EXPECT_FALSE(JS_IsWhiteSpace(cp)) << std::hex << cp;
  }
}

TEST_F(JsConvert, RadixDigits) {
  // Letters continue after 9 in either case: z is 10 + 25 = 35, the highest digit of radix 36.
  EXPECT_EQ(JS_RadixDigitValue('z', 36), 35);
  EXPECT_EQ(JS_RadixDigitValue('Z', 36), 35);
  EXPECT_EQ(JS_RadixDigitValue('9', 10), 9);
  // A digit must be below the radix: a stands for 10, which radix 10 does not have, so the answer
  // is -1.
  EXPECT_EQ(JS_RadixDigitValue('a', 10), -1);
  EXPECT_EQ(JS_RadixDigitValue('1', 2), 1);
  EXPECT_FALSE(JS_IsRadixDigit('2', 2));
  double inf = INFINITY, nan = std::nan(""), one = 1;
  EXPECT_TRUE(Double_IsNonFinite(&inf));
  // NaN counts as non-finite together with the infinities.
  EXPECT_TRUE(Double_IsNonFinite(&nan));
  EXPECT_FALSE(Double_IsNonFinite(&one));
}

}  // namespace

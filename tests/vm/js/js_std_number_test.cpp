// The Number and Boolean objects: text forms against node where they follow
// ECMAScript, and the printf-based forms as the layer writes them.
#include <cmath>

#include "js_std_env.h"

namespace {

using jstest::JsStd;

// Builds Number and Boolean objects with the global constructors, calls their methods and compares
// the text of the results. Forms that follow ECMAScript are compared with node in one table, while
// the printf-like forms are pinned to literal strings. The error tests fetch methods from the
// prototypes and call them on objects of another class, then compare the complete text of the
// runtime error.
class JsNumber : public JsStd {
 protected:
  // v is wrapped by the constructor first, so Call finds an object and uses it as it is instead of
  // converting a primitive.
  static std::string N(double v, const char* method, std::vector<RValue> args = {}) {
    return S(Call(New("Number", {v}), method, std::move(args)));
  }
  // The comparison is exact: this must reproduce the whole text of an uncaught exception, with the
  // two newlines at its end.
  static std::string Error(const char* cls, const char* message) {
    return std::string("Unable to find a handler for exception ") + cls + ": " + message + "\n\n";
  }
};

TEST_F(JsNumber, TextFormsAgreeWithNode) {
  ExpectNode({
      {"(255).toString(16)", N(255, "toString", {16})},
      {"(-255.5).toString(2)", N(-255.5, "toString", {2})},
      {"(0.5).toString(2)", N(0.5, "toString", {2})},
      {"(35).toString(36)", N(35, "toString", {36})},
      {"(0).toString(7)", N(0, "toString", {7})},
      {"(1e21).toString(16)", N(1e21, "toString", {16})},
      {"(12.5).toString(10)", N(12.5, "toString", {10})},
      {"(12.5).toString(undefined)", N(12.5, "toString", {RValue()})},
      {"(NaN).toString(2)", N(NAN, "toString", {2})},
      {"(-Infinity).toString(2)", N(-INFINITY, "toString", {2})},
      {"(3.14159).toFixed(2)", N(3.14159, "toFixed", {2})},
      {"(1e21).toFixed(2)", N(1e21, "toFixed", {2})},
      {"(NaN).toFixed(2)", N(NAN, "toFixed", {2})},
      {"(-1.5).toFixed(0)", N(-1.5, "toFixed", {0})},
      {"(123).toPrecision(5)", N(123, "toPrecision", {5})},
      {"(0.000123).toPrecision(2)", N(0.000123, "toPrecision", {2})},
      {"(5).toPrecision(3)", N(5, "toPrecision", {3})},
      {"(42).toPrecision()", N(42, "toPrecision")},
      {"(42).valueOf()", N(42, "valueOf")},
      {"(42).toLocaleString()", N(42, "toLocaleString")},
      {"Number()", S(CallGlobal("Number"))},
      {"Number('12')", S(CallGlobal("Number", {Str("12")}))},
      {"Number.MAX_VALUE", S(Get(Global("Number").obj, "MAX_VALUE"))},
      {"Number.MIN_VALUE", S(Get(Global("Number").obj, "MIN_VALUE"))},
      {"Number.NEGATIVE_INFINITY", S(Get(Global("Number").obj, "NEGATIVE_INFINITY"))},
      {"Boolean()", S(CallGlobal("Boolean"))},
      {"Boolean('x')", S(CallGlobal("Boolean", {Str("x")}))},
      {"new Boolean(false).toString()", S(Call(New("Boolean", {Bool(false)}), "toString"))},
      {"new Boolean(1).valueOf()", S(Call(New("Boolean", {1}), "valueOf"))},
  });
}

TEST_F(JsNumber, PrintfFormsDifferFromNodeOnPurpose) {
  // With no argument five digits follow the point, and the exponent has at least two digits:
  // 123.456 gives 1.23456e+02, where node writes 1.23456e+2.
  EXPECT_EQ(N(123.456, "toExponential"), "1.23456e+02");
  EXPECT_EQ(N(1, "toExponential"), "1.00000e+00");
  // 0 is accepted as a digit count: 1.234 is cut to one digit and the point disappears.
  EXPECT_EQ(N(1234, "toExponential", {0}), "1e+03");
  EXPECT_EQ(N(1.005, "toFixed", {2}), "1.00");  // the stored double is below 1.005
  // node gives 1.00e-7 here; this form drops the trailing zeros, as %g does.
  EXPECT_EQ(N(1e-7, "toPrecision", {3}), "1e-07");
  EXPECT_EQ(N(2.5, "toFixed"), "2");             // the C library rounds half to even
  // Four significant digits would be 1.500 in node.
  EXPECT_EQ(N(1.5, "toPrecision", {4}), "1.5");  // %g text with a point is kept
}

TEST_F(JsNumber, Errors) {
  // 37 is the first radix above the allowed range; 36 is covered by the node table.
  EXPECT_EQ(
      Thrown([] { N(1, "toString", {37}); }),
      Error("RangeError", "Number.prototype.toString radix must be between 2 and 36 inclusive."));
  EXPECT_EQ(
      Thrown([] { N(1, "toFixed", {21}); }),
      Error("RangeError", "Number.prototype.toFixed fraction digits should be >= 1 and <= 20"));
  EXPECT_EQ(Thrown([] { N(1, "toExponential", {-1}); }),
            Error("RangeError",
                  "Number.prototype.toExponential fraction digits should be >= 1 and <= 20"));
  EXPECT_EQ(
      Thrown([] { N(1, "toPrecision", {0}); }),
      Error("RangeError", "Number.prototype.toPrecision fraction digits should be > 1 and <= 20"));
  RValue plain = Obj(JS_NewStandardObject());
  RValue toString = Get(JS_NumberPrototype, "toString");
  // The method is called directly because Call would look up toString on the plain object and find
  // the one that object inherits, not the Number method under test.
  EXPECT_EQ(Thrown([&] {
              RValue r;
              JS_CallMethod(reinterpret_cast<CInstance*>(plain.obj), &r, &toString, 0, nullptr);
            }),
            Error("TypeError",
                  "Cannot use Number.prototype.toString on an object which is not of type "
                  "Number."));
  RValue boolToString = Get(JS_BooleanPrototype, "toString");
  // The Boolean method checks its receiver in the same way, but with a message of its own form.
  EXPECT_EQ(Thrown([&] {
              RValue r;
              JS_CallMethod(reinterpret_cast<CInstance*>(plain.obj), &r, &boolToString, 0, nullptr);
            }),
            Error("TypeError", "Boolean.toString : object is not a Boolean"));
  // valueOf of Number.prototype itself is +0.
  RValue valueOf = Get(JS_NumberPrototype, "valueOf"), r;
  // The prototype object itself is the receiver, so it has to pass the class check that the plain
  // object failed above.
  JS_CallMethod(reinterpret_cast<CInstance*>(JS_NumberPrototype), &r, &valueOf, 0, nullptr);
  EXPECT_EQ(r.val, 0);
  // Wrappers made by ToObject.
  RValue wrapped;
  wrapped.kind = KIND_UNSET;
  RValue five(5);
  // This is the conversion that Call applies to primitive receivers, so the class name shows which
  // prototype their methods come from.
  ASSERT_EQ(F_JS_ToObject(&wrapped, &five), JS_OK);
  EXPECT_STREQ(wrapped.obj->className, "Number");
}

}  // namespace

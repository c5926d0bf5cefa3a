// ==, === and < of the object layer as tables against node, and the runtime's own rules
// for its extra number kinds and booleans.
#include <cmath>

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/js/js_convert.h"
#include "vm/runtime_error.h"

namespace {

using jstest::NodeEval;

// Feeds pairs of operands, written as JavaScript source, to JS_AbstractEquals, JS_StrictEquals and
// JS_AbstractRelational and compares the answers with those of Node. One text serves both sides:
// Make turns it into a runtime value, and the same text goes into an expression placed after
// Prelude. Answers are matched to expressions by position, so the pushing loop and the checking
// loop must keep the same order. Where the runtime follows rules of its own, for number kinds,
// booleans and code point order, the tests state fixed results instead of asking Node.
void JsEqualityValueOfThree(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = RValue(3.0);
}

class JsEquality : public jstest::JsTest {
 protected:
  struct Operand {
    std::string js;
    RValue value;
  };
  // The operands by name; "obj3" is an object whose valueOf answers 3, "obj" a plain one.
  Operand Make(const std::string& js) {
    if (js == "undefined") return {js, RValue()};
    if (js == "null") return {js, Null()};
    if (js == "true") return {js, Bool(true)};
    if (js == "false") return {js, Bool(false)};
    if (js == "NaN") return {js, RValue(std::nan(""))};
    if (js == "Infinity") return {js, RValue(INFINITY)};
    if (js == "-Infinity") return {js, RValue(-INFINITY)};
    if (js == "obj3") {
      // The static pointer makes each use of the name yield the same object, and the null check
      // adds valueOf only when the object is first made.
      static VXObjectBase* o = nullptr;
      if (!o) {
        o = JS_NewStandardObject();
        JS_AddMethod(o, "valueOf", JsEqualityValueOfThree, 0);
      }
      return {"obj3", Obj(o)};
    }
    if (js == "obj") {
      // Both sides of the pair obj, obj must be one object, because equality of objects is
      // identity. A fresh object per call would make that pair unequal here while Node finds it
      // equal.
      static VXObjectBase* o = JS_NewStandardObject();
      return {"obj", Obj(o)};
    }
    // String operands keep their JavaScript quotes in the tables, and substr drops the first and
    // last character: "1" with quotes becomes the one-character text 1, and a bare pair of quotes
    // becomes the empty string. Escapes are not interpreted, so a table string with a backslash
    // would mean something else to Node.
    if (js[0] == '"') return {js, Str(js.substr(1, js.size() - 2).c_str())};
    // Whatever is left must be a number. std::stod keeps the sign of -0 and throws on text that
    // does not start like a number, so a new named operand needs its own branch above.
    return {js, RValue(std::stod(js))};
  }
  // These declarations have to mirror the objects that Make builds, or the two sides would compare
  // different operands.
  static std::string Prelude() { return "const obj3 = {valueOf() { return 3; }}; const obj = {};"; }
};

// Some pairs appear in both orders, such as 3 and obj3, so that conversion is exercised from the
// left and from the right operand.
const std::vector<std::pair<std::string, std::string>> kPairs = {{"\"1\"", "1"},
                                                                 {"1", "\"1\""},
                                                                 {"null", "undefined"},
                                                                 {"undefined", "null"},
                                                                 {"null", "0"},
                                                                 {"true", "1"},
                                                                 {"false", "\"\""},
                                                                 {"\"\"", "0"},
                                                                 {"NaN", "NaN"},
                                                                 {"\"abc\"", "\"abc\""},
                                                                 {"undefined", "0"},
                                                                 {"0", "-0"},
                                                                 {"\"1e1\"", "10"},
                                                                 {"true", "\"1\""},
                                                                 {"null", "false"},
                                                                 {"obj3", "3"},
                                                                 {"3", "obj3"},
                                                                 {"obj3", "\"3\""},
                                                                 {"obj", "obj"},
                                                                 {"obj3", "obj"},
                                                                 {"\"Привет\"", "\"Привет\""},
                                                                 {"\"Привет\"", "\"Пока\""},
                                                                 {"\" 12 \"", "12"},
                                                                 {"Infinity", "\"Infinity\""},
                                                                 {"1", "2"},
                                                                 {"true", "false"},
                                                                 {"undefined", "undefined"},
                                                                 {"\"0x10\"", "16"},
                                                                 {"false", "0"},
                                                                 {"-0", "\"\""}};

TEST_F(JsEquality, AbstractAndStrictEqualsMatchNode) {
  std::vector<std::string> expressions;
  for (const auto& [a, b] : kPairs) {
    // The arrow function gives each expression its own scope, so the constants of Prelude are
    // declared afresh for each one.
    expressions.push_back("(() => { " + Prelude() + " return (" + a + ") == (" + b + "); })()");
    expressions.push_back("(() => { " + Prelude() + " return (" + a + ") === (" + b + "); })()");
  }
  const auto expected = NodeEval(expressions);
  // Two answers per pair are needed before the indexing below is valid: pair i has == at 2 * i and
  // === at 2 * i + 1, so the third pair reads entries 4 and 5.
  ASSERT_EQ(expected.size(), kPairs.size() * 2);
  for (size_t i = 0; i < kPairs.size(); ++i) {
    Operand x = Make(kPairs[i].first), y = Make(kPairs[i].second);
    double eq = -1;
    // The return value is only a status; the answer comes back through eq as a number, 1 for
    // equal.
    ASSERT_EQ(JS_AbstractEquals(&eq, &x.value, &y.value), JS_OK);
    EXPECT_EQ(eq == 1.0 ? "true" : "false", expected[2 * i]) << x.js << " == " << y.js;
    // A boolean and a number of equal value are strictly equal here (see below).
    const bool boolAndNumber = (x.value.Kind() == KIND_BOOL) != (y.value.Kind() == KIND_BOOL) &&
                               !JS_KindsDiffer(x.value.Kind(), y.value.Kind());
    // Only mixed pairs are left out. For true and 1 Node answers false to ===, while the runtime
    // answers true. The pair true and false has a boolean on both sides, so it is still compared.
    if (boolAndNumber) continue;
    EXPECT_EQ(JS_StrictEquals(&x.value, &y.value) ? "true" : "false", expected[2 * i + 1])
        << x.js << " === " << y.js;
  }
}

TEST_F(JsEquality, NumberKindsAndBooleansCompareByValue) {
  const RValue one(1.0), int1 = Int32(1), long1 = Int64(1), yes = Bool(true), two = Int32(2);
  // Booleans take part in === as the numbers 1 and 0.
  EXPECT_TRUE(JS_StrictEquals(&yes, &one));
  EXPECT_TRUE(JS_StrictEquals(&one, &yes));
  // Every number kind compares by value in either order.
  EXPECT_TRUE(JS_StrictEquals(&one, &int1));
  EXPECT_TRUE(JS_StrictEquals(&int1, &one));
  EXPECT_TRUE(JS_StrictEquals(&long1, &int1));
  EXPECT_TRUE(JS_StrictEquals(&int1, &int1));
  EXPECT_FALSE(JS_StrictEquals(&int1, &two));
  const RValue s = Str("1");
  // Strict equality does not convert strings: 1 and "1" differ here, yet JS_AbstractEquals below
  // finds the 64-bit 1 equal to the same string.
  EXPECT_FALSE(JS_StrictEquals(&int1, &s));
  double eq = -1;
  ASSERT_EQ(JS_AbstractEquals(&eq, &int1, &one), JS_OK);
  EXPECT_EQ(eq, 1.0);
  ASSERT_EQ(JS_AbstractEquals(&eq, &long1, &s), JS_OK);
  EXPECT_EQ(eq, 1.0);
  ASSERT_EQ(JS_AbstractEquals(&eq, &int1, &two), JS_OK);
  EXPECT_EQ(eq, 0.0);
  // Booleans and number kinds count as one group. The Node comparison above relies on this to pick
  // out the pairs it skips.
  EXPECT_FALSE(JS_KindsDiffer(KIND_INT64, KIND_BOOL));
  EXPECT_TRUE(JS_KindsDiffer(KIND_STRING, KIND_NUMBER));
}

TEST_F(JsEquality, RelationalMatchesNode) {
  // The strings "10" and "9" compare as text, so the first is smaller, while "10" against the
  // number 9 compares as numbers and is not.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"\"ab\"", "\"abc\""}, {"\"abc\"", "\"ab\""},
      {"1", "NaN"},          {"-Infinity", "5"},
      {"\"10\"", "\"9\""},   {"\"10\"", "9"},
      {"null", "1"},         {"undefined", "1"},
      {"\"a\"", "\"b\""},    {"\"Б\"", "\"А\""},
      {"\"é\"", "\"z\""},    {"\"Привет\"", "\"Пока\""},
      {"5", "Infinity"},     {"Infinity", "Infinity"},
      {"-0", "0"},           {"obj3", "4"},
      {"\"\"", "\"a\""},     {"\"a\"", "\"a\""},
      {"true", "2"},         {"\"x\"", "1"}};
  std::vector<std::string> expressions;
  for (const auto& [a, b] : pairs) {
    // The < operator in Node yields only true or false, so the undefined outcome is recovered from
    // two tests: for 1 and NaN both x < y and x >= y are false, which no ordered pair can give.
    expressions.push_back("(() => { " + Prelude() + " const x = (" + a + "), y = (" + b +
                          "); return (!(x < y) && !(x >= y)) ? 'undefined' : (x < y); })()");
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    Operand x = Make(pairs[i].first), y = Make(pairs[i].second);
    RValue out;
    ASSERT_EQ(JS_AbstractRelational(&out, &x.value, &y.value, true), JS_OK);
    // The kind is tested first, because an unordered comparison answers with an undefined value
    // and then val is not the result.
    const std::string mine = out.Kind() == KIND_UNDEFINED ? "undefined"
                             : out.val == 1.0             ? "true"
                                                          : "false";
    EXPECT_EQ(mine, expected[i]) << x.js << " < " << y.js;
  }
}

TEST_F(JsEquality, StringsCompareByCodePoint) {
  // U+FF5E against U+1F600: UTF-16 units would put the astral character first.
  const RValue wide = Str("\xEF\xBD\x9E"), astral = Str("\xF0\x9F\x98\x80");
  RValue out;
  ASSERT_EQ(JS_AbstractRelational(&out, &wide, &astral, true), JS_OK);
  EXPECT_EQ(out.val, 1.0);
}

}  // namespace

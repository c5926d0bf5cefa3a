// UTF-8 decoding, UTF-16 text, radix digits and structs as JSON trees.
#include <json-c/json.h>

#include <cmath>
#include <cstring>

#include "core/memory_manager.h"

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/js/js_support.h"
#include "vm/script_ref.h"

namespace {

using jstest::JsLiteral;
using jstest::NodeEval;

// Exercises the low-level text and number helpers directly, below the script objects. UTF-8 text
// is decoded to code points and to UTF-16 units, ranges of units are encoded back, and node
// supplies the expected units, lengths and radix digits. Hand-made unit arrays cover sequences
// that ordinary text does not contain. The last test installs a global hook for turning values
// into JSON and has to put the previous one back.
class JsSupport : public jstest::JsTest {};

std::vector<uint32_t> Decode(const char* text) {
  std::vector<uint32_t> out;
  // The terminator is tested before each step, so an empty text gives an empty list. The loop
  // relies on Next moving the position forward without passing the terminator.
  for (JS_Utf8Cursor c{text}; *c.position;) out.push_back(c.Next());
  return out;
}

TEST_F(JsSupport, CursorDecodesEveryLength) {
  // One character for each encoded length, from one byte to four.
  EXPECT_EQ(Decode("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            (std::vector<uint32_t>{'a', 0xE9, 0x20AC, 0x1F600}));
  // Lead bytes 0xD0 to 0xDF begin two-byte sequences: Cyrillic, Hebrew, Arabic.
  EXPECT_EQ(Decode("Привет"), (std::vector<uint32_t>{0x41F, 0x440, 0x438, 0x432, 0x435, 0x442}));
  EXPECT_EQ(Decode("שלום"), (std::vector<uint32_t>{0x5E9, 0x5DC, 0x5D5, 0x5DD}));
  EXPECT_EQ(Decode("سلام"), (std::vector<uint32_t>{0x633, 0x644, 0x627, 0x645}));
  // The largest two-byte value: (0x1F << 6) | 0x3F = 0x7FF.
  EXPECT_EQ(Decode("\xDF\xBF"), (std::vector<uint32_t>{0x7FF}));
  // A sequence cut short by the end of the text stops at the terminator.
  const char truncated[] = "\xE2\x82";
  JS_Utf8Cursor c{truncated};
  // The lead byte announces three bytes but only two are there. Stepping by three would pass the
  // terminator, and a loop like the one in Decode would read on beyond the array.
  c.Next();
  EXPECT_EQ(c.position, truncated + 2);
}

TEST_F(JsSupport, Utf16UnitsMatchNode) {
  const std::vector<std::string> texts = {"Привет", "aé\xF0\x9F\x98\x80",           "שלום", "سلام",
                                          "",       "Привет, мир \xF0\x9F\x98\x80!"};
  std::vector<std::string> expressions;
  for (const auto& t : texts) {
    // Each text adds two expressions, first its units and then its length, so the answers for text
    // i are at 2 * i and 2 * i + 1.
    expressions.push_back("((s) => Array.from({length: s.length}, (_, i) => s.charCodeAt(i)))(" +
                          JsLiteral(t) + ").join(',')");
    expressions.push_back(JsLiteral(t) + ".length");
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), texts.size() * 2);
  for (size_t i = 0; i < texts.size(); ++i) {
    C_UTF16String s(texts[i].c_str());
    std::string units;
    for (int k = 0; k < s.length; ++k) units += (k ? "," : "") + std::to_string(s.units[k]);
    EXPECT_EQ(units, expected[2 * i]) << texts[i];
    EXPECT_EQ(std::to_string(s.length), expected[2 * i + 1]) << texts[i];
    // Each unit as the code unit reader sees it in the UTF-8 text.
    RValue text = Str(texts[i].c_str());
    for (int k = 0; k < s.length; ++k) EXPECT_EQ(JS_Utf8CodeUnitAt(&text, k), s.units[k]);
    // The index just past the last unit reads as 0; for the empty text this is the only index
    // tried.
    EXPECT_EQ(JS_Utf8CodeUnitAt(&text, s.length), 0);
    // And back: every range of whole characters gives the text of those characters.
    RValue back;
    JS_Utf16RangeToString(&s, &back, 0, s.length);
    EXPECT_EQ(Text(back), texts[i]);
  }
}

TEST_F(JsSupport, RangesOfCyrillicText) {
  C_UTF16String s("Привет");
  ASSERT_EQ(s.length, 6);
  RValue part;
  // The arguments are a start and a count, not an end: three units from index 2 are the third to
  // fifth letters.
  JS_Utf16RangeToString(&s, &part, 2, 3);
  EXPECT_EQ(Text(part), "иве");
  C_UTF16String needle("вет");
  EXPECT_EQ(s.IndexOf(&needle, 0), 3);
  // The one match starts at 3, so a search from 4 misses it.
  EXPECT_EQ(s.IndexOf(&needle, 4), -1);
  // Ranges beyond the text read only what is there.
  JS_Utf16RangeToString(&s, &part, 4, 10);
  EXPECT_EQ(Text(part), "ет");
}

TEST_F(JsSupport, SurrogatesAndEncodingLengths) {
  C_UTF16String s("a\xC3\xA9\xF0\x9F\x98\x80");
  // One unit each for the two letters and two for the character beyond U+FFFF.
  ASSERT_EQ(s.length, 4);
  EXPECT_EQ(s.units[2], 0xD83D);
  EXPECT_EQ(s.units[3], 0xDE00);

  struct Case {
    std::vector<uint16_t> units;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {{0xD83D}, "\xED\xA0\xBD"},  // a lone high surrogate at the end
      {{0xD83D, 0x41}, "A"},       // a high surrogate before another unit is dropped
      {{0x7F}, "\x7F"},           {{0x7FF}, "\xDF\xBF"},
      {{0xE000}, "\xEE\x80\x80"}, {{0xD900, 0xDC00}, "\xF1\x90\x80\x80"},  // U+50000
      {{0xDC00}, "\xED\xB0\x80"},                                          // a low surrogate alone
      {{0x41F, 0x440}, "Пр"},
  };
  for (const Case& c : cases) {
    C_UTF16String u("");
    // The text's own buffer is released before it is replaced, or it would leak. The new one comes
    // from the same memory manager, and its size is in bytes, two per unit.
    MemoryManager_Free(u.units);
    u.units =
        static_cast<uint16_t*>(MemoryManager_Alloc(c.units.size() * 2, __FILE__, __LINE__, true));
    memcpy(u.units, c.units.data(), c.units.size() * 2);
    // The length is in units and must match the new buffer, since the range below is taken from
    // it.
    u.length = static_cast<int32_t>(c.units.size());
    RValue out;
    JS_Utf16RangeToString(&u, &out, 0, u.length);
    EXPECT_EQ(Text(out), c.bytes) << std::hex << c.units[0];
  }
}

TEST_F(JsSupport, IndexOf) {
  C_UTF16String hello("hello"), lo("lo"), empty("");
  EXPECT_EQ(hello.IndexOf(&lo, 0), 3);
  EXPECT_EQ(hello.IndexOf(&lo, 4), -1);
  // A start past the end is pulled back to the length, so the empty text is found at 5 and not at
  // 9.
  EXPECT_EQ(hello.IndexOf(&empty, 9), 5);
  EXPECT_EQ(hello.IndexOf(&empty, 2), 2);
  EXPECT_EQ(hello.IndexOf(&hello, 0), 0);
}

TEST_F(JsSupport, RadixDigitsMatchNode) {
  // 9007199254740991 is 2 to the 53rd minus 1, which gives 53 binary ones and shows any lost
  // digit.
  const std::vector<std::pair<double, int>> integers = {
      {255, 16}, {0, 2}, {35, 36}, {9007199254740991.0, 2}, {123456789, 7}};
  std::vector<std::string> expressions;
  for (const auto& [v, r] : integers) {
    char text[64];
    // 17 significant digits carry a double to node unchanged; the parentheses are needed because
    // 255.toString is not valid JavaScript.
    snprintf(text, sizeof text, "(%.17g).toString(%d)", v, r);
    expressions.push_back(text);
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), integers.size());
  for (size_t i = 0; i < integers.size(); ++i) {
    // The function is given no size, so the buffer must hold the longest result: 1024 binary
    // digits for the largest double, plus the terminator.
    char out[1100];
    JS_RadixIntegerDigits(integers[i].first, out, integers[i].second);
    EXPECT_EQ(std::string(out), expected[i]) << integers[i].first;
  }
  char fraction[1280];
  JS_RadixFractionDigits(0.5, fraction, 2);
  EXPECT_STREQ(fraction, "1");
  // 0.75 * 16 is 12, the digit c, and nothing remains after it.
  JS_RadixFractionDigits(0.75, fraction, 16);
  EXPECT_STREQ(fraction, "c");
  // A zero fraction gives no digits at all, not "0".
  JS_RadixFractionDigits(0, fraction, 16);
  EXPECT_STREQ(fraction, "");
  // 0.1 has no finite form in base 3, so the limit ends the digits: 8 counts the terminator and
  // leaves 7.
  JS_RadixFractionDigits(0.1, fraction, 3, 8);
  EXPECT_EQ(strlen(fraction), 7u);
  EXPECT_TRUE(Double_IsSignClear(0.0));
  // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
  EXPECT_FALSE(Double_IsSignClear(-0.0));
  EXPECT_TRUE(Double_IsSignClear(std::nan("")));
}

// Strings and objects are told apart by kind, and any other value is written as the number in val.
// Objects go back to JS_StructToJson, which is how nested ones are converted.
json_object* ValueToJson(const RValue* v) {
  if (v->Kind() == KIND_STRING) return json_object_new_string(RValue_GetStringOrEmpty(v));
  if (v->Kind() == KIND_OBJECT) return JS_StructToJson(v->obj);
  return json_object_new_double(v->val);
}

TEST_F(JsSupport, StructToJson) {
  // The hook is global, so it is restored before the first ASSERT, which could leave the test
  // early.
  auto saved = JS_JsonFromValueHook;
  JS_JsonFromValueHook = ValueToJson;
  VXObjectBase* inner = JS_NewStandardObject();
  inner->AddString("word", "Привет", JS_ATTR_ALL);
  VXObjectBase* o = JS_NewStandardObject();
  o->AddNumber("n", 2, JS_ATTR_ALL);
  o->AddObject("inner", inner, JS_ATTR_ALL);
  // The null callback is never run; the member is there to show that functions are left out of the
  // JSON.
  o->AddObject("method", JS_NewBuiltinFunction(nullptr, 0, false), JS_ATTR_ALL);
  json_object* json = JS_StructToJson(o);
  // The returned characters belong to the JSON object, so they are copied before it is released.
  const std::string text =
      json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
  json_object_put(json);
  JS_JsonFromValueHook = saved;
  // Member order follows the property map; parse back to compare.
  json_object* parsed = json_tokener_parse(text.c_str());
  ASSERT_NE(parsed, nullptr) << text;
  json_object* member = nullptr;
  EXPECT_FALSE(json_object_object_get_ex(parsed, "method", &member));
  // The lookups lend their result without adding a reference, so releasing parsed at the end is
  // enough.
  ASSERT_TRUE(json_object_object_get_ex(parsed, "inner", &member));
  json_object* word = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(member, "word", &word));
  EXPECT_STREQ(json_object_get_string(word), "Привет");
  ASSERT_TRUE(json_object_object_get_ex(parsed, "n", &member));
  EXPECT_EQ(json_object_get_double(member), 2.0);
  json_object_put(parsed);
  // An object without properties becomes an empty JSON object.
  json_object* empty = JS_StructToJson(VXObject_Allocate(0, KIND_UNSET, 0, false));
  EXPECT_EQ(json_object_object_length(empty), 0);
  json_object_put(empty);
}

}  // namespace

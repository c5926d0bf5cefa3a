// JSON text written here and read by Python's json, and the other way round.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/value_array.h"
#include "data/ds_json.h"
#include "file_test_util.h"
#include "vm/array_object.h"
#include "vm/object_base.h"
#include "vm/structs.h"
#include "vm/variable_registry.h"

using namespace filetest;

namespace {

// Checks two pairs of built-ins: json_stringify and json_parse work on structs and arrays,
// json_encode and json_decode on ds_maps and ds_lists. Text from one side is read by Python's json
// module or parsed again, so writer and parser are not merely tested against each other. The
// fixture prepares the VM registries after the base set-up, and its helpers build int64 values and
// look up struct members. Later tests cover cycles, nesting depth, input that is not JSON and
// exact round trips of reals.
class JsonTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    VM_InitRegistries();
  }
  // The payload and kind are set by hand because a real has 53 bits of precision: 2^62 + 1 passed
  // as a double would already have lost its last bit.
  static RValue Int64(int64_t v) {
    RValue r;
    r.v64 = v;
    r.kind = KIND_INT64;
    return r;
  }
  static std::string Stringify(const RValue& v) { return Str(Call("json_stringify", {v})); }
  // Returns a copy of the member, or a default RValue when the name is absent. The argument must
  // hold an object, since its pointer is followed without a check.
  static RValue Member(const RValue& s, const char* name) {
    RValue* cell = s.obj->FindValueByName(name);
    return cell ? *cell : RValue();
  }
};

TEST_F(JsonTest, ValuesAsJsonText) {
  RValue i32;
  i32.v32 = -7;
  i32.kind = KIND_INT32;
  // A bool keeps its value in the real field, so a 1.0 with its kind changed is enough to be
  // written as true.
  RValue yes(1.0);
  yes.kind = KIND_BOOL;
  RValue nullPtr;
  nullPtr.kind = KIND_PTR;
  nullPtr.ptr = nullptr;
  // JSON has no infinities or NaN, so they are written as quoted words. An int64 too wide for a
  // double goes out as tagged text with hex digits: 2^62 + 1 is 4000000000000001. The forward
  // slash is escaped as well as quotes and backslashes.
  struct {
    RValue value;
    std::string text;
  } cases[] = {
      {RValue(1.0), "1.0"},
      {RValue(0.5), "0.5"},
      {RValue(std::numeric_limits<double>::infinity()), "\"infinity\""},
      {RValue(-std::numeric_limits<double>::infinity()), "\"-infinity\""},
      {RValue(std::nan("")), "\"nan\""},
      {Int64(2147483647), "2147483647.0"},
      {Int64(-5), "-5"},
      {Int64((int64_t(1) << 62) + 1), "\"@i64@4000000000000001$i64$\""},
      {Int64(-2), "-2"},
      {Int64(INT64_MIN + 1), "\"@i64@8000000000000001$i64$\""},
      {i32, "-7"},
      {yes, "true"},
      {RValue("a\"b\\c/"), "\"a\\\"b\\\\c\\/\""},
      {RValue(), "null"},
      {nullPtr, "null"},
  };
  for (auto& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
  EXPECT_EQ(ErrorOf([] { CallN("json_stringify", {}); }), "json_stringify expects a parameter");
}

TEST_F(JsonTest, PythonReadsOurDoublesAndInt64Exactly) {
  // Chosen to strain the number writer: fractions with no exact binary form, a very large value,
  // and 5e-324, the smallest positive double.
  const double values[] = {0.1, 1.0 / 3, 1e300, 5e-324, 123456789.12345679, -2.5e-10, 0.0};
  RValue array;
  RValue_MakeArray(&array);
  Array_Resize(array.arr, 8);
  std::string expected = "[";
  for (int i = 0; i < 7; ++i) {
    array.arr->items[i] = RValue(values[i]);
    char text[40];
    // Seventeen significant digits identify a double uniquely, so Python's literal is the very
    // same value and its == is an exact comparison.
    snprintf(text, sizeof(text), "%.17g, ", values[i]);
    expected += text;
  }
  array.arr->items[7] = Int64((int64_t(1) << 62) + 1);
  expected += "'@i64@4000000000000001$i64$']";
  std::string text = Stringify(array);
  std::string out = kvtest::RunPython("import json\nv = json.loads('''" + text +
                                      "''')\nprint(v == " + expected + ")\n");
  EXPECT_EQ(out, "True\n") << text;
}

TEST_F(JsonTest, PythonTextParsedIntoStructsAndArrays) {
  std::string text = kvtest::RunPython(
      "import json\n"
      "print(json.dumps({'a': [1, 2.5, 0.1, 1/3], 'big': 2**70, 'i64': 4611686018427387905,"
      " 's': 'caf\\u00e9 \"q\"', 't': True, 'n': None, 'nested': {'x': []},"
      " 'tag': '@i64@4000000000000001$i64$'}))\n");
  RValue v = Call("json_parse", {RValue(text.c_str())});
  ASSERT_EQ(v.Kind(), KIND_OBJECT);
  EXPECT_STREQ(v.obj->className, "___struct___");
  RValue a = Member(v, "a");
  ASSERT_EQ(a.Kind(), KIND_ARRAY);
  ASSERT_EQ(a.arr->length, 4);
  EXPECT_EQ(a.arr->items[0].val, 1.0);
  EXPECT_EQ(a.arr->items[2].val, 0.1);
  EXPECT_EQ(a.arr->items[3].val, 1.0 / 3);
  // 2^70 does not fit in 64 bits but is a power of two, so the real that holds it is exact.
  EXPECT_EQ(Member(v, "big").val, std::ldexp(1.0, 70));
  // As a plain number 2^62 + 1 becomes a real and rounds to 2^62. The literal on the right rounds
  // the same way, so the check passes although the last bit is gone; the tagged string below is
  // what keeps it.
  EXPECT_EQ(Member(v, "i64").val, 4611686018427387905.0);
  EXPECT_EQ(Str(Member(v, "s")), "caf\xC3\xA9 \"q\"");
  // JSON true arrives as the real 1.0 and not as a bool, which is why Python prints 1.0 for 't'
  // after the trip back.
  RValue t = Member(v, "t");
  EXPECT_EQ(t.Kind(), KIND_NUMBER);
  EXPECT_EQ(t.val, 1.0);
  RValue n = Member(v, "n");
  EXPECT_EQ(n.Kind(), KIND_PTR);
  EXPECT_EQ(n.ptr, nullptr);
  EXPECT_EQ(Member(v, "nested").Kind(), KIND_OBJECT);
  RValue tag = Member(v, "tag");
  ASSERT_EQ(tag.Kind(), KIND_INT64);
  EXPECT_EQ(tag.v64, (int64_t(1) << 62) + 1);

  // And back: Python reads the struct as the same object.
  std::string again = Stringify(v);
  // The raw string matters: the text holds escaped quotes, and Python must hand those backslashes
  // on to json.loads.
  std::string out = kvtest::RunPython(
      "import json\nv = json.loads(r'''" + again +
      "''')\nprint(v['a'] == [1, 2.5, 0.1, 1/3], v['t'], v['n'], v['big'] == 2.0**70,"
      " v['tag'], v['nested'])\n");
  EXPECT_EQ(out, "True 1.0 None True @i64@4000000000000001$i64$ {'x': []}\n") << again;
}

// Gives VM_MakeMethod a function to wrap. The test never calls it and just looks at how the method
// value is written.
RValue& NoOp(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

TEST_F(JsonTest, StructsLeaveOutMethodsAndCutCycles) {
  RValue s = Call("json_parse", {RValue("{\"n\": 1}")});
  // Makes the struct a member of itself, the shortest possible cycle.
  s.obj->AddValue("self", s, 0);
  RValue method;
  VM_MakeMethod(&method, NoOp, nullptr);
  s.obj->AddValue("m", method, 0);
  RValue holder;
  RValue_MakeArray(&holder);
  Array_Resize(holder.arr, 2);
  holder.arr->items[0] = s;
  holder.arr->items[1] = s;  // met again in another branch: converted in full
  std::string out =
      kvtest::RunPython("import json\nprint(json.loads(r'''" + Stringify(holder) + "'''))");
  // The inner 'self' is null because the struct is still being written at that point. Its second
  // place in the array is not inside the first, so it is written again in full. The method member
  // 'm' does not appear at all.
  EXPECT_EQ(out, "[{'n': 1.0, 'self': None}, {'n': 1.0, 'self': None}]\n");
}

TEST_F(JsonTest, ParseErrors) {
  EXPECT_EQ(ErrorOf([] { Call("json_parse", {RValue(5)}); }),
            "json_parse : expects a string argument");
  // Covers an unclosed object, empty text, an unfinished array, a missing colon and a cut-off
  // word. They share one message.
  for (const char* bad : {"{", "", "[1,", "{\"a\" 1}", "nul"})
    EXPECT_EQ(ErrorOf([&] { Call("json_parse", {RValue(bad)}); }), "JSON parse error") << bad;
  // The text "null" is valid and gives a null pointer value, so that result is no sign of failure;
  // failure is raised as an error.
  RValue null = Call("json_parse", {RValue("null")});
  EXPECT_EQ(null.Kind(), KIND_PTR);
  EXPECT_EQ(Call("json_parse", {RValue(" 5 ")}).val, 5.0);
  // Python writes NaN and infinities as bare words; they read as reals.
  std::string text =
      kvtest::RunPython("import json\nprint(json.dumps([float('nan'), -float('inf')]))");
  RValue a = Call("json_parse", {RValue(text.c_str())});
  ASSERT_EQ(a.Kind(), KIND_ARRAY);
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(a.arr->items[0].val));
  EXPECT_EQ(a.arr->items[1].val, -std::numeric_limits<double>::infinity());
}

TEST_F(JsonTest, DecodeWrapsWhatIsNoObject) {
  // The result is a map in each case. What is not a JSON object is stored under the key "default",
  // so callers find it in one place.
  RValue m = Call("json_decode", {RValue("hello")});
  EXPECT_EQ(Str(Call("ds_map_find_value", {m, RValue("default")})), "hello");
  m = Call("json_decode", {RValue(" [1, \"two\"] ")});
  EXPECT_EQ(Num(Call("ds_map_is_list", {m, RValue("default")})), 1);
  RValue list = Call("ds_map_find_value", {m, RValue("default")});
  EXPECT_EQ(Str(Call("ds_list_find_value", {list, RValue(1)})), "two");
  m = Call("json_decode", {RValue(5)});
  // A number argument is turned into text before it is stored, so the entry is the string "5.00".
  EXPECT_EQ(Str(Call("ds_map_find_value", {m, RValue("default")})), "5.00");
  // Text is never pasted into JSON source: quotes cannot add members or break parsing.
  const char* hostile = "x\", \"evil\": \"y";
  m = Call("json_decode", {RValue(hostile)});
  ASSERT_GE(Num(m), 0);
  EXPECT_EQ(Str(Call("ds_map_find_value", {m, RValue("default")})), hostile);
  EXPECT_EQ(Num(Call("ds_map_exists", {m, RValue("evil")})), 0);
  // Text that starts like an object but does not parse is kept whole under "default" and raises no
  // error.
  m = Call("json_decode", {RValue("{ not json }")});
  EXPECT_EQ(Str(Call("ds_map_find_value", {m, RValue("default")})), "{ not json }");
  // The first three bytes are a UTF-8 byte order mark, which must be skipped or the object would
  // not be recognised.
  m = Call("json_decode", {RValue("\xEF\xBB\xBF{\"k\": {\"n\": [true, null]}}")});
  EXPECT_EQ(Num(Call("ds_map_is_map", {m, RValue("k")})), 1);
  EXPECT_EQ(Str(Call("json_encode", {m})), "{ \"k\": { \"n\": [ 1.0, null ] } }");
}

// Every text json_encode writes decodes again: the parser reads as deep as the writer
// writes, and a container deeper than that is written as null.
TEST_F(JsonTest, DeeplyNestedListsDecodeAgainAfterEncoding) {
  // nested(2) gives "[[]]": the brackets are balanced and the innermost list is empty.
  auto nested = [](int depth) {
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
  };
  // The map is one level, so 31 lists inside it make the library's old limit of 32.
  for (int lists : {31, 200, kJsonMaxDepth - 1}) {
    const std::string text = "{ \"deep\": " + nested(lists) + " }";
    RValue m = Call("json_decode", {RValue(text.c_str())});
    ASSERT_EQ(Num(Call("ds_map_is_list", {m, RValue("deep")})), 1) << lists;
    const std::string encoded = Str(Call("json_encode", {m}));
    RValue again = Call("json_decode", {RValue(encoded.c_str())});
    EXPECT_EQ(Num(Call("ds_map_is_list", {again, RValue("deep")})), 1) << lists;
    // Comparing the second encoding with the first shows that the whole nesting survived, which
    // the check on the outer list alone would miss.
    EXPECT_EQ(Str(Call("json_encode", {again})), encoded) << lists;
  }
  // Lists nested deeper than the limit, built by the list built-ins: the innermost ones
  // are written as null, and the text still decodes.
  RValue top = Call("ds_map_create");
  RValue list = Call("ds_list_create");
  Call("ds_map_add_list", {top, RValue("deep"), list});
  for (int i = 0; i < kJsonMaxDepth + 40; ++i) {
    RValue child = Call("ds_list_create");
    Call("ds_list_add", {list, child});
    // The child is stored as a plain id. Marking index 0 is what makes the encoder descend into it
    // as a list.
    Call("ds_list_mark_as_list", {list, RValue(0)});
    list = child;
  }
  const std::string encoded = Str(Call("json_encode", {top}));
  EXPECT_NE(encoded.find("null"), std::string::npos);
  // The chain has kJsonMaxDepth + 41 lists, and the map takes one level of the limit. That leaves
  // kJsonMaxDepth - 1 opening brackets, with a null in place of the next list.
  EXPECT_EQ(std::count(encoded.begin(), encoded.end(), '['), kJsonMaxDepth - 1)
      << encoded.substr(0, 80);
  RValue again = Call("json_decode", {RValue(encoded.c_str())});
  EXPECT_EQ(Num(Call("ds_map_is_list", {again, RValue("deep")})), 1);
}

TEST_F(JsonTest, EncodedMapsReadByPythonAndCyclesBecomeNull) {
  RValue m = Call("ds_map_create");
  Call("ds_map_add", {m, RValue("score"), RValue(0.1)});
  Call("ds_map_add", {m, RValue(3), RValue("number key")});
  RValue l = Call("ds_list_create");
  Call("ds_list_add", {l, RValue(1), RValue("x")});
  // The first call filled indexes 0 and 1, so the list's own id lands at index 2, the one marked
  // as a list next.
  Call("ds_list_add", {l, l});
  Call("ds_list_mark_as_list", {l, RValue(2)});
  Call("ds_map_add_list", {m, RValue("list"), l});
  std::string text = Str(Call("json_encode", {m}));
  std::string out = kvtest::RunPython("import json\nv = json.loads(r'''" + text +
                                      "''')\nprint(v['score'] == 0.1, v['3'], v['list'])\n");
  // The number key 3 comes out as the string "3", since JSON keys are strings, and the list inside
  // itself becomes null.
  EXPECT_EQ(out, "True number key [1.0, 'x', None]\n") << text;
  // An id that names no map gives an empty string.
  EXPECT_EQ(Str(Call("json_encode", {RValue(999)})), "");
}

}  // namespace

namespace {

// Reals as the writer gives them (long fractions, exponents) decode to the same values,
// also inside a secure map file, which stores exactly this text.
TEST_F(JsonTest, EncodedRealsDecodeToTheSameValues) {
  const double reals[] = {0.1, 2.2, 1.0 / 3.0, 1e-300, 123456789012345678.0, -6.02e23};
  RValue map = Call("ds_map_create");
  // Keys come from std::to_string with its six decimals, so 1e-300 is stored under "0.000000". The
  // six keys must stay distinct, or two values would compete for one entry.
  for (double d : reals) Call("ds_map_add", {map, RValue(std::to_string(d).c_str()), RValue(d)});
  std::string text = Str(Call("json_encode", {map}));
  RValue back = Call("json_decode", {RValue(text.c_str())});
  ASSERT_GE(Num(back), 0) << text;
  for (double d : reals) {
    RValue v = Call("ds_map_find_value", {back, RValue(std::to_string(d).c_str())});
    // The comparison is exact, so a writer that drops digits fails here.
    EXPECT_EQ(Num(v), d) << text;
  }
  Call("ds_map_secure_save", {map, RValue("reals.dat")});
  RValue loaded = Call("ds_map_secure_load", {RValue("reals.dat")});
  ASSERT_GE(Num(loaded), 0);
  EXPECT_EQ(Num(Call("ds_map_find_value", {loaded, RValue(std::to_string(0.1).c_str())})), 0.1);
}

}  // namespace

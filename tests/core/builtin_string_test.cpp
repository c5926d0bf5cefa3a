/*
 * Calls the text built-ins by name with UTF-8 strings and compares the answers with fixed tables,
 * with Python's formatting and case mapping, or with error text. Positions start at 1 and count
 * characters, except in the byte functions, where they count bytes. The tests share only the
 * constant kE and don't depend on each other's order. Those with malformed text check few results
 * or none: they rely on a sanitizer build to report reads past the terminator.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "support/test_support.h"

namespace {

using bt::Call;
using bt::Num;
using bt::Text;
using vt::ErrorOf;
using vt::Str;

// One character in two bytes, so a function that mixes up bytes and characters gives a visibly
// different number. Its code point is 233.
const char* kE = "\xC3\xA9";  // é

// Positions outside the text are treated differently by each function. For "abc", string_ord_at
// reads position -3 as 1 but answers -1 past the end, while string_byte_at falls back to the last
// byte, so position 10 gives 'c'.
TEST(BuiltinString, MeasuringAndPicking) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expected;
  };
  // Four bytes but two characters: in ee + "ab" the b is character 4 and byte 6, and string_pos
  // must say 4.
  const std::string ee = std::string(kE) + kE;
  // The search in string_pos_ext begins after the given position: from 2 in "banana" it skips the
  // a at 2 and finds the one at 4. The position in string_last_pos_ext is the last place a match
  // may start, so "an" from 3 gives 2, not 4. Matches may overlap in string_count: "aa" occurs in
  // "aaaa" at 1, 2 and 3. An empty search text gives 0 in string_pos but the text's length in
  // string_last_pos.
  const Case cases[] = {
      {"string_length", {Str(kE)}, 1},
      {"string_length", {Str("\xF0\x9F\x98\x80z")}, 2},
      {"string_byte_length", {Str(kE)}, 2},
      {"string_ord_at", {Str(kE), 1.0}, 233},
      {"string_ord_at", {Str("abc"), 9.0}, -1},
      {"string_ord_at", {Str("abc"), -3.0}, 'a'},
      {"string_byte_at", {Str("abc"), 10.0}, 'c'},
      {"string_byte_at", {Str(kE), 2.0}, 0xA9},
      {"string_byte_at", {Str(""), 1.0}, 0},
      {"string_byte_at", {Str(""), 0.0}, 0},
      {"ord", {Str(kE)}, 233},
      {"ord", {Str("")}, 0},
      {"string_pos", {Str(""), Str("abc")}, 0},
      {"string_pos", {Str("c"), Str("")}, 0},
      {"string_pos", {Str("b"), Str((ee + "ab").c_str())}, 4},
      {"string_pos_ext", {Str(""), Str("abc"), 0.0}, 1},
      {"string_pos_ext", {Str(""), Str("abc"), 3.0}, 0},
      {"string_pos_ext", {Str("a"), Str("banana"), 2.0}, 4},
      {"string_pos_ext", {Str("a"), Str("banana"), -1.0}, 0},
      {"string_pos_ext", {Str("a"), Str("banana"), 6.0}, 0},
      {"string_last_pos", {Str(""), Str("abc")}, 3},
      {"string_last_pos", {Str("an"), Str("banana")}, 4},
      {"string_last_pos", {Str("x"), Str("")}, 0},
      {"string_last_pos", {Str(kE), Str((std::string("a") + kE + "b" + kE).c_str())}, 4},
      {"string_last_pos_ext", {Str("an"), Str("banana"), 3.0}, 2},
      {"string_last_pos_ext", {Str("an"), Str("banana"), 99.0}, 4},
      {"string_last_pos_ext", {Str("an"), Str("banana"), -1.0}, 0},
      {"string_last_pos_ext", {Str("banana!"), Str("banana"), 9.0}, 0},
      {"string_last_pos_ext", {Str("b"), Str("banana"), 0.0}, 1},
      {"string_count", {Str("aa"), Str("aaaa")}, 3},
      {"string_count", {Str(kE), Str(ee.c_str())}, 2},
      {"string_count", {Str(""), Str("abc")}, 3},
      {"string_count", {Str("a"), Str("")}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Num(bt::CallN(c.name, c.args)), c.expected) << c.name << " " << c.args.size();
  }
}

TEST(BuiltinString, BuildingText) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string expected;
  };
  // Position 0 means the start for string_copy and string_insert, but makes string_delete do
  // nothing. Replacing goes on behind the replaced part, so "aaa" with "aa" to "b" gives "ba",
  // unlike the overlapping count above. Bytes keep only their low eight bits: 321 - 256 = 65
  // stores 'A', and chr(-191) is also 'A' because -191 + 256 = 65. A zero byte ends the text, so
  // writing one at position 2 of "abc" leaves "a".
  const Case cases[] = {
      {"string_char_at", {Str("abc"), 0.0}, "a"},
      {"string_char_at", {Str("abc"), -5.0}, "a"},
      {"string_char_at", {Str("abc"), 4.0}, ""},
      {"string_char_at", {Str((std::string("x") + kE).c_str()), 2.0}, kE},
      {"string_copy", {Str("hello"), 0.0, 2.0}, "he"},
      {"string_copy", {Str("hello"), 4.0, 10.0}, "lo"},
      {"string_copy", {Str("hello"), 9.0, 2.0}, ""},
      {"string_copy", {Str("hello"), 2.0, -1.0}, ""},
      {"string_delete", {Str("hello"), 2.0, 2.0}, "hlo"},
      {"string_delete", {Str("hello"), 0.0, 2.0}, "hello"},
      {"string_delete", {Str("hello"), 4.0, 99.0}, "hel"},
      {"string_insert", {Str("X"), Str("abc"), 0.0}, "Xabc"},
      {"string_insert", {Str("X"), Str("abc"), 99.0}, "abcX"},
      {"string_insert",
       {Str("X"), Str((std::string(kE) + kE).c_str()), 2.0},
       std::string(kE) + "X" + kE},
      {"string_repeat", {Str("ab"), 3.0}, "ababab"},
      {"string_repeat", {Str("ab"), 0.0}, ""},
      {"string_repeat", {Str("abc"), 5.0}, "abcabcabcabcabc"},
      {"string_repeat", {Str("x"), 9.0}, "xxxxxxxxx"},
      {"string_repeat", {Str("xy"), 1.0}, "xy"},
      {"string_letters", {Str("a1-B2\xC3\xA9z")}, "aBz"},
      {"string_digits", {Str("a1-B2\xC3\xA9z")}, "12"},
      {"string_lettersdigits", {Str("a1-B2\xC3\xA9z")}, "a1B2z"},
      {"string_replace", {Str("aaa"), Str("a"), Str("b")}, "baa"},
      {"string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba"},
      {"string_replace_all", {Str("abc"), Str(""), Str("x")}, "abc"},
      {"string_replace_all", {Str("a.b.c"), Str("."), Str("::")}, "a::b::c"},
      {"string_hash_to_newline", {Str("a#b")}, "a\r\nb"},
      {"string_hash_to_newline", {Str("a\\#b")}, "a\\#b"},
      {"string_hash_to_newline", {Str("#")}, "\r\n"},
      {"string_hash_to_newline", {5.0}, "5"},
      {"string_set_byte_at", {Str("abc"), 2.0, 0.0}, "a"},
      {"string_set_byte_at", {Str("abc"), 3.0, 321.0}, "abA"},
      {"chr", {65.0}, "A"},
      {"chr", {233.0}, "\xC3\xA9"},
      {"chr", {0.0}, ""},
      {"chr", {-191.0}, "A"},
      {"chr", {128512.0}, "\xF0\x9F\x98\x80"},
      {"ansi_char", {233.0}, "\xE9"},
      {"ansi_char", {256.0}, ""},
      {"string_format", {Str("text"), 5.0, 5.0}, "text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(bt::CallN(c.name, c.args)), c.expected) << c.name;
  }
  // A number where a text is expected is first converted to its text.
  EXPECT_EQ(Num(Call("string_length", {123.0})), 3);
}

TEST(BuiltinString, ReplacingMatchesOnlyAtCharacterStarts) {
  // The bytes A9 C3 span the boundary between two é: no match may start inside one.
  std::string ee = std::string(kE) + kE;
  // The text is C3 A9 C3 A9, so a plain byte search would hit at the second byte and leave a lone
  // C3 before the X and a lone A9 after it.
  EXPECT_EQ(Text(Call("string_replace_all", {Str(ee.c_str()), Str("\xA9\xC3"), Str("X")})), ee);
}

// Valid positions run from 1 to the byte length, so an empty string has none. Writing raises an
// error where string_byte_at, which only reads, would move the position into range.
TEST(BuiltinString, SetByteAtChecksThePosition) {
  const char* message = "string_set_byte_at : index beyond end of string";
  EXPECT_EQ(ErrorOf([] { Call("string_set_byte_at", {Str("abc"), 4.0, 65.0}); }), message);
  EXPECT_EQ(ErrorOf([] { Call("string_set_byte_at", {Str("abc"), 0.0, 65.0}); }), message);
  EXPECT_EQ(ErrorOf([] { Call("string_set_byte_at", {Str(""), 1.0, 65.0}); }), message);
}

TEST(BuiltinString, FormatMatchesPythonPercentFormatting) {
  struct Case {
    double v;
    int tot;
    int dec;
  };
  const Case cases[] = {{1.5, 3, 2},          {3.14159, 0, 2}, {-2.5, 6, 0},
                        {1e300, 2, 3},        {0.125, 1, 2},   {-0.0, 4, 1},
                        {123456.789, -3, -1}, {2.675, 0, 2},   {7.0, 12, 4}};
  // The Python program states the rule under test: negative counts become 0, and the field width
  // is total + 1 + decimals, where the 1 is for the point and is added only if there are decimals.
  // For 1.5 with 3 and 2 the width is 6, giving two spaces and "1.50".
  std::ostringstream program;
  program << "for v, t, d in [";
  for (const Case& c : cases) {
    // Hexadecimal floats hand Python the exact double. That matters for 2.675, which is stored
    // slightly below its decimal value and therefore prints as 2.67.
    program << "(float.fromhex('" << std::hexfloat << c.v << std::defaultfloat << "')," << c.tot
            << "," << c.dec << "),";
  }
  program << "]:\n"
             "    t = max(t, 0); d = max(d, 0)\n"
             "    w = t + 1 + d if d >= 1 else t\n"
             "    print('[' + '%*.*f' % (w, d, v) + ']')\n";
  std::istringstream expected(kvtest::RunPython(program.str()));
  for (const Case& c : cases) {
    std::string line;
    // Reads whole lines, since extraction with >> would drop the padding. The brackets on both
    // sides make that padding visible in a failure message.
    ASSERT_TRUE(std::getline(expected, line));
    EXPECT_EQ("[" + Text(Call("string_format", {c.v, double(c.tot), double(c.dec)})) + "]", line)
        << c.v << " " << c.tot << " " << c.dec;
  }
}

TEST(BuiltinString, FormatNeverOverflowsForAnyWidth) {
  std::string wide = Text(Call("string_format", {1.0, 5000.0, 2.0}));
  // 5000 + 1 + 2 = 5003 characters. The width is only a minimum: below, 1e308 with width 0 still
  // prints all of its 309 digits.
  EXPECT_EQ(wide.size(), 5003u);
  EXPECT_EQ(wide.substr(wide.size() - 4), "1.00");
  std::string big = Text(Call("string_format", {1e308, 0.0, 0.0}));
  EXPECT_EQ(big.size(), 309u);
  // Enormous widths are cut at a megabyte rather than written past a buffer.
  std::string huge = Text(Call("string_format", {1.0, 2147483647.0, 2147483647.0}));
  // Added up in a 32-bit int, total + 1 + decimals would overflow here, so the counts have to be
  // limited before the sum. The allowance is 2 MiB plus a few bytes.
  EXPECT_LE(huge.size(), (2u << 20) + 16);
  // No padding stands before the 1, so after the cut the decimals alone fill the field.
  EXPECT_EQ(huge.substr(0, 2), "1.");
}

TEST(BuiltinString, CaseMappingUsesTheUserLocaleWithoutSwitchingTheProcess) {
  const char* before = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the text it returned. Passing null, as
  // above, only asks for the current locale and does not change it.
  std::string saved = before ? before : "";
  // À B Ж ß and a four-byte character, which is kept as it is.
  std::string text =
      "\xC3\x80"
      "B\xD0\x96\xC3\x9F\xF0\x9F\x98\x80";
  // The literals are split before B and b because both are hex digits: \x80B would be read as one
  // escape.
  EXPECT_EQ(Text(Call("string_lower", {Str(text.c_str())})),
            "\xC3\xA0"
            "b\xD0\xB6\xC3\x9F\xF0\x9F\x98\x80");
  EXPECT_EQ(Text(Call("string_upper", {Str("\xC3\xA0"
                                           "b\xD0\xB6")})),
            "\xC3\x80"
            "B\xD0\x96");
  EXPECT_EQ(Text(Call("string_upper", {Str("")})), "");
  const char* after = std::setlocale(LC_ALL, nullptr);
  EXPECT_EQ(saved, after ? after : "");
}

TEST(BuiltinString, CaseMappingMatchesPythonForCyrillicAndLatin) {
  // Covers A to Z, U+00C0 to U+00DE and the Cyrillic letters U+0410 to U+044F. The range stops
  // short of U+00DF because Python turns that letter into two, "SS", when making it upper case.
  // Text travels as hex digits so that the encoding of Python's output can't alter it.
  std::string program =
      "import sys\n"
      "s = ''.join(chr(c) for c in list(range(0x41, 0x5B)) + list(range(0xC0, 0xDF)) +"
      " list(range(0x410, 0x450)))\n"
      "sys.stdout.write(s.encode('utf-8').hex() + '\\n' + s.lower().encode('utf-8').hex() + '\\n'"
      " + s.upper().encode('utf-8').hex())\n";
  std::istringstream out(kvtest::RunPython(program));
  // Turns each pair of hex digits into a byte, so "c380" becomes the two bytes C3 80. A single
  // digit left at the end is ignored.
  auto unhex = [](const std::string& h) {
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
      s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
  };
  std::string source, lower, upper;
  out >> source >> lower >> upper;
  EXPECT_EQ(Text(Call("string_lower", {Str(unhex(source).c_str())})), unhex(lower));
  EXPECT_EQ(Text(Call("string_upper", {Str(unhex(source).c_str())})), unhex(upper));
}

TEST(BuiltinString, TruncatedCharactersNeverCarryPastTheText) {
  // A lead byte at the very end: the sanitizer sees any read beyond the terminator.
  for (const char* name : {"string_length", "string_upper", "string_lower", "ord"}) {
    // F0 announces a four-byte character, but only the terminator follows. Decoding must stop
    // there instead of taking three more bytes.
    Call(name, {Str("ab\xF0")});
  }
  // A truncated character still counts as one that can be found: the lone E2 matches the E2 at the
  // end of the other text.
  EXPECT_EQ(Num(Call("string_count", {Str("\xE2"), Str("a\xE2")})), 1);
  EXPECT_EQ(Num(Call("string_last_pos", {Str("b"), Str("b\xE2\x82")})), 1);
}

}  // namespace

namespace {

// Arbitrary bytes (malformed UTF-8 included) through every string built-in: the
// sanitizers catch any read past a text's terminator.
TEST(BuiltinString, MalformedTextIsSteppedSafely) {
  // The fixed seed makes every run produce the same texts, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the shift drops the low bits, which are the least random
  // ones in this kind of generator.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const char* twoTexts[] = {"string_pos", "string_last_pos", "string_count"};
  for (int round = 0; round < 300; ++round) {
    std::string a, b;
    // Up to six bytes, each from 1 to 255. Zero is left out because it would end the text early
    // when it is passed on as a C string.
    for (uint32_t n = next() % 7; n > 0; --n) a += static_cast<char>(next() % 255 + 1);
    for (uint32_t n = next() % 7; n > 0; --n) b += static_cast<char>(next() % 255 + 1);
    RValue sa = Str(a.c_str()), sb = Str(b.c_str());
    // Runs from -2 to 6, which covers positions before the start, inside the text and, for the
    // shorter texts, past the end.
    RValue p(static_cast<double>(next() % 9) - 2);
    for (const char* name : twoTexts) Call(name, {sa, sb});
    Call("string_pos_ext", {sa, sb, p});
    Call("string_last_pos_ext", {sa, sb, p});
    // The text to search now comes first and the pattern second, the reverse of the position
    // functions above. The pattern may be empty or begin in the middle of a character.
    Call("string_replace_all", {sb, sa, Str("x")});
    Call("string_replace", {sb, sa, Str("")});
    Call("string_insert", {sa, sb, p});
    Call("string_copy", {sb, p, p});
    Call("string_delete", {sb, p, p});
    Call("string_char_at", {sb, p});
    Call("string_ord_at", {sb, p});
    Call("string_byte_at", {sb, p});
    Call("string_length", {sb});
    Call("string_upper", {sb});
    Call("string_lower", {sb});
    Call("string_hash_to_newline", {sb});
    Call("string_letters", {sb});
    Call("ord", {sb});
  }
}

}  // namespace

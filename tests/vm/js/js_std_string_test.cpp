// The String object: methods against node on ASCII text, and the layer's own rules
// (byte offsets of the regular-expression methods, fromCharCode, trim).
#include <pthread.h>

#include "js_std_env.h"
#include "vm/js/js_array.h"

namespace {

using jstest::JsStd;

// Calls string methods on primitive texts, which the fixture wraps as objects, and compares the
// text of the results with node. Separate tests cover the units each method counts in, the limit
// on global replacement, texts too long for a small thread stack, and the methods that throw.
// Length and charCodeAt work in UTF-16 units, while the regular-expression methods and splitting
// by the empty text work in bytes, so the two kinds of offset agree only on ASCII text.
class JsString : public JsStd {
 protected:
  // An array result is turned into text too, with its elements joined by commas; that is why some
  // split rows also ask for the length.
  static std::string M(const char* s, const char* method, std::vector<RValue> args = {}) {
    return S(Call(Str(s), method, std::move(args)));
  }
  static RValue Re(const char* pattern, const char* flags = "") {
    return New("RegExp", {Str(pattern), Str(flags)});
  }
  static std::string Error(const char* cls, const char* message) {
    return std::string("Unable to find a handler for exception ") + cls + ": " + message + "\n\n";
  }
};

// A native replacement callback that puts the matched text in brackets. It reads args[0] without
// looking at the count, so it needs a caller that passes at least one argument.
void Bracket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string s = "[";
  s += RValue_GetStringOrEmpty(&args[0]);
  result = RValue((s + "]").c_str());
}

TEST_F(JsString, MethodsAgreeWithNode) {
  // Plays the part of the arrow function in the node expressions, for both a text and a pattern as
  // the search value.
  RValue bracket = Obj(JS_NewBuiltinFunction(Bracket, 0, false));
  ExpectNode({
      {"'hello'.charAt(1)", M("hello", "charAt", {1})},
      {"'hello'.charAt(9)", M("hello", "charAt", {9})},
      {"'hello'.charCodeAt(0)", M("hello", "charCodeAt", {0})},
      {"'ab'.concat('c', 1, null)", M("ab", "concat", {Str("c"), 1, Null()})},
      {"'abcabc'.indexOf('c')", M("abcabc", "indexOf", {Str("c")})},
      {"'abcabc'.indexOf('c', 3)", M("abcabc", "indexOf", {Str("c"), 3})},
      {"'abc'.indexOf('')", M("abc", "indexOf", {Str("")})},
      {"'aXab'.lastIndexOf('ab')", M("aXab", "lastIndexOf", {Str("ab")})},
      {"'aXaX'.lastIndexOf('ab')", M("aXaX", "lastIndexOf", {Str("ab")})},
      {"'abcabc'.lastIndexOf('b', 3)", M("abcabc", "lastIndexOf", {Str("b"), 3})},
      {"'hello world'.slice(-5)", M("hello world", "slice", {-5})},
      {"'hello world'.slice(2, -3)", M("hello world", "slice", {2, -3})},
      {"'hello'.slice(3, 1)", M("hello", "slice", {3, 1})},
      {"'hello'.substring(3, 1)", M("hello", "substring", {3, 1})},
      {"'hello'.substring(-2, 2)", M("hello", "substring", {-2, 2})},
      {"'Hello World'.toLowerCase()", M("Hello World", "toLowerCase")},
      {"'Hello World'.toUpperCase()", M("Hello World", "toUpperCase")},
      {"'  a b \\n'.trim()", M("  a b \n", "trim")},
      {"'   '.trim()", M("   ", "trim")},
      {"'a,b,,c'.split(',')", M("a,b,,c", "split", {Str(",")})},
      {"'a,b,,c'.split(',').length",
       S(Get(Call(Str("a,b,,c"), "split", {Str(",")}).obj, "length"))},
      {"'a,b,c'.split(',', 2)", M("a,b,c", "split", {Str(","), 2})},
      {"'ab'.split('')", M("ab", "split", {Str("")})},
      {"'ab'.split().length", S(Get(Call(Str("ab"), "split").obj, "length"))},
      {"''.split(',').length", S(Get(Call(Str(""), "split", {Str(",")}).obj, "length"))},
      {"'a1b22c'.split(/\\d+/)", M("a1b22c", "split", {Re("\\d+")})},
      {"'a1b2c'.split(/(\\d)/)", M("a1b2c", "split", {Re("(\\d)")})},
      {"''.split(/x/).length", S(Get(Call(Str(""), "split", {Re("x")}).obj, "length"))},
      {"''.split(/x*/).length", S(Get(Call(Str(""), "split", {Re("x*")}).obj, "length"))},
      {"'axb'.replace('x', '[$&]')", M("axb", "replace", {Str("x"), Str("[$&]")})},
      {"'axb'.replace('x', '$$')", M("axb", "replace", {Str("x"), Str("$$")})},
      {"'axb'.replace('x', \"$'$`\")", M("axb", "replace", {Str("x"), Str("$'$`")})},
      {"'axb'.replace('q', 'z')", M("axb", "replace", {Str("q"), Str("z")})},
      {"'axb'.replace('x', s => '[' + s + ']')", M("axb", "replace", {Str("x"), bracket})},
      {"'a1b2'.replace(/\\d/, 'N')", M("a1b2", "replace", {Re("\\d"), Str("N")})},
      {"'a1b2'.replace(/\\d/g, 'N')", M("a1b2", "replace", {Re("\\d", "g"), Str("N")})},
      {"'john smith'.replace(/(\\w+)\\s(\\w+)/, '$2, $1')",
       M("john smith", "replace", {Re("(\\w+)\\s(\\w+)"), Str("$2, $1")})},
      {"'aaa'.replace(/a*?/g, '-')", M("aaa", "replace", {Re("a*?", "g"), Str("-")})},
      {"'abc'.replace(/b/g, s => '[' + s + ']')", M("abc", "replace", {Re("b", "g"), bracket})},
      {"'a1b22'.match(/\\d+/g)", M("a1b22", "match", {Re("\\d+", "g")})},
      {"'abc'.match(/x/g)", M("abc", "match", {Re("x", "g")})},
      {"'abc'.match(/(b)(c)/)", M("abc", "match", {Re("(b)(c)")})},
      {"'abc'.match('c').index", S(Get(Call(Str("abc"), "match", {Str("c")}).obj, "index"))},
      {"'abc'.search(/c/)", M("abc", "search", {Re("c")})},
      {"'abc'.search('x')", M("abc", "search", {Str("x")})},
      {"'a'.localeCompare('b')", M("a", "localeCompare", {Str("b")})},
      {"String.fromCharCode(72, 105)", S(Static("String", "fromCharCode", {72, 105}))},
      {"String(12)", S(CallGlobal("String", {12}))},
      {"String()", S(CallGlobal("String"))},
      {"new String('abc').length", S(Get(New("String", {Str("abc")}).obj, "length"))},
      {"new String('abc')[1]", S(Get(New("String", {Str("abc")}).obj, "1"))},
      {"new String('abc').valueOf()", S(Call(New("String", {Str("abc")}), "valueOf"))},
  });
}

TEST_F(JsString, UnitsBytesAndCodePoints) {
  // Five characters, one of them two UTF-8 bytes: the length counts UTF-16 units.
  RValue s = New("String", {Str("h\xC3\xA9llo")});
  // The text takes six bytes, so a byte count would show here as 6.
  EXPECT_EQ(Get(s.obj, "length").val, 5);
  EXPECT_EQ(Text(Get(s.obj, "1")), "\xC3\xA9");
  EXPECT_EQ(Get(s.obj, "01").Kind(), KIND_UNSET);  // not a canonical index
  // 233 is 0xE9, the code of the whole letter and not of its first byte, 0xC3.
  EXPECT_EQ(M("h\xC3\xA9llo", "charCodeAt", {1}), "233");
  // Past the end the layer gives 0, where node gives NaN.
  EXPECT_EQ(M("abc", "charCodeAt", {7}), "0");
  // The regular-expression methods count bytes.
  EXPECT_EQ(M("\xC3\xA9"
              "5",
              "search", {Re("\\d")}),
            "2");
  // fromCharCode: surrogate pairs, lone surrogates, the unit 0 ending the text.
  EXPECT_EQ(S(Static("String", "fromCharCode", {0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
  // A surrogate without its partner is encoded by itself in three bytes.
  EXPECT_EQ(S(Static("String", "fromCharCode", {0xD83D})), "\xED\xA0\xBD");
  EXPECT_EQ(S(Static("String", "fromCharCode", {65, 0, 66})), "A");
  EXPECT_EQ(S(Static("String", "fromCharCode", {127})), "\x7F");
  // 0xE000 is the first unit above the surrogate range, so it must not be taken for half of a
  // pair.
  EXPECT_EQ(S(Static("String", "fromCharCode", {0xE000})), "\xEE\x80\x80");
  // Case mapping beyond ASCII, and trim keeping the vertical tab.
  EXPECT_EQ(M("\xC3\xA9t\xC3\xA9", "toUpperCase"), "\xC3\x89T\xC3\x89");
  // The tabs stand outside the spaces, so trim stops at them and the inner spaces stay as well;
  // node would return just "a".
  EXPECT_EQ(M("\v a \v", "trim"), "\v a \v");
  // Splitting by the empty text gives single bytes.
  RValue pieces = Call(Str("\xC3\xA9"), "split", {Str("")});
  // The letter is one unit but two bytes, so there are two pieces where node gives one.
  EXPECT_EQ(JS_ArrayLength(pieces.obj), 2u);
}

TEST_F(JsString, GlobalReplaceStopsAtAHundredMatches) {
  // Of 150 matches the first 100 are replaced and the last 50 letters are copied unchanged; node
  // would replace them all.
  const std::string text(150, 'a');
  const std::string replaced = M(text.c_str(), "replace", {Re("a", "g"), Str("b")});
  EXPECT_EQ(replaced, std::string(100, 'b') + std::string(50, 'a'));
}

// Runs f on a thread with a 512 KiB stack.
void OnSmallStack(void (*f)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 << 10);
  pthread_t thread;
  // The assertion leaves the function if no thread was created, so the join below is not reached
  // with an unset handle.
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  // The function pointer travels through the thread's void* argument, which is why
                  // f must be a plain function or a lambda without captures.
                  reinterpret_cast<void (*)()>(p)();
                  return nullptr;
                },
                reinterpret_cast<void*>(f)),
            0);
  // Waiting here keeps the script engine in use by one thread at a time and lets f finish before
  // the test ends.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(JsString, LongTextsAreNotCopiedToTheStack) {
  // Texts whose temporaries (four bytes per byte for the case mappings) would not fit the
  // thread's stack. One wrapper serves every call: it keeps a property per unit.
  OnSmallStack([] {
    // 262144 bytes: at four bytes each the temporaries need 1 MiB, twice the stack of 512 KiB.
    const std::string big(256 << 10, 'x');
    RValue s = New("String", {Str((" " + big + " ").c_str())});
    EXPECT_EQ(S(Call(s, "toUpperCase")).size(), big.size() + 2);
    // Both outer spaces go, while slice and substring from 1 drop just the leading one and leave a
    // byte more.
    EXPECT_EQ(S(Call(s, "trim")).size(), big.size());
    EXPECT_EQ(S(Call(s, "slice", {1})).size(), big.size() + 1);
    EXPECT_EQ(S(Call(s, "substring", {1})).size(), big.size() + 1);
    // A search that fails on a long text ends without trying every position again.
    EXPECT_EQ(S(Call(s, "search", {Re("y")})), "-1");
    // The separator does not occur, so the whole text comes back as the single piece.
    EXPECT_EQ(JS_ArrayLength(Call(s, "split", {Re("y")}).obj), 1u);
  });
}

TEST_F(JsString, Errors) {
  // Both locale variants exist and can be called, but they throw instead of falling back to the
  // plain case mapping.
  EXPECT_EQ(Thrown([] { M("a", "toLocaleUpperCase"); }),
            Error("ReferenceError", "unimplemented function"));
  EXPECT_EQ(Thrown([] { M("a", "toLocaleLowerCase"); }),
            Error("ReferenceError", "unimplemented function"));
  RValue toString = Get(JS_StringPrototype, "toString");
  EXPECT_EQ(Thrown([&] {
              RValue r;
              // String.prototype holds no text of its own here, so its toString throws when called
              // on it, unlike valueOf on Number.prototype, which gives 0.
              JS_CallMethod(reinterpret_cast<CInstance*>(JS_StringPrototype), &r, &toString, 0,
                            nullptr);
            }),
            Error("TypeError", "NoMessage"));
}

}  // namespace

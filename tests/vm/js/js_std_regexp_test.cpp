// The RegExp object: exec, test and toString against node on ASCII text, and the
// layer's own rules for lastIndex, flags and byte offsets.
#include "js_std_env.h"
#include "vm/js/js_array.h"

namespace {

using jstest::JsStd;

// Compiles patterns through the RegExp constructor and runs exec, test and toString on them. The
// first test builds pairs of node expression and actual text from a small table of cases and
// compares them in a single node run. The others pin down how lastIndex moves, how flags are
// ordered and copied, and which errors bad patterns, flags and receivers raise.
class JsRegExp : public JsStd {
 protected:
  // The pattern reaches the constructor as plain text, so "\\d" in C++ is the pattern \d, with no
  // further JavaScript escaping.
  static RValue Re(const char* pattern, const char* flags = "") {
    return New("RegExp", {Str(pattern), Str(flags)});
  }
  static std::string Error(const char* cls, const char* message) {
    return std::string("Unable to find a handler for exception ") + cls + ": " + message + "\n\n";
  }
};

TEST_F(JsRegExp, AgreesWithNodeOnAsciiText) {
  struct Case {
    const char* pattern;
    const char* flags;
    const char* subject;
  };
  const Case cases[] = {
      {"(\\d+)-(\\d+)", "", "tel 12-345 x"},
      {"a(x)?b", "", "zab"},
      {"^b", "m", "a\nb"},
      {"^b", "", "a\nb"},
      {"HELLO", "i", "say hello"},
      {"[a-c]+", "g", "xxabcabx"},
      {"(?:a|b)+c", "", "zzababc"},
      {"\\bword\\b", "", "a word here"},
      {"x*", "", "abc"},
      {"(a)|(b)", "", "b"},
      {"\\s+$", "", "trail   "},
      {"no", "", "yes"},
  };
  std::vector<std::pair<std::string, std::string>> table;
  for (const Case& c : cases) {
    // Pattern and subject go through JsLiteral so that backslashes and newlines survive in the
    // node source; the flags are quoted as they stand and must stay plain letters.
    const std::string re =
        std::string("new RegExp(") + jstest::JsLiteral(c.pattern) + ", '" + c.flags + "')";
    const std::string subject = jstest::JsLiteral(c.subject);
    RValue rx = Re(c.pattern, c.flags);
    RValue m = Call(rx, "exec", {Str(c.subject)});
    table.push_back(
        {"JSON.stringify(" + re + ".exec(" + subject + "))", m.Kind() == KIND_NULL ? "null" : [&] {
           // Builds the JSON text of the match by hand. A group that took no part is undefined and
           // becomes null, as in JSON.stringify: a(x)?b on "zab" gives ["ab",null]. Matched text
           // is not escaped, so a new case must not match quotes, backslashes or control
           // characters.
           std::string out = "[";
           for (uint32_t k = 0; k < JS_ArrayLength(m.obj); ++k) {
             RValue e = Get(m.obj, std::to_string(k).c_str());
             if (k) out += ",";
             out += e.Kind() == KIND_UNDEFINED ? "null" : "\"" + S(e) + "\"";
           }
           return out + "]";
         }()});
    // A failed match has no index to read; in node the expression would throw on null.
    if (m.Kind() == KIND_OBJECT) {
      table.push_back({re + ".exec(" + subject + ").index", S(Get(m.obj, "index"))});
    }
    // exec has already moved lastIndex on rx, so test gets a new RegExp, just as the node
    // expression creates its own.
    table.push_back(
        {re + ".test(" + subject + ")", S(Call(Re(c.pattern, c.flags), "test", {Str(c.subject)}))});
    table.push_back({re + ".toString()", S(Call(rx, "toString"))});
  }
  ExpectNode(table);
}

TEST_F(JsRegExp, LastIndexAndFlags) {
  // lastIndex is the end of the match, also without "g"; test leaves it alone.
  RValue rx = Re("b+");
  // "bb" covers offsets 1 and 2 of "abbc", so the end is 3; node would leave lastIndex at 0
  // without "g".
  Call(rx, "exec", {Str("abbc")});
  EXPECT_EQ(Get(rx.obj, "lastIndex").val, 3);
  RValue g = Re("b", "g");
  RValue beyond(99);
  JS_Put(g.obj, &beyond, "lastIndex", false);
  // 99 is past the three bytes of the subject: exec fails without searching from the start and
  // resets lastIndex to 0.
  EXPECT_EQ(Call(g, "exec", {Str("abc")}).Kind(), KIND_NULL);
  EXPECT_EQ(Get(g.obj, "lastIndex").val, 0);
  RValue t = Re("b", "g");
  // node would move lastIndex to 2 here, since the flag "g" is set.
  Call(t, "test", {Str("abc")});
  EXPECT_EQ(Get(t.obj, "lastIndex").val, 0);
  // Offsets count bytes: a two-byte letter before the match counts 2.
  EXPECT_EQ(Get(Call(Re("\\d"), "exec",
                     {Str("\xC3\xA9"
                          "7")})
                    .obj,
                "index")
                .val,
            2);
  // Flags are written in the order g, i, m; a RegExp argument is copied.
  EXPECT_EQ(S(Call(Re("x", "mig"), "toString")), "/x/gim");
  RValue copy = New("RegExp", {Re("y", "im")});
  EXPECT_EQ(S(Call(copy, "toString")), "/y/im");
  EXPECT_EQ(S(Call(CallGlobal("RegExp", {Str("z")}), "toString")), "/z/");
}

TEST_F(JsRegExp, Errors) {
  // A repeated flag and an unknown one are refused with the same message.
  EXPECT_EQ(Thrown([] { Re("a", "gg"); }), Error("SyntaxError", "malformed flags in RegExp"));
  EXPECT_EQ(Thrown([] { Re("a", "x"); }), Error("SyntaxError", "malformed flags in RegExp"));
  // Flags may not accompany a RegExp argument, which already carries its own.
  EXPECT_EQ(Thrown([] {
              New("RegExp", {Re("a"), Str("g")});
            }),
            Error("TypeError", "flags is not undefined at RegExp construction"));
  const std::string unclosed = Thrown([] { Re("(a"); });
  EXPECT_NE(unclosed.find("SyntaxError: missing )"), std::string::npos) << unclosed;
  RValue exec = Get(JS_RegExpPrototype, "exec");
  RValue plain = Obj(JS_NewStandardObject());
  EXPECT_EQ(Thrown([&] {
              // s is a single value passed by address, so the argument count has to be 1.
              RValue r, s("a");
              JS_CallMethod(reinterpret_cast<CInstance*>(plain.obj), &r, &exec, 1, &s);
            }),
            Error("TypeError", "NoMessage"));
  // RegExp.prototype is of the class but has no pattern: it matches nothing.
  RValue r, s("a");
  JS_CallMethod(reinterpret_cast<CInstance*>(JS_RegExpPrototype), &r, &exec, 1, &s);
  EXPECT_EQ(r.Kind(), KIND_NULL);
}

}  // namespace

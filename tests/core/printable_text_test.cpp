// Outside bytes quoted as printable text: what a terminal would act on is written as \xNN,
// readable text stays, and text made printable once stays as it is.
#include "core/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name is shown when a case fails and also becomes the test's own name, so it must be unique
// after its punctuation has been replaced.
struct PrintableCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold a NUL: the NUL case passes
  // its length of 4.
  std::string bytes;
  std::string shown;
};

// Some inputs are split into two literals because a \x escape takes every hex digit that follows
// it: without the split, "\xc3" "A" would be read as one escape, \xc3A.
const PrintableCase kPrintableCases[] = {
    {"plain ASCII", "GEN8 rm_a ~!", "GEN8 rm_a ~!"},
    {"a backslash stays", "a\\b", "a\\b"},
    {"clearing the screen", "\x1b[2J", "\\x1b[2J"},
    {"bytes that are no UTF-8", "\xff\xff\xff\xff", "\\xff\\xff\\xff\\xff"},
    {"a NUL inside", std::string("AB\0D", 4), "AB\\x00D"},
    {"line ends, tab and DEL", "a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
    {"accented letters, Cyrillic and emoji stay", "caf\xc3\xa9 \xd0\x9f \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xd0\x9f \xf0\x9f\x98\x80"},
    {"the C1 control introducing a sequence",
     "\xc2\x9b"
     "2J",
     "\\xc2\\x9b2J"},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past the last code point", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"a sequence cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
    {"a lead byte before ASCII",
     "\xc3"
     "A",
     "\\xc3A"},
    {"the mark that reverses the rest of a line",
     "a\xe2\x80\xae"
     "b",
     "a\\xe2\\x80\\xaeb"},
    {"a line separator",
     "a\xe2\x80\xa8"
     "b",
     "a\\xe2\\x80\\xa8b"},
};

class PrintableTextTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, WritesWhatATerminalWouldActOnAsEscapes) {
  const PrintableCase& c = GetParam();
  EXPECT_EQ(PrintableText(c.bytes), c.shown);
  // Once printable, always printable: a line made of printable pieces is not changed again.
  EXPECT_EQ(PrintableText(c.shown), c.shown);
  // Only controls below 0x20 and DEL are ruled out here, since bytes from 0x80 up belong to
  // readable UTF-8 that stays. With a signed char those bytes would be negative and fail the test.
  for (unsigned char ch : PrintableText(c.bytes)) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << int(ch);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintableTextTest, ::testing::ValuesIn(kPrintableCases),
                         [](const auto& info) {
                           // Googletest takes only letters, digits and underscores in these names,
                           // so "a NUL inside" turns into "a_NUL_inside".
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

TEST(PrintableTextNulTerminated, ReadsUpToTheTerminatorAndTakesNull) {
  EXPECT_EQ(PrintableText("tag\x01"), "tag\\x01");
  EXPECT_EQ(PrintableText(static_cast<const char*>(nullptr)), "");
}

}  // namespace

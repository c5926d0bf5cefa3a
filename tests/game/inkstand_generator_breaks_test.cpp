// The model generator's line starts across wraps and page breaks in texts whose items use
// more than one texture: a record that holds nothing of the current line keeps what its
// earlier lines hold, whatever breaks follow.
#include "inkstand_generator_fixture.h"

using inkstand_test::InkstandGeneratorTest;
using inkstand_test::Vertex;

namespace {

class InkstandGeneratorBreaks : public InkstandGeneratorTest {
 protected:
  // "b" on texture 2, narrow; "a" on texture 1. Lines are 15 high.
  void SetUp() override {
    InkstandGeneratorTest::SetUp();
    MakeFont("two", {{'a', 10, 20, 0, 0, 10, 1}, {'b', 5, 20, 0, 0, 5, 2}});
  }

  // The codes of the quads of one record's built buffer, in order.
  std::vector<int> CodesOf(const RValue& record) {
    std::vector<int> out;
    const std::vector<Vertex> all = BuiltVertices(record);
    for (size_t i = 0; i < all.size(); i += 6) out.push_back(int(all[i].u));
    return out;
  }
};

// Line 0 is "bbb" in the texture-2 record; the third "a" of line 1 passes the wrap width
// and moves alone to line 2, which passes the page and moves on to page 2. The texture-2
// record holds nothing of lines 1 and 2: its last character, the third "b", stays on
// line 0 of page 1 through the character wrap and the page move.
TEST_F(InkstandGeneratorBreaks, ACharacterWrapLeavesEarlierLinesOfOtherRecords) {
  const RValue element = Element("bbb\naaa", "two");
  SetMember(element, "wrap_max_width", 25);
  SetMember(element, "wrap_max_height", 40);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  const RValue first = Page(model, 0);
  const RValue second = Page(model, 1);
  ASSERT_EQ(Length(Member(first, "vertex_buffer_array")), 2);
  const RValue bs = Record(first, 0);
  EXPECT_EQ(Num(Member(bs, "texture")), 2);
  EXPECT_EQ(CodesOf(bs), (std::vector<int>{'b', 'b', 'b'}));
  const std::vector<Vertex> b = BuiltVertices(bs);
  ASSERT_EQ(b.size(), 18u);
  for (int q = 0; q < 3; ++q) {
    EXPECT_EQ(b[6 * q].x, 5 * q) << q;
    EXPECT_EQ(b[6 * q].packed, q * 1000 + 1) << q;
    EXPECT_EQ(b[6 * q].y, b[0].y) << q;
  }
  EXPECT_EQ(CodesOf(Record(first, 1)), (std::vector<int>{'a', 'a'}));
  // Page 2 holds the third "a" alone, at the left edge of its first line.
  ASSERT_EQ(Length(Member(second, "vertex_buffer_array")), 1);
  const std::vector<Vertex> moved = BuiltVertices(Record(second, 0));
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_EQ(int(moved[0].u), 'a');
  EXPECT_EQ(moved[0].x, 0);
  EXPECT_EQ(moved[0].packed, 5000);
}

}  // namespace

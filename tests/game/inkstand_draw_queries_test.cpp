// A text element's bounding box and its size, page and line queries, against stand-in
// models whose answers are plain numbers.
#include "inkstand_draw_test_util.h"

using namespace inkstand_draw_test;

namespace {

// The model's own box: min_x, 0, max_x, height of the stand-in's fields.
RValue& ModelBox(CInstance* self, CInstance*, RValue& result, int argc, RValue**) {
  kvc::Frame frame("test_model_get_bbox", self, result);
  static kvc::Var minX("min_x"), maxX("max_x"), height("height"), left("left"), top("top"),
      right("right"), bottom("bottom"), asked("test_bbox_argc");
  RValue box = kvc::NewStruct();
  kvc::Set(box, left, kvc::Get(self, minX));
  // The model's box leaves vertical alignment out, so any shift up in a test's result was added by
  // the element.
  kvc::Set(box, top, 0);
  kvc::Set(box, right, kvc::Get(self, maxX));
  kvc::Set(box, bottom, kvc::Get(self, height));
  kvc::Set(box, height, kvc::Get(self, height));
  // Kept on the model so that a test can see how many arguments the element passed.
  kvc::Set(self, asked, argc);
  result = box;
  return result;
}

// The page queries of a stand-in model answer "<query>:<page>", or "<query>:none".
template <const char* Name>
RValue& Answer(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame(Name, self, result);
  std::string text = std::string(Name) + ":";
  // Separates a call without arguments from one with a page, and shows the page exactly as it
  // arrived, fraction and sign included.
  text += argc == 0 ? "none" : Number(*args[0]);
  result = RValue(text.c_str());
  return result;
}
// Named arrays, because a string literal can't be a template argument. Each name also opens the
// answer, so a query sent to the wrong model method shows up in the text.
constexpr char kGetWidth[] = "get_width";
constexpr char kGetHeight[] = "get_height";
constexpr char kGetWrapped[] = "get_wrapped";
constexpr char kGetPageHeight[] = "get_page_height";
constexpr char kGetPageWidth[] = "get_page_width";
constexpr char kGetLineCount[] = "get_line_count";

// Answers a number rather than a text, since on_last_page has to compare the page with it.
RValue& Pages(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("test_get_pages", self, result);
  static kvc::Var pages("pages");
  result = kvc::Get(self, pages);
  return result;
}

class InkstandDrawBox : public InkstandDrawTest {
 protected:
  // A model with the extent ModelBox reports, plus the alignment and fit scale that the element
  // applies to it.
  RValue BoxModel(double minX, double maxX, double height, const RValue& valign, double fit = 1) {
    RValue model = FakeModel(true, false);
    SetMember(model, "min_x", minX);
    SetMember(model, "max_x", maxX);
    SetMember(model, "height", height);
    SetMember(model, "valign", valign);
    SetMember(model, "fit_scale", fit);
    SetMember(model, "get_bbox", kvc::Method(ModelBox, nullptr));
    return model;
  }
  // The edges, the size, then the corners in the order top left, top right, bottom left, bottom
  // right. Expected lists in the tests follow this order.
  static std::vector<double> Fields(const RValue& box) {
    std::vector<double> out;
    for (const char* f : {"left", "top", "right", "bottom", "width", "height", "x0", "y0", "x1",
                          "y1", "x2", "y2", "x3", "y3"}) {
      const RValue v = Member(box, f);
      // A missing field becomes NAN, which equals nothing and is near nothing, so it fails the
      // comparison where a 0 could pass.
      out.push_back(v.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&v));
    }
    return out;
  }
};

TEST_F(InkstandDrawBox, TheBoxOfAnUntransformedElement) {
  const RValue U = kvc::Undefined();
  const struct {
    const char* what;
    double minX, maxX, height;
    double valign;
    double fit;
    double originX, originY;
    // In order: x, y, then the left, top, right and bottom margins. Margins 2, 3, 4, 5 turn (0, 0,
    // 100, 20) into (-2, -3, 104, 25).
    std::vector<RValue> args;
    std::vector<double> ltrb;  // left, top, right, bottom
  } cases[] = {
      {"plain", 0, 100, 20, 0, 1, 0, 0, {}, {0, 0, 100, 20}},
      {"undefined arguments", 0, 100, 20, 0, 1, 0, 0, {U, U, U, U, U, U}, {0, 0, 100, 20}},
      {"margins", 0, 100, 20, 0, 1, 0, 0, {0, 0, 2, 3, 4, 5}, {-2, -3, 104, 25}},
      {"origin", 0, 100, 20, 0, 1, 10, 5, {}, {-10, -5, 90, 15}},
      {"position", 3, 50, 20, 0, 1, 0, 0, {30, 40}, {33, 40, 80, 60}},
      {"middle 37", 0, 10, 37, 1, 1, 0, 0, {}, {0, -18, 10, 18}},
      {"middle 37.9", 0, 10, 37.9, 1, 1, 0, 0, {}, {0, -18, 10, 18}},
      {"bottom", 0, 10, 7.5, 2, 1, 0, 0, {0, 50}, {0, 42.5, 10, 50}},
      // A fitted model's extent is drawn at its fit scale; its height is stored scaled.
      {"fitted", 10, 110, 20, 0, 0.5, 0, 0, {}, {5, 0, 55, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RValue model = BoxModel(c.minX, c.maxX, c.height, c.valign, c.fit);
    const RValue e = ElementWith("Box", model);
    Call(e, "origin", {c.originX, c.originY});
    const RValue box = Call(e, "get_bbox", c.args);
    ASSERT_EQ(box.Kind(), KIND_OBJECT);
    // Both edges count towards the size, so a box from 0 to 100 is 101 wide. With middle alignment
    // each edge is half the height without its fraction: 37 / 2 = 18.5 gives -18 and 18, and 37.9
    // gives the same.
    const double l = c.ltrb[0], t = c.ltrb[1], r = c.ltrb[2], b = c.ltrb[3];
    EXPECT_EQ(Fields(box),
              (std::vector<double>{l, t, r, b, 1 + r - l, 1 + b - t, l, t, r, t, l, b, r, b}));
    // The whole model's box is asked for, with undefined as its page.
    EXPECT_EQ(Member(model, "test_bbox_argc").val, 1);
    // The next case uses the same text with a different model, so this element is flushed first.
    Call(e, "flush");
  }
}

TEST_F(InkstandDrawBox, TheBoxOfATransformedElementComesFromItsCorners) {
  const struct {
    const char* what;
    double xscale, yscale, angle;
    // The corners keep their identity through the transform, while the edges are the least and
    // greatest of them. At 90 degrees the top right corner (100, 0) lands at (0, -100) and the
    // bottom left (0, 20) at (20, 0), so the top edge is -100 and the size 21 by 101. Mirrored, x1
    // is -100 and becomes the left edge.
    std::vector<double> fields;
  } cases[] = {
      {"angle 90", 1, 1, 90, {0, -100, 20, 0, 21, 101, 0, 0, 0, -100, 20, 0, 20, -100}},
      {"mirrored", -1, 1, 0, {-100, 0, 0, 20, 101, 21, 0, 0, -100, 0, 0, 20, -100, 20}},
      {"doubled", 2, 3, 0, {0, 0, 200, 60, 201, 61, 0, 0, 200, 0, 0, 60, 200, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RValue e = ElementWith("Turned", BoxModel(0, 100, 20, 0));
    Call(e, "transform", {c.xscale, c.yscale, c.angle});
    const std::vector<double> got = Fields(Call(e, "get_bbox"));
    // Must stop the test on a mismatch, as the loop below indexes both lists with one counter.
    ASSERT_EQ(got.size(), c.fields.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.fields[i], 1e-4) << i;
    Call(e, "flush");
  }
  // The origin is taken off before the turn, the position added after it.
  const RValue e = ElementWith("Turned", BoxModel(0, 100, 20, 0));
  Call(e, "transform", {1, 1, 90});
  Call(e, "origin", {10, 5});
  const std::vector<double> got = Fields(Call(e, "get_bbox", {50, 60}));
  // (cx, cy) lands at (50 + (cy - 5), 60 - (cx - 10)).
  const std::vector<double> expected = {45, -30, 65, 70, 21, 101, 45, 70, 45, -30, 65, 70, 65, -30};
  // The top left corner (0, 0) lands at (50 - 5, 60 + 10) = (45, 70) and the bottom right (100,
  // 20) at (50 + 15, 60 - 90) = (65, -30). Turning before taking the origin off would give other
  // places.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
}

TEST_F(InkstandDrawBox, AFlushedElementHasAPointBoxAtItsOrigin) {
  const RValue e = Inkstand("Point");
  Call(e, "origin", {10, 5});
  Call(e, "flush");
  // The origin outlives the flush: 30 - 10 = 20 and 40 - 5 = 35. All four corners meet there, and
  // the size is 1 by 1 because both edges are counted.
  EXPECT_EQ(Fields(Call(e, "get_bbox", {30, 40})),
            (std::vector<double>{20, 35, 20, 35, 1, 1, 20, 35, 20, 35, 20, 35, 20, 35}));
  // An empty text alike.
  const RValue empty = Inkstand("");
  EXPECT_EQ(Fields(Call(empty, "get_bbox", {1, 2})),
            (std::vector<double>{1, 2, 1, 2, 1, 1, 1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST_F(InkstandDrawBox, AnUnknownAlignmentRaisesAndEveryBoxIsNew) {
  // Alignments 0, 1 and 2 are the ones the box tests expect answers for; 3 must raise rather than
  // pass for one of them.
  const RValue e = ElementWith("Odd", BoxModel(0, 10, 10, 3));
  EXPECT_NE(kvtest::ErrorOf([&] { Call(e, "get_bbox"); }), "");
  const RValue f = ElementWith("Even", BoxModel(0, 10, 10, 0));
  const RValue a = Call(f, "get_bbox"), b = Call(f, "get_bbox");
  // Two calls must not hand out the same struct, or changing one box would change the other; the
  // prototype is what they share.
  EXPECT_NE(a.obj, b.obj);
  EXPECT_EQ(a.obj->prototype, b.obj->prototype);
  EXPECT_STREQ(a.obj->className, KVL_LITERAL_NAME(5, __inkstand_class_element, 21304117));
}

class InkstandDrawQueries : public InkstandDrawTest {
 protected:
  RValue QueryModel(double pages) {
    RValue model = FakeModel(true, false);
    SetMember(model, "pages", pages);
    SetMember(model, "get_pages", kvc::Method(Pages, nullptr));
    SetMember(model, "get_width", kvc::Method(Answer<kGetWidth>, nullptr));
    SetMember(model, "get_height", kvc::Method(Answer<kGetHeight>, nullptr));
    SetMember(model, "get_wrapped", kvc::Method(Answer<kGetWrapped>, nullptr));
    SetMember(model, "get_page_height", kvc::Method(Answer<kGetPageHeight>, nullptr));
    SetMember(model, "get_page_width", kvc::Method(Answer<kGetPageWidth>, nullptr));
    SetMember(model, "get_line_count", kvc::Method(Answer<kGetLineCount>, nullptr));
    return model;
  }
};

TEST_F(InkstandDrawQueries, QueriesAskTheModelWithTheGivenOrCurrentPage) {
  const RValue e = ElementWith("Asked", QueryModel(3));
  Call(e, "page", {2});
  // The answers must come back as the model gave them, so size queries take no account of the
  // element's scale or turn.
  Call(e, "transform", {2, 2, 45});
  const RValue U = kvc::Undefined();
  const struct {
    const char* method;
    std::vector<RValue> args;
    const char* answer;
  } cases[] = {
      {"get_width", {}, "get_width:none"},
      {"get_height", {}, "get_height:none"},
      {"get_wrapped", {}, "get_wrapped:none"},
      {"get_page_height", {}, "get_page_height:2"},
      {"get_page_height", {U}, "get_page_height:2"},
      {"get_page_height", {-3}, "get_page_height:-3"},
      {"get_page_width", {1.9}, "get_page_width:1.9"},
      {"get_line_count", {}, "get_line_count:2"},
      {"get_line_count", {0}, "get_line_count:0"},
  };
  // Queries on the whole model are called without an argument. Page queries pass the element's
  // page, here 2, when the argument is missing or undefined; a given page goes through unchanged,
  // so -3 is not clamped and 1.9 not truncated.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.args.size()));
    EXPECT_EQ(inkstand_test::Text(Call(e, c.method, c.args)), c.answer);
  }
  EXPECT_EQ(Call(e, "get_pages").val, 3);
}

TEST_F(InkstandDrawQueries, OnLastPageAndGetPage) {
  const RValue e = ElementWith("Paged", QueryModel(3));
  const struct {
    RValue page;
    bool last;
  } cases[] = {{0, false}, {1, false}, {1.99999, false}, {2, true}, {5, true}, {-1, false}};
  // The rule is page >= pages - 1, without rounding. With 3 pages the limit is 2, so 1.99999 is
  // not yet the last page, while 5, past the end, counts as on it.
  for (const auto& c : cases) {
    SCOPED_TRACE(Number(c.page));
    Call(e, "page", {c.page});
    EXPECT_EQ(Call(e, "on_last_page").val, c.last ? 1 : 0);
  }
  // A page beyond the model's 3 is kept as given, not clamped.
  Call(e, "page", {7});
  EXPECT_EQ(Call(e, "get_page").val, 7);
  // A one-page model, and a model with no pages from -1 up.
  const RValue one = ElementWith("One", QueryModel(1));
  EXPECT_EQ(Call(one, "on_last_page").val, 1);
  const RValue none = ElementWith("None", QueryModel(0));
  // With 0 pages the limit is 0 - 1 = -1, so page -1 already counts as the last.
  Call(none, "page", {-1});
  EXPECT_EQ(Call(none, "on_last_page").val, 1);
}

TEST_F(InkstandDrawQueries, AFlushedElementAnswersZerosAndIsOnItsLastPage) {
  const RValue e = Inkstand("Flushed queries");
  // Set before the flush to show that the element keeps its page when its model is gone.
  Call(e, "page", {4});
  Call(e, "flush");
  for (const char* q : {"get_width", "get_height", "get_pages", "get_wrapped", "get_line_count",
                        "get_page_height", "get_page_width"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(Call(e, q).val, 0);
  }
  EXPECT_EQ(Call(e, "on_last_page").val, 1);
  EXPECT_EQ(Call(e, "get_page").val, 4);
  // Unlike the queries above, this one has no zero answer for a flushed element and raises.
  EXPECT_NE(kvtest::ErrorOf([&] { Call(e, "get_ltrb_array"); }), "");
}

TEST_F(InkstandDrawQueries, TwoIdsSharingOneModelAnswerAlike) {
  const RValue model = QueryModel(2);
  const RValue a = ElementWith("Same", model);
  // The same text under a second id; UseModel then gives it the first element's model.
  const RValue b = Inkstand("Same", "second");
  UseModel(b, model);
  EXPECT_EQ(inkstand_test::Text(Call(a, "get_width")), inkstand_test::Text(Call(b, "get_width")));
  EXPECT_EQ(Member(a, "model").obj, Member(b, "model").obj);
}

}  // namespace

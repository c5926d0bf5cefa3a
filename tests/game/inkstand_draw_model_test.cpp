// A model's draw: the one world matrix made of the element's placement and the model's
// fit scale and vertical alignment, under which the element's page submits, and the
// previous world matrix put back.
#include "inkstand_draw_test_util.h"

using namespace inkstand_draw_test;

namespace {

// The selector handed to matrix_get and matrix_set. WorldGet and WorldSet ignore it and keep one
// matrix whatever selector they are given.
constexpr double kMatrixWorld = 2;

// What each stand-in page saw when it submitted: its number, the element it was given
// and where the world matrix then put the model-space points (0, 0) and (1, 0).
struct Submission {
  double page;
  VXObjectBase* element;
  double x0, y0, x1, y1;
};
// In draw order. SetUp empties it, and a test that draws in a loop empties it again before each
// draw so that index 0 is that draw's page.
std::vector<Submission> g_submissions;
// Counts the tests' own matrix_build calls too, so a test that sets up a world matrix must zero it
// just before Draw.
int g_matrixBuilds = 0;
// The routine matrix_build had before the counter took its place; the counter forwards to it so
// that real matrices still come out.
TBuiltinRoutine g_realMatrixBuild = nullptr;

void CountingMatrixBuild(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
  ++g_matrixBuilds;
  g_realMatrixBuild(result, self, other, argc, args);
}

// The world matrix, kept here: without a device the renderer keeps none.
RValue g_world;
void WorldGet(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = g_world;
}
void WorldSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // args[0] is the selector, args[1] the matrix.
  g_world = args[1];
}

// Runs as the page's __submit, with the page struct as self. It reads the world matrix during the
// draw, before the model puts the previous one back, so the points show what the page would be
// drawn under. (0, 0) gives the translation, and the step to (1, 0) gives the x scale and the
// turn.
RValue& PageSubmit(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("test_page_submit", self, result);
  static kvc::Var number("test_page");
  const RValue world = kvtest::CallBuiltin("matrix_get", {kMatrixWorld}, self, other);
  RValue a = kvtest::CallBuiltin("matrix_transform_vertex", {world, 0, 0, 0}, self, other);
  RValue b = kvtest::CallBuiltin("matrix_transform_vertex", {world, 1, 0, 0}, self, other);
  const RValue& element = kvc::Arg(argc, args, 0);
  g_submissions.push_back({kvc::Get(self, number).val,
                           element.Kind() == KIND_OBJECT ? element.obj : nullptr, a[0]->val,
                           a[1]->val, b[0]->val, b[1]->val});
  return result;
}

class InkstandDrawModel : public InkstandDrawTest {
 protected:
  // g_world is a file-level variable and would otherwise keep the last matrix alive after the
  // fixture is destroyed.
  void TearDown() override { g_world = RValue(); }
  void SetUp() override {
    InkstandDrawTest::SetUp();
    g_submissions.clear();
    g_matrixBuilds = 0;
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("matrix_build", &index));
    // The table may still hold the counter from an earlier test in the same process. Saving that
    // as the real routine would make CountingMatrixBuild call itself without end.
    if (Code_Function_GetRecord(index)->routine != CountingMatrixBuild)
      g_realMatrixBuild = Code_Function_GetRecord(index)->routine;
    Function_Replace("matrix_build", CountingMatrixBuild);
    Function_Replace("matrix_get", WorldGet);
    Function_Replace("matrix_set", WorldSet);
    // From the identity, a landed point is the element's placement alone unless a test sets
    // another world matrix.
    g_world = Builtin("matrix_build_identity", {});
  }
  // A model of the given pages, height and alignment, drawn by the model's own draw.
  RValue Model(int pages, double height, const RValue& valign, double fit = 1) {
    RValue model = kvc::NewStruct();
    SetMember(model, "flushed", 0);
    // A marker: the flushed test expects it unchanged, the others expect a clock reading in its
    // place.
    SetMember(model, "last_drawn", -5);
    SetMember(model, "height", height);
    SetMember(model, "valign", valign);
    SetMember(model, "fit_scale", fit);
    std::vector<RValue> records;
    for (int i = 0; i < pages; ++i) {
      RValue page = kvc::NewStruct();
      // Lets PageSubmit report which entry of pages_array was chosen.
      SetMember(page, "test_page", i);
      SetMember(page, "__submit", kvc::Method(PageSubmit, nullptr));
      records.push_back(page);
    }
    SetMember(model, "pages_array", Array(records));
    models_.push_back(model);
    return model;
  }
  // Calls the model's draw directly, with the model as self. The arguments are taken by value so
  // that the pointers refer to storage that lasts through the call.
  RValue Draw(const RValue& model, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    KVL_METHOD(__inkstand_class_model, 18510)
    (AsInstance(model.obj), game.Global(), result, int(pointers.size()), pointers.data());
    return result;
  }
  // A snapshot in plain numbers, which a later change to the matrix array can't alter, and which
  // EXPECT_EQ compares entry by entry without tolerance.
  std::vector<double> World() {
    const RValue m = Builtin("matrix_get", {kMatrixWorld});
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(Array_Entry(m.arr, i)->val);
    return out;
  }
};

TEST_F(InkstandDrawModel, AFlushedModelDrawsNothingAndChangesNothing) {
  const RValue model = Model(1, 10, 0);
  SetMember(model, "flushed", 1);
  const RValue e = Inkstand("Flushed model");
  // Not the identity, so a draw that reset the matrix would be noticed as well as one that left
  // its own behind.
  Builtin("matrix_set", {kMatrixWorld, Builtin("matrix_build", {1, 2, 0, 0, 0, 30, 2, 2, 1})});
  const std::vector<double> before = World();
  g_matrixBuilds = 0;
  EXPECT_EQ(Draw(model, {10, 10, e}).Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(g_submissions.empty());
  EXPECT_EQ(Member(model, "last_drawn").val, -5);
  EXPECT_EQ(World(), before);
  EXPECT_EQ(g_matrixBuilds, 0);
}

TEST_F(InkstandDrawModel, WithoutAnElementTheDefaultElementApplies) {
  // Two pages, so that drawing page 1 can be told from falling back to the first page.
  const RValue model = Model(2, 10, 0);
  const RValue fallback = game.GetGlobal("__inkstand_default_element");
  SetMember(fallback, "__page", 1);
  // x lands at 20 - 4 = 16, while y stays at 30.
  SetMember(fallback, "origin_x", 4);
  const double start = Now();
  // A missing third argument and an explicit undefined must behave alike.
  for (const std::vector<RValue>& args :
       {std::vector<RValue>{20, 30}, std::vector<RValue>{20, 30, kvc::Undefined()}}) {
    g_submissions.clear();
    Draw(model, args);
    ASSERT_EQ(g_submissions.size(), 1u);
    EXPECT_EQ(g_submissions[0].page, 1);
    EXPECT_EQ(g_submissions[0].element, fallback.obj);
    EXPECT_DOUBLE_EQ(g_submissions[0].x0, 16);
    EXPECT_DOUBLE_EQ(g_submissions[0].y0, 30);
  }
  // The time can't be known exactly, so it is bracketed by readings taken before and after the
  // draws.
  EXPECT_GE(Member(model, "last_drawn").val, start);
  EXPECT_LE(Member(model, "last_drawn").val, Now());
}

TEST_F(InkstandDrawModel, ThePlacementComposesWithThePreviousWorldMatrix) {
  const RValue model = Model(1, 10, 0);
  const RValue e = Inkstand("Placed");
  Call(e, "origin", {10, 5});
  // Under a previous world matrix that doubles and then shifts by (5, 7).
  Builtin("matrix_set", {kMatrixWorld, Builtin("matrix_build", {5, 7, 0, 0, 0, 0, 2, 2, 1})});
  const std::vector<double> before = World();
  g_matrixBuilds = 0;
  Draw(model, {100, 50, e});
  ASSERT_EQ(g_submissions.size(), 1u);
  const Submission& s = g_submissions[0];
  EXPECT_EQ(s.element, e.obj);
  // The origin comes off first, 100 - 10 = 90 and 50 - 5 = 45, then the previous matrix applies: 2
  // * 90 + 5 = 185 and 2 * 45 + 7 = 97. Composed the other way round, the point would land at (95,
  // 52).
  EXPECT_DOUBLE_EQ(s.x0, 2 * 90 + 5);
  EXPECT_DOUBLE_EQ(s.y0, 2 * 45 + 7);
  EXPECT_DOUBLE_EQ(s.x1, 2 * 91 + 5);
  EXPECT_DOUBLE_EQ(s.y1, 2 * 45 + 7);
  EXPECT_EQ(g_matrixBuilds, 1);  // the translation alone
  EXPECT_EQ(World(), before);
}

TEST_F(InkstandDrawModel, ScaleRotationAndFitScaleMakeOneMatrix) {
  const struct {
    const char* what;
    double xscale, yscale, angle, fit;
    // Tells the branches apart: 1 where scale times fit is 1 and there is no turn, 2 in the other
    // cases.
    int builds;
    double x0, y0, x1, y1;  // where (0, 0) and (1, 0) land, drawn at (100, 50)
  } cases[] = {
      // Scale 2 shrunk to half takes the translation branch.
      {"fitted back to 1", 2, 2, 0, 0.5, 1, 100, 50, 101, 50},
      {"scaled", 3, 2, 0, 1, 2, 100, 50, 103, 50},
      {"fitted", 1, 1, 0, 0.25, 2, 100, 50, 100.25, 50},
      {"turned", 1, 1, 90, 1, 2, 100, 50, 100, 49},
      {"mirrored", -1, 1, 0, 1, 2, 100, 50, 99, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RValue model = Model(1, 10, 0, c.fit);
    const RValue e = Inkstand("Scaled");
    Call(e, "transform", {c.xscale, c.yscale, c.angle});
    g_submissions.clear();
    g_matrixBuilds = 0;
    Draw(model, {100, 50, e});
    ASSERT_EQ(g_submissions.size(), 1u);
    const Submission& s = g_submissions[0];
    EXPECT_NEAR(s.x0, c.x0, 1e-4);
    EXPECT_NEAR(s.y0, c.y0, 1e-4);
    // The unit step shows scale and turn: "scaled" reaches 100 + 3 = 103, "fitted" 100 + 0.25, and
    // "turned" goes up to (100, 49) because y grows downwards. The y scale moves neither point.
    EXPECT_NEAR(s.x1, c.x1, 1e-4);
    EXPECT_NEAR(s.y1, c.y1, 1e-4);
    EXPECT_EQ(g_matrixBuilds, c.builds);
  }
}

TEST_F(InkstandDrawModel, VerticalAlignmentMovesTheTextUp) {
  const RValue U = kvc::Undefined();
  const struct {
    const char* what;
    // An RValue rather than a double, so that undefined can be a case; it must act like top.
    RValue valign;
    double height, fit, y0;  // where (0, 0) lands, drawn at y 50
  } cases[] = {
      {"top", 0, 7, 1, 50},
      {"none", U, 7, 1, 50},
      {"middle 7", 1, 7, 1, 47},
      {"middle 7.9", 1, 7.9, 1, 47},
      {"bottom 7.5", 2, 7.5, 1, 42.5},
      // A shrunk text stays in its box: the offset is half its drawn height.
      {"middle fitted", 1, 40, 0.5, 30},
      {"bottom fitted", 2, 40, 0.5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RValue model = Model(1, c.height, c.valign, c.fit);
    const RValue e = Inkstand("Aligned");
    g_submissions.clear();
    Draw(model, {0, 50, e});
    ASSERT_EQ(g_submissions.size(), 1u);
    // Middle takes off half the height without its fraction: 7 / 2 = 3.5 gives 3, so 50 - 3 = 47,
    // and 7.9 gives 47 too. Bottom keeps the fraction: 50 - 7.5 = 42.5. The stored height already
    // includes the fit scale, so "middle fitted" is 50 - 20 = 30; scaling the offset again would
    // give 40.
    EXPECT_NEAR(g_submissions[0].y0, c.y0, 1e-4);
    EXPECT_NEAR(g_submissions[0].x0, 0, 1e-4);
  }
}

TEST_F(InkstandDrawModel, ThePageIsTheElementsPageTruncated) {
  const RValue model = Model(2, 10, 0);
  const RValue e = Inkstand("Pages");
  // Written straight into the field, so the draw itself has to turn 1.9 into page 1.
  SetMember(e, "__page", 1.9);
  Draw(model, {0, 0, e});
  ASSERT_EQ(g_submissions.size(), 1u);
  EXPECT_EQ(g_submissions[0].page, 1);
  // Past the last page: the array's error, with last_drawn already taken and the world
  // matrix untouched.
  SetMember(e, "__page", 2);
  SetMember(model, "last_drawn", -5);
  Builtin("matrix_set", {kMatrixWorld, Builtin("matrix_build", {3, 4, 0, 0, 0, 0, 1, 1, 1})});
  const std::vector<double> before = World();
  const double start = Now();
  // Pages 0 and 1 exist, so 2 is the first index out of range. The checks after this fix the order
  // of steps: the time is stored before the page is looked up, and the world matrix is set after
  // it.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              Draw(model, {0, 0, e});
            }),
            "index out of bounds request 2 maximum size is 2");
  EXPECT_GE(Member(model, "last_drawn").val, start);
  EXPECT_LE(Member(model, "last_drawn").val, Now());
  EXPECT_EQ(World(), before);
  // Still the one submission from the first draw.
  EXPECT_EQ(g_submissions.size(), 1u);
}

}  // namespace

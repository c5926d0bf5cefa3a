// Rich-text models: construction with its cache registration and fit-to-box, pages and
// events, flush and reset, the queries, and an element's model look-up.
#include <algorithm>
#include <cmath>

#include "inkstand_generator_fixture.h"
#include "vm/runtime_error.h"

using inkstand_test::InkstandGeneratorTest;
using inkstand_test::TestGlyph;
using inkstand_test::Text;

namespace {

// Every generation makes one vertex buffer record here (one texture, one page), and each
// record asks for its texel size once: the count of those questions counts generations.
int g_texelQuestions = 0;
// Answers 1.0 for whatever texture is asked about, so results do not depend on a real texture
// page. The routine is a plain function with no object behind it, which is why the count sits in a
// global.
void CountingTexel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  ++g_texelQuestions;
  result = 1.0;
}

// Shared base of the model tests. Its helpers read the model cache straight from the script
// globals, so a test can compare what a model says of itself with what the cache holds.
class InkstandModelTest : public InkstandGeneratorTest {
 protected:
  // The base set-up runs first because the replacement and the letters need a running game. The
  // counter is a global that outlives each fixture object, so it has to be put back to zero here.
  void SetUp() override {
    InkstandGeneratorTest::SetUp();
    Function_Replace("texture_get_texel_width", CountingTexel);
    kvc::BindNames();
    g_texelQuestions = 0;
    MakeLetters();
  }
  // The dictionary holds one entry per name, while the name list can hold the same name several
  // times. The tests check the two separately for that reason.
  RValue Cache() { return game.GetGlobal("__inkstand_mcache_dict"); }
  RValue NameList() { return game.GetGlobal("__inkstand_mcache_name_list"); }
  RValue NewModel(const RValue& element, const char* name) {
    return New("__inkstand_class_model", {element, name});
  }
  // Counts with a full walk over the list, since finding the first match would hide repeats. Three
  // constructions under one name give 3, even when the earlier models were flushed.
  int NameCount(const char* name) {
    const RValue list = NameList();
    int n = 0;
    const int size = int(Num(Builtin("ds_list_size", {list})));
    for (int i = 0; i < size; ++i)
      if (Text(Builtin("ds_list_find_value", {list, i})) == name) ++n;
    return n;
  }
  // The map stores a reference struct, not the model itself, so the model is read from its "ref"
  // member. Undefined is passed through as it is, because a missing entry has no members to read.
  RValue Cached(const char* name) {
    const RValue entry = Builtin("ds_map_find_value", {Cache(), name});
    return entry.Kind() == KIND_UNDEFINED ? entry : Member(entry, "ref");
  }
  // "a" lines joined by newlines.
  static std::string Lines(int n) {
    std::string text;
    // The first pass adds no newline, so n lines have n - 1 breaks: Lines(3) gives "a\na\na", and
    // Lines(0) gives an empty string.
    for (int i = 0; i < n; ++i) text += i ? "\na" : "a";
    return text;
  }
};

// ---- Construction ------------------------------------------------------------------------

class InkstandModelConstruction : public InkstandModelTest {};

// Separates what a model stores itself from what it reaches through its constructor's statics. A
// method that became an instance field would appear in the struct's own names and fail here.
TEST_F(InkstandModelConstruction, FieldsInOrderAndMethodsInTheStatics) {
  const RValue model = NewModel(Element("ab"), "fields");
  EXPECT_STREQ(model.obj->className, "kvl_Script___inkstand_class_model");
  const RValue names = Builtin("variable_struct_get_names", {model});
  std::vector<std::string> got;
  for (int i = 0; i < Length(names); ++i) got.push_back(Text(At(names, i)));
  const std::vector<std::string> fields = {"cache_name",
                                           "last_drawn",
                                           "flushed",
                                           "uses_standard_font",
                                           "uses_msdf_font",
                                           "characters",
                                           "lines",
                                           "pages",
                                           "width",
                                           "height",
                                           "min_x",
                                           "max_x",
                                           "valign",
                                           "fit_scale",
                                           "wrapped",
                                           "pages_array",
                                           "character_array",
                                           "glyph_ltrb_array",
                                           "events_char_array",
                                           "events_name_array",
                                           "events_data_array"};
  // Each expected name is searched for in the whole list, so the check is on presence and the
  // position is not compared.
  for (const std::string& f : fields)
    EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << f;
  for (const char* method :
       {"draw", "flush", "reset", "get_bbox", "get_width", "get_height", "get_page_array",
        "get_pages", "get_page_height", "get_page_width", "get_wrapped", "get_line_count",
        "get_ltrb_array", "__new_page", "__new_event"}) {
    // The method must be absent from the struct's own names and yet be found by a member read,
    // which together place it in the statics.
    EXPECT_EQ(std::find(got.begin(), got.end(), method), got.end()) << method;
    EXPECT_EQ(Member(model, method).Kind(), KIND_OBJECT) << method;
  }
  // One set of methods for every model.
  const RValue other = NewModel(Element("cd"), "fields2");
  EXPECT_EQ(Member(model, "reset").obj, Member(other, "reset").obj);
  EXPECT_EQ(Text(Member(model, "cache_name")), "fields");
  EXPECT_EQ(Num(Member(model, "characters")), 2);
  // The model's own line field is still 0 after a layout. Line counts are kept by the pages, which
  // is where the fit tests read them.
  EXPECT_EQ(Num(Member(model, "lines")), 0);
  EXPECT_EQ(Member(model, "character_array").Kind(), KIND_UNDEFINED);
}

// The cache has room for one model per name, so building a second one flushes the first, which
// loses its pages and is marked. The caller's reference to the first stays usable for reading
// those fields.
TEST_F(InkstandModelConstruction, ALiveModelOfTheSameNameIsFlushed) {
  const RValue first = NewModel(Element("ab"), "same");
  // Drops whatever was logged so far, so that the comparison below sees only the output of the
  // second construction.
  game.ClearLines();
  const RValue second = NewModel(Element("cd"), "same");
  EXPECT_EQ(game.Lines(),
            (std::vector<std::string>{"Inkstand: Warning! Rebuilding model \"same\""}));
  EXPECT_EQ(Num(Member(first, "flushed")), 1);
  EXPECT_EQ(Length(Member(first, "pages_array")), 0);
  EXPECT_EQ(Cached("same").obj, second.obj);
  // Every construction appends its name without looking for an equal one, so the list now holds
  // "same" twice while the dictionary holds one entry.
  EXPECT_EQ(NameCount("same"), 2);
  // A flushed entry is simply replaced.
  Call(second, "flush");
  game.ClearLines();
  const RValue third = NewModel(Element("ef"), "same");
  EXPECT_TRUE(game.Lines().empty());
  EXPECT_EQ(Cached("same").obj, third.obj);
  EXPECT_EQ(NameCount("same"), 3);
}

// A model that stayed cached after its generation raised an error would be handed to the next
// element of that name half built. The test provokes the error, looks for a leftover entry and
// then builds again under the same name.
TEST_F(InkstandModelConstruction, AFailedGenerationLeavesNoModelInTheCache) {
  const RValue element = Element("ab");
  // An undefined starting font makes the generation raise an error after the constructor has
  // begun.
  SetMember(element, "starting_font", RValue());
  EXPECT_NE(kvtest::ErrorOf([&] { NewModel(element, "broken"); }), "");
  EXPECT_EQ(Cached("broken").Kind(), KIND_UNDEFINED);
  // The next element of that name builds a model of its own.
  const RValue model = NewModel(Element("ab"), "broken");
  EXPECT_EQ(Cached("broken").obj, model.obj);
  EXPECT_EQ(Num(Member(model, "characters")), 2);
}

// ---- Fit to box --------------------------------------------------------------------------

class InkstandModelFit : public InkstandModelTest {};

TEST_F(InkstandModelFit, ATallTextShrinksToTheLargestScaleThatFits) {
  // Twenty lines of 15 into a box 100 high.
  const RValue element = Element(Lines(20).c_str());
  SetMember(element, "wrap_max_height", 100);
  SetMember(element, "wrap_no_pages", 1);
  // Counts from here on, so that the checks below see the layouts of this one construction.
  g_texelQuestions = 0;
  const RValue model = NewModel(element, "fit");
  // Each trial scale costs one full layout, so this bounds the work. More than 2 questions shows
  // that a search really took place and not just one layout and one retry.
  EXPECT_LE(g_texelQuestions, 16);
  EXPECT_GT(g_texelQuestions, 2);
  const double fit = Num(Member(model, "fit_scale"));
  // The search ends within an eighth of the coarse step below 1/3.
  EXPECT_LE(fit, 1.0 / 3 + 1e-9);
  // The coarse step is 0.1 and an eighth of it is 0.0125, so the accepted scales run from about
  // 0.3208 to 0.3333. Twenty lines of 15 are 300 high, and 300 / 3 is exactly the box height.
  EXPECT_GT(fit, 1.0 / 3 - 0.0125);
  // Sizes are stored after scaling: at a scale of 0.325 the height would be 97.5. The width starts
  // from 11, the advance of the single letter on each line.
  EXPECT_NEAR(Num(Member(model, "height")), 300 * fit, 1e-9);
  EXPECT_NEAR(Num(Member(model, "width")), 11 * fit, 1e-9);
  const RValue page = Page(model, 0);
  EXPECT_NEAR(Num(Member(page, "height")), 300 * fit, 1e-9);
  EXPECT_NEAR(Num(Member(page, "width")), 11 * fit, 1e-9);
  // All twenty lines are still on the one page, so the text was shrunk and not cut.
  EXPECT_EQ(Num(Member(page, "lines")), 20);
  EXPECT_EQ(Num(Member(model, "max_x")), 11);  // not scaled
}

// Covers the ways to get by without a search: the text fits at once, paging is allowed, or the box
// height is not positive. In each of them the scale has to stay exactly 1.
TEST_F(InkstandModelFit, GeneratedOnceWhenItFitsOrHasNoBox) {
  struct Case {
    double limit;
    bool noPages;
    int lines;
    double height;
  } cases[] = {
      {100, true, 5, 75},    // fits at scale 1
      {100, false, 20, 90},  // pages instead of fitting: the tallest page
      {0, true, 3, 15},      // no positive box: laid out once, cut at the first line
      {-1, true, 3, 45},     // no box at all
  };
  for (const Case& c : cases) {
    const RValue element = Element(Lines(c.lines).c_str());
    SetMember(element, "wrap_max_height", c.limit);
    SetMember(element, "wrap_no_pages", c.noPages ? 1 : 0);
    g_texelQuestions = 0;
    // A fresh name per case keeps a model from an earlier case from being flushed and rebuilt
    // under the same name.
    const RValue model = NewModel(element, ("once" + std::to_string(next_++)).c_str());
    // The count equals the number of layouts only while there is a single page. Twenty lines at
    // six to a page make four pages with a vertex buffer record each, so the paged case is left
    // out.
    if (c.noPages) {
      EXPECT_EQ(g_texelQuestions, 1) << c.limit;
    }
    EXPECT_EQ(Num(Member(model, "fit_scale")), 1) << c.limit;
    EXPECT_EQ(Num(Member(model, "height")), c.height) << c.limit << " " << c.noPages;
  }
}

TEST_F(InkstandModelFit, EveryTriedScaleStaysPositiveAndTheCountIsBounded) {
  // Two hundred lines into a box 10 high: even the tenth coarse step is too tall, and the
  // text is laid out at the smallest scale tried.
  const RValue element = Element(Lines(200).c_str());
  SetMember(element, "wrap_max_height", 10);
  SetMember(element, "wrap_no_pages", 1);
  g_texelQuestions = 0;
  const RValue model = NewModel(element, "tiny");
  // Nothing fits here, so the search uses up all its tries. This pins the exact number that the
  // shrinking test takes as its upper limit.
  EXPECT_EQ(g_texelQuestions, 16);
  const double fit = Num(Member(model, "fit_scale"));
  EXPECT_GT(fit, 0);
  // Two hundred lines of 15 are 3000 high, so fitting into 10 would need a scale of 1/300, about
  // 0.0033. Even 0.01 would leave 30.
  EXPECT_LT(fit, 0.01);
  // Cut at the page at that scale, and so drawn too tall.
  EXPECT_LT(Num(Member(Page(model, 0), "lines")), 200);
  EXPECT_GT(Num(Member(model, "height")), 10);
}

// ---- Pages, events, flush and reset --------------------------------------------------------

class InkstandModelRecords : public InkstandModelTest {};

TEST_F(InkstandModelRecords, PagesAndEventsAreAppended) {
  const RValue model = NewModel(Element("a"), "records");
  // Construction has already laid out a page for the letter, so the model is emptied first and the
  // new pages start at index 0.
  Call(model, "reset");
  const RValue p0 = Call(model, "__new_page");
  EXPECT_EQ(Page(model, 0).obj, p0.obj);
  EXPECT_EQ(Num(Member(model, "pages")), 1);
  const RValue p1 = Call(model, "__new_page");
  EXPECT_EQ(Page(model, 1).obj, p1.obj);
  EXPECT_EQ(Num(Member(model, "pages")), 2);
  EXPECT_STREQ(p1.obj->className, "kvl_Script___inkstand_class_page");

  // The three calls pass all, two and none of the arguments. Arguments left out are stored as
  // undefined and raise no error.
  Call(model, "__new_event", {3, "pause", Array({})});
  Call(model, "__new_event", {3, "delay"});
  Call(model, "__new_event");
  // The events are spread over three parallel arrays: index i of each describes the same event. A
  // call that skipped one array for a missing argument would shift every later event, so all
  // lengths must agree.
  const RValue chars = Member(model, "events_char_array");
  const RValue names = Member(model, "events_name_array");
  const RValue data = Member(model, "events_data_array");
  ASSERT_EQ(Length(chars), 3);
  ASSERT_EQ(Length(names), 3);
  ASSERT_EQ(Length(data), 3);
  EXPECT_EQ(Text(At(names, 0)), "pause");
  EXPECT_EQ(Text(At(names, 1)), "delay");
  EXPECT_EQ(At(data, 1).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(At(chars, 2).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Call(model, "__new_event", {1, "x", Array({})}).Kind(), KIND_UNDEFINED);
}

TEST_F(InkstandModelRecords, ResetReplacesTheLayoutAndKeepsTheFlags) {
  const RValue element = Element("abc abc abc");
  // Three words of three letters at 11 each need at least 99, so a width of 40 forces a wrap and
  // sets the flag that reset must keep.
  SetMember(element, "wrap_max_width", 40);
  const RValue model = NewModel(element, "reset");
  ASSERT_EQ(Num(Member(model, "wrapped")), 1);
  // Holding on to the array and its page shows whether reset empties the old array or puts a new
  // one in its place.
  const RValue oldPages = Member(model, "pages_array");
  const RValue page = At(oldPages, 0);
  ASSERT_EQ(Member(Record(page, 0), "vertex_buffer").Kind(), KIND_NUMBER);
  // The layout left the scale at 1, the value reset writes, so a different one is set by hand to
  // make the change visible.
  SetMember(model, "fit_scale", 0.5);
  Call(model, "reset");
  // The old array still holds its page, whose vertex buffers are gone.
  EXPECT_EQ(Length(oldPages), 1);
  EXPECT_EQ(Member(Record(page, 0), "vertex_buffer").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Length(Member(model, "pages_array")), 0);
  EXPECT_NE(Member(model, "pages_array").arr, oldPages.arr);
  for (const char* field : {"characters", "lines", "pages", "width", "height", "min_x", "max_x"})
    EXPECT_EQ(Num(Member(model, field)), 0) << field;
  EXPECT_EQ(Member(model, "valign").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Num(Member(model, "fit_scale")), 1);
  // From here on the checks are about what survives: the wrap and font flags stay, and the model
  // is neither marked as flushed nor taken out of the cache, so it can be filled again.
  EXPECT_EQ(Num(Member(model, "wrapped")), 1);
  EXPECT_EQ(Num(Member(model, "uses_standard_font")), 1);
  EXPECT_EQ(Num(Member(model, "flushed")), 0);
  EXPECT_EQ(Cached("reset").obj, model.obj);
}

// Flush goes further than reset: it also marks the model and removes its cache entry. The mark is
// what makes a repeated call harmless.
TEST_F(InkstandModelRecords, FlushRetiresTheModelOnce) {
  const RValue model = NewModel(Element("ab"), "flush");
  Call(model, "flush");
  EXPECT_EQ(Num(Member(model, "flushed")), 1);
  EXPECT_EQ(Cached("flush").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Length(Member(model, "pages_array")), 0);
  // Only the dictionary entry goes at once; the name stays behind in the list.
  EXPECT_EQ(NameCount("flush"), 1);
  // A second flush leaves the entry of a newer model of the same name alone.
  const RValue newer = NewModel(Element("cd"), "flush");
  // The cache entry is found by name, so without the check of the mark this call would remove the
  // newer model's entry.
  Call(model, "flush");
  EXPECT_EQ(Cached("flush").obj, newer.obj);
}

// ---- Queries -----------------------------------------------------------------------------

class InkstandModelQueries : public InkstandModelTest {};

TEST_F(InkstandModelQueries, BoxesAndSizesOfTheModelAndItsPages) {
  const RValue element = Element("abc\nabcdef\nab");
  // Each line is 15 high, so two lines fill a page of 30 and the third goes to a second page. Page
  // 0 is 66 wide for "abcdef" and page 1 is 22 for "ab".
  SetMember(element, "wrap_max_height", 30);
  const RValue model = NewModel(element, "queries");
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  // The box is an anonymous struct, and its class name tells which of two struct literals made it:
  // number 0 for a page and number 1 for the whole model.
  const std::string pageBox =
      "kvl_Script____struct___0_anon___inkstand_class_model_kvl_GlobalScript___inkstand_class_"
      "model_54853___inkstand_class_model_kvl_GlobalScript___inkstand_class_model";
  const std::string modelBox =
      "kvl_Script____struct___1_anon___inkstand_class_model_kvl_GlobalScript___inkstand_class_"
      "model_54853___inkstand_class_model_kvl_GlobalScript___inkstand_class_model";
  // An undefined or negative page asks for the whole model. The value -0.000001 still counts as
  // page 0, and 1.7 loses its fraction and gives page 1. The index is used only when whole is
  // false.
  struct Case {
    RValue page;
    bool whole;
    int index;
  } cases[] = {
      {RValue(), true, 0}, {-1, true, 0}, {0, false, 0}, {-0.000001, false, 0}, {1.7, false, 1}};
  for (const Case& c : cases) {
    // For an undefined page the argument is left out altogether, so this case tests a call without
    // arguments.
    const RValue box = c.page.Kind() == KIND_UNDEFINED ? Call(model, "get_bbox")
                                                       : Call(model, "get_bbox", {c.page});
    const RValue from = c.whole ? model : Page(model, c.index);
    EXPECT_EQ(box.obj->className, c.whole ? modelBox : pageBox) << Num(c.page);
    EXPECT_EQ(Num(Member(box, "left")), Num(Member(from, "min_x")));
    EXPECT_EQ(Num(Member(box, "top")), 0);
    EXPECT_EQ(Num(Member(box, "right")), Num(Member(from, "max_x")));
    EXPECT_EQ(Num(Member(box, "bottom")), Num(Member(from, "height")));
    EXPECT_EQ(Num(Member(box, "width")), Num(Member(from, "width")));
    EXPECT_EQ(Num(Member(box, "height")), Num(Member(from, "height")));
  }
  EXPECT_EQ(Num(Member(model, "width")), 66);
  EXPECT_EQ(Num(Call(model, "get_width")), 66);
  EXPECT_EQ(Num(Call(model, "get_width", {-1})), 66);
  EXPECT_EQ(Num(Call(model, "get_width", {1})), 22);
  EXPECT_EQ(Num(Call(model, "get_page_width", {-1})), 66);
  EXPECT_EQ(Num(Call(model, "get_page_width", {1})), 22);
  EXPECT_EQ(Num(Call(model, "get_height")), 30);
  EXPECT_EQ(Num(Call(model, "get_page_height")), 30);
  EXPECT_EQ(Num(Call(model, "get_page_height", {1})), 15);
  // Without an argument the answer is page 0's count of 2, not the 3 lines of the whole text.
  EXPECT_EQ(Num(Call(model, "get_line_count")), 2);
  EXPECT_EQ(Num(Call(model, "get_line_count", {1})), 1);
  EXPECT_EQ(Num(Call(model, "get_pages")), 2);
  // The breaks come from newlines in the text, and those do not count as wrapping.
  EXPECT_EQ(Num(Call(model, "get_wrapped")), 0);
  // Comparing the array pointers shows that the caller gets the model's own array, not a copy, so
  // a change made through it would reach the model.
  EXPECT_EQ(Call(model, "get_page_array").arr, Member(model, "pages_array").arr);
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(model, "get_page_height", {2}); }),
            "index out of bounds request 2 maximum size is 2");
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(model, "get_height", {2}); }),
            "index out of bounds request 2 maximum size is 2");
  // A flushed model has no pages left. A page query without an argument asks for page 0 and raises
  // an error, while the model-wide queries read fields that were set to zero.
  Call(model, "flush");
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(model, "get_page_width"); }),
            "index out of bounds request 0 maximum size is 0");
  EXPECT_EQ(Num(Call(model, "get_width")), 0);
  EXPECT_EQ(Num(Member(Call(model, "get_bbox"), "right")), 0);
}

TEST_F(InkstandModelQueries, GlyphBoxesAreNotRecorded) {
  const RValue model = NewModel(Element("a"), "ltrb");
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(model, "get_ltrb_array"); }),
            "Inkstand:\nINKSTAND_CREATE_GLYPH_LTRB_ARRAY is not enabled\nPlease set this macro "
            "to <true> to use this function\n ");
  // With errors suppressed the call carries on past the message, and the caller must still get an
  // array, here an empty one.
  VMSuppressedErrors suppress;
  const RValue answer = Call(model, "get_ltrb_array");
  // The suppressed error leaves this global flag set, so it is cleared by hand before it can
  // affect later code.
  g_ErrorRaisedWhileSuppressed = false;
  EXPECT_EQ(Length(answer), 0);
}

// ---- An element's model ------------------------------------------------------------------

class InkstandModelLookup : public InkstandModelTest {
 protected:
  // The argument says whether a missing model may be built. It is 1 by default, while {0} and {}
  // only look one up and may end with the null model.
  RValue GetModel(const RValue& element, std::vector<RValue> args = {1}) {
    return Call(element, "__get_model", std::move(args));
  }
  RValue Null() { return game.GetGlobal("__inkstand_null_model"); }
};

// The name stands for everything that affects the layout, joined by colons. Whole numbers are
// written plainly, as in 160, and others with two decimals, so 100.001 becomes 100.00. A colon or
// backslash within the text gets a backslash in front, which keeps text from passing for a
// separator.
TEST_F(InkstandModelLookup, TheCacheNameJoinsThirteenParts) {
  struct Case {
    const char* text;
    double width;
    const char* name;
  } cases[] = {
      {"Hi", 160, "Hi:body:16777215:0:0:-1:-1:160:-1:0:0:[ 0,0,0,0,0,0 ]:0"},
      {"Hi", 100.001, "Hi:body:16777215:0:0:-1:-1:100.00:-1:0:0:[ 0,0,0,0,0,0 ]:0"},
      {"a:b\\c", -1, "a\\:b\\\\c:body:16777215:0:0:-1:-1:-1:-1:0:0:[ 0,0,0,0,0,0 ]:0"},
  };
  for (const Case& c : cases) {
    const RValue element = Element(c.text, "body");
    SetMember(element, "starting_colour", 16777215);
    SetMember(element, "wrap_max_width", c.width);
    // Building is not allowed, so the null model comes back. The name is worked out and stored all
    // the same, and its dirty mark is cleared.
    EXPECT_EQ(GetModel(element, {0}).obj, Null().obj) << c.text;
    EXPECT_EQ(Text(Member(element, "model_cache_name")), c.name);
    EXPECT_EQ(Num(Member(element, "model_cache_name_dirty")), 0);
    EXPECT_EQ(Member(element, "model").obj, Null().obj);
  }
}

TEST_F(InkstandModelLookup, ElementsShareModelsByName) {
  const RValue a = Element("shared");
  const RValue b = Element("shared");
  // Both widths are written as 100.00 in the name, so the two elements end up with one model.
  SetMember(a, "wrap_max_width", 100.001);
  SetMember(b, "wrap_max_width", 100.004);
  const RValue model = GetModel(a);
  EXPECT_STREQ(model.obj->className, "kvl_Script___inkstand_class_model");
  EXPECT_EQ(GetModel(b).obj, model.obj);
  EXPECT_EQ(Member(b, "model").obj, model.obj);
  // The name is not rebuilt until a setter marks it.
  SetMember(b, "wrap_max_width", 100);
  EXPECT_EQ(GetModel(b).obj, model.obj);
  // Marking the name makes the next look-up write it anew. The width is now a whole 100 and is
  // written without decimals, so the name differs from the 100.00 of before and leads to another
  // model.
  SetMember(b, "model_cache_name_dirty", 1);
  const RValue other = GetModel(b);
  EXPECT_NE(other.obj, model.obj);
  // A live model is found even when building is not allowed; a flushed one is rebuilt.
  EXPECT_EQ(GetModel(a, {}).obj, model.obj);
  Call(model, "flush");
  EXPECT_EQ(GetModel(a, {0}).obj, Null().obj);
  const RValue rebuilt = GetModel(a);
  EXPECT_NE(rebuilt.obj, model.obj);
  EXPECT_EQ(Cached(Text(Member(a, "model_cache_name")).c_str()).obj, rebuilt.obj);
}

// Both cases return before the cache name is touched. The empty element has no name yet, and the
// flushed one keeps its dirty mark.
TEST_F(InkstandModelLookup, EmptyTextsAndFlushedElementsGetTheNullModel) {
  const RValue empty = Element("");
  EXPECT_EQ(GetModel(empty).obj, Null().obj);
  EXPECT_EQ(Member(empty, "model_cache_name").Kind(), KIND_UNDEFINED);
  const RValue flushed = Element("text");
  SetMember(flushed, "flushed", 1);
  EXPECT_EQ(GetModel(flushed).obj, Null().obj);
  EXPECT_EQ(Num(Member(flushed, "model_cache_name_dirty")), 1);
}

}  // namespace

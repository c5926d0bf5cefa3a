// Drawing a text element: the once-per-frame clock and typewriter step, the blink state,
// the text shaders' uniforms for the font kinds of the model, the output size of the
// MSDF pass, and flushing and building an element.
#include "game/inkstand/inkstand_probe.h"
#include "inkstand_draw_test_util.h"

using namespace inkstand_draw_test;

namespace {

class InkstandDrawClock : public InkstandDrawTest {};

TEST_F(InkstandDrawClock, TwoDrawsInOneFrameAdvanceOnceAndBothDraw) {
  const RValue model = FakeModel(true, false);
  const RValue e = ElementWith("Twice", model);
  // The typewriter is switched on so that its updates can be counted beside the clock's.
  SetMember(e, "tw_do", 1);
  SetMember(e, "animation_time", 10);
  ClockDue(e, true);
  const double start = Now();
  Call(e, "draw", {5, 6});
  Call(e, "draw", {7, 8});
  // From 10 to 11: the second draw of the frame adds nothing, neither to the time nor to the
  // typewriter count.
  EXPECT_DOUBLE_EQ(Member(e, "animation_time").val, 11);
  EXPECT_EQ(g_typewriterUpdates, 1);
  std::vector<std::string> draws;
  // Keeps only the model's own draws and leaves out the shader calls recorded between them.
  for (const std::string& c : Calls())
    if (c.rfind("model.draw", 0) == 0) draws.push_back(c);
  EXPECT_EQ(draws,
            (std::vector<std::string>{"model.draw(5,6,element)", "model.draw(7,8,element)"}));
  // Both draws took the time.
  EXPECT_GE(Member(e, "last_drawn").val, start);
  EXPECT_LE(Member(e, "last_drawn").val, Now());
}

// A new element counts as already stepped for this frame, so its first draw changes neither the
// time nor the typewriter.
TEST_F(InkstandDrawClock, ADrawRightAfterConstructionDoesNotAdvance) {
  const RValue e = Inkstand("Fresh");
  UseModel(e, FakeModel(true, false));
  SetMember(e, "tw_do", 1);
  const double before = Member(e, "animation_time").val;
  Call(e, "draw", {0, 0});
  EXPECT_EQ(Member(e, "animation_time").val, before);
  EXPECT_EQ(g_typewriterUpdates, 0);
}

TEST_F(InkstandDrawClock, TheClockAdvancesByTicksOfFrameTimeAndWrapsWithItsSign) {
  // The time grows by speed times delta / 16666, so 33332 counts as two ticks. It wraps at 16383
  // and keeps its sign: 16382.5 + 1 gives 0.5 and -16382.5 - 1 gives -0.5, while 0.5 - 1 stays at
  // -0.5 and isn't lifted into the positive range. A delta of 0 leaves the time alone.
  const struct {
    double time, speed;
    int64_t delta;
    double expected;
  } cases[] = {
      {0, 1, 16666, 1},         {0, 1, 33332, 2},       {5, 0.5, 16666, 5.5},
      {16382.5, 1, 16666, 0.5}, {0.5, -1, 16666, -0.5}, {-16382.5, -1, 16666, -0.5},
      {-10, -2, 16666, -12},    {3, 1, 0, 3},
  };
  const RValue e = ElementWith("Clock", FakeModel(false, false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    SetMember(e, "animation_time", c.time);
    SetMember(e, "animation_tick_speed__", c.speed);
    DeltaTime = c.delta;
    ClockDue(e, true);
    Call(e, "draw", {0, 0});
    const RValue t = Member(e, "animation_time");
    EXPECT_EQ(t.Kind(), KIND_NUMBER);
    EXPECT_NEAR(t.val, c.expected, 1e-9);
  }
}

TEST_F(InkstandDrawClock, TheBlinkStateFollowsTheCycleOnEveryDraw) {
  // The text shows while (time + offset) mod (on + off) is below `on`. With 8 and 8, time 12 is in
  // the hidden half and time 16 starts a new cycle. An offset of 4 at time 4 gives 8, the first
  // hidden moment. Cycles whose sum is zero or negative give state 1.
  const struct {
    double on, off, offset, time, state;
  } cases[] = {
      {8, 8, 0, 4, 1},
      {8, 8, 0, 12, 0},
      {8, 8, 0, 16, 1},
      {8, 8, 0, 7.9, 1},
      {8, 8, 4, 4, 0},
      {2, 6, 0, 1, 1},
      {2, 6, 0, 3, 0},
      // A cycle of no length keeps the text shown instead of raising on every draw.
      {0, 0, 0, 5, 1},
      {3, -3, 0, 5, 1},
      {1, -4, 0, 5, 1},
  };
  const RValue e = ElementWith("Blink", FakeModel(true, false));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + "," + std::to_string(c.off) + " at " +
                 std::to_string(c.time));
    SetMember(e, "animation_blink_on_duration", c.on);
    SetMember(e, "animation_blink_off_duration", c.off);
    SetMember(e, "animation_blink_time_offset", c.offset);
    SetMember(e, "animation_time", c.time);
    // A value no draw produces, so a draw that left the state untouched would fail.
    SetMember(e, "animation_blink_state", -1);
    // The clock is not due here, so the state must be worked out on each draw and not only when
    // the time advances.
    ClockDue(e, false);
    EXPECT_EQ(kvtest::ErrorOf([&] { Call(e, "draw", {0, 0}); }), "");
    EXPECT_EQ(Member(e, "animation_blink_state").val, c.state);
    // The text is still drawn.
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls.back(), "model.draw(0,0,element)");
  }
}

class InkstandDrawUniforms : public InkstandDrawTest {};

// The calls of one draw of an element in default state but for the given settings.
TEST_F(InkstandDrawUniforms, AStandardModelGetsOnePassWithTheSharedUniforms) {
  // The first flag gives the model a standard font pass and the second an MSDF pass, so this one
  // gets shader 1 only.
  const RValue e = ElementWith("Plain", FakeModel(true, false));
  SetMember(e, "animation_time", 42);
  // Twenty zeros in place of the default data fields. The wave call below fills the first three,
  // which leaves the 17 zeros expected at the end.
  SetMember(e, "animation_array", Builtin("array_create", {20, 0}));
  // Colours keep red in the low byte and reach the shader as parts from 0 to 1, so 255 arrives as
  // 1,0,0 and 16711680 as 0,0,1. The alpha follows as the fourth part.
  Call(e, "blend", {255, 0.5});      // red
  Call(e, "fog", {16711680, 0.25});  // blue
  Call(e, "animation_wave", {1, 2, 3});
  ClockDue(e, false);
  Call(e, "draw", {3, 4});
  const std::string zeros17 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  // Compares the whole record, so order and extra calls matter too: the shader is reset before the
  // model draws. With no typewriter the method is 0 and none of the other typewriter uniforms are
  // sent.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "shader_set(1)",
                         "f u_fTime 42",
                         "f u_vColourBlend 1,0,0,0.5",
                         "f u_vFog 0,0,1,0.25",
                         "a u_aDataFields [1,2,3," + zeros17 + "]",
                         "a u_aBezier [0,0,0,0,0,0]",
                         "f u_fBlinkState 0",
                         "i u_iTypewriterMethod 0",
                         "shader_reset()",
                         "model.draw(3,4,element)",
                     }));
}

TEST_F(InkstandDrawUniforms, ATypewriterSendsItsGroupAndBothPassesRunStandardFirst) {
  const RValue model = FakeModel(true, true);
  const RValue e = ElementWith("Both", model);
  SetMember(e, "animation_time", 2);
  SetMember(e, "animation_array", Builtin("array_create", {20, 0}));
  SetMember(e, "tw_do", 1);
  SetMember(e, "tw_anim_smoothness", 3);
  SetMember(e, "tw_anim_dx", -4);
  SetMember(e, "tw_anim_dy", 5);
  SetMember(e, "tw_anim_xscale", 0.5);
  SetMember(e, "tw_anim_yscale", 2);
  SetMember(e, "tw_anim_rotation", 30);
  SetMember(e, "tw_anim_alpha_duration", 0.25);
  SetMember(e, "tw_window_array", Array({1, 2, 3, 4, 5, 6, 7, 8}));
  SetMember(e, "msdf_shadow_colour", 65280);  // green
  SetMember(e, "msdf_shadow_alpha", 0.75);
  SetMember(e, "msdf_shadow_xoffset", 2);
  SetMember(e, "msdf_shadow_yoffset", -3);
  SetMember(e, "msdf_border_colour", 16777215);
  SetMember(e, "msdf_border_thickness", 1.5);
  ClockDue(e, false);
  Call(e, "draw", {0, 0});
  // Uniforms that both passes send, in order. The typewriter group after the method is here
  // because tw_do is set.
  const std::vector<std::string> shared = {
      "f u_fTime 2",
      "f u_vColourBlend 1,1,1,1",
      "f u_vFog 1,1,1,0",
      "a u_aDataFields [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
      "a u_aBezier [0,0,0,0,0,0]",
      "f u_fBlinkState 1",
      "i u_iTypewriterMethod 1",
      "i u_iTypewriterCharMax 0",
      "f u_fTypewriterSmoothness 3",
      "f u_vTypewriterStartPos -4,5",
      "f u_vTypewriterStartScale 0.5,2",
      "f u_fTypewriterStartRotation 30",
      "f u_fTypewriterAlphaDuration 0.25",
      "a u_fTypewriterWindowArray [1,2,3,4,5,6,7,8]",
  };
  std::vector<std::string> expected = {"shader_set(1)"};
  expected.insert(expected.end(), shared.begin(), shared.end());
  expected.push_back("shader_reset()");
  expected.push_back("shader_set(2)");
  // The MSDF pass repeats the list with its own uniform handles, so "f u_fTime 2" is expected
  // again as "f msdf.u_fTime 2".
  for (const std::string& call : shared) {
    const size_t space = call.find(' ');
    expected.push_back(call.substr(0, space + 1) + "msdf." + call.substr(space + 1));
  }
  // The uniforms only the MSDF pass has come after the shared ones. The shadow colour carries its
  // alpha, and the border colour has three parts only. The model is drawn once, after both passes
  // have been set up.
  for (const char* call :
       {"f msdf.u_vShadowOffset 2,-3", "f msdf.u_vShadowColour 0,1,0,0.75",
        "f msdf.u_vBorderColour 1,1,1", "f msdf.u_fBorderThickness 1.5",
        "f msdf.u_vOutputSize 640,360", "shader_reset()", "model.draw(0,0,element)"})
    expected.push_back(call);
  EXPECT_EQ(Calls(), expected);
}

// A page record of a stand-in page array.
RValue& PageArray(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("test_get_page_array", self, result);
  static kvc::Var pages("test_pages");
  // Reads the pages from `self`, so this works only when it runs with the model as self, where the
  // test stores them.
  result = kvc::Get(self, pages);
  return result;
}

TEST_F(InkstandDrawUniforms, TheTypewriterMethodAndCharacterMaximumFollowTheDirection) {
  const RValue model = FakeModel(true, false);
  // Page 0 covers characters 0 to 9 and page 1 characters 10 to 29, so they hold 10 and 20.
  RValue pages = Array({kvc::NewStruct(), kvc::NewStruct()});
  SetMember(*pages[0], "start_char", 0);
  SetMember(*pages[0], "last_char", 9);
  SetMember(*pages[1], "start_char", 10);
  SetMember(*pages[1], "last_char", 29);
  SetMember(model, "test_pages", pages);
  SetMember(model, "get_page_array", kvc::Method(PageArray, nullptr));
  const RValue e = ElementWith("Typed", model);
  SetMember(e, "tw_do", 1);
  // Typing in sends the ease method itself, 4, and typing out sends it plus 15, 19. The maximum is
  // 0 when running forwards. Backwards it is the page's character count, last - start + 1: 9 - 0 +
  // 1 = 10 on page 0. Page 1.9 is cut to page 1, which gives 29 - 10 + 1 = 20.
  const struct {
    int in, backwards;
    double page;
    const char* method;
    const char* charMax;
  } cases[] = {
      {1, 0, 0, "i u_iTypewriterMethod 4", "i u_iTypewriterCharMax 0"},
      {0, 0, 0, "i u_iTypewriterMethod 19", "i u_iTypewriterCharMax 0"},
      {1, 1, 0, "i u_iTypewriterMethod 4", "i u_iTypewriterCharMax 10"},
      {0, 1, 1.9, "i u_iTypewriterMethod 19", "i u_iTypewriterCharMax 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + std::to_string(c.backwards));
    SetMember(e, "tw_in", c.in);
    SetMember(e, "tw_backwards", c.backwards);
    SetMember(e, "__page", c.page);
    // Built by hand to hold a 32-bit integer, where a plain number would be stored as a double.
    RValue ease;
    ease.kind = KIND_INT32;
    ease.v64 = 4;
    SetMember(e, "tw_anim_ease_method", ease);
    ClockDue(e, false);
    // Reading the record also empties it, so this drops whatever the setup left and the fixed
    // positions below count from this draw.
    Calls();
    Call(e, "draw", {0, 0});
    const std::vector<std::string> calls = Calls();
    // Guards the fixed positions: the shader call, six shared uniforms, then the method at 7 and
    // the maximum at 8.
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[7], c.method);
    EXPECT_EQ(calls[8], c.charMax);
  }
}

TEST_F(InkstandDrawUniforms, TheMsdfOutputSizeIsTheSurfaceTargetsOrTheWindows) {
  const RValue e = ElementWith("Sized", FakeModel(false, true));
  const struct {
    double target;
    const char* size;
  } cases[] = {{-1, "f msdf.u_vOutputSize 640,360"},
               {0, "f msdf.u_vOutputSize 100,50"},
               {7, "f msdf.u_vOutputSize 107,57"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    g_surfaceTarget = c.target;
    ClockDue(e, false);
    Call(e, "draw", {0, 0});
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "shader_set(2)");
    // The output size is the last uniform sent; only the shader reset and the model's draw follow
    // it.
    EXPECT_EQ(calls[calls.size() - 3], c.size);
  }
}

TEST_F(InkstandDrawUniforms, AFlushedElementSetsNoShaderButKeepsItsClock) {
  const RValue e = ElementWith("Gone", FakeModel(true, true));
  // Flushed before the draw, so the element resolves to the null model although a drawable one was
  // prepared. Its time still goes from 1 to 2.
  Call(e, "flush");
  SetMember(e, "animation_time", 1);
  ClockDue(e, true);
  EXPECT_EQ(Call(e, "draw", {0, 0}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(Member(e, "animation_time").val, 2);
  EXPECT_EQ(Member(e, "model").obj, game.GetGlobal("__inkstand_null_model").obj);
}

// The probe hears of each draw call with the element's text and position.
std::vector<std::string> g_probed;
void Probe(const char* text, double x, double y) {
  g_probed.push_back(std::string(text) + "@" + Number(x) + "," + Number(y));
}

TEST_F(InkstandDrawUniforms, EveryDrawCallIsReportedToTheProbe) {
  // The probe gets the text as written, tags included, and also hears of the draw made after the
  // flush.
  const RValue e = ElementWith("Seen [c_red]here", FakeModel(true, false));
  g_probed.clear();
  g_InkstandDrawProbe = Probe;
  Call(e, "draw", {16, 24.5});
  Call(e, "draw", {1, 2});
  Call(e, "flush");
  Call(e, "draw", {3, 4});
  // The hook is global, so it is taken out again before another test draws.
  g_InkstandDrawProbe = nullptr;
  EXPECT_EQ(g_probed, (std::vector<std::string>{"Seen [c_red]here@16,24.5", "Seen [c_red]here@1,2",
                                                "Seen [c_red]here@3,4"}));
}

class InkstandDrawFlush : public InkstandDrawTest {
 protected:
  // Position in the cache list, or -1 when the element isn't in it.
  int InList(const RValue& element) {
    return int(
        Builtin("ds_list_find_index", {game.GetGlobal("__inkstand_ecache_list"), element}).val);
  }
  // Looks up the name and not the element, so it is also true when another element now holds the
  // same name.
  bool InDict(const RValue& element) {
    return Builtin("ds_map_exists",
                   {game.GetGlobal("__inkstand_ecache_dict"), Member(element, "cache_name")})
               .val > 0.5;
  }
};

TEST_F(InkstandDrawFlush, FlushTakesTheElementOutOfTheCacheOnce) {
  const RValue e = Inkstand("Flushed");
  ASSERT_GE(InList(e), 0);
  ASSERT_TRUE(InDict(e));
  EXPECT_EQ(Call(e, "flush").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(InList(e), -1);
  EXPECT_FALSE(InDict(e));
  EXPECT_EQ(Member(e, "flushed").val, 1);
  // The name is free again, so asking for the same text makes a new element. The next request then
  // finds that one in the cache.
  EXPECT_NE(Inkstand("Flushed").obj, e.obj);
  // Flushing again leaves the new holder of the name alone.
  const RValue fresh = Inkstand("Flushed");
  // The old element has the same cache name as the new one, so a second flush that worked by name
  // alone would remove the wrong entry.
  EXPECT_EQ(Call(e, "flush").Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(InDict(fresh));
  EXPECT_GE(InList(fresh), 0);
}

TEST_F(InkstandDrawFlush, FlushOfAnElementTheExpiryDroppedStillForgetsIt) {
  const RValue e = Inkstand("Dropped");
  // Takes the element off the list by hand but leaves its name in the dictionary, the state an
  // expired element is in.
  Builtin("ds_list_delete", {game.GetGlobal("__inkstand_ecache_list"), InList(e)});
  const double size = Builtin("ds_list_size", {game.GetGlobal("__inkstand_ecache_list")}).val;
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(e, "flush"); }), "");
  EXPECT_FALSE(InDict(e));
  EXPECT_EQ(Member(e, "flushed").val, 1);
  // The element had no position left in the list, so the flush must not remove some other entry in
  // its place.
  EXPECT_EQ(Builtin("ds_list_size", {game.GetGlobal("__inkstand_ecache_list")}).val, size);
}

TEST_F(InkstandDrawFlush, FlushingOneOfTwoSharersLeavesTheOtherDrawing) {
  const RValue model = FakeModel(true, false);
  const RValue a = ElementWith("Shared", model);
  // The second argument makes this a separate element with the same text, and both are given one
  // model.
  const RValue b = Inkstand("Shared", "other");
  UseModel(b, model);
  Call(a, "flush");
  Calls();
  Call(b, "draw", {1, 1});
  EXPECT_EQ(Calls().back(), "model.draw(1,1,element)");
  EXPECT_EQ(Member(b, "model").obj, model.obj);
}

TEST_F(InkstandDrawFlush, BuildStoresTheFreezeValueAndResolvesTheModel) {
  const RValue model = FakeModel(true, false);
  // The value is stored just as passed, so a missing argument becomes undefined and a text stays a
  // text. The expected value is compared for numbers only.
  const struct {
    std::vector<RValue> args;
    int kind;
    double value;
  } cases[] = {{{1}, KIND_NUMBER, 1}, {{}, KIND_UNDEFINED, 0}, {{"yes"}, KIND_STRING, 0}};
  for (const auto& c : cases) {
    const RValue e = ElementWith("Built", model);
    // Giving the element a model doesn't resolve it yet; the member stays undefined until the
    // build.
    EXPECT_EQ(Member(e, "model").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Call(e, "build", c.args).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Member(e, "freeze").Kind(), c.kind);
    if (c.kind == KIND_NUMBER) {
      EXPECT_EQ(Member(e, "freeze").val, c.value);
    }
    EXPECT_EQ(Member(e, "model").obj, model.obj);
    // Frees the cached name, so the next case starts with a new element whose model is not
    // resolved yet.
    Call(e, "flush");
  }
  // A flushed element stores the value and gets the null model.
  const RValue gone = Inkstand("Built");
  Call(gone, "flush");
  Call(gone, "build", {1});
  EXPECT_EQ(Member(gone, "freeze").val, 1);
  EXPECT_EQ(Member(gone, "model").obj, game.GetGlobal("__inkstand_null_model").obj);
}

}  // namespace

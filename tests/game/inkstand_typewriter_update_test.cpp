// The typewriter's step: the head moving by the frame's share of the speed up to the page
// end, skipping, the event walk with its stops, visits and dispatch, delays and their new
// window, the tails, typing sounds and the per-step function.
#include <cmath>

#include "inkstand_typewriter_test_util.h"

namespace {

using namespace inkstand_typewriter_test;

class InkstandTypewriterUpdate : public InkstandTypewriterTest {
 protected:
  // A text typing in at `speed` from its start, smoothness 0.
  RValue TypingIn(const char* text, double speed = 1) {
    const RValue e = Typed(text);
    Call(e, "typewriter_in", {speed, 0});
    return e;
  }
  // Lets the event walk resume from a given position and event.
  void Resume(const RValue& e, double head, double charPrevious, double eventPrevious) {
    SetWindows(e, {head, head, 0, 0, 0, 0, 0, 0});
    SetMember(e, "tw_window", 0);
    SetMember(e, "tw_event_char_previous", charPrevious);
    SetMember(e, "tw_event_previous", eventPrevious);
  }
};

TEST_F(InkstandTypewriterUpdate, TheHeadMovesByTheFramesShareOfTheSpeedUpToThePageEnd) {
  const struct {
    int64_t delta;
    double speed, inlineSpeed, head;
    bool in;
    double expected;
  } cases[] = {
      {16666, 1, 1, 0, true, 1},
      {33333, 1, 1, 0, true, 33333.0 / 16666},
      {16666, 3, 1, 2.5, true, 5.5},
      {16666, 2, 0.5, 4, true, 5},
      {8333, 1, 1, 0, true, 0.5},
      {16666, 1, 1, 10.5, true, 11},  // "ABCDEFGHIJ" ends at 9 + 2
      {16666, 50, 1, 0, true, 11},
      // Typing out moves the head alike.
      {16666, 1, 1, 0, false, 1},
      {33333, 3, 1, 4, false, 4 + 3 * 33333.0 / 16666},
      {16666, 50, 1, 0, false, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.delta) + " at " + std::to_string(c.head));
    const RValue e = Typed("ABCDEFGHIJ");
    Call(e, c.in ? "typewriter_in" : "typewriter_out", {c.speed, 0});
    SetMember(e, "tw_inline_speed", c.inlineSpeed);
    SetWindows(e, {c.head, c.head, 0, 0, 0, 0, 0, 0});
    DeltaTime = c.delta;
    Update(e);
    EXPECT_NEAR(Head(e), c.expected, 1e-9);
    // The tail follows by the base speed, never past its head.
    EXPECT_NEAR(Windows(e)[1], c.expected, 1e-9);
  }
}

TEST_F(InkstandTypewriterUpdate, AnElementThatIsOffOrHasNoPagesIsLeftAlone) {
  const RValue off = Typed("ABC");
  Update(off);
  EXPECT_EQ(Windows(off), std::vector<double>(8, 0));
  // A flushed element's null model has no pages.
  const RValue flushed = TypingIn("DEF");
  Call(flushed, "flush");
  Update(flushed);
  EXPECT_EQ(Windows(flushed), std::vector<double>(8, 0));
}

TEST_F(InkstandTypewriterUpdate, SkippingRunsToThePageEndFiringTheEventsWithoutTheirHolds) {
  AddEvent("mark", Receiving());
  const RValue e = TypingIn("AB[mark,1]CD[pause]EF[delay,500]GH[mark,2]IJ");
  Call(e, "typewriter_sound_per_char", {7, 1, 1});
  Call(e, "typewriter_function", {Receiving()});
  SetWindows(e, {3, 1, 0, -4, 6, 2, 0, 0});
  Call(e, "typewriter_skip");
  Update(e);
  EXPECT_EQ(Windows(e), (std::vector<double>{11, 11, 0, 0, 6, 6, 0, 0}));
  EXPECT_EQ(Member(e, "tw_paused").val, 0);
  EXPECT_EQ(Member(e, "tw_delay_paused").val, 0);
  EXPECT_EQ(Member(e, "tw_event_previous").val, 3);
  EXPECT_EQ(Member(e, "tw_event_char_previous").val, 11);
  // The page end is reached at once, so no typing sound; the step function still runs.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"receiver(object,[\"1\"],2)", "receiver(object,[\"2\"],8)",
                                      "receiver(object,10)"}));
}

TEST_F(InkstandTypewriterUpdate, APauseStopsTheHeadExactlyOnItsEvent) {
  const RValue e = TypingIn("ABCDEFGHIJKL[pause]MNOPQRST", 3);
  Call(e, "typewriter_function", {Receiving()});
  Resume(e, 10.5, 11, -1);
  Update(e);
  EXPECT_EQ(Head(e), 12);
  EXPECT_EQ(Member(e, "tw_paused").val, 1);
  EXPECT_EQ(Member(e, "tw_event_char_previous").val, 12);
  EXPECT_EQ(Member(e, "tw_event_previous").val, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"receiver(object,11)"});
  // Paused, the head stands and nothing more is called.
  Update(e);
  EXPECT_EQ(Head(e), 12);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(InkstandTypewriterUpdate, ADelayHoldsTheHeadUntilItsEndThenANewWindowBegins) {
  const RValue e = Typed("ABC[delay,1000]DEFGH");
  Call(e, "typewriter_in", {1, 2});
  for (int i = 0; i < 4; ++i) Update(e);
  EXPECT_EQ(Head(e), 3);
  EXPECT_EQ(Member(e, "tw_delay_paused").val, 1);
  EXPECT_EQ(Member(e, "tw_delay_end").val, 2000);
  for (double now : {1500.0, 2000.0}) {
    g_nowMs = now;
    Update(e);
    EXPECT_EQ(Head(e), 3) << now;
    EXPECT_EQ(Member(e, "tw_window").val, 0);
  }
  g_nowMs = 2001;
  Update(e);
  EXPECT_EQ(Member(e, "tw_delay_paused").val, 0);
  EXPECT_EQ(Member(e, "tw_window").val, 2);
  // The new window began at 3 with its tail 2 behind, then moved on by 1.
  const std::vector<double> w = Windows(e);
  EXPECT_EQ(w[2], 4);
  EXPECT_EQ(w[3], 2);
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(Member(e, "tw_event_char_previous").val, 4);
}

TEST_F(InkstandTypewriterUpdate, TheEventsBuiltInToTheTypewriter) {
  const struct {
    const char* text;
    const char* field;
    double expected;
  } cases[] = {
      {"A[speed,2.5]BC", "tw_inline_speed", 2.5},
      {"A[speed]BC", "tw_inline_speed", 0.75},  // no parameter: unchanged
      {"A[/speed]BC", "tw_inline_speed", 1},
      {"A[delay]BC", "tw_delay_end", 1000 + 450},
      {"A[delay,20]BC", "tw_delay_end", 1000 + 20},
      {"A[pause]BC", "tw_paused", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RValue e = TypingIn(c.text, 5);
    SetMember(e, "tw_inline_speed", 0.75);
    Update(e);
    EXPECT_EQ(Member(e, c.field).val, c.expected);
  }
  // A sound of the text plays at priority 1, once.
  const RValue e = TypingIn("ABCDEF", 5);
  const RValue model = Member(e, "model");
  Builtin("array_push", {Member(model, "events_char_array"), 2});
  Builtin("array_push", {Member(model, "events_name_array"), "__inkstand_audio_playback__"});
  Builtin("array_push", {Member(model, "events_data_array"), Array({7})});
  Update(e);
  EXPECT_EQ(Calls(), std::vector<std::string>{"play(7,1,0)"});
}

TEST_F(InkstandTypewriterUpdate, EventsAtOnePositionFireInIndexOrderAndOnlyOnce) {
  AddEvent("mark", Receiving());
  // A name whose value is neither a method nor a script calls nothing.
  Builtin("ds_map_set", {game.GetGlobal("__inkstand_typewriter_events"), "quiet", "nothing"});
  const RValue e = TypingIn("AB[mark,1][mark,2][quiet]CD[mark,3]", 3);
  Update(e);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"receiver(object,[\"1\"],2)", "receiver(object,[\"2\"],2)"}));
  // The walk went on past the event that calls nothing, which still counts as fired.
  EXPECT_EQ(Member(e, "tw_event_previous").val, 2);
  Update(e);
  EXPECT_EQ(Calls(), std::vector<std::string>{"receiver(object,[\"3\"],4)"});
  // Walked again from the start, the fired events are passed over.
  Resume(e, 0, -1, -1);
  Update(e);
  Update(e);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Head(e), 5);
}

TEST_F(InkstandTypewriterUpdate, TailsCatchUpWhilePausedAndTypingOutCallsNothing) {
  const RValue e = TypingIn("ABCDEFGH", 2);
  SetWindows(e, {5, 1, 3, 0, 0, -2, 7, 7});
  Call(e, "typewriter_pause");
  Update(e);
  EXPECT_EQ(Windows(e), (std::vector<double>{5, 3, 3, 2, 0, 0, 7, 7}));
  Update(e);
  EXPECT_EQ(Windows(e), (std::vector<double>{5, 5, 3, 3, 0, 0, 7, 7}));

  AddEvent("mark", Receiving());
  const RValue out = Typed("AB[mark]CD[pause]EF");
  Call(out, "typewriter_sound_per_char", {7, 1, 1});
  Call(out, "typewriter_function", {Receiving()});
  Call(out, "typewriter_out", {2, 0});
  for (int i = 0; i < 3; ++i) Update(out);
  EXPECT_EQ(Head(out), 6);
  EXPECT_EQ(Member(out, "tw_paused").val, 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(InkstandTypewriterUpdate, TheStepReachingThePageEndCallsTheFunctionWithoutASound) {
  const RValue e = TypingIn("ABC");
  Call(e, "typewriter_sound_per_char", {7, 1, 1});
  Call(e, "typewriter_function", {Receiving()});
  Resume(e, 2, 2, -1);
  Update(e);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"play(7,0,0)", "pitch(500,1)", "receiver(object,2)"}));
  Update(e);  // to 4, the page end
  EXPECT_EQ(Calls(), std::vector<std::string>{"receiver(object,3)"});
  Update(e);  // standing at the end: nothing
  EXPECT_TRUE(Calls().empty());
}

TEST_F(InkstandTypewriterUpdate, ASoundWaitsForTheLastOneLessTheOverlap) {
  const RValue e = TypingIn("ABCDEFGHIJKLMNOP");
  Call(e, "typewriter_sound", {Array({7, 8, 9}), 100, 0.5, 1.5});
  game.SetGlobal("__inkstand_lcg", 12345);
  // What the library's generator gives next: the pick, then the pitch.
  double lcg = 12345;
  auto next = [&] {
    lcg = std::fmod(48271.0 * lcg, 2147483647.0);
    return lcg / 2147483648.0;
  };
  const double pick = next(), pitch = next();
  Update(e);
  char expected[2][64];
  std::snprintf(expected[0], sizeof(expected[0]), "play(%d,0,0)", 7 + int(std::floor(pick * 3)));
  std::snprintf(expected[1], sizeof(expected[1]), "pitch(500,%.9g)", 0.5 + pitch);
  EXPECT_EQ(Calls(), (std::vector<std::string>{expected[0], expected[1]}));
  EXPECT_EQ(Member(e, "tw_sound_finish_time").val, 1400);
  g_nowMs = 1399;
  Update(e);
  EXPECT_TRUE(Calls().empty());
  g_nowMs = 1400;
  Update(e);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Member(e, "tw_sound_finish_time").val, 1800);
  // Per character, every step that reaches a new character sounds.
  Call(e, "typewriter_sound_per_char", {7, 1, 1});
  Update(e);
  Update(e);
  EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(InkstandTypewriterUpdate, APauseAndARunningDelaySurviveARestart) {
  const RValue paused = TypingIn("ABCDEF");
  Update(paused);
  Call(paused, "typewriter_pause");
  Call(paused, "typewriter_reset");
  Update(paused);
  EXPECT_EQ(Head(paused), 0);
  Call(paused, "typewriter_unpause");
  Update(paused);
  EXPECT_EQ(Head(paused), 1);

  const RValue delayed = TypingIn("ABC[delay,4000]DEF");
  for (int i = 0; i < 5; ++i) Update(delayed);
  ASSERT_EQ(Member(delayed, "tw_delay_end").val, 5000);
  Call(delayed, "typewriter_reset");
  g_nowMs = 3000;
  Update(delayed);
  EXPECT_EQ(Head(delayed), 0);
  g_nowMs = 5001;
  Update(delayed);
  EXPECT_EQ(Head(delayed), 1);
  EXPECT_EQ(Member(delayed, "tw_window").val, 2);
}

TEST_F(InkstandTypewriterUpdate,
       EventFunctionsRunForTheDrawnObjectAndTheStepFunctionForTheElement) {
  AddEvent("mark", Receiving());
  const RValue e = TypingIn("AB[mark,x,y]CD");
  Call(e, "typewriter_function", {Receiving()});
  for (int i = 0; i < 3; ++i) Update(e);
  ASSERT_EQ(g_received.size(), 4u);
  const auto& [eventSelf, eventArgs] = g_received[2];
  EXPECT_EQ(eventSelf, other_.obj);
  ASSERT_EQ(eventArgs.size(), 3u);
  EXPECT_EQ(eventArgs[0].obj, other_.obj);
  EXPECT_EQ(Number(eventArgs[1]), "[\"x\",\"y\"]");
  EXPECT_EQ(eventArgs[2].val, 2);
  const auto& [stepSelf, stepArgs] = g_received[3];
  EXPECT_EQ(stepSelf, e.obj);
  ASSERT_EQ(stepArgs.size(), 2u);
  EXPECT_EQ(stepArgs[0].obj, e.obj);
  EXPECT_EQ(stepArgs[1].val, 2);

  // Scripts are run by index, with the same arguments: the library's trace writes them.
  game.Call(kvl_Script_inkstand_typewriter_add_event, "note", ScriptIndex("__inkstand_trace"));
  const RValue s = TypingIn("A[note,z]B", 2);
  game.ClearLines();
  Update(s);
  const std::vector<std::string> lines = game.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "[ \"z\" ]1");
}

}  // namespace

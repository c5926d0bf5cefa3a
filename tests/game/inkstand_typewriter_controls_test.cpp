// The typewriter's controls and when they restart it, its state queries, and the restart
// for the current page.
#include "inkstand_typewriter_test_util.h"

namespace {

using namespace inkstand_typewriter_test;

class InkstandTypewriterControls : public InkstandTypewriterTest {
 protected:
  // True when the element's window array was made anew since `before` was taken: the
  // mark of a restart.
  bool Restarted(const RValue& e, const RValue& before) {
    // Compares array identity, not contents, so a restart that writes equal numbers still counts.
    // The caller's `before` keeps a reference to the old array, so the new one cannot take over
    // its address.
    return Member(e, "tw_window_array").ptr != before.ptr;
  }
};

TEST_F(InkstandTypewriterControls, EveryControlReturnsTheElementAndStoresItsArguments) {
  const RValue U;
  // Each row checks just the fields it lists. A speed of 99 leaves tw_skip at 0 and 100 sets it,
  // in both directions. A missing or undefined third argument of typewriter_out is stored as 0,
  // whereas missing arguments of typewriter_ease and typewriter_function are stored as undefined.
  const struct {
    const char* control;
    std::vector<RValue> args;
    std::vector<std::pair<const char*, RValue>> fields;
  } cases[] = {
      {"typewriter_in",
       {2, 3},
       {{"tw_do", 1},
        {"tw_in", 1},
        {"tw_backwards", 0},
        {"tw_anim_speed", 2},
        {"tw_anim_smoothness", 3},
        {"tw_skip", 0}}},
      {"typewriter_in", {99, 0}, {{"tw_skip", 0}}},
      {"typewriter_in", {100, 0}, {{"tw_skip", 1}}},
      {"typewriter_out", {100, 1}, {{"tw_in", 0}, {"tw_skip", 1}, {"tw_backwards", 0}}},
      {"typewriter_out", {1, 0}, {{"tw_backwards", 0}}},
      {"typewriter_out", {1, 0, U}, {{"tw_backwards", 0}}},
      {"typewriter_out", {1, 0, 1}, {{"tw_backwards", 1}}},
      {"typewriter_skip", {}, {{"tw_skip", 1}}},
      {"typewriter_sound",
       {Array({4, 5}), 50, 0.9, 1.1},
       {{"tw_sound_overlap", 50},
        {"tw_sound_pitch_min", 0.9},
        {"tw_sound_pitch_max", 1.1},
        {"tw_sound_per_char", 0}}},
      {"typewriter_sound_per_char",
       {4, 0.8, 1.2},
       {{"tw_sound_overlap", 0},
        {"tw_sound_pitch_min", 0.8},
        {"tw_sound_pitch_max", 1.2},
        {"tw_sound_per_char", 1}}},
      {"typewriter_function", {}, {{"tw_function", U}}},
      {"typewriter_function", {7}, {{"tw_function", 7}}},
      {"typewriter_pause", {}, {{"tw_paused", 1}}},
      {"typewriter_unpause", {}, {{"tw_paused", 0}}},
      {"typewriter_ease",
       {3, 1, 2, 0.5, 0.25, 45, 2},
       {{"tw_anim_ease_method", 3},
        {"tw_anim_dx", 1},
        {"tw_anim_dy", 2},
        {"tw_anim_xscale", 0.5},
        {"tw_anim_yscale", 0.25},
        {"tw_anim_rotation", 45},
        {"tw_anim_alpha_duration", 2}}},
      {"typewriter_ease", {3}, {{"tw_anim_dx", U}, {"tw_anim_alpha_duration", U}}},
      {"typewriter_reset", {}, {{"tw_do", 0}}},
      {"typewriter_off", {}, {{"tw_do", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " with " + std::to_string(c.args.size()));
    // A new element per row keeps one row's fields out of the next: the row for
    // typewriter_sound_per_char expects an overlap of 0 although the row before it stored 50.
    const RValue e = Typed("ABCDEF");
    // The control gives back the same element, so calls can be chained.
    EXPECT_EQ(Call(e, c.control, c.args).obj, e.obj);
    for (const auto& [field, value] : c.fields) {
      const RValue got = Member(e, field);
      // An undefined field has no number to compare, so its kind is checked instead.
      if (value.Kind() == KIND_UNDEFINED)
        EXPECT_EQ(got.Kind(), KIND_UNDEFINED) << field;
      else
        EXPECT_EQ(RValue_ToReal(&got), value.val) << field;
    }
  }
}

TEST_F(InkstandTypewriterControls, SoundsAreKeptAsAnArray) {
  const RValue e = Typed("ABC");
  Call(e, "typewriter_sound", {9, 50, 0.9, 1.1});
  // A single sound is wrapped in an array of one entry.
  EXPECT_EQ(Numbers(Member(e, "tw_sound_array")), std::vector<double>{9});
  const RValue sounds = Array({4, 5});
  Call(e, "typewriter_sound", {sounds, 50, 0.9, 1.1});
  // An array handed in is kept itself, not copied, so the element shares it with the caller.
  EXPECT_EQ(Member(e, "tw_sound_array").ptr, sounds.ptr);
  // Per character, the overlap set before stays.
  Call(e, "typewriter_sound_per_char", {6, 1, 1});
  EXPECT_EQ(Numbers(Member(e, "tw_sound_array")), std::vector<double>{6});
  EXPECT_EQ(Member(e, "tw_sound_overlap").val, 50);
}

TEST_F(InkstandTypewriterControls, TheDirectionControlsRestartOnlyWhenTheModeChanges) {
  // What counts is the change of mode, not the call: in after in keeps the windows, in after out
  // replaces them, and off restarts just when the typewriter was on. typewriter_reset restarts
  // from off as well as from in.
  const struct {
    const char* first;  // undefined: from off
    const char* second;
    bool restarts;
  } cases[] = {
      {nullptr, "typewriter_in", true},          {nullptr, "typewriter_out", true},
      {"typewriter_in", "typewriter_in", false}, {"typewriter_out", "typewriter_in", true},
      {"typewriter_in", "typewriter_out", true}, {"typewriter_out", "typewriter_out", false},
      {"typewriter_in", "typewriter_off", true}, {nullptr, "typewriter_off", false},
      {nullptr, "typewriter_reset", true},       {"typewriter_in", "typewriter_reset", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first ? c.first : "off") + " then " + c.second);
    const RValue e = Typed("ABCDEF");
    // Both calls pass a smoothness, because a restart subtracts it from the page start and raises
    // when it is undefined.
    if (c.first) Call(e, c.first, {1, 0});
    const RValue before = Member(e, "tw_window_array");
    Call(e, c.second, {3, 4});
    EXPECT_EQ(Restarted(e, before), c.restarts);
  }
  // Typing in again keeps the reveal where it is, at the new speed and smoothness.
  const RValue e = Typed("ABCDEF");
  Call(e, "typewriter_in", {2, 0});
  // One update at speed 2 takes the head from 0 to 2. The second typewriter_in stores its new
  // speed and smoothness but leaves the head there; a restart would have put it back to 0.
  Update(e);
  Call(e, "typewriter_in", {3, 4});
  EXPECT_EQ(Head(e), 2);
  EXPECT_EQ(Member(e, "tw_anim_speed").val, 3);
  EXPECT_EQ(Member(e, "tw_anim_smoothness").val, 4);
  // The skip of a fast start outlasts the restart it follows.
  Call(e, "typewriter_out", {150, 0});
  EXPECT_EQ(Member(e, "tw_skip").val, 1);
  // After construction and the default template no restart has run.
  const RValue fresh = Typed("GHI");
  EXPECT_EQ(Member(fresh, "tw_do").val, 0);
  EXPECT_EQ(Windows(fresh), std::vector<double>(8, 0));
}

TEST_F(InkstandTypewriterControls, UnpausingBeginsTheNextWindowAtTheHead) {
  const RValue e = Typed("ABCDEFGHIJKLMNOP");
  Call(e, "typewriter_in", {1, 3});
  // The eight numbers are four pairs of head and tail, and tw_window is the index of the current
  // pair's head. With 6 as the window, the head is 12.5 and the tail 11.
  SetWindows(e, {1, 2, 3, 4, 5, 6, 12.5, 11});
  SetMember(e, "tw_window", 6);
  // Not paused: only the flag is written.
  Call(e, "typewriter_unpause");
  EXPECT_EQ(Windows(e), (std::vector<double>{1, 2, 3, 4, 5, 6, 12.5, 11}));
  EXPECT_EQ(Member(e, "tw_window").val, 6);
  Call(e, "typewriter_pause");
  EXPECT_EQ(Member(e, "tw_paused").val, 1);
  // The window moves on by one pair and wraps round the eight entries: 6 + 2 becomes 0. The new
  // pair starts with the old head, 12.5, and a tail behind it by the smoothness, 12.5 - 3 = 9.5.
  // The other six entries keep their values, among them the pair just left.
  Call(e, "typewriter_unpause");
  EXPECT_EQ(Member(e, "tw_window").val, 0);
  EXPECT_EQ(Windows(e), (std::vector<double>{12.5, 9.5, 3, 4, 5, 6, 12.5, 11}));
  EXPECT_EQ(Member(e, "tw_paused").val, 0);
  // A pause outlasts the controls that start the typewriter.
  Call(e, "typewriter_pause");
  // Both calls change the mode and so restart the typewriter, yet neither clears the pause flag.
  Call(e, "typewriter_out", {1, 0});
  Call(e, "typewriter_in", {1, 0});
  EXPECT_EQ(Member(e, "tw_paused").val, 1);
}

class InkstandTypewriterQueries : public InkstandTypewriterTest {};

TEST_F(InkstandTypewriterQueries, TheStateIsTheShareOfThePageRevealedOrHidden) {
  // A page from 10 to 29: the range 10 to 31.
  const struct {
    // The state is (head - start) / (last + 2 - start), held between 0 and 1, and typing out adds
    // 1. A head of 20.5 gives 10.5 / 21 = 0.5, or 1.5 when typing out. The position is the head as
    // it stands, even outside the page (40 or 3), and 0 while typing out.
    bool in;
    double head, state, pos;
  } cases[] = {
      {true, 20.5, 0.5, 20.5}, {false, 20.5, 1.5, 0}, {true, 31, 1, 31},
      {true, 40, 1, 40},       {false, 40, 2, 0},     {true, 10, 0, 10},
      {true, 3, 0, 3},         {false, 3, 1, 0},      {true, 13, 3.0 / 21, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " at " + std::to_string(c.head));
    const RValue e = Typed("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    Call(e, c.in ? "typewriter_in" : "typewriter_out", {1, 0});
    // The page is a struct held by the model, so the members set through this value are the ones
    // the query reads.
    const RValue page = *Array_Entry(Call(Member(e, "model"), "get_page_array").arr, 0);
    SetMember(page, "start_char", 10);
    SetMember(page, "last_char", 29);
    // The head sits in the third pair and tw_window points at it. All other entries, the pair's
    // own tail included, are 0, so a query that read the first pair or the tail would give another
    // result.
    SetWindows(e, {0, 0, 0, 0, c.head, 0, 0, 0});
    SetMember(e, "tw_window", 4);
    EXPECT_NEAR(Call(e, "get_typewriter_state").val, c.state, 1e-12);
    EXPECT_EQ(Call(e, "get_typewriter_pos").val, c.pos);
  }
}

TEST_F(InkstandTypewriterQueries, NothingToTypeReadsAsRevealed) {
  // Off: 1 and position 0 whatever the windows hold.
  const RValue off = Typed("ABC");
  SetWindows(off, {2, 2, 2, 2, 2, 2, 2, 2});
  EXPECT_EQ(Call(off, "get_typewriter_state").val, 1);
  EXPECT_EQ(Call(off, "get_typewriter_pos").val, 0);
  // A flushed element has no pages.
  const RValue flushed = Typed("DEF");
  Call(flushed, "typewriter_in", {1, 0});
  // The flush comes after the control, which has switched typing in on; the state of 1 therefore
  // comes from the missing pages and not from the typewriter being off.
  Call(flushed, "flush");
  EXPECT_EQ(Call(flushed, "get_typewriter_state").val, 1);
  // A page of one character.
  const RValue single = Typed("G");
  // No update has run and the head is still at the start, yet a page whose first and last
  // character are the same counts as fully revealed.
  Call(single, "typewriter_in", {1, 0});
  EXPECT_EQ(Call(single, "get_typewriter_state").val, 1);
  // A pause of the text reads as paused, also once the typewriter is off.
  const RValue paused = Typed("A[pause]BC");
  // A speed of 5 would pass the end of the text in one update, so the update runs into the pause
  // after the first character. Switching the typewriter off does not clear the flag.
  Call(paused, "typewriter_in", {5, 0});
  Update(paused);
  Call(paused, "typewriter_off");
  EXPECT_EQ(Call(paused, "get_typewriter_paused").val, 1);
}

TEST_F(InkstandTypewriterQueries, AStateQueryBuildsAModelThatLeftTheCache) {
  const RValue e = Typed("ABCDEFGH");
  Call(e, "typewriter_in", {1, 0});
  const RValue first = Member(e, "model");
  // Flushes the model, not the element. The element may then build a new model, whereas a flushed
  // element has no pages to offer.
  Call(first, "flush");
  SetWindows(e, {4.5, 4.5, 0, 0, 0, 0, 0, 0});  // of 0 to 7 + 2
  // The eight characters run from 0 to 7, so the state is 4.5 / 9 = 0.5, computed from the rebuilt
  // model.
  EXPECT_NEAR(Call(e, "get_typewriter_state").val, 0.5, 1e-12);
  EXPECT_NE(Member(e, "model").obj, first.obj);
}

class InkstandTypewriterRefresh : public InkstandTypewriterTest {};

TEST_F(InkstandTypewriterRefresh, TheWindowsOpenAtThePageStartAndTheEventsRearmWhileTypingIn) {
  // A restart puts the page start in entry 0 and start minus smoothness in the other seven. In the
  // last row that is 20 and then 20 - 1 = 19, with tw_window left at 4. While typing in, the
  // previous event and character become one less than the page's first ones, 2 - 1 = 1 and 20 - 1
  // = 19; while typing out they keep the 4 and 9 set below.
  const struct {
    bool in;
    double start, startEvent, smoothness, window;
    std::vector<double> windows;
    double eventPrevious, charPrevious;
  } cases[] = {
      {true, 0, 0, 3, 0, {0, -3, -3, -3, -3, -3, -3, -3}, -1, -1},
      {false, 0, 0, 3, 0, {0, -3, -3, -3, -3, -3, -3, -3}, 4, 9},
      {true, 120, 7, 0, 0, std::vector<double>(8, 120), 6, 119},
      {true, 20, 2, 1, 4, {20, 19, 19, 19, 19, 19, 19, 19}, 1, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " from " + std::to_string(c.start));
    const RValue e = Typed("ABCDEFGH");
    // Switching typing in on first builds the model, so there is a page to change. The fields are
    // then written directly, because going through the controls could restart the typewriter
    // before the call under test.
    Call(e, "typewriter_in", {1, 0});
    const RValue page = *Array_Entry(Call(Member(e, "model"), "get_page_array").arr, 0);
    SetMember(page, "start_char", c.start);
    SetMember(page, "start_event", c.startEvent);
    SetMember(e, "tw_in", c.in ? 1 : 0);
    SetMember(e, "tw_anim_smoothness", c.smoothness);
    SetMember(e, "tw_window", c.window);
    SetMember(e, "tw_skip", 1);
    // The marks 4 and 9 differ from what the typing-in rows expect, so a restart that failed to
    // rearm the events would show.
    SetMember(e, "tw_event_previous", 4);
    SetMember(e, "tw_event_char_previous", 9);
    const RValue visited = Member(e, "tw_event_visited_struct");
    // An entry in the visited events lets the checks tell an emptied record from one that was
    // kept.
    Builtin("variable_struct_set", {visited, "0", 1});
    // Holds the old array itself, while the next line copies its numbers. Comparing the two after
    // the restart shows that the restart made a new array instead of writing into this one.
    const RValue oldWindows = Member(e, "tw_window_array");
    const std::vector<double> oldValues = Windows(e);
    Call(e, "typewriter_reset");
    EXPECT_EQ(Windows(e), c.windows);
    EXPECT_EQ(Member(e, "tw_window").val, c.window);
    EXPECT_EQ(Member(e, "tw_skip").val, 0);
    EXPECT_EQ(Member(e, "tw_event_previous").val, c.eventPrevious);
    EXPECT_EQ(Member(e, "tw_event_char_previous").val, c.charPrevious);
    const RValue now = Member(e, "tw_event_visited_struct");
    if (c.in) {
      EXPECT_NE(now.obj, visited.obj);
      EXPECT_EQ(Builtin("variable_struct_names_count", {now}).val, 0);
      // The restart makes its empty struct from a different literal than the constructor does, so
      // the class name tells which of them made it.
      EXPECT_STREQ(now.obj->className, KVL_LITERAL_NAME(6, __inkstand_class_element, 36292134));
    } else {
      // While typing out the same struct stays in place, so events already visited remain marked.
      EXPECT_EQ(now.obj, visited.obj);
    }
    // A reference to the old array keeps the old values.
    EXPECT_EQ(Numbers(oldWindows), oldValues);
  }
}

TEST_F(InkstandTypewriterRefresh, APageOutsideThePagesOrNoSmoothnessRaisesAndChangesNothing) {
  const RValue e = Typed("A[/page]B[/page]C");
  // Three pages have the indices 0 to 2, which makes 3 the first index out of bounds.
  ASSERT_EQ(Call(e, "get_pages").val, 3);
  Call(e, "typewriter_in", {1, 0});
  SetWindows(e, {1, 1, 0, 0, 0, 0, 0, 0});
  SetMember(e, "tw_skip", 1);
  // The page is looked up before the windows or the skip flag are written, so the error leaves
  // both as they were set above.
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(e, "page", {3}); }),
            "index out of bounds request 3 maximum size is 3");
  EXPECT_EQ(Windows(e), (std::vector<double>{1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Member(e, "tw_skip").val, 1);
  // Without a smoothness the restart stops at the subtraction.
  const RValue none = Typed("ABC");
  // With one argument the smoothness is undefined. The subtraction raises before the new windows
  // are stored, so the element still has its eight zeros.
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(none, "typewriter_in", {1}); }),
            "REAL argument is undefined");
  EXPECT_EQ(Windows(none), std::vector<double>(8, 0));
  // The page's own start: page 1 begins at the second character.
  Call(e, "page", {1});
  EXPECT_EQ(Windows(e), std::vector<double>(8, 1));
  EXPECT_EQ(Member(e, "tw_event_char_previous").val, 0);
}

TEST_F(InkstandTypewriterRefresh, AControlBeforeTheFirstDrawBuildsTheModel) {
  const RValue e = Typed("ABC");
  EXPECT_EQ(Member(e, "model").Kind(), KIND_UNDEFINED);
  // The constructor's visited-event struct comes from its own literal.
  EXPECT_STREQ(Member(e, "tw_event_visited_struct").obj->className,
               "kvl_Script____struct___4___inkstand_class_element_kvl_GlobalScript___inkstand_"
               "class_element");
  Call(e, "typewriter_in", {1, 0});
  const RValue model = Member(e, "model");
  ASSERT_EQ(model.Kind(), KIND_OBJECT);
  // The element must hold a model of its own and not the shared null model; the count of three
  // characters confirms that it was built from the text.
  EXPECT_NE(model.obj, game.GetGlobal("__inkstand_null_model").obj);
  EXPECT_EQ(Member(model, "characters").val, 3);
  // A flushed element leaves every field as it was.
  Call(e, "flush");
  SetWindows(e, {2, 2, 2, 2, 2, 2, 2, 2});
  SetMember(e, "tw_skip", 1);
  Call(e, "typewriter_reset");
  EXPECT_EQ(Windows(e), std::vector<double>(8, 2));
  EXPECT_EQ(Member(e, "tw_skip").val, 1);
}

}  // namespace

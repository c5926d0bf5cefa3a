// Registering typewriter events and character delays: the checks in their order, the
// warnings, what the registries hold, and how the texts laid out afterwards take them.
#include "inkstand_typewriter_test_util.h"

namespace {

using namespace inkstand_typewriter_test;

// The helpers reach the registry through the built-ins game code uses, so the tests see what a
// script would. Report turns both outcomes of a registration, a raised error or printed warnings,
// into one string that a table can compare.
class InkstandTypewriterEvents : public InkstandTypewriterTest {
 protected:
  RValue Events() { return game.GetGlobal("__inkstand_typewriter_events"); }
  bool Registered(const char* name) {
    return kvc::Truth(Builtin("ds_map_exists", {Events(), name}));
  }
  RValue EventOf(const char* name) { return Builtin("ds_map_find_value", {Events(), name}); }
  // The frame around each raised message: a heading line before it, a line break and one space
  // after it. A message that itself ends in "\n 0" therefore ends in "\n 0\n " once framed.
  static std::string Raised(const std::string& message) { return "Inkstand:\n" + message + "\n "; }
  // What registering reports: the error raised, else the library's lines.
  std::string Report(const RValue& name, const RValue* function) {
    // Lines printed by earlier calls must go first, or they would be counted as this call's
    // report. A null function leaves the argument out altogether, which the script reports as
    // "undefined".
    game.ClearLines();
    const std::string error = kvtest::ErrorOf([&] {
      if (function)
        game.Call(kvl_Script_inkstand_typewriter_add_event, name, *function);
      else
        game.Call(kvl_Script_inkstand_typewriter_add_event, name);
    });
    // An error takes precedence, so lines printed before it was raised are not part of the result.
    // Without one, the lines are joined with nothing between them, and a silent registration gives
    // an empty string.
    if (!error.empty()) return error;
    std::string lines;
    for (const std::string& line : game.Lines()) lines += line;
    return lines;
  }
  // The event names of a text's model, in order.
  std::vector<std::string> EventNames(const char* text) {
    // Building the model is enough to read its events; the typewriter is never started here.
    const RValue e = Typed(text);
    Call(e, "build");
    const RValue names = Member(Member(e, "model"), "events_name_array");
    std::vector<std::string> out;
    for (int i = 0; i < Array_Length(names.arr); ++i)
      out.push_back(Text(*Array_Entry(names.arr, i)));
    return out;
  }
};

TEST_F(InkstandTypewriterEvents, TheChecksRunInStepOrderWithTheirMessages) {
  const RValue method = Receiving();
  // This holds the index of a script that exists, so its rejection below shows that the kind is
  // checked and not just the value. The text likewise spells a real script's name and is still
  // refused.
  RValue int64Index;
  int64Index.kind = KIND_INT64;
  int64Index.v64 = int64_t(ScriptIndex("__inkstand_trace"));
  const RValue text("__inkstand_trace");
  const struct {
    RValue name;
    const RValue* function;
    std::string report;
    bool registered;
  } cases[] = {
      {"wave", &method,
       "Inkstand: WARNING! Event name \"wave\" has already been defined as an effect", false},
      {"c_red", &method,
       "Inkstand: WARNING! Event name \"c_red\" has already been defined as a colour", false},
      {5, &method, Raised("Event names should be strings.\n(Input to script was \"5\")"), false},
      // The name is looked at first, a clash only after the function.
      {5, &text, Raised("Event names should be strings.\n(Input to script was \"5\")"), false},
      {"c_red", &text, Raised("Invalid function provided\n(Input datatype was \"string\")"), false},
      {"shout", &text, Raised("Invalid function provided\n(Input datatype was \"string\")"), false},
      {"shout", nullptr, Raised("Invalid function provided\n(Input datatype was \"undefined\")"),
       false},
      {"shout", &int64Index, Raised("Invalid function provided\n(Input datatype was \"int64\")"),
       false},
      {"pause", &method, "", true},
      {"fa_left", &method, "", true},
      {"blocks", &method, "", true},
  };
  // All cases share one registry, so their order matters: "shout" must still be absent after each
  // refusal, and each accepted name appears once, or an overwrite warning would join its report.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(Report(c.name, c.function), c.report);
    // The lookups below need a name as text, so the numeric name 5 stops after its message.
    if (c.name.Kind() != KIND_STRING) continue;
    const std::string name = Text(c.name);
    // The value is asked for only once the name is known to exist, and it must be the method
    // object itself, not merely some entry.
    EXPECT_EQ(Registered(name.c_str()) && EventOf(name.c_str()).Kind() == KIND_OBJECT,
              c.registered);
  }
  // A number that names no script, with the zero after the line break.
  const RValue missing(99999.0);
  // A plain number passes the datatype check that stopped the int64, and fails on the search for
  // the script instead.
  EXPECT_EQ(Report("shout", &missing), Raised("Script with asset index 99999 doesn't exist\n 0"));
  EXPECT_FALSE(Registered("shout"));
}

TEST_F(InkstandTypewriterEvents, ReplacingAFunctionNamesTheOldOne) {
  const RValue method = Receiving();
  const RValue script(ScriptIndex("__inkstand_trace"));
  EXPECT_EQ(Report("mark", &method), "");
  // The warning shows the old function as text: a method in its string form here, and a script by
  // its name, not its index, in the replacement further down.
  EXPECT_EQ(Report("mark", &script), "Inkstand: WARNING! Overwriting event [mark] tied to \"" +
                                         Text(Builtin("string", {method})) + "\"");
  // A script index is stored as the number it is.
  EXPECT_EQ(EventOf("mark").Kind(), KIND_NUMBER);
  EXPECT_EQ(EventOf("mark").val, script.val);
  EXPECT_EQ(Report("mark", &method),
            "Inkstand: WARNING! Overwriting event [mark] tied to \"__inkstand_trace\"");
  // Comparing object pointers shows that the stored entry is the very method passed in.
  EXPECT_EQ(EventOf("mark").obj, method.obj);
}

TEST_F(InkstandTypewriterEvents, TextsLaidOutLaterTakeTheRegisteredNames) {
  const RValue method = Receiving();
  AddEvent("blocks", method);  // a font's name
  AddEvent("fa_left", method);
  AddEvent("pause", method);
  // All three names are registered, but "fa_left" does not become an event of the text, so two
  // names remain in text order.
  EXPECT_EQ(EventNames("A[blocks,q]B[fa_left]C[pause]D"),
            (std::vector<std::string>{"blocks", "pause"}));
  // The registered font name is an event; "pause" stays the typewriter's own.
  const RValue e = Typed("A[blocks,q]B[pause]C");
  Call(e, "typewriter_in", {5, 0});
  Update(e);
  // At speed 5 one update carries the head past both tags. The event after "A" sits at position 1
  // and passes its parameters as an array. No second call appears although "pause" has a function
  // too; the text is paused instead.
  EXPECT_EQ(Calls(), std::vector<std::string>{"receiver(object,[\"q\"],1)"});
  EXPECT_EQ(Member(e, "tw_paused").val, 1);
}

TEST_F(InkstandTypewriterEvents, TheEventMapIsMadeWhenMissing) {
  // The global itself is removed, not just emptied, so the next registration has to create the
  // map.
  Builtin("variable_struct_remove", {kvc::Self(game.Global()), "__inkstand_typewriter_events"});
  ASSERT_FALSE(kvc::Truth(Builtin("variable_global_exists", {"__inkstand_typewriter_events"})));
  const RValue method = Receiving();
  // This registration fails on its name, yet the map exists afterwards: it is made before the name
  // is checked.
  EXPECT_EQ(Report(5, &method),
            Raised("Event names should be strings.\n(Input to script was \"5\")"));
  EXPECT_TRUE(kvc::Truth(Builtin("variable_global_exists", {"__inkstand_typewriter_events"})));
  EXPECT_EQ(Report("shout", &method), "");
  EXPECT_TRUE(Registered("shout"));
}

TEST_F(InkstandTypewriterEvents, CharacterDelaysAreKeptByCode) {
  const struct {
    RValue character;
    double delay, key;
  } cases[] = {{".", 250, 46},        {46, 300, 46}, {"ab", 120, 97}, {"", 80, 0},
               {"\xc3\xa9", 90, 233}, {"B", 0, 66},  {"C", -5, 67}};
  EXPECT_EQ(game.GetGlobal("__inkstand_character_delay").val, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    game.ClearLines();
    game.Call(kvl_Script_inkstand_typewriter_add_character_delay, c.character, c.delay);
    EXPECT_EQ(
        Builtin("ds_map_find_value", {game.GetGlobal("__inkstand_character_delay_map"), c.key}).val,
        c.delay);
    // Replacing a delay is silent, unlike replacing an event's function.
    EXPECT_TRUE(game.Lines().empty());
  }
  EXPECT_EQ(game.GetGlobal("__inkstand_character_delay").val, 1);
  // Seven registrations leave six entries because two of them share key 46.
  EXPECT_EQ(Builtin("ds_map_size", {game.GetGlobal("__inkstand_character_delay_map")}).val, 6);
  // A delay of 0 or less adds no event; one above 0 a "delay" holding it.
  const RValue e = Typed("AB.C");
  Call(e, "build");
  const RValue model = Member(e, "model");
  // "B" has delay 0 and "C" has -5, so the full stop alone yields an event. It is at index 2 and
  // its event at position 3, just after it, with 300, the value that replaced 250.
  EXPECT_EQ(Number(Member(model, "events_name_array")), "[\"delay\"]");
  EXPECT_EQ(Number(Member(model, "events_data_array")), "[[300]]");
  EXPECT_EQ(Number(Member(model, "events_char_array")), "[3]");
}

}  // namespace

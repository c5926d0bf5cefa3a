// The global built-in variables read and written through the variable table, as compiled
// code and the variable built-ins reach them.
#include "run/global_variables.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "assets/game_header.h"
#include "core/value_array.h"
#include "instance_fixture.h"
#include "run/builtin_var_table.h"
#include "run/date_builtins.h"
#include "run/event_numbers.h"
#include "run/game_clock.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "vm/interp_internal.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"

namespace {

using kvtest::EventTest;

// The whole table as start-up builds it: the per-instance names (their routines are
// another unit's and play no part here), then the globals and the platform's.
void RegisterTable() {
  // The table is emptied first because SetUp calls this for each test. Ids follow the order of
  // registration, so names left from an earlier build would shift the ones added below.
  Variable_BuiltIn_FreeAll();
  int32_t count = 0;
  const BuiltinVarEntry* instance = BuiltinVarTable_Instance(&count);
  // With null routines these names only take up their ids, which puts the globals at the positions
  // they have in the full table. A test here must not read or write one of them.
  for (int32_t i = 0; i < count; ++i) Variable_BuiltIn_Add(instance[i].name, nullptr, nullptr);
  // Has to stand between the two groups: the table test expects the first name added after it,
  // argument_relative, to have the id g_FirstGlobalBuiltinVariable.
  Variable_BuiltIn_BeginGlobals();
  BuiltinVariables_RegisterGlobal();
}

// Fixture with one current room, one object and one instance of it as self. Its helpers look a
// name up in the table and then go through the direct get and set calls, so a test covers the
// registration, the index handling and the routine together. The argument registers, the hooks and
// the runtime flag are process-wide state, which SetUp and TearDown put back around each test.
class GlobalVariablesTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    RegisterTable();
    Runner_InitGlobals();
    g_GlobalVariableHooks = GlobalVariableHooks{};
    // Object 0 handles the Other events 6 and 9, the two that the lives and health test counts in
    // the log.
    MakeObjects({{"watcher", -1, {{kEvOther, 6}, {kEvOther, 9}}}});
    self_ = Make(0);
    CurrentRoomIndex = 0;
    // Tests point the argument base at arrays on their own stack. TearDown restores the saved
    // pair, since the base would otherwise dangle once the test body has returned.
    savedCount_ = g_VMArgumentCount;
    savedBase_ = g_VMArgumentBase;
  }
  void TearDown() override {
    g_VMArgumentCount = savedCount_;
    g_VMArgumentBase = savedBase_;
    g_GlobalVariableHooks = GlobalVariableHooks{};
    g_NewerRuntime = false;
    CurrentRoomIndex = -1;
    Runner_ResetGlobals();
    EventTest::TearDown();
  }

  static int Id(const char* name) {
    int id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // An index of ARRAY_INDEX_NONE stands for the bare name, as in "argument" without brackets. A
  // runtime error leaves as a VMError, which ReadError turns into text.
  RValue Read(const char* name, int index = ARRAY_INDEX_NONE) {
    RValue result;
    Variable_GetValue_Direct(self_, Id(name), index, &result, false, false);
    return result;
  }
  // Checks the kind as well as returning the number, so a variable that reads as undefined or as a
  // string fails here even if its val happens to match.
  double Number(const char* name, int index = ARRAY_INDEX_NONE) {
    RValue v = Read(name, index);
    EXPECT_EQ(v.Kind(), KIND_NUMBER) << name;
    return v.val;
  }
  // The text is copied into a std::string because the value that holds it ends with this function.
  std::string Text(const char* name) {
    RValue v = Read(name);
    const char* t = RValue_GetString(&v);
    EXPECT_NE(t, nullptr) << name;
    return t ? t : "";
  }
  // The set call takes a pointer to a mutable value, so it gets a copy and the caller's constant
  // stays as it was.
  void Write(const char* name, const RValue& value, int index = ARRAY_INDEX_NONE) {
    RValue copy(value);
    Variable_SetValue_Direct(self_, Id(name), index, &copy);
  }
  // The message of the runtime error the write raises; "" when it raises none.
  std::string WriteError(const char* name, const RValue& value, int index = ARRAY_INDEX_NONE) {
    try {
      Write(name, value, index);
    } catch (const VMError& e) {
      return e.what();
    }
    return "";
  }
  std::string ReadError(const char* name, int index = ARRAY_INDEX_NONE) {
    try {
      Read(name, index);
    } catch (const VMError& e) {
      return e.what();
    }
    return "";
  }
  // Counts log entries, one for each instance that ran the event, so two watchers add two for a
  // single trigger. The log keeps growing until a test clears it.
  size_t Events(int number) {
    size_t n = 0;
    for (const auto& l : log) n += l.type == kEvOther && l.number == number;
    return n;
  }

  CInstance* self_ = nullptr;

 private:
  int32_t savedCount_ = 0;
  RValue* savedBase_ = nullptr;
};

// Needs no room or instance, so it is a plain test that builds the table itself and looks only at
// the records.
TEST(GlobalVariablesTable, EveryNameHasItsRoutinesInTheTableOrder) {
  RegisterTable();
  for (auto group : {BuiltinVarTable_Global, BuiltinVarTable_Platform}) {
    int32_t count = 0;
    const BuiltinVarEntry* e = group(&count);
    for (int32_t i = 0; i < count; ++i) {
      const int id = Variable_BuiltIn_Find(e[i].name);
      ASSERT_GE(id, g_FirstGlobalBuiltinVariable) << e[i].name;
      const BuiltinVariableRecord* r = Variable_BuiltIn_GetRecord(id);
      EXPECT_NE(r->getter, nullptr) << e[i].name;
      EXPECT_EQ(r->writable, e[i].canSet) << e[i].name;
      // The writable flag and the setter have to agree: a read-only name has a null setter, and a
      // name that can be set has one.
      EXPECT_EQ(r->setter != nullptr, e[i].canSet) << e[i].name;
    }
  }
  // These three pin the order: argument_relative opens the globals, os_type follows directly on
  // font_texture_page_size where the platform group begins, and browser_height is the last entry
  // of the table.
  EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), g_FirstGlobalBuiltinVariable);
  EXPECT_EQ(Variable_BuiltIn_Find("os_type"), Variable_BuiltIn_Find("font_texture_page_size") + 1);
  EXPECT_EQ(Variable_BuiltIn_Find("browser_height") + 1, Variable_BuiltIn_GetCount());
  // The two spellings share their routines.
  for (auto [a, b] : {std::pair{"background_color", "background_colour"},
                      std::pair{"background_showcolor", "background_showcolour"}}) {
    const auto* ra = Variable_BuiltIn_GetRecord(Variable_BuiltIn_Find(a));
    const auto* rb = Variable_BuiltIn_GetRecord(Variable_BuiltIn_Find(b));
    EXPECT_EQ(ra->getter, rb->getter) << a;
    EXPECT_EQ(ra->setter, rb->setter) << a;
  }
}

TEST_F(GlobalVariablesTest, EdgeCases) {
  // Arguments: a call with two of them.
  RValue args[2] = {RValue(7.0), RValue("b")};
  // With a count of 2, slots 0 and 1 are held. Index 5 lies within the 16 slots but is not held,
  // and index 16 is outside them, so the two raise different messages.
  g_VMArgumentCount = 2;
  g_VMArgumentBase = args;
  room_.speed = 30;
  room_.colour = 0x123456;
  // A second instance next to self_, so that instance_id[1] exists and instance_id[2], the index
  // equal to the count, is the first one past the end.
  Make(0);

  // Each case reduces its outcome to text, so that messages, truth values ("1") and numbers are
  // compared in the same way. The cases run in the order listed and share the room and the
  // arguments.
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string error;
  };
  const std::string argError = "illegal access of argument, argument is not provided to script";
  const Case cases[] = {
      {"argument2 is undefined",
       [&] { return std::to_string(Read("argument2").Kind() == KIND_UNDEFINED); }, "1"},
      {"argument[2] raises", [&] { return ReadError("argument", 2); }, argError},
      {"argument[-1] raises", [&] { return ReadError("argument", -1); }, argError},
      {"argument[1] reads", [&] { return std::string(RValue_GetString(&args[1])); }, "b"},
      {"argument without index is slot 0", [&] { return std::to_string(Number("argument")); },
       std::to_string(7.0)},
      {"argument[16] is outside the slots", [&] { return WriteError("argument", 1.0, 16); },
       "argument :: variable Index [16] out of range [16]"},
      {"argument[5] is not held", [&] { return WriteError("argument", 1.0, 5); }, argError},
      {"argument_count", [&] { return std::to_string(int(Number("argument_count"))); }, "2"},
      {"room_speed 0.4 raises", [&] { return WriteError("room_speed", 0.4); },
       "Trying to set the room speed to a value <= 0."},
      {"room_speed -3 raises", [&] { return WriteError("room_speed", -3.0); },
       "Trying to set the room speed to a value <= 0."},
      {"room_speed 0.6 keeps at least one frame",
       [&] {
         // Together with 45.7 being stored as 45 in a later test, this shows two steps: the limit
         // is checked on the rounded value, so 0.4 raises and 0.6 passes, while the stored speed
         // drops the fraction, and the resulting 0 is lifted to 1.
         std::string e = WriteError("room_speed", 0.6);
         return e + std::to_string(room_.speed);
       },
       "1"},
      {"instance_id of instance_count",
       [&] { return std::to_string(int(Number("instance_id", int(Number("instance_count"))))); },
       "-4"},
      {"instance_id of -1", [&] { return std::to_string(int(Number("instance_id", -1))); }, "-4"},
      {"instance_id[1] is the second",
       [&] {
         return std::to_string(int(Number("instance_id", 1)) == room_.active.first->roomNext->id);
       },
       "1"},
      {"background_colour equals background_color",
       [&] { return std::to_string(Number("background_colour") == Number("background_color")); },
       "1"},
      {"background_color is the room colour",
       [&] { return std::to_string(int(Number("background_color"))); }, std::to_string(0x123456)},
      {"background_x[9] raises", [&] { return ReadError("background_x", 9); },
       "background_x :: variable Index [9] out of range [8]"},
      {"view_wport[8] write raises", [&] { return WriteError("view_wport", 1.0, 8); },
       "view_wport :: variable Index [8] out of range [8]"},
      {"view_xview[-2] raises", [&] { return ReadError("view_xview", -2); },
       "view_xview :: variable Index [-2] out of range [8]"},
      {"transition_kind reads 0",
       [&] {
         // The write is accepted without an error, so e is empty, and the 5 has no effect on what
         // is read back.
         std::string e = WriteError("transition_kind", 5.0);
         return e + std::to_string(int(Number("transition_kind")));
       },
       "0"},
      {"unknown room raises", [&] { return WriteError("room", 99.0); },
       "Unexisting room number: 99"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.error) << c.what;

  for (const char* readOnly : {"instance_count", "argument_count", "room_first", "fps", "mouse_x",
                               "os_type", "background_width", "view_current"}) {
    // The message for a read-only name ends with a newline, which the range messages above do not
    // have.
    EXPECT_EQ(WriteError(readOnly, 1.0),
              std::string("unable to set built in variable ") + readOnly + "\n")
        << readOnly;
  }
}

TEST_F(GlobalVariablesTest, ArgumentsAreWrittenInPlace) {
  RValue array;
  RValue_MakeArray(&array);
  RValue args[2] = {RValue(1.0), array};
  g_VMArgumentCount = 2;
  g_VMArgumentBase = args;
  // For "argument" the index picks the slot of the call. For a numbered name such as argument1 the
  // slot is fixed and the index goes into the array held there.
  Write("argument", 5.0, 0);
  EXPECT_EQ(args[0].val, 5.0);
  Write("argument1", 9.0, 3);  // element 3 of the array in argument 1
  EXPECT_EQ(Number("argument1", 3), 9.0);
  // Without an index the whole slot is replaced, including its kind: the number 5 becomes a
  // string.
  Write("argument0", "text");
  EXPECT_STREQ(RValue_GetString(&args[0]), "text");
  EXPECT_NE(WriteError("argument4", 1.0), "");  // the call holds no fifth argument
}

TEST_F(GlobalVariablesTest, RoomValuesFollowTheCurrentRoom) {
  struct Case {
    const char* name;
    RValue written;
    double read;
  };
  // The conversions differ by variable. Sizes round with halves to even (100.5 to 100, 101.5 to
  // 102). Flags compare with one half, so error_occurred turns 0.5 into 1 where rounding to even
  // would give 0. The texture page size drops its fraction, 2048.9 to 2048.
  const Case cases[] = {
      {"room_width", 100.5, 100},  // halves to even
      {"room_height", 101.5, 102},
      {"room_persistent", 0.6, 1},
      {"room_persistent", 0.4, 0},
      {"background_showcolour", 1.0, 1},
      {"background_colour", 255.0, 255},
      {"view_enabled", 2.0, 1},
      {"cursor_sprite", 3.5, 4},
      {"score", 12.5, 12},
      {"error_occurred", 0.5, 1},
      {"error_occurred", 0.49, 0},
      {"font_texture_page_size", 2048.9, 2048},
  };
  for (const Case& c : cases) {
    Write(c.name, c.written);
    EXPECT_EQ(Number(c.name), c.read) << c.name;
  }
  // 3.25 has an exact float value, so the comparison with the stored float can be an equality.
  Write("background_x", 3.25, 2);
  EXPECT_EQ(room_.backgrounds[2]->x, 3.25f);
  Write("background_visible", 0.6, 7);
  EXPECT_TRUE(room_.backgrounds[7]->visible);
  // A write without an index lands in element 0.
  Write("background_blend", 0xFF00FF * 1.0);
  EXPECT_EQ(room_.backgrounds[0]->blend, 0xFF00FFu);
  EXPECT_EQ(Number("background_width"), 0);  // names no background resource
  Write("view_object", 104.4, 1);
  EXPECT_EQ(room_.views[1]->object, 104);
  Write("room_caption", "Level");
  EXPECT_EQ(Text("room_caption"), "Level");
  // A number empties the room caption, unlike caption_lives, which stores the number's text.
  Write("room_caption", 3.0);
  EXPECT_EQ(Text("room_caption"), "");

  // Without a room the getters answer -1 and the setters keep away.
  g_RunRoom = nullptr;
  for (const char* name : {"room", "room_width", "instance_count", "background_x", "view_hport",
                           "view_current", "background_colour"})
    EXPECT_EQ(Number(name), -1) << name;
  // Without a room instance_id still answers -4, as it does for an index out of range, and not the
  // -1 of the others.
  EXPECT_EQ(Number("instance_id"), -4);
  Write("room_width", 5.0);
  Write("view_xview", 5.0, 3);
  // 100 is what the 100.5 written in the loop above left behind, so the 5 did not reach the room.
  EXPECT_EQ(room_.width, 100);
  EXPECT_EQ(room_.views[3]->viewX, 0.0f);
}

TEST_F(GlobalVariablesTest, RoomRequestsAndSpeeds) {
  // The same room is entered twice so that room number 1 exists without a second room object.
  g_RoomTable.push_back(&room_);
  g_RoomTable.push_back(&room_);
  Write("room", 1.4);
  // The write only files a request, with 1.4 rounded to 1; the current room stays as it is.
  EXPECT_EQ(RoomChangeRequest, 1);
  RoomChangeRequest = -1;
  {
    // While this object lives, a runtime error arrives as VMSuppressedError; the inner block ends
    // that before the checks go on.
    VMSuppressedErrors quiet;
    EXPECT_THROW(Write("room", 7.0), VMSuppressedError);
  }
  // The request is changed to -400 even though the write raised.
  EXPECT_EQ(RoomChangeRequest, -400);
  // The table holds pointers to the fixture's own room, which does not outlive the test.
  g_RoomTable.clear();
  RoomChangeRequest = -1;

  Write("room_speed", 45.7);
  EXPECT_EQ(room_.speed, 45);
  EXPECT_EQ(Number("room_speed"), 45);
  // With this flag set, room_speed reads and writes the game clock, and the room's own speed keeps
  // the earlier 45.
  g_NewerRuntime = true;
  Write("room_speed", 50.0);
  EXPECT_EQ(g_GameClock.Fps(), 50.0);
  EXPECT_EQ(Number("room_speed"), 50);
  EXPECT_EQ(room_.speed, 45);
}

TEST_F(GlobalVariablesTest, LivesAndHealthRunTheirEventsOnTheWayDown) {
  Make(0);  // two instances get each event
  struct Step {
    const char* name;
    double value;
    // Running totals after the step, not the events of that step alone.
    size_t livesEvents, healthEvents;
  };
  // An event runs when the value goes from above zero to zero or below. Lives are whole numbers,
  // so 0.4 counts as 0 and triggers after 3. Health keeps its fraction, so 0.1 is still above zero
  // and only the following -0.1 triggers.
  const Step steps[] = {
      {"lives", 1, 0, 0},   {"lives", 0, 2, 0},    {"lives", -1, 2, 0},  // 0 to -1: nothing
      {"lives", 3, 2, 0},   {"lives", 0.4, 4, 0},  {"health", 10, 4, 0},   {"health", 0, 4, 2},
      {"health", -5, 4, 2}, {"health", 0.1, 4, 2}, {"health", -0.1, 4, 4},
  };
  log.clear();
  for (const Step& s : steps) {
    Write(s.name, s.value);
    EXPECT_EQ(Events(6), s.livesEvents) << s.name << " " << s.value;
    EXPECT_EQ(Events(9), s.healthEvents) << s.name << " " << s.value;
  }
  EXPECT_EQ(Number("lives"), 0);
  EXPECT_EQ(Number("health"), -0.1);
}

TEST_F(GlobalVariablesTest, ShowFlagsCaptionsAndErrorText) {
  g_RunnerGlobals.scoreFlag2 = false;
  // Even a written 0 sets scoreFlag2, so the flag records that a write took place and not its
  // value.
  Write("show_score", 0.0);
  EXPECT_EQ(Number("show_score"), 0);
  EXPECT_TRUE(g_RunnerGlobals.scoreFlag2);
  Write("show_lives", 0.7);
  EXPECT_EQ(Number("show_lives"), 1);
  EXPECT_EQ(Text("caption_health"), "Health: ");
  Write("caption_score", "Points: ");
  EXPECT_EQ(Text("caption_score"), "Points: ");
  Write("caption_lives", 3.0);  // stored as its text
  EXPECT_EQ(Text("caption_lives"), "3");

  Write("error_last", "broken");
  EXPECT_EQ(Text("error_last"), "broken");
  Write("error_last", 2.5);
  EXPECT_EQ(Text("error_last"), "2.50");  // the runtime's text of a number
}

TEST_F(GlobalVariablesTest, InputGoesThroughTheInputLayer) {
  // Null hooks answer neutral values.
  EXPECT_EQ(Number("mouse_x"), 0);
  EXPECT_EQ(Text("keyboard_string"), "");
  EXPECT_EQ(Text("keyboard_lastchar"), "");
  Write("keyboard_key", 65.0);  // nothing to take it

  // Static, because the hooks below are lambdas without captures and can reach only variables of
  // static duration.
  static int button, device, key, lastChar;
  static std::string typed;
  static bool cleared;
  // The device number is added to the result, so reading exactly 12.5 proves that device 0 was
  // asked for.
  g_GlobalVariableHooks.MouseRoomX = [](int d) { return 12.5f + float(d); };
  g_GlobalVariableHooks.SetMouseButton = [](int b, int d) { button = b, device = d; };
  g_GlobalVariableHooks.GetMouseButton = [](int) { return button; };
  g_GlobalVariableHooks.SetLastKey = [](int k) { key = k; };
  g_GlobalVariableHooks.GetLastKey = [] { return key; };
  g_GlobalVariableHooks.SetLastChar = [](int c) { lastChar = c; };
  g_GlobalVariableHooks.GetLastChar = [] { return lastChar; };
  // A null pointer is how the setter asks for the string to be cleared, so it is recorded apart
  // from an empty text.
  g_GlobalVariableHooks.SetKeyboardString = [](const char* t) {
    cleared = !t;
    typed = t ? t : "";
  };
  g_GlobalVariableHooks.GetKeyboardString = [] { return typed.c_str(); };

  EXPECT_EQ(Number("mouse_x"), 12.5);  // device 0
  Write("mouse_button", 2.5);
  EXPECT_EQ(button, 2);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(Number("mouse_button"), 2);
  Write("keyboard_lastkey", 70.6);
  EXPECT_EQ(Number("keyboard_lastkey"), 71);
  Write("keyboard_lastchar", "xyz");
  EXPECT_EQ(Text("keyboard_lastchar"), "x");
  Write("keyboard_lastchar", 66.0);  // only a string sets it
  EXPECT_EQ(lastChar, 'x');
  Write("keyboard_string", "hello");
  EXPECT_EQ(Text("keyboard_string"), "hello");
  // A number clears keyboard_string, while the same kind of write left keyboard_lastchar at 'x'.
  Write("keyboard_string", 4.0);
  EXPECT_TRUE(cleared);
}

TEST_F(GlobalVariablesTest, ViewPositionsMarkTheCullingBounds) {
  static int marks;
  // A static keeps its value when the test is repeated in one process, so the count starts over
  // here.
  marks = 0;
  g_GlobalVariableHooks.MarkCullingBoundsDirty = [] { ++marks; };
  const struct {
    const char* name;
    bool marks;
  } cases[] = {{"view_xview", true},    {"view_yview", true},    {"view_wview", true},
               {"view_hview", true},    {"view_xport", true},    {"view_yport", true},
               {"view_wport", true},    {"view_hport", true},    {"view_angle", true},
               {"view_visible", false}, {"view_hborder", false}, {"view_object", false}};
  for (const auto& c : cases) {
    const int before = marks;
    Write(c.name, 10.0, 3);
    // Exactly one mark for each write of a position, size, port or angle, and none for the other
    // three names.
    EXPECT_EQ(marks - before, c.marks ? 1 : 0) << c.name;
  }
  g_RunRoom = nullptr;
  Write("view_angle", 1.0);
  // Nine marking names in the loop plus this write without a room make 10.
  EXPECT_EQ(marks, 10);  // with or without a room
}

TEST_F(GlobalVariablesTest, SpecialAndProcessValues) {
  RValue nan = Read("NaN");
  uint64_t bits;
  // A NaN compares unequal even to itself, so the bits are compared. They also fix the sign bit,
  // which isnan would not show.
  std::memcpy(&bits, &nan.val, sizeof bits);
  EXPECT_EQ(bits, 0xFFF8000000000000ull);
  EXPECT_TRUE(std::isinf(Number("infinity")));
  EXPECT_EQ(Read("undefined").Kind(), KIND_UNDEFINED);
  RValue invalid = Read("pointer_invalid");
  EXPECT_EQ(invalid.Kind(), KIND_PTR);
  EXPECT_EQ(uintptr_t(invalid.ptr), ~uintptr_t(0));
  RValue null = Read("pointer_null");
  EXPECT_EQ(null.Kind(), KIND_PTR);
  EXPECT_EQ(null.ptr, nullptr);

  // The header byte is inverted: 0 reads as debug mode on, 1 as off.
  g_GameHeader.debugByte = 0;
  EXPECT_EQ(Number("debug_mode"), 1);
  g_GameHeader.debugByte = 1;
  EXPECT_EQ(Number("debug_mode"), 0);
  g_GameHeader.debugByte = 0;
  EXPECT_EQ(Text("game_display_name"), g_GameHeader.displayName);

  CurrentEventType = kEvOther;
  CurrentEventNumber = 7;
  CurrentEventObject = 3;
  EXPECT_EQ(Number("event_type"), kEvOther);
  EXPECT_EQ(Number("event_number"), 7);
  EXPECT_EQ(Number("event_object"), 3);
  Fps = 58;
  EXPECT_EQ(Number("fps"), 58);

  EXPECT_EQ(Number("os_type"), 0);
  EXPECT_EQ(Number("os_device"), -1);
  EXPECT_EQ(Number("os_browser"), -1);
  EXPECT_EQ(Number("browser_width"), 0);
  g_GlobalVariableHooks.WindowClientWidth = [] { return 800; };
  EXPECT_EQ(Number("browser_width"), 800);

  // The calendar in UTC mode matches the C library's own reading of the same second
  // (read again when the second turned over in between).
  DateTimezoneLocal = false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const double fields[] = {Number("current_year"),  Number("current_month"),
                             Number("current_day"),   Number("current_weekday"),
                             Number("current_hour"),  Number("current_minute"),
                             Number("current_second")};
    // If the second is the same before and after the seven reads, they all belong to it and can be
    // compared with one broken-down time.
    if (std::time(nullptr) != before) continue;
    std::tm t{};
    gmtime_r(&before, &t);
    // The C library counts years from 1900 and months from 0, hence the two offsets; the weekday
    // is taken as it is, with Sunday as 0.
    const double expected[] = {t.tm_year + 1900.0, t.tm_mon + 1.0,    double(t.tm_mday),
                               double(t.tm_wday),  double(t.tm_hour), double(t.tm_min),
                               double(t.tm_sec)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(fields[i], expected[i]) << i;
    break;
  }
  // The fixture does not restore this flag, so the test puts local time back itself.
  DateTimezoneLocal = true;
}

TEST_F(GlobalVariablesTest, WorkingDirectoryIsWorkedOutOnceAndLogged) {
  // Collects what is written to the trace console, so that the logged block can be compared as a
  // whole.
  kvtest::NullConsole trace;
  tagIConsole* saved = TraceConsole;
  TraceConsole = &trace;
  const std::string rule(73, '#');
  const struct {
    const char* path;
    const char* directory;
    const char* variable;
  } cases[] = {
      {"/games/philtrone/data.win", "/games/philtrone/", "/games/philtrone/"},
      {"C:\\games\\data.win", "C:\\games\\", "C:\\games\\"},
      {"a/b\\data.win", "a/", "a/"},  // the last '/' wins over any '\\'
      {"data.win", "", ""},
      {nullptr, "", ""},
  };
  // The path is cut after its last '/', or after its last '\\' when it has no '/'. "a/b\\data.win"
  // therefore gives "a/", although the backslash comes later. A bare file name or a null path
  // gives an empty directory, and the block is still logged.
  for (const auto& c : cases) {
    trace.text.clear();
    Variable_InitWorkingDirectory(c.path);
    EXPECT_EQ(trace.text, rule + "\n####!!!!$$$$$$ pwd - " + c.directory + "\n" + rule + "\n");
    EXPECT_EQ(Text("working_directory"), c.variable);
  }
  // trace is local to this test, so the global pointer has to be put back before it goes out of
  // scope.
  TraceConsole = saved;
  // The program and temporary directories depend on the machine, so only the closing slash is
  // checked, which lets a game append a file name directly.
  const std::string program = Text("program_directory");
  EXPECT_EQ(program.back(), '/');
  EXPECT_EQ(Text("temp_directory").back(), '/');
}

}  // namespace

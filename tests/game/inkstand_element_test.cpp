// Text elements: construction with the default template, the element cache behind
// inkstand, the settings of text, format, placement, wrapping, paging, templates, fog,
// path, animation and MSDF, and the null element and null model.
#include <cmath>

#include "core/value_convert.h"
#include "inkstand_test_util.h"
#include "vm/gc.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"
#include "vm/structs.h"
#include "vm/weak_ref.h"

using inkstand_test::InkstandCoreTest;
using inkstand_test::Text;

namespace {

// ---- Stand-ins for the element methods that come with drawing and the typewriter -------

int g_flushes = 0;
int g_refreshes = 0;
// One entry per template run, in call order: the tag of the function and the object it ran on. The
// pointers are raw and keep nothing alive; they serve for comparison with an element the test
// still holds.
std::vector<std::pair<std::string, VXObjectBase*>> g_templateRuns;

// What flush does: out of the dictionary and the list, marked flushed.
RValue& kvl_Script_test_flush(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_test_flush", self, result);
  // The count goes up before the flushed check, so a call on an element already flushed is counted
  // too. A test that expects g_flushes to be 0 therefore proves that flush was not called at all,
  // not merely that it had nothing to do.
  ++g_flushes;
  // The names are static, so they are resolved on the first call and reused on later ones.
  static kvc::Var flushed("flushed"), cacheName("cache_name"), dict("__inkstand_ecache_dict"),
      list("__inkstand_ecache_list");
  // A second flush must stop here. By then the key may belong to a newer element of the same name,
  // and deleting it would cut that element out of the dictionary. With two elements made as "t:u",
  // the first is flushed and the entry is the second's.
  if (kvc::Truth(kvc::Get(self, flushed))) return result;
  kvtest::CallBuiltin("ds_map_delete", {kvc::Get(kvc::Global(), dict), kvc::Get(self, cacheName)},
                      self, other);
  // The list is searched for the element itself, since its position shifts whenever an earlier
  // entry is deleted.
  const RValue index = kvtest::CallBuiltin(
      "ds_list_find_index", {kvc::Get(kvc::Global(), list), kvc::Self(self)}, self, other);
  // An index of -1 means the element was not on the list, which happens when a test has taken it
  // off by hand; there is then nothing to delete.
  if (index.val >= 0)
    kvtest::CallBuiltin("ds_list_delete", {kvc::Get(kvc::Global(), list), index}, self, other);
  // The mark is set once the element is out of both containers. The dictionary step above still
  // needs the element's cache_name, which a flush leaves in place.
  kvc::Set(self, flushed, 1);
  return result;
}

// Counts the call and touches no typewriter field, so a test can tell that a setter asked for a
// refresh without needing a model or pages behind the element.
RValue& kvl_Script_test_refresh(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_test_refresh", self, result);
  ++g_refreshes;
  return result;
}

// Each tag gives a separate function, so two instantiations are two different templates to the
// code that compares them. The run is recorded with its self, which lets a test check both the
// order and the element it was applied to.
template <const char* Tag>
RValue& TemplateRun(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame(Tag, self, result);
  g_templateRuns.push_back({Tag, AsObject(self)});
  return result;
}
// The tags are named arrays because a template argument of pointer type needs an object with
// static storage; a string literal is not accepted there.
constexpr char kTemplateF[] = "f";
constexpr char kTemplateG[] = "g";

class InkstandElementTest : public InkstandCoreTest {
 protected:
  // The base set-up comes first because the statics struct and the globals used here belong to the
  // game it prepares. Counters and recorded runs are process-wide and would otherwise carry over
  // from the test before.
  void SetUp() override {
    InkstandCoreTest::SetUp();
    g_flushes = g_refreshes = 0;
    g_templateRuns.clear();
    // The typewriter's refresh is replaced by a counter and flush by a counting copy of
    // what it does, always.
    VXObjectBase* statics = VM_GetStaticStruct(kvl_Script___inkstand_class_element_CodeId.id);
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against the real flush or refresh by accident.
    ASSERT_NE(statics, nullptr);
    const struct {
      const char* name;
      TCompiledRoutine function;
    } standIns[] = {{"flush", kvl_Script_test_flush},
                    {"__refresh_typewriter_for_page", kvl_Script_test_refresh}};
    // The methods are set on the struct that elements share, so one assignment reaches each
    // element that looks the method up there.
    for (const auto& [name, function] : standIns)
      kvc::Set(AsInstance(statics), Code_Variable_Resolve(name), kvc::Method(function, nullptr));
  }

  // Asks the way game code does: a live element with the same text and id is returned, otherwise
  // one is made. Tests that need a second element under a taken name use Construct instead.
  template <typename... A>
  RValue Inkstand(const A&... args) {
    return game.Call(kvl_Script_inkstand, args...);
  }
  // new __inkstand_class_element(text, id)
  RValue Construct(const RValue& text, const RValue& id) {
    // The first argument selects the constructor by its function index and the rest are passed on
    // to it. No cache lookup happens beforehand, which is what lets a test bring about a name
    // collision.
    return Builtin("@@NewKVLObject@@",
                   {double(kvl_Script___inkstand_class_element_CodeId.id), text, id});
  }
  RValue Global(const char* name) { return game.GetGlobal(name); }
  double ListSize(const char* list) { return Builtin("ds_list_size", {Global(list)}).val; }
  RValue ListEntry(const char* list, int i) {
    return Builtin("ds_list_find_value", {Global(list), i});
  }
  // Gives the position on the element list, or -1 when the element is not there.
  int InList(const RValue& element) {
    return int(Builtin("ds_list_find_index", {Global("__inkstand_ecache_list"), element}).val);
  }
  // The entry is a weak reference, not the element; tests read its "ref" member to reach the
  // element. A key that is absent gives undefined. The key must be given in its escaped form.
  RValue DictEntry(const std::string& key) {
    return Builtin("ds_map_find_value", {Global("__inkstand_ecache_dict"), key.c_str()});
  }
  // Copies a script array into plain doubles for comparison. A value that is not an array gives an
  // empty vector, so a comparison with expected numbers then fails instead of reading a wrong
  // pointer.
  std::vector<double> Numbers(const RValue& array) {
    std::vector<double> out;
    if (array.Kind() != KIND_ARRAY) return out;
    for (int i = 0; i < Array_Length(array.arr); ++i) {
      const RValue* e = Array_Entry(array.arr, i);
      // Undefined turns into NaN, which differs from every number and from itself. Callers that
      // expect an undefined entry have to test it with isnan, since an equality check could never
      // pass.
      out.push_back(e->Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(e));
    }
    return out;
  }
  // The error report's text for a message.
  static std::string Raised(const std::string& message) { return "Inkstand:\n" + message + "\n "; }
};

// The value of a field as a test reads it: numbers, strings and undefined.
struct Value {
  // Tells which of the two payloads below counts; for kUndefined neither does.
  enum Kind { kNumber, kString, kUndefined } kind;
  double number = 0;
  std::string text;
  Value(double n) : kind(kNumber), number(n) {}
  // The int constructor is needed for plain literals such as 0. With just the double and const
  // char* ones, 0 would convert equally well to a number or to a null pointer, and the tables
  // below would not compile.
  Value(int n) : kind(kNumber), number(n) {}
  Value(const char* t) : kind(kString), text(t) {}
  static Value Undefined() { return Value(kUndefined); }

 private:
  // Private, so that a table cannot build a number or string value with its kind set but its
  // payload left at the default; undefined is reached through the named function.
  explicit Value(Kind k) : kind(k) {}
};

// Checks one field against a table value, kind included. The text in what names the field in the
// failure message, since the tables call this in a loop.
void ExpectValue(const RValue& actual, const Value& expected, const std::string& what) {
  switch (expected.kind) {
    case Value::kNumber:
      // The kind is asserted before val is read. An integer or boolean of equal value fails here
      // as well. The assertion leaves this function alone, so the caller's loop goes on to the
      // next field.
      ASSERT_EQ(actual.Kind(), KIND_NUMBER) << what;
      EXPECT_DOUBLE_EQ(actual.val, expected.number) << what;
      break;
    case Value::kString:
      EXPECT_EQ(Text(actual), expected.text) << what;
      break;
    case Value::kUndefined:
      EXPECT_EQ(actual.Kind(), KIND_UNDEFINED) << what;
      break;
  }
}

// ---- Construction --------------------------------------------------------------------------

class InkstandElementConstruct : public InkstandElementTest {};

TEST_F(InkstandElementConstruct, EveryFieldAfterTheDefaultTemplate) {
  // The clock is read on both sides of the construction because its exact value at that moment is
  // unknown. The three time fields checked further down must lie between the two readings.
  const RValue before = kvc::Get(game.Global(), Code_Variable_Resolve("current_time"));
  const RValue e = Inkstand("Hello");
  const RValue after = kvc::Get(game.Global(), Code_Variable_Resolve("current_time"));
  const Value U = Value::Undefined();
  const struct {
    const char* field;
    Value value;
  } fields[] = {
      {"text", "Hello"},
      {"unique_id", "default"},
      {"cache_name", "Hello:default"},
      {"flushed", 0},
      {"model_cache_name_dirty", 1},
      {"model_cache_name", U},
      {"model", U},
      {"freeze", 0},
      {"starting_font", U},
      {"starting_colour", 5068154},
      {"starting_halign", 0},
      {"starting_valign", 0},
      {"blend_colour", 16777215},
      {"blend_alpha", 1},
      {"fog_colour", 16777215},
      {"fog_alpha", 0},
      {"xscale", 1},
      {"yscale", 1},
      {"angle", 0},
      {"origin_x", 0},
      {"origin_y", 0},
      {"wrap_max_width", 160},
      {"wrap_max_height", -1},
      {"wrap_per_char", 0},
      {"wrap_no_pages", 0},
      {"line_height_min", -1},
      {"line_height_max", -1},
      {"__page", 0},
      {"__ignore_command_tags", 0},
      {"__template", double(kvl_Script___inkstand_config_default_template_CodeId.id)},
      {"tw_window", 0},
      {"tw_do", 0},
      {"tw_in", 1},
      {"tw_skip", 0},
      {"tw_backwards", 0},
      {"tw_function", U},
      {"tw_paused", 0},
      {"tw_delay_paused", 0},
      {"tw_delay_end", -1},
      {"tw_event_previous", -1},
      {"tw_event_char_previous", -1},
      {"tw_sound_array", U},
      {"tw_sound_overlap", 0},
      {"tw_sound_pitch_min", 1},
      {"tw_sound_pitch_max", 1},
      {"tw_sound_per_char", 0},
      {"tw_anim_speed", 1},
      {"tw_anim_smoothness", 0},
      {"tw_inline_speed", 1},
      {"tw_anim_dx", 0},
      {"tw_anim_dy", 0},
      {"tw_anim_xscale", 1},
      {"tw_anim_yscale", 1},
      {"tw_anim_rotation", 0},
      {"tw_anim_alpha_duration", 1},
      {"animation_tick_speed__", 1},
      {"animation_blink_on_duration", 8},
      {"animation_blink_off_duration", 8},
      {"animation_blink_time_offset", 0},
      {"animation_blink_state", 1},
      {"msdf_shadow_colour", 0},
      {"msdf_shadow_alpha", 0},
      {"msdf_shadow_xoffset", 0},
      {"msdf_shadow_yoffset", 0},
      {"msdf_border_colour", 0},
      {"msdf_border_thickness", 0},
      {"msdf_feather_thickness", 1},
  };
  // Fields whose value is not a plain number, string or undefined, or depends on the clock, are
  // left out of the table and checked one by one below.
  for (const auto& f : fields) ExpectValue(Member(e, f.field), f.value, f.field);
  // The easing selector is an integer; flags are numbers, never booleans.
  EXPECT_EQ(Member(e, "tw_anim_ease_method").Kind(), KIND_INT32);
  // The conversion takes a pointer, so the member is first given a name of its own.
  const RValue ease = Member(e, "tw_anim_ease_method");
  EXPECT_EQ(RValue_ToInt32(&ease), 1);
  EXPECT_EQ(Text(Builtin("string", {Member(e, "flushed")})), "0");
  for (const char* time : {"last_drawn", "tw_sound_finish_time", "animation_time"}) {
    const RValue t = Member(e, time);
    EXPECT_GE(t.val, before.val) << time;
    EXPECT_LE(t.val, after.val) << time;
  }
  // The twenty slots are the effects' parameters laid end to end: wave 4, 50, 0.2; shake 2, 0.4;
  // rainbow 0.5, 0.01; wobble 40, 0.15; pulse 0.4, 0.1; wheel 1, 0.5, 0.2; cycle 0.3, 180, 255;
  // jitter 0.8, 1.2, 0.4. The effect setter test further down relies on the same layout.
  EXPECT_EQ(Numbers(Member(e, "animation_array")),
            (std::vector<double>{4,   50, 0.2, 2,   0.4, 0.5, 0.01, 40,  0.15, 0.4,
                                 0.1, 1,  0.5, 0.2, 0.3, 180, 255,  0.8, 1.2,  0.4}));
  EXPECT_EQ(Numbers(Member(e, "bezier_array")), std::vector<double>(6, 0));
  EXPECT_EQ(Numbers(Member(e, "tw_window_array")), std::vector<double>(8, 0));
  EXPECT_EQ(Builtin("variable_struct_names_count", {Member(e, "tw_event_visited_struct")}).val, 0);
  // The sum of what this test checks: 67 table rows, the easing selector, three times, three
  // arrays and one struct make 75. A field added to or dropped from an element fails here until
  // the test is brought up to date.
  EXPECT_EQ(Builtin("variable_struct_names_count", {e}).val, 75);
  EXPECT_EQ(Text(Builtin("instanceof", {e})), "__inkstand_class_element");
}

// Methods must resolve to one shared function and must not sit in the element itself, while each
// element needs arrays of its own, or a setter called on one would change another.
TEST_F(InkstandElementConstruct, MethodsAreSharedAndArraysAreNot) {
  const RValue a = Inkstand("a");
  const RValue b = Inkstand("b");
  ASSERT_NE(a.obj, b.obj);
  for (const char* method : {"wrap", "overwrite", "animation_sync", "typewriter_off"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Member(a, method).obj, Member(b, method).obj);
    EXPECT_EQ(a.obj->FindValue(Code_Variable_Resolve(method)), nullptr);
  }
  for (const char* field :
       {"bezier_array", "tw_window_array", "animation_array", "tw_event_visited_struct"})
    EXPECT_NE(Member(a, field).ptr, Member(b, field).ptr) << field;
  // Writes through one element and reads through the other: slot 0 of the second must still hold
  // the default wave value, 4.
  Call(a, "animation_wave", {9, 9, 9});
  EXPECT_EQ(Numbers(Member(b, "animation_array"))[0], 4);
  // A font added before the element is its starting font.
  game.SetGlobal("__inkstand_default_font", "f_main");
  // The text is new, so the constructor runs after the global was set. An element taken from the
  // cache would show the font it was built with.
  EXPECT_EQ(Text(Member(Inkstand("c"), "starting_font")), "f_main");
}

// The name is claimed twice through the constructor. The newcomer must take over the dictionary
// entry and the end of the list, and the earlier holder must be flushed exactly once.
TEST_F(InkstandElementConstruct, ALiveHolderOfTheNameIsFlushedWithOneWarning) {
  const RValue first = Construct("t", "u");
  // Drops anything logged so far, so that the comparison below sees the second construction's
  // output alone.
  game.ClearLines();
  const RValue second = Construct("t", "u");
  EXPECT_EQ(game.Lines(), std::vector<std::string>{
                              "Inkstand: Warning! Flushing element \"t:u\" due to cache name "
                              "collision"});
  EXPECT_EQ(g_flushes, 1);
  EXPECT_EQ(Member(first, "flushed").val, 1);
  EXPECT_EQ(Member(DictEntry("t:u"), "ref").obj, second.obj);
  EXPECT_EQ(InList(first), -1);
  // New elements are appended, so the newest is at size - 1.
  EXPECT_EQ(ListEntry("__inkstand_ecache_list", int(ListSize("__inkstand_ecache_list")) - 1).obj,
            second.obj);
  const int names = int(ListSize("__inkstand_ecache_name_list"));
  // The name list is a plain log of registrations: the same name appears once per construction,
  // and the flush of the first holder does not take its entry out.
  EXPECT_EQ(Text(ListEntry("__inkstand_ecache_name_list", names - 1)), "t:u");
  EXPECT_EQ(Text(ListEntry("__inkstand_ecache_name_list", names - 2)), "t:u");

  // A flushed holder is neither warned about nor flushed again.
  game.ClearLines();
  Call(second, "flush");
  // Zeroed after the explicit flush on the line above, which was itself counted. What remains to
  // be seen is whether the third construction calls flush.
  g_flushes = 0;
  const RValue third = Construct("t", "u");
  EXPECT_TRUE(game.Lines().empty());
  EXPECT_EQ(g_flushes, 0);
  EXPECT_EQ(Member(DictEntry("t:u"), "ref").obj, third.obj);
}

// The element just made is the last list entry. Deleting that entry leaves the dictionary's weak
// reference, which does not keep it alive, so the collection frees it while its key stays behind.
TEST_F(InkstandElementConstruct, ADeadHolderIsReplacedSilently) {
  Inkstand("gone");
  Builtin("ds_list_delete",
          {Global("__inkstand_ecache_list"), ListSize("__inkstand_ecache_list") - 1});
  GC_CollectAll();
  // Without a dead entry under the key the rest would test an ordinary collision, so the test
  // stops here if the element survived.
  ASSERT_FALSE(kvc::Truth(Builtin("weak_ref_alive", {DictEntry("gone:default")})));
  game.ClearLines();
  const RValue again = Construct("gone", "default");
  EXPECT_TRUE(game.Lines().empty());
  EXPECT_EQ(g_flushes, 0);
  EXPECT_EQ(Member(DictEntry("gone:default"), "ref").obj, again.obj);
}

// Two elements are made alike and one is taken off the list; after a full collection that one must
// be gone and the other alive. The results of both calls are dropped on purpose.
TEST_F(InkstandElementConstruct, TheListAloneKeepsAnElementAlive) {
  Inkstand("kept");
  Inkstand("dropped");
  // Each weak reference lives in a global, so that only the elements are in question.
  game.SetGlobal("test_kept", DictEntry("kept:default"));
  game.SetGlobal("test_dropped", DictEntry("dropped:default"));
  // This local still holds the pointer during the collection, and the element is expected to be
  // freed all the same. Its object must not be read after that point.
  const RValue dropped = Member(Global("test_dropped"), "ref");
  Builtin("ds_list_delete", {Global("__inkstand_ecache_list"), InList(dropped)});
  GC_CollectAll();
  EXPECT_TRUE(kvc::Truth(Builtin("weak_ref_alive", {Global("test_kept")})));
  EXPECT_FALSE(kvc::Truth(Builtin("weak_ref_alive", {Global("test_dropped")})));
  // The next call makes a new element under the name.
  const RValue made = Inkstand("dropped");
  // The key is the same as before, yet its entry must now lead to the new element.
  EXPECT_EQ(Member(DictEntry("dropped:default"), "ref").obj, made.obj);
  EXPECT_EQ(Member(DictEntry("kept:default"), "ref").obj, Inkstand("kept").obj);
}

// A collection that runs out of its step's budget (on a loaded machine, after a stall)
// stops part-way through its sweep: an element that the list let go is then unreached
// but not yet freed, and its weak reference in the dictionary still points at it. The
// next inkstand call for its text makes a new element, as for one already freed, instead
// of reading the fields of the one the sweep is about to free.
TEST_F(InkstandElementConstruct, AnElementAwaitingTheSweepIsReplaced) {
  // Garbage in the free slots below, so that the sweep stops before it reaches the element.
  for (int i = 0; i < 500; ++i) kvc::NewStruct();
  Inkstand("swept");
  // The global keeps the weak reference object itself alive, so its target can still be inspected
  // after the dictionary entry has been replaced.
  game.SetGlobal("test_swept", DictEntry("swept:default"));
  const RValue weak = Global("test_swept");
  // Kept as a bare address for the comparisons below. It may be followed until the sweep is
  // allowed to finish, and not afterwards.
  VXObjectBase* const old = Member(weak, "ref").obj;
  Builtin("ds_list_delete", {Global("__inkstand_ecache_list"), InList(Member(weak, "ref"))});

  GCState& gc = GC_State();
  // The collector's state is shared by the whole process, so both settings are saved here and put
  // back once the collection has run to its end.
  const int32_t slotSlice = gc.slotSlice;
  const int64_t stepBudget = gc.stepBudget;
  // With a tiny slice and a budget that is already spent, each step does as little as possible,
  // which gives the test a point between marking and freeing at which it can call inkstand.
  gc.slotSlice = 2;
  GC_SetStepBudget(-1000000);  // every step ends after its first slice
  // Directs the collection at the generation the element lives in, so that this collection
  // condemns it whatever generation it had reached.
  gc.nextGeneration = old->generation;
  GC_Collect(-1);
  while (GC_InProgress() && gc.phase != GC_PHASE_SWEEP) GC_Collect(-1);
  // These three assertions pin down the state under test: sweeping has begun, the weak reference
  // still points at the element, and the element is condemned. If one fails, the checks that
  // follow would prove nothing.
  ASSERT_EQ(gc.phase, GC_PHASE_SWEEP);
  ASSERT_EQ(static_cast<CWeakRef*>(weak.obj)->target, old) << "not yet freed";
  ASSERT_TRUE(GC_IsCondemned(old));

  const RValue fresh = Inkstand("swept");
  ASSERT_EQ(fresh.Kind(), KIND_OBJECT);
  // The old object has not been freed yet, so its memory cannot have been reused and a different
  // address really means a different element.
  EXPECT_NE(fresh.obj, old);
  EXPECT_EQ(Text(Member(fresh, "text")), "swept");
  EXPECT_EQ(Member(DictEntry("swept:default"), "ref").obj, fresh.obj);
  EXPECT_GE(InList(fresh), 0);
  EXPECT_EQ(g_flushes, 0) << "nothing live held the name";

  while (GC_InProgress()) GC_Collect(-1);
  // Restored after the loop above has finished the collection; changing the slice halfway would
  // alter the very steps being tested.
  gc.slotSlice = slotSlice;
  GC_SetStepBudget(stepBudget);
  // Once the sweep is complete the old element is freed and its weak reference cleared. The new
  // element, made during that sweep, must have survived it and still be the one found under the
  // name.
  EXPECT_EQ(static_cast<CWeakRef*>(weak.obj)->target, nullptr);
  EXPECT_EQ(Inkstand("swept").obj, fresh.obj);
}

// ---- inkstand and the element cache -------------------------------------------------------

class InkstandElementCache : public InkstandElementTest {};

// A key is the text, a colon and the id, with a backslash put before each colon and backslash
// inside either part. Unescaped, the pairs "a:b" with "c" and "a" with "b:c" would both give
// a:b:c; escaped they give a\:b:c and a:b\:c. Numbers and undefined are turned into strings first,
// so 1.5 becomes 1.50 and a missing id becomes default.
TEST_F(InkstandElementCache, KeysOfTextAndId) {
  const struct {
    std::vector<RValue> args;
    const char* text;
    const char* id;
    const char* key;
  } cases[] = {
      {{"Hello"}, "Hello", "default", "Hello:default"},
      {{"Hello", "default"}, "Hello", "default", "Hello:default"},
      {{"Hello", "second"}, "Hello", "second", "Hello:second"},
      {{12}, "12", "default", "12:default"},
      {{1.5}, "1.50", "default", "1.50:default"},
      {{RValue()}, "undefined", "default", "undefined:default"},
      {{"n", 7}, "n", "7", "n:7"},
      {{"", "anonymous 12"}, "", "anonymous 12", ":anonymous 12"},
      {{"a:b", "c"}, "a:b", "c", "a\\:b:c"},
      {{"a", "b:c"}, "a", "b:c", "a:b\\:c"},
      {{"a\\", ":b"}, "a\\", ":b", "a\\\\:\\:b"},
      {{"a\\:", "b"}, "a\\:", "b", "a\\\\\\::b"},
  };
  std::vector<VXObjectBase*> made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    RValue e;
    // The number of arguments is fixed when the helper is compiled, so a row with one argument and
    // a row with two need separate calls. This tells an omitted id from one that is passed.
    if (c.args.size() == 1) e = Inkstand(c.args[0]);
    if (c.args.size() == 2) e = Inkstand(c.args[0], c.args[1]);
    ASSERT_EQ(e.Kind(), KIND_OBJECT);
    EXPECT_EQ(Text(Member(e, "text")), c.text);
    EXPECT_EQ(Text(Member(e, "unique_id")), c.id);
    EXPECT_EQ(Text(Member(e, "cache_name")), c.key);
    EXPECT_EQ(Member(DictEntry(c.key), "ref").obj, e.obj);
    made.push_back(e.obj);
  }
  // The first two ask for one element; every other pair of text and id is its own.
  EXPECT_EQ(made[0], made[1]);
  for (size_t i = 2; i < made.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]) << i << " " << j;
}

// Asked for again and again, in turns and among more pairs than are remembered at a
// time, each pair keeps its own key and element: texts of one length that differ in one
// character, one text under two ids, a text and its escaped form.
TEST_F(InkstandElementCache, KeysStayTheirPairsAcrossRepeatedAsks) {
  // Pairs chosen to be easy to confuse. "a" with "bc:p" and "a:bc" with "p" would join to the same
  // a:bc:p without escaping, and ab\: is the escaped form of ab:, so its own key needs three
  // backslashes.
  const struct {
    const char* text;
    const char* id;
    const char* key;
  } cases[] = {
      {"abc", "p", "abc:p"},     {"abd", "p", "abd:p"},         {"ab:", "p", "ab\\::p"},
      {"abc", "q", "abc:q"},     {"ab\\:", "p", "ab\\\\\\::p"}, {"", "p", ":p"},
      {"a", "bc:p", "a:bc\\:p"}, {"a:bc", "p", "a\\:bc:p"},     {"x", "y", "x:y"},
      {"xx", "y", "xx:y"},
  };
  std::vector<VXObjectBase*> first;
  // Round 0 creates the elements and notes their addresses; the two later rounds must return the
  // same ones, each time after all the other pairs have been asked for in between.
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(std::string(c.key) + " round " + std::to_string(round));
      const RValue e = Inkstand(c.text, c.id);
      ASSERT_EQ(e.Kind(), KIND_OBJECT);
      EXPECT_EQ(Text(Member(e, "cache_name")), c.key);
      EXPECT_EQ(Member(DictEntry(c.key), "ref").obj, e.obj);
      if (round == 0)
        first.push_back(e.obj);
      else
        EXPECT_EQ(e.obj, first[i]);
    }
  }
  for (size_t i = 1; i < first.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
}

// Settings made on an element must still be there when the same text is asked for again, because
// the cache hands back the element itself. After a flush the name is free, and the next call
// starts from the template's wrap of 160, not the 300 set earlier.
TEST_F(InkstandElementCache, ACachedElementIsReturnedAsItWasUntilItIsFlushed) {
  const RValue e = Inkstand("Kept");
  Call(e, "wrap", {300});
  Call(e, "animation_wave", {1, 2, 3});
  const RValue again = Inkstand("Kept");
  EXPECT_EQ(again.obj, e.obj);
  EXPECT_EQ(Member(again, "wrap_max_width").val, 300);
  EXPECT_EQ(Numbers(Member(again, "animation_array"))[0], 1);
  EXPECT_NE(Inkstand("Kept", "other").obj, e.obj);
  Call(e, "flush");
  const RValue fresh = Inkstand("Kept");
  EXPECT_NE(fresh.obj, e.obj);
  EXPECT_EQ(Member(fresh, "wrap_max_width").val, 160);
  // A null element would also differ from the old one, so it is ruled out separately.
  EXPECT_NE(fresh.obj, Global("__inkstand_null_element").obj);
}

TEST_F(InkstandElementCache, AnExpiredElementInUseGoesBackOnTheList) {
  const RValue e = Inkstand("In use");
  const auto now = [&] {
    return kvc::Get(game.Global(), Code_Variable_Resolve("current_time")).val;
  };
  // The limit lies between 120 and 121 milliseconds since the last draw: an element drawn exactly
  // 120 ago is not put back on the list, one drawn 121 ago is.
  const struct {
    double age;
    bool listed;
  } cases[] = {{0, false}, {120, false}, {121, true}, {5000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    // The clock runs: a case counts when the call fell within the millisecond it began in.
    for (int attempt = 0; attempt < 50; ++attempt) {
      // Taken off before every attempt, since the attempt or case before may have put it back, and
      // the check below has to see what this one call did.
      if (InList(e) >= 0) Builtin("ds_list_delete", {Global("__inkstand_ecache_list"), InList(e)});
      const double before = now();
      SetMember(e, "last_drawn", before - c.age);
      const RValue again = Inkstand("In use");
      // If the clock moved on during the call, the age seen may be larger than the one set: a row
      // of 120 would be judged as 121 and come out listed. Such an attempt is thrown away and
      // repeated.
      if (now() != before) continue;
      EXPECT_EQ(again.obj, e.obj);
      EXPECT_EQ(InList(e) >= 0, c.listed);
      break;
    }
  }
  // Once back it is not added twice.
  SetMember(e, "last_drawn", now() - 5000);
  // The last row above left the element on the list, so a further call with an old last_drawn must
  // find it there and leave the size alone.
  const double size = ListSize("__inkstand_ecache_list");
  Inkstand("In use");
  EXPECT_EQ(ListSize("__inkstand_ecache_list"), size);
}

// A call without arguments must give a new element every time, so the id is drawn rather than
// fixed at default and has to be one whose key is not in the dictionary yet.
TEST_F(InkstandElementCache, AnonymousElementsTakeFreeIds) {
  const double entries = Builtin("ds_map_size", {Global("__inkstand_ecache_dict")}).val;
  const RValue a = Inkstand();
  const RValue b = Inkstand();
  for (const RValue* e : {&a, &b}) {
    EXPECT_EQ(Text(Member(*e, "text")), "");
    const std::string id = Text(Member(*e, "unique_id"));
    // A search from the end that may start no later than position 0 is a test for a prefix.
    ASSERT_EQ(id.rfind("anonymous ", 0), 0u) << id;
    // The prefix with its space is ten characters long, so everything from index 10 on must be
    // digits.
    EXPECT_EQ(id.substr(10).find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_EQ(Text(Member(*e, "cache_name")), ":" + id);
    EXPECT_NE(e->obj, Global("__inkstand_null_element").obj);
  }
  EXPECT_NE(a.obj, b.obj);
  EXPECT_EQ(Builtin("ds_map_size", {Global("__inkstand_ecache_dict")}).val, entries + 2);

  // The draw that would give id 12 is skipped once its key is present, live or not.
  constexpr double kDrawsTwelve = 287748840;  // the generator's state before that draw
  Inkstand("", "anonymous 12");
  // Setting the state by hand makes the next draw predictable, so that it hits the id taken on the
  // line above.
  game.SetGlobal("__inkstand_lcg", kDrawsTwelve);
  EXPECT_NE(Text(Member(Inkstand(), "unique_id")), "anonymous 12");
  // A generator stuck on one taken id: after the draws the lowest free id is taken.
  Inkstand("", "anonymous 0");
  game.SetGlobal("__inkstand_lcg", 0);
  // Id 0 is taken and the generator yields nothing else, so the lowest free number is 1. That call
  // claims 1, which is why the next one gets 2.
  EXPECT_EQ(Text(Member(Inkstand(), "unique_id")), "anonymous 1");
  EXPECT_EQ(Text(Member(Inkstand(), "unique_id")), "anonymous 2");
}

// ---- Text, format and placement --------------------------------------------------------

struct MethodCall {
  // A method name with its arguments, for tables that list calls instead of making them.
  const char* method;
  std::vector<RValue> args;
};

// One row of a settings table: calls that prepare a fresh element, the call under test, and what
// must hold afterwards. A raised message of null means that the call must succeed; otherwise it is
// the bare message, to which Run adds the report's frame.
struct SetterCase {
  const char* what;
  std::vector<MethodCall> before;
  MethodCall call;
  std::vector<std::pair<const char*, Value>> fields;
  // Whether the call must mark the model's cache name as out of date. Settings that leave it alone
  // do not cause the element to look for another model.
  bool dirty;
  const char* raised = nullptr;
};

class InkstandElementSettings : public InkstandElementTest {
 protected:
  // Runs every row on an element of its own and compares the error, the returned value, the listed
  // fields and the dirty flag.
  void Run(const std::vector<SetterCase>& cases) {
    int n = 0;
    for (const SetterCase& c : cases) {
      SCOPED_TRACE(c.what);
      // The row number goes into the text, so rows of one table never share a cached element and
      // its leftover settings.
      const std::string text = "Settings " + std::to_string(n++);
      const RValue e = Inkstand(text.c_str());
      for (const MethodCall& b : c.before) Call(e, b.method, b.args);
      // A new element starts out dirty and the preparing calls may set the flag as well. Clearing
      // it last leaves the call under test as the sole cause of a 1.
      SetMember(e, "model_cache_name_dirty", 0);
      RValue result;
      const std::string raised =
          kvtest::ErrorOf([&] { result = Call(e, c.call.method, c.call.args); });
      // An empty string stands for no error, so a row without a message also fails when something
      // is raised unexpectedly.
      EXPECT_EQ(raised, c.raised ? Raised(c.raised) : "");
      if (!c.raised) {
        // Setters return their element so that calls can be chained. After an error there is no
        // result to compare.
        EXPECT_EQ(result.obj, e.obj);
      }
      // The fields are checked after a failed call too, which pins down what was stored before the
      // error. In the row with font f_x and an unknown colour, the font is kept and the element is
      // dirty although the call raised.
      for (const auto& [field, value] : c.fields) ExpectValue(Member(e, field), value, field);
      EXPECT_EQ(Member(e, "model_cache_name_dirty").val, c.dirty ? 1 : 0);
    }
  }
};

TEST_F(InkstandElementSettings, FormatAndPlacement) {
  const Value U = Value::Undefined();
  // Font, colour and alignment mark the element dirty, and just when the value really changes;
  // blend, transform and origin never do in these rows. A colour that is undefined or negative
  // means no change, while 0 is a real colour. The pin names map to 3, 4 and 5 and are case
  // sensitive, so PIN_LEFT is stored as it is.
  Run({
      {"font and colour unchanged",
       {},
       {"starting_format", {RValue(), RValue()}},
       {{"starting_font", U}, {"starting_colour", 5068154}},
       false},
      {"negative colour kept",
       {},
       {"starting_format", {RValue(), -5}},
       {{"starting_colour", 5068154}},
       false},
      {"the stored colour",
       {},
       {"starting_format", {RValue(), 5068154.000001}},
       {{"starting_colour", 5068154}},
       false},
      {"a font name",
       {},
       {"starting_format", {"f_other"}},
       {{"starting_font", "f_other"}, {"starting_colour", 5068154}},
       true},
      {"the same font again",
       {{"starting_format", {"f_other"}}},
       {"starting_format", {"f_other", RValue()}},
       {{"starting_font", "f_other"}},
       false},
      {"a colour name",
       {},
       {"starting_format", {RValue(), "c_red"}},
       {{"starting_colour", 255}},
       true},
      {"zero is a colour", {}, {"starting_format", {RValue(), 0}}, {{"starting_colour", 0}}, true},
      {"a number as the font",
       {},
       {"starting_format", {5, 255}},
       {{"starting_font", U}, {"starting_colour", 5068154}},
       false,
       "Fonts should be specified using their name as a string\nUse <undefined> to not set a "
       "new font"},
      {"an unknown colour name",
       {},
       {"starting_format", {"f_x", "c_nowhere"}},
       {{"starting_font", "f_x"}, {"starting_colour", 5068154}},
       true,
       "Colour name \"c_nowhere\" not recognised"},
      {"pinned centre", {}, {"align", {"pin_centre", 0}}, {{"starting_halign", 4}}, true},
      {"pinned center", {}, {"align", {"pin_center", 0}}, {{"starting_halign", 4}}, true},
      {"pinned left", {}, {"align", {"pin_left", 0}}, {{"starting_halign", 3}}, true},
      {"pinned right",
       {},
       {"align", {"pin_right", 2}},
       {{"starting_halign", 5}, {"starting_valign", 2}},
       true},
      {"left is not pinned", {}, {"align", {0, 0}}, {{"starting_halign", 0}}, false},
      {"only the vertical one",
       {},
       {"align", {0, 1}},
       {{"starting_halign", 0}, {"starting_valign", 1}},
       true},
      {"another name stays",
       {},
       {"align", {"PIN_LEFT", 0}},
       {{"starting_halign", "PIN_LEFT"}},
       true},
      {"blend as passed",
       {},
       {"blend", {RValue()}},
       {{"blend_colour", U}, {"blend_alpha", U}},
       false},
      {"blend by name",
       {},
       {"blend", {"c_red", 0.5}},
       {{"blend_colour", 255}, {"blend_alpha", 0.5}},
       false},
      {"blend with an unknown name",
       {},
       {"blend", {"c_nowhere", 0.5}},
       {{"blend_colour", 16777215}, {"blend_alpha", 1}},
       false,
       "Colour name \"c_nowhere\" not recognised"},
      {"transform with one",
       {},
       {"transform", {2}},
       {{"xscale", 2}, {"yscale", U}, {"angle", U}},
       false},
      {"transform",
       {},
       {"transform", {-1, 3, 45}},
       {{"xscale", -1}, {"yscale", 3}, {"angle", 45}},
       false},
      {"origin", {}, {"origin", {3, "x"}}, {{"origin_x", 3}, {"origin_y", "x"}}, false},
  });
}

// An element can change its text and id while staying the same object. The steps build on each
// other: the element's id is "id" at first and becomes "default" with the move onto "taken", which
// the later keys depend on.
TEST_F(InkstandElementSettings, OverwriteMovesTheElementToItsNewName) {
  const RValue e = Inkstand("before", "id");
  SetMember(e, "model_cache_name_dirty", 0);
  // The same text and id change nothing.
  EXPECT_EQ(Call(e, "overwrite", {"before", "id"}).obj, e.obj);
  // A missing id keeps the element's own, not the default one, so this names the same pair again
  // and must do nothing.
  EXPECT_EQ(Call(e, "overwrite", {"before"}).obj, e.obj);
  EXPECT_EQ(Member(e, "model_cache_name_dirty").val, 0);
  EXPECT_EQ(g_flushes, 0);

  const double names = ListSize("__inkstand_ecache_name_list");
  EXPECT_EQ(Call(e, "overwrite", {"after", RValue()}).obj, e.obj);
  EXPECT_EQ(Text(Member(e, "text")), "after");
  EXPECT_EQ(Text(Member(e, "unique_id")), "id");
  EXPECT_EQ(Text(Member(e, "cache_name")), "after:id");
  EXPECT_EQ(Member(e, "flushed").val, 0);
  EXPECT_EQ(Member(e, "model_cache_name_dirty").val, 1);
  // The old key has to disappear, or the old text would still lead to an element that now shows
  // another one.
  EXPECT_EQ(DictEntry("before:id").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Member(DictEntry("after:id"), "ref").obj, e.obj);
  EXPECT_EQ(Builtin("ds_list_size", {Global("__inkstand_ecache_list")}).val,
            ListSize("__inkstand_ecache_list"));
  EXPECT_EQ(InList(e), int(ListSize("__inkstand_ecache_list")) - 1);
  // The name list gains the new name and keeps the old one; it records registrations and is not
  // trimmed by a move.
  EXPECT_EQ(ListSize("__inkstand_ecache_name_list"), names + 1);
  EXPECT_EQ(Inkstand("after", "id").obj, e.obj);

  // Onto a live element's name: one warning, and that element is flushed.
  const RValue other = Inkstand("taken");
  game.ClearLines();
  // The id is spelled out because leaving it away would keep "id" and miss the name held by the
  // other element.
  Call(e, "overwrite", {"taken", "default"});
  EXPECT_EQ(game.Lines(),
            std::vector<std::string>{"Inkstand: Warning! Flushing element \"taken:default\" due to "
                                     "cache name collision (try choosing a different unique ID)"});
  EXPECT_EQ(Member(other, "flushed").val, 1);
  EXPECT_EQ(InList(other), -1);
  EXPECT_EQ(Member(DictEntry("taken:default"), "ref").obj, e.obj);

  // A flushed element moved to a new name is registered again.
  Call(e, "flush");
  // The id is "default" since the move above, so the new key is again:default. Moving to a
  // different name clears the flushed mark and puts the element back in both containers.
  Call(e, "overwrite", {"again"});
  EXPECT_EQ(Member(e, "flushed").val, 0);
  EXPECT_GE(InList(e), 0);
  EXPECT_EQ(Member(DictEntry("again:default"), "ref").obj, e.obj);
  // ...and one moved to its own name stays flushed.
  Call(e, "flush");
  game.ClearLines();
  // Text and id are unchanged, so the call returns before it registers anything, even though the
  // element is flushed.
  Call(e, "overwrite", {"again"});
  EXPECT_EQ(Member(e, "flushed").val, 1);
  EXPECT_EQ(InList(e), -1);
}

// Unlike inkstand, which accepts 7 as an id and makes it "7", overwrite joins its arguments as
// they are, and joining a number with a string raises an error. The join has to come before any
// field is written, so that a refused call leaves the element under its old name.
TEST_F(InkstandElementSettings, OverwriteRefusesWhatCannotBeJoinedAndChangesNothing) {
  const RValue e = Inkstand("kept", "id");
  const std::string numberText = kvtest::ErrorOf([&] { Call(e, "overwrite", {5}); });
  const std::string numberId = kvtest::ErrorOf([&] { Call(e, "overwrite", {"x", 5}); });
  // The same error as the join itself raises.
  EXPECT_EQ(numberText, kvtest::ErrorOf([&] { RValue(5) + RValue(":") + RValue("id"); }));
  EXPECT_EQ(numberId, kvtest::ErrorOf([&] { RValue("x") + RValue(":") + RValue(5); }));
  // If neither side raised anything, the two comparisons above would hold as empty equal to empty;
  // these checks exclude that.
  EXPECT_NE(numberText, "");
  EXPECT_NE(numberId, "");
  EXPECT_EQ(Text(Member(e, "text")), "kept");
  EXPECT_EQ(Text(Member(e, "unique_id")), "id");
  EXPECT_EQ(Text(Member(e, "cache_name")), "kept:id");
  EXPECT_EQ(Member(DictEntry("kept:id"), "ref").obj, e.obj);
  EXPECT_EQ(g_flushes, 0);
}

// ---- Wrapping, paging, templates, fog and path ------------------------------------------

TEST_F(InkstandElementSettings, WrappingLineHeightsCommandTagsAndPath) {
  const Value U = Value::Undefined();
  const MethodCall wrap200{"wrap", {200}};
  // Four points as x and y pairs, used for setting the curve and for setting it again unchanged.
  const std::vector<RValue> curve = {10, 20, 30, 40, 50, 60, 70, 80};
  // Numbers are compared with a tolerance: 200.000005 counts as 200 and is not stored, 200.5 is a
  // change. wrap and fit_to_box write the same fields and differ in wrap_no_pages, so moving from
  // one to the other with equal sizes is still a change. Fog never marks the element dirty in
  // these rows.
  Run({
      {"the template's wrap",
       {},
       {"wrap", {160}},
       {{"wrap_max_width", 160}, {"wrap_max_height", -1}},
       false},
      {"wrap(200) again", {wrap200}, {"wrap", {200}}, {{"wrap_max_width", 200}}, false},
      {"undefined takes the defaults",
       {wrap200},
       {"wrap", {200, RValue(), RValue()}},
       {{"wrap_max_height", -1}, {"wrap_per_char", 0}},
       false},
      {"within the epsilon", {wrap200}, {"wrap", {200.000005}}, {{"wrap_max_width", 200}}, false},
      {"past the epsilon", {wrap200}, {"wrap", {200.5}}, {{"wrap_max_width", 200.5}}, true},
      {"all four stored",
       {},
       {"wrap", {100, 50, 1}},
       {{"wrap_max_width", 100},
        {"wrap_max_height", 50},
        {"wrap_per_char", 1},
        {"wrap_no_pages", 0}},
       true},
      {"fit after wrap",
       {{"wrap", {200, 100}}},
       {"fit_to_box", {200, 100}},
       {{"wrap_max_width", 200}, {"wrap_max_height", 100}, {"wrap_no_pages", 1}},
       true},
      {"fit without a height has no limit",
       {},
       {"fit_to_box", {200}},
       {{"wrap_max_height", -1}, {"wrap_per_char", 0}, {"wrap_no_pages", 1}},
       true},
      {"wrap after fit", {{"fit_to_box", {200}}}, {"wrap", {200}}, {{"wrap_no_pages", 0}}, true},
      {"fit again",
       {{"fit_to_box", {200, RValue()}}},
       {"fit_to_box", {200}},
       {{"wrap_no_pages", 1}},
       false},
      {"one line height",
       {},
       {"line_height", {-1, 20}},
       {{"line_height_min", -1}, {"line_height_max", 20}},
       true},
      {"line heights missing",
       {},
       {"line_height", {}},
       {{"line_height_min", U}, {"line_height_max", U}},
       true},
      {"command tags", {}, {"ignore_command_tags", {1}}, {{"__ignore_command_tags", 1}}, true},
      {"command tags unchanged",
       {},
       {"ignore_command_tags", {0}},
       {{"__ignore_command_tags", 0}},
       false},
      {"a curve", {}, {"bezier", curve}, {}, true},
      {"the curve again", {{"bezier", curve}}, {"bezier", curve}, {}, false},
      {"no curve on a new element", {}, {"bezier", {}}, {}, false},
      {"three arguments",
       {},
       {"bezier", {1, 2, 3}},
       {},
       false,
       "Wrong number of arguments (3) provided\nExpecting 0 or 8"},
      {"fog by name",
       {},
       {"fog", {"c_red", 0.5}},
       {{"fog_colour", 255}, {"fog_alpha", 0.5}},
       false},
      {"fog as passed", {}, {"fog", {-3}}, {{"fog_colour", -3}, {"fog_alpha", U}}, false},
      {"fog with an unknown name",
       {},
       {"fog", {"c_nowhere", 1}},
       {{"fog_colour", 16777215}, {"fog_alpha", 0}},
       false,
       "Colour name \"c_nowhere\" not recognised"},
  });
  const RValue e = Inkstand("Curve");
  Call(e, "bezier", curve);
  // The curve is stored relative to its first point, which is itself dropped: from 10, 20 the
  // second point 30, 40 becomes 20, 20, the third 50, 60 becomes 40, 40 and the fourth 70, 80
  // becomes 60, 60.
  EXPECT_EQ(Numbers(Member(e, "bezier_array")), (std::vector<double>{20, 20, 40, 40, 60, 60}));
  EXPECT_NE(kvtest::ErrorOf([&] { Call(e, "bezier", {1, 2, 3}); }), "");
  EXPECT_EQ(Numbers(Member(e, "bezier_array")), (std::vector<double>{20, 20, 40, 40, 60, 60}));
  // The third argument is the first to have the start subtracted from it, here "x" minus 1, so the
  // error must be that of the subtraction. The array checked next shows that no part of the new
  // curve was written.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              Call(e, "bezier", {1, 2, "x", 4, 5, 6, 7, 8});
            }),
            kvtest::ErrorOf([] { RValue("x") - RValue(1); }));
  EXPECT_EQ(Numbers(Member(e, "bezier_array")), (std::vector<double>{20, 20, 40, 40, 60, 60}));
}

// A change of page refreshes the typewriter, and setting the current page does not. The model's
// cache name stays as it was, since the page selects a part of the model.
TEST_F(InkstandElementSettings, APageChangeBringsTheTypewriterToItsStart) {
  const RValue e = Inkstand("Pages");
  SetMember(e, "model_cache_name_dirty", 0);
  EXPECT_EQ(Call(e, "page", {0}).obj, e.obj);
  EXPECT_EQ(g_refreshes, 0);
  Call(e, "page", {3});
  EXPECT_EQ(Member(e, "__page").val, 3);
  EXPECT_EQ(g_refreshes, 1);
  // Within the comparison tolerance of 3, so it counts as the same page.
  Call(e, "page", {3.000001});
  EXPECT_EQ(g_refreshes, 1);
  // Without an argument the page becomes undefined, which differs from 3 and therefore refreshes
  // once more.
  Call(e, "page", {});
  EXPECT_EQ(Member(e, "__page").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(g_refreshes, 2);
  EXPECT_EQ(Member(e, "model_cache_name_dirty").val, 0);

  // typewriter_off refreshes only a running typewriter.
  EXPECT_EQ(Call(e, "typewriter_off").obj, e.obj);
  EXPECT_EQ(g_refreshes, 2);
  // Set directly, because here it is enough that the typewriter counts as running; typewriter_off
  // then has to refresh it and clear the flag.
  SetMember(e, "tw_do", 1);
  Call(e, "typewriter_off");
  EXPECT_EQ(g_refreshes, 3);
  EXPECT_EQ(Member(e, "tw_do").val, 0);
}

TEST_F(InkstandElementSettings, TemplatesRunOnTheElement) {
  const RValue f = kvc::Method(TemplateRun<kTemplateF>, nullptr);
  const RValue g = kvc::Method(TemplateRun<kTemplateG>, nullptr);
  const RValue e = Inkstand("Templates");
  // Returns the tags recorded since the last call and clears them, so each check covers the calls
  // just before it. On the way it verifies that every run had this element as self.
  const auto runs = [&] {
    std::vector<std::string> tags;
    for (const auto& [tag, self] : g_templateRuns) {
      EXPECT_EQ(self, e.obj);
      tags.push_back(tag);
    }
    g_templateRuns.clear();
    return tags;
  };
  using Tags = std::vector<std::string>;
  SetMember(e, "model_cache_name_dirty", 0);
  const RValue both = Array({f, g});
  EXPECT_EQ(Call(e, "template", {both}).obj, e.obj);
  EXPECT_EQ(runs(), (Tags{"f", "g"}));
  // The element keeps the very array it was given, not a copy.
  EXPECT_EQ(Member(e, "__template").arr, both.arr);
  // An equal array, only on change: nothing runs.
  Call(e, "template", {Array({f, g}), 1});
  EXPECT_EQ(runs(), Tags{});
  Call(e, "template", {Array({f, g})});
  EXPECT_EQ(runs(), (Tags{"f", "g"}));
  // An empty array is stored like any other and replaces the previous template, which is why f
  // counts as a change in the next call.
  Call(e, "template", {Array({})});
  EXPECT_EQ(runs(), Tags{});
  // The first call differs from the stored empty array and runs; the second finds f already stored
  // and does not. One run is left for the check.
  Call(e, "template", {f, 1});
  Call(e, "template", {f, 1});
  EXPECT_EQ(runs(), Tags{"f"});
  // Without the flag, or with it undefined, a template runs even if it is the one already stored,
  // so both calls count.
  Call(e, "template", {f});
  Call(e, "template", {f, RValue()});
  EXPECT_EQ(runs(), (Tags{"f", "f"}));
  EXPECT_EQ(Member(e, "model_cache_name_dirty").val, 0);

  // A value that cannot be called is stored before it fails; earlier entries have run.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              Call(e, "template", {Array({f, "nothing", g})});
            }),
            "argument is not a method, unable to call");
  // The entries run in order: f has run, the string fails, and g is never reached.
  EXPECT_EQ(runs(), Tags{"f"});
  EXPECT_EQ(Member(e, "__template").Kind(), KIND_ARRAY);
  // The default template by its function index sets the element up again.
  SetMember(e, "wrap_max_width", 5);
  // A number is taken as a function index. The width of 5 set above shows that the template really
  // ran, because it puts back 160.
  Call(e, "template", {double(kvl_Script___inkstand_config_default_template_CodeId.id)});
  EXPECT_EQ(Member(e, "wrap_max_width").val, 160);
}

// ---- Animation and MSDF ------------------------------------------------------------------

TEST_F(InkstandElementSettings, EffectSettersWriteTheirRunInPlace) {
  // Where each effect's parameters begin in the shared array and how many there are. The runs
  // adjoin and fill it: 3 + 2 + 2 + 2 + 2 + 3 + 3 + 3 = 20.
  const struct {
    const char* setter;
    int first, count;
  } effects[] = {
      {"animation_wave", 0, 3},   {"animation_shake", 3, 2},   {"animation_rainbow", 5, 2},
      {"animation_wobble", 7, 2}, {"animation_pulse", 9, 2},   {"animation_wheel", 11, 3},
      {"animation_cycle", 14, 3}, {"animation_jitter", 17, 3},
  };
  for (const auto& effect : effects) {
    SCOPED_TRACE(effect.setter);
    const RValue e = Inkstand(effect.setter);
    SetMember(e, "model_cache_name_dirty", 0);
    const RValue array = Member(e, "animation_array");
    std::vector<double> expected = Numbers(array);
    // One argument fewer than the run, then one more: the missing one is undefined, the
    // extra one ignored.
    std::vector<RValue> args;
    // For a run of three this passes 100 and 101; the third slot must then become undefined
    // instead of keeping its default.
    for (int i = 0; i < effect.count - 1; ++i) args.push_back(100 + i);
    Call(e, effect.setter, args);
    for (int i = 0; i < effect.count; ++i)
      expected[size_t(effect.first + i)] = i < effect.count - 1 ? 100 + i : NAN;
    std::vector<double> got = Numbers(Member(e, "animation_array"));
    // Compares all twenty slots, so a setter that wrote outside its own run would be caught.
    // Undefined arrives as NaN and needs its own branch.
    for (size_t i = 0; i < 20; ++i) {
      if (std::isnan(expected[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i;
      else
        EXPECT_EQ(got[i], expected[i]) << i;
    }
    std::vector<RValue> more;
    // One value more than the run: the wave setter gets 200 to 203, and 203 must not land in slot
    // 3, where the shake parameters start.
    for (int i = 0; i <= effect.count; ++i) more.push_back(200 + i);
    Call(e, effect.setter, more);
    // The same array object as before both calls, so the setter changed it in place and did not
    // replace it.
    EXPECT_EQ(Member(e, "animation_array").arr, array.arr);
    got = Numbers(Member(e, "animation_array"));
    for (int i = 0; i < effect.count; ++i) EXPECT_EQ(got[size_t(effect.first + i)], 200 + i);
    // The jitter run is 17 to 19 and ends the array, so there is no following slot to look at.
    if (effect.first + effect.count < 20) {
      EXPECT_EQ(got[size_t(effect.first + effect.count)],
                expected[size_t(effect.first + effect.count)]);
    }
    EXPECT_EQ(Member(e, "model_cache_name_dirty").val, 0);
  }
  const RValue broken = Inkstand("broken");
  // With a number in place of the array, the setter fails with the message of the array_set
  // built-in.
  SetMember(broken, "animation_array", 3);
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(broken, "animation_wave", {1}); }),
            "array_set :: argument 0 is not an array");
}

TEST_F(InkstandElementSettings, BlinkMsdfAndClockSettings) {
  const Value U = Value::Undefined();
  // Omitted arguments are stored as undefined rather than falling back to the defaults, and extra
  // ones are ignored. The border colour is stored exactly as passed, so "c_red" stays a string
  // here, whereas blend and fog turn the same name into 255.
  Run({
      {"blink",
       {},
       {"animation_blink", {8, 8, 0}},
       {{"animation_blink_on_duration", 8},
        {"animation_blink_off_duration", 8},
        {"animation_blink_time_offset", 0}},
       false},
      {"blink with one",
       {},
       {"animation_blink", {4}},
       {{"animation_blink_on_duration", 4},
        {"animation_blink_off_duration", U},
        {"animation_blink_time_offset", U}},
       false},
      {"shadow without offsets",
       {},
       {"msdf_shadow", {255, 0.5}},
       {{"msdf_shadow_colour", 255},
        {"msdf_shadow_alpha", 0.5},
        {"msdf_shadow_xoffset", U},
        {"msdf_shadow_yoffset", U}},
       false},
      {"border",
       {},
       {"msdf_border", {"c_red", 2}},
       {{"msdf_border_colour", "c_red"}, {"msdf_border_thickness", 2}},
       false},
      {"feather", {}, {"msdf_feather", {0.5, 9}}, {{"msdf_feather_thickness", 0.5}}, false},
      {"tick speed", {}, {"animation_tick_speed", {0}}, {{"animation_tick_speed__", 0}}, false},
  });
}

// The rows share one element and run in order. Those that must change nothing come first, so each
// can be checked against the starting 10 and 2; the row that succeeds is last.
TEST_F(InkstandElementSettings, AnimationSyncTakesTheClockOfAnotherElementOnly) {
  const RValue e = Inkstand("Synced");
  const RValue source = Inkstand("Source");
  SetMember(e, "animation_time", 10);
  SetMember(e, "animation_tick_speed__", 2);
  SetMember(source, "animation_time", 777);
  SetMember(source, "animation_tick_speed__", 3);
  const RValue plain = kvc::NewStruct();
  const struct {
    const char* what;
    RValue source;
    double time, speed;
  } cases[] = {
      {"undefined", RValue(), 10, 2},
      {"a number", 5, 10, 2},
      {"a string", "Source", 10, 2},
      {"the null element", Global("__inkstand_null_element"), 10, 2},
      {"itself", e, 10, 2},
      {"another element", source, 777, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call(e, "animation_sync", {c.source}).obj, e.obj);
    EXPECT_EQ(Member(e, "animation_time").val, c.time);
    EXPECT_EQ(Member(e, "animation_tick_speed__").val, c.speed);
  }
  // The speed was copied and not linked: a later change to the source must leave the synced
  // element at 3.
  Call(source, "animation_tick_speed", {5});
  EXPECT_EQ(Member(e, "animation_tick_speed__").val, 3);
  // A struct without the clock: the time is taken first, then the read fails.
  SetMember(plain, "animation_time", 4);
  EXPECT_NE(kvtest::ErrorOf([&] { Call(e, "animation_sync", {plain}); }), "");
  EXPECT_EQ(Member(e, "animation_time").val, 4);
  EXPECT_EQ(Member(e, "animation_tick_speed__").val, 3);
}

// ---- The null element and the null model ---------------------------------------------------

class InkstandElementNull : public InkstandElementTest {};

TEST_F(InkstandElementNull, EveryPublicMethodAnswersWithoutEffect) {
  const RValue n = Global("__inkstand_null_element");
  ASSERT_EQ(n.Kind(), KIND_OBJECT);
  EXPECT_EQ(Text(Builtin("instanceof", {n})), "__inkstand_class_null_element");
  // What a method of the null element gives back: itself, so that a chain goes on; a number 0 or 1
  // for queries; or undefined.
  enum Answer { kSelf, kZero, kOne, kNone };
  const struct {
    Answer answer;
    std::vector<const char*> methods;
  } groups[] = {
      {kSelf,
       {"overwrite",
        "starting_format",
        "align",
        "blend",
        "transform",
        "origin",
        "wrap",
        "fit_to_box",
        "line_height",
        "template",
        "page",
        "fog",
        "ignore_command_tags",
        "bezier",
        "typewriter_off",
        "typewriter_reset",
        "typewriter_in",
        "typewriter_out",
        "typewriter_skip",
        "typewriter_sound",
        "typewriter_sound_per_char",
        "typewriter_function",
        "typewriter_pause",
        "typewriter_unpause",
        "typewriter_ease",
        "animation_tick_speed",
        "animation_sync",
        "animation_wave",
        "animation_shake",
        "animation_rainbow",
        "animation_wobble",
        "animation_pulse",
        "animation_wheel",
        "animation_cycle",
        "animation_jitter",
        "animation_blink",
        "msdf_shadow",
        "msdf_border",
        "msdf_feather"}},
      {kZero,
       {"get_width", "get_height", "get_page", "get_pages", "get_page_height", "get_page_width",
        "get_typewriter_paused", "get_typewriter_pos", "get_wrapped", "get_line_count"}},
      {kOne, {"on_last_page", "get_typewriter_state"}},
      {kNone, {"get_ltrb_array", "draw", "flush", "build"}},
  };
  int count = 0;
  for (const auto& group : groups)
    for (const char* method : group.methods) {
      SCOPED_TRACE(method);
      ++count;
      // The same odd mixture goes to each method, whatever it would normally take, to show that
      // the null element does not look at its arguments.
      const RValue result = Call(n, method, {1, "two", RValue()});
      switch (group.answer) {
        case kSelf:
          EXPECT_EQ(result.obj, n.obj);
          break;
        case kZero:
        case kOne:
          ASSERT_EQ(result.Kind(), KIND_NUMBER);
          EXPECT_EQ(result.val, group.answer == kOne ? 1 : 0);
          break;
        case kNone:
          EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
          break;
      }
    }
  // The groups hold 39, 10, 2 and 4 names, 55 together. get_bbox returns a struct and has a test
  // of its own, which makes 56.
  EXPECT_EQ(count + 1, 56);  // and get_bbox
  // The calls above must not have left any field on the element: it has methods to answer with but
  // no state.
  EXPECT_EQ(Builtin("variable_struct_names_count", {n}).val, 0);
  // The private methods are not among them.
  EXPECT_NE(kvtest::ErrorOf([&] { Member(n, "__get_model"); }), "");
  // A second null element binds nothing again.
  const RValue second =
      Builtin("@@NewKVLObject@@", {double(kvl_Script___inkstand_class_null_element_CodeId.id)});
  // Both null elements must resolve to the same functions, directly and through the element that a
  // chained call returns.
  EXPECT_EQ(Member(second, "draw").obj, Member(n, "draw").obj);
  EXPECT_EQ(Member(Call(second, "wrap", {1}), "wrap").obj, Member(n, "wrap").obj);
}

// The box is empty and sits at the given point: all six x fields hold the first argument and all
// six y fields the second, unconverted, so a string or undefined shows up as it is. With width and
// height, both 0, that makes 14 fields.
TEST_F(InkstandElementNull, TheNullElementsBoxHoldsThePointItWasGiven) {
  const RValue n = Global("__inkstand_null_element");
  const char* const xs[] = {"left", "right", "x0", "x1", "x2", "x3"};
  const char* const ys[] = {"top", "bottom", "y0", "y1", "y2", "y3"};
  const struct {
    std::vector<RValue> args;
    Value x, y;
  } cases[] = {
      {{}, Value::Undefined(), Value::Undefined()},
      {{10}, 10, Value::Undefined()},
      {{10, 20, 5, 5, 5, 5}, 10, 20},
      {{"a", RValue()}, "a", Value::Undefined()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    const RValue box = Call(n, "get_bbox", c.args);
    ASSERT_EQ(box.Kind(), KIND_OBJECT);
    EXPECT_EQ(Builtin("variable_struct_names_count", {box}).val, 14);
    for (const char* f : xs) ExpectValue(Member(box, f), c.x, f);
    for (const char* f : ys) ExpectValue(Member(box, f), c.y, f);
    ExpectValue(Member(box, "width"), 0, "width");
    ExpectValue(Member(box, "height"), 0, "height");
  }
  // Each call must build a new struct, because callers may write to the box they get; the 99
  // stored in one must not appear in the other.
  const RValue a = Call(n, "get_bbox", {1, 2});
  const RValue b = Call(n, "get_bbox", {1, 2});
  EXPECT_NE(a.obj, b.obj);
  SetMember(a, "left", 99);
  EXPECT_EQ(Member(b, "left").val, 1);
  // A chain ends in draw's undefined.
  RValue chain = Call(Call(Call(n, "overwrite", {"x"}), "wrap", {5}), "align", {1, 1});
  EXPECT_EQ(chain.obj, n.obj);
  EXPECT_EQ(Call(chain, "draw", {0, 0}).Kind(), KIND_UNDEFINED);
}

TEST_F(InkstandElementNull, TheNullModelAnswersEmpty) {
  const RValue m = Global("__inkstand_null_model");
  ASSERT_EQ(m.Kind(), KIND_OBJECT);
  // Remembered to show that draw, flush and reset leave the model's time alone, just as they leave
  // it unflushed.
  const RValue drawn = Member(m, "last_drawn");
  for (const char* f : {"flushed", "valign", "uses_standard_font", "uses_msdf_font"})
    ExpectValue(Member(m, f), 0, f);
  for (const char* method : {"draw", "flush", "reset"})
    EXPECT_EQ(Call(m, method, {1, 2, RValue()}).Kind(), KIND_UNDEFINED) << method;
  EXPECT_EQ(Member(m, "flushed").val, 0);
  EXPECT_EQ(Member(m, "last_drawn").val, drawn.val);
  for (const char* method : {"get_width", "get_height", "get_pages", "get_wrapped",
                             "get_line_count", "get_page_width", "get_page_height"}) {
    const RValue r = Call(m, method, {3});
    ASSERT_EQ(r.Kind(), KIND_NUMBER) << method;
    EXPECT_EQ(r.val, 0) << method;
  }
  const RValue box = Call(m, "get_bbox", {2});
  const RValue other = Call(m, "get_bbox");
  // Compared before anything is written: two calls, two structs. The width of 5 stored further
  // down must likewise not show up in a later box.
  EXPECT_NE(box.obj, other.obj);
  // The model's box has six fields, without the corner points that the null element's box carries
  // as well.
  EXPECT_EQ(Builtin("variable_struct_names_count", {box}).val, 6);
  for (const char* f : {"left", "top", "right", "bottom", "width", "height"})
    ExpectValue(Member(box, f), 0, f);
  SetMember(box, "width", 5);
  EXPECT_EQ(Member(Call(m, "get_bbox"), "width").val, 0);
  const RValue pages = Call(m, "get_page_array");
  ASSERT_EQ(pages.Kind(), KIND_ARRAY);
  EXPECT_EQ(Array_Length(pages.arr), 0);
  // Here too every call gives an array of its own, so that filling one cannot make the null model
  // seem to have pages.
  EXPECT_NE(Call(m, "get_page_array").arr, pages.arr);
  EXPECT_EQ(kvtest::ErrorOf([&] { Call(m, "get_ltrb_array"); }),
            Raised("INKSTAND_CREATE_GLYPH_LTRB_ARRAY is not enabled\nPlease set this macro to "
                   "<true> to use this function"));
  {
    // While this object lives, a raised error does not end the call, so the method runs on past
    // its report and returns an empty array. The block limits the suppression to this one check.
    VMSuppressedErrors suppress;
    const RValue r = Call(m, "get_ltrb_array");
    ASSERT_EQ(r.Kind(), KIND_ARRAY);
    EXPECT_EQ(Array_Length(r.arr), 0);
    // The flag records that an error was raised under suppression. It is global, so it is cleared
    // before the block ends and later code does not see it.
    g_ErrorRaisedWhileSuppressed = false;
  }
}

}  // namespace

// variable_global_*, variable_instance_* and variable_struct_* on structs, prototypes,
// instances (live, deactivated and destroyed) and the global object.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/value_array.h"
#include "instance_fixture.h"
#include "misc_call.h"
#include "sprite/nineslice.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace {

using kvtest::CallMisc;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

// Drives the variable_* script functions through CallMisc and checks values, existence, name lists
// and errors for each kind of target. The fixture registers three built-in variables of its own,
// x, id and score, and swaps in a fresh global object, so a test sees just the names it set. Reads
// and writes of a built-in on an instance run the small getters and setters here, while other
// names become cells on the object. This variable backs the global built-in score, so a test can
// tell whether a script call reached the setter.
double g_score = 0;

bool GetX(CInstance* self, int, RValue* result) {
  *result = RValue(double(self->x));
  return true;
}
// The value is narrowed to float, so a test should use numbers a float holds exactly, such as 42.
bool SetX(CInstance* self, int, RValue* value) {
  self->x = float(RValue_ToReal(value));
  return true;
}
// Registered without a setter, which makes id the read-only case.
bool GetId(CInstance* self, int, RValue* result) {
  *result = RValue(self->id);
  return true;
}
bool GetScore(CInstance*, int, RValue* result) {
  *result = RValue(g_score);
  return true;
}
bool SetScore(CInstance*, int, RValue* value) {
  g_score = RValue_ToReal(value);
  return true;
}

class VariableTest : public kvtest::EventTest {
 protected:
  // The order matters: the registries are set up first, then the built-in table is emptied, so
  // that the names added below are its whole content.
  void SetUp() override {
    EventTest::SetUp();
    kvtest::EnsureMiscFunctions();
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    Variable_BuiltIn_FreeAll();
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_BuiltIn_Add("id", GetId, nullptr);
    // Names added before this call belong to instances, those after it to the global scope. Moving
    // score above it would change what the variable_global_* test sees.
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Add("score", GetScore, SetScore);
    // The previous global object is kept for TearDown, and a new struct stands in so that globals
    // set by one test do not show up in the next.
    savedGlobal_ = GlobalObject;
    GlobalObject = NewStruct();
    g_score = 0;
  }
  // Undoes SetUp in reverse: the global object goes back and the test's built-ins leave the table
  // before the base fixture shuts down.
  void TearDown() override {
    GlobalObject = savedGlobal_;
    Variable_BuiltIn_FreeAll();
    EventTest::TearDown();
  }

  static VXObjectBase* NewStruct() {
    return VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  }
  // Wraps a raw pointer by filling in the fields directly.
  static RValue Of(VXObjectBase* object) {
    RValue v;
    v.kind = KIND_OBJECT;
    v.obj = object;
    return v;
  }
  // Turns an array of names into strings. A value that is not an array fails the expectation and
  // gives an empty list, so that its arr field is never read as an array.
  static std::vector<std::string> Names(const RValue& array) {
    std::vector<std::string> names;
    EXPECT_EQ(array.Kind(), KIND_ARRAY);
    if (array.Kind() != KIND_ARRAY) return names;
    for (int32_t i = 0; i < Array_Length(array.arr); ++i)
      names.push_back(Str(*Array_Entry(array.arr, i)));
    return names;
  }
  // Takes its argument by value and sorts that copy, which lets a test compare names without
  // relying on the order the object lists them in.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

 private:
  VXObjectBase* savedGlobal_ = nullptr;
};

TEST_F(VariableTest, StructsSetGetExistNamesAndRemove) {
  const RValue s = Of(NewStruct());
  // A struct with no cells gives an empty array and a count of 0, unlike a missing target, whose
  // count is -1.
  EXPECT_TRUE(Names(CallMisc("variable_struct_get_names", {s})).empty());
  EXPECT_EQ(Num(CallMisc("variable_struct_names_count", {s})), 0);
  CallMisc("variable_struct_set", {s, "a", RValue(5)});
  CallMisc("variable_struct_set", {s, "b", "text"});
  CallMisc("variable_struct_set", {s, RValue(12), RValue(7)});  // a number names its text
  CallMisc("variable_struct_set", {s, "x", RValue(3)});         // a built-in name, held as a cell
  struct Read {
    RValue name;
    uint32_t kind;
    double number;
    bool exists;
  };
  // The number 12 and the text "12" must find the same cell. An undefined name finds nothing, just
  // as a name that was never set. The number column is compared for numeric rows alone; the text
  // of b is checked after the loop.
  const Read reads[] = {
      {"a", KIND_NUMBER, 5, true},          {"12", KIND_NUMBER, 7, true},
      {RValue(12), KIND_NUMBER, 7, true},   {"x", KIND_NUMBER, 3, true},
      {"b", KIND_STRING, 0, true},          {"missing", KIND_UNDEFINED, 0, false},
      {RValue(), KIND_UNDEFINED, 0, false},
  };
  for (const Read& r : reads) {
    RValue v = CallMisc("variable_struct_get", {s, r.name});
    EXPECT_EQ(v.Kind(), r.kind) << Str(r.name);
    if (r.kind == KIND_NUMBER) {
      EXPECT_EQ(Num(v), r.number) << Str(r.name);
    }
    EXPECT_EQ(Num(CallMisc("variable_struct_exists", {s, r.name})), r.exists ? 1 : 0)
        << Str(r.name);
  }
  EXPECT_EQ(Str(CallMisc("variable_struct_get", {s, "b"})), "text");
  EXPECT_EQ(Sorted(Names(CallMisc("variable_struct_get_names", {s}))),
            (std::vector<std::string>{"12", "a", "b", "x"}));
  // Four names from four writes: the built-in name x counts here because on a struct it is an
  // ordinary cell.
  EXPECT_EQ(Num(CallMisc("variable_struct_names_count", {s})), 4);

  CallMisc("variable_struct_remove", {s, "a"});
  CallMisc("variable_struct_remove", {s, "x"});
  // Removing a name the struct never had changes nothing: the list checked below still has 12 and
  // b.
  CallMisc("variable_struct_remove", {s, "never_seen"});
  EXPECT_EQ(Num(CallMisc("variable_struct_exists", {s, "a"})), 0);
  EXPECT_EQ(CallMisc("variable_struct_get", {s, "a"}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Sorted(Names(CallMisc("variable_struct_get_names", {s}))),
            (std::vector<std::string>{"12", "b"}));
  // A removed name can be set again.
  CallMisc("variable_struct_set", {s, "a", RValue(6)});
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {s, "a"})), 6);
}

TEST_F(VariableTest, SetPostAnswersTheOldValueAndSetPreTheNewOne) {
  const RValue s = Of(NewStruct());
  // The first write has no old value to give back, so the answer is undefined; the second, which
  // replaces 1 with 2, answers 1.
  RValue before = CallMisc("variable_struct_set_post", {s, "n", RValue(1)});
  EXPECT_EQ(before.Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {s, "n"})), 1);
  EXPECT_EQ(Num(CallMisc("variable_struct_set_post", {s, "n", RValue(2)})), 1);
  EXPECT_EQ(Num(CallMisc("variable_struct_set_pre", {s, "n", RValue(3)})), 3);
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {s, "n"})), 3);
  // The plain form answers undefined even though it replaced a value, so a script that needs the
  // old or new one must use set_post or set_pre.
  EXPECT_EQ(CallMisc("variable_struct_set", {s, "n", RValue(4)}).Kind(), KIND_UNDEFINED);
}

TEST_F(VariableTest, PrototypeCellsAreReadButWritesStayOwn) {
  VXObjectBase* proto = NewStruct();
  VXObjectBase* child = NewStruct();
  child->prototype = proto;
  CallMisc("variable_struct_set", {Of(proto), "shared", RValue(9)});
  // The child has no cell of its own yet, so get and exists follow the prototype link, while the
  // name count covers own cells and stays 0.
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {Of(child), "shared"})), 9);
  EXPECT_EQ(Num(CallMisc("variable_struct_exists", {Of(child), "shared"})), 1);
  EXPECT_EQ(Num(CallMisc("variable_struct_names_count", {Of(child)})), 0);
  // The write makes a cell on the child that hides the prototype's: the child now reads 1 and the
  // prototype keeps 9.
  CallMisc("variable_struct_set", {Of(child), "shared", RValue(1)});
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {Of(child), "shared"})), 1);
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {Of(proto), "shared"})), 9);
}

// An accessor on a prototype reads the object the script named: a nine-slice's borders and
// tile modes, set through its fields as the property setters do, come back as set.
TEST_F(VariableTest, PrototypeAccessorsReadTheNamedObject) {
  auto* ns = new CNineSliceData;
  ns->left = 12;
  ns->top = 3;
  // This is 65536 + 4, so a path that cut the number to 16 bits would give back 4.
  ns->bottom = 65540;
  ns->enabled = true;
  const int32_t modes[5] = {1, 2, 3, 4, 0};
  std::copy(modes, modes + 5, ns->tileModes);
  // The value carries just the raw pointer, so it must not be used once ns is deleted at the end.
  const RValue value = Of(ns);
  struct Read {
    const char* name;
    double want;
  };
  // The right border is not set above and reads as 0, which shows that the accessors do not mix up
  // neighbouring borders.
  for (const Read r : {Read{"left", 12}, Read{"top", 3}, Read{"right", 0}, Read{"bottom", 65540},
                       Read{"enabled", 1}})
    EXPECT_EQ(Num(CallMisc("variable_struct_get", {value, r.name})), r.want) << r.name;
  RValue modesRead = CallMisc("variable_struct_get", {value, "tilemode"});
  ASSERT_EQ(modesRead.Kind(), KIND_ARRAY);
  // Asserted rather than expected, because the loop below reads five entries.
  ASSERT_EQ(Array_Length(modesRead.arr), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Num(*Array_Entry(modesRead.arr, i)), modes[i]) << i;
  RValue_Free(&modesRead);
  delete ns;
}

TEST_F(VariableTest, NoTargetAnswersUndefinedEmptyOrMinusOne) {
  // Four ways to have no target: undefined, a text, a special number that names nobody, and an id
  // that no instance has. Each getter has its own answer for this, so a script can tell a count of
  // -1 from an empty struct's 0.
  for (const RValue& target : {RValue(), RValue("text"), RValue(-4), RValue(123456)}) {
    EXPECT_EQ(CallMisc("variable_instance_get", {target, "a"}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(CallMisc("variable_instance_exists", {target, "a"})), 0);
    EXPECT_EQ(Num(CallMisc("variable_instance_names_count", {target})), -1);
    EXPECT_TRUE(Names(CallMisc("variable_instance_get_names", {target})).empty());
    // The writing forms have nothing to write to and are just required to return.
    CallMisc("variable_instance_set", {target, "a", RValue(1)});
    CallMisc("variable_struct_remove", {target, "a"});
  }
}

TEST_F(VariableTest, InstancesByIdObjectSelfAndDeactivated) {
  MakeObjects({{"a"}, {"b"}});
  CInstance* first = Make(0, 0, 10, 20);
  CInstance* second = Make(0);
  CInstance* hidden = Make(1);
  CallMisc("variable_instance_set", {RValue(first->id), "hp", RValue(10)});
  // A target of -1 is resolved through the calling instance, here second, so mp lands there and
  // not on first.
  CallMisc("variable_instance_set", {RValue(-1), "mp", RValue(4)}, second);
  CallMisc("variable_instance_set", {RValue(hidden->id), "secret", RValue(8)});
  // The flag is set after the write, so secret was stored while the instance was still live.
  hidden->instanceFlags |= kInstanceFlagDeactivated;

  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(first->id), "hp"})), 10);
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(-1), "mp"}, second)), 4);
  // A target of -2 takes the other instance, the last argument; second has no hp, so 10 can come
  // just from first.
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(-2), "hp"}, second, first)), 10);
  // Built-in variables go through their getters and setters.
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(first->id), "x"})), 10);
  CallMisc("variable_instance_set", {RValue(first->id), "x", RValue(42)});
  EXPECT_EQ(first->x, 42.0f);
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(first->id), "id"})), first->id);
  // The built-in id has no setter, so the write raises an error instead of creating a cell that
  // would hide it.
  EXPECT_EQ(ErrorOf([&] {
              CallMisc("variable_instance_set", {RValue(first->id), "id", 1});
            }),
            "unable to set built in variable id\n");

  // exists: any live instance of the target will do; deactivated ones are not live.
  struct Case {
    RValue target;
    const char* name;
    bool exists;
  };
  // Object 0 has two instances, hp on the first and mp on the second, and both names exist for it:
  // the search goes on past an instance that lacks the name. Object 1 has just the deactivated
  // instance, so secret is not found through the object or through the id.
  const Case cases[] = {
      {RValue(0), "hp", true},
      {RValue(0), "mp", true},
      {RValue(0), "x", true},
      {RValue(0), "secret", false},
      {RValue(hidden->id), "secret", false},
      {RValue(1), "secret", false},
      {RValue(-3), "mp", true},
      {RValue(0), "nothing", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Num(CallMisc("variable_instance_exists", {c.target, c.name})), c.exists ? 1 : 0)
        << Num(c.target) << " " << c.name;
  // get and the other forms use the first instance given, deactivated ones included.
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(hidden->id), "secret"})), 8);
  EXPECT_EQ(Names(CallMisc("variable_instance_get_names", {RValue(hidden->id)})),
            (std::vector<std::string>{"secret"}));
  // Just hp is counted; x, though written above, lives in the instance's field and not in a cell.
  EXPECT_EQ(Num(CallMisc("variable_instance_names_count", {RValue(first->id)})), 1);
  // With the destroyed flag added as well, get by id still reaches the cell.
  hidden->instanceFlags |= kInstanceFlagDestroyed;
  EXPECT_EQ(Num(CallMisc("variable_instance_get", {RValue(hidden->id), "secret"})), 8);
}

TEST_F(VariableTest, GlobalVariablesAndBuiltInNames) {
  EXPECT_EQ(Num(CallMisc("variable_global_exists", {"g1"})), 0);
  EXPECT_EQ(CallMisc("variable_global_get", {"g1"}).Kind(), KIND_UNDEFINED);
  CallMisc("variable_global_set", {"g1", RValue(4)});
  EXPECT_EQ(Num(CallMisc("variable_global_exists", {"g1"})), 1);
  EXPECT_EQ(Num(CallMisc("variable_global_get", {"g1"})), 4);
  // Reading the global object as a struct finds the same cell, so both families share one store.
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {Of(GlobalObject), "g1"})), 4);
  // The global target (-5) names the global object, which has no instance flags.
  for (const char* exists : {"variable_instance_exists", "variable_struct_exists"}) {
    EXPECT_EQ(Num(CallMisc(exists, {RValue(-5), "g1"})), 1) << exists;
    EXPECT_EQ(Num(CallMisc(exists, {RValue(-5), "nothing"})), 0) << exists;
  }
  // The numeric name 5 is stored under the text "5", as on structs.
  CallMisc("variable_global_set", {RValue(5), "five"});
  EXPECT_EQ(Str(CallMisc("variable_global_get", {"5"})), "five");
  // Built-in names are ignored by set and get, but a readable one exists.
  g_score = 7;
  CallMisc("variable_global_set", {"score", RValue(100)});
  EXPECT_EQ(g_score, 7);
  // Undefined and not 7 shows that the getter was not called; exists still answers 1 for the same
  // name.
  EXPECT_EQ(CallMisc("variable_global_get", {"score"}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Num(CallMisc("variable_global_exists", {"score"})), 1);
}

TEST_F(VariableTest, CollectorStatisticsAreAStructOfNumbers) {
  RValue stats = CallMisc("gc_get_stats");
  ASSERT_EQ(stats.Kind(), KIND_OBJECT);
  const std::vector<std::string> names = Names(CallMisc("variable_struct_get_names", {stats}));
  EXPECT_EQ(Sorted(names),
            (std::vector<std::string>{"collection_time", "gc_frame", "generation_collected",
                                      "num_generations", "num_objects_in_generation",
                                      "objects_collected", "objects_touched", "traversal_time"}));
  for (const std::string& name : names) {
    RValue v = CallMisc("variable_struct_get", {stats, name.c_str()});
    if (name == "num_objects_in_generation") {
      ASSERT_EQ(v.Kind(), KIND_ARRAY);
      // One count for each generation, which must agree with the num_generations value of 5
      // checked at the end.
      ASSERT_EQ(Array_Length(v.arr), 5);
      for (int g = 0; g < 5; ++g) EXPECT_EQ(Array_Entry(v.arr, g)->Kind(), KIND_NUMBER);
    } else {
      EXPECT_EQ(v.Kind(), KIND_NUMBER) << name;
    }
  }
  EXPECT_EQ(Num(CallMisc("variable_struct_get", {stats, "num_generations"})), 5);
}

}  // namespace

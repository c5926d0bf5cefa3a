// Variable access by object, target number and instance id, and the with-statement
// over instances, in a fake room.
#include "compiled_fixture.h"

#include <vector>

#include "core/accessor.h"
#include "core/value_array.h"
#include "vm/instance.h"
#include "vm/structs.h"
#include "vm/variable_access.h"

using kvtest::CompiledWorld;
using kvtest::Text;

namespace {

// The active instances in spawn order. The hooks search only this list, so an instance taken out
// is no longer found by id or object index.
std::vector<CInstance*> g_room;
std::vector<CInstance*> g_pending[2];
// SetUp does not reset this, so a test that depends on the value sets it first.
double g_fps = 60;

bool GetX(CInstance* self, int, RValue* result) {
  *result = RValue(double(self->x));
  return true;
}
bool SetX(CInstance* self, int, RValue* value) {
  self->x = float(value->val);
  return true;
}
bool GetId(CInstance* self, int, RValue* result) {
  *result = RValue(double(self->id));
  return true;
}
bool GetFps(CInstance*, int, RValue* result) {
  *result = RValue(g_fps);
  return true;
}
int g_declined = 0;
// Returns false and leaves the result alone, which the reading code has to turn into its "Unable
// to get variable" error.
bool GetDeclines(CInstance*, int, RValue*) {
  ++g_declined;
  return false;
}

class VarAccessTest : public CompiledWorld {
 protected:
  void SetUp() override {
    CompiledWorld::SetUp();
    g_room.clear();
    g_pending[0].clear();
    g_pending[1].clear();
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_BuiltIn_Add("id", GetId, nullptr);
    Variable_BuiltIn_Add("declines", GetDeclines, nullptr);
    // Built-ins added before this call belong to instances, so on a struct their names are
    // ordinary members. Those added after it answer through their getter on a struct too.
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Add("fps", GetFps, nullptr);
    xId = Variable_BuiltIn_Find("x");
    idId = Variable_BuiltIn_Find("id");
    fpsId = Variable_BuiltIn_Find("fps");
    hpId = Code_Variable_FindOrAdd("hp");
    // The hook lambdas capture nothing, so the room and the pending lists they read have to be
    // globals.
    g_RunnerHooks.Room_ForEachActiveInstance = [](InstanceVisitor visit, void* c) {
      for (CInstance* i : g_room) {
        if (!visit(i, c)) break;
      }
      return true;
    };
    g_RunnerHooks.Object_ForEachInstance = [](int index, InstanceVisitor visit, void* c) {
      for (CInstance* i : g_room) {
        if (i->object_index == index && !visit(i, c)) break;
      }
    };
    g_RunnerHooks.Object_Exists = [](int index) { return index == 1 || index == 2; };
    g_RunnerHooks.Object_GetName = [](int index) -> const char* {
      return index == 1 ? "o_essence" : index == 2 ? "o_flask" : nullptr;
    };
    g_RunnerHooks.InstanceIdMap_Find = [](int32_t id) -> CInstance* {
      for (CInstance* i : g_room) {
        if (i->id == id) return i;
      }
      return nullptr;
    };
    g_RunnerHooks.PendingInstances_Count = [](int list) { return int(g_pending[list].size()); };
    g_RunnerHooks.PendingInstances_Get = [](int list, int i) { return g_pending[list][i]; };
  }
  // Writes hp directly on the instance and not through a target number, because a write by object
  // index skips flagged instances and would leave them without a value.
  CInstance* Spawn(int id, int objectIndex, double hp, uint32_t flags = 0) {
    CInstance* instance = new CInstance(0, 0, id, objectIndex, false);
    instance->object_index = objectIndex;
    instance->instanceFlags = flags;
    RValue value(hp);
    Variable_SetValue_Direct(instance, hpId, ARRAY_INDEX_NONE, &value);
    g_room.push_back(instance);
    return instance;
  }
  // Takes a plain function pointer, so the lambdas passed in cannot capture. They get the fixture
  // as an argument and build their own values. The marker returned when nothing was raised matches
  // no expected message.
  std::string ErrorOf(void (*f)(VarAccessTest*)) {
    try {
      f(this);
    } catch (const VXKVLException& e) {
      return e.what();
    }
    return "<no error>";
  }

 public:
  // Public because the lambdas given to ErrorOf read these through a VarAccessTest pointer, which
  // protected access would not allow from a test's derived class.
  int xId = -1, idId = -1, fpsId = -1, hpId = -1;
};

TEST_F(VarAccessTest, InstanceBuiltinsOnAStructAreOrdinaryMembers) {
  RValue s = kvc::NewStruct();
  RValue five(5);
  *s.obj->GetValueCellByName("x") = five;
  RValue result;
  EXPECT_TRUE(Variable_GetValue_Direct(s.obj, xId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.val, 5);
  // A global built-in on a struct answers through its getter.
  g_fps = 30;
  EXPECT_TRUE(Variable_GetValue_Direct(s.obj, fpsId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.val, 30);
  // Writing a per-instance built-in name on a fresh struct makes a member.
  RValue t = kvc::NewStruct();
  RValue seven(7);
  EXPECT_TRUE(Variable_SetValue_Direct(t.obj, xId, ARRAY_INDEX_NONE, &seven));
  EXPECT_TRUE(Variable_GetValue_Direct(t.obj, xId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.val, 7);
}

TEST_F(VarAccessTest, InstanceBuiltinsGoThroughGetterAndSetter) {
  CInstance* a = Spawn(100001, 1, 10);
  RValue twelve(12);
  EXPECT_TRUE(Variable_SetValue_Direct(a, xId, ARRAY_INDEX_NONE, &twelve));
  EXPECT_EQ(a->x, 12.0f);
  EXPECT_EQ(ErrorOf([](VarAccessTest* t) {
              RValue v(1);
              Variable_SetValue_Direct(g_room[0], t->idId, ARRAY_INDEX_NONE, &v);
            }),
            "unable to set built in variable id\n");
}

TEST_F(VarAccessTest, PrototypeMembersAreReadAndShadowedOnWrite) {
  RValue proto = kvc::NewStruct();
  RValue s = kvc::NewStruct();
  s.obj->prototype = proto.obj;
  RValue three(3);
  Variable_SetValue_Direct(proto.obj, hpId, ARRAY_INDEX_NONE, &three);
  RValue result;
  EXPECT_TRUE(Variable_GetValue_Direct(s.obj, hpId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.val, 3);
  RValue nine(9);
  // Makes a member on s itself. The prototype still reads 3 afterwards, so a write does not follow
  // the prototype link as a read does.
  Variable_SetValue_Direct(s.obj, hpId, ARRAY_INDEX_NONE, &nine);
  Variable_GetValue_Direct(proto.obj, hpId, ARRAY_INDEX_NONE, &result, false, false);
  EXPECT_EQ(result.val, 3);
  Variable_GetValue_Direct(s.obj, hpId, ARRAY_INDEX_NONE, &result, false, false);
  EXPECT_EQ(result.val, 9);
}

TEST_F(VarAccessTest, TargetNumbersAllAndNoone) {
  Spawn(100001, 1, 10);
  Spawn(100002, 1, 20);
  Spawn(100003, 2, 30);
  RValue result;
  // For -3 the two reads differ: this one ends with the last instance's value, 30, while
  // Variable_GetValueById gives the first one's, 10.
  EXPECT_TRUE(Variable_GetValueByIdEx(-3, hpId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.val, 30);
  Variable_GetValueById(-3, hpId, ARRAY_INDEX_NONE, &result);
  EXPECT_EQ(result.val, 10);
  // Reading from -4 succeeds here with undefined, while Variable_GetValueById raises an error that
  // carries the variable id and the array index.
  EXPECT_TRUE(Variable_GetValueByIdEx(-4, hpId, ARRAY_INDEX_NONE, &result, false, false));
  EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
  EXPECT_EQ(
      ErrorOf([](VarAccessTest* t) {
        RValue r;
        Variable_GetValueById(-4, t->hpId, ARRAY_INDEX_NONE, &r);
      }),
      "Variable Get -4 (" + std::to_string(hpId) + ", " + std::to_string(ARRAY_INDEX_NONE) + ")");
  Variable_GetValueById(100002, hpId, ARRAY_INDEX_NONE, &result);
  EXPECT_EQ(result.val, 20);
  Variable_GetValueById(2, hpId, ARRAY_INDEX_NONE, &result);
  EXPECT_EQ(result.val, 30);
}

TEST_F(VarAccessTest, WritesByObjectIndexSkipFlaggedInstances) {
  // Either bit alone, 0x1 or 0x2, keeps an instance out of a write by object index. The write
  // still returns true, and the direct reads show 10 and 20 unchanged.
  CInstance* a = Spawn(100001, 1, 10, 0x1);
  CInstance* b = Spawn(100002, 1, 20, 0x2);
  RValue value(99);
  EXPECT_TRUE(Variable_SetValueById(1, hpId, ARRAY_INDEX_NONE, &value));
  RValue result;
  Variable_GetValue_Direct(a, hpId, ARRAY_INDEX_NONE, &result, false, false);
  EXPECT_EQ(result.val, 10);
  Variable_GetValue_Direct(b, hpId, ARRAY_INDEX_NONE, &result, false, false);
  EXPECT_EQ(result.val, 20);
  // This form raises when no instance could take the value. The message adds a name only where the
  // index has one: 1 gives o_essence, 100077 gives none.
  EXPECT_EQ(ErrorOf([](VarAccessTest* t) {
              RValue v(1);
              Variable_SetValueByIdOrError(1, t->hpId, ARRAY_INDEX_NONE, &v);
            }),
            "Unable to find any instance for object index '1' name 'o_essence'");
  EXPECT_EQ(ErrorOf([](VarAccessTest* t) {
              RValue v(1);
              Variable_SetValueByIdOrError(100077, t->hpId, ARRAY_INDEX_NONE, &v);
            }),
            "Unable to find any instance for object index '100077'");
  // A read by object index passes over the flagged instances too, so with only a and b in the room
  // it finds nothing.
  EXPECT_EQ(ErrorOf([](VarAccessTest* t) {
              RValue r;
              Variable_GetValueById(1, t->hpId, ARRAY_INDEX_NONE, &r);
            }),
            "Unable to find any instance for object index '1' name 'o_essence'");
  // Written through an eligible instance that changed into the object during the step.
  CInstance* c = Spawn(100003, 2, 30);
  // With its object changed and its place in the room given up, c can be reached only through the
  // pending list. pop_back removes the right instance because c was spawned last.
  c->object_index = 1;
  g_room.pop_back();
  g_pending[0].push_back(c);
  EXPECT_TRUE(Variable_SetValueByIdOrError(1, hpId, ARRAY_INDEX_NONE, &value));
  Variable_GetValue_Direct(c, hpId, ARRAY_INDEX_NONE, &result, false, false);
  EXPECT_EQ(result.val, 99);
}

TEST_F(VarAccessTest, OutOfRangeElementsAreReportedWithTheIndex) {
  CInstance* a = Spawn(100001, 1, 0);
  RValue element(4);
  // Frees the number in hp's cell and writes element 0 in its place, which makes an array of
  // length 1. Reading index 5 then reports [5] out of range [1], along with the instance id and
  // hp's id.
  RValue* cell = a->GetValueCell(hpId);
  RValue_Free(cell);
  RValue_SetIndexed(cell, &element, a, 0);
  RValue result;
  EXPECT_EQ(ErrorOf([](VarAccessTest* t) {
              RValue r;
              Variable_GetValueById(100001, t->hpId, 5, &r);
            }),
            "Variable Index [5] out of range [1] - 100001." + std::to_string(hpId) + "(" +
                std::to_string(hpId) + ",5)");
}

// with (target) { order += [id] } over instances.
std::vector<int> g_visits;
RValue& kvl_Script_visit(CInstance* self, CInstance* other, RValue& result, int argc,
                         RValue** args) {
  kvc::Frame frame("kvl_Script_visit", self);
  CInstance* outer = self;
  // The loop object moves self to the next instance on each Next, while other stays the instance
  // that ran the statement. By the check after the loop, self must be the outer instance again.
  for (kvc::With w(self, other, kvc::Arg(argc, args, 0)); w.Next();) {
    g_visits.push_back(self->id);
    EXPECT_EQ(other, outer);
  }
  EXPECT_EQ(self, outer);
  return result;
}

// Clears the log first, so each call returns only its own visits. The caller serves as both self
// and other, and the target is the script's one argument.
std::vector<int> Visit(CInstance* self, double target) {
  g_visits.clear();
  RValue t(target);
  RValue* args[] = {&t};
  RValue result;
  kvl_Script_visit(self, self, result, 1, args);
  return g_visits;
}

TEST_F(VarAccessTest, WithVisitsInstancesInItsOrder) {
  CInstance* a = Spawn(100001, 1, 0);
  Spawn(100002, 2, 0);
  Spawn(100003, 1, 0);
  Spawn(100004, 1, 0, 0x2);
  // The order is the reverse of spawning, and 100004 is left out because of its 0x2 flag.
  EXPECT_EQ(Visit(a, -3), (std::vector<int>{100003, 100002, 100001}));
  EXPECT_EQ(Visit(a, 100002), (std::vector<int>{100002}));
  EXPECT_EQ(Visit(a, 100004), (std::vector<int>{}));
  EXPECT_EQ(Visit(a, -4), (std::vector<int>{}));
  EXPECT_EQ(Visit(a, 7), (std::vector<int>{}));
  // An object index gathers its own instances, then those changed into it during the
  // step; one found twice keeps only its later place.
  CInstance* changed = Spawn(100005, 2, 0);
  g_room.pop_back();
  changed->object_index = 1;
  g_pending[0].push_back(changed);
  g_pending[1].push_back(a);
  // The gathering gives 100001, 100003, then 100005 from the first pending list and 100001 again
  // from the second. Dropping the earlier 100001 leaves 100003, 100005, 100001, and the loop
  // visits these from the back.
  EXPECT_EQ(Visit(a, 1), (std::vector<int>{100001, 100005, 100003}));
  // The loops above have all ended, so none of their lists may still be in use.
  EXPECT_EQ(WithList_Count(), 0);
  g_room.clear();
  EXPECT_EQ(Visit(a, -3), (std::vector<int>{}));
}

// Compiled code reads built-in variables by id straight through their getters; each read
// must give what the general read gives, value or error, on an instance (its own getter),
// on a struct (a per-instance name is an ordinary member there, a global one still its
// getter's) and where the getter declines (the general read's error).
TEST_F(VarAccessTest, CompiledReadsOfBuiltinsReadAsTheGeneralRead) {
  CInstance* instance = Spawn(100007, 1, 3);
  instance->x = 42;
  RValue plain = kvc::NewStruct();
  RValue holding = kvc::NewStruct();
  RValue five(5);
  *holding.obj->GetValueCellByName("x") = five;
  const int declinesId = Variable_BuiltIn_Find("declines");
  g_fps = 25;
  // Turns a read into one text, either the kind and the value or the error, so two reads can be
  // compared as strings whichever way they end.
  auto outcome = [](auto read) {
    try {
      const RValue value = read();
      return std::string(RValue_KindNameOfCode(value.Kind())) + " " +
             (value.Kind() == KIND_STRING ? Text(value) : std::to_string(value.val));
    } catch (const VXKVLException& e) {
      return std::string("error: ") + e.what();
    }
  };
  const struct {
    const char* what;
    VXObjectBase* object;
    int id;
    const char* want;
  } kCases[] = {
      {"x of an instance", instance, xId, "number 42"},
      {"id of an instance", instance, idId, "number 100007"},
      {"fps of an instance", instance, fpsId, "number 25"},
      {"a declining getter", instance, declinesId, "error: Unable to get variable declines"},
      {"fps of a struct", plain.obj, fpsId, "number 25"},
      {"x a struct holds", holding.obj, xId, "number 5"},
      {"x a struct lacks", plain.obj, xId, "error: Unable to get variable x"},
      {"declines on a struct", plain.obj, declinesId, "error: Unable to get variable declines"},
      {"hp of an instance", instance, hpId, "number 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RValue target;
    target.kind = KIND_OBJECT;
    target.obj = c.object;
    const std::string general = outcome([&] {
      RValue out;
      Variable_GetValueOnTargetEx(&target, c.id, ARRAY_INDEX_NONE, &out, false, false);
      return out;
    });
    // Searching backwards from position 0 makes this a prefix test. It has to be one because
    // to_string writes 42 as 42.000000.
    EXPECT_EQ(general.rfind(c.want, 0), 0u) << general;
    // The compiled read must match the general read's whole text, not just the expected prefix.
    EXPECT_EQ(outcome([&] { return kvc::Get(AsInstance(c.object), c.id); }), general);
  }
}

}  // namespace

// Code that runs with the global object as self: a room's creation code when the game
// file's header turns on the JS-style mode (flag 0x8000), the runner started with every
// module. What such code reads and writes of self, and the built-ins it calls with self,
// find no instance there: the built-in variables read as a struct's do and take no writes,
// user variables are global ones, and each built-in does what it does without a self
// instance or raises its runtime error. Under the sanitizers any read of an instance's
// fields from the global object is a finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/accessor.h"
#include "run/fixture_games.h"
#include "run/runner_fixture_functions.h"
#include "run/runner_state.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/compiled.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace {

// What the room's creation code saw.
struct GlobalSelfSeen {
  bool ran = false;
  bool selfIsGlobal = false;
  bool otherIsGlobal = false;
  std::vector<std::string> unknown;  // names the tables give that name nothing
  std::vector<std::string> unlike;   // calls and variables that did not do as expected
};
GlobalSelfSeen g_globalSelfSeen;

kvc::Var g_globalSelfMarker("global_self_marker");

// The built-in variables of an instance: read as a struct's are, with the runtime error
// of a variable the object does not have, and written without an error or an effect.
const char* const kGlobalSelfVariables[] = {
    "x",
    "y",
    "xprevious",
    "xstart",
    "id",
    "object_index",
    "sprite_index",
    "image_index",
    "image_speed",
    "image_number",
    "image_xscale",
    "image_angle",
    "image_alpha",
    "image_blend",
    "depth",
    "visible",
    "solid",
    "persistent",
    "direction",
    "speed",
    "hspeed",
    "gravity",
    "friction",
    "mask_index",
    "bbox_left",
    "bbox_bottom",
    "sprite_width",
    "path_index",
    "path_position",
    "timeline_index",
    "timeline_running",
    "layer",
    "in_sequence",
    "in_collision_tree",
};

struct GlobalSelfCall {
  const char* name;
  std::vector<RValue> args;
  // The runtime error the call raises ("current self is not an instance" and the like);
  // null when it returns.
  const char* raises = nullptr;
};

// Built-ins that act on self (and the targets -1 self and -5 the global object), with
// arguments that would do something for an instance at (16, 16) in the room: each does
// nothing, answers as for no instance, or raises its error. Object 0 is obj_walker,
// placed in the room.
std::vector<GlobalSelfCall> GlobalSelfCalls() {
  const RValue all(-3.0), self(-1.0), global(-5.0), walker(0.0), x(16.0), y(16.0);
  const char* notInstance = "current self is not an instance";
  const char* noBody = "The instance does not have an associated physics representation";
  return {
      {"instance_exists", {self}},
      {"instance_exists", {global}},
      {"instance_number", {self}},
      {"instance_find", {global, RValue(0.0)}},
      {"instance_copy", {RValue(false)}},
      {"instance_change", {walker, RValue(false)}, "not an instance"},
      {"instance_destroy", {}},
      {"instance_destroy", {global}},
      {"instance_deactivate_object", {global}},
      {"instance_deactivate_all", {RValue(true)}},
      {"instance_activate_all", {}},
      {"instance_create_depth", {RValue(32.0), RValue(32.0), RValue(0.0), walker}},
      {"place_meeting", {x, y, all}, notInstance},
      {"place_meeting", {x, y, self}, notInstance},
      {"place_free", {x, y}, notInstance},
      {"place_empty", {x, y, all}, notInstance},
      {"place_snapped", {x, y}, notInstance},
      {"position_meeting", {x, y, global}},
      {"position_meeting", {x, y, self}},
      {"instance_place", {x, y, all}, notInstance},
      {"instance_position", {x, y, global}},
      {"collision_point", {x, y, all, RValue(false), RValue(true)}},
      {"collision_rectangle",
       {RValue(0.0), RValue(0.0), RValue(64.0), RValue(64.0), all, RValue(true), RValue(true)}},
      {"collision_circle", {x, y, RValue(8.0), global, RValue(false), RValue(true)}},
      {"collision_line",
       {RValue(0.0), RValue(0.0), RValue(64.0), RValue(64.0), self, RValue(false), RValue(true)}},
      {"distance_to_object", {all}},
      {"distance_to_object", {global}},
      {"distance_to_point", {RValue(0.0), RValue(0.0)}},
      {"move_towards_point", {RValue(0.0), RValue(0.0), RValue(1.0)}, notInstance},
      {"motion_add", {RValue(90.0), RValue(1.0)}, notInstance},
      {"motion_set", {RValue(90.0), RValue(1.0)}, notInstance},
      {"move_contact_solid", {RValue(0.0), RValue(10.0)}, notInstance},
      {"move_outside_all", {RValue(0.0), RValue(10.0)}, notInstance},
      {"move_bounce_solid", {RValue(false)}, notInstance},
      {"move_snap", {x, y}, notInstance},
      {"move_wrap", {RValue(true), RValue(true), RValue(0.0)}, notInstance},
      {"move_random", {x, y}, notInstance},
      {"mp_linear_step", {RValue(0.0), RValue(0.0), RValue(1.0), RValue(false)}, notInstance},
      {"mp_potential_step", {RValue(0.0), RValue(0.0), RValue(1.0), RValue(false)}, notInstance},
      {"path_end", {}, notInstance},
      {"event_perform", {RValue(7.0), RValue(10.0)}},
      {"event_perform_object", {walker, RValue(7.0), RValue(10.0)}},
      {"event_user", {RValue(0.0)}},
      {"event_inherited", {}},
      {"variable_instance_set", {global, RValue("global_self_other"), RValue(2.0)}},
      {"variable_instance_exists", {global, RValue("global_self_marker")}},
      {"variable_instance_exists", {self, RValue("global_self_marker")}},
      {"variable_instance_get_names", {self}},
      {"draw_self", {}},
      {"skeleton_animation_get", {}},
      {"physics_apply_impulse", {RValue(0.0), RValue(0.0), RValue(1.0), RValue(1.0)}, noBody},
      {"physics_test_overlap", {RValue(0.0), RValue(0.0), RValue(0.0), all}, noBody},
  };
}

// Notes a run of one name that did not go as expected: `raised` is the error it raised
// (empty when none), `expected` the start of the one it should have.
void GlobalSelf_Check(const std::string& what, const std::string& raised, const char* expected) {
  const bool asExpected = expected ? raised.rfind(expected, 0) == 0 : raised.empty();
  if (!asExpected)
    g_globalSelfSeen.unlike.push_back(what + ": " + (raised.empty() ? "no error" : raised));
}

RValue& GlobalSelf_RoomCode(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_RoomCC_rm_first_Create", self, result);
  kvc::Self me(self, other);
  GlobalSelfSeen& seen = g_globalSelfSeen;
  seen.ran = true;
  seen.selfIsGlobal = AsObject(self) == GlobalObject;
  seen.otherIsGlobal = AsObject(other) == GlobalObject;
  me[g_globalSelfMarker] = 7.0;
  // Each variable as compiled code reads and writes it, by the id its name resolves to.
  for (const char* name : kGlobalSelfVariables) {
    const int32_t id = Code_Variable_Resolve(name);
    if (id < 0) {
      seen.unknown.push_back(name);
      continue;
    }
    std::string raised;
    try {
      RValue value = kvc::Get(self, id);
      RValue_Free(&value);
    } catch (const VMError& e) {
      raised = e.what();
    }
    GlobalSelf_Check(std::string("read ") + name, raised, "Unable to get variable");
    raised.clear();
    try {
      kvc::Set(self, id, RValue(5.0));
    } catch (const VMError& e) {
      raised = e.what();
    }
    GlobalSelf_Check(std::string("write ") + name, raised, nullptr);
  }
  for (const GlobalSelfCall& c : GlobalSelfCalls()) {
    int32_t index = -1;
    if (!Code_Function_Find(c.name, &index)) {
      seen.unknown.push_back(c.name);
      continue;
    }
    std::vector<RValue> args = c.args;
    std::string raised;
    try {
      RValue r = kvc::CallValues(index, self, other, int(args.size()), args.data());
      RValue_Free(&r);
    } catch (const VMError& e) {
      raised = e.what();
    }
    GlobalSelf_Check(c.name, raised, c.raises);
  }
  return result;
}

RValue& GlobalSelf_Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

TEST(GlobalSelfTest, JsModeRunsTheFirstRoomsCreationCodeWithTheGlobalObjectAsSelf) {
  CompiledFunctionEntry functions[kFixtureCodeCount];
  for (int i = 0; i < kFixtureCodeCount; ++i)
    functions[i] = {kFixtureNames[i], GlobalSelf_Nothing, nullptr};
  functions[kFixture_kvl_Script_fixture_ok].function = GlobalSelf_RoomCode;
  kvtest::TempDir dir;
  const std::string game = dir.File("global_self.win");
  // The header's JS-style flag; the first room's creation code is the entry of the
  // fixture's first script.
  kvtest::WriteTwoRoomGame(game, true, 0x8000, kFixture_kvl_Script_fixture_ok);
  g_globalSelfSeen = GlobalSelfSeen{};
  kvtest::RunnerHarness h(functions, kFixtureCodeCount);
  ASSERT_TRUE(h.StartWithDrawing(game));
  EXPECT_TRUE(g_GameHeader.jsMode);
  const GlobalSelfSeen& seen = g_globalSelfSeen;
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.selfIsGlobal);
  EXPECT_TRUE(seen.otherIsGlobal);
  for (const std::string& name : seen.unknown) ADD_FAILURE() << name << " names nothing";
  for (const std::string& line : seen.unlike) ADD_FAILURE() << line;
  // A user variable the code set on self is a global variable.
  RValue* marker = GlobalObject->FindValueByName("global_self_marker");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->val, 7.0);
  EXPECT_EQ(h.Tick(2), 2);
}

}  // namespace

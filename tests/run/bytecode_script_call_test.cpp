// A byte-code game's own scripts run when its byte code calls them: one that stores a
// global and one that answers a value, called from an object's create event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rvalue.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/runner_state.h"
#include "support/bytecode_game.h"
#include "support/output_capture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/variable_registry.h"

namespace {

// Builds the whole game in memory: two scripts, an object whose create event calls both, and a
// room holding one instance of it. The indices returned by Add tie each script and event to its
// byte code.
std::vector<uint8_t> ScriptCallGameFile() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_script_call";
  header.roomOrder = {0};
  w.SetHeader(header);
  kvtest::ByteCodeGame code(w);
  const int mark =
      code.Add("kvl_Script_mark", "push.d 7\nconv.d.v\npop.v.v global.marked\nexit.i\n");
  const int answer = code.Add("kvl_Script_answer", "push.d 42\nconv.d.v\nret.v\n");
  // Scripts are called by name with no arguments. The first result is dropped with popz.v, the
  // second is stored in global.answered.
  const int create = code.Add("kvl_Object_obj_caller_Create_0",
                              "call.i kvl_Script_mark 0\npopz.v\n"
                              "call.i kvl_Script_answer 0\npop.v.v global.answered\nexit.i\n");
  code.Finish();
  gamedata::WriteScripts(w, {{.name = "kvl_Script_mark", .code = mark},
                             {.name = "kvl_Script_answer", .code = answer}});
  gamedata::ObjectSpec caller;
  caller.name = "obj_caller";
  caller.events = {{.type = 0, .sub = 0, .code = create}};
  gamedata::WriteObjects(w, {caller});
  gamedata::RoomSpec room;
  room.name = "rm_call";
  // Without this instance no create event would run and neither global would be set.
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  gamedata::WriteRooms(w, {room});
  return w.Build();
}

// A missing or non-numeric global gives -1, which differs from both expected values, 7 and 42.
double ScriptCallGlobal(const char* name) {
  const VariableId id = Code_Variable_Find(name);
  EXPECT_GE(id, 0) << name;
  // The check above does not stop the function, so a negative id must be kept from the lookup.
  RValue* cell = id >= 0 ? GlobalObject->GetValueCellIfExists(id) : nullptr;
  return cell && cell->Kind() == KIND_NUMBER ? cell->val : -1;
}

TEST(ByteCodeScriptCallTest, ByteCodeCallsTheGamesOwnByteCodeScripts) {
  kvtest::TempDir dir;
  const std::string game = dir.File("call.win");
  const std::vector<uint8_t> file = ScriptCallGameFile();
  // Built from a range, the string keeps zero bytes in the file.
  kvtest::WriteFile(game, std::string(file.begin(), file.end()));
  kvtest::OutputCapture output;
  kvtest::RunnerHarness h(nullptr, 0);
  ASSERT_TRUE(h.Start(game)) << output.text;
  // No frame is stepped first: the create event has already run when Start returns.
  EXPECT_EQ(ScriptCallGlobal("marked"), 7) << output.text;
  EXPECT_EQ(ScriptCallGlobal("answered"), 42) << output.text;
  h.Finish();
}

}  // namespace

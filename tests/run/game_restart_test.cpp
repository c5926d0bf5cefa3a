// A restart of a byte-code game after its first room stored globals, instance variables,
// a struct, an array, data structures and a second instance: the game starts again from
// its first room, twice in a row, and its globals keep their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/event_dispatch.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "support/bytecode_game.h"
#include "support/output_capture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/variable_registry.h"

namespace {

// obj_main's create event counts the starts in global.starts and makes one of every kind
// of thing a game holds; obj_other has no events.
std::vector<uint8_t> RestartGameFile() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_restart";
  header.roomOrder = {0};
  w.SetHeader(header);
  kvtest::ByteCodeGame code(w);
  const int create = code.Add("kvl_Object_obj_main_Create_0",
                              "push.d 5\nconv.d.v\npop.v.v global.score_kept\n"
                              "push.v global.starts\npush.d 1\nadd.d.v\npop.v.v global.starts\n"
                              "push.d 3\nconv.d.v\npop.v.v self.hp\n"
                              "call.i ds_list_create 0\npop.v.v global.list\n"
                              "call.i ds_map_create 0\npop.v.v global.map\n"
                              "push.s \"{\"a\":[1,2],\"b\":{\"c\":3}}\"\nconv.s.v\n"
                              "call.i json_parse 1\npop.v.v global.data\n"
                              "push.d 4\nconv.d.v\ncall.i array_create 1\npop.v.v self.cells\n"
                              "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\n"
                              "push.d 0\nconv.d.v\ncall.i instance_create_depth 4\n"
                              "pop.v.v global.other\nexit.i\n");
  // The start count is made before the first room: its global script.
  const int init = code.Add("kvl_GlobalScript_init",
                            "push.d 0\nconv.d.v\npop.v.v global.starts\n"
                            "exit.i\n");
  code.Finish();
  w.AddGlobalInit(uint32_t(init));
  gamedata::ObjectSpec main;
  main.name = "obj_main";
  main.events = {{.type = 0, .sub = 0, .code = create}};
  gamedata::ObjectSpec other;
  other.name = "obj_other";
  gamedata::WriteObjects(w, {main, other});
  gamedata::RoomSpec room;
  room.name = "rm_restart";
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  gamedata::WriteRooms(w, {room});
  return w.Build();
}

double RestartGlobal(const char* name) {
  const VariableId id = Code_Variable_Find(name);
  EXPECT_GE(id, 0) << name;
  RValue* cell = id >= 0 ? GlobalObject->GetValueCellIfExists(id) : nullptr;
  return cell && (cell->Kind() == KIND_NUMBER) ? cell->val : -1;
}

TEST(GameRestartTest, AByteCodeGameRestartsTwiceAfterMakingGlobalsInstancesStructsAndLists) {
  kvtest::TempDir dir;
  const std::string game = dir.File("restart.win");
  const std::vector<uint8_t> file = RestartGameFile();
  kvtest::WriteFile(game, std::string(file.begin(), file.end()));
  kvtest::OutputCapture output;
  kvtest::RunnerHarness h(nullptr, 0);
  ASSERT_TRUE(h.Start(game)) << output.text;
  EXPECT_EQ(RestartGlobal("starts"), 1);
  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE(restart);
    EXPECT_EQ(h.Tick(1), 1);
    RoomChangeRequest = -200;  // game_restart
    EXPECT_EQ(h.Tick(1), 1);
    ASSERT_TRUE(h.Running());
    // The globals live on through a restart; the first room made its things again.
    EXPECT_EQ(RestartGlobal("starts"), 1 + restart);
    EXPECT_EQ(RestartGlobal("score_kept"), 5);
    EXPECT_EQ(RestartGlobal("list"), restart);
    EXPECT_EQ(g_RunRoom ? g_RunRoom->active.count : -1, 2);
  }
  h.Finish();
}

}  // namespace

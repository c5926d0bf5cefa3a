// The whole path of a mouse move in a running game: the pump's record, the window
// procedure, the step's input update and the mapping into the room that mouse_x reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "io/game_window.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"
#include "platform/window/window_event.h"
#include "run/event_numbers.h"
#include "run/global_variables.h"
#include "support/runner_harness.h"
#include "support/test_support.h"

namespace {

std::vector<std::pair<float, float>> g_seen;

RValue& MouseRoomOnStep(CInstance*, CInstance*, RValue& result, int, RValue**) {
  const GlobalVariableHooks& h = g_GlobalVariableHooks;
  g_seen.push_back(
      {h.MouseRoomX ? h.MouseRoomX(0) : -1.0f, h.MouseRoomY ? h.MouseRoomY(0) : -1.0f});
  return result;
}

TEST(MouseRoomTest, AMoveInTheWindowIsReadInRoomCoordinatesAtTheNextStep) {
  kvtest::TempDir dir;
  const std::string game = dir.File("mouse.win");
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "mouse";
  header.runtimeGeneration = 1;
  header.windowWidth = 320;
  header.windowHeight = 240;
  header.roomOrder = {0};
  w.SetHeader(header);
  gamedata::CodeEntrySpec entry;
  entry.name = "kvl_Object_obj_mouse_Step_0";
  w.AddCodeEntry(entry);
  gamedata::ObjectSpec object;
  object.name = "obj_mouse";
  object.events = {{.type = kEvStep, .sub = 0, .code = 0}};
  gamedata::WriteObjects(w, {object});
  gamedata::RoomSpec room;
  room.name = "rm_big";
  room.width = 640;  // twice the window: views off, the room is scaled into it
  room.height = 480;
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  gamedata::WriteRooms(w, {room});
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(game, std::string(bytes.begin(), bytes.end()));

  CompiledFunctionEntry functions[] = {{"kvl_Object_obj_mouse_Step_0", MouseRoomOnStep, nullptr}};
  g_seen.clear();
  kvtest::RunnerHarness h(functions, 1);
  ASSERT_TRUE(h.StartWithDrawing(game));
  h.Tick(2);
  ASSERT_NE(g_GameWindow, nullptr);
  WindowEvent move;
  move.kind = WindowEventKind::kMouseMove;
  move.window_id = g_GameWindow->id();
  move.x = 100;
  move.y = 50;
  WindowPump_Post(move);
  h.Tick(1);  // the pump after this frame delivers the move
  g_seen.clear();
  h.Tick(1);
  h.Finish();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_FLOAT_EQ(g_seen[0].first, 200);
  EXPECT_FLOAT_EQ(g_seen[0].second, 100);
}

}  // namespace

// Sequences in a played game, written by the game-data writer with the rich-text library
// and read back from the presented frame: the instances a sequence's instance tracks make
// are drawn once a frame, by the sequence; and a sequence with a keyframed track of every
// type, after an odd-sized chunk, loads and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gamedata/sequence_chunks.h"
#include "gamedata/shader_chunk.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/main_loop.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_track.h"
#include "sequence_game.h"
#include "support/gpu_fixture.h"
#include "vm/instance.h"

namespace {

namespace gd = gamedata;
using kvtest::Rgba;

int g_SequenceGameDraws = 0;
std::vector<std::string> g_SequenceGameMessages;

RValue& SequenceGame_CountDraw(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_SequenceGameDraws;
  return result;
}

// What a broadcast's "message" holds: its text, or "#" and the number.
RValue& SequenceGame_NoteMessage(CInstance*, CInstance*, RValue& result, int, RValue**) {
  CDS_Map* m = DsMap_Get(AsyncLoadMap);
  RValue key("message");
  DsMapElement* e = m ? m->FindNode(&key) : nullptr;
  if (!e) {
    g_SequenceGameMessages.push_back("<missing>");
  } else if (const char* text = RValue_GetString(&e->value)) {
    g_SequenceGameMessages.push_back(text);
  } else {
    g_SequenceGameMessages.push_back("#" + std::to_string(int(RValue_ToReal(&e->value))));
  }
  return result;
}

int SequenceGame_Red(uint32_t pixel) {
  return int(pixel & 0xFF);
}

// An instance track of one keyframe over the whole sequence, making an instance of the
// object.
gd::SequenceTrackSpec SequenceGame_InstanceTrack(int32_t object) {
  gd::SequenceTrackSpec t{.type = "InstanceTrack", .name = "inst"};
  t.keyframes = {{.frame = 0, .length = 60, .keys = {gd::IntKey(0, object)}}};
  return t;
}

// A room with one asset layer holding a sequence element at (x, y).
gd::RoomSpec SequenceGame_Room(int32_t sequence, int32_t x, int32_t y) {
  gd::RoomSpec room{.name = "rm_sequence", .format = 2};
  gd::RoomLayerSpec assets{.name = "Assets", .id = 1, .type = 3, .depth = 0};
  assets.sequences = {{.name = "playing", .sequence = sequence, .x = x, .y = y}};
  room.layers = {assets};
  return room;
}

TEST(SequenceGameTest, AnInstanceTrackDrawsItsInstancesOnceAFrame) {
  // Sprite 0 red at half alpha; object 0 shows it, object 1 has a draw event.
  seqgame::SequenceGame game({{"kvl_Object_obj_drawn_Draw_0", SequenceGame_CountDraw}});
  ASSERT_TRUE(game.Start({Rgba(255, 0, 0, 128), Rgba(0, 255, 0, 255)}, [](gd::GameDataWriter& w) {
    gd::WriteObjects(w,
                     {{.name = "obj_ghost", .sprite = 0},
                      {.name = "obj_drawn",
                       .sprite = 1,
                       .events = {{.type = 8, .sub = 0, .code = seqgame::SequenceGame::Code(0)}}}});
    gd::SequenceSpec s{.name = "seq_instances",
                       .loopmode = 1,
                       .playbackSpeed = 1,
                       .playbackSpeedType = 1,
                       .length = 60};
    s.tracks = {SequenceGame_InstanceTrack(0), SequenceGame_InstanceTrack(1)};
    gd::WriteSequences(w, {s});
    gd::WriteRooms(w, {SequenceGame_Room(0, 0, 0)});
  }));
  // The first frame's update makes the instances, marked as made and driven by the
  // sequence.
  ASSERT_EQ(game.Runner().Tick(1), 1);
  int made = 0;
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) {
    ++made;
    EXPECT_EQ(i->instanceFlags & 0x30000u, 0x30000u) << i->object_index;
  }
  EXPECT_EQ(made, 2);

  g_SequenceGameDraws = 0;
  ASSERT_EQ(game.Runner().Tick(3), 3);
  EXPECT_EQ(g_SequenceGameDraws, 3);
  // Half of red over the black room: one blend gives 128 (two would give 192).
  const uint32_t ghost = seqgame::SequenceGame::Pixel(1, 1);
  EXPECT_LE(std::abs(SequenceGame_Red(ghost) - 128), 3) << std::hex << ghost;
  EXPECT_EQ(ghost & 0xFFFF00u, 0u) << std::hex << ghost;
}

}  // namespace

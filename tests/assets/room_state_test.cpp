// The room-state stream: a room written into a buffer and read back into another.
#include <gtest/gtest.h>

#include <cstring>

#include "asset_fixture.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

class RoomStateTest : public kvtest::AssetTest {};

TEST_F(RoomStateTest, RoundTripKeepsTheTileIds) {
  CRoom room;
  room.caption = "ab";
  room.width = 321;
  room.persistent = true;
  room.colour = 0x00FF8040;
  room.backgrounds[3]->visible = true;
  room.backgrounds[3]->x = 2.5f;
  room.backgrounds[3]->blend = 0x123456;
  room.viewsEnabled = true;
  room.views[1]->viewWidth = 300.75f;
  room.views[1]->camera = 7;
  RoomTile t;
  t.depth = 4;
  t.alpha = 0.5f;
  room.AddTile(t);
  room.AddTile(t);
  const int32_t ids[2] = {room.tiles[0].id, room.tiles[1].id};

  IBuffer buffer(16, buffer_grow, 1);
  room.SaveToBuffer(&buffer);
  // The caption as a terminated text, then the width as an s32.
  EXPECT_EQ(std::memcmp(buffer.data, "ab\0", 3), 0);
  int32_t width;
  std::memcpy(&width, buffer.data + 3, 4);
  EXPECT_EQ(width, 321);

  const int32_t counter = g_RoomLastTileId;
  buffer.Seek(int64_t(0));
  CRoom back;
  back.LoadFromBuffer(&buffer, true);
  EXPECT_EQ(g_RoomLastTileId, counter);
  EXPECT_EQ(back.caption, "ab");
  EXPECT_EQ(back.width, 321);
  EXPECT_TRUE(back.persistent);
  EXPECT_EQ(back.colour, 0x00FF8040u);
  EXPECT_TRUE(back.backgrounds[3]->visible);
  EXPECT_FLOAT_EQ(back.backgrounds[3]->x, 2.5f);
  EXPECT_EQ(back.backgrounds[3]->blend, 0x123456u);
  EXPECT_TRUE(back.viewsEnabled);
  EXPECT_FLOAT_EQ(back.views[1]->viewWidth, 300);  // views travel as whole numbers
  EXPECT_EQ(back.views[1]->camera, 7);
  ASSERT_EQ(back.tiles.size(), 2u);
  EXPECT_EQ(back.tiles[0].id, ids[0]);
  EXPECT_EQ(back.tiles[1].id, ids[1]);
  EXPECT_FLOAT_EQ(back.tiles[1].alpha, 0.5f);
  EXPECT_EQ(buffer.Remaining(), buffer.size - buffer.usedSize);
}

TEST_F(RoomStateTest, RoomsWithPhysicsCannotBeSaved) {
  CRoom room;
  room.physics = true;
  IBuffer buffer(16, buffer_grow, 1);
  EXPECT_THROW(room.SaveToBuffer(&buffer), VXKVLException);
}

// Records of fake instances: the id alone, and an id of 99 reads back as damaged.
TEST_F(RoomStateTest, ADamagedInstanceRecordStopsTheRoomsInstances) {
  const RoomHooks saved = g_RoomHooks;
  g_RoomHooks.SaveInstance = [](CInstance* i, IBuffer* b) {
    RValue v = double(i->id);
    b->Write(buffer_s32, &v);
  };
  g_RoomHooks.LoadInstance = [](CInstance* i, IBuffer* b) {
    RValue v;
    if (b->Read(buffer_s32, &v) != kBufferOk || RValue_ToReal(&v) == 99) return false;
    i->id = int32_t(RValue_ToReal(&v));
    return true;
  };
  g_RoomHooks.IdMapAdd = nullptr;
  g_RoomHooks.AddInstanceToLayers = nullptr;
  g_RoomHooks.AddRoot = nullptr;
  for (bool damaged : {false, true}) {
    CRoom room;
    for (int32_t id : {1, damaged ? 99 : 2, 3})
      room.InsertInstanceByDepth(new CInstance(0, 0, id, g_ObjectInternalIndex, false));
    IBuffer buffer(16, buffer_grow, 1);
    room.SaveToBuffer(&buffer);
    buffer.Seek(int64_t(0));
    CRoom back;
    EXPECT_EQ(back.LoadFromBuffer(&buffer, true), !damaged);
    EXPECT_EQ(back.active.count, damaged ? 1 : 3);
    EXPECT_EQ(back.active.first->id, 1);
  }
  g_RoomHooks = saved;
}

}  // namespace

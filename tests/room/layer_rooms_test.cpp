// Room layers built from game data written by the room writer, copied into a live
// room, and written to and read back from a room's saved state.
#include <gtest/gtest.h>

#include "assets/chunk_walker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "assets/game_file.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "room/layers.h"
#include "support/output_capture.h"

namespace {

using gamedata::RoomLayerSpec;

// Builds room layers from a game file made in memory, then checks what the builder, the copy into
// a live room and the saved-state reader make of them. WriteRoom turns layer specs into file bytes
// and answers where the layer list starts; RoomLayers_BuildFromRoomData reads that list into a
// room, which can then be copied or written to a buffer and read back. Built layers point into
// file_, and the element pools, id counter and layer id floor are shared by all rooms here, so
// element ids are checked relative to the counter's value at the start.
class LayerRoomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    RoomLayers_InitPools();
  }
  // Layers go before the pools their elements came from. The image bounds are cleared because they
  // point into file_, which dies with the fixture.
  void TearDown() override {
    for (CRoom* r : {&templ_, &live_, &loaded_}) RoomLayers_DestroyAllLayers(r);
    RoomLayers_FreePools();
    GameFile_SetImageBounds(nullptr, 0);
    g_RunRoom = nullptr;
    g_NewerRuntime = savedNewer_;
  }

  // Writes one room with the layers and answers the room record's layer list.
  const uint8_t* WriteRoom(const std::vector<RoomLayerSpec>& layers) {
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec header;
    w.SetHeader(header);
    gamedata::RoomSpec room;
    room.name = "rm_layers";
    room.format = 2;
    room.layers = layers;
    gamedata::WriteRooms(w, {room});
    file_ = w.Build();
    image_.data = file_.data();
    image_.length = uint32_t(file_.size());
    // The bounds let GameFile_ContainsPointer tell data used in place from copied data. They are
    // set on each call because assigning file_ may move the bytes, which also ends the use of list
    // pointers from an earlier call.
    GameFile_SetImageBounds(file_.data(), uint32_t(file_.size()));
    // Chunks start after 8 bytes of outer header. Each has a 4-byte tag, a 4-byte length and that
    // many bytes of data, so a chunk at 8 with 20 bytes of data puts the next tag at 36.
    for (uint32_t at = 8; at + 8 <= file_.size();) {
      const uint32_t length = image_.U32(at + 4);
      if (std::memcmp(file_.data() + at, "ROOM", 4) == 0) {
        // Skips the first 4 bytes of the chunk's data to reach the file offset of the first room's
        // record, the only room written. Offset 88 in that record leads on to the layer list.
        const uint32_t record = image_.U32(at + 12);
        roomRecord_ = record;
        return file_.data() + image_.U32(record + 88);
      }
      at += 8 + length;
    }
    ADD_FAILURE() << "no room chunk";
    return nullptr;
  }

  // The depths 300, 100, 200, 400 and 50 are out of order in the file, so a sorted list cannot
  // come from file order alone. The layers hold seven elements in all, the last layer none, and
  // the tests that count ids rely on that seven.
  static std::vector<RoomLayerSpec> AllKinds() {
    RoomLayerSpec bg{.name = "Background", .id = 7, .type = 1, .depth = 300, .hspeed = 2};
    bg.bgSprite = 4;
    // The top byte is the alpha and the low 24 bits are the blend colour, so this comes back as
    // alpha 128/255, about 0.502, and blend 255.
    bg.bgColour = (128u << 24) | 255u;
    RoomLayerSpec inst{.name = "Instances", .id = 8, .type = 2, .depth = 100};
    inst.instances = {100001, 100002};
    RoomLayerSpec assets{.name = "Assets", .id = 9, .type = 3, .depth = 200};
    assets.tiles = {{.x = 3, .y = 4, .background = 2, .left = 16, .colour = (128u << 24) | 255u}};
    assets.sprites = {{.name = "flag", .sprite = 5, .x = 10, .y = 20, .imageIndex = 2.5f}};
    assets.sequences = {{.name = "intro", .sequence = 1, .headPosition = 3}};
    RoomLayerSpec tiles{.name = "Tiles", .id = 40, .type = 4, .depth = 400};
    tiles.tileset = 2;
    tiles.cellsX = 3;
    tiles.cellsY = 2;
    tiles.cells = {1, 2, 3, 4, 5, 6};
    RoomLayerSpec empty{.name = "Empty", .id = 10, .type = 3, .depth = 50};
    return {bg, inst, assets, tiles, empty};
  }

  // Holds the names and tile cells that built layers use in place, so it must not change while
  // such layers are in use. Declared before the rooms, it is destroyed after them.
  std::vector<uint8_t> file_;
  GameImage image_;
  uint32_t roomRecord_ = 0;
  CRoom templ_, live_, loaded_;
  bool savedNewer_ = false;
};

TEST_F(LayerRoomsTest, BuildsTheLayersAndElementsOfEveryLayerType) {
  const uint8_t* list = WriteRoom(AllKinds());
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, list, image_));
  RoomLayerSet* set = RoomLayers_Existing(&templ_);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 5);
  std::vector<int32_t> depths;
  for (CLayer* l = set->first; l; l = l->next) depths.push_back(l->depth);
  // Layers are linked by rising depth: the one at 50 was written last and comes first.
  EXPECT_EQ(depths, (std::vector<int32_t>{50, 100, 200, 300, 400}));
  EXPECT_GE(g_LayerIdFloor, 40);
  // Even a layer made in another room gets an id above 40, the highest in the file, because the
  // build raises a floor that all rooms share.
  CLayer* next = RoomLayers_CreateLayer(&live_, 0, nullptr);
  EXPECT_GT(next->id, 40);

  CLayer* bg = RoomLayers_GetLayerByID(&templ_, 7);
  ASSERT_NE(bg, nullptr);
  EXPECT_STREQ(bg->name, "Background");
  EXPECT_TRUE(GameFile_ContainsPointer(bg->name));  // used in place
  EXPECT_EQ(bg->hspeed, 2);
  ASSERT_EQ(bg->elements.count, 1);
  auto* b = static_cast<CLayerBackgroundElement*>(bg->elements.first);
  ASSERT_EQ(b->type, kLayerElementBackground);
  EXPECT_EQ(b->data->index, 4);
  EXPECT_EQ(b->data->blend, 255u);
  EXPECT_FLOAT_EQ(b->data->alpha, 128.0f / 255.0f);

  CLayer* inst = RoomLayers_GetLayerByName(&templ_, "instances");
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->elements.count, 2);
  EXPECT_NE(set->instanceMap.Find(100001), nullptr);

  CLayer* assets = RoomLayers_GetLayerByID(&templ_, 9);
  ASSERT_EQ(assets->elements.count, 3);
  // Assets are read as tiles, then sprites, then sequences, each placed in front of those before
  // it, so the single tile ends up last in the list.
  auto* tile =
      static_cast<CLayerTileElement*>(CLayer::FindElementByID(assets, assets->elements.last->id));
  ASSERT_EQ(tile->type, kLayerElementTile);
  EXPECT_EQ(tile->x, 3);
  EXPECT_EQ(tile->left, 16);
  EXPECT_EQ(tile->blend, 255u);
  EXPECT_TRUE(tile->visible);
  auto* sprite = static_cast<CLayerSpriteElement*>(CLayer::FindElementByName(assets, "FLAG"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->sprite, 5);
  EXPECT_EQ(sprite->y, 20);
  EXPECT_EQ(sprite->imageIndex, 2.5f);
  // The build starts the head position at the written image index, so both hold 2.5.
  EXPECT_EQ(sprite->headPosition, 2.5f);
  auto* seq = static_cast<CLayerSequenceElement*>(CLayer::FindElementByName(assets, "intro"));
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->headPosition, 3);

  CLayer* tiles = RoomLayers_GetLayerByID(&templ_, 40);
  auto* map = static_cast<CLayerTilemapElement*>(tiles->elements.first);
  ASSERT_EQ(map->type, kLayerElementTilemap);
  EXPECT_EQ(map->width, 3);
  EXPECT_EQ(map->height, 2);
  EXPECT_TRUE(GameFile_ContainsPointer(map->tiles));
  // Cells run row by row: index 5 is row 1, column 2 of a map 3 wide (1 * 3 + 2), the last of the
  // six.
  EXPECT_EQ(map->tiles[5], 6u);

  EXPECT_EQ(RoomLayers_GetLayerByID(&templ_, 10)->elements.count, 0);
}

TEST_F(LayerRoomsTest, DamagedRecordsFailTheBuild) {
  struct Case {
    const char* what;
    uint32_t (*where)(const GameImage& image, const uint8_t* list);
    uint32_t value;
  };
  auto firstLayer = [](const GameImage& image, const uint8_t* list) {
    return image.U32(uint32_t(list - image.data) + 4);
  };
  (void)firstLayer;
  // The list holds the layer count and then one 4-byte offset per layer, so + 4 leads to the
  // instance layer's record and + 8 to the tile layer's. In those records the instance count lies
  // at 36 and the map width at 40. A width of 100000 with a height of 2 asks for 200000 cells, or
  // 800000 bytes, far more than this small file holds.
  const Case cases[] = {
      {"layer count", [](const GameImage& im, const uint8_t* l) { return uint32_t(l - im.data); },
       0x10000000u},
      {"layer offset",
       [](const GameImage& im, const uint8_t* l) { return uint32_t(l - im.data) + 4; },
       0xFFFFFF00u},
      {"instance count",
       [](const GameImage& im, const uint8_t* l) { return im.U32(uint32_t(l - im.data) + 4) + 36; },
       0x7FFFFFFFu},
      {"tile-map width",
       [](const GameImage& im, const uint8_t* l) { return im.U32(uint32_t(l - im.data) + 8) + 40; },
       100000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomLayerSpec inst{.name = "i", .id = 1, .type = 2};
    inst.instances = {100001};
    RoomLayerSpec tiles{.name = "t", .id = 2, .type = 4, .depth = 5};
    tiles.cellsX = tiles.cellsY = 2;
    // The offsets in the cases count on this order, instance layer first and tile layer second.
    // Writing the file anew also removes the damage of the case before.
    const uint8_t* list = WriteRoom({inst, tiles});
    StoreU32(file_.data() + c.where(image_, list), c.value);
    EXPECT_FALSE(RoomLayers_BuildFromRoomData(&templ_, list, image_));
    // Layers made before the bad record was met must go now, because the next WriteRoom replaces
    // the bytes they point into.
    RoomLayers_DestroyAllLayers(&templ_);
  }
}

TEST_F(LayerRoomsTest, ANumberThatIsNotFiniteIsRefusedWithTheRoomTheLayerTheElementAndTheField) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The damage is done to the spec before the file is written, so the bad number passes through
  // the writer and is read like any other. The message only has to be part of the fault text, so
  // some cases leave out the room or the ending.
  struct Case {
    void (*damage)(RoomLayerSpec& layer, float bad);
    float bad;
    const char* message;  // "" when the layers build
  };
  // A fault names a sprite or sequence by its name and a tile by its id. The value 3e38 is still
  // below the largest float, about 3.4e38, so it counts as finite and builds.
  const Case cases[] = {
      {[](RoomLayerSpec& l, float v) { l.x = v; }, nan,
       "room rm_layers: layer Assets: x offset is nan, not a finite number"},
      {[](RoomLayerSpec& l, float v) { l.y = v; }, -inf, "layer Assets: y offset is -inf"},
      {[](RoomLayerSpec& l, float v) { l.hspeed = v; }, inf,
       "layer Assets: horizontal speed is inf"},
      {[](RoomLayerSpec& l, float v) { l.vspeed = v; }, nan, "layer Assets: vertical speed is nan"},
      {[](RoomLayerSpec& l, float v) { l.sprites[0].xscale = v; }, nan,
       "room rm_layers: layer Assets: sprite flag: x scale is nan, not a finite number"},
      {[](RoomLayerSpec& l, float v) { l.sprites[0].yscale = v; }, -inf,
       "layer Assets: sprite flag: y scale is -inf"},
      {[](RoomLayerSpec& l, float v) { l.sprites[0].imageSpeed = v; }, inf,
       "layer Assets: sprite flag: image speed is inf"},
      {[](RoomLayerSpec& l, float v) { l.sprites[0].imageIndex = v; }, nan,
       "layer Assets: sprite flag: image index is nan"},
      {[](RoomLayerSpec& l, float v) { l.sprites[0].angle = v; }, inf,
       "layer Assets: sprite flag: angle is inf"},
      {[](RoomLayerSpec& l, float v) { l.sequences[0].xscale = v; }, nan,
       "layer Assets: sequence intro: x scale is nan"},
      {[](RoomLayerSpec& l, float v) { l.sequences[0].speedScale = v; }, -inf,
       "layer Assets: sequence intro: speed scale is -inf"},
      {[](RoomLayerSpec& l, float v) { l.sequences[0].headPosition = v; }, nan,
       "layer Assets: sequence intro: head position is nan"},
      {[](RoomLayerSpec& l, float v) { l.sequences[0].angle = v; }, nan,
       "layer Assets: sequence intro: angle is nan"},
      {[](RoomLayerSpec& l, float v) { l.tiles[0].xscale = v; }, inf,
       "room rm_layers: layer Assets: tile 10000009: x scale is inf, not a finite number"},
      {[](RoomLayerSpec& l, float v) { l.tiles[0].yscale = v; }, nan,
       "layer Assets: tile 10000009: y scale is nan"},
      {[](RoomLayerSpec& l, float v) { l.bgImageIndex = v; }, nan,
       "room rm_layers: layer Background: background: image index is nan, not a finite number"},
      {[](RoomLayerSpec& l, float v) { l.bgImageSpeed = v; }, -inf,
       "layer Background: background: image speed is -inf"},
      // Far out but numbers: the layers build.
      {[](RoomLayerSpec& l, float v) { l.sprites[0].xscale = l.hspeed = l.bgImageIndex = v; },
       3e38f, ""},
      // A sequence scaled so small that its drawing's world matrix has no inverse: the layers
      // build, and the sequence draws nothing.
      {[](RoomLayerSpec& l, float v) { l.sequences[0].xscale = l.sequences[0].yscale = v; },
       9.4e-38f, ""},
  };
  // The expected messages start with this name. The build is handed the room and its layer list,
  // not the room record.
  templ_.name = "rm_layers";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RoomLayerSpec assets{.name = "Assets", .id = 9, .type = 3};
    assets.tiles = {{.id = 10000009}};
    assets.sprites = {{.name = "flag", .sprite = 0}};
    assets.sequences = {{.name = "intro", .sequence = 0}};
    RoomLayerSpec background{.name = "Background", .id = 7, .type = 1};
    // The background's fields go to the background layer, the rest to the assets layer.
    c.damage(std::string(c.message).find("Background") != std::string::npos ? background : assets,
             c.bad);
    const uint8_t* list = WriteRoom({background, assets});
    kvtest::OutputCapture output;
    // The check below reads the first fault, so a pass is begun for each case; a fault kept from
    // an earlier case would otherwise answer for this one.
    GameData_BeginPass();
    const bool built = RoomLayers_BuildFromRoomData(&templ_, list, image_);
    // The layers go before the result is looked at, because the cases that build leave the loop
    // body early.
    RoomLayers_DestroyAllLayers(&templ_);
    if (!*c.message) {
      EXPECT_TRUE(built) << GameData_FirstFault();
      continue;
    }
    EXPECT_FALSE(built);
    // The refusal says the first fault; the output console logs only those after it.
    EXPECT_NE(std::string(GameData_FirstFault()).find(c.message), std::string::npos)
        << GameData_FirstFault();
  }
}

TEST_F(LayerRoomsTest, CopyingTwiceKeepsTheIdsAndOwnsTheTileData) {
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, WriteRoom(AllKinds()), image_));
  // Flattens a room to one list, each layer's id followed by the ids of its elements, so a change
  // in the order of either shows.
  auto ids = [](CRoom* room) {
    std::vector<int32_t> out;
    for (CLayer* l = RoomLayers_Existing(room)->first; l; l = l->next) {
      out.push_back(l->id);
      for (CLayerElementBase* e = l->elements.first; e; e = e->next) out.push_back(e->id);
    }
    return out;
  };
  RoomLayers_CopyFromRoom(&live_, &templ_);
  const auto first = ids(&live_);
  RoomLayers_CopyFromRoom(&live_, &templ_);
  // The second copy gives the same list and not one twice as long, so copying replaces the room's
  // layers instead of adding to them.
  EXPECT_EQ(ids(&live_), first);
  // Placement puts newer non-instance elements first, so only the sets agree.
  auto sorted = [](std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(first), sorted(ids(&templ_)));
  auto* map =
      static_cast<CLayerTilemapElement*>(RoomLayers_GetLayerByID(&live_, 40)->elements.first);
  // The template's cells lie in the game file. The live map has its own, so writing to it leaves
  // the file and the template as they were.
  EXPECT_FALSE(GameFile_ContainsPointer(map->tiles));
  EXPECT_EQ(map->tiles[4], 5u);
  CLayer* found = nullptr;
  EXPECT_EQ(RoomLayers_GetElementByID(&live_, map->id, &found), map);
  EXPECT_EQ(found->id, 40);
}

TEST_F(LayerRoomsTest, SavedLayersComeBackWithFreshElementIds) {
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, WriteRoom(AllKinds()), image_));
  RoomLayers_CopyFromRoom(&live_, &templ_);
  auto* sprite = static_cast<CLayerSpriteElement*>(
      CLayer::FindElementByName(RoomLayers_GetLayerByID(&live_, 9), "flag"));
  // The saved record does not bring this back: the loaded sprite starts at image index 0, neither
  // this 3.5 nor the 2.5 from the file.
  sprite->imageIndex = 3.5f;
  CLayer* extra = RoomLayers_GetLayerByID(&live_, 10);
  auto* t1 = RoomLayers_NewElement(kLayerElementTile);
  auto* t2 = RoomLayers_NewElement(kLayerElementTile);
  RoomLayers_AddElement(&live_, extra, t1, false);
  RoomLayers_AddElement(&live_, extra, t2, false);

  IBuffer buffer(64, buffer_grow, 1);
  RoomLayers_WriteLayers(&live_, &buffer);
  const int32_t written = buffer.cursor;
  buffer.Seek(buffer_seek_start, 0);
  BufferValueReader reader(&buffer);
  ASSERT_EQ(reader.S32(), 5);
  // Taken before the records are read, because that is when elements get their new ids.
  const int32_t firstNewId = g_LayerElementIdCounter;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(RoomLayers_ReadLayerRecord(&loaded_, &buffer));
  // The five records must use up exactly the bytes written; a reader that took too few or too many
  // would start the next record in the wrong place.
  EXPECT_EQ(buffer.cursor, written);

  CLayer* back = RoomLayers_GetLayerByID(&loaded_, 10);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->elements.count, 2);
  EXPECT_NE(back->elements.first->id, back->elements.last->id);
  for (CLayerElementBase* e = back->elements.first; e; e = e->next) {
    EXPECT_GE(e->id, firstNewId);
    EXPECT_EQ(RoomLayers_GetElementByID(&loaded_, e->id, nullptr), e);
  }
  auto* s = static_cast<CLayerSpriteElement*>(RoomLayers_GetLayerByID(&loaded_, 9)->elements.first);
  for (CLayerElementBase* e = RoomLayers_GetLayerByID(&loaded_, 9)->elements.first; e; e = e->next)
    if (e->type == kLayerElementSprite) s = static_cast<CLayerSpriteElement*>(e);
  EXPECT_EQ(s->sprite, 5);
  EXPECT_EQ(s->imageIndex, 0);
  EXPECT_EQ(s->headPosition, 0);
  auto* map =
      static_cast<CLayerTilemapElement*>(RoomLayers_GetLayerByID(&loaded_, 40)->elements.first);
  // AllKinds gives no name to the map element; it carries the name of its layer.
  EXPECT_STREQ(map->name, "Tiles");
  EXPECT_EQ(std::vector<uint32_t>(map->tiles, map->tiles + 6),
            (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  // Instance and sequence elements are not part of the record.
  EXPECT_EQ(RoomLayers_GetLayerByID(&loaded_, 8)->elements.count, 0);
  EXPECT_STREQ(RoomLayers_GetLayerByID(&loaded_, 7)->name, "Background");
  EXPECT_EQ(
      static_cast<CLayerBackgroundElement*>(RoomLayers_GetLayerByID(&loaded_, 7)->elements.first)
          ->data->blend,
      255u);
}

// A record cut short must be refused whole: the reader answers false and the room does not even
// get a layer set.
TEST_F(LayerRoomsTest, ATruncatedOrInflatedRecordFailsWithoutAddingALayer) {
  RoomLayerSpec tiles{.name = "Tiles", .id = 3, .type = 4, .depth = 1};
  tiles.cellsX = 4;
  tiles.cellsY = 4;
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, WriteRoom({tiles}), image_));
  IBuffer buffer(64, buffer_grow, 1);
  RoomLayers_WriteLayers(&templ_, &buffer);
  const int32_t written = buffer.cursor;
  // A cut of 2 drops the last two bytes, 20 drops more of the end, and written - 4 keeps only the
  // 4-byte layer count, so that no byte of the record is left.
  for (int32_t cut : {2, 20, written - 4}) {
    SCOPED_TRACE(cut);
    IBuffer part(written - cut, buffer_grow, 1);
    std::memcpy(part.data, buffer.data, size_t(written - cut));
    part.Seek(buffer_seek_start, 0);
    BufferValueReader(&part).S32();
    EXPECT_FALSE(RoomLayers_ReadLayerRecord(&loaded_, &part));
    EXPECT_EQ(RoomLayers_Existing(&loaded_), nullptr);
  }
}

// Ten thousand tiles load as ten thousand distinct elements of their layer, each found by
// its id, the list linked both ways in the layer's order: each element read goes in
// front of those read before it, so the list runs from the file's last tile to its first.
TEST_F(LayerRoomsTest, TenThousandTilesLoadAsElementsOfTheirLayerInOrder) {
  constexpr int kTiles = 10000;
  RoomLayerSpec assets{.name = "Assets", .id = 3, .type = 3, .depth = 10};
  assets.tiles.resize(kTiles);
  // x holds the tile's place in the file, so the order of the list can be checked from x alone.
  for (int t = 0; t < kTiles; ++t) assets.tiles[size_t(t)] = {.x = t, .y = t % 7, .id = 1 + t};
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, WriteRoom({assets}), image_));
  CLayer* layer = RoomLayers_GetLayerByID(&templ_, 3);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->elements.count, kTiles);
  std::vector<int32_t> xs, ids;
  const CLayerElementBase* previous = nullptr;
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
    ASSERT_EQ(e->type, kLayerElementTile);
    EXPECT_EQ(e->layer, layer);
    EXPECT_EQ(e->prev, previous);
    previous = e;
    xs.push_back(static_cast<CLayerTileElement*>(e)->x);
    ids.push_back(e->id);
  }
  ASSERT_EQ(xs.size(), size_t(kTiles));
  // The first element must have x 9999 and the last x 0. An assertion ends the test at the first
  // wrong place, where an expectation could report thousands.
  for (int t = 0; t < kTiles; ++t) ASSERT_EQ(xs[size_t(t)], kTiles - 1 - t) << "element " << t;
  EXPECT_EQ(layer->elements.last, previous);
  std::sort(ids.begin(), ids.end());
  // Equal ids would be neighbours after the sort, so finding no equal pair shows that all are
  // distinct.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  for (int32_t id : {ids.front(), ids[kTiles / 2], ids.back()})
    EXPECT_EQ(CLayer::FindElementByID(layer, id)->id, id);
}

// A built room finds its elements by id in the run of ids its build took, and every
// other id (elements added later, below or above the run, a second build into the same
// room) apart from it: after each change every lookup agrees with the layers' lists.
TEST_F(LayerRoomsTest, ElementLookupsAgreeWithTheListsAcrossRemovalsMovesAndLaterElements) {
  const uint8_t* list = WriteRoom(AllKinds());
  // The build takes the ids from first to first + 6, in the order background, two instances, tile,
  // sprite, sequence, tile map. The offsets used below lean on this order.
  const int32_t first = g_LayerElementIdCounter;
  constexpr int32_t kElements = 7;
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, list, image_));
  // Gathers the elements from the lists themselves, then looks up the ids from first - 3 to first
  // + 20, present or not, so that both a missed element and a stale one show up.
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    std::map<int32_t, CLayerElementBase*> listed;
    for (CLayer* l = RoomLayers_Existing(&templ_)->first; l; l = l->next)
      for (CLayerElementBase* e = l->elements.first; e; e = e->next) listed[e->id] = e;
    // Only its address matters: owner starts out non-null, so a lookup that finds nothing has to
    // write null to pass.
    CLayer unset;
    for (int32_t id = first - 3; id < first + 3 * kElements; ++id) {
      const auto found = listed.find(id);
      CLayer* owner = &unset;
      EXPECT_EQ(RoomLayers_GetElementByID(&templ_, id, &owner),
                found == listed.end() ? nullptr : found->second)
          << "id " << id - first;
      EXPECT_EQ(owner, found == listed.end() ? nullptr : found->second->layer)
          << "id " << id - first;
    }
  };
  check("built");
  CLayer* bg = RoomLayers_GetLayerByID(&templ_, 7);
  CLayer* assets = RoomLayers_GetLayerByID(&templ_, 9);
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(assets, nullptr);
  // After the run and just below it.
  const int32_t after = RoomLayers_AddElement(&templ_, bg, RoomLayers_NewElement(4), false);
  EXPECT_EQ(after, first + kElements);
  // Setting the counter back gives the next element the id just below the run. Afterwards it moves
  // to after + 1, past the ids already given.
  g_LayerElementIdCounter = first - 1;
  EXPECT_EQ(RoomLayers_AddElement(&templ_, assets, RoomLayers_NewElement(4), false), first - 1);
  g_LayerElementIdCounter = after + 1;
  check("added around the run");
  // The last found (held for the next lookup) goes too.
  ASSERT_NE(RoomLayers_GetElementByID(&templ_, first + kElements - 1, nullptr), nullptr);
  for (int32_t id : {first, first + 3, first + kElements - 1, first - 1})
    RoomLayers_RemoveElementByID(&templ_, id, false, false);
  check("removed");
  // This is the sprite on the assets layer, so it moves to the background layer. Its id stays the
  // same and lookups must report the new owner.
  CLayerElementBase* moved = RoomLayers_GetElementByID(&templ_, first + 4, nullptr);
  ASSERT_NE(moved, nullptr);
  RoomLayers_MoveElement(&templ_, moved, moved->layer == bg ? assets : bg);
  check("moved");
  // An id of the run given again, as a saved game's element may be.
  CLayerElementBase* again = RoomLayers_NewElement(kLayerElementSprite);
  // The tile that had this id was removed above. InsertElement files an element under the id it
  // already has, where AddElement takes one from the counter.
  again->id = first + 3;
  RoomLayers_InsertElement(&templ_, bg, again, false);
  check("id given again");
  // A second build into the room: its elements take the next ids at once.
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, list, image_));
  // With after at first + 7, the second build takes first + 8 to first + 14 and leaves the counter
  // at first + 15, before a lookup has asked for the new layers.
  EXPECT_EQ(g_LayerElementIdCounter, after + 1 + kElements);
  check("built again");
  while (CLayerElementBase* e = bg->elements.first) RoomLayers_RemoveElement(&templ_, bg, e, false);
  check("one layer emptied");
}

// Rooms' layers are made when first asked for, in whatever order the rooms are used, and
// still take the element ids a build at load would have given them: each room the ids
// after the rooms loaded before it, in the order of its records. The layer id floor is
// raised at load, and a later change to it stands when the layers are made.
TEST_F(LayerRoomsTest, LayersMadeAtFirstUseTakeTheIdsOfABuildAtLoad) {
  const uint8_t* list = WriteRoom(AllKinds());
  const int32_t first = g_LayerElementIdCounter;
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&templ_, list, image_));
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&loaded_, list, image_));
  constexpr int32_t kElements = 7;  // background, two instances, three assets, a tile map
  EXPECT_EQ(g_LayerElementIdCounter, first + 2 * kElements);
  EXPECT_GE(g_LayerIdFloor, 40);
  // The builds have raised the floor by now. If making the layers raised it again, this 0 would
  // not stand below.
  RoomLayers_SetMinLayerID(0);
  auto elementIds = [](CRoom* room) {
    std::vector<int32_t> out;
    for (CLayer* l = RoomLayers_Existing(room)->first; l; l = l->next)
      for (CLayerElementBase* e = l->elements.first; e; e = e->next) out.push_back(e->id);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<int32_t> second(kElements), firstIds(kElements);
  for (int32_t i = 0; i < kElements; ++i) {
    firstIds[size_t(i)] = first + i;
    second[size_t(i)] = first + kElements + i;
  }
  // loaded_ was built second but is asked first, and still has first + 7 to first + 13, because
  // its build set those ids aside.
  EXPECT_EQ(elementIds(&loaded_), second);
  EXPECT_EQ(g_LayerIdFloor, 0);
  EXPECT_EQ(elementIds(&templ_), firstIds);
  // The records in file order: the background first, then the instances, ...
  CLayer* bg = RoomLayers_GetLayerByID(&templ_, 7);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->elements.first->id, first);
  CLayer* assets = RoomLayers_GetLayerByID(&loaded_, 9);
  ASSERT_NE(assets, nullptr);
  // Counted from 0 within the room, the background is 0, the instances 1 and 2, the tile 3 and the
  // sprite 4, which leaves 5 for the sequence.
  EXPECT_EQ(CLayer::FindElementByName(assets, "intro")->id, first + kElements + 5);
  EXPECT_EQ(g_LayerElementIdCounter, first + 2 * kElements);
  auto* e = RoomLayers_NewElement(kLayerElementSprite);
  EXPECT_EQ(RoomLayers_AddElement(&templ_, bg, e, false), first + 2 * kElements);
  // A room freed before its layers were asked for makes none.
  int32_t freeBefore, growth;
  RoomLayers_PoolState(kLayerElementTile, &freeBefore, &growth);
  // Nothing asks for the layers of live_ between this build and the destroy, and the tile pool
  // must end with as many free records as before.
  ASSERT_TRUE(RoomLayers_BuildFromRoomData(&live_, list, image_));
  RoomLayers_DestroyAllLayers(&live_);
  int32_t freeAfter;
  RoomLayers_PoolState(kLayerElementTile, &freeAfter, &growth);
  EXPECT_EQ(freeAfter, freeBefore);
}

}  // namespace

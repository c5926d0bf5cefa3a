// Tile words, tile maps and single tiles through the built-in table, the cells a view
// visits, and tile sets whose frame tables are checked against the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "layer_builtin_fixture.h"
#include "room/tilemap.h"
#include "tile_fixture.h"
#include "vm/runtime_error.h"

namespace {

using layertest::LayerBuiltinFixture;

// Tile set 0: 16 x 16 tiles, 10 of them; tile set 1 has 8 x 4 tiles.
class TileBuiltins : public LayerBuiltinFixture {
 protected:
  // The base fixture has to be set up first, since the layer is created in its room. A failed load
  // ends SetUp at the assertion, and gtest then skips the test body, so no test runs with a null
  // layer_ or without its tile sets.
  void SetUp() override {
    LayerBuiltinFixture::SetUp();
    // A tile set's position in this list is the number the tests pass to the built-ins. The two
    // differ in tile size and count, so an answer taken from the wrong set shows up: 16 by 16 with
    // indices 0 to 9, against 8 by 4 with indices 0 and 1.
    ASSERT_TRUE(file_.Load({}, {{.name = "ts16",
                                 .tileVersion = 2,
                                 .tileWidth = 16,
                                 .tileHeight = 16,
                                 .columns = 5,
                                 .framesPerTile = 1,
                                 .tileCount = 10,
                                 .frames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                {.name = "ts8x4",
                                 .tileVersion = 2,
                                 .tileWidth = 8,
                                 .tileHeight = 4,
                                 .columns = 1,
                                 .framesPerTile = 1,
                                 .tileCount = 2,
                                 .frames = {0, 1}}}))
        << file_.fault;
    // The name matters as well as the pointer: some tests find this layer by the string "ground",
    // others by its id.
    layer_ = RoomLayers_CreateLayer(&room_, 0, "ground");
  }
  void TearDown() override {
    // The mask is a global that the mask test changes, so it is put back here even when a test
    // stops halfway. Otherwise later tests would check tile indices through a narrowed mask.
    g_LayerTileMask = 0x7FFFFFFF;
    LayerBuiltinFixture::TearDown();
    Background_Init();
  }
  // Width and height count cells, not pixels. The built-in takes the position before the tile set
  // and the size, so the arguments are reordered here. The result is the new element's id, or -1
  // when the map is refused.
  double NewMap(double tileSet, double w, double h, double x = 0, double y = 0) {
    return Num("layer_tilemap_create",
               {Id(layer_), RValue(x), RValue(y), RValue(tileSet), RValue(w), RValue(h)});
  }

  tiletest::TileSetFile file_;
  CLayer* layer_ = nullptr;
};

TEST_F(TileBuiltins, TileWordFields) {
  // Index 5 with the mirror bit, 0x10000000. In the rows below flip is 0x20000000, rotate is
  // 0x40000000 and the index takes the low 19 bits, 0x7FFFF. That is why 0x80000, the first bit
  // above the index, still counts as an empty tile.
  const double mirrored5 = double(0x10000005);
  struct Case {
    const char* name;
    // Switch arguments follow the rule that a number is true above 0.5: mirror with 0.5 clears the
    // bit and gives plain 5, while flip with 0.6 sets it.
    std::vector<RValue> args;
    double expected;
  } cases[] = {
      {"tile_set_index", {RValue(mirrored5), RValue(7)}, double(0x10000007)},
      // An index past the index bits spills into the flags.
      {"tile_set_index", {RValue(0), RValue(double(0x10000001))}, double(0x10000001)},
      {"tile_set_empty", {RValue(double(0x70012345))}, double(0x70000000)},
      // Results of the setters are signed 32-bit numbers.
      {"tile_set_empty", {RValue(double(0x80000003u))}, -2147483648.0},
      {"tile_set_mirror", {RValue(5), RValue(1)}, double(0x10000005)},
      {"tile_set_mirror", {RValue(mirrored5), RValue(0.5)}, 5},
      {"tile_set_flip", {RValue(5), RValue(0.6)}, double(0x20000005)},
      {"tile_set_rotate", {RValue(double(0x40000005)), RValue(0)}, 5},
      {"tile_set_rotate", {RValue(1), RValue(true)}, double(0x40000001)},
      {"tile_get_index", {RValue(double(0x7FFFFFFF))}, double(0x7FFFF)},
      {"tile_get_empty", {RValue(double(0x70000000))}, 1},
      {"tile_get_empty", {RValue(double(0x80000))}, 1},
      {"tile_get_empty", {RValue(1)}, 0},
      {"tile_get_mirror", {RValue(mirrored5)}, 1},
      {"tile_get_flip", {RValue(mirrored5)}, 0},
      {"tile_get_rotate", {RValue(double(0x40000000))}, 1},
      // Unsigned words given as numbers above 2^31 are read by their low 32 bits.
      {"tile_get_rotate", {RValue(double(0xC0000000u))}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.expected) << c.name;
  EXPECT_EQ(Error("tile_get_flip", {}), "tilemap_tile_get_flip() - wrong number of arguments");
  // A find result of 0 means the error text starts with this message; whatever follows it is left
  // open. The getter above is compared in full.
  EXPECT_EQ(Error("tile_set_flip", {RValue(1)}).find("tile_set_flip() - wrong number of arguments"),
            0u);
}

TEST_F(TileBuiltins, SettingCellsChecksTheIndexThroughTheMasks) {
  // Tile set 0 has 10 tiles, so 9 is the last valid index and 10 the first refused. The cells run
  // from 0 to 3 across and 0 to 2 down.
  const double map = NewMap(0, 4, 3);
  ASSERT_GE(map, 0);
  struct Case {
    double word, x, y;
    bool stored;
    const char* notice;
  } cases[] = {
      {9, 1, 1, true, ""},
      {10, 1, 1, false, "tilemap_set() - tile index outside tile set size\n"},
      {double(0x70000003), 3, 2, true, ""},  // the flags do not count as index
      {1, 4, 0, false, ""},                  // outside the map: silent
      {1, 0, -1, false, ""},
  };
  // The rows share one map and run in order: 10 is refused at the cell where 9 was just stored,
  // and the read after the loop shows that the 9 survived. Comparing the console in each round
  // works because reading it also empties it.
  for (const Case& c : cases) {
    const RValue r = Call("tilemap_set", {RValue(map), RValue(c.word), RValue(c.x), RValue(c.y)});
    // The answer must be a real boolean, not a number that happens to be 0 or 1.
    EXPECT_EQ(r.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(r.val != 0, c.stored) << c.word;
    EXPECT_EQ(Console(), c.notice) << c.word;
  }
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(1), RValue(1)}), 9);
  // Masks apply to the index check alone. The word is stored and read back with its flags.
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(3), RValue(2)}), double(0x70000003));
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(4), RValue(0)}), -1);

  // Index 20 is outside the tile set, but the map's mask takes bit 4 away: 4 is checked
  // and 20 is stored.
  Call("tilemap_set_mask", {RValue(map), RValue(double(0x7FFFFFEF))});
  EXPECT_EQ(Num("tilemap_get_mask", {RValue(map)}), double(0x7FFFFFEF));
  // In bits, 20 is 10100; without bit 4 it is 00100, which is 4 and below the 10 tiles of the set.
  EXPECT_NE(Call("tilemap_set", {RValue(map), RValue(20), RValue(0), RValue(0)}).val, 0);
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(0), RValue(0)}), 20);

  // A global mask that strips the flags leaves the stored words as they were.
  Call("tilemap_set_global_mask", {RValue(double(0x7FFFF))});
  EXPECT_EQ(Num("tilemap_get_global_mask"), double(0x7FFFF));
  EXPECT_NE(
      Call("tilemap_set", {RValue(map), RValue(double(0xF0000002u)), RValue(2), RValue(2)}).val, 0);
  // The word comes back as an unsigned number, bit 31 included, unlike the results of the
  // tile_set_ built-ins, which are signed.
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(2), RValue(2)}), double(0xF0000002u));
  // Setting up the pools again restores the default global mask. The map made earlier is still
  // used after this call.
  RoomLayers_InitPools();
  EXPECT_EQ(Num("tilemap_get_global_mask"), double(0x7FFFFFFF));

  // A tile set that does not exist is not checked.
  Call("tilemap_tileset", {RValue(map), RValue(40)});
  // Any number is accepted as the tile set, even one with nothing loaded. The lack of a set shows
  // only when something needs its tile count or tile size.
  EXPECT_EQ(Num("tilemap_get_tileset", {RValue(map)}), 40);
  EXPECT_NE(Call("tilemap_set", {RValue(map), RValue(5000), RValue(0), RValue(1)}).val, 0);

  Call("tilemap_clear", {RValue(map), RValue(double(0x10000001))});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(x), RValue(y)}), double(0x10000001));
  // This covers everything since the loop last read the console, including the read at column 4:
  // reading outside the map answers -1 without a notice.
  EXPECT_EQ(Console(), "");
}

TEST_F(TileBuiltins, CellsAtRoomPositions) {
  const double map = NewMap(0, 10, 5);
  // 159.9 is still in the last column of a 10-cell map of 16-pixel tiles; 160 is past it.
  struct Case {
    // The map covers 160 by 80 pixels. Positions are divided by the tile size and rounded down, so
    // 79.99 / 16 gives row 4 and 80 gives row 5, which is outside. The -0.1 row guards the
    // rounding: cutting off the fraction would give cell 0 instead of -1.
    const char* name;
    double x, y, expected;
  } cases[] = {
      {"tilemap_get_cell_x_at_pixel", 159.9, 0, 9}, {"tilemap_get_cell_x_at_pixel", 160, 0, -1},
      {"tilemap_get_cell_x_at_pixel", -0.1, 0, -1}, {"tilemap_get_cell_y_at_pixel", 0, 79.99, 4},
      {"tilemap_get_cell_y_at_pixel", 0, 80, -1},   {"tilemap_get_cell_y_at_pixel", 5, 16, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Num(c.name, {RValue(map), RValue(c.x), RValue(c.y)}), c.expected)
        << c.name << " " << c.x << "," << c.y;

  // The origin is the map's position plus its layer's offset.
  Call("tilemap_x", {RValue(map), RValue(100)});
  // The offset is written straight into the layer, so the origin becomes (100, 20). Pixel row 20
  // is then the first row of the map, and 19 lies above it.
  layer_->yoffset = 20;
  EXPECT_EQ(Num("tilemap_get_x", {RValue(map)}), 100);
  EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {RValue(map), RValue(100), RValue(20)}), 0);
  EXPECT_EQ(Num("tilemap_get_cell_y_at_pixel", {RValue(map), RValue(100), RValue(19)}), -1);
  // The word comes before the position here. (140 - 100) / 16 and (60 - 20) / 16 are both 2.5, so
  // the tile lands in cell (2, 2), which the next check reads by cell.
  const RValue set =
      Call("tilemap_set_at_pixel", {RValue(map), RValue(7), RValue(140), RValue(60)});
  EXPECT_NE(set.val, 0);
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(2), RValue(2)}), 7);
  EXPECT_EQ(Num("tilemap_get_at_pixel", {RValue(map), RValue(140), RValue(60)}), 7);
  EXPECT_EQ(Call("tilemap_set_at_pixel", {RValue(map), RValue(10), RValue(140), RValue(60)}).val,
            0);
  EXPECT_EQ(Console(), "tilemap_set_at_pixel() - tile index outside tile set count\n");

  // A map whose tile set is gone raises the error; one not found answers -1 with a notice.
  Call("tilemap_tileset", {RValue(map), RValue(-1)});
  // Turning pixels into cells needs the tile size, which only the tile set has, so there is no
  // sensible answer without it and the built-in raises an error instead of returning -1.
  EXPECT_EQ(Error("tilemap_get_at_pixel", {RValue(map), RValue(0), RValue(0)}),
            "tilemap_get_at_pixel() - could not find tileset for this map");
  EXPECT_EQ(Error("tilemap_get_tile_width", {RValue(map)}),
            "tilemap_get_tile_width() - could not find tileset for this map");
  EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {RValue(map + 100), RValue(0), RValue(0)}), -1);
  EXPECT_EQ(Console(), "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n");
}

TEST_F(TileBuiltins, MapsWithoutCellsAndOtherKinds) {
  // A map from the room data with no cells.
  auto* bare = static_cast<CLayerTilemapElement*>(RoomLayers_NewElement(kLayerElementTilemap));
  // The tile set is a valid one, so the errors below come from the absent cells and not from an
  // absent set. Adding the element directly skips layer_tilemap_create, which would have given it
  // cells.
  bare->tileset = 0;
  const RValue id(double(RoomLayers_AddElement(&room_, layer_, bare, false)));
  EXPECT_EQ(Error("tilemap_get", {id, RValue(0), RValue(0)}),
            "tilemap_get() - tilemap element corrupted");
  EXPECT_EQ(Error("tilemap_clear", {id, RValue(0)}), "tilemap_clear() - tilemap element corrupted");
  EXPECT_EQ(Error("draw_tilemap", {id, RValue(0), RValue(0)}),
            "draw_tilemap() - tilemap element corrupted");
  // Setting differs from reading and clearing: on a map without cells it answers false with a
  // notice and the script goes on.
  EXPECT_EQ(Call("tilemap_set", {id, RValue(1), RValue(0), RValue(0)}).val, 0);
  EXPECT_EQ(Console(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  EXPECT_EQ(Error("tilemap_set", {id}), "tilemap_set() - wrong number of arguments\n");

  // A sprite element is no tile map: missing to the tile-map built-ins, removed by destroy.
  const double sprite = Num("layer_sprite_create", {Id(layer_), RValue(0), RValue(0), RValue(0)});
  EXPECT_EQ(Num("tilemap_get", {RValue(sprite), RValue(0), RValue(0)}), -1);
  EXPECT_EQ(Console(), "tilemap_get() - couldn't find specified tilemap\n");
  EXPECT_EQ(Num("tilemap_get_width", {RValue(sprite)}), -1);
  // With one argument the question is only whether the element exists, so a sprite counts. With a
  // layer as well, the same sprite answers 0.
  EXPECT_EQ(Num("layer_tile_exists", {RValue(sprite)}), 1);
  EXPECT_EQ(Num("layer_tile_exists", {Id(layer_), RValue(sprite)}), 0);
  // Destroy goes by id and does not ask for a tile map, so code that passes the wrong id loses
  // that element.
  Call("layer_tilemap_destroy", {RValue(sprite)});
  EXPECT_EQ(Num("layer_tile_exists", {RValue(sprite)}), 0);
}

TEST_F(TileBuiltins, CreatingResizingAndFindingMaps) {
  const double map = NewMap(1, 3, 2, 12.5, -4);
  EXPECT_EQ(Num("layer_tilemap_exists", {Id(layer_), RValue(map)}), 1);
  EXPECT_EQ(Num("layer_tilemap_exists", {RValue("nowhere"), RValue(map)}), 0);
  EXPECT_EQ(Console(), "layer_tilemap_exists() - specified tilemap not found\n");
  EXPECT_EQ(Num("tilemap_get_x", {RValue(map)}), 12.5);
  EXPECT_EQ(Num("tilemap_get_y", {RValue(map)}), -4);
  // The tile size comes from tile set 1, which shows that the map uses the set it was given and
  // not set 0.
  EXPECT_EQ(Num("tilemap_get_tile_width", {RValue(map)}), 8);
  EXPECT_EQ(Num("tilemap_get_tile_height", {RValue(map)}), 4);
  EXPECT_EQ(Num("tilemap_get_frame", {RValue(map)}), 0);
  // Only the second row is filled, because that is the row a careless resize would shift.
  for (int x = 0; x < 3; ++x) Call("tilemap_set", {RValue(map), RValue(1), RValue(x), RValue(1)});

  // Growing keeps the cells where they were; new cells are empty.
  Call("tilemap_set_width", {RValue(map), RValue(5)});
  // Widening has to move cells, not just extend the block. Counted row by row, cell (2, 1) is
  // number 1 * 3 + 2 = 5 in the old map and 1 * 5 + 2 = 7 in the new one.
  Call("tilemap_set_height", {RValue(map), RValue(3)});
  EXPECT_EQ(Num("tilemap_get_width", {RValue(map)}), 5);
  EXPECT_EQ(Num("tilemap_get_height", {RValue(map)}), 3);
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(2), RValue(1)}), 1);
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(4), RValue(1)}), 0);
  EXPECT_EQ(Num("tilemap_get", {RValue(map), RValue(0), RValue(2)}), 0);
  // A size too large for one block of cells is refused and the map stays as it was.
  Call("tilemap_set_width", {RValue(map), RValue(1 << 30)});
  EXPECT_EQ(Num("tilemap_get_width", {RValue(map)}), 5);
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the size has to be checked in a wider
  // type or an enormous map would look like an empty one.
  EXPECT_EQ(Num("layer_tilemap_create",
                {Id(layer_), RValue(0), RValue(0), RValue(0), RValue(65536), RValue(65536)}),
            -1);
  // So is one a cell past the largest block a script may ask for.
  EXPECT_EQ(Num("layer_tilemap_create",
                {Id(layer_), RValue(0), RValue(0), RValue(0), RValue(16384), RValue(8193)}),
            -1);
  // Cells take 4 bytes and the map is 5 wide, so the division gives the most rows that fit in one
  // block, and the added 1 asks for one row too many.
  Call("tilemap_set_height", {RValue(map), RValue(int32_t(kVM_MaxBlockBytes / 4 / 5 + 1))});
  EXPECT_EQ(Num("tilemap_get_height", {RValue(map)}), 3);

  // A map made from the room data carries its layer's name.
  EXPECT_EQ(Num("layer_tilemap_get_id", {Id(layer_)}), -1);
  CLayerElementBase* e = RoomLayers_GetElementByID(&room_, int32_t(map), nullptr);
  // The lookup goes by the element's name, and a map made by script has none, hence the -1 just
  // above. Here the element borrows the layer's own string, and the pointer is cleared again
  // before either of them is destroyed.
  e->name = layer_->name;
  EXPECT_EQ(Num("layer_tilemap_get_id", {RValue("ground")}), map);
  e->name = nullptr;
  EXPECT_EQ(Num("layer_tilemap_get_id", {RValue("elsewhere")}), -1);
  // There is one notice for two failed lookups. A layer that exists but has no named map answers
  // -1 silently; only the unknown layer name prints.
  EXPECT_EQ(Console(), "layer_tilemap_get_id() - specified tilemap not found\n");

  EXPECT_EQ(Error("layer_tilemap_create",
                  {RValue("elsewhere"), RValue(0), RValue(0), RValue(0), RValue(1), RValue(1)}),
            "layer_tilemap_create() - could not find specified layer in current room\n");

  // Destroying the last element of a dynamic layer takes the layer with it.
  CLayer* dynamic = RoomLayers_CreateDynamicLayer(&room_, 50);
  // The id is copied because destroying the map also destroys the layer, after which the pointer
  // must not be read.
  const int32_t dynamicId = dynamic->id;
  const double onDynamic =
      Num("layer_tilemap_create",
          {RValue(double(dynamicId)), RValue(0), RValue(0), RValue(0), RValue(1), RValue(1)});
  Call("layer_tilemap_destroy", {RValue(onDynamic)});
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, dynamicId), nullptr);
  Call("layer_tilemap_destroy", {RValue(map)});
  EXPECT_EQ(Num("layer_tilemap_exists", {Id(layer_), RValue(map)}), 0);
  // An ordinary layer stays even when its last element is gone. Only dynamic layers go with their
  // contents.
  EXPECT_NE(RoomLayers_GetLayerByID(&room_, layer_->id), nullptr);
}

TEST_F(TileBuiltins, SingleTileFields) {
  // After the layer come the position (10, 20), the sprite 3 and then the region: left 1, top 2,
  // width 16 and height 8.
  const double tile = Num("layer_tile_create", {Id(layer_), RValue(10), RValue(20), RValue(3),
                                                RValue(1), RValue(2), RValue(16), RValue(8)});
  ASSERT_GE(tile, 0);
  EXPECT_EQ(Num("layer_tile_exists", {Id(layer_), RValue(tile)}), 1);
  EXPECT_EQ(Num("layer_tile_get_sprite", {RValue(tile)}), 3);
  EXPECT_EQ(Num("layer_tile_get_visible", {RValue(tile)}), 1);
  EXPECT_EQ(Numbers(Call("layer_tile_get_region", {RValue(tile)})),
            (std::vector<double>{1, 2, 16, 8}));
  struct Case {
    const char* set;
    const char* get;
    // The value written and the value read are separate because some setters convert: visibility
    // -3 reads back as 1, and the ninth hex digit of the blend colour is dropped.
    double value, read;
  } cases[] = {
      {"layer_tile_change", "layer_tile_get_sprite", 7, 7},
      {"layer_tile_visible", "layer_tile_get_visible", 0, 0},
      {"layer_tile_visible", "layer_tile_get_visible", -3, 1},
      {"layer_tile_x", "layer_tile_get_x", 1.5, 1.5},
      {"layer_tile_y", "layer_tile_get_y", -2, -2},
      {"layer_tile_xscale", "layer_tile_get_xscale", -1, -1},
      {"layer_tile_yscale", "layer_tile_get_yscale", 3, 3},
      // The blend colour keeps the low 32 bits of the integer.
      {"layer_tile_blend", "layer_tile_get_blend", double(0x1FF00FF00ll), double(0xFF00FF00u)},
      {"layer_tile_alpha", "layer_tile_get_alpha", 0.25, 0.25},
  };
  for (const Case& c : cases) {
    Call(c.set, {RValue(tile), RValue(c.value)});
    EXPECT_EQ(Num(c.get, {RValue(tile)}), c.read) << c.set;
  }
  Call("layer_tile_region", {RValue(tile), RValue(4), RValue(5), RValue(6), RValue(7)});
  EXPECT_EQ(Numbers(Call("layer_tile_get_region", {RValue(tile)})),
            (std::vector<double>{4, 5, 6, 7}));

  // Missing tiles answer the getters' own defaults.
  const double gone = tile + 99;
  EXPECT_EQ(Num("layer_tile_get_xscale", {RValue(gone)}), 1);
  EXPECT_EQ(Num("layer_tile_get_alpha", {RValue(gone)}), 0);
  EXPECT_EQ(Num("layer_tile_get_sprite", {RValue(gone)}), -1);
  EXPECT_EQ(Num("layer_tile_get_region", {RValue(gone)}), -1);
  EXPECT_EQ(Error("layer_tile_alpha", {RValue(tile)})
                .find("\"layer_tile_alpha\"() - wrong number of arguments"),
            0u);
  EXPECT_EQ(Error("layer_tile_exists", {RValue(1), RValue(2), RValue(3)}),
            "layer_tile_exists() - takes one or two parameters");

  // An unknown layer is only a notice and -1 here, whereas layer_tilemap_create raises an error
  // for it.
  EXPECT_EQ(Num("layer_tile_create", {RValue("nowhere"), RValue(0), RValue(0), RValue(0), RValue(0),
                                      RValue(0), RValue(1), RValue(1)}),
            -1);
  EXPECT_EQ(Console(), "layer_tile_create() - could not find specified layer in current room\n");
  Call("layer_tile_destroy", {RValue(tile)});
  EXPECT_EQ(Num("layer_tile_exists", {RValue(tile)}), 0);
}

TEST_F(TileBuiltins, DrawTileRefusesIndicesOutsideTheSet) {
  EXPECT_EQ(Num("draw_tile", {RValue(5), RValue(1), RValue(0), RValue(0), RValue(0)}), -1);
  EXPECT_EQ(Console(), "draw_tile() - couldn't find specified tilemap\n");
  // Tile set 1 has two tiles, so 2 is the first index past its end. The set number in the call
  // before, 5, has no tile set at all.
  EXPECT_EQ(Num("draw_tile", {RValue(1), RValue(2), RValue(0), RValue(0), RValue(0)}), -1);
  EXPECT_EQ(Console(), "draw_tile() - tile index outside tile set count\n");
  EXPECT_EQ(Num("draw_tilemap", {RValue(1234), RValue(0), RValue(0)}), -1);
  EXPECT_EQ(Console(), "draw_tilemap() - couldn't find specified tilemap\n");
}

TEST(TilemapCells, OnlyCellsUnderTheViewAreVisited) {
  struct Case {
    // The area is left, top, right, bottom in room pixels. The expected cells are first column,
    // end column, first row, end row, with each end being one past the last cell visited.
    int32_t area[4];
    // Origins such as 3e9 do not fit in 32 bits, so the results must be limited to the map before
    // they become integers. The last row gives an x origin that is not a number, and it yields the
    // same cells as an origin of 0.
    float ox, oy;
    // The start is rounded down and the end is rounded down plus one, both kept within 0 to 1000.
    // For the scrolled row, 1000 / 16 = 62.5 gives 62 and 1320 / 16 = 82.5 gives 83. With the
    // origin at 400, both columns come out negative and become 0, an empty range.
    int32_t expected[4];
  } cases[] = {
      {{0, 0, 320, 240}, 0, 0, {0, 21, 0, 16}},
      // Scrolled: the area starts inside cell 62.
      {{1000, 500, 1320, 740}, 0, 0, {62, 83, 31, 47}},
      // Origin to the right of the area: no column reaches it.
      {{0, 0, 320, 240}, 400, 0, {0, 0, 0, 16}},
      // A map ending inside the area stops at its own edge.
      {{15000, 15000, 17000, 17000}, 0, 0, {937, 1000, 937, 1000}},
      // Far off the area, or at no number, the map shows no cell.
      {{0, 0, 320, 240}, 3e9f, -3e9f, {0, 0, 1000, 1000}},
      {{0, 0, 320, 240}, -3e9f, 3e38f, {1000, 1000, 0, 0}},
      {{0, 0, 320, 240}, -1e38f, 0, {1000, 1000, 0, 16}},
      {{0, 0, 320, 240}, std::numeric_limits<float>::quiet_NaN(), 0, {0, 21, 0, 16}},
  };
  for (const Case& c : cases) {
    int32_t r[4];
    Tilemap_VisibleCells(c.area, c.ox, c.oy, 16, 16, 1000, 1000, r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.expected[i]) << c.area[0] << " " << i;
  }
  int32_t r[4];
  Tilemap_VisibleCells(cases[0].area, 0, 0, 16, 16, 1000, 1000, r);
  // Of the million cells in the map, 336 are visited, so the drawing cost follows the view and not
  // the map size.
  EXPECT_EQ((r[1] - r[0]) * (r[3] - r[2]), 21 * 16);
}

// ---- Tile sets read from the file ----

class TileSetLoad : public ::testing::Test {
 protected:
  // The flag is global, so its old value is kept for TearDown. It has to be set before a test
  // loads its file.
  void SetUp() override {
    saved_ = g_NewerRuntime;
    g_NewerRuntime = true;
  }
  void TearDown() override {
    Background_Init();
    g_NewerRuntime = saved_;
  }
  bool saved_ = false;
};

TEST_F(TileSetLoad, FrameTableEntriesByTileAndFrame) {
  tiletest::TileSetFile f;
  ASSERT_TRUE(f.Load({}, {{.name = "water",
                           .tileVersion = 2,
                           .tileWidth = 8,
                           .tileHeight = 8,
                           .columns = 4,
                           .framesPerTile = 3,
                           .tileCount = 2,
                           .frames = {0, 0, 0, 5, 6, 7}}}))
      << f.fault;
  const CBackground* t = Background_Data(0);
  ASSERT_NE(t, nullptr);
  struct Case {
    // Entries lie tile by tile at tile * framesPerTile + frame, with the frame wrapped to 0 to 2
    // first. Tile 1 at frame -1 becomes frame 2, so entry 1 * 3 + 2 = 5 is read, which holds 7. An
    // answer of 0 can be a stored entry or a tile past the set.
    uint32_t tile;
    int32_t frame;
    uint32_t expected;
  } cases[] = {
      {1, 0, 5}, {1, 2, 7}, {1, 3, 5},       {1, -1, 7},  // frames wrap both ways
      {0, 1, 0}, {2, 0, 0}, {0x7FFFF, 0, 0},              // index past the set: nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(t->FrameEntry(c.tile, c.frame), c.expected) << c.tile << "," << c.frame;
}

TEST_F(TileSetLoad, ATableOutsideTheFileFailsNamingTheTileSet) {
  const struct {
    // The first row claims 4,000,000 entries while the file holds three. The other two make one
    // factor negative at a time, so each has to be checked by itself.
    int32_t tileCount, framesPerTile;
    const char* what;
  } cases[] = {
      {1000000, 4, "frame table of tile set \"bad\""},
      {-1, 1, "tile set \"bad\" has a negative"},
      {4, -2, "tile set \"bad\" has a negative"},
  };
  for (const auto& c : cases) {
    // A new file object for each row keeps the fault text of one case from satisfying the next.
    tiletest::TileSetFile f;
    EXPECT_FALSE(f.Load({}, {{.name = "bad",
                              .tileVersion = 2,
                              .tileWidth = 8,
                              .tileHeight = 8,
                              .columns = 1,
                              .framesPerTile = c.framesPerTile,
                              .tileCount = c.tileCount,
                              .frames = {1, 2, 3}}}))
        << c.tileCount;
    // Only part of the message is compared, but that part includes the tile set's name, so whoever
    // reads the error can tell which set is broken.
    EXPECT_NE(f.fault.find(c.what), std::string::npos) << f.fault;
  }
}

}  // namespace

// Tile maps drawn on a point-sampled canvas: the eight transforms of a 2 x 2 tile of four
// colours in the batched path, the per-tile path and the whole-texture form alike, masks,
// empty cells and frame entries, animation frames, and where draw_tilemap puts a map.
#include <gtest/gtest.h>

#include <vector>

#include "assets/background.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/texture_records.h"
#include "room/frame_draw.h"
#include "room/layer_builtins.h"
#include "room/layer_draw.h"
#include "room/layers.h"
#include "room/tilemap.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"
#include "tile_fixture.h"

namespace {

using kvtest::Rgba;

constexpr int kTilemapDrawW = 48, kTilemapDrawH = 40;
// The image tile's four texels: top-left, top-right, bottom-left, bottom-right.
const uint32_t kCorner[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                             Rgba(255, 255, 0, 255)};
const uint32_t kFiller = Rgba(90, 90, 90, 255);
enum Corner { TL, TR, BL, BR };

// Tile sets: 0 untrimmed entry (batched), 1 trimmed entry (tile by tile), 2 the whole
// texture (batched), 3 animated (two frames, tile 1 shown only at frame 1).
class TilemapDraw : public kvtest::DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
    UseCanvas(kTilemapDrawW, kTilemapDrawH, true);
    // An 8 x 2 image: image tile 1 (columns of 2 x 2 tiles) holds the four colours.
    std::vector<uint32_t> texels(16, kFiller);
    texels[2] = kCorner[TL];
    texels[3] = kCorner[TR];
    texels[8 + 2] = kCorner[BL];
    texels[8 + 3] = kCorner[BR];
    page_ = GR_Texture_CreateFromPixels(8, 2, texels.data(), 64);
    ASSERT_GE(page_, 0);
    const int16_t t = int16_t(page_);
    gamedata::BackgroundSpec tiles{.tileVersion = 2,
                                   .tileWidth = 2,
                                   .tileHeight = 2,
                                   .columns = 4,
                                   .framesPerTile = 1,
                                   .tileCount = 3,
                                   .frames = {0, 1, 0}};
    std::vector<gamedata::BackgroundSpec> sets(4, tiles);
    sets[0].texturePage = 0;
    sets[1].texturePage = 1;
    sets[3].framesPerTile = 2;
    sets[3].tileCount = 2;
    sets[3].frames = {0, 0, 0, 1};
    sets[3].texturePage = 0;
    ASSERT_TRUE(file_.Load({{.width = 4,
                             .height = 2,
                             .cropWidth = 4,
                             .cropHeight = 2,
                             .fullWidth = 4,
                             .fullHeight = 2,
                             .texture = t},
                            {.x = 2,
                             .width = 4,
                             .height = 2,
                             .xOffset = 2,
                             .cropWidth = 2,
                             .cropHeight = 2,
                             .fullWidth = 4,
                             .fullHeight = 2,
                             .texture = t}},
                           sets))
        << file_.fault;
    Background_Data(2)->textureId = page_;
    RoomLayers_InitPools();
  }
  void TearDown() override {
    g_LayerTileMask = 0x7FFFFFFF;
    for (auto* e : owned_) {
      MemoryManager_Free(e->tiles);
      e->tiles = nullptr;
      RoomLayers_FreeElement(e);
    }
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    g_RunRoom = nullptr;
    Background_Init();
    GR_VertexBuilder_Flush();
    GR_Texture_FreeAll();
    g_NewerRuntime = savedNewer_;
    DrawTargetTest::TearDown();
  }

  // A map of the tile set with the given rows of words, owned by the element.
  CLayerTilemapElement* Map(int32_t tileSet, const std::vector<std::vector<uint32_t>>& rows) {
    auto* e = static_cast<CLayerTilemapElement*>(RoomLayers_NewElement(kLayerElementTilemap));
    e->tileset = tileSet;
    e->height = int32_t(rows.size());
    e->width = int32_t(rows[0].size());
    e->tiles = static_cast<uint32_t*>(
        MemoryManager_Alloc(uint32_t(e->width * e->height * 4), __FILE__, __LINE__, true));
    for (int32_t y = 0; y < e->height; ++y)
      for (int32_t x = 0; x < e->width; ++x)
        e->tiles[y * e->width + x] = rows[size_t(y)][size_t(x)];
    owned_.push_back(e);
    return e;
  }
  // The four pixels of the 2 x 2 cell at (x, y): top-left, top-right, bottom-left, bottom-right.
  std::vector<uint32_t> Cell(const std::vector<uint32_t>& px, int x, int y) const {
    return {At(px, x, y), At(px, x + 1, y), At(px, x, y + 1), At(px, x + 1, y + 1)};
  }
  std::vector<uint32_t> Shows(Corner a, Corner b, Corner c, Corner d) const {
    return {kCorner[a], kCorner[b], kCorner[c], kCorner[d]};
  }

  const int32_t area_[4] = {0, 0, kTilemapDrawW, kTilemapDrawH};
  tiletest::TileSetFile file_;
  int32_t page_ = -1;
  CRoom room_;
  std::vector<CLayerTilemapElement*> owned_;
  bool savedNewer_ = false;
};

// Mirror, flip and rotate by the bits of i: which image corner each screen corner shows.
struct Transform {
  uint32_t flags;
  Corner tl, tr, bl, br;
};
const Transform kTransforms[8] = {
    {0, TL, TR, BL, BR},
    {kTileMirror, TR, TL, BR, BL},
    {kTileFlip, BL, BR, TL, TR},
    {kTileMirror | kTileFlip, BR, BL, TR, TL},
    {kTileRotate, BL, TL, BR, TR},
    {kTileMirror | kTileRotate, BR, TR, BL, TL},
    {kTileFlip | kTileRotate, TL, BL, TR, BR},
    {kTileMirror | kTileFlip | kTileRotate, TR, BR, TL, BL},
};

TEST_F(TilemapDraw, EveryTransformInEveryPath) {
  std::vector<uint32_t> row;
  for (const Transform& t : kTransforms) row.push_back(1 | t.flags);
  for (int32_t set = 0; set < 3; ++set)
    Tilemap_Draw(area_, nullptr, Map(set, {row}), 4, 4 + 6.0f * set, 0);
  const auto px = Canvas();
  for (int32_t set = 0; set < 3; ++set)
    for (int i = 0; i < 8; ++i) {
      const Transform& t = kTransforms[i];
      EXPECT_EQ(Cell(px, 4 + 2 * i, 4 + 6 * set), Shows(t.tl, t.tr, t.bl, t.br))
          << "tile set " << set << ", flags " << std::hex << t.flags;
    }
}

TEST_F(TilemapDraw, DrawTileMatchesTheMapInBothPaths) {
  for (int32_t set = 0; set < 2; ++set)
    for (int i = 0; i < 8; ++i)
      Tilemap_DrawTile(area_, Background_Data(set), 1 | kTransforms[i].flags, 0, 4.0f + 2 * i,
                       4.0f + 6 * set, 0);
  const auto px = Canvas();
  for (int32_t set = 0; set < 2; ++set)
    for (int i = 0; i < 8; ++i) {
      const Transform& t = kTransforms[i];
      EXPECT_EQ(Cell(px, 4 + 2 * i, 4 + 6 * set), Shows(t.tl, t.tr, t.bl, t.br)) << set << " " << i;
    }
}

TEST_F(TilemapDraw, TheGlobalMaskDrawsTheFlagsAway) {
  g_LayerTileMask = 0x7FFFF;
  const uint32_t all = kTileMirror | kTileFlip | kTileRotate;
  CLayerTilemapElement* m = Map(0, {{1 | all, 1 | kTileRotate}});
  Tilemap_DrawTile(area_, Background_Data(1), 1 | all, 0, 4, 10, 0);
  Tilemap_Draw(area_, nullptr, m, 4, 4, 0);
  const auto px = Canvas();
  EXPECT_EQ(Cell(px, 4, 4), Shows(TL, TR, BL, BR));
  EXPECT_EQ(Cell(px, 6, 4), Shows(TL, TR, BL, BR));
  EXPECT_EQ(Cell(px, 4, 10), Shows(TL, TR, BL, BR));
  EXPECT_EQ(m->tiles[0], 1 | all);  // the cells keep their bits
}

TEST_F(TilemapDraw, TheMapsOwnMaskActsLikeTheGlobalOne) {
  const uint32_t all = kTileMirror | kTileFlip | kTileRotate;
  CLayerTilemapElement* m = Map(0, {{1 | all, 1 | kTileMirror}});
  m->mask = 0x7FFFF | kTileMirror;  // keeps the index and the mirror bit
  Tilemap_Draw(area_, nullptr, m, 4, 4, 0);
  const auto px = Canvas();
  EXPECT_EQ(Cell(px, 4, 4), Shows(TR, TL, BR, BL));
  EXPECT_EQ(Cell(px, 6, 4), Shows(TR, TL, BR, BL));
}

TEST_F(TilemapDraw, ReservationsOfTheBatchAreFilledOrHandedBack) {
  GR_D3D_SetRenderTarget(0, target);
  GR_D3D_FreeTexture(canvas);
  UseCanvas(160, 160, true);
  constexpr int kCells = 80;
  const int32_t area[4] = {0, 0, 160, 160};
  const auto check = [&](const std::vector<std::vector<uint32_t>>& rows, const char* what) {
    const auto px = Canvas();
    int wrong = 0;
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        const std::vector<uint32_t> expected =
            rows[size_t(y)][size_t(x)] ? Shows(TL, TR, BL, BR) : std::vector<uint32_t>(4, 0u);
        if (Cell(px, 2 * x, 2 * y) != expected && ++wrong < 5)
          ADD_FAILURE() << what << ": cell " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0) << what;
  };
  // 6400 tiles: more than one reservation of the batch (16384 vertices) holds.
  const std::vector<std::vector<uint32_t>> full(kCells, std::vector<uint32_t>(kCells, 1));
  Tilemap_Draw(area, nullptr, Map(0, full), 0, 0, 0);
  check(full, "full");
  // One cell in seven: the reservation, sized by the cells to visit, is mostly unused.
  // What was not written must be handed back, or the full map's vertices left in the
  // batch's memory would be drawn again.
  GR_D3D_Clear(0, 1.0f, 0, 3);
  std::vector<std::vector<uint32_t>> sparse(kCells, std::vector<uint32_t>(kCells, 0));
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) sparse[size_t(y)][size_t(x)] = (y * kCells + x) % 7 == 3;
  Tilemap_Draw(area, nullptr, Map(0, sparse), 0, 0, 0);
  check(sparse, "sparse");
}

TEST_F(TilemapDraw, EmptyCellsAndEmptyFrameEntriesDrawNothing) {
  const std::vector<uint32_t> nothing(4, 0u);
  // Index 0 with every flag; tile 2 whose entry is 0; index 3 and an index far past the
  // tile set, as room data or tilemap_clear may store them; then a drawn reference tile.
  const std::vector<uint32_t> words = {0x70000000, 2, 3, 0x7FFFF, 1};
  for (int32_t set = 0; set < 2; ++set)
    Tilemap_Draw(area_, nullptr, Map(set, {words}), 4, 4 + 6.0f * set, 0);
  // An animated tile shows at frame 1 only.
  CLayerTilemapElement* animated = Map(3, {{1}});
  animated->frame = 1.6f;
  Tilemap_Draw(area_, nullptr, animated, 4, 16, 0);
  animated->frame = 0.9f;
  Tilemap_Draw(area_, nullptr, animated, 8, 16, 0);
  // draw_tile wraps a negative frame into the tile's frames: -1 is frame 1, -2 frame 0.
  Tilemap_DrawTile(area_, Background_Data(3), 1, -1, 12, 16, 0);
  Tilemap_DrawTile(area_, Background_Data(3), 1, -2, 16, 16, 0);
  Tilemap_DrawTile(area_, Background_Data(0), 0x70000000, 0, 20, 16, 0);
  const auto px = Canvas();
  for (int32_t set = 0; set < 2; ++set) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Cell(px, 4 + 2 * i, 4 + 6 * set), nothing) << set << " " << i;
    EXPECT_EQ(Cell(px, 12, 4 + 6 * set), Shows(TL, TR, BL, BR)) << set;
  }
  EXPECT_EQ(Cell(px, 4, 16), Shows(TL, TR, BL, BR));
  EXPECT_EQ(Cell(px, 8, 16), nothing);
  EXPECT_EQ(Cell(px, 12, 16), Shows(TL, TR, BL, BR));
  EXPECT_EQ(Cell(px, 16, 16), nothing);
  EXPECT_EQ(Cell(px, 20, 16), nothing);
}

TEST_F(TilemapDraw, LayersPlaceMapsAndDrawTilemapIgnoresThem) {
  kvtest::EnsureBuiltins("layer_get_forced_depth", Layer_RegisterFunctions);
  g_RunRoom = &room_;
  CLayer* layer = RoomLayers_CreateLayer(&room_, 0, "tiles");
  layer->xoffset = 10;
  layer->yoffset = 20;
  auto* m = static_cast<CLayerTilemapElement*>(RoomLayers_NewElement(kLayerElementTilemap));
  m->tileset = 0;
  m->x = 4;
  m->y = 2;
  m->width = m->height = 1;
  m->tiles = static_cast<uint32_t*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
  m->tiles[0] = 1;
  const int32_t id = RoomLayers_AddElement(&room_, layer, m, true);
  // Through the layer walk's hook: the element's position plus the layer's offset.
  g_LayerDrawHooks.DrawTilemap(area_, layer, m, 0, 0, 0);
  // draw_tilemap puts the map's corner where it is told.
  for (int i = 0; i < 4; ++i) g_FrameDraw.viewArea[i] = area_[i];
  kvtest::CallBuiltin("draw_tilemap", {RValue(double(id)), RValue(30), RValue(4)});
  const auto px = Canvas();
  EXPECT_EQ(Cell(px, 14, 22), Shows(TL, TR, BL, BR));
  EXPECT_EQ(Cell(px, 30, 4), Shows(TL, TR, BL, BR));
  EXPECT_EQ(At(px, 34, 6), 0u);   // nothing at (x + element x, y + element y)
  EXPECT_EQ(At(px, 44, 26), 0u);  // nor with the layer's offset added
}

}  // namespace

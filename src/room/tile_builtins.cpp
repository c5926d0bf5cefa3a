// The tile-word, tile-map, single-tile and tile-drawing built-ins of the layer family.
// Cells are stored as the script gives them; the masks only act when a word is drawn or
// its index is checked against the tile set.
#include <cstdint>

#include "assets/background.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/real_array.h"
#include "room/frame_draw.h"
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"
#include "room/layers.h"
#include "room/tilemap.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

constexpr auto TileCheckCount = LayerBuiltin_CheckCount;
constexpr auto TileSetNumber = LayerBuiltin_SetNumber;

void Bool(RValue& result, bool value) {
  RValue_Free(&result);
  result.val = value ? 1 : 0;
  result.flags = 0;
  result.kind = KIND_BOOL;
}

// Words are read as 32-bit integers (a number above 2^31 wraps to its low 32 bits).
uint32_t WordArg(RValue* args, int i) {
  return uint32_t(VXGetInt32(args, i));
}
double Signed(uint32_t word) {
  return double(int32_t(word));
}

void Notice(const char* text) {
  if (DebugConsole) DebugConsole->Output("%s", text);
}

// ---- Tile words ----

constexpr uint32_t kTileFlagOf[3] = {kTileMirror, kTileFlip, kTileRotate};
constexpr const char* kSetFlagName[3] = {"tile_set_mirror", "tile_set_flip", "tile_set_rotate"};
constexpr const char* kGetFlagCount[3] = {"tilemap_tile_get_mirror() - wrong number of arguments",
                                          "tilemap_tile_get_flip() - wrong number of arguments",
                                          "tilemap_tile_get_rotate() - wrong number of arguments"};

KV_BUILTIN(F_TileSetEmpty) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, "tile_set_empty");
  TileSetNumber(result, Signed(WordArg(args, 0) & ~kTileIndexMask));
}

KV_BUILTIN(F_TileSetIndex) {
  (void)self, (void)other;
  TileCheckCount(argc, 2, "tile_set_index");
  // The index is not masked: one above the index bits spills into the flags.
  TileSetNumber(result, Signed(WordArg(args, 1) | (WordArg(args, 0) & ~kTileIndexMask)));
}

template <int kFlag>
KV_BUILTIN(F_TileSetFlag) {
  (void)self, (void)other;
  TileCheckCount(argc, 2, kSetFlagName[kFlag]);
  const uint32_t w = WordArg(args, 0);
  const bool on = VXGetReal(args, 1) > 0.5;
  TileSetNumber(result, Signed(on ? (w | kTileFlagOf[kFlag]) : (w & ~kTileFlagOf[kFlag])));
}

KV_BUILTIN(F_TileGetEmpty) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("tilemap_tile_get_empty() - wrong number of arguments");
  TileSetNumber(result, (WordArg(args, 0) & kTileIndexMask) == 0 ? 1 : 0);
}

KV_BUILTIN(F_TileGetIndex) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("tilemap_tile_get_index() - wrong number of arguments");
  TileSetNumber(result, WordArg(args, 0) & kTileIndexMask);
}

template <int kFlag>
KV_BUILTIN(F_TileGetFlag) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText(kGetFlagCount[kFlag]);
  TileSetNumber(result, (WordArg(args, 0) & kTileFlagOf[kFlag]) ? 1 : 0);
}

// ---- Tile maps ----

CLayerTilemapElement* FindTilemap(RValue* args, int i, CLayer** layer = nullptr) {
  CLayer* l = nullptr;
  CLayerElementBase* e =
      RoomLayers_GetElementByID(RoomLayers_GetTargetRoom(), VXGetInt32(args, i), &l);
  if (!e || e->type != kLayerElementTilemap) return nullptr;
  if (layer) *layer = l;
  return static_cast<CLayerTilemapElement*>(e);
}

// Whether the word's index, through the map's and the global mask, names a tile of the
// tile set; a tile set that does not exist is not checked.
bool IndexFits(const CLayerTilemapElement* map, uint32_t word, const CBackground* tileSet) {
  if (!tileSet) return true;
  const uint32_t index = word & map->mask & g_LayerTileMask & kTileIndexMask;
  return tileSet->tileCount > 0 && index < uint32_t(tileSet->tileCount);
}

// Tile data of width x height words must fit in the largest block a script may ask
// for; larger sizes are refused rather than cut short.
bool CellsFit(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width * height <= int64_t(kVM_MaxBlockBytes / 4);
}

KV_BUILTIN(F_TilemapGet) {
  (void)self, (void)other;
  TileCheckCount(argc, 3, "tilemap_get");
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) return Notice("tilemap_get() - couldn't find specified tilemap\n");
  if (!m->tiles) VM_ThrowErrorText("tilemap_get() - tilemap element corrupted");
  const int32_t x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
  if (x < 0 || y < 0 || x >= m->width || y >= m->height) return;
  TileSetNumber(result, m->tiles[int64_t(y) * m->width + x]);
}

KV_BUILTIN(F_TilemapSet) {
  (void)self, (void)other;
  if (argc != 4) VM_ThrowErrorText("tilemap_set() - wrong number of arguments\n");
  Bool(result, false);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) return Notice("tilemap_set() - couldn't find specified tilemap\n");
  if (!m->tiles) return Notice("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
  const uint32_t word = WordArg(args, 1);
  const int32_t x = VXGetInt32(args, 2), y = VXGetInt32(args, 3);
  if (x < 0 || y < 0 || x >= m->width || y >= m->height) return;
  if (!IndexFits(m, word, Background_Data(m->tileset)))
    return Notice("tilemap_set() - tile index outside tile set size\n");
  m->tiles[int64_t(y) * m->width + x] = word;
  Bool(result, true);
}

// The built-ins that find a cell by room position and their messages.
enum PixelCaller { kGetAtPixel, kSetAtPixel, kCellX, kCellY };
struct PixelMessages {
  const char* name;
  const char* corrupted;
  const char* noTileSet;
  const char* notFound;
};
constexpr PixelMessages kPixel[] = {
    {"tilemap_get_at_pixel", "tilemap_get_at_pixel() - tilemap element corrupted",
     "tilemap_get_at_pixel() - could not find tileset for this map",
     "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_set_at_pixel", "tilemap_set_at_pixel() - tilemap element corrupted\n",
     "tilemap_set_at_pixel() - could not find tileset for this map\n",
     "tilemap_set_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_get_cell_x_at_pixel", "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
     "tilemap_get_cell_x_at_pixel() - could not find tileset for this map",
     "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"},
    {"tilemap_get_cell_y_at_pixel", "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
     "tilemap_get_cell_y_at_pixel() - could not find tileset for this map",
     "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
};

// The cell under room position (args[px], args[px + 1]); false when the map is missing
// (with its notice) or the position lies outside the map.
bool CellAtPixel(const PixelMessages& msg, RValue* args, int px, CLayerTilemapElement** map,
                 CBackground** tileSet, int32_t* column, int32_t* row) {
  CLayer* layer = nullptr;
  CLayerTilemapElement* m = FindTilemap(args, 0, &layer);
  if (!m) {
    Notice(msg.notFound);
    return false;
  }
  if (!m->tiles) VM_ThrowErrorText(msg.corrupted);
  CBackground* t = Background_Data(m->tileset);
  if (!t) VM_ThrowErrorText(msg.noTileSet);
  if (t->tileWidth <= 0 || t->tileHeight <= 0) return false;  // no cell has a size
  const float ox = m->x + (layer ? layer->xoffset : 0.0f);
  const float oy = m->y + (layer ? layer->yoffset : 0.0f);
  const float x = VXGetFloat(args, px) - ox, y = VXGetFloat(args, px + 1) - oy;
  const float tw = float(t->tileWidth), th = float(t->tileHeight);
  if (!(x >= 0) || !(y >= 0) || x >= float(m->width) * tw || y >= float(m->height) * th)
    return false;
  int32_t c = int32_t(x * (1.0f / tw)), r = int32_t(y * (1.0f / th));
  if (c > m->width - 1) c = m->width - 1;
  if (r > m->height - 1) r = m->height - 1;
  *map = m;
  *tileSet = t;
  *column = c < 0 ? 0 : c;
  *row = r < 0 ? 0 : r;
  return true;
}

template <int kCaller>
KV_BUILTIN(F_TilemapAtPixel) {
  (void)self, (void)other;
  const PixelMessages& msg = kPixel[kCaller];
  TileCheckCount(argc, kCaller == kSetAtPixel ? 4 : 3, msg.name);
  if (kCaller == kSetAtPixel)
    Bool(result, false);
  else
    TileSetNumber(result, -1);
  CLayerTilemapElement* m;
  CBackground* t;
  int32_t c, r;
  if (!CellAtPixel(msg, args, kCaller == kSetAtPixel ? 2 : 1, &m, &t, &c, &r)) return;
  uint32_t* cell = m->tiles + int64_t(r) * m->width + c;
  switch (kCaller) {
    case kGetAtPixel:
      TileSetNumber(result, *cell);
      break;
    case kCellX:
      TileSetNumber(result, c);
      break;
    case kCellY:
      TileSetNumber(result, r);
      break;
    case kSetAtPixel: {
      const uint32_t word = WordArg(args, 1);
      if (!IndexFits(m, word, t))
        return Notice("tilemap_set_at_pixel() - tile index outside tile set count\n");
      *cell = word;
      Bool(result, true);
      break;
    }
  }
}

KV_BUILTIN(F_TilemapClear) {
  (void)self, (void)other;
  TileCheckCount(argc, 2, "tilemap_clear");
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) return;
  if (!m->tiles) VM_ThrowErrorText("tilemap_clear() - tilemap element corrupted");
  const uint32_t word = WordArg(args, 1);
  const int64_t cells = int64_t(m->width) * m->height;
  for (int64_t i = 0; i < cells; ++i) m->tiles[i] = word;
}

// The plain fields of a tile map, read and set one at a time.
enum MapField { kTileSet, kMapX, kMapY, kMapWidth, kMapHeight, kMapFrame, kMapMask };
constexpr const char* kMapGetName[] = {
    "tilemap_get_tileset", "tilemap_get_x",     "tilemap_get_y",   "tilemap_get_width",
    "tilemap_get_height",  "tilemap_get_frame", "tilemap_get_mask"};

template <int kField>
KV_BUILTIN(F_TilemapGetField) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, kMapGetName[kField]);
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) {
    if (kField == kMapFrame) Notice("tilemap_get_frame() - couldn't find specified tilemap\n");
    return;
  }
  switch (kField) {
    case kTileSet:
      TileSetNumber(result, m->tileset);
      break;
    case kMapX:
      TileSetNumber(result, m->x);
      break;
    case kMapY:
      TileSetNumber(result, m->y);
      break;
    case kMapWidth:
      TileSetNumber(result, m->width);
      break;
    case kMapHeight:
      TileSetNumber(result, m->height);
      break;
    case kMapFrame:
      TileSetNumber(result, m->frame);
      break;
    case kMapMask:
      TileSetNumber(result, m->mask);
      break;
  }
}

constexpr const char* kMapSetName[] = {"tilemap_tileset",   "tilemap_x",          "tilemap_y",
                                       "tilemap_set_width", "tilemap_set_height", "",
                                       "tilemap_set_mask"};

template <int kField>
KV_BUILTIN(F_TilemapSetField) {
  (void)self, (void)other;
  TileCheckCount(argc, 2, kMapSetName[kField]);
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) {
    if (kField == kMapMask) Notice("tilemap_set_mask() - couldn't find specified tilemap\n");
    return;
  }
  switch (kField) {
    case kTileSet:
      m->tileset = VXGetInt32(args, 1);
      break;
    case kMapX:
      m->x = VXGetFloat(args, 1);
      break;
    case kMapY:
      m->y = VXGetFloat(args, 1);
      break;
    case kMapWidth:
    case kMapHeight: {
      const int32_t v = VXGetInt32(args, 1);
      const int32_t w = kField == kMapWidth ? v : m->width,
                    h = kField == kMapHeight ? v : m->height;
      // Sizes below 1 become 1 in the resize; sizes too large for one block are refused.
      if (CellsFit(w < 1 ? 1 : w, h < 1 ? 1 : h)) RoomLayers_ResizeTilemap(m, w, h);
      break;
    }
    case kMapMask:
      m->mask = VXGetUint32(args, 1);
      break;
  }
}

template <bool kHeight>
KV_BUILTIN(F_TilemapGetTileSize) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, kHeight ? "tilemap_get_tile_height" : "tilemap_get_tile_width");
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) return;
  CBackground* t = Background_Data(m->tileset);
  if (!t)
    VM_ThrowErrorText(kHeight ? "tilemap_get_tile_height() - could not find tileset for this map"
                              : "tilemap_get_tile_width() - could not find tileset for this map");
  TileSetNumber(result, kHeight ? t->tileHeight : t->tileWidth);
}

KV_BUILTIN(F_TilemapGetGlobalMask) {
  (void)self, (void)other;
  TileCheckCount(argc, 0, "tilemap_get_global_mask");
  TileSetNumber(result, g_LayerTileMask);
}

KV_BUILTIN(F_TilemapSetGlobalMask) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, "tilemap_set_global_mask");
  TileSetNumber(result, -1);
  g_LayerTileMask = VXGetUint32(args, 0);
}

// ---- Creating, finding and destroying ----

double TileAddToLayer(CRoom* room, CLayer* layer, CLayerElementBase* e) {
  return RoomLayers_AddElement(room, layer, e, room == g_RunRoom);
}

KV_BUILTIN(F_LayerTilemapCreate) {
  (void)self, (void)other;
  TileCheckCount(argc, 6, "layer_tilemap_create");
  TileSetNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l)
    VM_ThrowErrorText("layer_tilemap_create() - could not find specified layer in current room\n");
  // A negative size makes an empty map; one too large for a block is refused.
  int32_t w = VXGetInt32(args, 4), h = VXGetInt32(args, 5);
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (!CellsFit(w, h)) return;
  auto* e = static_cast<CLayerTilemapElement*>(RoomLayers_NewElement(kLayerElementTilemap));
  e->tileset = VXGetInt32(args, 3);
  e->x = VXGetFloat(args, 1);
  e->y = VXGetFloat(args, 2);
  e->width = w;
  e->height = h;
  e->tiles = static_cast<uint32_t*>(
      MemoryManager_Alloc(uint32_t(int64_t(w) * h * 4), __FILE__, __LINE__, true));
  TileSetNumber(result, TileAddToLayer(room, l, e));
}

template <bool kTile>
KV_BUILTIN(F_LayerTileElementDestroy) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, kTile ? "layer_tile_destroy" : "layer_tilemap_destroy");
  TileSetNumber(result, -1);
  // Whatever its kind; an emptied dynamic layer goes with it.
  RoomLayers_RemoveElementByID(RoomLayers_GetTargetRoom(), VXGetInt32(args, 0), true, false);
}

KV_BUILTIN(F_LayerTilemapExists) {
  (void)self, (void)other;
  TileCheckCount(argc, 2, "layer_tilemap_exists");
  TileSetNumber(result, 0);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return Notice("layer_tilemap_exists() - specified tilemap not found\n");
  CLayerElementBase* e = CLayer::FindElementByID(l, VXGetInt32(args, 1));
  if (e && e->type == kLayerElementTilemap) TileSetNumber(result, 1);
}

KV_BUILTIN(F_LayerTilemapGetId) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, "layer_tilemap_get_id");
  TileSetNumber(result, -1);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return Notice("layer_tilemap_get_id() - specified tilemap not found\n");
  // Tile maps from the room data carry their layer's name.
  CLayerElementBase* e = CLayer::FindElementByName(l, l->name);
  if (e && e->type == kLayerElementTilemap) TileSetNumber(result, e->id);
}

// ---- Drawing ----

float DepthOf(const CInstance* self) {
  return Instance_OfSelf(self) ? self->depth : 0.0f;
}

KV_BUILTIN(F_DrawTile) {
  (void)other;
  TileCheckCount(argc, 5, "draw_tile");
  TileSetNumber(result, -1);
  CBackground* t = Background_Data(VXGetInt32(args, 0));
  if (!t) return Notice("draw_tile() - couldn't find specified tilemap\n");
  const uint32_t word = WordArg(args, 1);
  if (t->tileCount <= 0 || (word & kTileIndexMask) >= uint32_t(t->tileCount))
    return Notice("draw_tile() - tile index outside tile set count\n");
  Tilemap_DrawTile(g_FrameDraw.viewArea, t, word, VXGetInt32(args, 2), VXGetFloat(args, 3),
                   VXGetFloat(args, 4), DepthOf(self));
}

KV_BUILTIN(F_DrawTilemap) {
  (void)other;
  TileCheckCount(argc, 3, "draw_tilemap");
  TileSetNumber(result, -1);
  CLayerTilemapElement* m = FindTilemap(args, 0);
  if (!m) return Notice("draw_tilemap() - couldn't find specified tilemap\n");
  if (!m->tiles) VM_ThrowErrorText("draw_tilemap() - tilemap element corrupted");
  Tilemap_Draw(g_FrameDraw.viewArea, nullptr, m, VXGetFloat(args, 1), VXGetFloat(args, 2),
               DepthOf(self));
}

// ---- Single tiles ----

CLayerTileElement* FindTile(RValue* args, int i) {
  return static_cast<CLayerTileElement*>(LayerBuiltin_ElementOfKind(args, i, kLayerElementTile));
}

// The count message of most single-tile built-ins quotes the name.
void QuotedCount(int argc, int wanted, const char* name) {
  if (argc != wanted) VM_ThrowError("\"%s\"() - wrong number of arguments", name);
}

KV_BUILTIN(F_LayerTileCreate) {
  (void)self, (void)other;
  TileCheckCount(argc, 8, "layer_tile_create");
  TileSetNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l) return Notice("layer_tile_create() - could not find specified layer in current room\n");
  auto* e = static_cast<CLayerTileElement*>(RoomLayers_NewElement(kLayerElementTile));
  e->x = VXGetFloat(args, 1);
  e->y = VXGetFloat(args, 2);
  e->background = VXGetInt32(args, 3);
  e->left = VXGetInt32(args, 4);
  e->top = VXGetInt32(args, 5);
  e->width = VXGetInt32(args, 6);
  e->height = VXGetInt32(args, 7);
  e->visible = 1;
  TileSetNumber(result, TileAddToLayer(room, l, e));
}

KV_BUILTIN(F_LayerTileExists) {
  (void)self, (void)other;
  if (argc != 1 && argc != 2)
    VM_ThrowErrorText("layer_tile_exists() - takes one or two parameters");
  TileSetNumber(result, 0);
  CRoom* room = RoomLayers_GetTargetRoom();
  if (argc == 1) {
    if (RoomLayers_GetElementByID(room, VXGetInt32(args, 0), nullptr)) TileSetNumber(result, 1);
    return;
  }
  CLayer* l = Layer_FromArgument(room, args, 0);
  CLayerElementBase* e = l ? CLayer::FindElementByID(l, VXGetInt32(args, 1)) : nullptr;
  if (e && e->type == kLayerElementTile) TileSetNumber(result, 1);
}

enum TileField {
  kTileSprite,
  kTileVisible,
  kTileX,
  kTileY,
  kTileXScale,
  kTileYScale,
  kTileBlend,
  kTileAlpha,
};
constexpr const char* kTileSetName[] = {
    "layer_tile_change", "layer_tile_visible", "layer_tile_x",     "layer_tile_y",
    "layer_tile_xscale", "layer_tile_yscale",  "layer_tile_blend", "layer_tile_alpha"};
constexpr const char* kTileGetName[] = {"layer_tile_get_sprite", "layer_tile_get_visible",
                                        "layer_tile_get_x",      "layer_tile_get_y",
                                        "layer_tile_get_xscale", "layer_tile_get_yscale",
                                        "layer_tile_get_blend",  "layer_tile_get_alpha"};
// What a getter answers when the tile is not found.
constexpr double kTileGetDefault[] = {-1, 0, 0, 0, 1, 1, 0, 0};

template <int kField>
KV_BUILTIN(F_LayerTileSet) {
  (void)self, (void)other;
  QuotedCount(argc, 2, kTileSetName[kField]);
  TileSetNumber(result, -1);
  CLayerTileElement* t = FindTile(args, 0);
  if (!t) return;
  switch (kField) {
    case kTileSprite:
      t->background = VXGetInt32(args, 1);
      break;
    case kTileVisible:
      t->visible = VXGetReal(args, 1) != 0 ? 1 : 0;
      break;
    case kTileX:
      t->x = VXGetFloat(args, 1);
      break;
    case kTileY:
      t->y = VXGetFloat(args, 1);
      break;
    case kTileXScale:
      t->xscale = VXGetFloat(args, 1);
      break;
    case kTileYScale:
      t->yscale = VXGetFloat(args, 1);
      break;
    case kTileBlend:
      t->blend = uint32_t(uint64_t(VXGetInt64(args, 1)));
      break;
    case kTileAlpha:
      t->alpha = VXGetFloat(args, 1);
      break;
  }
}

template <int kField>
KV_BUILTIN(F_LayerTileGet) {
  (void)self, (void)other;
  TileSetNumber(result, -1);
  QuotedCount(argc, 1, kTileGetName[kField]);
  TileSetNumber(result, kTileGetDefault[kField]);
  CLayerTileElement* t = FindTile(args, 0);
  if (!t) return;
  switch (kField) {
    case kTileSprite:
      TileSetNumber(result, t->background);
      break;
    case kTileVisible:
      TileSetNumber(result, t->visible ? 1 : 0);
      break;
    case kTileX:
      TileSetNumber(result, t->x);
      break;
    case kTileY:
      TileSetNumber(result, t->y);
      break;
    case kTileXScale:
      TileSetNumber(result, t->xscale);
      break;
    case kTileYScale:
      TileSetNumber(result, t->yscale);
      break;
    case kTileBlend:
      TileSetNumber(result, t->blend);
      break;
    case kTileAlpha:
      TileSetNumber(result, t->alpha);
      break;
  }
}

KV_BUILTIN(F_LayerTileRegion) {
  (void)self, (void)other;
  TileCheckCount(argc, 5, "layer_tile_region");
  TileSetNumber(result, -1);
  CLayerTileElement* t = FindTile(args, 0);
  if (!t) return;
  t->left = VXGetInt32(args, 1);
  t->top = VXGetInt32(args, 2);
  t->width = VXGetInt32(args, 3);
  t->height = VXGetInt32(args, 4);
}

KV_BUILTIN(F_LayerTileGetRegion) {
  (void)self, (void)other;
  TileCheckCount(argc, 1, "layer_tile_get_region");
  TileSetNumber(result, -1);
  CLayerTileElement* t = FindTile(args, 0);
  if (!t) return;
  Graphics_ReturnRealArray(result, 4, double(t->left), double(t->top), double(t->width),
                           double(t->height));
}

}  // namespace

LayerBuiltinTable LayerBuiltins_Tiles() {
  static const LayerBuiltin kEntries[] = {
      {"tile_set_empty", F_TileSetEmpty},
      {"tile_set_index", F_TileSetIndex},
      {"tile_set_mirror", F_TileSetFlag<0>},
      {"tile_set_flip", F_TileSetFlag<1>},
      {"tile_set_rotate", F_TileSetFlag<2>},
      {"tile_get_empty", F_TileGetEmpty},
      {"tile_get_index", F_TileGetIndex},
      {"tile_get_mirror", F_TileGetFlag<0>},
      {"tile_get_flip", F_TileGetFlag<1>},
      {"tile_get_rotate", F_TileGetFlag<2>},
      {"tilemap_get", F_TilemapGet},
      {"tilemap_set", F_TilemapSet},
      {"tilemap_get_at_pixel", F_TilemapAtPixel<kGetAtPixel>},
      {"tilemap_set_at_pixel", F_TilemapAtPixel<kSetAtPixel>},
      {"tilemap_get_cell_x_at_pixel", F_TilemapAtPixel<kCellX>},
      {"tilemap_get_cell_y_at_pixel", F_TilemapAtPixel<kCellY>},
      {"tilemap_clear", F_TilemapClear},
      {"tilemap_get_frame", F_TilemapGetField<kMapFrame>},
      {"tilemap_get_tileset", F_TilemapGetField<kTileSet>},
      {"tilemap_tileset", F_TilemapSetField<kTileSet>},
      {"tilemap_get_x", F_TilemapGetField<kMapX>},
      {"tilemap_get_y", F_TilemapGetField<kMapY>},
      {"tilemap_x", F_TilemapSetField<kMapX>},
      {"tilemap_y", F_TilemapSetField<kMapY>},
      {"tilemap_get_width", F_TilemapGetField<kMapWidth>},
      {"tilemap_get_height", F_TilemapGetField<kMapHeight>},
      {"tilemap_set_width", F_TilemapSetField<kMapWidth>},
      {"tilemap_set_height", F_TilemapSetField<kMapHeight>},
      {"tilemap_get_tile_width", F_TilemapGetTileSize<false>},
      {"tilemap_get_tile_height", F_TilemapGetTileSize<true>},
      {"tilemap_get_mask", F_TilemapGetField<kMapMask>},
      {"tilemap_set_mask", F_TilemapSetField<kMapMask>},
      {"tilemap_get_global_mask", F_TilemapGetGlobalMask},
      {"tilemap_set_global_mask", F_TilemapSetGlobalMask},
      {"layer_tilemap_create", F_LayerTilemapCreate},
      {"layer_tilemap_destroy", F_LayerTileElementDestroy<false>},
      {"layer_tilemap_exists", F_LayerTilemapExists},
      {"layer_tilemap_get_id", F_LayerTilemapGetId},
      {"draw_tile", F_DrawTile},
      {"draw_tilemap", F_DrawTilemap},
      {"layer_tile_create", F_LayerTileCreate},
      {"layer_tile_destroy", F_LayerTileElementDestroy<true>},
      {"layer_tile_exists", F_LayerTileExists},
      {"layer_tile_change", F_LayerTileSet<kTileSprite>},
      {"layer_tile_visible", F_LayerTileSet<kTileVisible>},
      {"layer_tile_x", F_LayerTileSet<kTileX>},
      {"layer_tile_y", F_LayerTileSet<kTileY>},
      {"layer_tile_xscale", F_LayerTileSet<kTileXScale>},
      {"layer_tile_yscale", F_LayerTileSet<kTileYScale>},
      {"layer_tile_blend", F_LayerTileSet<kTileBlend>},
      {"layer_tile_alpha", F_LayerTileSet<kTileAlpha>},
      {"layer_tile_region", F_LayerTileRegion},
      {"layer_tile_get_sprite", F_LayerTileGet<kTileSprite>},
      {"layer_tile_get_visible", F_LayerTileGet<kTileVisible>},
      {"layer_tile_get_x", F_LayerTileGet<kTileX>},
      {"layer_tile_get_y", F_LayerTileGet<kTileY>},
      {"layer_tile_get_xscale", F_LayerTileGet<kTileXScale>},
      {"layer_tile_get_yscale", F_LayerTileGet<kTileYScale>},
      {"layer_tile_get_blend", F_LayerTileGet<kTileBlend>},
      {"layer_tile_get_alpha", F_LayerTileGet<kTileAlpha>},
      {"layer_tile_get_region", F_LayerTileGetRegion},
  };
  return LayerBuiltin_Table(kEntries);
}

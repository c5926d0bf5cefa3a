// The background and tile-set table: reading BGND records, their textures and names.
#include "assets/background.h"

#include <cmath>
#include <string>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/runtime_flags.h"

// Keeps the table of backgrounds read from game data and passes their drawing on to the renderer
// through hooks. Background_Load replaces the table with the records of a chunk, and the other
// functions look entries up by index or name. The hooks start out null, so until they are
// registered the draw methods return false and no textures are created. Loaded backgrounds point
// into the game image, which must therefore outlive them.
BackgroundHooks g_BackgroundHooks = {};

namespace {
// Owns its objects and runs parallel to g_names: the same index refers to the same background in
// both. A null slot stands for a record offset of zero.
std::vector<CBackground*> g_backgrounds;
std::vector<std::string> g_names;
}  // namespace

CBackground::~CBackground() = default;

bool CBackground::LoadFromChunk(const GameImage& image, uint32_t record) {
  *this = CBackground{};
  // The first 24 bytes are common to all records. The tile-set fields need 64, which is checked
  // further down once the version is known.
  if (!AssetRecord_Check(image, record, 24, "background record")) return false;
  transparent = image.U32(record + 4) != 0;
  smooth = image.U32(record + 8) != 0;
  preload = image.U32(record + 12) != 0;
  const uint32_t page = image.U32(record + 16);
  // A zero offset means no texture-page entry, and the size then stays 0 by 0.
  if (page) {
    if (!AssetRecord_Check(image, page, 22, "texture-page entry")) return false;
    texturePage = image.data + page;
    width = LoadU16(texturePage + 16);
    height = LoadU16(texturePage + 18);
  }
  if (image.I32(record + 20) >= 2 && g_NewerRuntime) {
    if (!AssetRecord_Check(image, record, 64, "tile set")) return false;
    tileWidth = image.I32(record + 24);
    tileHeight = image.I32(record + 28);
    borderX = image.I32(record + 32);
    borderY = image.I32(record + 36);
    columns = image.I32(record + 40);
    framesPerTile = image.I32(record + 44);
    tileCount = image.I32(record + 48);
    frameTime[0] = image.U32(record + 56);
    frameTime[1] = image.U32(record + 60);
    // Drawing reads the frame table by tile index and frame, so all of it must lie in the
    // file before anything can draw from it.
    const char* name = AssetName_Read(image, image.U32(record));
    // Negative values must be refused before the product below, where the conversion to unsigned
    // would turn them into huge numbers.
    if (tileCount < 0 || framesPerTile < 0) {
      GameData_ReportDamage("tile set \"%s\" has a negative tile count (%d) or frame count (%d)",
                            name ? name : "", tileCount, framesPerTile);
      return false;
    }
    // Multiplied in 64 bits so that large counts cannot wrap and pass the check. 256 tiles of one
    // frame need 1024 bytes after the 64-byte header.
    const uint64_t entries = uint64_t(tileCount) * uint64_t(framesPerTile);
    if (!image.Has(record + 64, entries * 4)) {
      GameData_ReportDamage(
          "the frame table of tile set \"%s\" (%llu entries) runs past the end of the file",
          name ? name : "", static_cast<unsigned long long>(entries));
      return false;
    }
    frames = image.data + record + 64;
  }
  return true;
}

uint32_t CBackground::FrameEntry(uint32_t tile, int32_t frame) const {
  if (!frames || framesPerTile <= 0 || tile >= uint32_t(tileCount > 0 ? tileCount : 0)) return 0;
  // The remainder takes the sign of the frame, so a negative one is shifted up. With 4 frames per
  // tile, frame -1 becomes 3, and for tile 2 that reads entry 2 * 4 + 3 = 11, at byte 44.
  int32_t f = frame % framesPerTile;
  if (f < 0) f += framesPerTile;
  return LoadU32(frames + (uint64_t(tile) * uint32_t(framesPerTile) + uint32_t(f)) * 4);
}

const void* CBackground::GetTexture() const {
  if (texturePage) return texturePage;
  // The id is only carried in the pointer's value, so a caller must not dereference it.
  return reinterpret_cast<const void*>(intptr_t(textureId));
}

void CBackground::FreeTexture() {
  if (textureId >= 0 && g_BackgroundHooks.FreeTexture) g_BackgroundHooks.FreeTexture(textureId);
  // Resetting the id makes a second call do nothing.
  textureId = -1;
}

void Background_Init() {
  for (CBackground* b : g_backgrounds) delete b;
  g_backgrounds.clear();
  g_names.clear();
}

bool Background_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> records;
  // A damaged list returns before Background_Init, so the previous table stays in place. The
  // return value is true here too, and failure has to be learned from the damage report.
  if (!AssetList_Read(ByteRange{data, length}, 0, &records)) return true;
  Background_Init();
  g_backgrounds.assign(records.size(), nullptr);
  g_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    // The slot stays null instead of being removed, so later backgrounds keep their indices.
    if (records[i] == 0) continue;
    auto* b = new CBackground;
    // Stored before loading, so that Background_Init deletes the object even if its record turns
    // out damaged.
    g_backgrounds[i] = b;
    // Stops at the first damaged record. That background stays in the table with an empty name,
    // and the slots after it stay null.
    if (!b->LoadFromChunk(image, records[i])) break;
    const char* name = AssetName_Read(image, image.U32(records[i]));
    g_names[i] = name ? name : "";
  }
  return true;
}

CBackground* Background_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_backgrounds.size())) return nullptr;
  return g_backgrounds[size_t(index)];
}

bool Background_Exists(int32_t index) {
  return Background_Data(index) != nullptr;
}

const char* Background_GetName(int32_t index) {
  // An empty slot gives the same placeholder as an index out of range.
  return Background_Data(index) ? g_names[size_t(index)].c_str() : "<undefined>";
}

int32_t Background_GetCount() {
  return int32_t(g_backgrounds.size());
}

int32_t Background_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_backgrounds.size(); ++i)
    if (g_backgrounds[i] && g_names[i] == name) return int32_t(i);
  return -1;
}

void Background_InitTextures() {
  for (CBackground* b : g_backgrounds) {
    if (!b) continue;
    // Releases the texture of an earlier call first, so the function can be run again without
    // leaking ids.
    b->FreeTexture();
    if (b->bitmap && g_BackgroundHooks.CreateTextureFromBitmap)
      b->textureId = g_BackgroundHooks.CreateTextureFromBitmap(b->bitmap);
    if (b->textureId >= 0 && b->preload && g_BackgroundHooks.PrefetchTexture)
      g_BackgroundHooks.PrefetchTexture(b->textureId);
  }
}

bool CBackground::DrawTile(float left, float top, float w, float h, float x, float y, float xscale,
                           float yscale, float degrees, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha) {
  if (!g_BackgroundHooks.DrawGeneral) return false;
  return g_BackgroundHooks.DrawGeneral(texturePage, textureId, left, top, w, h, x, y, xscale,
                                       yscale, degrees * (3.1415927f / 180.0f), c1, c2, c3, c4,
                                       alpha);
}

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) {
  if (!g_BackgroundHooks.DrawPart) return false;
  return g_BackgroundHooks.DrawPart(texturePage, textureId, left, top, w, h, x, y, xscale, yscale,
                                    0.0f, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                            float regionLeft, float regionTop, float regionWidth,
                            float regionHeight, uint32_t colour, float alpha) {
  if (!g_BackgroundHooks.DrawTiled) return false;
  return g_BackgroundHooks.DrawTiled(texturePage, textureId, x, y, xscale, yscale, tileX, tileY,
                                     regionLeft, regionTop, regionWidth, regionHeight, colour,
                                     alpha);
}

void Background_Free() {
  // Textures are released before Background_Init because the destructor does not free them.
  g_names.clear();
  for (CBackground* b : g_backgrounds)
    if (b) b->FreeTexture();
  Background_Init();
}

float TileSet_AdvanceFrame(const CBackground* tileSet, float frame, double fps) {
  const uint64_t time = tileSet ? tileSet->FrameTime() : 0;
  // A null tile set gives a time of 0, so the first test also guards the dereference at the end of
  // this condition.
  if (time == 0 || fps == 0 || tileSet->framesPerTile <= 0) return frame;
  // The frame time is in microseconds, so 1000000 / time is tile frames per second, and dividing
  // by fps gives the step per game frame. At 100000 microseconds and 60 fps the step is about
  // 0.167, and with 4 frames 3.9 wraps to about 0.067.
  const double next = double(frame) + (1000000.0 / double(time)) / fps;
  return float(std::fmod(next, double(tileSet->framesPerTile)));
}

// Fuzz target of the renderer's chunk readers (shaders, texture pages and textures,
// embedded images and texture groups, sprites) and of a room's layer list (the body of a
// ROOM chunk) and of fonts (FONT, both element layouts by the header byte of the input): the input
// is a game file whose graphics chunks are handed to their real readers; input that is not a game
// file becomes the body of a SHDR chunk inside a well-formed one. The image is an exact-size heap
// block, so any read past its end is caught. No GPU device exists, so every blob is read and
// checked but no shader is made.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "assets/sprite_table.h"
#include "assets/textures.h"
#include "core/console.h"
#include "fuzz_game_file.h"
#include "gfx/embedded_images.h"
#include "gfx/shaders.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_records.h"
#include "room/layers.h"
#include "sprite/font.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

fuzzfile::SilentConsole g_silent;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  static const bool registered = (Sprite_RegisterModule(), true);
  (void)registered;
  if (size > (1u << 24)) return 0;
  fuzzfile::FuzzGameFile file(data, size, "SHDR", true);
  GameImage& g = file.image;
  uint32_t position = 8;
  ChunkHeader header;
  uint8_t* chunk = nullptr;
  bool damaged = false;
  while (GameData_NextChunk(g, &position, &header, &chunk, &damaged)) {
    if (header.tag == ChunkTag("TPAG")) {
      GameData_BeginPass();
      TPAG_Load(chunk, header.length, g);
      continue;
    }
    if (header.tag == ChunkTag("TXTR")) {
      GameData_BeginPass();
      TXTR_Load(chunk, header.length, g);
      for (int i = 0; i < GR_Texture_Count(); ++i) GR_Texture_GetWidthFraction(i);
      continue;
    }
    if (header.tag == ChunkTag("EMBI")) {
      GameData_BeginPass();
      EmbeddedImages_Load(chunk, header.length, g);
      if (const EmbeddedImage* e = EmbeddedImage_Find("pt_shape", true)) {
        int32_t w, h;
        ImageBlob_GetSize(e->image, e->size, &w, &h);
      }
      continue;
    }
    if (header.tag == ChunkTag("ROOM")) {
      // The chunk body is read as one room's layer list, with names and tile words
      // used in place as the room reader does.
      GameData_BeginPass();
      GameFile_SetImageBounds(g.data, g.length);
      CRoom room;
      room.SetName("fuzz");
      RoomLayers_BuildFromRoomData(&room, chunk, g);
      CRoom copy;
      RoomLayers_CopyFromRoom(&copy, &room);
      RoomLayers_DestroyAllLayers(&copy);
      RoomLayers_DestroyAllLayers(&room);
      RoomLayers_FreePools();
      GameFile_SetImageBounds(nullptr, 0);
      continue;
    }
    if (header.tag == ChunkTag("TGIN")) {
      GameData_BeginPass();
      TextureGroups_Load(chunk, header.length, g);
      for (int i = 0; i < TextureGroup_Count(); ++i) {
        const TextureGroup* t = TextureGroup_Get(i);
        if (t->name) (void)std::strlen(t->name);
        for (int k = 0; k < t->spriteCount; ++k) (void)LoadListEntry(t->sprites, k);
        for (int k = 0; k < t->tileSetCount; ++k) (void)LoadListEntry(t->tileSets, k);
      }
      continue;
    }
    if (header.tag == ChunkTag("SPRT")) {
      GameData_BeginPass();
      Sprite_Load(chunk, header.length, g);
      for (int i = 0; i < Sprite_GetCount(); ++i) {
        CSprite* s = Sprite_Data(i);
        if (!s) continue;
        s->UnpackMasks(0);
        int32_t bounds[4];
        s->GetFrameBounds(0, bounds);
        const int32_t box[4] = {0, 0, 3, 3};
        s->PreciseCollisionRectangle(1, box, 0, 0, 1, 1, 0, box);
      }
      Sprite_Init();
      continue;
    }
    if (header.tag == ChunkTag("FONT")) {
      // The layout follows the file's version; the input's last byte picks one.
      g_GameHeader.version = size && (data[size - 1] & 1) ? 17 : 16;
      GameData_BeginPass();
      Font_Load(chunk, header.length, g);
      for (int i = 0; i < Font_GetCount(); ++i) {
        CFontKV* f = Font_Data(i);
        if (!f) continue;
        const uint32_t line[] = {'A', 0x25AF, 0x10000, 0};
        f->GetTextWidth(line);
        (void)std::strlen(f->GetFontName());
        for (int k = 0; k < f->glyphCount; ++k) (void)f->glyphs[k]->kerningCount;
      }
      Font_Init();
      continue;
    }
    if (header.tag != ChunkTag("SHDR")) continue;
    GameData_BeginPass();
    Shader_Load(chunk, header.length, g);
    for (int i = 0; i < Shader_GetCount(); ++i) {
      ShaderRecord* r = Shader_Get(i);
      if (!r) continue;
      GR_Shader_GetUniform(r, "time");
      GR_Shader_GetSamplerIndex(r, "tex");
      if (r->name) (void)std::strlen(r->name);
      for (int a = 0; a < r->attributeCount; ++a)
        if (r->attributes[a]) (void)std::strlen(r->attributes[a]);
    }
    Shader_FreeAll();
  }
  g_Walk.texturePages = nullptr;
  g_Walk.texturePagesLength = 0;
  GR_Texture_FreeAll();
  TextureGroups_Free();
  EmbeddedImages_Reset();
  Textures_Reset();
  return 0;
}

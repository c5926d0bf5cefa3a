// Fuzz target of the renderer's chunk readers (shaders, texture pages and textures,
// embedded images and texture groups, sprites), of rooms (the room table's reader, and the
// body of a ROOM chunk read as one room's layer list) and of fonts. An input is either a
// whole game file ("FORM" first), whose chunks are handed to their readers in order, or one
// chunk: a little-endian body position, a byte choosing the reader (its low three bits) and
// the file's format (bit 3: the version-17 layouts, bit 4: the newer runtime), then the body.
// The chunk is laid in a well-formed game file with its body at that position, between
// filler chunks, so that the file offsets a real game file's chunk holds still point into it
// and the names it points to elsewhere in the file read as empty (the seeds are every such
// chunk of the build's own data file). The image is an exact-size
// heap block, so any read past its end is caught. No GPU device exists, so every blob is read
// and checked but no shader is made.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "assets/textures.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "fuzz_game_file.h"
#include "fuzz_reach.h"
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

// Readers are named after the function they enter; an input counts for one when it got
// through its checks with no fault noted.
fuzzreach::Readers g_reached{"Shader_Load",         "TPAG_Load",   "TXTR_Load",
                             "EmbeddedImages_Load", "Room_Load",   "RoomLayers",
                             "TextureGroups_Load",  "Sprite_Load", "Font_Load"};

bool NoFault() {
  return GameData_FirstFault()[0] == 0;
}

void ReadShaders(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (Shader_Load(chunk, length, g) && NoFault() && Shader_GetCount() > 0)
    g_reached.Mark("Shader_Load");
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

void ReadTexturePages(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (TPAG_Load(chunk, length, g) && NoFault() && length >= 4 && LoadU32(chunk) > 0)
    g_reached.Mark("TPAG_Load");
}

void ReadTextures(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  // With no device no texture is made, but every entry and image was checked first.
  if (TXTR_Load(chunk, length, g) && NoFault() && length >= 4 && LoadU32(chunk) > 0)
    g_reached.Mark("TXTR_Load");
  for (int i = 0; i < GR_Texture_Count(); ++i) GR_Texture_GetWidthFraction(i);
}

void ReadEmbeddedImages(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (EmbeddedImages_Load(chunk, length, g) && NoFault()) g_reached.Mark("EmbeddedImages_Load");
  if (const EmbeddedImage* e = EmbeddedImage_Find("pt_shape", true)) {
    int32_t w, h;
    ImageBlob_GetSize(e->image, e->size, &w, &h);
  }
}

void ReadRooms(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  GameFile_SetImageBounds(g.data, g.length);
  if (Room_Load(chunk, length, g) && NoFault() && Room_CountExisting() > 0)
    g_reached.Mark("Room_Load");
  Room_Free();
  // The chunk body is read as one room's layer list, with names and tile words used in
  // place as the room reader does.
  GameData_BeginPass();
  CRoom room;
  room.SetName("fuzz");
  RoomLayers_BuildFromRoomData(&room, chunk, g);
  const RoomLayerSet* set = RoomLayers_Set(&room);
  if (NoFault() && set && set->count > 0) g_reached.Mark("RoomLayers");
  CRoom copy;
  RoomLayers_CopyFromRoom(&copy, &room);
  RoomLayers_DestroyAllLayers(&copy);
  RoomLayers_DestroyAllLayers(&room);
  RoomLayers_FreePools();
  GameFile_SetImageBounds(nullptr, 0);
}

void ReadTextureGroups(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (TextureGroups_Load(chunk, length, g) && NoFault() && TextureGroup_Count() > 0)
    g_reached.Mark("TextureGroups_Load");
  for (int i = 0; i < TextureGroup_Count(); ++i) {
    const TextureGroup* t = TextureGroup_Get(i);
    if (t->name) (void)std::strlen(t->name);
    for (int k = 0; k < t->spriteCount; ++k) (void)LoadListEntry(t->sprites, k);
    for (int k = 0; k < t->tileSetCount; ++k) (void)LoadListEntry(t->tileSets, k);
  }
}

void ReadSprites(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (Sprite_Load(chunk, length, g) && NoFault() && Sprite_GetCount() > 0)
    g_reached.Mark("Sprite_Load");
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
}

void ReadFonts(uint8_t* chunk, uint32_t length, GameImage& g) {
  GameData_BeginPass();
  if (Font_Load(chunk, length, g) && NoFault() && Font_GetCount() > 0) g_reached.Mark("Font_Load");
  for (int i = 0; i < Font_GetCount(); ++i) {
    CFontKV* f = Font_Data(i);
    if (!f) continue;
    const uint32_t line[] = {'A', 0x25AF, 0x10000, 0};
    f->GetTextWidth(line);
    (void)std::strlen(f->GetFontName());
    for (int k = 0; k < f->glyphCount; ++k) (void)f->glyphs[k]->kerningCount;
  }
  Font_Init();
}

struct ChunkReader {
  char tag[5];
  void (*read)(uint8_t* chunk, uint32_t length, GameImage& g);
};

// Indexed by the low three bits of a one-chunk input's reader byte.
constexpr ChunkReader kReaders[8] = {
    {"SHDR", ReadShaders},        {"TPAG", ReadTexturePages}, {"TXTR", ReadTextures},
    {"EMBI", ReadEmbeddedImages}, {"ROOM", ReadRooms},        {"TGIN", ReadTextureGroups},
    {"SPRT", ReadSprites},        {"FONT", ReadFonts},
};

// The body position of a one-chunk input is kept below this, so that any four bytes make
// a file of reasonable size.
constexpr uint32_t kMaxBodyPosition = 1u << 20;
// A one-chunk file is at least this long, with zeros behind the chunk: the string table of
// the build's data file, where its chunks' names point, lies within it.
constexpr uint32_t kMinOneChunkFile = 256 * 1024;

// A one-chunk input laid out as a game file: "FORM", a filler chunk, the chunk with its body
// at the position asked for (16, with no filler before it, when that is too small for one),
// and a filler chunk of zeros up to the least length.
std::vector<uint8_t> OneChunkFile(const uint8_t* data, size_t size, const char* tag) {
  uint32_t at = LoadU32(data) % kMaxBodyPosition;
  if (at < 24) at = 16;
  const size_t bodySize = size - 5;
  const size_t end = at + bodySize;
  const size_t tail = end + 8 < kMinOneChunkFile ? kMinOneChunkFile - end - 8 : 0;
  std::vector<uint8_t> file(end + (tail ? tail + 8 : 0), 0);
  std::memcpy(file.data(), "FORM", 4);
  StoreU32(file.data() + 4, uint32_t(file.size() - 8));
  if (at > 16) {
    std::memcpy(file.data() + 8, "PADD", 4);
    StoreU32(file.data() + 12, at - 24);
  }
  std::memcpy(file.data() + at - 8, tag, 4);
  StoreU32(file.data() + at - 4, uint32_t(bodySize));
  if (bodySize) std::memcpy(file.data() + at, data + 5, bodySize);
  if (tail) {
    std::memcpy(file.data() + end, "PADD", 4);
    StoreU32(file.data() + end + 4, uint32_t(tail));
  }
  return file;
}

void ReadChunks(GameImage& g) {
  uint32_t position = 8;
  ChunkHeader header;
  uint8_t* chunk = nullptr;
  bool damaged = false;
  while (GameData_NextChunk(g, &position, &header, &chunk, &damaged)) {
    // A whole file's header says which runtime its records are laid out for (the texture
    // entries' size, the rooms' layers).
    if (header.tag == ChunkTag("GEN8") && header.length >= 48)
      g_NewerRuntime = int32_t(LoadU32(chunk + 44)) >= 2;
    for (const ChunkReader& r : kReaders)
      if (header.tag == ChunkTag(r.tag)) r.read(chunk, header.length, g);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  static const bool registered = (Sprite_RegisterModule(), true);
  (void)registered;
  if (size > (1u << 24)) return 0;
  const bool newer = g_NewerRuntime;
  if (size >= 8 && std::memcmp(data, "FORM", 4) == 0) {
    // The layout follows the file's version; the input's last byte picks one.
    g_GameHeader.version = data[size - 1] & 1 ? 17 : 16;
    g_NewerRuntime = false;
    fuzzfile::FuzzGameFile file(data, size, "SHDR", true);
    ReadChunks(file.image);
  } else if (size >= 5) {
    const uint8_t choice = data[4];
    g_GameHeader.version = choice & 8 ? 17 : 15;
    g_NewerRuntime = (choice & 16) != 0;
    std::vector<uint8_t> bytes = OneChunkFile(data, size, kReaders[choice & 7].tag);
    // An exact-size heap copy, as for a whole file.
    fuzzfile::FuzzGameFile file(bytes.data(), bytes.size(), "SHDR", true);
    ReadChunks(file.image);
  }
  g_NewerRuntime = newer;
  g_Walk.texturePages = nullptr;
  g_Walk.texturePagesLength = 0;
  GR_Texture_FreeAll();
  TextureGroups_Free();
  EmbeddedImages_Reset();
  Textures_Reset();
  return 0;
}

// Writes seed files for the graphics chunks' fuzz target into the directory given: small
// game files from the writer, and each chunk of the build's own data file that the target
// reads, as a one-chunk input (body position, reader byte, body).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/font_chunk.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/shader_chunk.h"
#include "gamedata/sprite_chunk.h"
#include "gamedata/texture_chunks.h"

namespace {

const char* kVs = R"(#version 330 core
layout(std140, row_major) uniform V { mat4 kv_Matrices[5]; float _time; vec3 offsets[4]; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
out vec4 c;
void main() { gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4]; c = in_Colour; }
)";
const char* kPs = R"(#version 330 core
layout(std140) uniform P { vec4 tint; int mode; };
uniform sampler2D kv_BaseTexture;
uniform sampler2D sampler__tex;
in vec4 c;
layout(location = 0) out vec4 o;
void main() { o = c * tint * texture(kv_BaseTexture, vec2(0.0)) * texture(sampler__tex, vec2(0.0)); }
)";

void Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

// The target's readers, in the order of its reader byte.
constexpr const char* kChunkReaders[8] = {"SHDR", "TPAG", "TXTR", "EMBI",
                                          "ROOM", "TGIN", "SPRT", "FONT"};
// The fuzz run's longest input, less the five bytes in front of the body.
constexpr size_t kMaxBody = 16384 - 5;

// A chunk body cut to `kMaxBody`: a chunk that starts with a list of record offsets keeps
// the records that lie whole within the cut (those before the next record's start), with
// its count lowered to them; none that fit gives an empty body.
std::vector<uint8_t> CutBody(const uint8_t* body, size_t length, uint32_t at) {
  if (length <= kMaxBody) return {body, body + length};
  if (length < 4) return {};
  const uint32_t count = ReadU32(body);
  if (4 + uint64_t(count) * 4 > kMaxBody) return {};
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t next = i + 1 < count ? ReadU32(body + 4 + 4 * (i + 1)) : at + length;
    const uint32_t start = ReadU32(body + 4 + 4 * i);
    if (start < at || next < at || next - at > kMaxBody) break;
    kept = i + 1;
  }
  if (kept == 0) return {};
  std::vector<uint8_t> cut;
  PutU32(&cut, kept);
  cut.insert(cut.end(), body + 4, body + kMaxBody);
  return cut;
}

// One seed for each chunk of the game file at `path` that the target reads.
void WriteChunkSeeds(const std::string& dir, const char* path) {
  const std::vector<uint8_t> file = ReadFile(path);
  if (file.size() < 8 || std::memcmp(file.data(), "FORM", 4) != 0) {
    std::fprintf(stderr, "graphics_chunks_seeds: no game file at %s\n", path);
    return;
  }
  uint8_t format = 0;
  for (size_t p = 8; p + 8 <= file.size();) {
    const uint32_t length = ReadU32(file.data() + p + 4);
    const size_t at = p + 8;
    if (length > file.size() - at) break;
    const uint8_t* body = file.data() + at;
    if (std::memcmp(file.data() + p, "GEN8", 4) == 0 && length >= 48) {
      // The format version (byte 1) and the runtime generation (the word at 44).
      format = uint8_t((body[1] >= 17 ? 8 : 0) | (ReadU32(body + 44) >= 2 ? 16 : 0));
    }
    for (uint8_t reader = 0; reader < 8; ++reader) {
      if (std::memcmp(file.data() + p, kChunkReaders[reader], 4) != 0) continue;
      const std::vector<uint8_t> cut = CutBody(body, length, uint32_t(at));
      if (cut.empty()) continue;
      std::vector<uint8_t> seed;
      PutU32(&seed, uint32_t(at));
      seed.push_back(uint8_t(reader | format));
      seed.insert(seed.end(), cut.begin(), cut.end());
      Write(dir, (std::string("game_") + kChunkReaders[reader] + ".bin").c_str(), seed);
    }
    p = at + length;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string message = "ERROR: 0:1: syntax error";
  std::vector<uint8_t> text(message.begin(), message.end());
  text.push_back(0);
  {
    gamedata::GameDataWriter w;
    gamedata::WriteShaders(
        w,
        {{.name = "sh_a", .vertex = kVs, .pixel = kPs, .attributes = {"in_Position", "in_Colour"}},
         {.present = false},
         {.name = "sh_message", .vertexBlob = text}});
    Write(argv[1], "shaders.win", w.Build());
  }
  {
    gamedata::GameDataWriter w;
    gamedata::WriteShaders(
        w, {{.name = "sh_old", .type = 1, .vertex = kVs, .pixel = kPs, .extension = false}});
    Write(argv[1], "shaders_plain.win", w.Build());
  }
  {
    // Texture pages and textures, embedded images and texture groups.
    gamedata::GameDataWriter w;
    const std::vector<uint8_t> px(4 * 4 * 4, 0x5A);
    w.AddTexturePageEntry({.width = 4, .height = 4, .cropWidth = 4, .cropHeight = 4, .texture = 1});
    w.AddTexture({.flags = 1, .image = gamedata::MakePngBlob(4, 4, px.data())});
    w.AddTexture({.image = gamedata::MakeRawBlob(4, 4, px.data())});
    gamedata::WriteEmbeddedImages(
        w, {{.name = "pt_shape_disk", .image = gamedata::MakeRawBlob(4, 4, px.data())}});
    gamedata::WriteTextureGroups(
        w, {{.name = "Default", .textures = {0, 1}, .sprites = {0}, .tileSets = {2}}});
    Write(argv[1], "textures.win", w.Build());
  }
  {
    // Sprites: a short element with one packed mask and an extended one with nine slices.
    gamedata::GameDataWriter w;
    const int entry =
        w.AddTexturePageEntry({.width = 9, .height = 2, .cropWidth = 9, .cropHeight = 2});
    gamedata::WriteSprites(w, {{.name = "spr_a",
                                .width = 9,
                                .height = 2,
                                .frames = {entry, entry},
                                .masks = {std::vector<uint8_t>(18, 1)}},
                               {.name = "spr_b",
                                .width = 9,
                                .height = 2,
                                .frames = {entry},
                                .version = 3,
                                .hasNineSlice = true,
                                .nineSlice = {.left = 2, .right = 2}}});
    Write(argv[1], "sprites.win", w.Build());
  }
  {
    // A room whose sequence elements are scaled so small, or not at all, that their drawing's
    // world matrix has no inverse, and one scaled so small along x alone that it is huge.
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec h;
    h.roomOrder = {0};
    w.SetHeader(h);
    gamedata::RoomLayerSpec assets{.name = "Assets", .id = 1, .type = 3};
    assets.sequences = {{.name = "tiny", .sequence = 0, .xscale = 9.4e-38f, .yscale = 9.4e-38f},
                        {.name = "flat", .sequence = 0, .x = 20, .xscale = 0},
                        {.name = "thin", .sequence = 0, .x = 40, .xscale = 9.4e-38f}};
    gamedata::WriteRooms(w, {{.name = "rm_scaled", .format = 2, .layers = {assets}}});
    Write(argv[1], "room_sequences_tiny_scale.win", w.Build());
  }
  for (uint8_t version : {15, 17}) {
    // Fonts of both element layouts, with kerning pairs and an empty slot.
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec h;
    h.version = version;
    w.SetHeader(h);
    const int entry =
        w.AddTexturePageEntry({.width = 16, .height = 8, .cropWidth = 16, .cropHeight = 8});
    gamedata::WriteFonts(w, {{.name = "fnt_a",
                              .displayName = "Squares",
                              .size = 10.5f,
                              .entry = entry,
                              .verticalOffset = 2,
                              .glyphs = {{32, 0, 0, 0, 8, 4, 0},
                                         {65, 0, 0, 4, 8, 5, 0, {{66, -1}}},
                                         {0x25AF, 8, 0, 4, 8, 5, 0}}},
                             {.present = false}});
    Write(argv[1], version == 17 ? "fonts17.win" : "fonts15.win", w.Build());
  }
#ifdef KV_GRAPHICS_SEED_GAME
  WriteChunkSeeds(argv[1], KV_GRAPHICS_SEED_GAME);
#endif
  return 0;
}

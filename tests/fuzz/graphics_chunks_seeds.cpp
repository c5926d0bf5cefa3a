// Writes seed files for the graphics chunks' fuzz target into the directory given: game
// files with shader chunks from the writer.
#include <cstdio>
#include <string>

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
  return 0;
}

// The library's shader entries in a game data file: the three programs at indices 0 to 2
// before the game's own, and the lists the writer describes for each of them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/shader_chunk.h"
#include "gfx/shader_blob.h"

namespace {

// Copies the bytes with memcpy, so an unaligned offset is allowed. An offset whose four bytes
// would run past the end gives 0, which shows up as a wrong name list rather than a read outside
// the vector.
uint32_t U32(const std::vector<uint8_t>& file, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= file.size()) std::memcpy(&v, file.data() + at, 4);
  return v;
}

// The names of the shader records, in table order.
std::vector<std::string> ShaderNames(const std::vector<uint8_t>& file) {
  std::vector<std::string> names;
  const long at = gamedata::FindChunk(file, "SHDR");
  // Zero and negative positions both count as no chunk, so the result is an empty list that fails
  // the comparison.
  if (at <= 0) return names;
  const uint32_t count = U32(file, size_t(at));
  for (uint32_t i = 0; i < count; ++i) {
    // The chunk starts with the count, and a table of file offsets follows it: entry 2 is read at
    // the chunk's position + 4 + 8. Each offset leads to a record whose first word is itself the
    // file offset of a zero-terminated name.
    const uint32_t record = U32(file, size_t(at) + 4 + 4 * i);
    const uint32_t name = U32(file, record);
    names.push_back(name < file.size() ? reinterpret_cast<const char*>(file.data() + name) : "");
  }
  return names;
}

TEST(InkstandShaderEntries, TheLibrarysProgramsComeFirstAndTheGamesFollow) {
  const char* kVs = R"(#version 330 core
layout(std140, row_major) uniform M { mat4 kv_Matrices[5]; };
layout(location = 0) in vec3 in_Position;
void main() { gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4]; }
)";
  const char* kPs = R"(#version 330 core
layout(location = 0) out vec4 o;
void main() { o = vec4(1.0); }
)";
  // The first case gives the game no shaders, which shows that the library's three are written all
  // the same. The second shows that a game's first shader lands at index 3.
  const struct {
    std::vector<gamedata::ShaderSpec> own;
    std::vector<std::string> names;
  } cases[] = {
      {{}, {"__inkstand_shd_outline", "__inkstand_shd_text", "__inkstand_shd_msdf"}},
      {{{.name = "sh_game", .vertex = kVs, .pixel = kPs}},
       {"__inkstand_shd_outline", "__inkstand_shd_text", "__inkstand_shd_msdf", "sh_game"}},
  };
  for (const auto& c : cases) {
    gamedata::GameDataWriter w;
    gamedata::AddInkstandLibrary(w, {.shaders = c.own});
    EXPECT_EQ(ShaderNames(w.Build()), c.names);
  }
  EXPECT_EQ(gamedata::kInkstandShaders, 3);
}

// What the tests compare for a uniform. The defaulted equality lets whole maps be compared in one
// step, so a missing, extra or mistyped uniform fails alike.
struct Kind {
  uint32_t type, columns, elements;
  bool operator==(const Kind&) const = default;
};

// Every uniform of both stages, by name; a name declared twice fails the test.
std::map<std::string, Kind> Uniforms(const gamedata::ShaderSpec& program) {
  std::map<std::string, Kind> out;
  for (bool vertex : {true, false}) {
    gamedata::ShaderReflection r;
    std::string error;
    // An EXPECT is used because gtest's ASSERT macros return without a value and so can't stand in
    // a function that returns a map.
    EXPECT_TRUE(gamedata::ReflectGlsl(vertex ? program.vertex : program.pixel, vertex, &r, &error))
        << error;
    for (const auto& v : r.variables)
      EXPECT_TRUE(out.emplace(v.name, Kind{v.type, v.columns, v.elements}).second) << v.name;
    if (!vertex) {
      EXPECT_EQ(r.samplers.size(), 1u);
      if (!r.samplers.empty()) {
        EXPECT_EQ(r.samplers[0].name, "kv_BaseTexture");
      }
    }
  }
  return out;
}

TEST(InkstandShaderEntries, EachEntryListsExactlyItsUniforms) {
  using namespace shader_blob;
  // The third number is the array length, 0 for a plain variable. The matrices are an array of
  // five, hence {4, 5}.
  const Kind f{kTypeFloat, 1, 0}, i{kTypeInt, 1, 0}, v2{kTypeFloat, 2, 0}, v3{kTypeFloat, 3, 0},
      v4{kTypeFloat, 4, 0}, matrices{kTypeMatrix, 4, 5};
  const std::map<std::string, Kind> text = {
      {"kv_Matrices", matrices},
      {"u_fTime", f},
      {"u_vColourBlend", v4},
      {"u_vFog", v4},
      {"u_aDataFields", {kTypeFloat, 1, 20}},
      {"u_aBezier", {kTypeFloat, 1, 6}},
      {"u_fBlinkState", f},
      {"u_iTypewriterMethod", i},
      {"u_iTypewriterCharMax", i},
      {"u_fTypewriterWindowArray", {kTypeFloat, 1, 8}},
      {"u_fTypewriterSmoothness", f},
      {"u_vTypewriterStartPos", v2},
      {"u_vTypewriterStartScale", v2},
      {"u_fTypewriterStartRotation", f},
      {"u_fTypewriterAlphaDuration", f},
  };
  // The distance-field program takes the whole text list and seven more, 15 + 7 = 22. Since insert
  // keeps an existing entry, a new name that repeats an old one would show in the size check
  // below.
  std::map<std::string, Kind> msdf = text;
  msdf.insert({{"u_vTexel", v2},
               {"u_fMSDFRange", f},
               {"u_vShadowColour", v4},
               {"u_vShadowOffset", v2},
               {"u_vBorderColour", v3},
               {"u_fBorderThickness", f},
               {"u_vOutputSize", v2}});
  const std::map<std::string, Kind> outline = {{"kv_Matrices", matrices},
                                               {"u_iOutlineSize", i},
                                               {"u_iOutlineSamples", i},
                                               {"u_vOutlineColor", v3},
                                               {"u_vTexel", v2}};
  const std::vector<gamedata::ShaderSpec> programs = gamedata::InkstandShaderSpecs();
  // Fatal, because the lines below index the vector.
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(text.size(), 15u);
  EXPECT_EQ(msdf.size(), 22u);
  EXPECT_EQ(Uniforms(programs[gamedata::kInkstandOutlineShader]), outline);
  EXPECT_EQ(Uniforms(programs[gamedata::kInkstandTextShader]), text);
  EXPECT_EQ(Uniforms(programs[gamedata::kInkstandMsdfShader]), msdf);

  // The outline shader takes the renderer's textured quads.
  gamedata::ShaderReflection r;
  std::string error;
  ASSERT_TRUE(gamedata::ReflectGlsl(programs[0].vertex, true, &r, &error)) << error;
  std::vector<std::string> semantics;
  for (const auto& in : r.inputs) semantics.push_back(in.semantic);
  // Compared as a vector, so the order of the inputs counts as well as their names.
  EXPECT_EQ(semantics, (std::vector<std::string>{"POSITION", "COLOR", "TEXCOORD"}));
}

}  // namespace

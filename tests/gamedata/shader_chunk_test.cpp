// The shader writer's std140 layout of uniform blocks, its sampler and input lists, and
// the sources it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "gamedata/shader_chunk.h"
#include "gfx/shader_blob.h"

namespace {

using gamedata::ReflectGlsl;
using gamedata::ShaderReflection;

// Puts the version line in front, so a case holds only its declarations. A refusal is recorded as
// a failure with the writer's error text but does not stop the test: the caller still gets r as it
// was left, which is why the tests assert the list sizes before they index.
ShaderReflection Reflect(const std::string& body, bool vertex = false) {
  ShaderReflection r;
  std::string error;
  EXPECT_TRUE(ReflectGlsl("#version 330 core\n" + body, vertex, &r, &error)) << error;
  return r;
}

struct MemberCase {
  const char* block;  // the members of one block
  const char* name;
  // Offset and size are in bytes. Elements is 0 for a member that is no array: m[5] gives 5, a
  // plain m gives 0.
  uint32_t offset, size, columns, rows, elements, type;
};

TEST(ShaderWriter, BlockMembersFollowStd140) {
  using namespace shader_blob;
  // A vec3 aligns to 16 but fills only 12, so a float can follow it at 12. Array elements and
  // matrix columns lie 16 bytes apart and the size leaves out the last one's padding: v[4] is 3 *
  // 16 + 12 = 60, a mat3 is 2 * 16 + 12 = 44. The member after them starts past that padding, at
  // 48. With row_major the four rows of a mat2x4 are what lies 16 apart, hence 56 bytes against
  // 32.
  const MemberCase cases[] = {
      {"float a; vec3 b;", "b", 16, 12, 3, 1, 0, kTypeFloat},
      {"vec3 a; float b;", "b", 12, 4, 1, 1, 0, kTypeFloat},
      {"float a; vec2 b;", "b", 8, 8, 2, 1, 0, kTypeFloat},
      {"float a; vec3 v[4];", "v", 16, 60, 3, 1, 4, kTypeFloat},
      {"float f[3]; int after;", "after", 48, 4, 1, 1, 0, kTypeInt},
      {"float a; mat4 m;", "m", 16, 64, 4, 4, 0, kTypeMatrix},
      {"mat3 m; float after;", "after", 48, 4, 1, 1, 0, kTypeFloat},
      {"mat3 m;", "m", 0, 44, 3, 3, 0, kTypeMatrix},
      {"layout(row_major) mat2x4 m;", "m", 0, 3 * 16 + 8, 2, 4, 0, kTypeMatrix},
      {"mat2x4 m;", "m", 0, 16 + 16, 2, 4, 0, kTypeMatrix},
      {"vec4 a; mat4 m[5];", "m", 16, 320, 4, 4, 5, kTypeMatrix},
      {"bool on; uint n; ivec2 p;", "p", 8, 8, 2, 1, 0, kTypeInt},
      {"bool on; uint n;", "n", 4, 4, 1, 1, 0, kTypeUint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    ShaderReflection r = Reflect(std::string("layout(std140) uniform B { ") + c.block + " };");
    ASSERT_EQ(r.constantBuffers.size(), 1u);
    const ShaderReflection::Variable* v = nullptr;
    // Looked up by name because the member under test is the first of its block in some cases and
    // the second in others.
    for (auto& x : r.variables)
      if (x.name == c.name) v = &x;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->offset, c.offset);
    EXPECT_EQ(v->size, c.size);
    EXPECT_EQ(v->columns, c.columns);
    EXPECT_EQ(v->rows, c.rows);
    EXPECT_EQ(v->elements, c.elements);
    EXPECT_EQ(v->type, c.type);
    // The block is padded to a multiple of 16 even when its last member ends earlier: bool and
    // uint end at 8, a lone mat3 at 44.
    EXPECT_EQ(r.constantBuffers[0].size % 16, 0u);
  }
}

TEST(ShaderWriter, BlocksSamplersAndInputsTakeTheirDeclarationOrder) {
  ShaderReflection r = Reflect(
      "layout(std140) uniform First { vec4 a; };\n"
      "uniform sampler2D gm_Tex[2], other;\n"
      "layout(std140) uniform Second { float _time; vec3 pos; } inst;\n"
      "uniform sampler2D sampler__tex;\n"
      "layout(location = 1) in vec4 in_Colour;\n"
      "layout(location = 0) in vec3 in_Position;\n"
      "layout(location = 2) in vec2 in_TextureCoord0;\n"
      "layout(location = 3) in vec2 in_TextureCoord1;\n"
      "void main() { gl_Position = vec4(in_Position, 1.0); }\n",
      true);
  ASSERT_EQ(r.constantBuffers.size(), 2u);
  EXPECT_EQ(r.constantBuffers[0].name, "First");
  EXPECT_EQ(r.constantBuffers[1].name, "Second");
  EXPECT_EQ(r.constantBuffers[1].slot, 1u);
  // _time sits at 0, pos aligns to 16 and ends at 28, and 28 rounds up to 32.
  EXPECT_EQ(r.constantBuffers[1].size, 32u);
  // One list runs through both blocks: a, _time, pos. The buffer field ties a variable to its
  // block, and the instance name inst adds no prefix.
  ASSERT_EQ(r.variables.size(), 3u);
  EXPECT_EQ(r.variables[1].name, "_time");
  EXPECT_EQ(r.variables[1].buffer, 1u);
  ASSERT_EQ(r.samplers.size(), 3u);
  EXPECT_EQ(r.samplers[0].bindPoint, 0u);  // an array takes a stage per element
  EXPECT_EQ(r.samplers[1].bindPoint, 2u);
  EXPECT_EQ(r.samplers[2].name, "sampler__tex");
  EXPECT_EQ(r.samplers[2].bindPoint, 3u);
  // Unlike blocks and samplers, inputs are sorted by location: in_Colour is declared first but has
  // location 1, so in_Position precedes it.
  ASSERT_EQ(r.inputs.size(), 4u);
  EXPECT_EQ(r.inputs[0].semantic, "POSITION");
  EXPECT_EQ(r.inputs[1].semantic, "COLOR");
  EXPECT_EQ(r.inputs[2].semantic, "TEXCOORD");
  // The digit that ends the input's name becomes the semantic index.
  EXPECT_EQ(r.inputs[2].semanticIndex, 0u);
  EXPECT_EQ(r.inputs[3].semanticIndex, 1u);
}

TEST(ShaderWriter, RefusesWhatItCannotLayOut) {
  // In order: a plain uniform outside a block, a struct member, an array size that is no literal,
  // an input without a location, and inputs whose locations do not begin at 0.
  const char* bad[] = {
      "uniform float loose;",
      "struct S { float a; }; layout(std140) uniform B { S s; };",
      "layout(std140) uniform B { float a[n]; };",
      "in vec3 in_Position;",
      "layout(location = 1) in vec3 in_Position;",
  };
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    ShaderReflection r;
    std::string error;
    EXPECT_FALSE(ReflectGlsl(std::string("#version 330 core\n") + body, true, &r, &error));
    EXPECT_FALSE(error.empty());
    // ReflectGlsl reports a refusal through its result and the error text, BuildShaderBlob by
    // throwing.
    EXPECT_THROW(gamedata::BuildShaderBlob(body, true), std::invalid_argument);
  }
}

TEST(ShaderWriter, BlobCarriesTheTaggedSourceAndItsLists) {
  const std::string src =
      "#version 330 core\nlayout(std140) uniform B { vec4 tint; };\n"
      "uniform sampler2D tex;\nlayout(location = 0) out vec4 c;\nvoid main() { c = tint; }\n";
  std::vector<uint8_t> blob = gamedata::BuildShaderBlob(src, false);
  // Offsets count bytes from the start of the blob. The offsets read from the header below are
  // themselves followed with word().
  auto word = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &blob[at], 4);
    return v;
  };
  EXPECT_EQ(word(4), 1u);   // constant buffers
  EXPECT_EQ(word(8), 1u);   // variables
  EXPECT_EQ(word(12), 1u);  // samplers
  // The shader's only stage variable is the output c, which is not listed as an input.
  EXPECT_EQ(word(20), 0u);  // inputs
  const uint32_t code = word(48), size = word(24);
  // Added in 64 bits, so a huge offset cannot wrap round and pass the check.
  ASSERT_LE(uint64_t(code) + size, blob.size());
  // The size covers the four tag bytes as well as the source, and the source keeps its version
  // line.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob[code]), size), "GL33" + src);
  // The header holds the offset of the record, and the record's first word holds the offset of its
  // name, so reaching the text takes two steps. The variable records below work the same way.
  const uint32_t cb = word(28);
  EXPECT_STREQ(reinterpret_cast<const char*>(&blob[word(cb)]), "B");
  EXPECT_EQ(word(cb + 16), 16u);
  const uint32_t var = word(32);
  EXPECT_STREQ(reinterpret_cast<const char*>(&blob[word(var)]), "tint");
  EXPECT_EQ(word(var + 20), 4u);  // columns
}

}  // namespace

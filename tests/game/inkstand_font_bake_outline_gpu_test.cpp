// Outlined fonts: the outline shader's uniforms from the size, samples and colour, the
// cells and advances grown by the size, and the blocks font baked with a red ring.
#include <cstring>
#include <string>
#include <vector>

#include "gfx/shaders.h"
#include "inkstand_font_bake_fixture.h"

namespace {

using inkstand_bake_test::BakeTest;
using inkstand_bake_test::Cell;
using inkstand_font_test::At;
using kvtest::ErrorOf;
using kvtest::Num;

class InkstandBakeOutline : public BakeTest {
 protected:
  void Outline(const char* target, const RValue& size, const RValue& colour,
               const char* source = "f_one") {
    game().Call(kvl_Script_inkstand_font_bake_outline, source, target, size, 16.0, colour, 0.0);
  }
  // The outline shader's stored values of a uniform, as 32-bit words.
  static std::vector<uint32_t> Uniform(const char* name) {
    const ShaderRecord* shader = Shader_Get(0);
    uint32_t bytes = 0;
    const uint8_t* data =
        GR_Shader_UniformData(shader->pair, GR_Shader_GetUniform(shader, name), &bytes);
    std::vector<uint32_t> words(bytes / 4);
    if (data) std::memcpy(words.data(), data, words.size() * 4);
    return words;
  }
  static std::vector<float> Floats(const char* name) {
    const std::vector<uint32_t> words = Uniform(name);
    std::vector<float> out(words.size());
    std::memcpy(out.data(), words.data(), words.size() * 4);
    return out;
  }
};

TEST_F(InkstandBakeOutline, UniformsPaddingsAndAdvancesFromTheArguments) {
  const struct {
    const char* name;
    RValue size, colour;
    int32_t sizeUniform;
    float red, green, blue;
    double width, separation;
  } cases[] = {
      {"f_red", 2.0, 255.0, 2, 1, 0, 0, 14, 13},  // red in the low byte
      {"f_white", 2.0, "c_white", 2, 1, 1, 1, 14, 13},
      {"f_fraction", 2.7, 65280.0, 2, 0, 1, 0, 15.4, 13.7},  // the integer truncated
      {"f_none", 0.0, 255.0, 0, 1, 0, 0, 10, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outline(c.name, c.size, c.colour);
    ASSERT_TRUE(game().Registered(c.name));
    EXPECT_EQ(int32_t(Uniform("u_iOutlineSize").at(0)), c.sizeUniform);
    EXPECT_EQ(Uniform("u_iOutlineSamples").at(0), 16u);
    const std::vector<float> colour = Floats("u_vOutlineColor");
    ASSERT_GE(colour.size(), 3u);
    EXPECT_FLOAT_EQ(colour[0], c.red);
    EXPECT_FLOAT_EQ(colour[1], c.green);
    EXPECT_FLOAT_EQ(colour[2], c.blue);
    const RValue g = game().GlyphOf(c.name, 33);
    EXPECT_DOUBLE_EQ(Num(At(g, 2)), c.width);
    EXPECT_DOUBLE_EQ(Num(At(g, 6)), c.separation);
    EXPECT_DOUBLE_EQ(Num(At(g, 4)), -Num(c.size));
    // No shader is left set.
    EXPECT_EQ(Num(game().Builtin("shader_current", {})), -1);
  }
  // The last call's values stay with the shader.
  EXPECT_FLOAT_EQ(Floats("u_vOutlineColor").at(0), 1);
  EXPECT_FLOAT_EQ(Floats("u_vOutlineColor").at(1), 0);
}

TEST_F(InkstandBakeOutline, AnUnknownColourNameBakesNothing) {
  game().Builtin("shader_set", {1.0});
  EXPECT_EQ(ErrorOf([&] { Outline("f_new", 2.0, "c_nothing"); }),
            "Inkstand:\nColour \"c_nothing\" not recognised\n ");
  EXPECT_FALSE(game().Registered("f_new"));
  EXPECT_EQ(Num(game().Builtin("shader_current", {})), 1);  // nothing was set or reset
  game().Builtin("shader_reset", {});
}

TEST_F(InkstandBakeOutline, AShaderSetBeforeIsNotPutBack) {
  game().Builtin("shader_set", {1.0});
  Outline("f_new", 1.0, 255.0);
  EXPECT_TRUE(game().Registered("f_new"));
  EXPECT_EQ(Num(game().Builtin("shader_current", {})), -1);
}

TEST_F(InkstandBakeOutline, TheBlocksFontGetsARedRingRoundEveryGlyph) {
  Outline("f_outlined", 2.0, 255.0, "f_blocks");
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu;
  for (const double code : {65.0, 66.0, 90.0}) {
    SCOPED_TRACE(code);
    // Each glyph 4 pixels wider and taller, moved back by the size, advancing 2 further.
    const RValue g = game().GlyphOf("f_outlined", code);
    EXPECT_DOUBLE_EQ(Num(At(g, 2)), 10);
    EXPECT_DOUBLE_EQ(Num(At(g, 3)), 14);
    EXPECT_DOUBLE_EQ(Num(At(g, 4)), -1);
    EXPECT_DOUBLE_EQ(Num(At(g, 5)), -2);
    EXPECT_DOUBLE_EQ(Num(At(g, 6)), 10);
    const Cell cell = CellOf("f_outlined", code, 2048);
    ASSERT_EQ(cell.right - cell.left, 10);
    ASSERT_EQ(cell.bottom - cell.top, 14);
    const std::vector<uint32_t> px = ReadCell(cell);
    auto at = [&](int x, int y) { return px[size_t(y) * 10 + size_t(x)]; };
    int wrong = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 8 && y >= 2 && y < 12;
        const bool band = (x >= 2 && x < 8) || (y >= 2 && y < 12);
        if (inside) {
          wrong += at(x, y) != kWhite;  // the glyph's own pixels
        } else if (band) {
          wrong += at(x, y) != kRed;  // straight out from a side, within the size
        }
      }
    EXPECT_EQ(wrong, 0) << std::hex << at(0, 2) << " " << at(2, 2);
    // The far corners lie beyond the size from the glyph.
    for (const auto& [x, y] : {std::pair{0, 0}, {9, 0}, {0, 13}, {9, 13}})
      EXPECT_EQ(at(x, y) >> 24, 0u) << x << ", " << y;
  }
}

}  // namespace

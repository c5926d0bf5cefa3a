// A started game for the shader-baked fonts: one white square on the texture page under
// several small fonts whose glyphs are all cut from it, and the steps the bake tests share:
// baking with border 2, finding a baked glyph's cell on its texture, reading the cell's
// pixels back, and sprites of one colour on textures of their own.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/surfaces.h"
#include "inkstand_draw_blocks.h"
#include "inkstand_font_fixture.h"

namespace inkstand_bake_test {

using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using kvtest::Num;

struct GlyphBox {
  int code, width, height, offset, shift;
};

// A font project file whose glyphs are all cut from the image's top-left corner.
inline std::string Project(const std::vector<GlyphBox>& glyphs) {
  std::string out = "{\"glyphs\": {";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphBox& g = glyphs[i];
    char text[200];
    std::snprintf(text, sizeof(text),
                  "%s\"g%d\": {\"character\": %d, \"x\": 0, \"y\": 0, \"w\": %d, \"h\": %d, "
                  "\"offset\": %d, \"shift\": %d}",
                  i ? ", " : "", g.code, g.code, g.width, g.height, g.offset, g.shift);
    out += text;
  }
  return out + "}}";
}

constexpr int kSquare = 32;  // the white square at the page's top left

inline FontGamePlan BakeGame() {
  FontGamePlan plan;
  plan.pageWidth = 64;
  plan.pageHeight = 64;
  plan.page.assign(size_t(plan.pageWidth) * size_t(plan.pageHeight) * 4, 0);
  for (int y = 0; y < kSquare; ++y)
    for (int x = 0; x < kSquare * 4; ++x) plan.page[size_t(y) * 64 * 4 + size_t(x)] = 255;
  const GlyphBox space{32, 4, 12, 0, 4};
  const struct {
    const char* name;
    std::vector<GlyphBox> glyphs;
  } fonts[] = {
      {"f_dense", {space, {33, 10, 20, 0, 11}, {34, 12, 5, 0, 13}, {35, 10, 30, 0, 11}}},
      {"f_one", {space, {33, 10, 20, 0, 11}}},
      {"f_twin", {space, {33, 10, 20, 0, 11}}},
      {"f_spaces", {space}},
      {"f_row", {space, {33, 12, 5, 0, 13}, {34, 11, 5, 0, 12}, {35, 10, 20, 0, 11}}},
      {"f_tight", {space, {33, 10, 20, 0, 11}, {34, 10, 20, 0, 11}, {35, 1, 1, 0, 2}}},
  };
  for (const auto& f : fonts) {
    plan.fonts.push_back({.name = f.name,
                          .entry = {.x = 0,
                                    .y = 0,
                                    .width = kSquare,
                                    .height = kSquare,
                                    .cropWidth = kSquare,
                                    .cropHeight = kSquare,
                                    .fullWidth = kSquare,
                                    .fullHeight = kSquare}});
    plan.files.push_back({std::string(f.name) + ".vx", Project(f.glyphs)});
  }
  // The drawing tests' blocks font over the same square.
  plan.fonts.push_back(plan.fonts.back());
  plan.fonts.back().name = "f_blocks";
  plan.files.push_back({"f_blocks.vx", inkstand_draw_test::BlocksProject()});
  return plan;
}

// A baked glyph's region on its texture, in pixels of the S x S texture, and its sprite.
struct Cell {
  double left = 0, top = 0, right = 0, bottom = 0;
  RValue sprite;
};

class BakeTest : public inkstand_font_test::FontGameTest {
 protected:
  void SetUp() override {
    Begin(BakeGame());
    for (const char* f : {"f_dense", "f_one", "f_twin", "f_spaces", "f_row", "f_tight", "f_blocks"})
      game().Call(kvl_Script_inkstand_font_add, f);
  }

  // The shader bake with border 2 and no smoothing; size 0 passes ten arguments.
  void Bake(const RValue& source, const RValue& target, double left, double top, double right,
            double bottom, double separation, double size = 0, double shader = 0) {
    if (size == 0)
      game().Call(kvl_Script_inkstand_font_bake_shader, source, target, shader, 2.0, left, top,
                  right, bottom, separation, 0.0);
    else
      game().Call(kvl_Script_inkstand_font_bake_shader, source, target, shader, 2.0, left, top,
                  right, bottom, separation, 0.0, size);
  }

  static void SetMember(const RValue& target, const char* name, const RValue& value) {
    kvc::Set(target, Code_Variable_Resolve(name), value);
  }
  double FontCount() {
    return Num(game().Builtin("ds_map_size", {game().GetGlobal("__inkstand_font_data")}));
  }
  double LiveSurfaces() {
    double n = 0;
    for (int i = 0; i < 64; ++i) n += Num(game().Builtin("surface_exists", {double(i)}));
    return n;
  }
  // The sprite whose frame 0 lies on the texture (-1 when none).
  RValue SpriteOfTexture(const RValue& texture) {
    for (int i = 0; i < 256; ++i) {
      if (Num(game().Builtin("sprite_exists", {double(i)})) == 0) continue;
      if (game().Builtin("sprite_get_texture", {double(i), 0.0}).ptr == texture.ptr)
        return double(i);
    }
    return -1.0;
  }
  double SpriteSizeOf(const RValue& texture) {
    return Num(game().Builtin("sprite_get_width", {SpriteOfTexture(texture)}));
  }
  Cell CellOf(const char* font, double code, double size) {
    const RValue g = game().GlyphOf(font, code);
    Cell cell;
    if (g.Kind() != KIND_ARRAY) {
      ADD_FAILURE() << "no glyph " << code << " in " << font;
      return cell;
    }
    cell.sprite = SpriteOfTexture(At(g, 7));
    const RValue uvs = game().Builtin("sprite_get_uvs", {cell.sprite, 0.0});
    auto x = [&](double u) {
      return std::round((u - Num(At(uvs, 0))) / (Num(At(uvs, 2)) - Num(At(uvs, 0))) * size);
    };
    auto y = [&](double v) {
      return std::round((v - Num(At(uvs, 1))) / (Num(At(uvs, 3)) - Num(At(uvs, 1))) * size);
    };
    cell.left = x(Num(At(g, 8)));
    cell.top = y(Num(At(g, 9)));
    cell.right = x(Num(At(g, 10)));
    cell.bottom = y(Num(At(g, 11)));
    return cell;
  }
  // The pixels (ABGR words, row by row) of a box of a sprite's frame 0, copied unblended.
  std::vector<uint32_t> ReadBox(const RValue& sprite, int left, int top, int width, int height) {
    FontGame& g = game();
    const RValue surface = g.Builtin("surface_create", {width, height});
    g.Builtin("surface_set_target", {surface});
    g.Builtin("draw_clear_alpha", {0, 0});
    g.Builtin("gpu_set_blendenable", {0.0});
    g.Builtin("draw_sprite_part", {sprite, 0, left, top, width, height, 0, 0});
    g.Builtin("gpu_set_blendenable", {1.0});
    g.Builtin("surface_reset_target", {});
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(uint32_t(Num(g.Builtin("surface_getpixel_ext", {surface, x, y}))));
    g.Builtin("surface_free", {surface});
    return pixels;
  }
  std::vector<uint32_t> ReadCell(const Cell& c) {
    return ReadBox(c.sprite, int(c.left), int(c.top), int(c.right - c.left), int(c.bottom - c.top));
  }
  // A sprite of one colour (opaque), on a texture of its own.
  RValue SolidSprite(int width, int height, double colour) {
    FontGame& g = game();
    const RValue surface = g.Builtin("surface_create", {width, height});
    g.Builtin("surface_set_target", {surface});
    g.Builtin("draw_clear_alpha", {colour, 1});
    g.Builtin("surface_reset_target", {});
    const RValue sprite =
        g.Builtin("sprite_create_from_surface", {surface, 0, 0, width, height, 0, 0, 0, 0});
    g.Builtin("surface_free", {surface});
    return sprite;
  }
  // The outline shader with size and samples 0, which draws every glyph as it is.
  void PassThroughShader() {
    FontGame& g = game();
    g.Builtin("shader_set", {0.0});
    for (const char* uniform : {"u_iOutlineSize", "u_iOutlineSamples"})
      g.Builtin("shader_set_uniform_i", {g.Builtin("shader_get_uniform", {0.0, uniform}), 0.0});
    g.Builtin("shader_reset", {});
  }
};

}  // namespace inkstand_bake_test

// Baking a font through a shader: the glyphs of a registered font are packed with padding
// onto one square texture, drawn there, filtered through the caller's shader into a second
// texture, and that result becomes the glyph texture of a new font registered under the
// new name.
#include <cstdint>
#include <vector>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"
#include "gfx/shaders.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_buffers.h"
#include "sprite/surface_builtins.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_bake_shader(CInstance* self, CInstance*, RValue& result, int,
                                                   RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_bake_shader", self, result);
  frame.Line(14);
  kvc::BindFunction(self, global::inkstand_font_bake_shader, kvl_Script_inkstand_font_bake_shader);
  return result;
}

namespace {

const char* const kNotAString =
    "Fonts should be specified using their name as a string.\n(Input was an invalid datatype)";
constexpr double kWhite = 16777215;  // c_white
constexpr double kTriangleList = 4;  // pr_trianglelist
constexpr double kDefaultTextureSize = 2048;

// The call's arguments, as the script names them.
struct Bake {
  const kvc::Self& me;
  RValue source, target, shader, border, left, top, right, bottom, separation, smooth;
  RValue size;  // the square texture's width and height
};

// One packed glyph: its cell (last column and row inclusive) and its glyph list index.
struct Placement {
  RValue left, top, right, bottom;
  RValue glyph;
};

// A glyph's cell, glyph and padding and border together.
RValue CellWidth(const Bake& b, const RValue& glyph) {
  return ElementOf(glyph, kGlyphWidth) + b.border + b.left + b.right;
}
RValue CellHeight(const Bake& b, const RValue& glyph) {
  return ElementOf(glyph, kGlyphHeight) + b.border + b.top + b.bottom;
}

// A cell at (left, top) lies inside the texture and clear of every placement; the
// placements are tested in list order up to the first overlap.
bool Fits(const Bake& b, const std::vector<Placement>& placed, const Placement& c) {
  if (!Less(c.right, b.size) || !Less(c.bottom, b.size)) return false;
  for (const Placement& q : placed) {
    const bool apart = Less(q.right, c.left) || Less(c.right, q.left) || Less(q.bottom, c.top) ||
                       Less(c.bottom, q.top);
    if (!apart) return false;
  }
  return true;
}

Placement At(const RValue& left, const RValue& top, const RValue& w, const RValue& h,
             const RValue& glyph) {
  return {left, top, left + w - 1, top + h - 1, glyph};
}

// The glyph list: a new array of the glyph map's values in the map's order, or the glyph
// array itself.
RValue GlyphList(const Bake& b, const kvc::Value& font, bool* fromMap) {
  const kvc::Value map = font[member::glyphs_map];
  *fromMap = map != kvc::Undefined();
  if (!*fromMap) return font[member::glyphs_array];
  const RValue count = b.me(fn::ds_map_size, map);
  const RValue list = b.me(fn::array_create, count);
  RValue key = b.me(fn::ds_map_find_first, map);
  for (int64_t i = 0, n = int64_t(RValue_ToReal(&count)); i < n; ++i) {
    StoreElement(list, int32_t(i), b.me(fn::ds_map_find_value, map, key));
    key = b.me(fn::ds_map_find_next, map, key);
  }
  return list;
}

// Orders the glyphs, widest cell first, and packs them: to the right of a placement, else
// below one. False when a glyph found no place (or there was none to place); the queue is
// destroyed on every way out.
bool Pack(const Bake& b, const RValue& list, std::vector<Placement>* placed) {
  const RValue queue = b.me(fn::ds_priority_create);
  bool found = false;
  try {
    const RValue length = b.me(fn::array_length, list);
    for (int64_t i = 0, n = int64_t(RValue_ToReal(&length)); i < n; ++i) {
      const RValue glyph = ElementOf(list, int32_t(i));
      if (kvc::Equal(glyph, kvc::Undefined())) continue;
      if (kvc::Equal(ElementOf(glyph, kGlyphCharacter), " ")) continue;  // spaces get no cell
      b.me(fn::ds_priority_add, queue, double(i),
           CellWidth(b, glyph) * b.size + CellHeight(b, glyph));
    }
    while (!b.me(fn::ds_priority_empty, queue)) {
      const RValue index = b.me(fn::ds_priority_delete_max, queue);
      const RValue glyph = ElementOf(list, RValue_ToInt32(&index));
      const RValue w = CellWidth(b, glyph), h = CellHeight(b, glyph);
      found = false;
      Placement taken;
      if (placed->empty()) {
        // The first glyph goes into the corner, and must fit there like any other.
        taken = At(b.border, b.border, w, h, index);
        found = Fits(b, *placed, taken);
      } else {
        for (const Placement& p : *placed) {
          taken = At(p.right + 1, p.top, w, h, index);
          if ((found = Fits(b, *placed, taken))) break;
        }
        if (!found)
          for (const Placement& p : *placed) {
            taken = At(p.left, p.bottom + 1, w, h, index);
            if ((found = Fits(b, *placed, taken))) break;
          }
      }
      if (!found) break;
      placed->push_back(taken);
    }
  } catch (...) {
    b.me(fn::ds_priority_destroy, queue);
    throw;
  }
  b.me(fn::ds_priority_destroy, queue);
  return found;
}

// A run of placements, in list order, whose glyphs share one source texture: its quads go
// out in one vertex buffer and one draw.
struct Run {
  RValue texture;
  RValue buffer;
};

int32_t Whole(const RValue& v) {
  return int32_t(RValue_ToInt64(&v));
}

void WriteVertex(int32_t buffer, const RValue& x, const RValue& y, const RValue& u,
                 const RValue& v) {
  VertexBuffer_WritePosition(buffer, float(RValue_ToReal(&x)), float(RValue_ToReal(&y)));
  VertexBuffer_WriteColour(buffer, uint32_t(kWhite), 1.0f);
  VertexBuffer_WriteTexcoord(buffer, float(RValue_ToReal(&u)), float(RValue_ToReal(&v)));
}

// The drawing's resources and the state it changes, so that a failure part way leaves no
// surface on the target stack, no shader set, the filtering and blending as a finished bake
// leaves them, and nothing made on the way behind.
class Drawing {
 public:
  explicit Drawing(const Bake& b) : b_(b) {}
  ~Drawing() {
    if (!finished_) Unwind();
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Steps 1 to 8 of the drawing; the result is the new sprite.
  RValue Draw(const RValue& list, const std::vector<Placement>& placed) {
    const RValue format = b_.me.Global(global::__inkstand_passthrough_vertex_format);
    for (const Placement& p : placed) {
      const RValue g = ElementOf(list, RValue_ToInt32(&p.glyph));
      const RValue texture = ElementOf(g, kGlyphTexture);
      if (runs_.empty() || !kvc::Equal(runs_.back().texture, texture)) {
        if (!runs_.empty()) VertexBuffer_End(Whole(runs_.back().buffer));
        runs_.push_back({texture, b_.me(fn::vertex_create_buffer)});
        VertexBuffer_Begin(Whole(runs_.back().buffer), Whole(format));
      }
      const int32_t vb = Whole(runs_.back().buffer);
      const RValue x0 = p.left + b_.left, y0 = p.top + b_.top;
      const RValue x1 = x0 + ElementOf(g, kGlyphWidth), y1 = y0 + ElementOf(g, kGlyphHeight);
      const RValue u0 = ElementOf(g, kGlyphTexLeft), v0 = ElementOf(g, kGlyphTexTop);
      const RValue u1 = ElementOf(g, kGlyphTexRight), v1 = ElementOf(g, kGlyphTexBottom);
      WriteVertex(vb, x0, y0, u0, v0);
      WriteVertex(vb, x1, y0, u1, v0);
      WriteVertex(vb, x0, y1, u0, v1);
      WriteVertex(vb, x1, y0, u1, v0);
      WriteVertex(vb, x1, y1, u1, v1);
      WriteVertex(vb, x0, y1, u0, v1);
    }
    VertexBuffer_End(Whole(runs_.back().buffer));

    glyphSurface_ = b_.me(fn::surface_create, b_.size, b_.size);
    resultSurface_ = b_.me(fn::surface_create, b_.size, b_.size);

    // The glyph pass: with blending off the source texels, alpha included, land unchanged.
    Target(glyphSurface_);
    b_.me(fn::draw_clear_alpha, kWhite, 0.0);
    Blend(false);
    for (const Run& run : runs_) b_.me(fn::vertex_submit, run.buffer, kTriangleList, run.texture);
    Blend(true);
    Untarget();

    // The shader pass.
    const RValue glyphTexture = b_.me(fn::surface_get_texture, glyphSurface_);
    Target(resultSurface_);
    b_.me(fn::draw_clear_alpha, kWhite, 0.0);
    filter_ = b_.me(fn::gpu_get_tex_filter);
    filterChanged_ = true;
    b_.me(fn::gpu_set_tex_filter, b_.smooth);
    Blend(false);
    shaderSet_ = true;
    Shader_Set(Whole(b_.shader));
    RValue texel[3] = {b_.me(fn::shader_get_uniform, b_.shader, "u_vTexel"),
                       b_.me(fn::texture_get_texel_width, glyphTexture),
                       b_.me(fn::texture_get_texel_height, glyphTexture)};
    Shader_SetUniformF(3, texel);
    b_.me(fn::draw_surface, glyphSurface_, 0.0, 0.0);
    Shader_Reset();
    shaderSet_ = false;
    b_.me(fn::gpu_set_tex_filter, filter_);
    filterChanged_ = false;
    Blend(true);
    Untarget();

    const RValue sprite = b_.me(fn::sprite_create_from_surface, resultSurface_, 0.0, 0.0, b_.size,
                                b_.size, 0.0, 0.0, 0.0, 0.0);
    FreeAll();
    finished_ = true;
    return sprite;
  }

 private:
  void Target(const RValue& surface) {
    Graphics_SurfaceSetTarget(Whole(surface));
    targeted_ = true;
  }
  void Untarget() {
    targeted_ = false;
    Surface_PopTarget();
  }
  void Blend(bool on) {
    b_.me(fn::gpu_set_blendenable, on);
    blendOff_ = !on;
  }
  void FreeAll() {
    for (RValue* s : {&glyphSurface_, &resultSurface_})
      if (s->Kind() != KIND_UNDEFINED) {
        const RValue surface = *s;
        *s = RValue();
        b_.me(fn::surface_free, surface);
      }
    for (Run& run : runs_)
      if (run.buffer.Kind() != KIND_UNDEFINED) {
        const RValue buffer = run.buffer;
        run.buffer = RValue();
        b_.me(fn::vertex_delete_buffer, buffer);
      }
  }
  // Called while an error leaves the drawing: each step on its own, any error of its own
  // dropped, so that the first error reaches the caller.
  void Unwind() noexcept {
    auto step = [](auto&& body) {
      try {
        body();
      } catch (...) {
      }
    };
    if (shaderSet_) step([] { Shader_Reset(); });
    if (filterChanged_) step([&] { b_.me(fn::gpu_set_tex_filter, filter_); });
    if (blendOff_) step([&] { b_.me(fn::gpu_set_blendenable, true); });
    if (targeted_) step([] { Surface_PopTarget(); });
    step([&] { FreeAll(); });
  }

  const Bake& b_;
  std::vector<Run> runs_;
  RValue glyphSurface_, resultSurface_, filter_;
  bool targeted_ = false, blendOff_ = false, filterChanged_ = false, shaderSet_ = false;
  bool finished_ = false;
};

// A copy of the source's space glyph: every value, texture and coordinates included.
RValue SpaceCopy(const Bake& b, const RValue& space) {
  const RValue copy = b.me(fn::array_create, double(kGlyphElements));
  b.me(fn::array_copy, copy, 0.0, space, 0.0, double(kGlyphElements));
  return copy;
}

// Builds and registers the new font: the source's settings, a glyph container of the
// source's kind holding the space's copy and one baked glyph per placement.
void BuildFont(const Bake& b, kvc::Frame& frame, const kvc::Value& font, const RValue& list,
               bool fromMap, const std::vector<Placement>& placed, const RValue& sprite) {
  const RValue texture = b.me(fn::sprite_get_texture, sprite, 0.0);
  const RValue uvs = b.me(fn::sprite_get_uvs, sprite, 0.0);

  frame.Line(190);
  const kvc::Value record =
      Construct(b.me.Instance(), b.me.OtherInstance(), global::__inkstand_class_font,
                kvl_Script___inkstand_class_font, b.target, "runtime");
  CallMember(b.me.Instance(), b.me.OtherInstance(), font, member::copy_to, record);
  for (const kvc::Var* field :
       {&member::path, &member::glyphs_array, &member::glyphs_map, &member::style_regular,
        &member::style_bold, &member::style_italic, &member::style_bold_italic})
    record[*field] = kvc::Undefined();

  frame.Line(201);
  RValue container, low;
  if (fromMap) {
    container = b.me(fn::ds_map_create);
    record[member::glyphs_map] = container;
    const RValue space = b.me(fn::ds_map_find_value, font[member::glyphs_map], 32.0);
    b.me(fn::ds_map_set, container, 32.0, SpaceCopy(b, space));
  } else {
    low = record[member::glyph_min];
    const RValue high = record[member::glyph_max];
    container = b.me(fn::array_create, high - low + 1, kvc::Undefined());
    record[member::glyphs_array] = container;
    const RValue at = RValue(32.0) - low;
    const int32_t index = RValue_ToInt32(&at);
    StoreElement(container, index, SpaceCopy(b, ElementOf(list, index)));
  }

  frame.Line(222);
  const RValue uLeft = ElementOf(uvs, 0), vTop = ElementOf(uvs, 1);
  const RValue uRight = ElementOf(uvs, 2), vBottom = ElementOf(uvs, 3);
  for (const Placement& p : placed) {
    const RValue g = ElementOf(list, RValue_ToInt32(&p.glyph));
    const RValue glyph = b.me(fn::array_create, double(kGlyphElements), 0.0);
    const RValue width = ElementOf(g, kGlyphWidth) + b.left + b.right;
    const RValue height = ElementOf(g, kGlyphHeight) + b.top + b.bottom;
    const RValue values[kGlyphElements] = {
        ElementOf(g, kGlyphCharacter),
        ElementOf(g, kGlyphCode),
        width,
        height,
        ElementOf(g, kGlyphXOffset) - b.left,
        ElementOf(g, kGlyphYOffset) - b.top,
        ElementOf(g, kGlyphSeparation) + b.separation,
        texture,
        b.me(fn::lerp, uLeft, uRight, p.left / b.size),
        b.me(fn::lerp, vTop, vBottom, p.top / b.size),
        b.me(fn::lerp, uLeft, uRight, (p.left + width) / b.size),
        b.me(fn::lerp, vTop, vBottom, (p.top + height) / b.size)};
    for (int32_t e = 0; e < kGlyphElements; ++e) StoreElement(glyph, e, values[e]);
    const RValue code = ElementOf(g, kGlyphCode);
    if (fromMap) {
      b.me(fn::ds_map_set, container, code, glyph);
    } else {
      const RValue at = code - low;
      StoreElement(container, RValue_ToInt32(&at), glyph);
    }
  }
}

}  // namespace

// function inkstand_font_bake_shader(_source_font_name, _new_font_name, _shader,
//                                    _emptyBorderSize, _leftPad, _topPad, _rightPad,
//                                    _bottomPad, _separationDelta, _smooth, _surface_size)
// {
//     if (!is_string(_source_font_name)) { __inkstand_error("Fonts should be ..."); return
//     undefined; }
//     ...
//     var _queue = ds_priority_create();
//     ...
//     var _sprite = sprite_create_from_surface(_shader_surface, 0, 0, _surface_size, ...);
//     var _new_font_data = new __inkstand_class_font(_new_font_name, "runtime");
//     _font_data.copy_to(_new_font_data);
//     ...
// }
RValue& kvl_Script_inkstand_font_bake_shader(CInstance* self, CInstance* other, RValue& result,
                                             int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_bake_shader", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_bake_shader_CodeId.id);
  frame.Line(16);
  Bake b{me,
         kvc::Arg(argc, args, 0),
         kvc::Arg(argc, args, 1),
         kvc::Arg(argc, args, 2),
         kvc::Arg(argc, args, 3),
         kvc::Arg(argc, args, 4),
         kvc::Arg(argc, args, 5),
         kvc::Arg(argc, args, 6),
         kvc::Arg(argc, args, 7),
         kvc::Arg(argc, args, 8),
         kvc::Arg(argc, args, 9),
         argc > 10 ? *args[10] : RValue(kDefaultTextureSize)};

  frame.Line(20);
  if (!me(fn::is_string, b.source) || !me(fn::is_string, b.target)) {
    me.Script(kvl_Script___inkstand_error, kNotAString);
    return result;
  }
  frame.Line(32);
  if (kvc::Equal(b.source, b.target)) {
    me.Script(kvl_Script___inkstand_error, "Source font and new font cannot share the same name");
    return result;
  }
  frame.Line(38);
  const kvc::Value font =
      me(fn::ds_map_find_value, me.Global(global::__inkstand_font_data), b.source);
  if (!me(fn::is_struct, font)) {
    me.Script(kvl_Script___inkstand_error, "Source font \"", b.source, "\" not found\n\"", b.target,
              "\" will not be available");
    return result;
  }
  frame.Line(45);
  const kvc::Value type = font[member::type];
  if (type == "msdf" || type == "runtime msdf") {
    me.Script(kvl_Script___inkstand_error, "Source font cannot be an MSDF font");
    return result;
  }

  frame.Line(53);
  bool fromMap = false;
  const RValue list = GlyphList(b, font, &fromMap);
  frame.Line(80);
  std::vector<Placement> placed;
  if (!Pack(b, list, &placed)) {
    frame.Line(150);
    me.Script(kvl_Script___inkstand_error, "No space left on ", b.size, "x", b.size,
              " texture page\nPlease increase the size of the texture page");
    return result;
  }

  frame.Line(156);
  RValue sprite;
  {
    Drawing drawing(b);
    sprite = drawing.Draw(list, placed);
  }
  BuildFont(b, frame, font, list, fromMap, placed, sprite);
  return result;
}

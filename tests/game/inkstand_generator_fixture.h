// A started library with fonts made in the test, elements over them, models built from
// them and the laid-out vertices read back: what the model generator's and the model's
// tests share.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "game/inkstand/inkstand_generator.h"
#include "inkstand_test_util.h"
#include "vm/function_registry.h"

namespace inkstand_test {

// One glyph of a test font; u0 of its quad is its code, so that read-back vertices tell
// which record was laid.
struct TestGlyph {
  int code;
  double width, height, xOffset, yOffset, separation;
  double texture = 1;
};

// One read-back text vertex.
struct Vertex {
  float x, y, packed, centreDx, spriteData, effects;
  uint8_t colour[4];
  float u, v, scale, centreDy;
};

inline void UnitTexel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 1.0;
}

class InkstandGeneratorTest : public InkstandCoreTest {
 protected:
  void SetUp() override {
    InkstandCoreTest::SetUp();
    // Test textures are plain numbers: every texel is 1 wide and high.
    for (const char* name : {"texture_get_texel_width", "texture_get_texel_height"}) {
      int index = -1;
      if (Code_Function_Find(name, &index) && index >= 0 && index < kFunctionIndexScriptBase)
        Function_Replace(name, UnitTexel);
      else
        Function_Add(name, UnitTexel, -1);
    }
    kvc::BindNames();
  }

  RValue Glyph(const TestGlyph& g) {
    const std::string ch = g.code < 128 ? std::string(1, char(g.code)) : std::string("?");
    return Array({RValue(ch.c_str()), g.code, g.width, g.height, g.xOffset, g.yOffset, g.separation,
                  g.texture, double(g.code), 0, g.code + 0.5, 1});
  }

  // A font under `name` with a space 5 wide whose height, 15 unless given, is the font's
  // line height. Dense fonts keep an array over [lo, hi] (codes without a glyph hold
  // undefined), the others a map.
  RValue MakeFont(const char* name, std::vector<TestGlyph> glyphs, bool dense = false,
                  double spaceHeight = 15, int lo = 32, int hi = 126) {
    glyphs.insert(glyphs.begin(), TestGlyph{32, 5, spaceHeight, 0, 0, 5});
    const RValue font = NewFont(name, "test");
    if (dense) {
      RValue array = Builtin("array_create", {double(hi - lo + 1), RValue()});
      for (const TestGlyph& g : glyphs)
        if (g.code >= lo && g.code <= hi)
          Builtin("array_set", {array, double(g.code - lo), Glyph(g)});
      SetMember(font, "glyphs_array", array);
      SetMember(font, "glyph_min", lo);
      SetMember(font, "glyph_max", hi);
    } else {
      const RValue map = Builtin("ds_map_create", {});
      for (const TestGlyph& g : glyphs) Builtin("ds_map_set", {map, g.code, Glyph(g)});
      SetMember(font, "glyphs_map", map);
    }
    return font;
  }

  // The usual test font: "a" to "z" 10 wide and 20 high at offsets (1, 2), advance 11,
  // and "?" the same; all on texture 1.
  void MakeLetters(const char* name = "test", bool dense = false) {
    std::vector<TestGlyph> glyphs;
    for (int c = 'a'; c <= 'z'; ++c) glyphs.push_back({c, 10, 20, 1, 2, 11});
    glyphs.push_back({'?', 10, 20, 1, 2, 11});
    MakeFont(name, glyphs, dense);
  }

  RValue Element(const char* text, const char* font = "test") {
    const std::string id = "e" + std::to_string(next_++);
    const RValue element = game.Call(kvl_Script_inkstand, text, id.c_str());
    // The library's default template wraps at 160; the tests wrap only where they say.
    SetMember(element, "starting_font", font);
    SetMember(element, "wrap_max_width", -1);
    return element;
  }

  RValue Build(const RValue& element) {
    const std::string name = "m" + std::to_string(next_++);
    return New("__inkstand_class_model", {element, name.c_str()});
  }

  // A model whose layout state has been reset, to run the generator's phases on.
  RValue EmptyModel() { return Build(Element("")); }
  RValue NewModel() {
    const RValue model = EmptyModel();
    Call(model, "reset");
    return model;
  }

  // Runs set-up and the main loop of a generation on `model`, stopping before the end of
  // the text.
  std::unique_ptr<inkstand::GeneratorState> LayOut(const RValue& model, const RValue& element) {
    Call(model, "reset");
    auto s = std::make_unique<inkstand::GeneratorState>();
    EXPECT_TRUE(inkstand::SetUpGeneration(*s, AsInstance(model.obj), game.Global(), element));
    inkstand::LayOutText(*s);
    return s;
  }

  static int Length(const RValue& array) {
    return array.Kind() == KIND_ARRAY ? Array_Length(array.arr) : -1;
  }
  static RValue At(const RValue& array, int i) { return *Array_Entry(array.arr, i); }
  static double Num(const RValue& v) { return RValue_ToReal(&v); }

  static std::vector<Vertex> VerticesOf(const IBuffer* b, int32_t end = -1) {
    std::vector<Vertex> out;
    if (!b) return out;
    if (end < 0) end = b->cursor;
    for (int32_t at = 0; at + 44 <= end; at += 44) {
      Vertex v;
      std::memcpy(&v, b->data + at, 44);
      out.push_back(v);
    }
    return out;
  }
  // The raw vertices of a record still being written.
  static std::vector<Vertex> RawVertices(const RValue& record) {
    const RValue buffer = Member(record, "buffer");
    return VerticesOf(Buffer_Get(RValue_ToInt32(&buffer)));
  }
  // The vertices of a record's built vertex buffer.
  std::vector<Vertex> BuiltVertices(const RValue& record) {
    const RValue vb = Member(record, "vertex_buffer");
    if (vb.Kind() == KIND_UNDEFINED) return {};
    const RValue back = Builtin("buffer_create_from_vertex_buffer", {vb, 1, 1});
    std::vector<Vertex> out = VerticesOf(Buffer_Get(RValue_ToInt32(&back)),
                                         int32_t(Num(Builtin("buffer_get_size", {back}))));
    Builtin("buffer_delete", {back});
    return out;
  }
  RValue Page(const RValue& model, int i) { return At(Member(model, "pages_array"), i); }
  RValue Record(const RValue& page, int i) { return At(Member(page, "vertex_buffer_array"), i); }
  RValue Line(const RValue& page, int i) { return At(Member(page, "lines_array"), i); }

  // The first vertex of every quad of a model, page by page and record by record.
  std::vector<Vertex> Quads(const RValue& model) {
    std::vector<Vertex> out;
    const RValue pages = Member(model, "pages_array");
    for (int p = 0; p < Length(pages); ++p) {
      const RValue records = Member(At(pages, p), "vertex_buffer_array");
      for (int r = 0; r < Length(records); ++r) {
        const std::vector<Vertex> all = BuiltVertices(At(records, r));
        for (size_t i = 0; i < all.size(); i += 6) out.push_back(all[i]);
      }
    }
    return out;
  }
  // The codes of the laid glyphs in vertex order.
  std::vector<int> Codes(const RValue& model) {
    std::vector<int> out;
    for (const Vertex& v : Quads(model)) out.push_back(int(v.u));
    return out;
  }

  int next_ = 0;
};

}  // namespace inkstand_test

// The markup tests' fixture: the library started with a "blocks" font of known metrics,
// models laid out from a text and element settings, and the vertices read back from the
// vertex buffers the generator builds. Drawing needs no device here: building a vertex
// buffer keeps a copy of its bytes, and the sprite and surface queries answer from small
// tables of the test's own.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "inkstand_test_util.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"
#include "vm/object_base.h"
#include "vm/structs.h"

namespace markup_test {

// The blocks font: every printable glyph 6 × 10 at offset (1, 0) with advance 8; a space
// advances 4 and asks for a line 12 high.
constexpr double kBlocksTexture = 7;
constexpr double kGlyphWidth = 6, kGlyphHeight = 10, kGlyphAdvance = 8;
constexpr double kSpaceAdvance = 4, kLineHeight = 12;

struct Vertex {
  float x, y, packed, centre_dx, sprite_data, effects;
  uint32_t colour;
  float u, v, scale, centre_dy;
};
static_assert(sizeof(Vertex) == 44);

struct Quad {
  double texture;  // the record's texture value
  Vertex v[6];
  double Left() const { return v[2].x; }
  double Top() const { return v[5].y; }
  double Right() const { return v[1].x; }
  double Bottom() const { return v[1].y; }
};

// A sprite of the test's table: frames trimmed alike; texture values 1000 + 100 × index +
// frame.
struct FakeSprite {
  std::string name;
  double width, height;
  int frames;
  double trimLeft = 0, trimTop = 0, trimWidth = -1, trimHeight = -1;  // -1: untrimmed
};
struct FakeSurface {
  double id, width, height, texture;
};

inline std::vector<FakeSprite> g_sprites;
inline std::vector<std::string> g_sounds;
inline std::vector<FakeSurface> g_surfaces;
inline std::map<int, std::vector<uint8_t>> g_built;
inline int g_nextVertexBuffer = 0;
inline TBuiltinRoutine g_realAssetType = nullptr, g_realAssetIndex = nullptr;
// The runner's routines that the stand-ins replaced, to be put back.
inline std::vector<std::pair<std::string, TBuiltinRoutine>> g_replaced;

inline int SpriteIndex(const char* name) {
  for (size_t i = 0; i < g_sprites.size(); ++i)
    if (g_sprites[i].name == name) return int(i);
  return -1;
}
inline int SoundIndex(const char* name) {
  for (size_t i = 0; i < g_sounds.size(); ++i)
    if (g_sounds[i] == name) return int(i);
  return -1;
}
inline const FakeSurface* SurfaceOf(double id) {
  for (const FakeSurface& s : g_surfaces)
    if (s.id == id) return &s;
  return nullptr;
}
inline int Frame(const FakeSprite& s, const RValue& frame) {
  const int f = int(RValue_ToInt32(&frame)) % s.frames;
  return f < 0 ? f + s.frames : f;
}

inline void AssetType(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a) {
  const char* name = RValue_GetStringOrEmpty(&a[0]);
  if (SpriteIndex(name) >= 0)
    r = 1;
  else if (SoundIndex(name) >= 0)
    r = 2;
  else
    g_realAssetType(r, self, other, argc, a);
}
inline void AssetIndex(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a) {
  const char* name = RValue_GetStringOrEmpty(&a[0]);
  if (SpriteIndex(name) >= 0)
    r = SpriteIndex(name);
  else if (SoundIndex(name) >= 0)
    r = SoundIndex(name);
  else
    g_realAssetIndex(r, self, other, argc, a);
}
inline const FakeSprite& SpriteArg(const RValue* a) {
  return g_sprites.at(size_t(a[0].val));
}
inline void SpriteWidth(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = SpriteArg(a).width;
}
inline void SpriteHeight(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = SpriteArg(a).height;
}
inline void SpriteNumber(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = SpriteArg(a).frames;
}
inline void SpriteTexture(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 1000 + 100 * a[0].val + Frame(SpriteArg(a), a[1]);
}
inline void SpriteUvs(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const FakeSprite& s = SpriteArg(a);
  const double w = s.trimWidth < 0 ? s.width : s.trimWidth;
  const double h = s.trimHeight < 0 ? s.height : s.trimHeight;
  const int f = Frame(s, a[1]);
  // Frame f's image sits in column f of a page 1024 wide and 256 high.
  r = kvtest::CallBuiltin("@@NewKVLArray@@",
                          {64.0 * f / 1024, 0, (64.0 * f + w) / 1024, h / 256, s.trimLeft,
                           s.trimTop, w / s.width, h / s.height},
                          self, other);
}
inline void SurfaceWidth(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const FakeSurface* s = SurfaceOf(a[0].val);
  r = s ? s->width : -1;
}
inline void SurfaceHeight(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const FakeSurface* s = SurfaceOf(a[0].val);
  r = s ? s->height : -1;
}
inline void SurfaceTexture(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const FakeSurface* s = SurfaceOf(a[0].val);
  r = s ? s->texture : -1;
}
// vertex_create_buffer_from_buffer_ext(buffer, format, offset, count): a copy of the bytes.
inline void BuildVertexBuffer(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  IBuffer* b = Buffer_Get(RValue_ToInt32(&a[0]));
  const int32_t offset = RValue_ToInt32(&a[2]), count = RValue_ToInt32(&a[3]);
  std::vector<uint8_t> bytes;
  if (b && count > 0) bytes.assign(b->data + offset, b->data + offset + count * 44);
  const int id = g_nextVertexBuffer++;
  g_built[id] = std::move(bytes);
  r = id;
}
inline void Nothing(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = RValue();
}

// Puts the stand-ins above in place of the runner's built-ins and binds the names again;
// RestoreBuiltins puts the runner's own back.
void InstallStandIns();
inline void RestoreBuiltins() {
  for (const auto& [name, routine] : g_replaced) Function_Replace(name.c_str(), routine);
  g_replaced.clear();
}
// A font record of the blocks metrics under `name`, in the library's registry. With
// `dense` the glyphs are in an array indexed from the space, else in a map.
RValue AddBlocksFont(const char* name, double texture = kBlocksTexture, bool dense = false);
inline RValue Call(const char* builtin, std::vector<RValue> args) {
  return kvtest::CallBuiltin(builtin, std::move(args), kvc::Global(), kvc::Global());
}
inline RValue GlyphRecord(int code, double w, double h, double xo, double yo, double sep,
                          double texture) {
  const std::string c(1, char(code));
  return Call("@@NewKVLArray@@", {RValue(c.c_str()), code, w, h, xo, yo, sep, texture, 0, 0, 1, 1});
}

class MarkupTest : public inkstand_test::InkstandCoreTest {
 protected:
  void SetUp() override;
  void TearDown() override {
    RestoreBuiltins();
    g_sprites.clear();
    g_sounds.clear();
    g_surfaces.clear();
    g_built.clear();
  }

  RValue AddBlocksFont(const char* name, double texture = kBlocksTexture) {
    return markup_test::AddBlocksFont(name, texture);
  }
  RValue Glyph(int code, double w, double h, double xo, double yo, double sep, double texture) {
    return GlyphRecord(code, w, h, xo, yo, sep, texture);
  }

  // A model of `text` laid out in the blocks font, after `configure` changed the element.
  RValue Lay(const std::string& text,
             const std::function<void(const RValue& element)>& configure = nullptr);

  static RValue Page(const RValue& model, int page = 0) {
    RValue pages = Member(model, "pages_array");
    return *pages[page];
  }
  static RValue Line(const RValue& model, int line, int page = 0) {
    RValue lines = Member(Page(model, page), "lines_array");
    return *lines[line];
  }
  static double Num(const RValue& target, const char* field) {
    const RValue v = Member(target, field);
    return RValue_ToReal(&v);
  }
  static int Count(const RValue& array) {
    return array.Kind() == KIND_ARRAY ? Array_Length(array.arr) : -1;
  }
  // The message of the fatal error that laying `text` out ends in ("" when none).
  std::string LayError(const std::string& text,
                       const std::function<void(const RValue& element)>& configure = nullptr) {
    try {
      Lay(text, configure);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Every quad of a page in character order.
  static std::vector<Quad> Quads(const RValue& model, int page = 0);
  // The events as "position name data..." strings.
  std::vector<std::string> Events(const RValue& model);
  // Debug lines written since the last call.
  std::vector<std::string> TakeLines() {
    std::vector<std::string> lines = game.Lines();
    game.ClearLines();
    return lines;
  }
  int models_ = 0;
};

inline void InstallStandIns() {
  g_built.clear();
  // The real look-ups answer for every name the tables do not hold (the registry of
  // built-ins outlives one test's game, so a stand-in may already be in place).
  int index = -1;
  Code_Function_Find("asset_get_type", &index);
  if (Code_Function_GetRecord(index)->routine != AssetType)
    g_realAssetType = Code_Function_GetRecord(index)->routine;
  Code_Function_Find("asset_get_index", &index);
  if (Code_Function_GetRecord(index)->routine != AssetIndex)
    g_realAssetIndex = Code_Function_GetRecord(index)->routine;
  const struct {
    const char* name;
    TBuiltinRoutine routine;
  } standIns[] = {
      {"asset_get_type", AssetType},
      {"asset_get_index", AssetIndex},
      {"sprite_get_width", SpriteWidth},
      {"sprite_get_height", SpriteHeight},
      {"sprite_get_number", SpriteNumber},
      {"sprite_get_texture", SpriteTexture},
      {"sprite_get_uvs", SpriteUvs},
      {"surface_get_width", SurfaceWidth},
      {"surface_get_height", SurfaceHeight},
      {"surface_get_texture", SurfaceTexture},
      {"vertex_create_buffer_from_buffer_ext", BuildVertexBuffer},
      {"vertex_freeze", Nothing},
      {"vertex_delete_buffer", Nothing},
  };
  for (const auto& s : standIns) {
    const TBuiltinRoutine own = kvtest::SetBuiltin(s.name, s.routine);
    if (own && own != s.routine) g_replaced.push_back({s.name, own});
  }
  kvc::BindNames();
}

inline RValue AddBlocksFont(const char* name, double texture, bool dense) {
  const RValue font = kvc::NewWith(
      kvc::Global(), kvc::Global(),
      kvc::Get(kvc::Global(), Code_Variable_Resolve("__inkstand_class_font")), name, "standard");
  const auto glyph = [&](int c) {
    return c == 32 ? GlyphRecord(32, kSpaceAdvance, kLineHeight, 0, 0, kSpaceAdvance, texture)
                   : GlyphRecord(c, kGlyphWidth, kGlyphHeight, 1, 0, kGlyphAdvance, texture);
  };
  if (dense) {
    const RValue glyphs = Call("array_create", {127 - 32});
    for (int c = 32; c < 127; ++c) Call("array_set", {glyphs, c - 32, glyph(c)});
    kvc::Set(font, Code_Variable_Resolve("glyphs_array"), glyphs);
    kvc::Set(font, Code_Variable_Resolve("glyph_min"), 32);
    kvc::Set(font, Code_Variable_Resolve("glyph_max"), 126);
  }
  const RValue map = Call("ds_map_create", {});
  for (int c = 32; c < 127; ++c) Call("ds_map_set", {map, c, glyph(c)});
  kvc::Set(font, Code_Variable_Resolve("glyphs_map"), map);
  return font;
}

inline void MarkupTest::SetUp() {
  InkstandCoreTest::SetUp();
  InstallStandIns();
  AddBlocksFont("blocks");
  game.SetGlobal("__inkstand_default_font", "blocks");
  game.ClearLines();
}

inline RValue MarkupTest::Lay(const std::string& text,
                              const std::function<void(const RValue& element)>& configure) {
  const RValue element =
      game.Call(kvl_Script_inkstand, text.c_str(), ("markup" + std::to_string(models_)).c_str());
  if (configure) configure(element);
  const std::string name = "model" + std::to_string(models_++);
  return New("__inkstand_class_model", {element, name.c_str()});
}

inline std::vector<Quad> MarkupTest::Quads(const RValue& model, int page) {
  std::vector<Quad> quads;
  RValue records = Member(Page(model, page), "vertex_buffer_array");
  for (int r = 0; r < Count(records); ++r) {
    const RValue record = *records[r];
    const RValue id = Member(record, "vertex_buffer");
    const RValue texture = Member(record, "texture");
    if (id.Kind() == KIND_UNDEFINED) continue;
    const std::vector<uint8_t>& bytes = g_built[RValue_ToInt32(&id)];
    for (size_t at = 0; at + 264 <= bytes.size(); at += 264) {
      Quad q;
      q.texture = RValue_ToReal(&texture);
      std::memcpy(q.v, bytes.data() + at, 264);
      quads.push_back(q);
    }
  }
  // In character order; the quads of one character keep their records' order.
  std::stable_sort(quads.begin(), quads.end(),
                   [](const Quad& a, const Quad& b) { return a.v[0].packed < b.v[0].packed; });
  return quads;
}

inline std::vector<std::string> MarkupTest::Events(const RValue& model) {
  std::vector<std::string> out;
  RValue chars = Member(model, "events_char_array");
  RValue names = Member(model, "events_name_array");
  RValue data = Member(model, "events_data_array");
  for (int i = 0; i < Count(chars); ++i) {
    std::string e = std::to_string(RValue_ToInt32(chars[i])) + " " + inkstand_test::Text(*names[i]);
    RValue d = *data[i];
    for (int k = 0; k < Count(d); ++k) {
      const RValue item = *d[k];
      e += " [" +
           (item.Kind() == KIND_STRING ? inkstand_test::Text(item)
                                       : std::to_string(RValue_ToReal(&item))) +
           "]";
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace markup_test

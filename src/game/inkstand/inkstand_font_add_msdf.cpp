// Adding an MSDF font: the glyph atlas is frame 0 of a sprite, the metrics and glyph
// boxes come from the atlas description beside the game's included files.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_add_msdf(CInstance* self, CInstance*, RValue& result, int,
                                                RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_add_msdf", self, result);
  frame.Line(7);
  kvc::BindFunction(self, global::inkstand_font_add_msdf, kvl_Script_inkstand_font_add_msdf);
  return result;
}

namespace {

// parent[? key] when the decoded document marks it as a map, else undefined: a bare number
// in the file would otherwise name some other data structure.
RValue MapMember(const kvc::Self& me, const RValue& parent, const char* key) {
  if (parent.Kind() == KIND_UNDEFINED || !me(fn::ds_map_is_map, parent, key)) return RValue();
  return me(fn::ds_map_find_value, parent, key);
}

// parent[? key], or undefined when parent is no map of the document.
RValue Member(const kvc::Self& me, const RValue& parent, const char* key) {
  if (parent.Kind() == KIND_UNDEFINED) return RValue();
  return me(fn::ds_map_find_value, parent, key);
}

// Fills the record from the description; false when it has no space glyph.
bool FillGlyphs(const kvc::Self& me, kvc::Frame& frame, const RValue& root,
                const kvc::Value& record, const RValue& sprite) {
  frame.Line(20);
  const RValue width = me(fn::sprite_get_width, sprite);
  const RValue height = me(fn::sprite_get_height, sprite);
  const RValue uvs = me(fn::sprite_get_uvs, sprite, 0.0);
  const RValue texture = me(fn::sprite_get_texture, sprite, 0.0);

  frame.Line(32);
  const RValue metrics = MapMember(me, root, "metrics");
  RValue list;
  if (me(fn::ds_map_is_list, root, "glyphs")) list = me(fn::ds_map_find_value, root, "glyphs");
  const RValue atlas = MapMember(me, root, "atlas");
  const RValue size = me(fn::ds_map_find_value, atlas, "size");
  const RValue range = me(fn::ds_map_find_value, atlas, "distanceRange");
  const RValue lineHeight = size * me(fn::ds_map_find_value, metrics, "lineHeight");
  frame.Line(40);
  record[member::msdf_range] = range;

  frame.Line(42);
  const RValue countValue = me(fn::ds_list_size, list);
  const RValue glyphs = me(fn::ds_map_create);
  record[member::glyphs_map] = glyphs;
  const RValue zero = 0.0;
  for (int64_t i = 0, n = int64_t(RValue_ToReal(&countValue)); i < n; ++i) {
    frame.Line(47);
    RValue item;
    if (me(fn::ds_list_is_map, list, double(i))) item = me(fn::ds_list_find_value, list, double(i));
    const RValue plane = MapMember(me, item, "planeBounds");
    const RValue box = MapMember(me, item, "atlasBounds");
    const RValue code = me(fn::ds_map_find_value, item, "unicode");
    const RValue character = me(fn::chr, code);
    frame.Line(54);
    RValue l = zero, t = zero, r = zero, b = zero;
    if (!kvc::Equal(box, kvc::Undefined())) {
      l = Member(me, box, "left") + 1;
      t = (height - Member(me, box, "top")) + 1;
      r = Member(me, box, "right") - 1;
      b = (height - Member(me, box, "bottom")) - 1;
    }
    frame.Line(64);
    RValue xOffset = zero, yOffset = zero;
    if (!kvc::Equal(plane, kvc::Undefined())) {
      xOffset = size * Member(me, plane, "left");
      yOffset = size - size * Member(me, plane, "top");
    }
    const RValue separation = me(fn::round, size * Member(me, item, "advance"));
    frame.Line(72);
    const RValue u0 = ElementOf(uvs, 0), v0 = ElementOf(uvs, 1);
    const RValue u1 = ElementOf(uvs, 2), v1 = ElementOf(uvs, 3);
    const RValue values[kGlyphElements] = {character,
                                           code,
                                           r - l,
                                           b - t,
                                           xOffset,
                                           yOffset,
                                           separation,
                                           texture,
                                           me(fn::lerp, u0, u1, l / width),
                                           me(fn::lerp, v0, v1, t / height),
                                           me(fn::lerp, u0, u1, r / width),
                                           me(fn::lerp, v0, v1, b / height)};
    frame.Line(80);
    const RValue glyph = me(fn::array_create, double(kGlyphElements), kvc::Undefined());
    for (int32_t e = 0; e < kGlyphElements; ++e) StoreElement(glyph, e, values[e]);
    me(fn::ds_map_set, glyphs, code, glyph);
  }

  frame.Line(96);
  const RValue space = me(fn::ds_map_find_value, glyphs, 32.0);
  if (kvc::Equal(space, kvc::Undefined())) return false;
  frame.Line(102);
  StoreElement(space, kGlyphWidth, ElementOf(space, kGlyphSeparation));
  StoreElement(space, kGlyphHeight, lineHeight);
  return true;
}

}  // namespace

// function inkstand_font_add_msdf(_font, _sprite, _json_name)
// {
//     __inkstand_init();
//     if (ds_map_exists(global.__inkstand_font_data, _font)) { __inkstand_error(...); return
//     undefined; } if (global.__inkstand_default_font == undefined) global.__inkstand_default_font
//     = _font; var _font_data = new __inkstand_class_font(_font, "msdf");
//     ...
//     ds_map_destroy(_json);
// }
RValue& kvl_Script_inkstand_font_add_msdf(CInstance* self, CInstance* other, RValue& result,
                                          int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_add_msdf", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_add_msdf_CodeId.id);
  const RValue& name = kvc::Arg(argc, args, 0);
  const RValue& sprite = kvc::Arg(argc, args, 1);
  const RValue& file = kvc::Arg(argc, args, 2);
  frame.Line(9);
  me.Script(kvl_GlobalScript___inkstand_init);
  frame.Line(11);
  if (me(fn::ds_map_exists, me.Global(global::__inkstand_font_data), name)) {
    ReportRedefinition(self, other, name);
    return result;
  }
  PendingFont pending(self, other, name);
  frame.Line(16);
  if (kvc::Equal(me.Global(global::__inkstand_default_font), kvc::Undefined()))
    me.Global(global::__inkstand_default_font) = name;
  frame.Line(18);
  const kvc::Value record = Construct(self, other, global::__inkstand_class_font,
                                      kvl_Script___inkstand_class_font, name, "msdf");

  // A runtime error while the font is filled takes it out of the registry again (a font
  // without its glyph map would have its glyphs looked up in some other map) and gives the
  // default back; the decoded description goes on every way out. A font filled without a
  // space stays registered when that is reported.
  RValue root;
  bool space = false;
  auto destroyRoot = [&] {
    if (root.Kind() != KIND_UNDEFINED && !Less(root, 0.0)) me(fn::ds_map_destroy, root);
  };
  try {
    frame.Line(26);
    const RValue buffer = me(fn::buffer_load, me.Global(global::__inkstand_font_directory) + file);
    const RValue text = me(fn::buffer_read, buffer, kBufferText);
    me(fn::buffer_delete, buffer);
    root = me(fn::json_decode, text);
    space = FillGlyphs(me, frame, root, record, sprite);
  } catch (...) {
    destroyRoot();
    pending.Abandon();
    throw;
  }
  if (!space) {
    frame.Line(98);
    try {
      me.Script(kvl_Script___inkstand_error,
                "Space character not found in character string for MSDF font \"", name, "\"");
    } catch (...) {
      destroyRoot();
      throw;
    }
  }
  frame.Line(106);
  me(fn::ds_map_destroy, root);
  return result;
}

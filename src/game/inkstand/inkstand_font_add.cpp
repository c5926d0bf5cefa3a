// Adding a standard font: the font asset's glyphs, read from its project file beside the
// game's included files, as glyph records on the font's texture page.
#include <cstddef>
#include <vector>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_add(CInstance* self, CInstance*, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_add", self, result);
  frame.Line(9);
  kvc::BindFunction(self, global::inkstand_font_add, kvl_Script_inkstand_font_add);
  return result;
}

namespace {

// The decoded project file and the glyph map that the current layout takes out of it:
// destroyed on every way out of the add.
struct Document {
  CInstance* self;
  CInstance* other;
  RValue json = -1.0;
  RValue detached;  // the current layout's glyph map while it is being rewritten
  RValue codes;     // the code-to-position map of the table choice
  void DestroyMap(RValue& map) {
    if (map.Kind() != KIND_UNDEFINED && !Less(map, 0.0))
      kvc::Call(fn::ds_map_destroy, self, other, map);
    map = RValue();
  }
  void Destroy() {
    DestroyMap(codes);
    DestroyMap(detached);
    DestroyMap(json);
  }
};

const char* const kRedefinition =
    "\" has already been defined\n\n(Set INKSTAND_WARNING_REDEFINITION to <false> to turn off "
    "this error)";

// Rewrites the current layout's "glyphs" object into the legacy list of {"Value": glyph}.
// A member that is not an object is refused: its value is no glyph map.
bool RewriteCurrentLayout(CInstance* self, CInstance* other, Document& doc, const RValue& path) {
  doc.detached = kvc::Call(fn::ds_map_find_value, self, other, doc.json, "glyphs");
  kvc::Call(fn::ds_map_delete, self, other, doc.json, "glyphs");
  const RValue list = kvc::Call(fn::ds_list_create, self, other);
  kvc::Call(fn::ds_map_add_list, self, other, doc.json, "glyphs", list);
  RValue key = kvc::Call(fn::ds_map_find_first, self, other, doc.detached);
  const RValue size = kvc::Call(fn::ds_map_size, self, other, doc.detached);
  for (int64_t n = int64_t(RValue_ToReal(&size)); n > 0; --n) {
    if (!kvc::Truth(kvc::Call(fn::ds_map_is_map, self, other, doc.detached, key))) {
      kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Glyph \"",
                      kvc::Call(fn::string, self, other, key), "\" in \"", path,
                      "\" is not an object");
      return false;
    }
    const RValue entry = kvc::Call(fn::ds_map_create, self, other);
    kvc::Call(fn::ds_list_add, self, other, list, entry);
    kvc::Call(fn::ds_list_mark_as_map, self, other, list,
              kvc::Call(fn::ds_list_size, self, other, list) - 1);
    kvc::Call(fn::ds_map_add_map, self, other, entry, "Value",
              kvc::Call(fn::ds_map_find_value, self, other, doc.detached, key));
    kvc::Call(fn::ds_map_set, self, other, doc.detached, key, kvc::Undefined());
    key = kvc::Call(fn::ds_map_find_next, self, other, doc.detached, key);
  }
  doc.DestroyMap(doc.detached);
  return true;
}

// Entry i of the legacy list: its "Value", the glyph object; undefined (after a report)
// when the entry or its "Value" is not an object.
RValue GlyphObject(CInstance* self, CInstance* other, const RValue& list, int64_t i,
                   const RValue& path) {
  if (kvc::Truth(kvc::Call(fn::ds_list_is_map, self, other, list, double(i)))) {
    const RValue entry = kvc::Call(fn::ds_list_find_value, self, other, list, double(i));
    if (kvc::Truth(kvc::Call(fn::ds_map_is_map, self, other, entry, "Value")))
      return kvc::Call(fn::ds_map_find_value, self, other, entry, "Value");
  }
  kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Glyph ", double(i), " in \"", path,
                  "\" is not an object");
  return RValue();
}

// Reads the project file into the record; false when the file is refused (reported).
bool FillFromProjectFile(CInstance* self, CInstance* other, kvc::Frame& frame, Document& doc,
                         const RValue& font, const RValue& path, const RValue& textureArg) {
  frame.Line(66);
  RValue texture, uvs;
  if (kvc::Equal(textureArg, kvc::Undefined())) {
    const RValue asset = kvc::Call(fn::asset_get_index, self, other, font);
    texture = kvc::Call(fn::font_get_texture, self, other, asset);
    uvs = kvc::Call(fn::font_get_uvs, self, other, asset);
  } else {
    texture = textureArg;
    uvs = kvc::Call(fn::texture_get_uvs, self, other, texture);
  }
  frame.Line(78);
  const RValue texelW = kvc::Call(fn::texture_get_texel_width, self, other, texture);
  const RValue texelH = kvc::Call(fn::texture_get_texel_height, self, other, texture);

  frame.Line(82);
  const RValue buffer = kvc::Call(fn::buffer_load, self, other, path);
  const RValue text = kvc::Call(fn::buffer_read, self, other, buffer, kBufferText);
  kvc::Call(fn::buffer_delete, self, other, buffer);
  doc.json = kvc::Call(fn::json_decode, self, other, text);

  frame.Line(87);
  bool failed = false;
  if (Less(doc.json, 0.0)) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Failed to decode JSON for \"", path,
                    "\"");
    failed = true;
  }
  frame.Line(93);
  if (!kvc::Truth(kvc::Call(fn::ds_map_exists, self, other, doc.json, "glyphs"))) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other,
                    "Failed to find \"glyphs\" key for \"", path, "\"");
    failed = true;
  }
  if (failed) return false;

  // A "glyphs" member of the layout's kind: a list in the legacy layout, an object in
  // the current one. Anything else holds no glyphs (and a bare number would name some
  // other data structure).
  frame.Line(105);
  const bool legacy = kvc::Truth(kvc::Call(fn::ds_map_exists, self, other, doc.json, "mvc"));
  const kvc::Builtin& kindTest = legacy ? fn::ds_map_is_list : fn::ds_map_is_map;
  const char* const noGlyphs = "Failed to find any glyphs for \"";
  if (!kvc::Truth(kvc::Call(kindTest, self, other, doc.json, "glyphs"))) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, noGlyphs, path, "\"");
    return false;
  }
  if (!legacy) {
    frame.Line(112);
    if (!RewriteCurrentLayout(self, other, doc, path)) return false;
  }
  frame.Line(138);
  const RValue list = kvc::Call(fn::ds_map_find_value, self, other, doc.json, "glyphs");
  const RValue sizeValue = kvc::Call(fn::ds_list_size, self, other, list);
  const int64_t size = int64_t(RValue_ToReal(&sizeValue));
  if (size <= 0) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, noGlyphs, path, "\"");
    return false;
  }
  std::vector<RValue> glyphObjects;
  glyphObjects.reserve(size_t(size));
  for (int64_t i = 0; i < size; ++i) {
    glyphObjects.push_back(GlyphObject(self, other, list, i, path));
    if (glyphObjects.back().Kind() == KIND_UNDEFINED) return false;
  }

  // The code range and the table: an array for narrow ranges with at most half of the
  // codes missing, a map otherwise.
  frame.Line(142);
  const RValue record = kvc::Call(fn::ds_map_find_value, self, other,
                                  GetGlobal(global::__inkstand_font_data), font);
  doc.codes = kvc::Call(fn::ds_map_create, self, other);
  RValue glyphMin = kvc::Call(fn::ds_map_find_value, self, other, glyphObjects[0], "character");
  RValue glyphMax = glyphMin;
  kvc::Call(fn::ds_map_set, self, other, doc.codes, glyphMin, 0.0);
  for (int64_t i = 1; i < size; ++i) {
    const RValue code =
        kvc::Call(fn::ds_map_find_value, self, other, glyphObjects[size_t(i)], "character");
    glyphMin = kvc::Call(fn::min, self, other, glyphMin, code);
    glyphMax = kvc::Call(fn::max, self, other, glyphMax, code);
    kvc::Call(fn::ds_map_set, self, other, doc.codes, code, double(i));
  }
  frame.Line(152);
  kvc::Set(record, member::glyph_min, glyphMin);
  kvc::Set(record, member::glyph_max, glyphMax);
  const RValue count = 1 + glyphMax - glyphMin;
  frame.Line(156);
  bool useMap = Less(300.0, count - 1);
  if (!useMap) {
    double missing = 0;
    for (RValue c = glyphMin; !Less(glyphMax, c); c = c + 1)
      if (!kvc::Truth(kvc::Call(fn::ds_map_exists, self, other, doc.codes, c))) missing += 1;
    useMap = Less(0.5, RValue(missing) / count);
  }
  doc.DestroyMap(doc.codes);

  frame.Line(170);
  RValue table;
  if (useMap) {
    table = kvc::Call(fn::ds_map_create, self, other);
    kvc::Set(record, member::glyphs_map, table);
  } else {
    table = kvc::Call(fn::array_create, self, other, count, kvc::Undefined());
    kvc::Set(record, member::glyphs_array, table);
  }

  frame.Line(180);
  const RValue left = ElementOf(uvs, 0);
  const RValue top = ElementOf(uvs, 1);
  for (int64_t i = 0; i < size; ++i) {
    const RValue& glyph = glyphObjects[size_t(i)];
    frame.Line(183);
    const RValue code = kvc::Call(fn::ds_map_find_value, self, other, glyph, "character");
    const RValue character = kvc::Call(fn::chr, self, other, code);
    const RValue x = kvc::Call(fn::ds_map_find_value, self, other, glyph, "x");
    const RValue y = kvc::Call(fn::ds_map_find_value, self, other, glyph, "y");
    const RValue w = kvc::Call(fn::ds_map_find_value, self, other, glyph, "w");
    const RValue h = kvc::Call(fn::ds_map_find_value, self, other, glyph, "h");
    frame.Line(190);
    const RValue texLeft = left + x * texelW;
    const RValue texTop = top + y * texelH;
    const RValue texRight = texLeft + w * texelW;
    const RValue texBottom = texTop + h * texelH;
    frame.Line(196);
    const RValue record12 = kvc::Call(fn::array_create, self, other, double(kGlyphElements), 0.0);
    StoreElement(record12, kGlyphCharacter, character);
    StoreElement(record12, kGlyphCode, code);
    StoreElement(record12, kGlyphWidth, w);
    StoreElement(record12, kGlyphHeight, h);
    StoreElement(record12, kGlyphXOffset,
                 kvc::Call(fn::ds_map_find_value, self, other, glyph, "offset"));
    StoreElement(record12, kGlyphYOffset, 0.0);
    StoreElement(record12, kGlyphSeparation,
                 kvc::Call(fn::ds_map_find_value, self, other, glyph, "shift"));
    StoreElement(record12, kGlyphTexture, texture);
    StoreElement(record12, kGlyphTexLeft, texLeft);
    StoreElement(record12, kGlyphTexTop, texTop);
    StoreElement(record12, kGlyphTexRight, texRight);
    StoreElement(record12, kGlyphTexBottom, texBottom);
    frame.Line(212);
    if (useMap) {
      kvc::Call(fn::ds_map_set, self, other, table, kvc::Call(fn::ord, self, other, character),
                record12);
    } else {
      const RValue index = code - glyphMin;
      StoreElement(kvc::Get(record, member::glyphs_array), RValue_ToInt32(&index), record12);
    }
  }
  return true;
}

}  // namespace

// function inkstand_font_add(_font, _path, _texture)
// {
//     __inkstand_init();
//     if (ds_map_exists(global.__inkstand_font_data, _font)) { __inkstand_error(...); return undefined; }
//     ...
//     var _json = json_decode(_string);
//     ...
//     ds_map_destroy(_json);
// }
RValue& kvl_Script_inkstand_font_add(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_add", self, result);
  kvc::Statics(kvl_Script_inkstand_font_add_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  RValue path = kvc::Arg(argc, args, 1);
  const RValue& textureArg = kvc::Arg(argc, args, 2);

  frame.Line(3);
  kvc::CallDirect(kvl_GlobalScript___inkstand_init, self, other);
  frame.Line(5);
  if (kvc::Truth(kvc::Call(fn::ds_map_exists, self, other, GetGlobal(global::__inkstand_font_data),
                           font))) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Font \"", font, kRedefinition);
    return result;
  }
  frame.Line(11);
  if (!kvc::Truth(kvc::Call(fn::is_string, self, other, font))) {
    RValue fontName;
    const bool number = kvc::Truth(kvc::Call(fn::is_real, self, other, font));
    if (number) fontName = kvc::Call(fn::font_get_name, self, other, font);
    if (number &&
        kvc::Equal(kvc::Call(fn::asset_get_type, self, other, fontName), kAssetFont)) {
      frame.Line(15);
      kvc::CallDirect(kvl_Script___inkstand_error, self, other,
                      "Fonts should be initialised using their name as a string.\n(Input was \"",
                      font, "\", which might be font \"", fontName, "\")");
    } else {
      frame.Line(19);
      kvc::CallDirect(kvl_Script___inkstand_error, self, other,
                      "Fonts should be initialised using their name as a string.\n(Input was an "
                      "invalid datatype)");
    }
    return result;
  }
  frame.Line(25);
  const RValue assetType = kvc::Call(fn::asset_get_type, self, other, font);
  if (kvc::Equal(assetType, kAssetSprite)) {
    frame.Line(27);
    kvc::CallDirect(kvl_Script___inkstand_error, self, other,
                    "To add a spritefont, please use inkstand_font_add_from_sprite()");
    frame.Line(28);
    result = kvc::CallDirect(kvl_Script_inkstand_font_add_from_sprite, self, other, font);
    return result;
  }
  frame.Line(31);
  if (!kvc::Equal(assetType, kAssetFont)) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Font \"", font,
                    "\" not found in the project.\nInkstand font \"", font,
                    "\" will not be available");
    return result;
  }

  frame.Line(38);
  if (kvc::Equal(path, kvc::Undefined())) path = font + RValue(".vx");
  path = GetGlobal(global::__inkstand_font_directory) + path;
  frame.Line(41);
  if (!kvc::Truth(kvc::Call(fn::file_exists, self, other, path))) {
    kvc::CallDirect(kvl_Script___inkstand_error, self, other, "Could not find \"", path,
                    "\" in Included Files. Please add this file to your project.\nInkstand font "
                    "\"",
                    font, "\" will not be available");
    return result;
  }

  PendingFont pending(self, other, font);
  frame.Line(48);
  if (kvc::Equal(GetGlobal(global::__inkstand_default_font), kvc::Undefined()))
    SetGlobal(global::__inkstand_default_font, font);
  frame.Line(53);
  Construct(self, other, global::__inkstand_class_font, kvl_Script___inkstand_class_font, font,
            "standard");

  Document doc{self, other, -1.0, RValue(), RValue()};
  try {
    if (!FillFromProjectFile(self, other, frame, doc, font, path, textureArg)) pending.Abandon();
  } catch (...) {
    pending.Abandon();
    doc.Destroy();
    throw;
  }
  frame.Line(225);
  doc.Destroy();
  return result;
}

// Adding a standard font: the font asset's glyphs, read from its project file beside the
// game's included files, as glyph records on the font's texture page.
#include <cstddef>
#include <vector>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

// Adds a standard font by turning the glyph entries of its JSON project file into records of
// texture coordinates and measures. The script first turns down names it cannot use, then
// constructs the font, and FillFromProjectFile fills it in. Files of the current layout are
// rewritten into the legacy one, so a single loop reads both. Document holds the decoded maps
// meanwhile, and the script destroys them whether the fill succeeds, is refused or throws.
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
  // -1 stands for no map here, the same value json_decode gives for text it cannot decode.
  RValue json = -1.0;
  RValue detached;  // the current layout's glyph map while it is being rewritten
  RValue codes;     // the code-to-position map of the table choice
  // Undefined and negative handles are skipped, while 0 counts as a real map. The handle is set to
  // undefined afterwards, so a map given up early is not destroyed a second time by Destroy().
  void DestroyMap(RValue& map) {
    kvc::Self me(self, other);
    if (map.Kind() != KIND_UNDEFINED && !Less(map, 0.0)) me(fn::ds_map_destroy, map);
    map = RValue();
  }
  // There is no destructor, so the add has to call this itself on its normal path and in its catch
  // block. Destroying json also frees the lists and maps marked as nested in it; the detached map
  // has been taken out of json and needs its own call.
  void Destroy() {
    DestroyMap(codes);
    DestroyMap(detached);
    DestroyMap(json);
  }
};

// Rewrites the current layout's "glyphs" object into the legacy list of {"Value": glyph}.
// A member that is not an object is refused: its value is no glyph map.
bool RewriteCurrentLayout(const kvc::Self& me, Document& doc, const RValue& path) {
  // The handle is saved before the key is deleted, because from then on doc.detached is what keeps
  // track of the old map. The key must be free before the new list is added under the same name.
  doc.detached = me(fn::ds_map_find_value, doc.json, "glyphs");
  me(fn::ds_map_delete, doc.json, "glyphs");
  const RValue list = me(fn::ds_list_create);
  me(fn::ds_map_add_list, doc.json, "glyphs", list);
  RValue key = me(fn::ds_map_find_first, doc.detached);
  const RValue size = me(fn::ds_map_size, doc.detached);
  for (int64_t n = int64_t(RValue_ToReal(&size)); n > 0; --n) {
    // On refusal the half-built list already hangs in json and the rest is in doc.detached, so the
    // caller's Destroy() reaches both.
    if (!me(fn::ds_map_is_map, doc.detached, key)) {
      me.Script(kvl_Script___inkstand_error, "Glyph \"", me(fn::string, key), "\" in \"", path,
                "\" is not an object");
      return false;
    }
    const RValue entry = me(fn::ds_map_create);
    me(fn::ds_list_add, list, entry);
    // The mark goes by position, so it must follow the add: with one entry the size is 1 and
    // position 0 is marked. Without it GlyphObject() would refuse the entry, and destroying json
    // would not free it.
    me(fn::ds_list_mark_as_map, list, me(fn::ds_list_size, list) - 1);
    me(fn::ds_map_add_map, entry, "Value", me(fn::ds_map_find_value, doc.detached, key));
    // The glyph now belongs to the new entry. Blanking the old value keeps the destruction of the
    // detached map from taking the glyph with it; the key itself stays, since ds_map_find_next
    // needs it to go on.
    me(fn::ds_map_set, doc.detached, key, kvc::Undefined());
    key = me(fn::ds_map_find_next, doc.detached, key);
  }
  doc.DestroyMap(doc.detached);
  return true;
}

// Entry i of the legacy list: its "Value", the glyph object; undefined (after a report)
// when the entry or its "Value" is not an object.
RValue GlyphObject(const kvc::Self& me, const RValue& list, int64_t i, const RValue& path) {
  // The kind is tested before the value is used as a handle, since a plain number in the file
  // could match the handle of an unrelated map.
  if (me(fn::ds_list_is_map, list, double(i))) {
    const RValue entry = me(fn::ds_list_find_value, list, double(i));
    if (me(fn::ds_map_is_map, entry, "Value")) return me(fn::ds_map_find_value, entry, "Value");
  }
  me.Script(kvl_Script___inkstand_error, "Glyph ", double(i), " in \"", path,
            "\" is not an object");
  return RValue();
}

// Reads the project file into the record; false when the file is refused (reported).
bool FillFromProjectFile(CInstance* self, CInstance* other, kvc::Frame& frame, Document& doc,
                         const RValue& font, const RValue& path, const RValue& textureArg) {
  kvc::Self me(self, other);
  frame.Line(66);
  RValue texture, uvs;
  // Without a texture argument, the texture and its area come from the font asset itself; with
  // one, both come from the given texture.
  if (kvc::Equal(textureArg, kvc::Undefined())) {
    const RValue asset = me(fn::asset_get_index, font);
    texture = me(fn::font_get_texture, asset);
    uvs = me(fn::font_get_uvs, asset);
  } else {
    texture = textureArg;
    uvs = me(fn::texture_get_uvs, texture);
  }
  frame.Line(78);
  const RValue texelW = me(fn::texture_get_texel_width, texture);
  const RValue texelH = me(fn::texture_get_texel_height, texture);

  frame.Line(82);
  const RValue buffer = me(fn::buffer_load, path);
  const RValue text = me(fn::buffer_read, buffer, kBufferText);
  // The text is a string of its own by now, so the buffer can go before the first refusal below.
  me(fn::buffer_delete, buffer);
  doc.json = me(fn::json_decode, text);

  frame.Line(87);
  bool failed = false;
  if (Less(doc.json, 0.0)) {
    me.Script(kvl_Script___inkstand_error, "Failed to decode JSON for \"", path, "\"");
    failed = true;
  }
  frame.Line(93);
  if (!me(fn::ds_map_exists, doc.json, "glyphs")) {
    me.Script(kvl_Script___inkstand_error, "Failed to find \"glyphs\" key for \"", path, "\"");
    failed = true;
  }
  if (failed) return false;

  // A "glyphs" member of the layout's kind: a list in the legacy layout, an object in
  // the current one. Anything else holds no glyphs (and a bare number would name some
  // other data structure).
  frame.Line(105);
  // The presence of an "mvc" key, whatever its value, marks the legacy layout.
  const bool legacy = bool(me(fn::ds_map_exists, doc.json, "mvc"));
  const kvc::Builtin& kindTest = legacy ? fn::ds_map_is_list : fn::ds_map_is_map;
  const char* const noGlyphs = "Failed to find any glyphs for \"";
  if (!me(kindTest, doc.json, "glyphs")) {
    me.Script(kvl_Script___inkstand_error, noGlyphs, path, "\"");
    return false;
  }
  if (!legacy) {
    frame.Line(112);
    if (!RewriteCurrentLayout(me, doc, path)) return false;
  }
  frame.Line(138);
  const RValue list = me(fn::ds_map_find_value, doc.json, "glyphs");
  const RValue sizeValue = me(fn::ds_list_size, list);
  const int64_t size = int64_t(RValue_ToReal(&sizeValue));
  if (size <= 0) {
    me.Script(kvl_Script___inkstand_error, noGlyphs, path, "\"");
    return false;
  }
  // All entries are checked before the font record is written to, so a bad entry leaves its range
  // and table unset. The vector holds handles that json still owns, so json has to outlive the
  // loops below.
  std::vector<RValue> glyphObjects;
  glyphObjects.reserve(size_t(size));
  for (int64_t i = 0; i < size; ++i) {
    glyphObjects.push_back(GlyphObject(me, list, i, path));
    if (glyphObjects.back().Kind() == KIND_UNDEFINED) return false;
  }

  // The code range and the table: an array for narrow ranges with at most half of the
  // codes missing, a map otherwise.
  frame.Line(142);
  // The record is looked up by name, so the font must have been constructed before this function
  // runs.
  const kvc::Value record =
      me(fn::ds_map_find_value, me.Global(global::__inkstand_font_data), font);
  doc.codes = me(fn::ds_map_create);
  // The first glyph seeds both ends of the range; the size check above guarantees that it exists.
  RValue glyphMin = me(fn::ds_map_find_value, glyphObjects[0], "character");
  RValue glyphMax = glyphMin;
  me(fn::ds_map_set, doc.codes, glyphMin, 0.0);
  for (int64_t i = 1; i < size; ++i) {
    const RValue code = me(fn::ds_map_find_value, glyphObjects[size_t(i)], "character");
    glyphMin = me(fn::min, glyphMin, code);
    glyphMax = me(fn::max, glyphMax, code);
    // A code that occurs twice takes up one key, so duplicates do not distort the count of missing
    // codes.
    me(fn::ds_map_set, doc.codes, code, double(i));
  }
  frame.Line(152);
  record[member::glyph_min] = glyphMin;
  record[member::glyph_max] = glyphMax;
  // Both ends count: codes 32 to 126 make 95.
  const RValue count = 1 + glyphMax - glyphMin;
  frame.Line(156);
  // A range wider than 300 takes the map at once, so the counting loop below runs over at most 301
  // codes. Codes 32 to 8364 span 8332 and skip it.
  bool useMap = Less(300.0, count - 1);
  if (!useMap) {
    double missing = 0;
    for (RValue c = glyphMin; !Less(glyphMax, c); c = c + 1)
      if (!me(fn::ds_map_exists, doc.codes, c)) missing += 1;
    // Codes 65, 66 and 70 cover 6 places with 3 missing; 0.5 is not above the limit, so they get
    // an array. With 71 in place of 70, 4 of 7 are missing, about 0.57, and they get a map.
    useMap = Less(0.5, RValue(missing) / count);
  }
  doc.DestroyMap(doc.codes);

  frame.Line(170);
  RValue table;
  if (useMap) {
    table = me(fn::ds_map_create);
    record[member::glyphs_map] = table;
  } else {
    // Places of codes the font lacks stay undefined, which tells a gap from a glyph.
    table = me(fn::array_create, count, kvc::Undefined());
    record[member::glyphs_array] = table;
  }

  frame.Line(180);
  const RValue left = ElementOf(uvs, 0);
  const RValue top = ElementOf(uvs, 1);
  for (int64_t i = 0; i < size; ++i) {
    const RValue& glyph = glyphObjects[size_t(i)];
    frame.Line(183);
    const RValue code = me(fn::ds_map_find_value, glyph, "character");
    const RValue character = me(fn::chr, code);
    const RValue x = me(fn::ds_map_find_value, glyph, "x");
    const RValue y = me(fn::ds_map_find_value, glyph, "y");
    const RValue w = me(fn::ds_map_find_value, glyph, "w");
    const RValue h = me(fn::ds_map_find_value, glyph, "h");
    frame.Line(190);
    // Pixel positions are scaled to texture coordinates and moved to where the font's area starts.
    // With left 0.25, x 16, w 8 and a texel width of 1/512, the glyph runs from 0.28125 to
    // 0.296875.
    const RValue texLeft = left + x * texelW;
    const RValue texTop = top + y * texelH;
    const RValue texRight = texLeft + w * texelW;
    const RValue texBottom = texTop + h * texelH;
    frame.Line(196);
    const RValue record12 = me(fn::array_create, double(kGlyphElements), 0.0);
    StoreElement(record12, kGlyphCharacter, character);
    StoreElement(record12, kGlyphCode, code);
    StoreElement(record12, kGlyphWidth, w);
    StoreElement(record12, kGlyphHeight, h);
    StoreElement(record12, kGlyphXOffset, me(fn::ds_map_find_value, glyph, "offset"));
    StoreElement(record12, kGlyphYOffset, 0.0);
    StoreElement(record12, kGlyphSeparation, me(fn::ds_map_find_value, glyph, "shift"));
    StoreElement(record12, kGlyphTexture, texture);
    StoreElement(record12, kGlyphTexLeft, texLeft);
    StoreElement(record12, kGlyphTexTop, texTop);
    StoreElement(record12, kGlyphTexRight, texRight);
    StoreElement(record12, kGlyphTexBottom, texBottom);
    frame.Line(212);
    if (useMap) {
      me(fn::ds_map_set, table, me(fn::ord, character), record12);
    } else {
      // The array is indexed by distance from the lowest code: with glyph_min 32, code 65 lands at
      // 33. A reader has to subtract glyph_min, which is not needed with the map.
      const RValue index = code - glyphMin;
      StoreElement(record[member::glyphs_array], RValue_ToInt32(&index), record12);
    }
  }
  return true;
}

}  // namespace

// function inkstand_font_add(_font, _path, _texture)
// {
//     __inkstand_init();
//     if (ds_map_exists(global.__inkstand_font_data, _font)) { __inkstand_error(...); return
//     undefined; }
//     ...
//     var _json = json_decode(_string);
//     ...
//     ds_map_destroy(_json);
// }
RValue& kvl_Script_inkstand_font_add(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_add", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_add_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  RValue path = kvc::Arg(argc, args, 1);
  const RValue& textureArg = kvc::Arg(argc, args, 2);

  frame.Line(3);
  // This must come first, since the checks below already read the library's globals.
  me.Script(kvl_GlobalScript___inkstand_init);
  frame.Line(5);
  if (me(fn::ds_map_exists, me.Global(global::__inkstand_font_data), font)) {
    ReportRedefinition(self, other, font);
    return result;
  }
  frame.Line(11);
  if (!me(fn::is_string, font)) {
    RValue fontName;
    const bool number = bool(me(fn::is_real, font));
    if (number) fontName = me(fn::font_get_name, font);
    // The number test comes first, so asset_get_type is not asked about a name that was never
    // fetched.
    if (number && me(fn::asset_get_type, fontName) == kAssetFont) {
      frame.Line(15);
      me.Script(kvl_Script___inkstand_error,
                "Fonts should be initialised using their name as a string.\n(Input was \"", font,
                "\", which might be font \"", fontName, "\")");
    } else {
      frame.Line(19);
      me.Script(kvl_Script___inkstand_error,
                "Fonts should be initialised using their name as a string.\n(Input was an "
                "invalid datatype)");
    }
    return result;
  }
  frame.Line(25);
  const RValue assetType = me(fn::asset_get_type, font);
  if (kvc::Equal(assetType, kAssetSprite)) {
    frame.Line(27);
    me.Script(kvl_Script___inkstand_error,
              "To add a spritefont, please use inkstand_font_add_from_sprite()");
    frame.Line(28);
    // The sprite is still added after the report, with its name as the sole argument. The two
    // scripts cannot call each other in a loop, since each hands over only names of the other's
    // asset type.
    result = me.Script(kvl_Script_inkstand_font_add_from_sprite, font);
    return result;
  }
  frame.Line(31);
  if (!kvc::Equal(assetType, kAssetFont)) {
    me.Script(kvl_Script___inkstand_error, "Font \"", font,
              "\" not found in the project.\nInkstand font \"", font, "\" will not be available");
    return result;
  }

  frame.Line(38);
  // For a font "fnt_a" without a path this gives "fnt_a.vx". The directory is put in front of a
  // given path too, with no separator between, so it has to end in its own.
  if (kvc::Equal(path, kvc::Undefined())) path = font + RValue(".vx");
  path = me.Global(global::__inkstand_font_directory) + path;
  frame.Line(41);
  if (!me(fn::file_exists, path)) {
    me.Script(kvl_Script___inkstand_error, "Could not find \"", path,
              "\" in Included Files. Please add this file to your project.\nInkstand font "
              "\"",
              font, "\" will not be available");
    return result;
  }

  PendingFont pending(self, other, font);
  frame.Line(48);
  // The first font to get this far becomes the default; later ones find it set and leave it.
  if (kvc::Equal(me.Global(global::__inkstand_default_font), kvc::Undefined()))
    me.Global(global::__inkstand_default_font) = font;
  frame.Line(53);
  Construct(self, other, global::__inkstand_class_font, kvl_Script___inkstand_class_font, font,
            "standard");

  Document doc{self, other, -1.0, RValue(), RValue()};
  // A refusal returns false and goes on to the Destroy() below; an exception skips that line, so
  // the catch block cleans up itself before passing it on.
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

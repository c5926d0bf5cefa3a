// Adding a sprite font: one glyph per frame of a sprite, named by the characters of a
// mapping string, and a space glyph.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

// Builds a font from a sprite by pairing the characters of a mapping string with the sprite's
// frames in order. The script checks the name and the counts, constructs the font, reads the
// sprite's measures into a SpriteFont and hands that to FillGlyphs. There each new character
// becomes a glyph record in the font's map, and a space is added if the string had none. The
// number of frames that seem to fill a whole texture page comes back in the same struct and
// decides the final report.
RValue& kvl_GlobalScript_inkstand_font_add_from_sprite(CInstance* self, CInstance*, RValue& result,
                                                       int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_add_from_sprite", self, result);
  frame.Line(10);
  kvc::BindFunction(self, global::inkstand_font_add_from_sprite,
                    kvl_Script_inkstand_font_add_from_sprite);
  return result;
}

namespace {

// A fresh 12-element glyph record holding the values in order.
RValue Glyph(const kvc::Self& me, const RValue (&values)[kGlyphElements]) {
  // Values are placed by position, so each caller's list has to follow the order of the kGlyph
  // indices.
  const RValue glyph = me(fn::array_create, double(kGlyphElements), 0.0);
  for (int32_t i = 0; i < kGlyphElements; ++i) StoreElement(glyph, i, values[i]);
  return glyph;
}

// Carries the arguments and the sprite's measures to the glyph loop. An undefined spaceWidth means
// that no width was asked for, and glyphs must hold a live map before FillGlyphs runs.
struct SpriteFont {
  RValue name, sprite, mapstring, length, separation, spaceWidth;
  bool proportional = true;
  RValue width, height, originX, originY, bboxLeft, bboxRight, texture, glyphs;
  double pages = 0;
};

// The glyph loop and the space: fills the font's glyph map.
void FillGlyphs(CInstance* self, CInstance* other, kvc::Frame& frame, SpriteFont& f) {
  kvc::Self me(self, other);
  const RValue zero = 0.0;
  const int64_t length = int64_t(RValue_ToReal(&f.length));
  for (int64_t i = 0; i < length; ++i) {
    frame.Line(70);
    // String positions start at 1 and frames at 0: for "ABC", i = 0 pairs "A" with frame 0.
    const RValue character = me(fn::string_char_at, f.mapstring, double(i + 1));
    const RValue code = me(fn::ord, character);
    // The first frame of a repeated character wins. In "ABA" frame 2 goes unused and is left out
    // of the page count too.
    if (me(fn::ds_map_exists, f.glyphs, code)) continue;
    frame.Line(74);
    if (kvc::Equal(character, " ") && kvc::Equal(f.spaceWidth, kvc::Undefined()))
      me.Script(kvl_Script___inkstand_trace,
                "  WARNING! It is recommended that you do *not* use a space character in "
                "your spritefont. Please override the space character width by using the "
                "optional [spaceWidth] argument of inkstand_add_spritefont()");
    frame.Line(79);
    const RValue uvs = me(fn::sprite_get_uvs, f.sprite, double(i));
    // Entries 0 and 1 are the frame's left and top on the page, 4 and 5 the pixels trimmed there,
    // 6 and 7 the share of the size that was kept. A frame at the page's corner with nothing
    // trimmed is counted as having a page to itself.
    if (kvc::Equal(ElementOf(uvs, 0), 0.0) && kvc::Equal(ElementOf(uvs, 1), 0.0) &&
        kvc::Equal(ElementOf(uvs, 4), 0.0) && kvc::Equal(ElementOf(uvs, 5), 0.0) &&
        kvc::Equal(ElementOf(uvs, 6), 1.0) && kvc::Equal(ElementOf(uvs, 7), 1.0))
      f.pages += 1;
    frame.Line(85);
    // Edges are inclusive pixels relative to the origin. A frame 16 wide with origin 0, 3 pixels
    // trimmed on the left and a share of 0.5 runs from 3 to 10, so its width is 8.
    const RValue left = ElementOf(uvs, 4) - f.originX;
    const RValue top = ElementOf(uvs, 5) - f.originY;
    const RValue right = left + f.width * ElementOf(uvs, 6) - 1;
    const RValue bottom = top + f.height * ElementOf(uvs, 7) - 1;
    RValue glyph;
    // A share of 0 puts an inclusive edge one below its opposite. Such a frame gets a record of
    // width 1 with all texture edges 0, so the character is still found in the map.
    if (Less(right, left) && Less(bottom, top)) {
      frame.Line(92);
      me.Script(kvl_Script___inkstand_trace, "  WARNING! Character ", me(fn::string, code), " (",
                character, ") for spritefont \"", f.name, "\" is empty");
      glyph = Glyph(me, {character, code, 1.0, f.height, zero, zero, 1 + f.separation, f.texture,
                         zero, zero, zero, zero});
    } else {
      frame.Line(99);
      const RValue glyphWidth = 1 + right - left;
      const RValue glyphHeight = 1 + bottom - top;
      // Proportional glyphs are set against the sprite's shared left bound and advance by their
      // own width; the others keep their place in the full frame. With left 3, bound 2, glyph
      // width 8, frame width 16 and separation 1, that is offset 1 and advance 9, or offset 3 and
      // advance 17.
      const RValue xOffset = f.proportional ? left - f.bboxLeft : left;
      const RValue advance = f.proportional ? glyphWidth + f.separation : f.width + f.separation;
      glyph =
          Glyph(me, {character, code, glyphWidth, glyphHeight, xOffset, top, advance, f.texture,
                     ElementOf(uvs, 0), ElementOf(uvs, 1), ElementOf(uvs, 2), ElementOf(uvs, 3)});
    }
    me(fn::ds_map_set, f.glyphs, code, glyph);
  }

  frame.Line(112);
  const RValue space = 32.0;
  if (me(fn::ds_map_exists, f.glyphs, space)) {
    // A space from the mapping string has the height of its trimmed frame, or the full one if
    // empty; either way it ends with the sprite's full height.
    StoreElement(me(fn::ds_map_find_value, f.glyphs, space), kGlyphHeight, f.height);
  } else {
    frame.Line(117);
    RValue spaceWidth = f.proportional ? 1 + f.bboxRight - f.bboxLeft : f.width;
    if (kvc::Equal(f.spaceWidth, kvc::Undefined())) spaceWidth = spaceWidth + f.separation;
    me(fn::ds_map_set, f.glyphs, space,
       Glyph(me, {" ", space, spaceWidth, f.height, zero, zero, spaceWidth + f.separation,
                  f.texture, zero, zero, zero, zero}));
  }
  frame.Line(125);
  // By now a space glyph exists from one branch or the other. The requested width replaces both
  // its width and its advance, without the separation being added.
  if (!kvc::Equal(f.spaceWidth, kvc::Undefined())) {
    const RValue glyph = me(fn::ds_map_find_value, f.glyphs, space);
    StoreElement(glyph, kGlyphWidth, f.spaceWidth);
    StoreElement(glyph, kGlyphSeparation, f.spaceWidth);
  }
}

}  // namespace

// function inkstand_font_add_from_sprite(_font, _mapstring, _separation, _space_width,
// _proportional)
// {
//     __inkstand_init();
//     ...
//     var _font_data = new __inkstand_class_font(_font, "sprite");
//     ...
// }
RValue& kvl_Script_inkstand_font_add_from_sprite(CInstance* self, CInstance* other, RValue& result,
                                                 int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_add_from_sprite", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_add_from_sprite_CodeId.id);
  SpriteFont f;
  f.name = kvc::Arg(argc, args, 0);
  f.mapstring = kvc::Arg(argc, args, 1);
  f.separation = kvc::Arg(argc, args, 2);
  // Missing optional arguments leave the defaults: no space width, and proportional spacing.
  if (argc > 3) f.spaceWidth = *args[3];
  if (argc > 4) f.proportional = kvc::Truth(*args[4]);

  frame.Line(3);
  me.Script(kvl_GlobalScript___inkstand_init);
  frame.Line(5);
  if (me(fn::ds_map_exists, me.Global(global::__inkstand_font_data), f.name)) {
    ReportRedefinition(self, other, f.name);
    return result;
  }
  frame.Line(11);
  if (!me(fn::is_string, f.name)) {
    RValue spriteName;
    const bool number = bool(me(fn::is_real, f.name));
    if (number) spriteName = me(fn::sprite_get_name, f.name);
    if (number && me(fn::asset_get_type, spriteName) == kAssetSprite) {
      me.Script(kvl_Script___inkstand_error,
                "Fonts should be initialised using their name as a string.\n(Input to "
                "script was \"",
                f.name, "\", which might be sprite \"", spriteName, "\")");
    } else {
      me.Script(kvl_Script___inkstand_error,
                "Fonts should be initialised using their name as a string.\n(Input to "
                "script was an invalid datatype)");
    }
    return result;
  }
  frame.Line(25);
  const RValue assetType = me(fn::asset_get_type, f.name);
  if (kvc::Equal(assetType, kAssetFont)) {
    me.Script(kvl_Script___inkstand_error, "To add a normal font, please use inkstand_add_font()");
    frame.Line(28);
    result = me.Script(kvl_Script_inkstand_font_add, f.name);
    return result;
  }
  frame.Line(31);
  if (!kvc::Equal(assetType, kAssetSprite)) {
    me.Script(kvl_Script___inkstand_error, "Sprite \"", f.name, "\" not found in the project");
    return result;
  }

  frame.Line(37);
  f.sprite = me(fn::asset_get_index, f.name);
  const RValue frames = me(fn::sprite_get_number, f.sprite);
  f.length = me(fn::string_length, f.mapstring);
  frame.Line(41);
  // Too few frames is refused because the loop would ask for frames past the last one. Spare
  // frames are harmless to it: 26 characters on 30 frames leave frames 26 to 29 unused, with a
  // warning.
  if (Less(frames, f.length)) {
    me.Script(kvl_Script___inkstand_error, "mapString for \"", f.name, "\" has more characters (",
              f.length, ") than the sprite (", frames,
              ")\nPlease ensure you have one image in your sprite for every character");
    return result;
  }
  if (Less(f.length, frames)) {
    frame.Line(46);
    me.Script(kvl_Script___inkstand_trace, "  WARNING! mapString for \"", f.name,
              "\" has fewer characters (", f.length, ") than the sprite (", frames, ")");
  }

  PendingFont pending(self, other, f.name);
  frame.Line(50);
  if (kvc::Equal(me.Global(global::__inkstand_default_font), kvc::Undefined()))
    me.Global(global::__inkstand_default_font) = f.name;
  try {
    frame.Line(53);
    const kvc::Value record = Construct(self, other, global::__inkstand_class_font,
                                        kvl_Script___inkstand_class_font, f.name, "sprite");
    record[member::space_width] = f.spaceWidth;
    record[member::mapstring] = f.mapstring;
    record[member::separation] = f.separation;
    frame.Line(58);
    // The texture of frame 0 is stored in all glyph records, so the frames are expected to share
    // one page; the check at the end is about this.
    f.texture = me(fn::sprite_get_texture, f.sprite, 0.0);
    f.width = me(fn::sprite_get_width, f.sprite);
    f.height = me(fn::sprite_get_height, f.sprite);
    f.originX = me(fn::sprite_get_xoffset, f.sprite);
    f.originY = me(fn::sprite_get_yoffset, f.sprite);
    f.bboxLeft = me(fn::sprite_get_bbox_left, f.sprite);
    f.bboxRight = me(fn::sprite_get_bbox_right, f.sprite);
    frame.Line(66);
    f.glyphs = me(fn::ds_map_create);
    // The record gets the map before it is filled. Both names refer to the same map, which stays
    // with the font, so it is not destroyed here.
    record[member::glyphs_map] = f.glyphs;
    FillGlyphs(self, other, frame, f);
  } catch (...) {
    pending.Abandon();
    throw;
  }

  frame.Line(131);
  // More than half of the characters must look like whole pages: with 10 characters, 5 pass and 6
  // are reported. The font stays registered either way.
  if (Less(f.length / 2.0, RValue(f.pages))) {
    me.Script(kvl_Script___inkstand_error, "Spritefont \"", f.name,
              "\" appears to be set to Separate Texture Page\nPlease untick Separate "
              "Texture Page for this sprite\n \n(Set INKSTAND_WARNING_TEXTURE_PAGE to "
              "<false> to turn off this warning)");
  }
  return result;
}

// The built-ins, globals and constants that the library's font operations name beside
// those of inkstand_builtins.h, and the steps those operations share.
#pragma once
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_helpers.h"

namespace inkstand {

#define INKSTAND_FONT_BUILTINS(V) \
  V(is_real)                      \
  V(chr)                          \
  V(string_copy)                  \
  V(font_exists)                  \
  V(font_get_name)                \
  V(font_get_texture)             \
  V(font_get_uvs)                 \
  V(asset_get_type)               \
  V(asset_get_index)              \
  V(file_exists)                  \
  V(texture_get_uvs)              \
  V(buffer_load)                  \
  V(buffer_read)                  \
  V(json_decode)                  \
  V(ds_map_add_list)              \
  V(ds_map_add_map)               \
  V(ds_map_find_first)            \
  V(ds_map_find_next)             \
  V(ds_map_size)                  \
  V(ds_map_destroy)               \
  V(ds_map_is_map)                \
  V(ds_map_is_list)               \
  V(ds_list_mark_as_map)          \
  V(ds_list_is_map)               \
  V(sprite_get_name)              \
  V(sprite_get_number)            \
  V(sprite_get_width)             \
  V(sprite_get_height)            \
  V(sprite_get_xoffset)           \
  V(sprite_get_yoffset)           \
  V(sprite_get_bbox_left)         \
  V(sprite_get_bbox_right)        \
  V(sprite_get_texture)           \
  V(sprite_get_uvs)               \
  V(point_distance)               \
  V(array_copy)                   \
  V(round)                        \
  V(lerp)                         \
  V(ds_priority_create)           \
  V(ds_priority_add)              \
  V(ds_priority_empty)            \
  V(ds_priority_delete_max)       \
  V(ds_priority_destroy)          \
  V(vertex_create_buffer)         \
  V(surface_create)               \
  V(surface_free)                 \
  V(surface_get_texture)          \
  V(draw_clear_alpha)             \
  V(draw_surface)                 \
  V(gpu_set_blendenable)          \
  V(sprite_create_from_surface)   \
  V(shader_current)               \
  V(shader_set_uniform_i)

#define INKSTAND_FONT_GLOBALS(V)    \
  V(inkstand_font_add)              \
  V(inkstand_font_add_from_sprite)  \
  V(inkstand_font_add_all)          \
  V(inkstand_font_set_default)      \
  V(inkstand_font_set_style_family) \
  V(inkstand_font_scale)            \
  V(inkstand_glyph_get)             \
  V(inkstand_glyph_set)             \
  V(inkstand_font_combine)          \
  V(inkstand_font_add_msdf)         \
  V(inkstand_font_bake_shader)      \
  V(inkstand_font_bake_outline)

namespace fn {
INKSTAND_FONT_BUILTINS(KVL_DECLARE_BUILTIN)
}  // namespace fn
namespace global {
INKSTAND_FONT_GLOBALS(KVL_DECLARE_NAME)
}  // namespace global

// Runner constants the font operations compare with.
inline constexpr double kAssetSprite = 1;
inline constexpr double kAssetFont = 7;
inline constexpr double kBufferText = 13;
inline constexpr double kAllGlyphs = -3;  // the keyword constant `all`

// Glyph record elements by index.
enum GlyphElement : int32_t {
  kGlyphCharacter = 0,
  kGlyphCode = 1,
  kGlyphWidth = 2,
  kGlyphHeight = 3,
  kGlyphXOffset = 4,
  kGlyphYOffset = 5,
  kGlyphSeparation = 6,
  kGlyphTexture = 7,
  kGlyphTexLeft = 8,
  kGlyphTexTop = 9,
  kGlyphTexRight = 10,
  kGlyphTexBottom = 11,
  kGlyphElements = 12,
};

// array[index] as compiled code reads it (the runtime's bounds-checked read).
RValue ElementOf(const RValue& array, int32_t index);
// array[index] = value, written into the array that `array` holds (never a copy).
void StoreElement(const RValue& array, int32_t index, const RValue& value);

// A font being filled: when the filling leaves early (a refused file or a runtime error),
// Abandon takes the font's registry entry out again and gives the default font back the
// value it had before the add began, so that no partly filled font stays registered and
// the default never names a font that is not there.
class PendingFont {
 public:
  PendingFont(CInstance* self, CInstance* other, const RValue& name);
  void Abandon();

 private:
  CInstance* self_;
  CInstance* other_;
  RValue name_;
  RValue previousDefault_;
};

}  // namespace inkstand

namespace inkstand {

// The glyph record of a character's first code in a font record: from the glyph array at
// code - glyph_min (the runtime's bounds-checked read) when the font has one, else from
// the glyph map; undefined when the font has none.
RValue GlyphOfCharacter(CInstance* self, CInstance* other, const RValue& record,
                        const RValue& character);
// The report for adding a font under a name that is registered already.
void ReportRedefinition(CInstance* self, CInstance* other, const RValue& name);
// The report for a character without a glyph.
void ReportMissingGlyph(CInstance* self, CInstance* other, const RValue& character,
                        const RValue& font);

}  // namespace inkstand

// The built-ins, globals and constants of the library's font operations.
#include "game/inkstand/inkstand_font_names.h"

#include "core/func_math.h"
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"

namespace inkstand {

// Each name in the two header lists becomes one object built from its own spelling, so V(chr)
// defines chr("chr"), and a single list entry gives both declaration and definition. The functions
// after them are steps for font operations: element access, glyph lookup, error reports and the
// undoing of an unfinished font. A PendingFont must be constructed before the default font is
// changed, since its constructor takes the value that Abandon puts back.
#define KVL_DEFINE_BUILTIN(name) kvc::Builtin name(#name);
#define KVL_DEFINE_NAME(name) kvc::Var name(#name);

namespace fn {
INKSTAND_FONT_BUILTINS(KVL_DEFINE_BUILTIN)
}  // namespace fn
namespace global {
INKSTAND_FONT_GLOBALS(KVL_DEFINE_NAME)
}  // namespace global

RValue ElementOf(const RValue& array, int32_t index) {
  RValue copy = array;
  return *copy[index];
}

void StoreElement(const RValue& array, int32_t index, const RValue& value) {
  RValue copy = array;
  Array_Set(&copy, index, &value);
}

PendingFont::PendingFont(CInstance* self, CInstance* other, const RValue& name)
    : self_(self),
      other_(other),
      name_(name),
      previousDefault_(GetGlobal(global::__inkstand_default_font)) {}

void PendingFont::Abandon() {
  // The glyph map made for the font goes with its entry: nothing else holds it.
  kvc::Self me(self_, other_);
  const RValue registry = me.Global(global::__inkstand_font_data);
  const kvc::Value record = me(fn::ds_map_find_value, registry, name_);
  // A name without an entry, or with a value that is no object, has no map to destroy; the delete
  // and the restored default still follow.
  if (record.Kind() == KIND_OBJECT) {
    // The map is reached through the registry entry, so it has to be destroyed before that entry
    // is deleted.
    const RValue glyphs = record[member::glyphs_map];
    if (glyphs.Kind() != KIND_UNDEFINED) me(fn::ds_map_destroy, glyphs);
  }
  me(fn::ds_map_delete, registry, name_);
  me.Global(global::__inkstand_default_font) = previousDefault_;
}

}  // namespace inkstand

namespace inkstand {

RValue GlyphOfCharacter(CInstance* self, CInstance* other, const RValue& font,
                        const RValue& character) {
  kvc::Self me(self, other);
  const kvc::Value record = font;
  const RValue array = record[member::glyphs_array];
  const RValue map = record[member::glyphs_map];
  const RValue code = me(fn::ord, character);
  if (kvc::Equal(array, kvc::Undefined())) return me(fn::ds_map_find_value, map, code);
  // The array starts at the font's lowest code: with glyph_min 32, the code 65 of "A" reads slot
  // 33.
  const RValue index = code - record[member::glyph_min];
  return ElementOf(array, RValue_ToInt32(&index));
}

void ReportRedefinition(CInstance* self, CInstance* other, const RValue& name) {
  kvc::Self me(self, other);
  me.Script(kvl_Script___inkstand_error, "Font \"", name,
            "\" has already been defined\n\n(Set INKSTAND_WARNING_REDEFINITION to <false> "
            "to turn off this error)");
}

void ReportMissingGlyph(CInstance* self, CInstance* other, const RValue& character,
                        const RValue& font) {
  kvc::Self me(self, other);
  me.Script(kvl_Script___inkstand_error, "Character \"", character, "\" not found for font \"",
            font, "\"");
}

}  // namespace inkstand

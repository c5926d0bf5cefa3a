// Colour tags: a registered colour name, "#RRGGBB" / "$RRGGBB", or "d#N" in decimal. The
// decimal value is the one conversion of the generator that is guarded: a value that does
// not convert turns the text white with a message instead of ending the generation.
#include "game/inkstand/inkstand_colour.h"

#include <string>

#include "game/inkstand/inkstand_markup.h"
#include "vm/runtime_error.h"

namespace inkstand::markup {

bool ColourTag(GeneratorState& s) {
  const RValue& name = s.command_name;
  if (MapHas(s, s.g_colours, name)) {
    s.text_colour = MapValue(s, s.g_colours, name);
    return true;
  }
  const char* text = RValue_GetStringOrEmpty(&name);
  if (IsHexColourName(text)) {
    s.text_colour = HexColour(text);
    return true;
  }
  if (!IsDecimalColourName(text)) return false;
  if (!DecimalDigitsValid(text)) {
    Trace(s,
          (std::string("WARNING! Could not decode [") + text + "], ensure it is a positive integer")
              .c_str());
    return true;
  }
  // Both prefix characters are single bytes.
  const RValue digits(text + 2);
  try {
    s.text_colour = Real(s, digits);
  } catch (const VXKVLException&) {
    Trace(s, "ERROR! Colour \"", digits, "\" not supported");
    s.text_colour = 16777215;
  }
  return true;
}

}  // namespace inkstand::markup

// The text drawing and measuring built-ins: the text argument is any value turned into
// text, drawn or measured by the text cores, and freed.
#include "core/builtin_signature.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/text.h"
#include "vm/function_registry.h"

namespace {

using A = RValue*;

// Arguments are read by position with the converters of the runtime, so the indices below must
// follow the order scripts pass them in.
inline int32_t I(A a, int i) {
  return VXGetInt32(a, i);
}
inline float N(A a, int i) {
  return VXGetFloat(a, i);
}
// Read as a signed integer and then taken bit for bit, so a colour with its top bit set keeps its
// value.
inline uint32_t C(A a, int i) {
  return uint32_t(VXGetInt32(a, i));
}

// The text form of argument i, freed when it goes. A string is its own text form: it is
// read where it lies, for as long as the call that was given it.
struct TextArg {
  // What the text cores read: either the script's own string or the buffer in `made`.
  const char* text = nullptr;
  // Stays null for a string argument, so the destructor does not release memory that belongs to
  // the script's value.
  char* made = nullptr;
  TextArg(A a, int i) {
    if (a[i].Kind() == KIND_STRING) {
      const char* s = RValue_GetString(&a[i]);
      // A string value without characters behind it reads as empty text, so the cores get a valid
      // pointer.
      text = s ? s : "";
    } else {
      Graphics_ValueToNewString(&a[i], 1024, &made);
      text = made;
    }
  }
  ~TextArg() { KV_FREE(made); }
  // A copy would release the same buffer a second time.
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
};

KV_BUILTIN(F_DrawText) {
  (void)result;
  TextArg t(args, 2);
  // The two -1 values select the font's line height and no wrapping.
  GR_Text_Draw(N(args, 0), N(args, 1), t.text, -1, -1);
}
KV_BUILTIN(F_DrawTextExt) {
  (void)result;
  TextArg t(args, 2);
  // Negative values from the script work the same way, so draw_text_ext with -1, -1 draws as
  // draw_text does.
  GR_Text_Draw(N(args, 0), N(args, 1), t.text, I(args, 3), I(args, 4));
}
KV_BUILTIN(F_DrawTextColour) {
  (void)result;
  TextArg t(args, 2);
  // Four colours at 3 to 6, then the alpha at 7; the current draw colour and alpha play no part.
  GR_Text_DrawColour(N(args, 0), N(args, 1), t.text, -1, -1, C(args, 3), C(args, 4), C(args, 5),
                     C(args, 6), N(args, 7));
}
KV_BUILTIN(F_DrawTextExtColour) {
  (void)result;
  TextArg t(args, 2);
  // Separation and width come in at 3 and 4, which moves the colours and the alpha up by two.
  GR_Text_DrawColour(N(args, 0), N(args, 1), t.text, I(args, 3), I(args, 4), C(args, 5), C(args, 6),
                     C(args, 7), C(args, 8), N(args, 9));
}
KV_BUILTIN(F_DrawTextTransformed) {
  (void)result;
  TextArg t(args, 2);
  // x scale, y scale and angle in degrees follow the text.
  GR_Text_DrawTransformed(N(args, 0), N(args, 1), t.text, -1, -1, N(args, 3), N(args, 4),
                          N(args, 5));
}
KV_BUILTIN(F_DrawTextExtTransformed) {
  (void)result;
  TextArg t(args, 2);
  GR_Text_DrawTransformed(N(args, 0), N(args, 1), t.text, I(args, 3), I(args, 4), N(args, 5),
                          N(args, 6), N(args, 7));
}
KV_BUILTIN(F_DrawTextTransformedColour) {
  (void)result;
  TextArg t(args, 2);
  GR_Text_DrawTransformedColour(N(args, 0), N(args, 1), t.text, -1, -1, N(args, 3), N(args, 4),
                                N(args, 5), C(args, 6), C(args, 7), C(args, 8), C(args, 9),
                                N(args, 10));
}
KV_BUILTIN(F_DrawTextExtTransformedColour) {
  (void)result;
  TextArg t(args, 2);
  // The longest form: layout at 3 and 4, scales and angle at 5 to 7, colours at 8 to 11, alpha at
  // 12.
  GR_Text_DrawTransformedColour(N(args, 0), N(args, 1), t.text, I(args, 3), I(args, 4), N(args, 5),
                                N(args, 6), N(args, 7), C(args, 8), C(args, 9), C(args, 10),
                                C(args, 11), N(args, 12));
}

// The measuring built-ins work on a private copy of the text.
KV_BUILTIN(F_StringWidth) {
  TextArg t(args, 0);
  // Without wrapping, the widest of the lines split at line breaks is returned.
  result = double(GR_Text_StringWidth(t.text, -1, -1));
}
KV_BUILTIN(F_StringHeight) {
  TextArg t(args, 0);
  result = double(GR_Text_StringHeight(t.text, -1, -1));
}
KV_BUILTIN(F_StringWidthExt) {
  TextArg t(args, 0);
  // The separation is passed on but does not change a width; the wrapping width does.
  result = double(GR_Text_StringWidth(t.text, I(args, 1), I(args, 2)));
}
KV_BUILTIN(F_StringHeightExt) {
  TextArg t(args, 0);
  // Here both matter: the width decides how many lines there are, the separation how far apart
  // they lie.
  result = double(GR_Text_StringHeight(t.text, I(args, 1), I(args, 2)));
}

}  // namespace

void Graphics_RegisterTextDrawing() {
  // The last number is the argument count and has to match the highest index read: draw_text_ext
  // reads up to args[4], so 5. The colour and color spellings share one function.
  Function_Add("draw_text", F_DrawText, 3);
  Function_Add("draw_text_ext", F_DrawTextExt, 5);
  Function_Add("draw_text_colour", F_DrawTextColour, 8);
  Function_Add("draw_text_color", F_DrawTextColour, 8);
  Function_Add("draw_text_ext_colour", F_DrawTextExtColour, 10);
  Function_Add("draw_text_ext_color", F_DrawTextExtColour, 10);
  Function_Add("draw_text_transformed", F_DrawTextTransformed, 6);
  Function_Add("draw_text_ext_transformed", F_DrawTextExtTransformed, 8);
  Function_Add("draw_text_transformed_colour", F_DrawTextTransformedColour, 11);
  Function_Add("draw_text_transformed_color", F_DrawTextTransformedColour, 11);
  Function_Add("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13);
  Function_Add("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13);
  Function_Add("string_width", F_StringWidth, 1);
  Function_Add("string_height", F_StringHeight, 1);
  Function_Add("string_width_ext", F_StringWidthExt, 3);
  Function_Add("string_height_ext", F_StringHeightExt, 3);
}

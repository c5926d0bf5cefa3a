// The text drawing and measuring built-ins: the text argument is any value turned into
// text, drawn or measured by the text cores, and freed.
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/text.h"
#include "vm/function_registry.h"

namespace {

using A = RValue*;
#define BUILTIN(name) void name(RValue& r, CInstance*, CInstance*, int, RValue* a)

inline int32_t I(A a, int i) { return VXGetInt32(a, i); }
inline float N(A a, int i) { return VXGetFloat(a, i); }
inline uint32_t C(A a, int i) { return uint32_t(VXGetInt32(a, i)); }

// The text form of argument i, freed when it goes.
struct TextArg {
  char* text = nullptr;
  TextArg(A a, int i) { Graphics_ValueToNewString(&a[i], 1024, &text); }
  ~TextArg() { KV_FREE(text); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
};

BUILTIN(F_DrawText) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_Draw(N(a, 0), N(a, 1), t.text, -1, -1);
}
BUILTIN(F_DrawTextExt) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_Draw(N(a, 0), N(a, 1), t.text, I(a, 3), I(a, 4));
}
BUILTIN(F_DrawTextColour) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawColour(N(a, 0), N(a, 1), t.text, -1, -1, C(a, 3), C(a, 4), C(a, 5), C(a, 6), N(a, 7));
}
BUILTIN(F_DrawTextExtColour) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawColour(N(a, 0), N(a, 1), t.text, I(a, 3), I(a, 4), C(a, 5), C(a, 6), C(a, 7),
                     C(a, 8), N(a, 9));
}
BUILTIN(F_DrawTextTransformed) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawTransformed(N(a, 0), N(a, 1), t.text, -1, -1, N(a, 3), N(a, 4), N(a, 5));
}
BUILTIN(F_DrawTextExtTransformed) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawTransformed(N(a, 0), N(a, 1), t.text, I(a, 3), I(a, 4), N(a, 5), N(a, 6), N(a, 7));
}
BUILTIN(F_DrawTextTransformedColour) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawTransformedColour(N(a, 0), N(a, 1), t.text, -1, -1, N(a, 3), N(a, 4), N(a, 5),
                                C(a, 6), C(a, 7), C(a, 8), C(a, 9), N(a, 10));
}
BUILTIN(F_DrawTextExtTransformedColour) {
  (void)r;
  TextArg t(a, 2);
  GR_Text_DrawTransformedColour(N(a, 0), N(a, 1), t.text, I(a, 3), I(a, 4), N(a, 5), N(a, 6),
                                N(a, 7), C(a, 8), C(a, 9), C(a, 10), C(a, 11), N(a, 12));
}

// The measuring built-ins work on a private copy of the text.
BUILTIN(F_StringWidth) {
  TextArg t(a, 0);
  r = double(GR_Text_StringWidth(t.text, -1, -1));
}
BUILTIN(F_StringHeight) {
  TextArg t(a, 0);
  r = double(GR_Text_StringHeight(t.text, -1, -1));
}
BUILTIN(F_StringWidthExt) {
  TextArg t(a, 0);
  r = double(GR_Text_StringWidth(t.text, I(a, 1), I(a, 2)));
}
BUILTIN(F_StringHeightExt) {
  TextArg t(a, 0);
  r = double(GR_Text_StringHeight(t.text, I(a, 1), I(a, 2)));
}

}  // namespace

void Graphics_RegisterTextDrawing() {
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

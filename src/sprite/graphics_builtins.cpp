// The graphics registrar, the helpers every graphics family shares, the colour built-ins,
// the draw settings and the entry points compiled code calls directly.
#include "sprite/graphics_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "vm/function_registry.h"

// Gives scripts colour maths, draw state and text settings through small wrappers that turn script
// values into C++ types and store answers as doubles. The GR_Colour functions convert 0xBBGGRR
// integers, going through floats for hue, saturation and merging. Font and alignment go to the
// text module's hooks when these are set and to local variables otherwise; compiled code reaches
// the same setters through the Graphics_ entry points. Registration binds the wrappers to their
// script names and then runs the other graphics families.
GraphicsFamilies g_GraphicsFamilies;
GraphicsTextHooks g_GraphicsTextHooks;
bool g_VectorAntialias = false;
float g_VectorAntialiasLevel = 1.0f;
bool g_SkeletonBlendModes = false;

namespace {

// Text settings kept while no text module serves them.
int32_t g_Font = -1, g_HAlign = 0, g_VAlign = 0;

// The setter and getter slots are tested separately, so a text module has to fill both; with only
// one set, a font would be written in one place and read from another. A font stored locally is
// not passed on here when a hook arrives later.
void SetFont(int32_t font) {
  if (g_GraphicsTextHooks.SetFont)
    g_GraphicsTextHooks.SetFont(font);
  else
    g_Font = font;
}
void SetHAlign(int32_t a) {
  if (g_GraphicsTextHooks.SetHAlign)
    g_GraphicsTextHooks.SetHAlign(a);
  else
    g_HAlign = a;
}
void SetVAlign(int32_t a) {
  if (g_GraphicsTextHooks.SetVAlign)
    g_GraphicsTextHooks.SetVAlign(a);
  else
    g_VAlign = a;
}

double ClampByte(double v) {
  return std::clamp(v, 0.0, 255.0);
}

// ---- Colour built-ins ---------------------------------------------------------------------

void F_MakeColourRGB(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = double(Graphics_MakeColourRGB(VXGetInt32(a, 0), VXGetInt32(a, 1), VXGetInt32(a, 2)));
}

void F_MakeColourHSV(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double h = ClampByte(VXGetFloat(a, 0)), s = ClampByte(VXGetFloat(a, 1)),
               v = ClampByte(VXGetFloat(a, 2));
  r = double(GR_Colour_HSVToRGB(h, s, v));
}

void F_ColourGetRed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = double(uint32_t(VXGetInt32(a, 0)) & 255u);
}
void F_ColourGetGreen(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = double((uint32_t(VXGetInt32(a, 0)) >> 8) & 255u);
}
void F_ColourGetBlue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = double((uint32_t(VXGetInt32(a, 0)) >> 16) & 255u);
}

// kPart picks what is returned: 0 hue, 1 saturation, 2 value. All three are worked out on each
// call, and the registration below binds one instance to each pair of names.
template <int kPart>
void F_ColourGetHSV(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double hsv[3];
  GR_Colour_ToHSV(uint32_t(VXGetInt32(a, 0)), &hsv[0], &hsv[1], &hsv[2]);
  r = hsv[kPart];
}

void F_MergeColour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const uint32_t c1 = uint32_t(VXGetInt32(a, 0)), c2 = uint32_t(VXGetInt32(a, 1));
  r = double(GR_Colour_Merge(c1, c2, double(VXGetFloat(a, 2))));
}

// ---- Draw settings ------------------------------------------------------------------------

void F_DrawSetColour(RValue&, CInstance*, CInstance*, int, RValue* a) {
  GR_Draw_SetColour(uint32_t(VXGetInt32(a, 0)));
}
void F_DrawGetColour(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The mask drops the top byte, so the 0xFFFFFFFF stored for a newer game file reads back as
  // 16777215.
  r = double(GR_Draw_GetColour() & 0xFFFFFFu);
}
void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int, RValue* a) {
  GR_Draw_SetAlpha(VXGetFloat(a, 0));
}
void F_DrawGetAlpha(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(GR_Draw_GetAlpha());
}
void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int, RValue* a) {
  GR_Draw_SetCirclePrecision(VXGetInt32(a, 0));
}
void F_DrawGetCirclePrecision(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(GR_Draw_GetCirclePrecision());
}
void F_DrawSetFont(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetFont(VXGetInt32(a, 0));
}
void F_DrawGetFont(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Ask(g_GraphicsTextHooks.GetFont, g_Font));
}
void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetHAlign(VXGetInt32(a, 0));
}
void F_DrawGetHAlign(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Ask(g_GraphicsTextHooks.GetHAlign, g_HAlign));
}
void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetVAlign(VXGetInt32(a, 0));
}
void F_DrawGetVAlign(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Ask(g_GraphicsTextHooks.GetVAlign, g_VAlign));
}
void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_RunnerGlobals.drawEvents = VXGetBool(a, 0);
}
void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_VectorAntialias = VXGetBool(a, 0);
}
void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const float level = VXGetFloat(a, 0);
  // Limits the level to 0..1, so 1.5 is stored as 1 and -2 as 0. A NaN fails both comparisons and
  // is stored as 0 too.
  g_VectorAntialiasLevel = level > 1.0f ? 1.0f : level > 0.0f ? level : 0.0f;
}
void F_DrawGetSwfAALevel(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(g_VectorAntialiasLevel);
}
void F_DrawEnableSkeletonBlendModes(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  g_SkeletonBlendModes = VXGetBool(a, 0);
}
void F_DrawGetEnableSkeletonBlendModes(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = g_SkeletonBlendModes ? 1.0 : 0.0;
}
void F_ShaderEnableCornerId(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_ShaderCornerIds = VXGetBool(a, 0);
}

}  // namespace

// ---- Registration ---------------------------------------------------------------------------

void Graphics_RegisterColourAndSettings() {
  // A game file of the newer format draws in opaque white until told otherwise.
  if (g_NewerRuntime) {
    // The current colour and the default are set together so that they agree from the start.
    // g_NewerRuntime is tested only at this point, so it has to be known before registration.
    g_DrawColour = g_DefaultDrawColour = 0xFFFFFFFFu;
    g_DrawAlpha = 255;
  }
  // The two spellings share one function, so a change reaches both names. The last number matches
  // how many arguments the function reads from its array.
  Function_Add("make_colour_rgb", F_MakeColourRGB, 3);
  Function_Add("make_color_rgb", F_MakeColourRGB, 3);
  Function_Add("make_colour_hsv", F_MakeColourHSV, 3);
  Function_Add("make_color_hsv", F_MakeColourHSV, 3);
  Function_Add("colour_get_red", F_ColourGetRed, 1);
  Function_Add("color_get_red", F_ColourGetRed, 1);
  Function_Add("colour_get_green", F_ColourGetGreen, 1);
  Function_Add("color_get_green", F_ColourGetGreen, 1);
  Function_Add("colour_get_blue", F_ColourGetBlue, 1);
  Function_Add("color_get_blue", F_ColourGetBlue, 1);
  Function_Add("colour_get_hue", F_ColourGetHSV<0>, 1);
  Function_Add("color_get_hue", F_ColourGetHSV<0>, 1);
  Function_Add("colour_get_saturation", F_ColourGetHSV<1>, 1);
  Function_Add("color_get_saturation", F_ColourGetHSV<1>, 1);
  Function_Add("colour_get_value", F_ColourGetHSV<2>, 1);
  Function_Add("color_get_value", F_ColourGetHSV<2>, 1);
  Function_Add("merge_colour", F_MergeColour, 3);
  Function_Add("merge_color", F_MergeColour, 3);

  Function_Add("draw_set_colour", F_DrawSetColour, 1);
  Function_Add("draw_set_color", F_DrawSetColour, 1);
  Function_Add("draw_get_colour", F_DrawGetColour, 0);
  Function_Add("draw_get_color", F_DrawGetColour, 0);
  Function_Add("draw_set_alpha", F_DrawSetAlpha, 1);
  Function_Add("draw_get_alpha", F_DrawGetAlpha, 0);
  Function_Add("draw_set_circle_precision", F_DrawSetCirclePrecision, 1);
  Function_Add("draw_get_circle_precision", F_DrawGetCirclePrecision, 0);
  Function_Add("draw_set_font", F_DrawSetFont, 1);
  Function_Add("draw_get_font", F_DrawGetFont, 0);
  Function_Add("draw_set_halign", F_DrawSetHAlign, 1);
  Function_Add("draw_get_halign", F_DrawGetHAlign, 0);
  Function_Add("draw_set_valign", F_DrawSetVAlign, 1);
  Function_Add("draw_get_valign", F_DrawGetVAlign, 0);
  Function_Add("draw_enable_drawevent", F_DrawEnableDrawEvent, 1);
  Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1);
  Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1);
  Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0);
  Function_Add("draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1);
  Function_Add("draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0);
  Function_Add("shader_enable_corner_id", F_ShaderEnableCornerId, 1);
}

void Graphics_RegisterBuiltins() {
  Graphics_RegisterColourAndSettings();
  Graphics_RegisterShapes();
  // The slots are read during this call, so a family has to fill its slot beforehand; one filled
  // later registers nothing until the registrar runs again.
  Call(g_GraphicsFamilies.SpritesTextFontsTextures);
  Call(g_GraphicsFamilies.SurfacesAndScreenSaving);
  Graphics_RegisterDisplayAndWindow();
  Call(g_GraphicsFamilies.SkeletalAnimation);
}

// ---- Helpers ------------------------------------------------------------------------------

void Graphics_ReturnValueArray(RValue& result, int count, const GraphicsArrayValue* values) {
  // The old value is released before the inputs are read, so the texts in values must not belong
  // to the result being replaced.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  // By now the result is already an array, so a count of zero or less still answers an array and
  // not the previous value.
  if (count <= 0) return;
  Array_Resize(result.arr, count);
  for (int i = 0; i < count; ++i) {
    RValue* e = Array_Entry(result.arr, i);
    if (values[i].text)
      RValue_CreateString(e, values[i].text);
    else
      *e = values[i].value;
  }
}

void Graphics_ValueToNewString(const RValue* value, uint32_t startCapacity, char** out) {
  uint32_t capacity = std::max<uint32_t>(startCapacity, 1);
  char* base = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
  base[0] = '\0';
  char* cursor = base;
  RValue_AppendText(cursor, base, capacity, value);
  const size_t length = std::strlen(base);
  // Trims the block to the text and its terminator, so "abc" ends up in 4 bytes. When the
  // reallocation answers null, the untrimmed block is handed out instead.
  char* shrunk =
      static_cast<char*>(MemoryManager_Realloc(base, uint32_t(length + 1), __FILE__, __LINE__));
  *out = shrunk ? shrunk : base;
}

// ---- Colours ------------------------------------------------------------------------------
// Every conversion runs in single precision, so that colours made from hue, saturation and
// value come out the same on every machine.

void GR_Colour_ToHSV(uint32_t colour, double* hue, double* saturation, double* value) {
  const float r = float(colour & 255u) / 255.0f, g = float((colour >> 8) & 255u) / 255.0f,
              b = float((colour >> 16) & 255u) / 255.0f;
  const float largest = std::max({r, g, b}), smallest = std::min({r, g, b});
  const float range = largest - smallest;
  float h = 0.0f, s = 0.0f;
  // Black has no saturation or hue to work out, and skipping it avoids a division by zero.
  if (largest != 0.0f) {
    s = range / largest;
    // A grey has equal channels and so a range of 0, which would be the divisor of the hue below.
    // Its hue stays 0.
    if (s != 0.0f) {
      // The exact comparison works because std::max returns one of the three values unchanged. The
      // largest channel selects the third of the circle centred on 0, 120 or 240 degrees: pure
      // green gives 120 degrees, later scaled to 85.
      if (r == largest)
        h = (g - b) * 60.0f / range;
      else if (g == largest)
        h = (b - r) * 60.0f / range + 120.0f;
      else
        h = (r - g) * 60.0f / range + 240.0f;
      // With red largest and blue above green the hue comes out negative. Magenta gives -60, which
      // becomes 300 degrees and then 212.5 on the 0..255 scale.
      if (h < 0.0f) h += 360.0f;
    }
  }
  float out[3];
  GR_Colour_ClampRGB(out, h * 255.0f / 360.0f, s * 255.0f, largest * 255.0f);
  *hue = out[0];
  *saturation = out[1];
  *value = out[2];
}

// Splits the hue into 60-degree sectors and picks the channels from v (strongest), p (weakest), q
// (falling through the sector) and t (rising). Hue 85 at full saturation and value gives 120
// degrees, sector 2 and f = 0, so green is 255 and the others 0.
void GR_Colour_HSVToBytes(float hue, float saturation, float value, uint8_t* record) {
  float degrees = hue * 360.0f / 255.0f;
  // A full turn has to give the same colour as hue 0. Left at 360 it would reach sector 6 with f =
  // 0, and the default branch would make magenta instead of red.
  if (degrees == 360.0f) degrees = 0.0f;
  const float s = saturation / 255.0f, v = value / 255.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    // A hue that is no number falls to the last sector (its parts then read 0 where
    // they are no number) instead of converting NaN to an integer.
    const float sixths = degrees / 60.0f;
    const int sector = sixths > -2147483648.0f && sixths < 2147483648.0f ? int(sixths) : 5;
    const float f = sixths - float(sector);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  // A part that is no number (from a NaN argument) is 0.
  auto byte = [](float c) {
    // Adding a half before truncating rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128. The
    // result is limited to 0..255 before it becomes a byte.
    const float x = std::trunc(c * 255.0f + 0.5f);
    return !(x > 0.0f) ? uint8_t(0) : uint8_t(x < 255.0f ? x : 255.0f);
  };
  GR_Colour_SetBytesRGB(record, byte(r), byte(g), byte(b));
}

uint32_t GR_Colour_HSVToRGB(double hue, double saturation, double value) {
  uint8_t record[3];
  GR_Colour_HSVToBytes(float(hue), float(saturation), float(value), record);
  return GR_Colour_BytesToInt(record);
}

uint32_t GR_Colour_Merge(uint32_t a, uint32_t b, double amount) {
  const float t = float(amount);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 255u), cb = float((b >> shift) & 255u);
    // The amount is not limited to 0..1. With channels 0 and 255, an amount of 0.5 gives 127.5,
    // which rounds to 128, and 2 gives 510, whose low 8 bits are 254.
    const float m = std::nearbyint(ca * (1.0f - t) + cb * t);
    // Only the low 8 bits are kept, so a far-out amount wraps instead of overflowing.
    const int64_t n = std::isfinite(m) ? int64_t(std::fmod(double(m), 4294967296.0)) : 0;
    out |= (uint32_t(n) & 255u) << shift;
  }
  return out;
}

void GR_Colour_ClampRGB(float* out, float r, float g, float b) {
  out[0] = std::clamp(r, 0.0f, 255.0f);
  out[1] = std::clamp(g, 0.0f, 255.0f);
  out[2] = std::clamp(b, 0.0f, 255.0f);
}

void GR_Colour_SetBytesRGB(uint8_t* record, uint8_t r, uint8_t g, uint8_t b) {
  // GR_Colour_BytesToInt relies on this order: it treats the first byte as the highest, which puts
  // blue on top.
  record[0] = b;
  record[1] = g;
  record[2] = r;
}

uint32_t GR_Colour_BytesToInt(const uint8_t* record) {
  // For red 255, green 128 and blue 0 the record 0, 128, 255 gives 33023, which is 0x0080FF.
  return (uint32_t(record[0]) * 256u + record[1]) * 256u + record[2];
}

// ---- Entry points ---------------------------------------------------------------------------

int64_t Graphics_ColourGetRed(int64_t colour) {
  return colour & 255;
}
int64_t Graphics_ColourGetGreen(int64_t colour) {
  return (colour >> 8) & 255;
}
int64_t Graphics_ColourGetBlue(int64_t colour) {
  return (colour >> 16) & 255;
}
int32_t Graphics_MakeColourRGB(int32_t red, int32_t green, int32_t blue) {
  // Unsigned arithmetic makes negative or large parts wrap instead of overflowing a signed int.
  // The parts are not limited to a byte: red 256 adds 1 to green.
  return int32_t(uint32_t(blue) * 65536u + uint32_t(green) * 256u + uint32_t(red));
}
void Graphics_DrawSetFont(int32_t font) {
  SetFont(font);
}
void Graphics_DrawSetHAlign(int32_t align) {
  SetHAlign(align);
}

// The graphics built-ins: their registrar, the module settings they own, the helpers the
// families share, the colour conversions and the entry points compiled code calls
// directly.
#pragma once
#include <cstdint>

struct RValue;

// The registrar of every graphics family, in this order: colours and draw settings,
// shapes and primitives, sprites/text/fonts/textures, surfaces and screen saving, display
// and window, skeletal animation. The families built in later files fill their slot.
struct GraphicsFamilies {
  void (*SpritesTextFontsTextures)() = nullptr;
  void (*SurfacesAndScreenSaving)() = nullptr;
  void (*SkeletalAnimation)() = nullptr;
};
extern GraphicsFamilies g_GraphicsFamilies;
void Graphics_RegisterBuiltins();
// Each family's own registration (the registrar calls them in order).
void Graphics_RegisterColourAndSettings();
void Graphics_RegisterShapes();
void Graphics_RegisterDisplayAndWindow();

// ---- Module settings ---------------------------------------------------------------------
extern bool g_VectorAntialias;
extern float g_VectorAntialiasLevel;
extern bool g_SkeletonBlendModes;

// ---- Text settings ----------------------------------------------------------------------
// The text drawing fills these (sprite/text.cpp); while a slot is empty the value is kept
// here.
struct GraphicsTextHooks {
  void (*SetFont)(int32_t font) = nullptr;
  int32_t (*GetFont)() = nullptr;
  void (*SetHAlign)(int32_t align) = nullptr;
  int32_t (*GetHAlign)() = nullptr;
  void (*SetVAlign)(int32_t align) = nullptr;
  int32_t (*GetVAlign)() = nullptr;
};
extern GraphicsTextHooks g_GraphicsTextHooks;

// ---- Helpers ----------------------------------------------------------------------------
// The result becomes an array of count numbers, or of strings where text is not null
// (arrays of numbers only: Graphics_ReturnRealArray in gfx/real_array.h).
struct GraphicsArrayValue {
  double value;
  const char* text;
};
void Graphics_ReturnValueArray(RValue& result, int count, const GraphicsArrayValue* values);
// A new memory-manager text holding the value's text form; the caller frees it.
void Graphics_ValueToNewString(const RValue* value, uint32_t startCapacity, char** out);

// ---- Colours ------------------------------------------------------------------------------
// Colours are 0xBBGGRR. Hue, saturation and value are each 0..255 with a fraction (hue
// 255 is a full turn). A byte record holds blue, green, red in that order.
void GR_Colour_ToHSV(uint32_t colour, double* hue, double* saturation, double* value);
uint32_t GR_Colour_HSVToRGB(double hue, double saturation, double value);
void GR_Colour_HSVToBytes(float hue, float saturation, float value, uint8_t* record);
// Per channel a x (1 - t) + b x t, rounded half to even, low 8 bits kept.
uint32_t GR_Colour_Merge(uint32_t a, uint32_t b, double amount);
// Each of the three values clamped to 0..255.
void GR_Colour_ClampRGB(float* out, float r, float g, float b);
void GR_Colour_SetBytesRGB(uint8_t* record, uint8_t r, uint8_t g, uint8_t b);
uint32_t GR_Colour_BytesToInt(const uint8_t* record);

// ---- Entry points for compiled code ----------------------------------------------------
int64_t Graphics_ColourGetRed(int64_t colour);
int64_t Graphics_ColourGetGreen(int64_t colour);
int64_t Graphics_ColourGetBlue(int64_t colour);
int32_t Graphics_MakeColourRGB(int32_t red, int32_t green, int32_t blue);
void Graphics_DrawSetFont(int32_t font);
void Graphics_DrawSetHAlign(int32_t align);

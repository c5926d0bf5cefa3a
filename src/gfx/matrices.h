// The renderer's 4 x 4 float matrices (row-major, row vectors multiplied on the left,
// translation in elements 12 to 14), the five device matrix slots drawing reads and
// writes, the eight lights with the ambient colour, and the small colour helpers.
#pragma once
#include <cstdint>

struct Matrix44 {
  float m[16];
};

// Device matrix slots.
enum MatrixSlot : int {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
  kMatrixSlotCount = 5
};
extern Matrix44 g_Matrices[kMatrixSlotCount];

void Matrix_SetIdentity(Matrix44& m);
void Matrix_BuildTranslation(Matrix44& m, float x, float y, float z);
void Matrix_BuildRotationZ(Matrix44& m, float degrees);
void Matrix_BuildLookAt(Matrix44& out, const float from[3], const float to[3], const float up[3]);
// out = a x b; out must be neither a nor b.
void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);
void Matrix_MultiplyUnrolled(Matrix44& out, const Matrix44& a, const Matrix44& b);
void Matrix_BuildOrtho(Matrix44& out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(Matrix44& out, float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFov(Matrix44& out, float fov, float aspect, float znear, float zfar);
// Inverts in place; false (m unchanged) when the determinant is exactly 0.
bool Matrix_Invert(Matrix44& m);

void GR_D3D_GetMatrix(int slot, Matrix44& out);
void GR_D3D_SetMatrix(int slot, const Matrix44& m);
// Each of the three may be null (left as it is).
void GR_D3D_SetMatrices(const Matrix44* world, const Matrix44* view, const Matrix44* projection);

// Lights. Kinds: 0 directional, 1 point.
struct GR_Light {
  int32_t kind = 0;
  uint8_t enabled = 0;
  float vector[3] = {0, 0, 0};
  float range = 0;
  float colour[4] = {0, 0, 0, 0};
};
extern GR_Light g_Lights[8];
extern float g_AmbientColour[4];

void GR_Light_DefineDirection(int index, float x, float y, float z, uint32_t colour);
void GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int index, bool on);
void GR_Light_SetAmbient(uint32_t colour);
// Puts the lights and the ambient colour back as they are at program start.
void GR_Light_ResetAll();

uint32_t GR_Colour_CombineAlpha(uint32_t colour, uint32_t alpha);
uint32_t GR_Colour_PackARGB(uint32_t colour, uint32_t alpha);
uint32_t GR_Colour_AlphaToByte(float alpha);
uint32_t GR_Colour_Lerp(uint32_t a, uint32_t b, float t);

// The general matrix of the matrix built-ins, frame drawing and sequences: rotation by the
// angles about x, y and z (radians, taken as given), then the scales along the result's
// axes, then the translation.
void GR_Matrix_Build(Matrix44& out, float x, float y, float z, float ax, float ay, float az,
                     float sx, float sy, float sz);

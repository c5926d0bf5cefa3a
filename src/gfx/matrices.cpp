// The renderer's 4 x 4 matrices: identity, translation, rotation, views and products.
#include "gfx/matrices.h"

#include <cmath>
#include <cstring>

#include "gfx/d3d_globals.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"

namespace {

// Pi / 180: 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;

// Returns the matrix by value so that the g_Matrices initialiser below can use it.
Matrix44 Identity() {
  Matrix44 m;
  Matrix_SetIdentity(m);
  return m;
}

// The vector must not have zero length: there is no test, and 0 / 0 would fill it with NaN.
void Normalize(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
}

// out must be a different array from a and b, because out[0] is written before a[0] and b[0] are
// read. (1,0,0) x (0,1,0) gives (0,0,1).
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Slots 3 and 4 follow the others.
void DeriveSlots(bool worldView) {
  // World-view is world x view, and the full product is world-view x projection, so slot 3 must be
  // current before slot 4 is built. When just the projection changed, slot 3 still holds and its
  // product is skipped.
  if (worldView)
    Matrix_Multiply(g_Matrices[kMatrixWorldView], g_Matrices[kMatrixWorld],
                    g_Matrices[kMatrixView]);
  Matrix_Multiply(g_Matrices[kMatrixWorldViewProjection], g_Matrices[kMatrixWorldView],
                  g_Matrices[kMatrixProjection]);
}

}  // namespace

// Starting with identity in all five slots keeps the derived slots correct from the outset, since
// identity x identity is identity.
Matrix44 g_Matrices[kMatrixSlotCount] = {Identity(), Identity(), Identity(), Identity(),
                                         Identity()};

void Matrix_SetIdentity(Matrix44& m) {
  std::memset(m.m, 0, sizeof m.m);
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

// The offsets sit in the last row because points are row vectors: with x = 10 and y = 20 the point
// (1, 1, 0) moves to (11, 21, 0).
void Matrix_BuildTranslation(Matrix44& m, float x, float y, float z) {
  Matrix_SetIdentity(m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
}

// At 90 degrees the row vector (1, 0, 0) becomes (0, -1, 0), which is an anticlockwise turn when y
// points down the screen.
void Matrix_BuildRotationZ(Matrix44& m, float degrees) {
  Matrix_SetIdentity(m);
  const float r = degrees * kDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  m.m[0] = c;
  m.m[1] = -s;
  m.m[4] = s;
  m.m[5] = c;
}

// Builds a left-handed view: z runs from the eye to the target, x is up x z, and y is z x x. The
// eye and target must differ and up must not be parallel to the line between them, or Normalize
// divides by zero. With the eye at (0, 0, -10) looking at the origin with up (0, 1, 0), the origin
// lands at view z = 10.
void Matrix_BuildLookAt(Matrix44& out, const float from[3], const float to[3], const float up[3]) {
  float z[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  Normalize(z);
  float u[3] = {up[0], up[1], up[2]};
  Normalize(u);
  float x[3];
  Cross(x, u, z);
  Normalize(x);
  float y[3];
  Cross(y, z, x);
  Normalize(y);
  float* m = out.m;
  // The axes are stored as columns, so multiplying a row vector by the matrix takes its dot
  // product with each axis.
  m[0] = x[0], m[4] = x[1], m[8] = x[2];
  m[1] = y[0], m[5] = y[1], m[9] = y[2];
  m[2] = z[0], m[6] = z[1], m[10] = z[2];
  m[3] = m[7] = m[11] = 0.0f;
  // The last row moves the eye itself to the view's origin.
  m[12] = -Dot(x, from);
  m[13] = -Dot(y, from);
  m[14] = -Dot(z, from);
  m[15] = 1.0f;
}

// With row vectors, a takes effect first and b second: a shift by 5 times a scale by 2 sends x = 1
// to 12, not 7.
void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r * 4 + k] * b.m[k * 4 + c];
      out.m[r * 4 + c] = sum;
    }
}

// The same product as Matrix_Multiply with the inner loops written out. b is read again for each
// row, so storing the result over b would feed finished rows into later sums.
void Matrix_MultiplyUnrolled(Matrix44& out, const Matrix44& a, const Matrix44& b) {
  const float* A = a.m;
  const float* B = b.m;
  for (int r = 0; r < 4; ++r) {
    const float a0 = A[r * 4], a1 = A[r * 4 + 1], a2 = A[r * 4 + 2], a3 = A[r * 4 + 3];
    out.m[r * 4 + 0] = a0 * B[0] + a1 * B[4] + a2 * B[8] + a3 * B[12];
    out.m[r * 4 + 1] = a0 * B[1] + a1 * B[5] + a2 * B[9] + a3 * B[13];
    out.m[r * 4 + 2] = a0 * B[2] + a1 * B[6] + a2 * B[10] + a3 * B[14];
    out.m[r * 4 + 3] = a0 * B[3] + a1 * B[7] + a2 * B[11] + a3 * B[15];
  }
}

// Maps a box centred on the view axis: x = width / 2 goes to 1, and depth goes from 0 at znear to
// 1 at zfar. Sizes or ranges that would divide by zero give the identity instead.
void Matrix_BuildOrtho(Matrix44& out, float width, float height, float znear, float zfar) {
  if (width == 0.0f || height == 0.0f || znear == zfar) {
    Matrix_SetIdentity(out);
    return;
  }
  std::memset(out.m, 0, sizeof out.m);
  out.m[0] = 2.0f / width;
  out.m[5] = 2.0f / height;
  out.m[10] = 1.0f / (zfar - znear);
  // With znear 1 and zfar 101, m[10] is 0.01 and this is -0.01, so z = 1 gives 0 and z = 101 gives
  // 1.
  out.m[14] = znear / (znear - zfar);
  out.m[15] = 1.0f;
}

// width and height are measured at the near plane, so x = width / 2 at z = znear lands on 1 after
// the divide by w.
void Matrix_BuildPerspective(Matrix44& out, float width, float height, float znear, float zfar) {
  if (width == 0.0f || height == 0.0f || znear == zfar) {
    Matrix_SetIdentity(out);
    return;
  }
  std::memset(out.m, 0, sizeof out.m);
  out.m[0] = 2.0f * znear / width;
  out.m[5] = 2.0f * znear / height;
  out.m[10] = zfar / (zfar - znear);
  // Copies view z into w, which makes distant things smaller after the divide; m[15] stays 0 for
  // the same reason. With znear 1 and zfar 101, z = 101 gives (102.01 - 1.01) / 101 = 1.
  out.m[11] = 1.0f;
  out.m[14] = -znear * zfar / (zfar - znear);
}

// fov is the full vertical angle in radians and aspect is width over height. At 90 degrees the
// half-angle tangent is 1, so m[5] is 1, and an aspect of 2 makes m[0] 0.5.
void Matrix_BuildPerspectiveFov(Matrix44& out, float fov, float aspect, float znear, float zfar) {
  if (fov == 0.0f || aspect == 0.0f || znear == zfar) {
    Matrix_SetIdentity(out);
    return;
  }
  const float y = 1.0f / std::tan(fov * 0.5f);
  std::memset(out.m, 0, sizeof out.m);
  out.m[0] = y / aspect;
  out.m[5] = y;
  out.m[10] = zfar / (zfar - znear);
  out.m[11] = 1.0f;
  out.m[14] = -znear * zfar / (zfar - znear);
}

// Works by cofactors: inv receives them already transposed, and dividing by the determinant gives
// the inverse.
bool Matrix_Invert(Matrix44& mat) {
  const float* m = mat.m;
  // The cofactors go to a separate array because m points into mat, and each of them needs the
  // original elements.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first row of m times the first column of inv is the determinant, so no further cofactors
  // are needed.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) mat.m[i] = inv[i] * r;
  return true;
}

// An out-of-range slot leaves out untouched, so a caller that has not checked the slot must fill
// out beforehand.
void GR_D3D_GetMatrix(int slot, Matrix44& out) {
  if (slot >= 0 && slot < kMatrixSlotCount) out = g_Matrices[slot];
}

void GR_D3D_SetMatrix(int slot, const Matrix44& m) {
  if (!GR_D3D_Device || slot < 0 || slot >= kMatrixSlotCount) return;
  // Vertices already batched were meant for the old matrices, so they must be drawn before the
  // slot changes.
  GR_VertexBuilder_Flush();
  g_Matrices[slot] = m;
  // Both products are rebuilt whichever slot was written, so a matrix given for slot 3 or 4 is
  // replaced at once by the derived one.
  DeriveSlots(true);
  // An applied shader gets the new matrices immediately; the dirty mark leaves the rest to the
  // state manager.
  if (Shader_GetApplied()) GR_Shader_SetMatrices(g_Matrices);
  StateManager_MarkDirty(kSG_Matrices);
}

// Setting several matrices here costs one flush and one rebuild, where separate GR_D3D_SetMatrix
// calls would repeat both.
void GR_D3D_SetMatrices(const Matrix44* world, const Matrix44* view, const Matrix44* projection) {
  if (!GR_D3D_Device) return;
  GR_VertexBuilder_Flush();
  if (world) g_Matrices[kMatrixWorld] = *world;
  if (view) g_Matrices[kMatrixView] = *view;
  if (projection) g_Matrices[kMatrixProjection] = *projection;
  DeriveSlots(world || view);
  if (Shader_GetApplied()) GR_Shader_SetMatrices(g_Matrices);
  StateManager_MarkDirty(kSG_Matrices);
}

// ---- Lights ----

GR_Light g_Lights[8] = {{0, 0, {0, 0, 0}, 0, {1, 0, 0, 0}}};
float g_AmbientColour[4] = {0, 0, 0, 1};

namespace {

// The lowest byte becomes out[0]. The top byte is ignored and alpha is 1: 0x0000FF80 gives about
// (0.502, 1, 0, 1).
void ColourToFloats(uint32_t colour, float out[4]) {
  out[0] = float(colour & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

}  // namespace

// Defining a light does not switch it on: enabled keeps its value until GR_Light_Enable. The
// vector is stored as given, so any normalising is the caller's job. An index outside 0 to 7 is
// ignored.
void GR_Light_DefineDirection(int index, float x, float y, float z, uint32_t colour) {
  if (index < 0 || index > 7) return;
  GR_Light& l = g_Lights[index];
  l.kind = 0;
  ColourToFloats(colour, l.colour);
  l.vector[0] = x, l.vector[1] = y, l.vector[2] = z;
  StateManager_MarkDirty(kSG_LightConstants);
}

void GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  if (index < 0 || index > 7) return;
  GR_Light& l = g_Lights[index];
  l.kind = 1;
  ColourToFloats(colour, l.colour);
  l.vector[0] = x, l.vector[1] = y, l.vector[2] = z;
  l.range = range;
  StateManager_MarkDirty(kSG_LightConstants);
}

void GR_Light_Enable(int index, bool on) {
  if (index < 0 || index > 7) return;
  g_Lights[index].enabled = on ? 1 : 0;
  StateManager_MarkDirty(kSG_LightConstants);
}

void GR_Light_SetAmbient(uint32_t colour) {
  ColourToFloats(colour, g_AmbientColour);
  StateManager_MarkDirty(kSG_LightConstants);
}

void GR_Light_ResetAll() {
  for (GR_Light& l : g_Lights) l = GR_Light{};
  // Matches the g_Lights initialiser, where the first light has red at 1.
  g_Lights[0].colour[0] = 1.0f;
  g_AmbientColour[0] = g_AmbientColour[1] = g_AmbientColour[2] = 0.0f;
  g_AmbientColour[3] = 1.0f;
}

// ---- Colour helpers ----

uint32_t GR_Colour_CombineAlpha(uint32_t colour, uint32_t alpha) {
  // The old top byte is dropped and alpha takes its place: 0x00123456 with 0x80 gives 0x80123456.
  // Alpha bits above the lowest eight are shifted out.
  return (colour & 0xFFFFFFu) | (alpha << 24);
}

// The channel order is not changed; the result equals GR_Colour_CombineAlpha's.
uint32_t GR_Colour_PackARGB(uint32_t colour, uint32_t alpha) {
  return GR_Colour_CombineAlpha(colour, alpha);
}

uint32_t GR_Colour_AlphaToByte(float alpha) {
  if (!(alpha > 0.0f)) alpha = 0.0f;  // NaN counts as transparent
  if (alpha > 1.0f) alpha = 1.0f;
  // Truncates rather than rounds, so 0.5 gives 127.
  return uint32_t(alpha * 255.0f);
}

// Blends the three low bytes separately and leaves the top byte 0, so a caller that needs alpha
// must add it.
uint32_t GR_Colour_Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    // A t outside 0 to 1 extrapolates, and the clamp below keeps the byte in range. Halves go to
    // the even neighbour in the default rounding mode: 0 to 255 at t = 0.5 is 127.5, stored as
    // 128.
    const float v = std::nearbyint(ca * (1.0f - t) + cb * t);
    const uint32_t byte = v <= 0.0f ? 0u : v >= 255.0f ? 255u : uint32_t(v);
    out |= byte << shift;
  }
  return out;
}

// ---- The general matrix ----

void GR_Matrix_Build(Matrix44& out, float x, float y, float z, float ax, float ay, float az,
                     float sx, float sy, float sz) {
  // The sines and cosines are taken in double precision and stored as floats.
  const float sa = float(std::sin(double(ax))), ca = float(std::cos(double(ax)));
  // For row vectors the turns apply about y first, then x, then z.
  const float sb = float(std::sin(double(ay))), cb = float(std::cos(double(ay)));
  const float sc = float(std::sin(double(az))), cc = float(std::cos(double(az)));
  float* m = out.m;
  // Each scale multiplies one column, which is why it acts along the result's axes. With ax and ay
  // at 0 and unit scales this is Matrix_BuildRotationZ for the opposite angle.
  m[0] = (cc * cb - sc * sa * sb) * sx;
  m[1] = (sc * cb + cc * sa * sb) * sy;
  m[2] = -sb * ca * sz;
  m[3] = 0.0f;
  m[4] = -sc * ca * sx;
  m[5] = cc * ca * sy;
  m[6] = sa * sz;
  m[7] = 0.0f;
  m[8] = (sc * sa * cb + cc * sb) * sx;
  m[9] = (sc * sb - cc * sa * cb) * sy;
  m[10] = cb * ca * sz;
  m[11] = 0.0f;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1.0f;
}

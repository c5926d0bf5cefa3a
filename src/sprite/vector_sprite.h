// Vector sprites in memory: triangulated shapes grouped by style, bitmap shapes, fills
// (solid, gradient, bitmap), and frames as display lists of placed items with colour
// transforms and clip depths. Coordinates are twentieths of a pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/matrices.h"

struct D3DTexture;

constexpr float kVectorScale = 0.05f;
// Points, offsets and indices of one subshape drawn at once.
constexpr int32_t kVectorMaxPoints = 65536;

enum VectorFillType : int32_t {
  kVectorFillSolid = 1,
  kVectorFillGradient = 2,
  kVectorFillBitmap = 3
};

struct VectorFill {
  int32_t type = 0;  // any other type fills nothing
  uint32_t colour = 0;
  int32_t kind = 0;         // gradient: 0 linear, 1 radial; bitmap: 0 .. 3
  int32_t entryIndex = -1;  // into the sprite's entry list, -1 none
  Matrix44 matrix{};
  std::vector<int32_t> ratios;
  std::vector<uint32_t> colours;
  int32_t texture = -1;  // a gradient's own texture
  int32_t bitmapId = 0;
  int32_t bitmapShape = -1;  // the first earlier bitmap shape with that id
};

struct VectorSubshape {
  int32_t lead = 0, fillStyle = -1, lineStyle = -1;
  std::vector<float> fillPoints;        // x, y pairs
  std::vector<uint16_t> edgePairs;      // kept, not drawn
  std::vector<uint16_t> fillTriangles;  // index triples
  std::vector<float> linePoints;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillEdgeStrips;  // edges from point i to point j
  std::vector<float> fillEdgeOffsets;    // the outward offset of each point
  std::vector<uint16_t> lineEdgeStrips;
  std::vector<float> lineEdgeOffsets;
};

struct VectorStyleGroup {
  std::vector<VectorFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorSubshape> subshapes;
};

enum VectorShapeType : int32_t { kVectorShape = 1, kVectorBitmap = 2 };

struct VectorShape {
  int32_t type = 0, id = 0;
  float bounds[4] = {0, 0, 0, 0};
  std::vector<VectorStyleGroup> groups;
  // Bitmap shapes.
  int32_t texture = -1;
  int32_t entryIndex = -1;
  int32_t width = 0, height = 0;
};

struct VectorItem {
  int32_t words[4] = {0, 0, 0, 0};  // draws, shape index, depth, clip depth
  int32_t mul[4] = {0, 0, 0, 0};    // per colour byte: red, green, blue, alpha
  int32_t add[4] = {0, 0, 0, 0};
  int32_t edgeAdd[4] = {0, 0, 0, 0};  // additions of edge-strip vertices
  float bounds[4] = {0, 0, 0, 0};
  Matrix44 matrix{};
};

struct VectorFrame {
  float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom in pixels
  std::vector<VectorItem> items;
};

struct VectorHeader {
  int32_t lead = 0;
  int32_t frameCount = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  std::vector<VectorFrame> frames;
};

struct VectorData {
  int32_t version = 4;
  std::vector<VectorShape> shapes;
  VectorHeader header;
};

// A bound of the record in whole pixels: truncated toward zero, saturated at the ends of
// the 32-bit range (NaN counts as 0), since the record's floats are outside input.
int32_t Vector_Truncate(float v);

// The gradient's colour at ratio (clamped to 0 .. 255); 0 without entries.
uint32_t Vector_GradientColour(const VectorFill& gradient, int32_t ratio);
// 256 x 1 (linear) or 64 x 64 (radial) pixels of the gradient, RGBA; empty for other kinds.
std::vector<uint32_t> Vector_GradientPixels(const VectorFill& gradient, int32_t* width,
                                            int32_t* height);
// Fills width x height bytes from run-length data: false when the runs do not fit.
bool Vector_DecodeMaskRuns(const uint8_t* runs, uint32_t length, uint8_t* mask, int32_t width,
                           int32_t height);
// The RGBA pixels of a bitmap shape's data by kind; empty when the kind is unknown or the
// data does not decode. Width and height come back as decoded.
std::vector<uint32_t> Vector_DecodeBitmap(int32_t kind, int32_t* width, int32_t* height,
                                          const uint8_t* image, uint32_t imageSize,
                                          const uint8_t* alpha, uint32_t alphaSize,
                                          const uint8_t* palette, uint32_t paletteSize,
                                          const uint8_t* tables, uint32_t tablesSize);

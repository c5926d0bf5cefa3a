// Text along a cubic Bezier curve that starts at the model's origin: the curve's length
// measured from 20 samples, and the rewriting of finished quads into curve parameters.
// After the rewrite every vertex of a quad holds (t, centre y) in place of its x and y;
// the quad's shape lives on in the vertices' offsets from its centre, which the text
// shaders turn into a position on the curve.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"

namespace inkstand {

// The sampling step: the double nearest 0.0526315789473684 (a little under 1/19); the
// parameter is accumulated by adding it, so the last sample lies just short of t = 1.
inline constexpr double kBezierStep = 0.0526315789473684;
inline constexpr int kBezierSamples = 20;

struct BezierPath {
  // The second, third and fourth control points, each relative to the first.
  double curve[6] = {};
  // False when the second control point equals the end point: no curve is followed.
  bool inUse = false;
  // lengths[k]: the length of the polyline through the samples 0 to k.
  double lengths[kBezierSamples] = {};
  double Length() const { return lengths[kBezierSamples - 1]; }
};

// The curve from an element's six numbers, and, when it is in use, its length table.
BezierPath BezierPath_Measure(const double curve[6]);

// Rewrites the quads (six 44-byte vertices each) in the first `size` bytes of a vertex
// buffer's data: x becomes the curve parameter at which the curve's length equals the
// quad's centre x, y the quad's centre y. A quad whose first two vertices both have x 0
// is left as it is. The search through the length table carries on from quad to quad
// and starts again when a centre lies left of the one before.
void BezierPath_PlaceQuads(const BezierPath& path, uint8_t* data, size_t size);

}  // namespace inkstand

// ---- The generator's use of the path
namespace inkstand {
struct GeneratorState;
// Once per generation, before the first page: measures the element's curve and, when it
// is in use, makes its length the wrap width (with a warning when a wrap width was set).
void Bezier_SetUp(GeneratorState& s);
// True when the curve of the generation running is in use.
bool Bezier_InUse();
// Rewrites the quads written so far into the raw vertex buffer `buffer` (a buffer index).
void Bezier_PlaceBufferQuads(const RValue& buffer);
}  // namespace inkstand

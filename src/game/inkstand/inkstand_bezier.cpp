// Text along a cubic Bezier curve: length, points and tangents.
#include "game/inkstand/inkstand_bezier.h"

#include <cmath>
#include <cstring>

namespace inkstand {

namespace {

constexpr double kEpsilon = 0.00001;
constexpr size_t kVertexBytes = 44;
constexpr size_t kQuadBytes = 6 * kVertexBytes;

bool Differ(double a, double b) {
  return std::fabs(a - b) > kEpsilon;
}

// Written term by term from the left, so that the samples are the same on every build.
double CurveAt(double t, double p1, double p2, double p3) {
  // The curve starts at the origin, so the start point's term drops out; at t = 1 only p3 is left.
  const double u = 1 - t;
  const double a = 3 * u * u * t * p1;
  const double b = 3 * u * t * t * p2;
  const double c = t * t * t * p3;
  return (a + b) + c;
}

float ReadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteFloat(uint8_t* at, double value) {
  const float f = float(value);
  std::memcpy(at, &f, sizeof f);
}

}  // namespace

// Adds up the straight distances between samples, so that lengths[k] approximates the distance
// along the curve at t = k * kBezierStep. An unused path returns before any length is measured.
BezierPath BezierPath_Measure(const double curve[6]) {
  BezierPath path;
  for (int i = 0; i < 6; ++i) path.curve[i] = curve[i];
  const double* c = path.curve;
  path.inUse = Differ(c[0], c[4]) || Differ(c[1], c[5]);
  if (!path.inUse) return path;
  double x = 0, y = 0, length = 0, t = kBezierStep;
  for (int k = 1; k < kBezierSamples; ++k) {
    const double px = x, py = y;
    x = CurveAt(t, c[0], c[2], c[4]);
    y = CurveAt(t, c[1], c[3], c[5]);
    const double dx = x - px, dy = y - py;
    length += std::sqrt(dx * dx + dy * dy);
    path.lengths[k] = length;
    t += kBezierStep;
  }
  return path;
}

// Replaces each quad's x with the curve parameter at that distance and its y with the quad's
// centre, the same for all six vertices. The data changes in place, so a second run would read
// parameters as positions.
void BezierPath_PlaceQuads(const BezierPath& path, uint8_t* data, size_t size) {
  int interval = 0;
  double startLength = 0, endLength = path.lengths[1], previousCentre = 0;
  for (size_t at = 0; at + kQuadBytes <= size; at += kQuadBytes) {
    uint8_t* quad = data + at;
    const double x0 = ReadFloat(quad), y0 = ReadFloat(quad + 4);
    const double x1 = ReadFloat(quad + kVertexBytes), y1 = ReadFloat(quad + kVertexBytes + 4);
    if (!Differ(x0, 0) && !Differ(x1, 0)) continue;
    const double centreX = 0.5 * (x0 + x1), centreY = 0.5 * (y0 + y1);
    // A centre further left than the last one restarts the search at the curve's start; otherwise
    // the interval only moves forward.
    if (centreX < previousCentre - kEpsilon) {
      interval = 0;
      startLength = 0;
      endLength = path.lengths[1];
    }
    previousCentre = centreX;
    double t;
    for (;;) {
      if (!(centreX > endLength + kEpsilon)) {
        // With interval 2 running from length 30 to 40, a centre at 35 gives 2.5 steps.
        t = kBezierStep * (interval + (centreX - startLength) / (endLength - startLength));
        break;
      }
      // Text past the curve's end is held at t = 1, and stopping here keeps interval + 1 within
      // the measured samples.
      if (++interval >= kBezierSamples - 1) {
        t = 1;
        break;
      }
      startLength = endLength;
      endLength = path.lengths[interval + 1];
    }
    for (size_t v = 0; v < 6; ++v) {
      WriteFloat(quad + v * kVertexBytes, t);
      WriteFloat(quad + v * kVertexBytes + 4, centreY);
    }
  }
}

}  // namespace inkstand

// Animation-curve evaluation: a channel's points turned into a sample polyline (linear,
// Bezier, centripetal Catmull-Rom), rebuilt when a point changed, and read by binary search.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/memory_manager.h"
#include "sequence/anim_curve.h"

namespace {

// A span never gets more samples than this, whatever the iteration count says.
constexpr int64_t kMaxSamplesPerSpan = 4096;

int64_t g_BuildCount = 0;

// The Catmull-Rom builds' shared scratch: grows to the largest build, never shrinks.
AnimCurveSample* g_Scratch = nullptr;
// Counted in pairs, not bytes.
int32_t g_ScratchCapacity = 0;

// Growing may move the array, so a pointer from an earlier call is stale after a larger request.
// Old contents are not cleared; the caller fills each pair it reads.
AnimCurveSample* AnimCurveEval_Scratch(int32_t pairs) {
  if (pairs > g_ScratchCapacity) {
    g_Scratch = static_cast<AnimCurveSample*>(MemoryManager_Realloc(
        g_Scratch, uint32_t(pairs) * sizeof(AnimCurveSample), __FILE__, __LINE__));
    g_ScratchCapacity = pairs;
  }
  return g_Scratch;
}

// Taking 64 bits lets the Bezier build double its iteration count without overflow. A negative
// count gives 0 samples, 16 gives 16, and 10000 gives 4096.
int32_t AnimCurveEval_SamplesPerSpan(int64_t wanted) {
  return int32_t(std::clamp<int64_t>(wanted, 0, kMaxSamplesPerSpan));
}

// The knot step between two pairs: the fourth root of the squared distance (0.0001 when
// they coincide).
double AnimCurveEval_KnotStep(const AnimCurveSample& a, const AnimCurveSample& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  float d = dx * dx + dy * dy;
  // A zero step would make the blends divide by zero. Coincident pairs get 0.0001, whose fourth
  // root is a step of 0.1; pairs 0.25 apart get 0.5.
  if (d == 0.0f) d = 0.0001f;
  return std::pow(std::sqrt(double(d)), 0.5);
}

// a * wa / w + b * wb / w, formed in double and rounded to single.
float AnimCurveEval_Blend(float a, double wa, float b, double wb, double w) {
  return float(double(a) * wa / w + double(b) * wb / w);
}

}  // namespace

int64_t AnimCurve_BuildCount() {
  return g_BuildCount;
}

// Resetting the capacity with the pointer lets a later build allocate afresh.
void AnimCurve_FreeScratch() {
  MemoryManager_Free(g_Scratch);
  g_Scratch = nullptr;
  g_ScratchCapacity = 0;
}

void CAnimCurveChannel::AppendSample(float x, float y) {
  if (sampleCount == sampleCapacity) {
    sampleCapacity = sampleCapacity ? sampleCapacity * 2 : 1;
    samples = static_cast<AnimCurveSample*>(MemoryManager_Realloc(
        samples, uint32_t(sampleCapacity) * sizeof(AnimCurveSample), __FILE__, __LINE__));
  }
  samples[sampleCount++] = AnimCurveSample{x, y};
}

// The cheap tests come first: no samples means rebuild, and a check made at the current global
// serial need not scan the points again. The scan records that serial even when it answers true,
// so a caller told true must rebuild at once; asking again would give false while old samples
// remain.
bool CAnimCurveChannel::NeedsRebuild() {
  if (sampleCount == 0) return true;
  if (refreshSerial >= SequenceChangeSerial) return false;
  const int32_t s = changeSerial;
  bool changed = false;
  for (int32_t i = 0; i < pointCount && !changed; ++i)
    changed = points[i] && points[i]->IsChangedSince(s);
  refreshSerial = SequenceChangeSerial;
  return changed;
}

void CAnimCurveChannel::BuildSamples(bool /*closed*/, bool clampX, bool normaliseY) {
  ++g_BuildCount;
  // Emptied before the build, so a builder that returns early leaves no samples and NeedsRebuild
  // stays true.
  sampleCount = 0;
  switch (type) {
    case kAnimCurveCatmullRom:
      BuildCatmullRom(clampX, normaliseY);
      break;
    case kAnimCurveBezier:
      BuildBezier();
      break;
    default:
      BuildLinear();
      break;
  }
  // The channel's serial is only ever raised: at 5 with points at 4 and 9 it becomes 9, and those
  // points no longer count as newer.
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i] && points[i]->changeSerial > changeSerial) changeSerial = points[i]->changeSerial;
}

// Samples follow the order of the point array, without sorting; the search in Evaluate relies on x
// not decreasing along it.
void CAnimCurveChannel::BuildLinear() {
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i]) AppendSample(points[i]->posx, points[i]->value);
}

void CAnimCurveChannel::BuildBezier() {
  if (pointCount < 2) {
    DebugConsole->Output(
        "Cannot evaluate bezier animation curve, a minimum of 2 points is required");
    return;
  }
  const int32_t steps = AnimCurveEval_SamplesPerSpan(2 * int64_t(iterations));
  // The step stops short of t = 1, since the next span begins with that point. Three points at 16
  // iterations give 2 spans of 32 samples and the closing one, 65 in all.
  const float dt = steps > 0 ? 1.0f / float(steps) : 0.0f;
  for (int32_t i = 0; i + 1 < pointCount; ++i) {
    const CCurvePoint* a = points[i];
    const CCurvePoint* b = points[i + 1];
    if (!a || !b) continue;
    const float c0x = a->posx, c0y = a->value;
    // Handles are offsets, so a point at (0.2, 1) with an out handle of (0.1, 0.5) has its control
    // point at (0.3, 1.5).
    const float c1x = a->posx + a->outHandleX, c1y = a->value + a->outHandleY;
    const float c2x = b->posx + b->inHandleX, c2y = b->value + b->inHandleY;
    const float c3x = b->posx, c3y = b->value;
    for (int32_t j = 0; j < steps; ++j) {
      const float t = float(j) * dt;
      const float u = 1.0f - t;
      const float x =
          3.0f * c1x * u * u * t + u * u * u * c0x + 3.0f * c2x * u * t * t + t * t * t * c3x;
      const float y =
          3.0f * c1y * u * u * t + u * u * u * c0y + 3.0f * c2y * u * t * t + t * t * t * c3y;
      AppendSample(x, y);
    }
  }
  // No span emits its own end, so the final point is added here.
  const CCurvePoint* last = points[pointCount - 1];
  if (last) AppendSample(last->posx, last->value);
}

void CAnimCurveChannel::BuildCatmullRom(bool clampX, bool normaliseY) {
  const int32_t n = pointCount;
  if (n < 2) {
    DebugConsole->Output(
        "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
    return;
  }
  for (int32_t i = 0; i < n; ++i)
    if (!points[i]) return;  // a channel under construction has nothing to build yet
  float ymin = points[0]->value, ymax = points[0]->value;
  for (int32_t i = 1; i < n; ++i) {
    ymin = std::min(ymin, points[i]->value);
    ymax = std::max(ymax, points[i]->value);
  }
  // Values are only ever scaled down: 10 to 60 becomes 0 to 1, while 0.2 to 0.7 is just shifted to
  // 0 to 0.5. The knot steps measure distance in x and y together, so this scaling affects the
  // curve's shape, not only its precision.
  const float range = ymax - ymin;
  float scale = range > 1.0f ? range : 1.0f;
  float offset = ymin;
  if (!normaliseY) {
    scale = 1.0f;
    offset = 0.0f;
  }
  const float invScale = 1.0f / scale;
  AnimCurveSample* q = AnimCurveEval_Scratch(n + 2);
  for (int32_t i = 0; i < n; ++i)
    q[i + 1] = AnimCurveSample{points[i]->posx, (points[i]->value - offset) * invScale};
  // Each span needs a neighbour on both sides, so the end points are doubled. The coincident pairs
  // give the outer knot steps of 0.1.
  q[0] = q[1];
  q[n + 1] = q[n];
  const int32_t iters = AnimCurveEval_SamplesPerSpan(iterations);
  for (int32_t i = 0; i + 1 < n; ++i) {
    const AnimCurveSample q0 = q[i], q1 = q[i + 1], q2 = q[i + 2], q3 = q[i + 3];
    // The knots are running sums from 0 at q0. For a flat first span with points 0.25 apart they
    // are 0.1, 0.6 and 1.1.
    const double t1 = AnimCurveEval_KnotStep(q0, q1);
    const double t2 = t1 + AnimCurveEval_KnotStep(q1, q2);
    const double t3 = t2 + AnimCurveEval_KnotStep(q2, q3);
    float lower = q1.x;
    for (int32_t j = 0; j < iters; ++j) {
      // t runs from t1 up to, but not reaching, t2, which covers the stretch from q1 to q2. At j =
      // 0 the blends come down to q1 itself.
      const double t = t1 + double(j) * (t2 - t1) / double(iters);
      AnimCurveSample a1, a2, a3, b1, b2, c;
      // Three rounds of blending narrow four pairs to one: a1 to a3 from neighbouring pairs, b1
      // and b2 from those, then c.
      a1.x = AnimCurveEval_Blend(q0.x, t1 - t, q1.x, t, t1);
      a1.y = AnimCurveEval_Blend(q0.y, t1 - t, q1.y, t, t1);
      a2.x = AnimCurveEval_Blend(q1.x, t2 - t, q2.x, t - t1, t2 - t1);
      a2.y = AnimCurveEval_Blend(q1.y, t2 - t, q2.y, t - t1, t2 - t1);
      a3.x = AnimCurveEval_Blend(q2.x, t3 - t, q3.x, t - t2, t3 - t2);
      a3.y = AnimCurveEval_Blend(q2.y, t3 - t, q3.y, t - t2, t3 - t2);
      b1.x = AnimCurveEval_Blend(a1.x, t2 - t, a2.x, t, t2);
      b1.y = AnimCurveEval_Blend(a1.y, t2 - t, a2.y, t, t2);
      b2.x = AnimCurveEval_Blend(a2.x, t3 - t, a3.x, t - t1, t3 - t1);
      b2.y = AnimCurveEval_Blend(a2.y, t3 - t, a3.y, t - t1, t3 - t1);
      c.x = AnimCurveEval_Blend(b1.x, t2 - t, b2.x, t - t1, t2 - t1);
      c.y = AnimCurveEval_Blend(b1.y, t2 - t, b2.y, t - t1, t2 - t1);
      float x = c.x;
      // The curve can swing back in x, which would break the search in Evaluate. The floor rises
      // with each sample, and the cap at the span's end is applied last, so it wins.
      if (clampX) {
        if (x < lower) x = lower;
        if (x > q2.x) x = q2.x;
        lower = x;
      }
      // Undoes the normalising: with scale 50 and offset 10, 0.5 returns to 35.
      AppendSample(x, c.y * scale + offset);
    }
  }
  // Read from the point itself, so the last value carries no rounding from the scaling.
  AppendSample(points[n - 1]->posx, points[n - 1]->value);
}

float CAnimCurveChannel::Evaluate(float x) {
  if (NeedsRebuild()) {
    BuildSamples(false, true, true);
    // The rebuild is a change of the channel. The serial it takes is then used up, so a
    // point edited right after it is still seen as newer than the samples.
    MarkChanged();
  }
  if (sampleCount < 2) return sampleCount == 1 ? samples[0].y : 0.0f;
  x = std::clamp(x, 0.0f, 1.0f);
  // Halves the range until lo and hi are neighbours, so mid + 1 is a valid index. With x at 0,
  // 0.25, 0.5, 0.75 and 1, looking up 0.6 moves lo to 2, then hi to 3, and blends samples 2 and 3.
  int32_t lo = 0, hi = sampleCount - 1;
  int32_t mid = hi / 2;
  while (mid != lo) {
    if (samples[mid].x > x) {
      hi = mid;
    } else {
      lo = mid;
    }
    mid = (lo + hi) / 2;
  }
  const AnimCurveSample& a = samples[mid];
  const AnimCurveSample& b = samples[mid + 1];
  // Two samples at the same x form a step, and the division below would be by zero.
  if (a.x == b.x) return a.y;
  return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

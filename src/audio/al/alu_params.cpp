// The gains and pitch factor of one source: listener space, distance model, cone, gain
// limits, doppler shift and panning through the device's table.
#include <algorithm>
#include <cmath>

#include "audio/al/alc_device.h"
#include "audio/al/alu.h"

namespace kval {

namespace {

struct Vec {
  float x, y, z;
};

Vec V(const float* v) {
  return {v[0], v[1], v[2]};
}
float Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of length exactly 0 is left as it is.
Vec Normalise(Vec v) {
  float length = std::sqrt(Dot(v, v));
  if (length == 0.0f) return v;
  float inv = 1.0f / length;
  return {v.x * inv, v.y * inv, v.z * inv};
}
// Coordinates of v along the listener's axes: x right, y up, and z negative ahead.
Vec Rotate(Vec v, Vec u, Vec up, Vec n) {
  return {Dot(v, u), Dot(v, up), -Dot(v, n)};
}

// Distance gain for distance d, reference distance R, maximum M and rolloff F; a setting that
// would divide by zero gives 1. With R = 1 and F = 1, d = 4 gives 1 / (1 + 3) = 0.25 in the
// inverse model.
float Attenuation(int model, float d, float R, float M, float F) {
  bool clamped = model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED ||
                 model == AL_EXPONENT_DISTANCE_CLAMPED;
  if (clamped) {
    if (M < R) return 1.0f;
    d = std::min(std::max(d, R), M);
  }
  switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED:
      if (R > 0.0f && R + F * (d - R) > 0.0f) return R / (R + F * (d - R));
      return 1.0f;
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
      // The distance is capped at M even in the unclamped model, so the gain stops falling there.
      if (M != R) return 1.0f - F * (std::min(d, M) - R) / (M - R);
      return 1.0f;
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
      if (d > 0.0f && R > 0.0f) return std::pow(d / R, -F);
      return 1.0f;
    default:
      return 1.0f;
  }
}

}  // namespace

void CalcSourceParams(const ALsource* source, const ALCcontext* context,
                      const ALCdevice_struct* device, float gain, float* gains, float* pitch) {
  const ALlistener& listener = context->listener;
  const float dopplerFactor = source->dopplerFactor * context->dopplerFactor;

  Vec P = V(source->position);
  Vec D = V(source->direction);
  Vec sourceVelocity = V(source->velocity);
  Vec listenerVelocity = V(listener.velocity);
  // A relative source is already in listener space, so it is neither moved nor turned, and the
  // listener's own velocity drops out.
  if (!source->relative) {
    Vec N = Normalise(V(listener.at));
    Vec up = Normalise(V(listener.up));
    // Ahead cross up points right: (0, 0, -1) and (0, 1, 0) give (1, 0, 0).
    Vec U = Normalise(Cross(N, up));
    Vec lp = V(listener.position);
    P = {P.x - lp.x, P.y - lp.y, P.z - lp.z};
    P = Rotate(P, U, up, N);
    D = Rotate(D, U, up, N);
    sourceVelocity = Rotate(sourceVelocity, U, up, N);
    listenerVelocity = Rotate(listenerVelocity, U, up, N);
  } else {
    listenerVelocity = {0, 0, 0};
  }
  // Unit vector from the source to the listener, used by both cone and doppler; it stays zero when
  // the two coincide.
  const Vec S = Normalise({-P.x, -P.y, -P.z});
  D = Normalise(D);
  const float distance = std::sqrt(Dot(P, P));
  const float R = source->referenceDistance;
  const float M = source->maxDistance;
  const float a = Attenuation(source->distanceModel, distance, R, M, source->rolloffFactor);

  // Cone.
  float cosine = std::clamp(Dot(S, D), -1.0f, 1.0f);
  float angle = std::acos(cosine) * (180.0f / 3.1415927f);
  const float inner = source->coneInnerAngle;
  const float outer = source->coneOuterAngle;
  float cone = 1.0f;
  // Linear from 1 at the inner angle to coneOuterGain at the outer: with 60, 120 and 0.2, an angle
  // of 90 gives 0.6. Equal angles skip the division.
  if (angle >= inner && angle <= outer) {
    if (outer > inner)
      cone = 1.0f + (source->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner);
  } else if (angle > outer) {
    cone = source->coneOuterGain;
  }

  float dry = cone * a * gain;
  // The source's limits come before the listener gain, which therefore scales even minGain.
  // minGain is applied last and wins over a smaller maxGain.
  dry = std::min(dry, source->maxGain);
  dry = std::max(dry, source->minGain);
  dry *= listener.gain;

  const int outputs = std::clamp(device->outputCount, 1, kMaxOutputs);
  // All kMaxOutputs entries are set because aluMixData copies the whole array into appliedGains.
  for (int i = 0; i < kMaxOutputs; ++i) gains[i] = 0.0f;
  // A flat source skips doppler and panning but keeps its distance, cone and limit gains.
  if (source->flat) {
    *pitch = 1.0f;
    for (int i = 0; i < outputs; ++i) gains[i] = dry;
    return;
  }

  // Doppler shift.
  if (dopplerFactor == 0.0f) {
    *pitch = 1.0f;
  } else {
    const float cv = context->speedOfSound * context->dopplerVelocity;
    // The speed at which the pitch divisor would reach 0; for a positive factor, clamping to 1
    // below it keeps the divisor positive. With cv = 343 and factor 1, a source approaching at
    // 34.3 gives 343 / 308.7 = 1.11.
    const float vmax = cv / dopplerFactor;
    auto clampVelocity = [vmax](float v) {
      if (v >= vmax) return vmax - 1.0f;
      if (v <= -vmax) return 1.0f - vmax;
      return v;
    };
    const float vss = clampVelocity(Dot(sourceVelocity, S));
    const float vls = clampVelocity(Dot(listenerVelocity, S));
    *pitch = (cv - dopplerFactor * vls) / (cv - dopplerFactor * vss);
  }

  // Panning.
  float x = P.x;
  float z = P.z;
  // Inside the reference distance x and z shrink below unit length, which lowers dirGain and
  // blends the sound towards all outputs.
  const float L = std::max(distance, R);
  if (L > 0.0f) {
    x /= L;
    z /= L;
  }
  const float re = -z;
  const float im = x;
  const float den = std::fabs(re) + std::fabs(im);
  int p = 0;
  // Position within a quarter turn, then mirrored for behind and for left. Behind left at equal
  // parts gives 64, then 256 - 64 = 192, then 512 - 192 = 320. A tiny left offset can round to
  // 512, which the modulo brings back to 0.
  if (den > 0.0f) p = (int)(std::fabs(im) * 128.0f / den + 0.5f);
  if (re < 0.0f) p = 256 - p;
  if (im < 0.0f) p = 512 - p;
  p = ((p % 512) + 512) % 512;
  const float dirGain = std::sqrt(x * x + z * z);
  const float ambient = (1.0f / std::sqrt((float)outputs)) * (1.0f - dirGain);
  for (int s = 0; s < outputs; ++s) {
    const int ch = device->speakerOrder[s];
    // The panning table has no weight for this channel, so it takes the unpanned gain.
    if (ch == kLowFrequency)
      gains[s] = dry;
    else if (ch >= 0 && ch < kMaxOutputs)
      gains[s] = (device->panning[p][ch] * dirGain + ambient) * dry;
  }
}

}  // namespace kval

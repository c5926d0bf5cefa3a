// An instance's own motion: speed, direction, gravity and friction.
#include "run/motion.h"

#include <cmath>

#include "assets/path.h"
#include "core/hook.h"
#include "run/instance_lists.h"
#include "vm/instance.h"

namespace {

// Degrees to radians with the single-precision pi, so angles land where the game's
// own arithmetic puts them.
constexpr float kMotionPi = 3.1415927f;
constexpr float kDegToRad = kMotionPi / 180.0f;

// Values within a hair of a whole number become that number, so that a direction of
// 90 gives an hspeed of exactly 0 rather than a float remainder.
float Snap(float v) {
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < 0.0001f ? r : v;
}

void MarkMoved(CInstance* inst) {
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  Call(g_InstanceRunHooks.rtreeMarkInstanceDirty, inst);
}

uint64_t g_PathsGiven = 0;

float Clamp01(float v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

void Motion_ComputeHVSpeed(CInstance* inst) {
  const float r = inst->direction * kDegToRad;
  inst->hspeed = Snap(std::cos(r) * inst->speed);
  inst->vspeed = Snap(-(std::sin(r) * inst->speed));
  MarkMoved(inst);
}

void Motion_ComputeSpeedDirection(CInstance* inst) {
  const float h = inst->hspeed, v = inst->vspeed;
  float d;
  if (h == 0.0f) {
    d = v > 0.0f ? 270.0f : (v < 0.0f ? 90.0f : 0.0f);
  } else {
    const float a = float(std::atan2(double(v), double(h))) * 180.0f / kMotionPi;
    d = a <= 0.0f ? -a : 360.0f - a;
  }
  inst->direction = std::fmod(Snap(d), 360.0f);
  inst->speed = Snap(std::sqrt(h * h + v * v));
  MarkMoved(inst);
}

void Motion_SetDirection(CInstance* inst, float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0.0f) d += 360.0f;
  inst->direction = d;
  Motion_ComputeHVSpeed(inst);
}

void Motion_SetSpeed(CInstance* inst, float s) {
  if (s == inst->speed) return;
  inst->speed = s;
  Motion_ComputeHVSpeed(inst);
}

void Motion_SetHSpeed(CInstance* inst, float h) {
  if (h == inst->hspeed) return;
  inst->hspeed = h;
  Motion_ComputeSpeedDirection(inst);
}

void Motion_SetVSpeed(CInstance* inst, float v) {
  if (v == inst->vspeed) return;
  inst->vspeed = v;
  Motion_ComputeSpeedDirection(inst);
}

void Motion_SetPosition(CInstance* inst, float x, float y) {
  // A skeleton's box follows its animation, so it is refreshed even without a move
  // (asked last: a moving instance's motion then reads nothing beyond its position).
  if (x == inst->x && y == inst->y && !inst->skeleton) return;
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  inst->x = x;
  inst->y = y;
  Call(g_InstanceRunHooks.rtreeMarkInstanceDirty, inst);
}

void Motion_ApplyFrictionAndGravity(CInstance* inst) {
  if (inst->friction != 0.0f) {
    const float s = inst->speed;
    const float t = s > 0.0f ? s - inst->friction : s + inst->friction;
    // Friction only ever slows: crossing zero stops the instance instead of reversing.
    if ((s > 0.0f && t < 0.0f) || (s < 0.0f && t > 0.0f)) {
      inst->speed = 0.0f;
      Motion_ComputeHVSpeed(inst);
    } else if (s != 0.0f && t != s) {
      inst->speed = t;
      Motion_ComputeHVSpeed(inst);
    }
  }
  if (inst->gravity != 0.0f) {
    const float r = inst->gravity_direction * kDegToRad;
    inst->hspeed += std::cos(r) * inst->gravity;
    inst->vspeed -= std::sin(r) * inst->gravity;
    Motion_ComputeSpeedDirection(inst);
  }
}

void Motion_StartPath(CInstance* inst, int32_t path, float speed, float scale, float orientation,
                      bool relative, int32_t endAction) {
  CInstancePathTimeline* st = Instance_PathTimeline(inst);
  st->pathIndex = path;
  if (path < 0) return;
  ++g_PathsGiven;
  CPath* p = Path_Data(path);
  if (!p || !(p->GetLength() > 0.0f)) {
    st->pathIndex = -1;
    return;
  }
  st->pathSpeed = speed;
  st->pathPosition = speed >= 0.0f ? 0.0f : 1.0f;
  st->pathPositionPrevious = st->pathPosition;
  st->pathScale = scale;
  // A zero scale would shrink the path to a point and make the advance divide by zero,
  // so it is refused as a negative one is.
  if (!(scale > 0.0f)) {
    st->pathIndex = -1;
    return;
  }
  st->pathOrientation = orientation;
  st->pathEndAction = endAction;
  if (!relative) {
    const float t = st->pathSpeed < 0.0f ? 1.0f : 0.0f;
    Motion_SetPosition(inst, p->GetX(t), p->GetY(t));
    st->pathXStart = p->GetX(0.0f);
    st->pathYStart = p->GetY(0.0f);
  } else {
    st->pathXStart = inst->x;
    st->pathYStart = inst->y;
  }
}

bool Motion_AdvancePath(CInstance* inst) {
  CInstancePathTimeline* st = inst->pathState;
  if (!st) return false;
  CPath* p = Path_Data(st->pathIndex);
  if (!p || st->pathIndex < 0 || p->GetLength() <= 0.0f) return false;
  // The scale may have been set to 0 after the start: hold the instance where it is
  // rather than divide by it.
  if (st->pathScale == 0.0f) return false;
  const float o = st->pathOrientation * kDegToRad;
  const float c = std::cos(o), s = std::sin(o);
  const float f = p->GetSpeed(st->pathPosition);
  Motion_SetPathPosition(
      inst, st->pathPosition + st->pathSpeed * (f / (100.0f * st->pathScale)) / p->GetLength());
  bool ended = false;
  float pos = st->pathPosition;
  if (!(pos > 0.0f && pos < 1.0f)) {
    ended = st->pathSpeed != 0.0f;
    const bool pastStart = pos < 0.0f || (pos == 0.0f && st->pathSpeed < 0.0f);
    const bool pastEnd = pos > 1.0f || (pos == 1.0f && st->pathSpeed > 0.0f);
    switch (st->pathEndAction) {
      case kPathEndStop:
        if (pastStart) {
          pos = 0.0f;
          st->pathIndex = -1;
        } else if (pastEnd) {
          pos = 1.0f;
          st->pathIndex = -1;
        }
        break;
      case kPathEndRestart:
        if (pastStart)
          pos += 1.0f;
        else if (pastEnd)
          pos -= 1.0f;
        break;
      case kPathEndContinue: {
        const float dx = p->GetX(1.0f) - p->GetX(0.0f), dy = p->GetY(1.0f) - p->GetY(0.0f);
        const float mx = (s * dy + c * dx) * st->pathScale, my = (c * dy - s * dx) * st->pathScale;
        if (pastStart) {
          pos += 1.0f;
          st->pathXStart -= mx;
          st->pathYStart -= my;
        } else if (pastEnd) {
          pos -= 1.0f;
          st->pathXStart += mx;
          st->pathYStart += my;
        }
        break;
      }
      case kPathEndReverse:
        if (pastStart) {
          pos = -pos;
          st->pathSpeed = std::fabs(st->pathSpeed);
        } else if (pastEnd) {
          pos = 2.0f - pos;
          st->pathSpeed = -std::fabs(st->pathSpeed);
        }
        break;
      default:
        pos = 1.0f;
        st->pathIndex = -1;
        break;
    }
    st->pathPosition = pos;
  }
  // The path read above still places the instance, so a stop lands on the end point.
  const float dx = p->GetX(pos) - p->GetX(0.0f), dy = p->GetY(pos) - p->GetY(0.0f);
  const float nx = (s * dy + c * dx) * st->pathScale + st->pathXStart;
  const float ny = (c * dy - s * dx) * st->pathScale + st->pathYStart;
  // The direction shows the travel along the path while the vector itself stays zero,
  // so the step's own x + hspeed move adds nothing.
  if (nx - inst->x != inst->hspeed) {
    inst->hspeed = nx - inst->x;
    Motion_ComputeSpeedDirection(inst);
  }
  if (ny - inst->y != inst->vspeed) {
    inst->vspeed = ny - inst->y;
    Motion_ComputeSpeedDirection(inst);
  }
  if (inst->speed != 0.0f) {
    inst->speed = 0.0f;
    Motion_ComputeHVSpeed(inst);
  }
  Motion_SetPosition(inst, nx, ny);
  return ended;
}

uint64_t Motion_PathsGiven() {
  return g_PathsGiven;
}

void Motion_SetPathIndex(CInstance* inst, int32_t path) {
  Instance_PathTimeline(inst)->pathIndex = path;
  if (path >= 0) ++g_PathsGiven;
}
void Motion_SetPathPosition(CInstance* inst, float position) {
  Instance_PathTimeline(inst)->pathPosition = Clamp01(position);
}
void Motion_SetPathPositionPrevious(CInstance* inst, float position) {
  Instance_PathTimeline(inst)->pathPositionPrevious = Clamp01(position);
}
void Motion_SetPathSpeed(CInstance* inst, float speed) {
  Instance_PathTimeline(inst)->pathSpeed = speed;
}
void Motion_SetPathScale(CInstance* inst, float scale) {
  Instance_PathTimeline(inst)->pathScale = scale;
}
void Motion_SetPathOrientation(CInstance* inst, float orientation) {
  Instance_PathTimeline(inst)->pathOrientation = orientation;
}
void Motion_SetPathEndAction(CInstance* inst, int32_t action) {
  Instance_PathTimeline(inst)->pathEndAction = action;
}
void Motion_SetPathXStart(CInstance* inst, float x) {
  Instance_PathTimeline(inst)->pathXStart = x;
}
void Motion_SetPathYStart(CInstance* inst, float y) {
  Instance_PathTimeline(inst)->pathYStart = y;
}

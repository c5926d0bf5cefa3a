// The commands that move the calling instance directly.
#include "run/movement_commands.h"
#include "core/builtin_signature.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/random.h"
#include "core/value_convert.h"
#include "run/bbox.h"
#include "run/collision_queries.h"
#include "run/function_game.h"
#include "run/instance_commands.h"
#include "run/motion.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// Moves the calling instance or changes its speed: stepping up to or out of obstacles, bouncing,
// random placement, snapping, wrapping, and setting or adding motion. The script entries near the
// end unpack their arguments and call the commands, the solid and all variants differing by a
// single flag. Commands test places for obstacles through shared queries and then hand the new
// position or speed to the motion setters.
bool HasCollisionSprite(const CInstance* i) {
  BBoxSpriteFacts facts{};
  return BBox_CollisionSprite(i, &facts) >= 0;
}

// Degrees to radians with the single-precision pi, as the motion setters do.
float Radians(float degrees) {
  return degrees * 3.1415927f / 180.0f;
}

// Each command calls this first, because the code after it dereferences self.
void CheckSelf(CInstance* self) {
  if (!Instance_IsInstance(self)) VM_ThrowError("current self is not an instance");
}

// A unit move per step. A distance that is no number counts as none given; a huge one
// ends after kMostSteps moves, far past any room, so that a script cannot hold the
// frame in a loop of millions of steps (nor round a number outside the integers).
constexpr int32_t kMostSteps = 100000;
int32_t StepCount(float maxDistance) {
  // Written as a negated test so that NaN lands here together with zero and negative distances. A
  // small positive distance such as 0.4 rounds to 0 steps, and the instance stays put.
  if (!(maxDistance > 0.0f)) return 1000;
  return maxDistance >= float(kMostSteps) ? kMostSteps : int32_t(std::nearbyint(maxDistance));
}

// The width of a range of positions, truncated; one that a stored NaN makes no number is
// empty, and one past the integers is as wide as they go.
int32_t RangeWidth(float low, float high) {
  const float width = std::fabs(high - low);
  if (std::isnan(width)) return 0;
  // The bound is checked before the cast, since converting a float outside the integer range is
  // undefined; infinity ends up at INT32_MAX as well.
  return width < 2147483648.0f ? int32_t(width) : INT32_MAX;
}

}  // namespace

bool Movement_PlaceFree(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all) {
  CheckSelf(self);
  const int32_t steps = StepCount(maxDistance);
  // An instance that already overlaps something is left where it is; Command_MoveOutside handles
  // that case.
  if (!Movement_PlaceFree(self, self->x, self->y, all)) return;
  const float r = Radians(direction);
  // Room y grows downwards, so the sine is negated: direction 90 gives a step of about (0, -1),
  // which is up.
  const float dx = std::cos(r), dy = -std::sin(r);
  for (int32_t n = 0; n < steps; ++n) {
    const float nx = self->x + dx, ny = self->y + dy;
    // The next place is tested before the move, so the instance stops at the last free position,
    // at most one unit step short of the obstacle.
    if (!Movement_PlaceFree(self, nx, ny, all)) break;
    Motion_SetPosition(self, nx, ny);
  }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all) {
  CheckSelf(self);
  const int32_t steps = StepCount(maxDistance);
  if (Movement_PlaceFree(self, self->x, self->y, all)) return;
  const float r = Radians(direction);
  const float dx = std::cos(r), dy = -std::sin(r);
  for (int32_t n = 0; n < steps;) {
    // Here the move comes before the test, as the starting place is known to be blocked. If no
    // step reaches a free place, the instance keeps the position of the last step.
    Motion_SetPosition(self, self->x + dx, self->y + dy);
    ++n;
    if (Movement_PlaceFree(self, self->x, self->y, all)) break;
  }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  CheckSelf(self);
  bool collided = false;
  // An overlapping instance first goes back to its previous position, so the tests below look
  // ahead from there.
  if (!Movement_PlaceFree(self, self->x, self->y, all)) {
    Motion_SetPosition(self, self->xprevious, self->yprevious);
    collided = true;
  }
  const float x = self->x, y = self->y;
  if (!advanced) {
    const bool h = Movement_PlaceFree(self, x + self->hspeed, y, all);
    const bool v = Movement_PlaceFree(self, x, y + self->vspeed, all);
    const bool d = Movement_PlaceFree(self, x + self->hspeed, y + self->vspeed, all);
    // Both axes are free alone but not together when a corner is met head on, and then both speeds
    // turn round. Otherwise just the blocked axis or axes are reversed.
    if (h && v) {
      if (!d) {
        Motion_SetHSpeed(self, -self->hspeed);
        Motion_SetVSpeed(self, -self->vspeed);
      }
    } else if (h) {
      Motion_SetVSpeed(self, -self->vspeed);
    } else {
      Motion_SetHSpeed(self, -self->hspeed);
      if (!v) Motion_SetVSpeed(self, -self->vspeed);
    }
    return;
  }
  // Find the nearest free heading on either side of the current one; the new heading
  // mirrors the current one about the middle of the two.
  const float a0 = std::nearbyint(self->direction / 10.0f) * 10.0f;
  const float speed = self->speed;
  auto firstFree = [&](float turn) {
    // The first try is the current heading itself. If it is free and nothing overlapped, collided
    // stays false and the motion is left alone.
    for (int32_t k = 0; k < 35; ++k) {
      const float a = a0 + turn * float(k);
      const float r = Radians(a);
      if (Movement_PlaceFree(self, x + std::cos(r) * speed, y - std::sin(r) * speed, all)) return a;
      collided = true;
    }
    return a0 + turn * 35.0f;
  };
  const float a1 = firstFree(-10.0f);
  const float a2 = firstFree(10.0f);
  if (!collided) return;
  // Heading 320 onto a flat floor finds 180 on one side and 360 on the other, giving 360 + 180 +
  // 180 - 320 = 400, the same heading as 40. When both searches return a0, or both run out at 350
  // degrees of turn, the result is a0 + 180, straight back.
  Motion_SetDirection(self, a2 + a1 + 180.0f - a0);
}

void Command_MoveRandom(CInstance* self, float hsnap, float vsnap) {
  CheckSelf(self);
  if (!g_RunRoom) return;
  float xmin = 0, xmax = float(g_RunRoom->width), ymin = 0, ymax = float(g_RunRoom->height);
  if (HasCollisionSprite(self)) {
    BBox_Refresh(self);
    // The limits keep the box inside the room, whatever the origin's offset. With x 100, a box
    // from 84 to 115 and a room 640 wide, x may run from 16 to 625.
    xmin = std::nearbyint(self->x - float(self->bbox_left));
    xmax = std::nearbyint(float(g_RunRoom->width) + self->x - float(self->bbox_right));
    ymin = std::nearbyint(self->y - float(self->bbox_top));
    ymax = std::nearbyint(float(g_RunRoom->height) + self->y - float(self->bbox_bottom));
  }
  // A range of 0 (a box as wide as the room) draws nothing and takes its start.
  const int32_t xrange = RangeWidth(xmin, xmax);
  const int32_t yrange = RangeWidth(ymin, ymax);
  // Snapping comes before the test, so the place tested is the one taken. After 100 blocked draws
  // the instance stays where it was.
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    float x = xmin + float(Random_Index(xrange));
    if (hsnap > 0.0f) x = std::floor(x / hsnap) * hsnap;
    float y = ymin + float(Random_Index(yrange));
    if (vsnap > 0.0f) y = std::floor(y / vsnap) * vsnap;
    if (Command_PlaceFree(self, x, y)) {
      Motion_SetPosition(self, x, y);
      return;
    }
  }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap) {
  CheckSelf(self);
  float x = self->x, y = self->y;
  // Rounds to the nearest multiple, 40 with a snap of 32 giving 32; a snap of 0 or less leaves the
  // axis alone. No collision test is made.
  if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
  if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
  Motion_SetPosition(self, x, y);
}

bool Command_PlaceSnapped(CInstance* self, float hsnap, float vsnap) {
  CheckSelf(self);
  auto off = [](double v, double snap) {
    // The tolerance absorbs float error: 16.0005 counts as snapped to 16. An axis without a
    // positive snap counts as snapped.
    return snap > 0.0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001;
  };
  return !(off(self->x, hsnap) || off(self->y, vsnap));
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
  CheckSelf(self);
  // The offset to the point serves only to set the heading, so the speed must be set last to
  // replace its length. An offset of (30, 40) with speed 5 ends as (3, 4).
  Motion_SetHSpeed(self, x - self->x);
  Motion_SetVSpeed(self, y - self->y);
  Motion_SetSpeed(self, speed);
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin) {
  CheckSelf(self);
  if (!g_RunRoom) return;
  auto wrap = [margin](float v, float size) {
    // One jump spans the room plus both margins, so the instance reappears beyond the opposite
    // edge: with width 640 and margin 16, -20 becomes 652 and 660 becomes -12.
    if (v < -margin) v += size + 2.0f * margin;
    if (v > size + margin) v -= size + 2.0f * margin;
    return v;
  };
  float x = self->x, y = self->y;
  if (horizontal) x = wrap(x, float(g_RunRoom->width));
  if (vertical) y = wrap(y, float(g_RunRoom->height));
  Motion_SetPosition(self, x, y);
}

void Command_MotionSet(CInstance* self, float direction, float speed) {
  CheckSelf(self);
  Motion_SetDirection(self, direction);
  Motion_SetSpeed(self, speed);
}

void Command_MotionAdd(CInstance* self, float direction, float speed) {
  CheckSelf(self);
  const float r = Radians(direction);
  // These fields are written directly, so speed and direction must be recomputed afterwards.
  // Adding direction 90 at speed 4 to (3, 0) gives (3, -4), a speed of 5.
  self->hspeed += std::cos(r) * speed;
  self->vspeed -= std::sin(r) * speed;
  Motion_ComputeSpeedDirection(self);
}

// ---- Built-ins --------------------------------------------------------------------------

namespace {

KV_BUILTIN(F_MoveContactSolid) {
  Command_MoveContact(self, VXGetFloat(args, 0), VXGetFloat(args, 1), false);
}
KV_BUILTIN(F_MoveContactAll) {
  Command_MoveContact(self, VXGetFloat(args, 0), VXGetFloat(args, 1), true);
}
KV_BUILTIN(F_MoveOutsideSolid) {
  Command_MoveOutside(self, VXGetFloat(args, 0), VXGetFloat(args, 1), false);
}
KV_BUILTIN(F_MoveOutsideAll) {
  Command_MoveOutside(self, VXGetFloat(args, 0), VXGetFloat(args, 1), true);
}
KV_BUILTIN(F_MoveBounceSolid) {
  Command_MoveBounce(self, VXGetBool(args, 0), false);
}
KV_BUILTIN(F_MoveBounceAll) {
  Command_MoveBounce(self, VXGetBool(args, 0), true);
}
KV_BUILTIN(F_MoveRandom) {
  Command_MoveRandom(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}
KV_BUILTIN(F_MoveSnap) {
  Command_MoveSnap(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}
KV_BUILTIN(F_PlaceSnapped) {
  result = RValue(Command_PlaceSnapped(self, VXGetFloat(args, 0), VXGetFloat(args, 1)) ? 1 : 0);
}
KV_BUILTIN(F_MoveTowardsPoint) {
  Command_MoveTowardsPoint(self, VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
}
KV_BUILTIN(F_MoveWrap) {
  Command_MoveWrap(self, VXGetBool(args, 0), VXGetBool(args, 1), VXGetFloat(args, 2));
}
KV_BUILTIN(F_MotionSet) {
  Command_MotionSet(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}
KV_BUILTIN(F_MotionAdd) {
  Command_MotionAdd(self, VXGetFloat(args, 0), VXGetFloat(args, 1));
}

// The number in each row matches how many arguments its function reads, so the two must change
// together.
const GameFunctionEntry kMovementEntries[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
};

}  // namespace

void Movement_ProvideGameFunctions() {
  FunctionGame_Provide(kMovementEntries,
                       int32_t(sizeof(kMovementEntries) / sizeof(kMovementEntries[0])));
}

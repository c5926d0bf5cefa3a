// The linear and potential planners, and every motion-planning built-in.
#include "run/motion_planning.h"
#include "core/builtin_signature.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/instance_iterator.h"
#include "assets/path.h"
#include "core/value_convert.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "run/collision_queries.h"
#include "run/function_game.h"
#include "run/instance_commands.h"
#include "run/motion.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

// Moves an instance towards a goal, either straight or by steering round obstacles, and offers
// this to games together with the planning grids. The two step planners move self once per call
// and share MP_PositionFree as their test of a place. The path planners run the same step routines
// over and over on self, record each place in a path, then put self back, so a plan obeys the same
// rules as a live walk. The steering limits sit in one global record that every instance shares
// until mp_potential_settings changes it. The built-ins at the end mostly unpack arguments and
// reach the game through one table.
MPPotentialSettings g_MPPotentialSettings;
MotionPlanningHooks g_MotionPlanningHooks;

namespace {

constexpr float kPlanningPi = 3.1415927f;
// Motion_AdvancePath divides a path's speed by 100, so points with this value leave the follower's
// own path speed unscaled.
constexpr float kPathPointSpeed = 100.0f;

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// Whatever the path held is lost, even when the plan later fails. The first point is where self
// stands, so call this before the simulated walk moves it.
void StartPlannedPath(CPath* path, CInstance* self) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(self->x, self->y, kPathPointSpeed);
}

// The walk of a _path planner is simulated on self, which is put back afterwards.
struct SavedPlace {
  // Take the copy before the first simulated step. There is no destructor to undo the walk: each
  // return after it has to call Restore itself.
  explicit SavedPlace(CInstance* i) : self(i), x(i->x), y(i->y), direction(i->direction) {}
  void Restore() const {
    Motion_SetPosition(self, x, y);
    // This also recomputes hspeed and vspeed from the restored direction and the speed, which the
    // walk never changes.
    Motion_SetDirection(self, direction);
  }
  CInstance* self;
  float x, y, direction;
};

float Reduce360(float a) {
  // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line.
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// One step of the potential planner in the heading, when the turn from the current
// heading is small enough and the way ahead is free.
bool MP_TryDirection(CInstance* self, float angle, float stepSize, int32_t obj, bool checkAll) {
  const MPPotentialSettings& s = g_MPPotentialSettings;
  const float a = Reduce360(angle);
  float turn = std::fabs(a - Reduce360(self->direction));
  // Takes the shorter way round: from 350 to 10 the difference is 340, which becomes a turn of 20.
  if (turn > 180.0f) turn = 360.0f - turn;
  if (turn > s.maxrot) return false;
  const float r = a * kPlanningPi / 180.0f;
  // y grows downwards while angles run counter-clockwise, hence the negated sine.
  const float dx = std::cos(r), dy = -std::sin(r);
  const float far = s.ahead * stepSize;
  // Only two places are tested, the look-ahead point and the landing point, not the stretch
  // between them. With ahead 3 and a step of 4 these lie 12 and 4 units away. Self is left
  // untouched unless both are free.
  if (!MP_PositionFree(self, self->x + dx * far, self->y + dy * far, obj, checkAll)) return false;
  const float nx = self->x + dx * stepSize, ny = self->y + dy * stepSize;
  if (!MP_PositionFree(self, nx, ny, obj, checkAll)) return false;
  Motion_SetDirection(self, angle);
  Motion_SetPosition(self, nx, ny);
  return true;
}

// A path of more steps than any room needs is not planned, as one that is blocked is
// not: each step adds a point and rebuilds the path, so millions of them would hold the
// frame.
constexpr int32_t kMostPlannedSteps = 10000;

}  // namespace

float MP_DirectionTo(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // A vertical line is answered apart: down is 270, up is 90, and two equal points give 0.
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  const float a = float(std::atan2(double(dy), double(dx))) * 180.0f / kPlanningPi;
  // atan2 measures with y downwards, so the angle is mirrored into 0 up to 360: dx 1, dy 1 gives
  // 45 and becomes 315, while dx 1, dy -1 gives -45 and becomes 45.
  return a <= 0.0f ? -a : 360.0f - a;
}

bool MP_PositionFree(CInstance* self, float x, float y, int32_t obj, bool checkAll) {
  // With a particular object only meeting that object blocks the place, and checkAll has no say.
  // The value -3 selects the general tests below, where checkAll picks which one is asked.
  if (obj != -3) return !Command_PlaceMeeting(self, obj, x, y);
  return checkAll ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

bool MP_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t obj, bool checkAll) {
  if (self->x == x && self->y == y) return true;
  const float dist = Distance(self->x, self->y, x, y);
  // A goal within one step is taken exactly instead of overshot: from 0 to 10 with a step of 4 the
  // places are 4, 8 and then 10. This also keeps a zero distance out of the division.
  const bool last = stepSize >= dist;
  const float tx = last ? x : self->x + (x - self->x) * stepSize / dist;
  const float ty = last ? y : self->y + (y - self->y) * stepSize / dist;
  if (MP_PositionFree(self, tx, ty, obj, checkAll)) {
    // The heading is worked out from the old position, so it must be set before the move.
    Motion_SetDirection(self, MP_DirectionTo(self->x, self->y, tx, ty));
    Motion_SetPosition(self, tx, ty);
  }
  // True means the goal lay within this step's reach, also when the place was occupied and self
  // stayed put.
  return last;
}

bool MP_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t obj,
                   bool checkAll) {
  if (!path || stepSize <= 0.0f) return false;
  // (A goal that is no number has no count of steps either.)
  const float steps = std::hypot(x - self->x, y - self->y) / stepSize;
  // At a step of 5 this allows a goal up to 50000 units away. Being refused here leaves the path's
  // old points alone, since it has not been cleared yet.
  if (!(steps <= float(kMostPlannedSteps))) return false;
  const SavedPlace saved(self);
  StartPlannedPath(path, self);
  for (;;) {
    const float bx = self->x, by = self->y;
    if (MP_LinearStep(self, x, y, stepSize, obj, checkAll)) break;
    // A blocked step leaves self where it was, and the next one would try the very same place, so
    // the loop would never end.
    if (self->x == bx && self->y == by) {
      saved.Restore();
      return false;
    }
    path->AddPoint(self->x, self->y, kPathPointSpeed);
  }
  // The step that reaches the goal leaves the loop before its point is added, so the goal is added
  // here.
  path->AddPoint(x, y, kPathPointSpeed);
  saved.Restore();
  return true;
}

bool MP_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t obj,
                      bool checkAll) {
  if (self->x == x && self->y == y) return true;
  // Within one step there is no steering: self goes straight to the goal if it is free, and the
  // answer is true either way.
  if (stepSize >= Distance(self->x, self->y, x, y)) {
    if (MP_PositionFree(self, x, y, obj, checkAll)) {
      Motion_SetDirection(self, MP_DirectionTo(self->x, self->y, x, y));
      Motion_SetPosition(self, x, y);
    }
    return true;
  }
  const MPPotentialSettings& s = g_MPPotentialSettings;
  const float a = MP_DirectionTo(self->x, self->y, x, y);
  // Fans out from the straight heading, the smaller angle first: with rotstep 10 and the goal at
  // 90 it tries 90, 80, 100, 70, 110 and so on. The loop ends only because rotstep is above 0,
  // which F_PotentialSettings ensures.
  for (float d = 0.0f; d < 180.0f; d += s.rotstep) {
    if (MP_TryDirection(self, a - d, stepSize, obj, checkAll)) return false;
    if (MP_TryDirection(self, a + d, stepSize, obj, checkAll)) return false;
  }
  // No heading was usable. Turning in place brings other headings within maxrot of the current one
  // for the next call.
  if (s.onspot) Motion_SetDirection(self, self->direction + s.maxrot);
  return false;
}

bool MP_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor,
                      int32_t obj, bool checkAll) {
  if (!path || factor < 1.0f || stepSize <= 0.0f) return false;
  // The longest detour allowed: a goal 100 units away with factor 4 gives up once the path is
  // longer than 400. A factor below 1 would rule out even the straight line, so it is refused
  // above.
  const float limit = Distance(self->x, self->y, x, y) * factor;
  const SavedPlace saved(self);
  StartPlannedPath(path, self);
  if (!MP_PotentialStep(self, x, y, stepSize, obj, checkAll)) {
    // Each step adds its point to the straight open path, which grows by that segment
    // alone; a walk of more steps than a planned path takes gives up.
    float previous = -1.0f;
    // Counts steps in a row that added no length. Turning on the spot is normal for a while, so
    // the walk ends at the 101st such step, and any growth starts the count again.
    int32_t stuck = 0;
    int32_t taken = 0;
    do {
      path->AddPoint(self->x, self->y, kPathPointSpeed);
      const float length = path->GetLength();
      if (length > limit || ++taken > kMostPlannedSteps) {
        saved.Restore();
        return false;
      }
      // A walk that turns on the spot without getting anywhere gives up.
      if (length == previous) {
        if (++stuck > 100) {
          saved.Restore();
          return false;
        }
      } else {
        stuck = 0;
      }
      previous = length;
    } while (!MP_PotentialStep(self, x, y, stepSize, obj, checkAll));
  }
  // When the very first step already reaches the goal, the path is just the start and this point.
  path->AddPoint(x, y, kPathPointSpeed);
  saved.Restore();
  return true;
}

// ---- Built-ins --------------------------------------------------------------------------

namespace {

void SetNumber(RValue& result, double v) {
  result = RValue(v);
}

CInstance* Self(CInstance* self) {
  if (!Instance_IsInstance(self)) VM_ThrowError("current self is not an instance");
  return self;
}

CPath* PathArg(RValue* args, int i) {
  CPath* path = Path_Data(VXGetInt32(args, i));
  if (!path) VM_ThrowError("Trying to assign to a non-existing path.");
  return path;
}

// May be null for an unknown index, so each caller checks: the cell editors do nothing, reading a
// cell answers -1, and the conversion to a ds_grid raises an error.
CGrid* GridArg(RValue* args) {
  return MPGrid_Get(VXGetInt32(args, 0));
}

// The plain variants pass -3 and let the script choose checkAll. The _object variants pass the
// script's object with checkAll true, which matters only if that object is itself -3.
KV_BUILTIN(F_LinearStep) {
  SetNumber(result, MP_LinearStep(Self(self), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                  VXGetFloat(args, 2), -3, VXGetBool(args, 3)));
}
KV_BUILTIN(F_LinearStepObject) {
  SetNumber(result, MP_LinearStep(Self(self), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                  VXGetFloat(args, 2), VXGetInt32(args, 3), true));
}
KV_BUILTIN(F_LinearPath) {
  CPath* path = PathArg(args, 0);
  SetNumber(result, MP_LinearPath(Self(self), path, VXGetFloat(args, 1), VXGetFloat(args, 2),
                                  VXGetFloat(args, 3), -3, VXGetBool(args, 4)));
}
KV_BUILTIN(F_LinearPathObject) {
  CPath* path = PathArg(args, 0);
  SetNumber(result, MP_LinearPath(Self(self), path, VXGetFloat(args, 1), VXGetFloat(args, 2),
                                  VXGetFloat(args, 3), VXGetInt32(args, 4), true));
}
KV_BUILTIN(F_PotentialStep) {
  SetNumber(result, MP_PotentialStep(Self(self), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                     VXGetFloat(args, 2), -3, VXGetBool(args, 3)));
}
KV_BUILTIN(F_PotentialStepObject) {
  SetNumber(result, MP_PotentialStep(Self(self), VXGetFloat(args, 0), VXGetFloat(args, 1),
                                     VXGetFloat(args, 2), VXGetInt32(args, 3), true));
}
KV_BUILTIN(F_PotentialPath) {
  CPath* path = PathArg(args, 0);
  SetNumber(result,
            MP_PotentialPath(Self(self), path, VXGetFloat(args, 1), VXGetFloat(args, 2),
                             VXGetFloat(args, 3), VXGetFloat(args, 4), -3, VXGetBool(args, 5)));
}
KV_BUILTIN(F_PotentialPathObject) {
  CPath* path = PathArg(args, 0);
  SetNumber(result,
            MP_PotentialPath(Self(self), path, VXGetFloat(args, 1), VXGetFloat(args, 2),
                             VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetInt32(args, 5), true));
}
KV_BUILTIN(F_PotentialSettings) {
  MPPotentialSettings& s = g_MPPotentialSettings;
  s.maxrot = std::fmax(1.0f, VXGetFloat(args, 0));
  // The minimum of 1 bounds the heading search in MP_PotentialStep to 180 rounds. fmax also turns
  // a NaN into 1.
  s.rotstep = std::fmax(1.0f, VXGetFloat(args, 1));
  s.ahead = std::fmax(1.0f, VXGetFloat(args, 2));
  s.onspot = VXGetBool(args, 3);
}

KV_BUILTIN(F_GridCreate) {
  // Arguments come as origin, cell counts, then cell size. The counts are multiplied in 64 bits
  // because 65536 by 65536 would wrap in 32.
  const int32_t left = VXGetInt32(args, 0), top = VXGetInt32(args, 1);
  const int32_t h = VXGetInt32(args, 2), v = VXGetInt32(args, 3);
  const int32_t cw = VXGetInt32(args, 4), ch = VXGetInt32(args, 5);
  // A grid without cells, or with more than one count can number, cannot be searched.
  if (h < 1 || v < 1 || cw < 1 || ch < 1 || int64_t(h) * int64_t(v) > INT32_MAX)
    VM_ThrowError("mp_grid_create :: illegal grid size");
  // The cells are set aside at once: no more than a script may ask for in one call.
  VM_CheckBlockSize("mp_grid_create", int64_t(h) * int64_t(v), sizeof(int32_t), "cells");
  SetNumber(result, MPGrid_Create(left, top, h, v, cw, ch));
}
KV_BUILTIN(F_GridDestroy) {
  MPGrid_Destroy(VXGetInt32(args, 0));
}
KV_BUILTIN(F_GridClearAll) {
  if (CGrid* g = GridArg(args)) g->Clear();
}
KV_BUILTIN(F_GridClearCell) {
  if (CGrid* g = GridArg(args)) g->SetCell(VXGetInt32(args, 1), VXGetInt32(args, 2), 0);
}
KV_BUILTIN(F_GridAddCell) {
  // -1 marks a cell as blocked and 0 as free; F_GridDraw tells them apart by the sign.
  if (CGrid* g = GridArg(args)) g->SetCell(VXGetInt32(args, 1), VXGetInt32(args, 2), -1);
}
KV_BUILTIN(F_GridClearRectangle) {
  if (CGrid* g = GridArg(args))
    g->SetRectangle(VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                    VXGetInt32(args, 4), 0);
}
KV_BUILTIN(F_GridAddRectangle) {
  if (CGrid* g = GridArg(args))
    g->SetRectangle(VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                    VXGetInt32(args, 4), -1);
}
KV_BUILTIN(F_GridGetCell) {
  CGrid* g = GridArg(args);
  const int32_t c = VXGetInt32(args, 1), r = VXGetInt32(args, 2);
  // InCells guards the read, so a place outside the grid gives the same -1 as a blocked cell.
  SetNumber(result, g && g->InCells(c, r) ? g->Cell(c, r) : -1);
}
KV_BUILTIN(F_GridAddInstances) {
  CGrid* g = GridArg(args);
  if (!g) return;
  const bool precise = VXGetBool(args, 2);
  CInstanceIterator it;
  for (it.Init(VXGetInt32(args, 1), self, other, false); CInstance* i = it.Current();
       it.Advance()) {
    if (!Instance_IsInstance(i)) continue;
    if (i->instanceFlags & (0x1u | 0x2u)) continue;  // destroyed or deactivated
    g->AddInstance(i, precise);
  }
}
KV_BUILTIN(F_GridPath) {
  CGrid* g = GridArg(args);
  // A missing grid answers 0 before the path is looked up, so a bad path index raises its error
  // only when the grid exists.
  if (!g) {
    SetNumber(result, 0);
    return;
  }
  CPath* path = PathArg(args, 1);
  SetNumber(result, g->ComputePath(path, VXGetReal(args, 2), VXGetReal(args, 3), VXGetReal(args, 4),
                                   VXGetReal(args, 5), VXGetBool(args, 6))
                        ? 1
                        : 0);
}
KV_BUILTIN(F_GridDraw) {
  CGrid* g = GridArg(args);
  if (!g || !g_MotionPlanningHooks.drawRectangle) return;
  // The edges of cells far out lie past the integers: they are worked out wider.
  auto edge = [](int32_t from, int32_t n, int32_t size) {
    // With left -100 and size 32, cell 3 runs from -4 to 28. Its right edge is computed as the
    // left edge of cell 4, so neighbours meet without gaps.
    return float(int64_t{from} + int64_t{n} * size);
  };
  for (int32_t c = 0; c < g->hcells; ++c) {
    for (int32_t r = 0; r < g->vcells; ++r) {
      const uint32_t colour = g->Cell(c, r) < 0 ? 255u : 32768u;
      g_MotionPlanningHooks.drawRectangle(
          edge(g->left, c, g->cellWidth), edge(g->top, r, g->cellHeight),
          edge(g->left, c + 1, g->cellWidth), edge(g->top, r + 1, g->cellHeight), colour, colour,
          colour, colour, false);
    }
  }
}
KV_BUILTIN(F_GridToDsGrid) {
  CGrid* g = GridArg(args);
  auto* d = static_cast<CDS_Grid*>(DsGridTable.At(VXGetInt32(args, 1)));
  if (!g || !d) VM_ThrowError("Invalid source or destination grid");
  // Sizes must match exactly, so the copy below can use the same column and row in both grids.
  if (d->width != g->hcells || d->height != g->vcells)
    VM_ThrowError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  for (int32_t c = 0; c < g->hcells; ++c) {
    for (int32_t r = 0; r < g->vcells; ++r) {
      const RValue value(double(g->Cell(c, r)));
      d->SetCell(c, r, &value);
    }
  }
}

// The number is the argument count. The routines read args without looking at a count, so it must
// cover the highest index used: F_GridPath reads 0 to 6 and is listed with 7.
const GameFunctionEntry kEntries[] = {
    {"mp_linear_step", F_LinearStep, 4},
    {"mp_linear_path", F_LinearPath, 5},
    {"mp_linear_step_object", F_LinearStepObject, 4},
    {"mp_linear_path_object", F_LinearPathObject, 5},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_potential_step", F_PotentialStep, 4},
    {"mp_potential_path", F_PotentialPath, 6},
    {"mp_potential_step_object", F_PotentialStepObject, 4},
    {"mp_potential_path_object", F_PotentialPathObject, 6},
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridDestroy, 1},
    {"mp_grid_clear_all", F_GridClearAll, 1},
    {"mp_grid_clear_cell", F_GridClearCell, 3},
    {"mp_grid_clear_rectangle", F_GridClearRectangle, 5},
    {"mp_grid_add_cell", F_GridAddCell, 3},
    {"mp_grid_get_cell", F_GridGetCell, 3},
    {"mp_grid_add_rectangle", F_GridAddRectangle, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridDraw, 1},
    {"mp_grid_to_ds_grid", F_GridToDsGrid, 2},
};

}  // namespace

void MotionPlanning_ProvideGameFunctions() {
  FunctionGame_Provide(kEntries, int32_t(sizeof(kEntries) / sizeof(kEntries[0])));
}

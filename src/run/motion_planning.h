// Motion planning: the linear planner (straight at the goal, stopping at the first
// obstacle), the potential planner (steering round obstacles with limited turning) and
// the grid planner (obstacles rasterised into cells, a breadth-first wavefront, the cell
// path written into a path resource).
#pragma once
#include <cstdint>

class CInstance;
class CPath;

// A grid of cells over the room: 0 free, negative blocked. During a search free cells
// hold their distance from the start; every positive value is set back to 0 after it.
class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
        int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  bool InCells(int32_t column, int32_t row) const {
    return column >= 0 && column < hcells && row >= 0 && row < vcells;
  }
  // Column after column.
  int32_t& Cell(int32_t column, int32_t row) { return cells[column * vcells + row]; }
  void SetCell(int32_t column, int32_t row, int32_t value);
  // The cells the rectangle (room coordinates, any corner order) touches.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  void Clear();
  // Blocks the cells the instance's box covers (with `precise`, or for a rotated
  // rectangle mask, only those its shape meets).
  void AddInstance(CInstance* instance, bool precise);
  // The shortest cell path from start to goal written into the path; false (the path
  // untouched) when either lies outside the grid or in a blocked cell, or no path exists.
  bool ComputePath(CPath* path, double xstart, double ystart, double xgoal, double ygoal,
                   bool allowDiagonal);

  int32_t left, top;
  int32_t cellWidth, cellHeight;
  int32_t hcells, vcells;
  int32_t* cells;
  int32_t cellCount;
};

// The grid table: a grid's index is its slot; destroying leaves a null slot that the next
// creation takes.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
CGrid* MPGrid_Get(int32_t index);
void MPGrid_Destroy(int32_t index);
// Grids in use (debug_event).
int32_t MPGrid_CountUsed();
// Destroys every grid and empties the table (shutdown).
void MPGrid_FreeAll();

struct MPPotentialSettings {
  float maxrot = 30.0f;
  float rotstep = 10.0f;
  float ahead = 3.0f;
  bool onspot = true;
};
extern MPPotentialSettings g_MPPotentialSettings;

// The renderer's filled rectangle with four corner colours, registered by the renderer;
// mp_grid_draw draws nothing while it is null.
struct MotionPlanningHooks {
  void (*drawRectangle)(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, bool outline) = nullptr;
};
extern MotionPlanningHooks g_MotionPlanningHooks;

// The heading from (x1, y1) to (x2, y2) in degrees, 0 when the points coincide.
float MP_DirectionTo(float x1, float y1, float x2, float y2);
// obj -3 with checkall tests every instance, -3 without it the solid ones, any other
// value the instances of that object or the instance of that id.
bool MP_PositionFree(CInstance* self, float x, float y, int32_t obj, bool checkAll);
bool MP_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t obj, bool checkAll);
bool MP_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t obj,
                   bool checkAll);
bool MP_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t obj,
                      bool checkAll);
bool MP_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor,
                      int32_t obj, bool checkAll);

// Hands the motion-planning built-ins to the game family.
void MotionPlanning_ProvideGameFunctions();

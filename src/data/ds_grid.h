// The two-dimensional array of script values behind every ds_grid index: cell (x, y)
// at y * width + x, with region, disk and grid-to-grid operations.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;

// Add joins two plain strings, sums when neither side is a string or object, and otherwise
// replaces the cell; multiply leaves it alone if either side is a plain string.
enum GridOp : int32_t { GRID_OP_SET = 1, GRID_OP_ADD = 2, GRID_OP_MULTIPLY = 3 };

// Applies the cell operation (set, add, multiply) of the value to the cell.
void Grid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

// A width or height below 1, or too large a product, leaves cells null while both fields keep the
// requested numbers, so test cells before using Cell.
class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Releases the old cells by the current width and height, which must still describe that block
  // on entry.
  void SetSizeAndClear(int32_t width, int32_t height);
  RValue* Cell(int32_t x, int32_t y) const { return &cells[y * width + x]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  // No bounds check: callers check.
  void SetCell(int32_t x, int32_t y, const RValue* value);
  void ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
  void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void ApplyDisk(int32_t op, double x, double y, double radius, const RValue* value);
  // A negative target trims the source: with x = -2, source columns 0 to 4 shrink to 2 to 4 and
  // land from column 0.
  void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t x, int32_t y);
  void Clear(const RValue* value);
  void Assign(const CDS_Grid* source);
  void Resize(int32_t width, int32_t height);

  // Corners may come in either order; out stays untouched when no cell is visited, and ties keep
  // the first one met.
  void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMax(RValue* out, double x, double y, double radius) const;
  void GetDiskMin(RValue* out, double x, double y, double radius) const;
  void GetDiskMean(RValue* out, double x, double y, double radius) const;
  void GetDiskSum(RValue* out, double x, double y, double radius) const;
  void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const RValue* value) const;
  // Gives -1 when nothing matches; the walk goes down each column, so the lowest x wins.
  void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const RValue* value) const;
  void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const RValue* value) const;
  void ValueDiskExists(RValue* out, double x, double y, double radius, const RValue* value) const;
  void ValueDiskX(RValue* out, double x, double y, double radius, const RValue* value) const;
  void ValueDiskY(RValue* out, double x, double y, double radius, const RValue* value) const;
  // Moves whole rows, keeping ties in order; a positive direction ascends, a negative one
  // descends.
  void Sort(int32_t column, int32_t direction);
  void Shuffle();
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text, bool legacy);

  RValue* cells = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // Null until a stored value needs marking, then kept until destruction.
  DS_GCProxy* proxy = nullptr;
};

// The grid of script values behind every ds_grid index.
#include "data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "data/ds_common.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

void DsGrid_MarkValues(void* p) {
  CDS_Grid* grid = static_cast<CDS_Grid*>(p);
  if (grid->cells == nullptr) return;
  int64_t n = int64_t(grid->width) * grid->height;
  for (int64_t i = 0; i < n; ++i) GC_MarkValue(&grid->cells[i]);
}

namespace {

bool IsPlainString(const RValue* v) {
  return v->kind == KIND_STRING;
}

// A number read from a cell: plain numbers directly, others by the number conversion.
double CellNumber(const RValue* v) {
  return v->kind == KIND_NUMBER ? v->val : RValue_ToReal(v);
}

struct Span {
  int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

Span RegionSpan(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Span s;
  s.x0 = std::max(std::min(x1, x2), 0);
  s.x1 = std::min(std::max(x1, x2), g->width - 1);
  s.y0 = std::max(std::min(y1, y2), 0);
  s.y1 = std::min(std::max(y1, y2), g->height - 1);
  return s;
}

Span DiskSpan(const CDS_Grid* g, double x, double y, double r) {
  Span s;
  // Edges far outside the grid stop one past it, so that they convert to integers and
  // still leave the span empty.
  s.x0 = int32_t(std::min(std::max(0.0, std::floor(x - r)), double(g->width)));
  s.x1 = int32_t(std::max(-1.0, std::min(double(g->width - 1), std::ceil(x + r))));
  s.y0 = int32_t(std::min(std::max(0.0, std::floor(y - r)), double(g->height)));
  s.y1 = int32_t(std::max(-1.0, std::min(double(g->height - 1), std::ceil(y + r))));
  return s;
}

bool InDisk(int32_t i, int32_t j, double x, double y, double r) {
  double dx = i - x;
  double dy = j - y;
  return dy * dy + dx * dx <= r * r;
}

// Visits the cells of a region (x outer, y inner); `f` returns false to stop.
template <typename F>
void ForRegion(const CDS_Grid* g, const Span& s, F f) {
  if (g->cells == nullptr) return;
  for (int32_t i = s.x0; i <= s.x1; ++i) {
    for (int32_t j = s.y0; j <= s.y1; ++j) {
      if (!f(i, j, g->Cell(i, j))) return;
    }
  }
}

template <typename F>
void ForDisk(const CDS_Grid* g, double x, double y, double r, F f) {
  Span s = DiskSpan(g, x, y, r);
  ForRegion(g, s, [&](int32_t i, int32_t j, RValue* c) {
    return InDisk(i, j, x, y, r) ? f(i, j, c) : true;
  });
}

// The extreme cell of a walk; `wantMax` picks the comparison.
template <typename Walk>
void Extreme(RValue* out, bool wantMax, const char* warning, Walk walk) {
  const RValue* best = nullptr;
  bool mixed = false;
  walk([&](int32_t, int32_t, RValue* c) {
    if (best == nullptr) {
      best = c;
      return true;
    }
    if (IsPlainString(best) != IsPlainString(c)) mixed = true;
    int r = Ds_Compare(best, c);
    if (wantMax ? r < 0 : r >= 1) best = c;
    return true;
  });
  if (best != nullptr) Ds_Store(out, best);
  if (mixed && GridChecks) OutputConsole->Output("%s", warning);
}

template <typename Walk>
void Mean(RValue* out, Walk walk) {
  double sum = 0.0;
  int64_t n = 0;
  walk([&](int32_t, int32_t, RValue* c) {
    if (c->kind == KIND_NUMBER) {
      sum += c->val;
      ++n;
    }
    return true;
  });
  Ds_Release(out);
  *out = RValue(n ? sum / double(n) : 0.0);
}

// Search: what = 0 exists, 1 x, 2 y.
template <typename Walk>
void Search(RValue* out, int what, const RValue* value, Walk walk) {
  int32_t fx = -1, fy = -1;
  walk([&](int32_t i, int32_t j, RValue* c) {
    if (Ds_Compare(c, value) != 0) return true;
    fx = i;
    fy = j;
    return false;
  });
  Ds_Release(out);
  double r = what == 0 ? (fx >= 0 ? 1.0 : 0.0) : what == 1 ? double(fx) : double(fy);
  *out = RValue(r);
}

const char kMaxWarning[] =
    "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char kMinWarning[] =
    "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char kDiskMinWarning[] =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

}  // namespace

void Grid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
  switch (op) {
    case GRID_OP_SET:
      Ds_Store(cell, value);
      return;
    case GRID_OP_ADD:
      if (IsPlainString(cell) && IsPlainString(value)) {
        std::string text = RValue_GetStringOrEmpty(cell);
        text += RValue_GetStringOrEmpty(value);
        RValue_SetString(cell, text.c_str());
      } else if ((cell->kind & KIND_MASK) != KIND_OBJECT &&
                 (value->kind & KIND_MASK) != KIND_OBJECT && !IsPlainString(cell) &&
                 !IsPlainString(value)) {
        double sum = CellNumber(cell) + CellNumber(value);
        Ds_Release(cell);
        *cell = RValue(sum);
      } else {
        Ds_Store(cell, value);
      }
      return;
    case GRID_OP_MULTIPLY:
      if (!IsPlainString(cell) && !IsPlainString(value)) {
        double product = CellNumber(cell) * CellNumber(value);
        Ds_Release(cell);
        *cell = RValue(product);
      }
      return;
    default:
      return;
  }
}

CDS_Grid::CDS_Grid(int32_t w, int32_t h) {
  SetSizeAndClear(w, h);
}

CDS_Grid::~CDS_Grid() {
  SetSizeAndClear(0, 0);
  DsProxy_Detach(proxy);
}

void CDS_Grid::SetSizeAndClear(int32_t w, int32_t h) {
  if (cells != nullptr) {
    int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) Ds_Release(&cells[i]);
  }
  // No cells below 1 column or row, nor beyond the most one call may set aside.
  if (w < 1 || h < 1 || uint64_t(w) * uint64_t(h) * sizeof(RValue) > kVM_MaxBlockBytes) {
    MemoryManager_Free(cells);
    cells = nullptr;
  } else {
    MemoryManager_Free(cells);
    cells = static_cast<RValue*>(
        MemoryManager_Alloc(uint32_t(int64_t(w) * h * sizeof(RValue)), __FILE__, __LINE__, true));
  }
  width = w;
  height = h;
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) {
  DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, value);
  DsRootScope root(proxy);
  Ds_Store(Cell(x, y), value);
}

void CDS_Grid::ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y) || cells == nullptr) {
    OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n",
                          gridIndex, x, y, width, height);
    return;
  }
  DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, value);
  DsRootScope root(proxy);
  Grid_ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue* value) {
  DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, value);
  DsRootScope root(proxy);
  ForRegion(this, RegionSpan(this, x1, y1, x2, y2), [&](int32_t, int32_t, RValue* c) {
    Grid_ApplyOp(op, c, value);
    return true;
  });
}

void CDS_Grid::ApplyDisk(int32_t op, double x, double y, double radius, const RValue* value) {
  DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, value);
  DsRootScope root(proxy);
  ForDisk(this, x, y, radius, [&](int32_t, int32_t, RValue* c) {
    Grid_ApplyOp(op, c, value);
    return true;
  });
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1,
                               int32_t x2, int32_t y2, int32_t x, int32_t y) {
  if (source == nullptr || source->cells == nullptr || cells == nullptr) return;
  Span s = RegionSpan(source, x1, y1, x2, y2);
  // In 64 bits: a target far off the grid at either end of the integers moves the
  // region's edges past every cell, leaving nothing to copy.
  int64_t x0 = s.x0, y0 = s.y0, xEnd = s.x1, yEnd = s.y1;
  if (x < 0) {
    x0 -= x;
    x = 0;
  }
  if (y < 0) {
    y0 -= y;
    y = 0;
  }
  if (xEnd - x0 + x > width - 1) xEnd = x0 - 1 + (int64_t(width) - x);
  if (yEnd - y0 + y > height - 1) yEnd = y0 - 1 + (int64_t(height) - y);
  if (x0 > xEnd || y0 > yEnd) return;
  s.x0 = int32_t(x0);
  s.y0 = int32_t(y0);
  s.x1 = int32_t(xEnd);
  s.y1 = int32_t(yEnd);
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_GRID, this);
  DsRootScope root(proxy);
  // Visiting away from the target keeps a move within one grid from reading cells it
  // has already overwritten.
  bool xDown = s.x0 < x;
  bool yDown = s.y0 < y;
  int32_t cols = s.x1 - s.x0 + 1;
  int32_t rows = s.y1 - s.y0 + 1;
  for (int32_t ci = 0; ci < cols; ++ci) {
    int32_t sx = xDown ? s.x1 - ci : s.x0 + ci;
    for (int32_t ri = 0; ri < rows; ++ri) {
      int32_t sy = yDown ? s.y1 - ri : s.y0 + ri;
      int32_t tx = sx - s.x0 + x;
      int32_t ty = sy - s.y0 + y;
      if (!source->Inside(sx, sy) || !Inside(tx, ty)) continue;
      const RValue* from = source->Cell(sx, sy);
      DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, from);
      Grid_ApplyOp(op, Cell(tx, ty), from);
    }
  }
}

void CDS_Grid::Clear(const RValue* value) {
  DsProxy_EnsureFor(proxy, DS_KIND_GRID, this, value);
  DsRootScope root(proxy);
  RValue copy(*value);
  ForRegion(this, Span{0, width - 1, 0, height - 1}, [&](int32_t, int32_t, RValue* c) {
    Ds_Store(c, &copy);
    return true;
  });
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  if (source == nullptr || source == this) return;
  SetSizeAndClear(source->width, source->height);
  if (proxy == nullptr && source->proxy != nullptr) DsProxy_Ensure(proxy, DS_KIND_GRID, this);
  if (cells == nullptr || source->cells == nullptr) return;
  DsRootScope root(proxy);
  int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) Ds_Store(&cells[i], &source->cells[i]);
}

void CDS_Grid::Resize(int32_t w, int32_t h) {
  RValue* oldCells = cells;
  int32_t oldW = width;
  int32_t oldH = height;
  cells = nullptr;
  width = 0;
  height = 0;
  SetSizeAndClear(w, h);
  if (oldCells != nullptr && cells != nullptr) {
    int32_t cw = std::min(oldW, w);
    int32_t ch = std::min(oldH, h);
    for (int32_t yy = 0; yy < ch; ++yy) {
      for (int32_t xx = 0; xx < cw; ++xx) SetCell(xx, yy, &oldCells[yy * oldW + xx]);
    }
  }
  if (oldCells != nullptr) {
    int64_t n = int64_t(oldW) * oldH;
    for (int64_t i = 0; i < n; ++i) Ds_Release(&oldCells[i]);
    MemoryManager_Free(oldCells);
  }
}

#define DS_REGION_WALK(x1, y1, x2, y2) \
  [&](auto f) { ForRegion(this, RegionSpan(this, x1, y1, x2, y2), f); }
#define DS_DISK_WALK(x, y, r) [&](auto f) { ForDisk(this, x, y, r, f); }

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(out, true, kMaxWarning, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(out, false, kMinWarning, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Mean(out, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0.0;
  ForRegion(this, RegionSpan(this, x1, y1, x2, y2), [&](int32_t, int32_t, RValue* c) {
    sum += VXGetReal(c, 0);
    return true;
  });
  Ds_Release(out);
  *out = RValue(sum);
}
void CDS_Grid::GetDiskMax(RValue* out, double x, double y, double r) const {
  Extreme(out, true, kMaxWarning, DS_DISK_WALK(x, y, r));
}
void CDS_Grid::GetDiskMin(RValue* out, double x, double y, double r) const {
  Extreme(out, false, kDiskMinWarning, DS_DISK_WALK(x, y, r));
}
void CDS_Grid::GetDiskMean(RValue* out, double x, double y, double r) const {
  Mean(out, DS_DISK_WALK(x, y, r));
}
void CDS_Grid::GetDiskSum(RValue* out, double x, double y, double r) const {
  double sum = 0.0;
  ForDisk(this, x, y, r, [&](int32_t, int32_t, RValue* c) {
    if (c->kind == KIND_NUMBER) sum += c->val;
    return true;
  });
  Ds_Release(out);
  *out = RValue(sum);
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const RValue* v) const {
  Search(out, 0, v, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const RValue* v) const {
  Search(out, 1, v, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      const RValue* v) const {
  Search(out, 2, v, DS_REGION_WALK(x1, y1, x2, y2));
}
void CDS_Grid::ValueDiskExists(RValue* out, double x, double y, double r, const RValue* v) const {
  Search(out, 0, v, DS_DISK_WALK(x, y, r));
}
void CDS_Grid::ValueDiskX(RValue* out, double x, double y, double r, const RValue* v) const {
  Search(out, 1, v, DS_DISK_WALK(x, y, r));
}
void CDS_Grid::ValueDiskY(RValue* out, double x, double y, double r, const RValue* v) const {
  Search(out, 2, v, DS_DISK_WALK(x, y, r));
}

namespace {
// A stable merge sort of rows: the halves sorted first (the first n / 2, then the rest),
// then merged taking the left one while it is not after the right. Its steps are fixed,
// so that rows a comparison cannot order (NaN, values of kinds that do not compare) land
// where they always have.
template <typename Before>
void MergeSortRows(int32_t* rows, size_t n, int32_t* spare, const Before& notAfter) {
  if (n <= 1) return;
  size_t n1 = n / 2;
  size_t n2 = n - n1;
  int32_t* b1 = rows;
  int32_t* b2 = rows + n1;
  MergeSortRows(b1, n1, spare, notAfter);
  MergeSortRows(b2, n2, spare, notAfter);
  int32_t* out = spare;
  while (n1 > 0 && n2 > 0) {
    if (notAfter(*b1, *b2)) {
      *out++ = *b1++;
      --n1;
    } else {
      *out++ = *b2++;
      --n2;
    }
  }
  if (n1 > 0) memcpy(out, b1, n1 * sizeof(int32_t));
  memcpy(rows, spare, (n - n2) * sizeof(int32_t));
}
}  // namespace

void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= width || cells == nullptr) return;
  std::vector<int32_t> rows(static_cast<size_t>(height));
  for (int32_t r = 0; r < height; ++r) rows[size_t(r)] = r;
  {
    std::vector<int32_t> spare(rows.size());
    bool numbers = true;
    for (int32_t r = 0; r < height && numbers; ++r) {
      const uint32_t k = Cell(column, r)->kind;
      numbers = k == KIND_NUMBER || k == KIND_BOOL;
    }
    if (numbers) {
      // A column of numbers compares them as the general comparison would, from a block
      // of its own rather than cells a row apart.
      std::vector<double> keys(rows.size());
      for (int32_t r = 0; r < height; ++r) keys[size_t(r)] = Cell(column, r)->val;
      const double precision = DsPrecision;
      MergeSortRows(rows.data(), rows.size(), spare.data(), [&](int32_t a, int32_t b) {
        return direction * RValue_CompareReals(keys[size_t(a)], keys[size_t(b)], precision) <= 0;
      });
    } else {
      MergeSortRows(rows.data(), rows.size(), spare.data(), [&](int32_t a, int32_t b) {
        return direction * Ds_Compare(Cell(column, a), Cell(column, b)) <= 0;
      });
    }
  }
  size_t bytes = size_t(width) * size_t(height) * sizeof(RValue);
  RValue* aside = static_cast<RValue*>(KV_ALLOC(bytes));
  memcpy(static_cast<void*>(aside), cells, bytes);
  for (int32_t r = 0; r < height; ++r) {
    if (rows[r] != r) {
      memcpy(static_cast<void*>(&cells[r * width]), &aside[rows[r] * width],
             size_t(width) * sizeof(RValue));
    }
  }
  KV_FREE(aside);
}

namespace {
// x modulo a fixed m (m > 0) by two multiplications instead of a division: exact for every
// 32-bit x and m.
struct FixedModulo {
  explicit FixedModulo(uint32_t m) : m(m), inverse(~uint64_t(0) / m + 1) {}
  uint32_t operator()(uint32_t x) const {
    return uint32_t((static_cast<unsigned __int128>(inverse * x) * m) >> 64);
  }
  uint64_t m;
  uint64_t inverse;
};

// Swaps two cells as a copy of one and two stores do.
void SwapCells(RValue* a, RValue* b) {
  RValue t(*a);
  Ds_Store(a, b);
  Ds_Store(b, &t);
}
}  // namespace

void CDS_Grid::Shuffle() {
  if (cells == nullptr || width <= 0 || height <= 0) return;
  // Eight swaps per cell, each of two cells drawn as x1, x2, y1, y2 from the generator.
  // The draws come a block at a time, so that the cells of the swaps ahead are fetched
  // from memory while the current ones are swapped: in a grid of millions of cells each
  // swap misses the caches twice.
  const int64_t rounds = int64_t(width) * height * 8;
  constexpr int64_t kBlockRounds = 2048;
  constexpr int64_t kAhead = 16;
  const FixedModulo xs{uint32_t(width)}, ys{uint32_t(height)};
  // A swap moves cells only: what kinds the grid holds stays as it is.
  bool plain = true;
  const int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n && plain; ++i) plain = RValue::IsPlainKind(cells[i].kind);
  uint32_t draws[kBlockRounds * 4];
  int32_t at[kBlockRounds * 2];
  for (int64_t first = 0; first < rounds; first += kBlockRounds) {
    const int64_t count = std::min(kBlockRounds, rounds - first);
    Random_NextBlock(draws, count * 4);
    for (int64_t r = 0; r < count; ++r) {
      const uint32_t* d = &draws[r * 4];
      at[r * 2] = int32_t(ys(d[2])) * width + int32_t(xs(d[0]));
      at[r * 2 + 1] = int32_t(ys(d[3])) * width + int32_t(xs(d[1]));
    }
    // Numbers and the other values that hold nothing swap as they are.
    if (plain) {
      for (int64_t r = 0; r < count; ++r) {
        const int64_t ahead = r + kAhead < count ? r + kAhead : r;
        __builtin_prefetch(&cells[at[ahead * 2]], 1);
        __builtin_prefetch(&cells[at[ahead * 2 + 1]], 1);
        RValue* x = &cells[at[r * 2]];
        RValue* y = &cells[at[r * 2 + 1]];
        unsigned char t[sizeof(RValue)];
        memcpy(t, static_cast<void*>(x), sizeof(RValue));
        memcpy(static_cast<void*>(x), static_cast<void*>(y), sizeof(RValue));
        memcpy(static_cast<void*>(y), t, sizeof(RValue));
      }
    } else {
      for (int64_t r = 0; r < count; ++r) {
        const int32_t x = at[r * 2], y = at[r * 2 + 1];
        if (x != y) SwapCells(&cells[x], &cells[y]);
      }
    }
  }
}

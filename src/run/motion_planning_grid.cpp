// The grid planner's grids, their table and the breadth-first search over their cells.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/path.h"
#include "run/bbox.h"
#include "run/motion_planning.h"
#include "vm/instance.h"

namespace {

// Keeps grids of cells in a table of slots and finds routes through them. A search floods
// distances outward from the start into the grid's own cell array, then reads the route back from
// the goal by following falling distances. The marks are wiped afterwards, so the next search
// meets free or blocked cells again. Searches share one queue and write into the grid, so two must
// not overlap.
std::vector<CGrid*> g_grids;

// The one queue of cell indices every search shares: a ring whose capacity is a power
// of two, doubled (contents kept in order) when a push finds it full.
struct SearchQueue {
  int32_t* items = nullptr;
  // head and tail are equal both when the ring is empty and when it is full, so count tells the
  // two apart. A capacity of 0 makes the first push allocate.
  int32_t capacity = 0, head = 0, tail = 0, count = 0;

  void Empty() { head = tail = count = 0; }
  void Push(int32_t cell) {
    if (count == capacity) Grow();
    items[tail] = cell;
    tail = (tail + 1) & (capacity - 1);
    ++count;
  }
  int32_t Pop() {
    const int32_t cell = items[head];
    head = (head + 1) & (capacity - 1);
    --count;
    return cell;
  }
  void Grow() {
    const int32_t grown = capacity ? capacity * 2 : 4096;
    auto* next = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(grown)));
    if (!next) std::abort();
    // Unrolls the ring so the oldest cell lands in slot 0. With capacity 4096 and head 4000, entry
    // 96 comes from (4000 + 96) & 4095 = slot 0.
    for (int32_t n = 0; n < count; ++n) next[n] = items[(head + n) & (capacity - 1)];
    std::free(items);
    items = next;
    capacity = grown;
    head = 0;
    tail = count;
  }
};
SearchQueue g_queue;

// Floor division, so that a coordinate left of or above the grid maps to a negative
// cell rather than to cell 0.
int32_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates towards zero: -1 / 32 gives 0 with a remainder and is lowered to -1,
  // while -32 / 32 is exact and stays -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return int32_t(q < INT32_MIN ? INT32_MIN : (q > INT32_MAX ? INT32_MAX : q));
}

struct CellRange {
  int32_t c0, c1, r0, r1;
};

// Both ends are inclusive and each is clipped on one side only, so a rectangle wholly outside
// gives a start above its end and the callers' loops do nothing. With ten 32-wide columns from 0,
// x 400 to 450 gives c0 12 and c1 9.
CellRange RangeOf(const CGrid& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  CellRange r;
  r.c0 = FloorDiv(std::min(x1, x2) - g.left, g.cellWidth);
  r.c1 = FloorDiv(std::max(x1, x2) - g.left, g.cellWidth);
  r.r0 = FloorDiv(std::min(y1, y2) - g.top, g.cellHeight);
  r.r1 = FloorDiv(std::max(y1, y2) - g.top, g.cellHeight);
  if (r.c0 < 0) r.c0 = 0;
  if (r.r0 < 0) r.r0 = 0;
  if (r.c1 > g.hcells - 1) r.c1 = g.hcells - 1;
  if (r.r1 > g.vcells - 1) r.r1 = g.vcells - 1;
  return r;
}

}  // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(cw), cellHeight(ch), hcells(h), vcells(v), cellCount(h * v) {
  cells = static_cast<int32_t*>(std::calloc(size_t(cellCount), sizeof(int32_t)));
  if (!cells) std::abort();
}

CGrid::~CGrid() {
  std::free(cells);
}

void CGrid::SetCell(int32_t column, int32_t row, int32_t value) {
  if (InCells(column, row)) Cell(column, row) = value;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  const CellRange r = RangeOf(*this, x1, y1, x2, y2);
  for (int32_t c = r.c0; c <= r.c1; ++c)
    for (int32_t row = r.r0; row <= r.r1; ++row) Cell(c, row) = value;
}

void CGrid::Clear() {
  std::memset(cells, 0, sizeof(int32_t) * size_t(cellCount));
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  BBox_Refresh(instance);
  const CellRange r = RangeOf(*this, instance->bbox_left, instance->bbox_top, instance->bbox_right,
                              instance->bbox_bottom);
  BBoxSpriteFacts facts{};
  const bool rotated = instance->mask_index < 0 && BBox_CollisionSprite(instance, &facts) >= 0 &&
                       facts.rotatedRectangle;
  const bool shapeTest = precise || rotated;
  for (int32_t c = r.c0; c <= r.c1; ++c) {
    for (int32_t row = r.r0; row <= r.r1; ++row) {
      int32_t& cell = Cell(c, row);
      if (!shapeTest) {
        cell = -1;
        continue;
      }
      if (cell < 0) continue;
      const float x1 = float(left + c * cellWidth), y1 = float(top + row * cellHeight);
      // The far edge is the cell's last pixel: a 32-wide cell at 0 is tested as 0 to 31, its
      // neighbour as 32 to 63.
      const float x2 = float(left + (c + 1) * cellWidth - 1);
      const float y2 = float(top + (row + 1) * cellHeight - 1);
      if (BBox_CollisionRectangle(instance, x1, y1, x2, y2, true)) cell = -1;
    }
  }
}

bool CGrid::ComputePath(CPath* path, double xs, double ys, double xg, double yg, bool diag) {
  g_queue.Empty();
  auto inside = [this](double x, double y) {
    // The far edges are excluded because they would index one cell too many: with ten 32-wide
    // columns from 0, x 320 would be column 10. A NaN fails the comparisons and is refused before
    // the casts.
    return x >= left && x < double(left) + double(hcells) * cellWidth && y >= top &&
           y < double(top) + double(vcells) * cellHeight;
  };
  if (!inside(xs, ys) || !inside(xg, yg)) return false;
  const int32_t sc = int32_t((xs - left) / cellWidth), sr = int32_t((ys - top) / cellHeight);
  const int32_t gc = int32_t((xg - left) / cellWidth), gr = int32_t((yg - top) / cellHeight);
  if (Cell(sc, sr) < 0 || Cell(gc, gr) < 0) return false;

  const int32_t start = sc * vcells + sr, goal = gc * vcells + gr;
  // Distances start at 1 because 0 means free and not yet reached.
  cells[start] = 1;
  g_queue.Push(start);
  auto open = [this](int32_t c, int32_t r) { return InCells(c, r) && Cell(c, r) == 0; };
  bool found = false;
  while (g_queue.count > 0) {
    const int32_t at = g_queue.Pop();
    if (at == goal) {
      found = true;
      break;
    }
    const int32_t c = at / vcells, r = at % vcells;
    const int32_t v = cells[at] + 1;
    // Openness of the four sides before any of them is set.
    const bool l = open(c - 1, r), rt = open(c + 1, r), u = open(c, r - 1), d = open(c, r + 1);
    auto visit = [&](int32_t nc, int32_t nr) {
      // Marking on push rather than on pop keeps a cell from entering the queue twice.
      Cell(nc, nr) = v;
      g_queue.Push(nc * vcells + nr);
    };
    if (l) visit(c - 1, r);
    if (rt) visit(c + 1, r);
    if (u) visit(c, r - 1);
    if (d) visit(c, r + 1);
    if (diag) {
      if (d && l && open(c - 1, r + 1)) visit(c - 1, r + 1);
      if (u && l && open(c - 1, r - 1)) visit(c - 1, r - 1);
      if (d && rt && open(c + 1, r + 1)) visit(c + 1, r + 1);
      if (u && rt && open(c + 1, r - 1)) visit(c + 1, r - 1);
    }
  }

  if (found) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(float(xg), float(yg), 100.0f);
    int32_t c = gc, r = gr;
    auto valueIs = [this](int32_t nc, int32_t nr, int32_t want) {
      return InCells(nc, nr) && Cell(nc, nr) == want;
    };
    auto free = [this](int32_t nc, int32_t nr) { return InCells(nc, nr) && Cell(nc, nr) >= 0; };
    static const int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1},  {0, 1},
                                         {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (c != sc || r != sr) {
      // The cell that marked this one holds exactly one less, so the walk falls step by step to
      // the start cell's 1. Where several neighbours fit, the first in kSteps wins, sides before
      // diagonals.
      const int32_t want = Cell(c, r) - 1;
      int32_t n = 0;
      for (; n < (diag ? 8 : 4); ++n) {
        const int32_t nc = c + kSteps[n][0], nr = r + kSteps[n][1];
        if (!valueIs(nc, nr, want)) continue;
        // A diagonal step back is taken only between two free sides, as the search
        // itself only ever stepped diagonally there.
        if (n >= 4 && !(free(nc, r) && free(c, nr))) continue;
        break;
      }
      c += kSteps[n][0];
      r += kSteps[n][1];
      // The start cell gets no centre point, since the exact start is added after the loop. With
      // left 0 and 32-wide cells, column 3 gives 96 + 16 = 112.
      if (c != sc || r != sr)
        path->AddPoint(float(left + c * cellWidth + cellWidth / 2),
                       float(top + r * cellHeight + cellHeight / 2), 100.0f);
    }
    path->AddPoint(float(xs), float(ys), 100.0f);
    path->Reverse();
  }
  // Runs after a failed search too, as leftover distances would look closed to the next one.
  for (int32_t n = 0; n < cellCount; ++n)
    if (cells[n] > 0) cells[n] = 0;
  return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
  auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // The lowest null slot is taken first, so an index kept after its grid was destroyed can come to
  // name a newer grid.
  for (size_t n = 0; n < g_grids.size(); ++n) {
    if (!g_grids[n]) {
      g_grids[n] = grid;
      return int32_t(n);
    }
  }
  g_grids.push_back(grid);
  return int32_t(g_grids.size() - 1);
}

CGrid* MPGrid_Get(int32_t index) {
  return index >= 0 && size_t(index) < g_grids.size() ? g_grids[size_t(index)] : nullptr;
}

void MPGrid_Destroy(int32_t index) {
  if (CGrid* g = MPGrid_Get(index)) {
    delete g;
    g_grids[size_t(index)] = nullptr;
  }
}

int32_t MPGrid_CountUsed() {
  int32_t n = 0;
  for (CGrid* g : g_grids) n += g ? 1 : 0;
  return n;
}

void MPGrid_FreeAll() {
  for (CGrid* g : g_grids) delete g;
  g_grids.clear();
}

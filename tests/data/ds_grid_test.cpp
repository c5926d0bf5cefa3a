#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/random.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "ds_test_util.h"

using namespace dstest;

namespace {

class DsGridTest : public DsTest {
 protected:
  // Fills the grid with x * 10 + y.
  static void Number(CDS_Grid& g) {
    for (int x = 0; x < g.width; ++x)
      for (int y = 0; y < g.height; ++y) {
        RValue v{double(x * 10 + y)};
        g.SetCell(x, y, &v);
      }
  }
  static std::vector<double> Row(const CDS_Grid& g, int y) {
    std::vector<double> r;
    for (int x = 0; x < g.width; ++x) r.push_back(g.Cell(x, y)->val);
    return r;
  }
};

TEST_F(DsGridTest, CellOperations) {
  RValue a("a"), b("b"), two{2.0}, three{3.0};
  RValue cell("a");
  Grid_ApplyOp(GRID_OP_ADD, &cell, &two);
  EXPECT_EQ(cell.kind, uint32_t(KIND_NUMBER));
  EXPECT_EQ(cell.val, 2.0);
  RValue s("a");
  Grid_ApplyOp(GRID_OP_ADD, &s, &b);
  EXPECT_EQ(Str(s), "ab");
  Grid_ApplyOp(GRID_OP_MULTIPLY, &s, &three);
  EXPECT_EQ(Str(s), "ab");
  Grid_ApplyOp(GRID_OP_MULTIPLY, &cell, &three);
  EXPECT_EQ(cell.val, 6.0);
  // Long texts are joined whole.
  std::string big(1500, 'x');
  RValue left(big.c_str()), right("y");
  Grid_ApplyOp(GRID_OP_ADD, &left, &right);
  EXPECT_EQ(Str(left).size(), 1501u);
}

TEST_F(DsGridTest, RegionsClipAndDisksSelectByDistance) {
  CDS_Grid g(6, 6);
  RValue one{1.0};
  g.ApplyRegion(GRID_OP_ADD, 5, -3, 2, 1, &one);
  RValue sum;
  g.GetSum(&sum, 0, 0, 5, 5);
  EXPECT_EQ(sum.val, 8.0);  // columns 2..5, rows 0..1
  CDS_Grid d(5, 5);
  d.ApplyDisk(GRID_OP_SET, 2, 2, 1, &one);
  std::vector<std::pair<int, int>> got;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      if (d.Cell(x, y)->val == 1.0) got.push_back({x, y});
  std::vector<std::pair<int, int>> want = {{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}};
  EXPECT_EQ(got, want);
}

TEST_F(DsGridTest, GridRegionOntoItselfReadsBeforeWriting) {
  struct Case {
    int x1, y1, x2, y2, tx, ty;
  } cases[] = {{0, 0, 3, 0, 1, 0}, {1, 0, 4, 0, 0, 0}, {0, 0, 0, 3, 0, 1},
               {0, 1, 0, 4, 0, 0}, {0, 0, 2, 2, 1, 1}, {2, 2, 4, 4, 1, 1}};
  for (const Case& c : cases) {
    CDS_Grid g(5, 5);
    Number(g);
    CDS_Grid original(5, 5);
    Number(original);
    g.ApplyGridRegion(GRID_OP_SET, &g, c.x1, c.y1, c.x2, c.y2, c.tx, c.ty);
    for (int x = c.x1; x <= c.x2; ++x)
      for (int y = c.y1; y <= c.y2; ++y)
        EXPECT_EQ(g.Cell(x - c.x1 + c.tx, y - c.y1 + c.ty)->val, original.Cell(x, y)->val)
            << c.x1 << "," << c.y1 << " -> " << c.tx << "," << c.ty;
  }
}

TEST_F(DsGridTest, GridRegionClipsANegativeTargetAndTheRightEdge) {
  CDS_Grid src(4, 1), dst(3, 1);
  Number(src);
  dst.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 0, -1, 0);
  EXPECT_EQ(Row(dst, 0), (std::vector<double>{10, 20, 30}));
  CDS_Grid dst2(3, 1);
  dst2.ApplyGridRegion(GRID_OP_ADD, &src, 0, 0, 3, 0, 1, 0);
  EXPECT_EQ(Row(dst2, 0), (std::vector<double>{0, 0, 10}));
  // A target at either end of the integers copies nothing, without overflow.
  for (int32_t far : {INT32_MIN, INT32_MAX, INT32_MIN + 1}) {
    CDS_Grid dst3(3, 1);
    dst3.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 0, far, 0);
    dst3.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 0, 0, far);
    EXPECT_EQ(Row(dst3, 0), (std::vector<double>{0, 0, 0})) << far;
  }
}

TEST_F(DsGridTest, StatisticsOverMixedCells) {
  CDS_Grid g(3, 1);
  RValue one{1.0}, x("x"), three{3.0};
  g.SetCell(0, 0, &one);
  g.SetCell(1, 0, &x);
  g.SetCell(2, 0, &three);
  RValue mean;
  g.GetMean(&mean, 0, 0, 2, 0);
  EXPECT_EQ(mean.val, 2.0);
  RValue disk;
  g.GetDiskSum(&disk, 1, 0, 1);
  EXPECT_EQ(disk.val, 4.0);
  RValue sum;
  EXPECT_NE(ErrorOf([&] { g.GetSum(&sum, 0, 0, 2, 0); }), "");
  CDS_Grid t(3, 1);
  RValue seven{7.0};
  t.SetCell(0, 0, &three);
  t.SetCell(1, 0, &seven);
  t.SetCell(2, 0, &seven);
  RValue max;
  t.GetMax(&max, 0, 0, 2, 0);
  EXPECT_EQ(max.val, 7.0);
  RValue where;
  t.ValueX(&where, 0, 0, 2, 0, &seven);
  EXPECT_EQ(where.val, 1.0);
  RValue near{7.000000001};
  t.ValueExists(&where, 0, 0, 2, 0, &near);
  EXPECT_EQ(where.val, 1.0);
  RValue absent{8.0};
  t.ValueY(&where, 0, 0, 2, 0, &absent);
  EXPECT_EQ(where.val, -1.0);
}

// A disk whose edges lie far outside the grid (or whose radius covers it many times over)
// reads the cells it covers and nothing beyond them.
TEST_F(DsGridTest, DisksFarBeyondTheGridReadOnlyTheirCells) {
  CDS_Grid g(3, 1);
  RValue three{3.0}, seven{7.0};
  g.SetCell(0, 0, &three);
  g.SetCell(1, 0, &seven);
  g.SetCell(2, 0, &seven);
  const struct {
    double x, y, r, sum;
  } cases[] = {
      {1, 0, 1e300, 17}, {1e300, 0, 1, 0}, {-1e300, 0, 1, 0}, {1, 1e300, 1, 0},
      {1, -1e300, 1, 0}, {3e9, 0, 1e9, 0}, {0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    RValue sum;
    g.GetDiskSum(&sum, c.x, c.y, c.r);
    EXPECT_EQ(sum.val, c.sum) << c.x << " " << c.y << " " << c.r;
  }
}

TEST_F(DsGridTest, ResizeKeepsTheOverlapAndSortMovesWholeRows) {
  CDS_Grid g(3, 3);
  Number(g);
  g.Resize(2, 4);
  EXPECT_EQ(Row(g, 2), (std::vector<double>{2, 12}));
  EXPECT_EQ(Row(g, 3), (std::vector<double>{0, 0}));
  CDS_Grid s(2, 3);
  double keys[] = {5, 1, 3};
  for (int y = 0; y < 3; ++y) {
    RValue k{keys[y]}, tag{double(y)};
    s.SetCell(0, y, &k);
    s.SetCell(1, y, &tag);
  }
  s.Sort(5, 1);
  EXPECT_EQ(s.Cell(0, 0)->val, 5.0);
  s.Sort(0, -1);
  EXPECT_EQ(Row(s, 0), (std::vector<double>{5, 0}));
  EXPECT_EQ(Row(s, 1), (std::vector<double>{3, 2}));
  EXPECT_EQ(Row(s, 2), (std::vector<double>{1, 1}));
}

// What a cell holds, as text, to compare grids of numbers and strings.
std::string GridCellTag(const RValue* v) {
  if (v->Kind() == KIND_STRING) return "s:" + Str(*v);
  return "n:" + std::to_string(v->val);
}

// A shuffle makes eight swaps per cell, each of the cells (x1, y1) and (x2, y2) drawn from
// the shared generator in the order x1, x2, y1, y2: one seed gives one order, which a
// script may see. Grids of numbers only and of numbers and strings, rows and columns, and
// a generator that does not stand at the start of its state.
TEST_F(DsGridTest, ShuffleSwapsEightTimesPerCellInTheGeneratorsOrder) {
  struct Case {
    int w, h;
    bool strings;
    uint32_t seed;
  };
  const Case cases[] = {
      {23, 17, false, 7}, {7, 5, true, 99}, {1, 40, false, 3}, {40, 1, true, 12}, {1, 1, false, 5},
  };
  for (const Case& c : cases) {
    CDS_Grid g(c.w, c.h);
    std::vector<std::string> expected;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int i = y * c.w + x;
        RValue v = c.strings && i % 3 == 0 ? RValue(std::to_string(i).c_str()) : RValue(double(i));
        g.SetCell(x, y, &v);
        expected.push_back(GridCellTag(&v));
      }
    Random_SetSeed(c.seed);
    for (int k = 0; k < 3; ++k) Random_Next();
    g.Shuffle();
    const uint32_t after = Random_Next();
    Random_SetSeed(c.seed);
    for (int k = 0; k < 3; ++k) Random_Next();
    for (int r = 0; r < c.w * c.h * 8; ++r) {
      const int x1 = int(Random_Index(c.w)), x2 = int(Random_Index(c.w));
      const int y1 = int(Random_Index(c.h)), y2 = int(Random_Index(c.h));
      std::swap(expected[size_t(y1 * c.w + x1)], expected[size_t(y2 * c.w + x2)]);
    }
    EXPECT_EQ(after, Random_Next()) << c.w << "x" << c.h;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(GridCellTag(g.Cell(x, y)), expected[size_t(y * c.w + x)])
            << c.w << "x" << c.h << " at " << x << "," << y;
  }
}

namespace {
const CDS_Grid* g_GridSortPeerGrid = nullptr;
int g_GridSortPeerDirection = 1;
int GridSortPeerCompare(const void* a, const void* b) {
  const int ra = *static_cast<const int*>(a), rb = *static_cast<const int*>(b);
  return g_GridSortPeerDirection *
         Ds_Compare(g_GridSortPeerGrid->Cell(0, ra), g_GridSortPeerGrid->Cell(0, rb));
}
}  // namespace

// A sort orders the rows as the C library's merge sort does with the same comparison: ties
// (within the comparison's precision too) keep their order, and the rows no comparison
// orders (NaN) land where that merge puts them. Columns of numbers and of numbers and
// strings, both directions.
TEST_F(DsGridTest, SortOrdersRowsAsTheCLibrarysMergeSortDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {1.0, 1.0 + 1e-9, 2.0, -0.0, 0.0, nan, inf, -inf, 3.5, -7.0, 1e300};
  for (bool strings : {false, true}) {
    for (int direction : {1, -1}) {
      for (int rowsCount : {1, 2, 9, 257}) {
        CDS_Grid g(2, rowsCount);
        srand(unsigned(rowsCount * 7 + direction + (strings ? 100 : 0)));
        for (int y = 0; y < rowsCount; ++y) {
          const int pick = rand() % int(std::size(pool) + (strings ? 3 : 0));
          RValue key = pick < int(std::size(pool))
                           ? RValue(pool[pick])
                           : RValue(std::string(1, char('a' + pick % 3)).c_str());
          RValue tag{double(y)};
          g.SetCell(0, y, &key);
          g.SetCell(1, y, &tag);
        }
        std::vector<int> rows(static_cast<size_t>(rowsCount));
        for (int y = 0; y < rowsCount; ++y) rows[size_t(y)] = y;
        g_GridSortPeerGrid = &g;
        g_GridSortPeerDirection = direction;
        qsort(rows.data(), rows.size(), sizeof(int), GridSortPeerCompare);
        std::vector<std::string> expected;
        for (int r : rows) expected.push_back(GridCellTag(g.Cell(0, r)) + "#" + std::to_string(r));
        g.Sort(0, direction);
        for (int y = 0; y < rowsCount; ++y)
          EXPECT_EQ(GridCellTag(g.Cell(0, y)) + "#" + std::to_string(int(g.Cell(1, y)->val)),
                    expected[size_t(y)])
              << (strings ? "mixed " : "numbers ") << direction << " " << rowsCount << " row " << y;
      }
    }
  }
}

TEST_F(DsGridTest, CheckedAndReleaseModeCellAccess) {
  RValue g = Call("ds_grid_create", {RValue(5), RValue(5)});
  EXPECT_EQ(Call("ds_grid_get", {g, RValue(-1), RValue(0)}).Kind(), uint32_t(KIND_UNDEFINED));
  Call("ds_grid_set", {g, RValue(5), RValue(0), RValue(1)});
  EXPECT_EQ(Num(Call("ds_grid_set_post", {g, RValue(0), RValue(0), RValue(4)})), 0);
  EXPECT_EQ(Num(Call("ds_grid_get", {g, RValue(0), RValue(0)})), 4);
  DS_SetGridChecks(false);
  EXPECT_EQ(GridChecks, 0);
  // No index check in release mode: a missing grid reads as undefined.
  EXPECT_EQ(Call("ds_grid_get", {RValue(40), RValue(0), RValue(0)}).Kind(),
            uint32_t(KIND_UNDEFINED));
  // ds_grid_set_pre is always checked.
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_grid_set_pre", {RValue(40), RValue(0), RValue(0), RValue(1)});
            }),
            "Data structure with index does not exist.");
  DS_SetGridChecks(true);
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_grid_get", {RValue(40), RValue(0), RValue(0)});
            }),
            "Data structure with index does not exist.");
  RValue text("s"), got;
  DsGrid_Set(int32_t(Num(g)), 1, 1, &text);
  DsGrid_Get(&got, int32_t(Num(g)), 1, 1);
  EXPECT_EQ(Str(got), "s");
  Call("ds_grid_destroy", {g});
  EXPECT_EQ(ErrorOf([&] { Call("ds_grid_destroy", {g}); }),
            "Data structure with index does not exist.");
}

// A grid of more than 2^25 cells (512 MiB) is made without cells, as one beyond a 32-bit
// block is: its size reads back, its cells read undefined and nothing is set aside. A list
// grown past the same limit is refused.
TEST_F(DsGridTest, SizesBeyondTheBlockLimitSetNothingAside) {
  const struct {
    int w, h;
    bool cells;
  } cases[] = {
      {65536, 513, false}, {1 << 20, 33, false}, {2147483647, 2147483647, false},
      {8192, 4096, true},  {1 << 20, 0, false},
  };
  for (const auto& c : cases) {
    RValue g = Call("ds_grid_create", {RValue(c.w), RValue(c.h)});
    EXPECT_EQ(Num(Call("ds_grid_width", {g})), c.w);
    EXPECT_EQ(Num(Call("ds_grid_height", {g})), c.h);
    Call("ds_grid_set", {g, RValue(0), RValue(0), RValue(4)});
    EXPECT_EQ(Call("ds_grid_get", {g, RValue(0), RValue(0)}).Kind(),
              uint32_t(c.cells ? KIND_NUMBER : KIND_UNDEFINED))
        << c.w << "x" << c.h;
    Call("ds_grid_destroy", {g});
  }
  RValue l = Call("ds_list_create");
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_list_set", {l, RValue(1 << 25), RValue(1)});
            }),
            "Data structure too large (33554449 entries)");
  EXPECT_EQ(Num(Call("ds_list_size", {l})), 0);
}

}  // namespace

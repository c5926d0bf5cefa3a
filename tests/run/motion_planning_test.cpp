// Grids, the cell search against an independent breadth-first search, and the linear and
// potential planners.
#include "run/motion_planning.h"

#include <deque>
#include <random>

#include "assets/path.h"
#include "commands_fixture.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "run/collision_queries.h"
#include "run/motion.h"

namespace kvtest {
namespace {

class PlanningTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Path_Init();
    path_ = Path_Add();
    g_MPPotentialSettings = MPPotentialSettings{};
  }
  void TearDown() override {
    MPGrid_FreeAll();
    Path_Free();
    CommandsTest::TearDown();
  }
  int32_t Grid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cw, int32_t ch) {
    return int32_t(Number("mp_grid_create", nullptr, {left, top, h, v, cw, ch}));
  }
  std::vector<PathPoint> Points() const { return Path_Data(path_)->points; }
  int32_t path_ = -1;
};

TEST_F(PlanningTest, CreateRefusesGridsWithoutCellsOrTooManyAndReusesSlots) {
  struct Case {
    int32_t h, v, cw, ch;
    const char* error;  // "" when the grid is made
  };
  const char* const kIllegal = "mp_grid_create :: illegal grid size";
  const Case cases[] = {
      {1, 1, 1, 1, ""},
      {0, 4, 8, 8, kIllegal},
      {4, -1, 8, 8, kIllegal},
      {4, 4, 0, 8, kIllegal},
      {4, 4, 8, -3, kIllegal},
      {65536, 32768, 1, 1, kIllegal},
      {46341, 46341, 1, 1, kIllegal},
      // Countable, but more cells than one call may set aside.
      {16385, 8192, 1, 1,
       "mp_grid_create :: 134225920 cells is above the limit of 134217728 cells"},
      {46340, 46340, 1, 1,
       "mp_grid_create :: 2147395600 cells is above the limit of 134217728 cells"},
  };
  for (const Case& k : cases) {
    const std::string error = ErrorOf("mp_grid_create", nullptr, {0, 0, k.h, k.v, k.cw, k.ch});
    EXPECT_EQ(error, k.error) << k.h << "x" << k.v;
  }
  MPGrid_FreeAll();
  EXPECT_EQ(Grid(0, 0, 2, 2, 1, 1), 0);
  EXPECT_EQ(Grid(0, 0, 2, 2, 1, 1), 1);
  EXPECT_EQ(Grid(0, 0, 2, 2, 1, 1), 2);
  Call("mp_grid_destroy", nullptr, {1});
  EXPECT_EQ(MPGrid_CountUsed(), 2);
  EXPECT_EQ(Grid(0, 0, 2, 2, 1, 1), 1);
  // A missing grid makes every grid built-in do nothing.
  EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {9, 0, 0}), -1);
  EXPECT_EQ(Number("mp_grid_path", nullptr, {9, path_, 0, 0, 1, 1, 0}), 0);
  Call("mp_grid_add_cell", nullptr, {9, 0, 0});
  Call("mp_grid_destroy", nullptr, {-1});
}

TEST_F(PlanningTest, RectanglesMapToCellsByFloorDivision) {
  // Four columns and rows of 10 x 10 from (10, 10).
  struct Case {
    int32_t x1, y1, x2, y2;
    std::vector<std::pair<int, int>> blocked;
  };
  const Case cases[] = {
      {-5, 12, 5, 15, {}},                 // wholly left of the grid
      {12, -9, 15, 1, {}},                 // wholly above
      {0, 10, 10, 10, {{0, 0}}},           // reaches the first column
      {30, 21, 20, 29, {{1, 1}, {2, 1}}},  // corners in any order
      {45, 45, 100, 100, {{3, 3}}},        // clipped at the far edge
      {50, 10, 60, 20, {}},                // wholly right
  };
  for (const Case& k : cases) {
    const int32_t g = Grid(10, 10, 4, 4, 10, 10);
    Call("mp_grid_add_rectangle", nullptr, {g, k.x1, k.y1, k.x2, k.y2});
    std::vector<std::pair<int, int>> blocked;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        if (Number("mp_grid_get_cell", nullptr, {g, c, r}) == -1) blocked.push_back({c, r});
    EXPECT_EQ(blocked, k.blocked) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
    Call("mp_grid_clear_rectangle", nullptr, {g, k.x1, k.y1, k.x2, k.y2});
    for (auto [c, r] : k.blocked) EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {g, c, r}), 0);
    Call("mp_grid_destroy", nullptr, {g});
  }
}

TEST_F(PlanningTest, CellsAndInstancesBlockAndClear) {
  MakeObjects({{"wall"}, {"other"}});
  const int32_t g = Grid(0, 0, 5, 5, 10, 10);
  Call("mp_grid_add_cell", nullptr, {g, 4, 4});
  Call("mp_grid_add_cell", nullptr, {g, 5, 0});  // outside: ignored
  EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {g, 4, 4}), -1);
  Call("mp_grid_clear_cell", nullptr, {g, 4, 4});
  EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {g, 4, 4}), 0);
  EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {g, 5, 0}), -1);
  MakeBox(0, 15, 5, 10, 10);  // box 15..24 x 5..14: columns 1-2, rows 0-1
  MakeBox(1, 40, 40, 5, 5);
  CInstance* off = MakeBox(0, 40, 0, 5, 5);
  off->instanceFlags |= kInstanceFlagDeactivated;
  for (int precise = 0; precise < 2; ++precise) {
    Call("mp_grid_clear_all", nullptr, {g});
    Call("mp_grid_add_instances", nullptr, {g, 0, precise});
    int count = 0;
    for (int c = 0; c < 5; ++c)
      for (int r = 0; r < 5; ++r) count += Number("mp_grid_get_cell", nullptr, {g, c, r}) == -1;
    EXPECT_EQ(count, 4) << precise;
    for (auto [c, r] : {std::pair{1, 0}, {2, 0}, {1, 1}, {2, 1}})
      EXPECT_EQ(Number("mp_grid_get_cell", nullptr, {g, c, r}), -1) << c << "," << r;
  }
}

// A wall down column 5 of a 10 x 10 grid with a gap at row 7.
TEST_F(PlanningTest, PathGoesThroughTheGapInAWall) {
  const int32_t g = Grid(0, 0, 10, 10, 8, 8);
  for (int r = 0; r < 10; ++r)
    if (r != 7) Call("mp_grid_add_cell", nullptr, {g, 5, r});
  ASSERT_EQ(Number("mp_grid_path", nullptr, {g, path_, 3, 3, 77, 2, 0}), 1);
  const std::vector<PathPoint> p = Points();
  // 23 cell moves: 24 points, start and goal as given, cell centres between.
  ASSERT_EQ(p.size(), 24u);
  EXPECT_EQ(p.front().x, 3);
  EXPECT_EQ(p.front().y, 3);
  EXPECT_EQ(p.back().x, 77);
  EXPECT_EQ(p.back().y, 2);
  EXPECT_EQ(p[1].speed, 100);
  bool throughGap = false;
  for (const PathPoint& q : p) throughGap |= (q.x == 44 && q.y == 60);
  EXPECT_TRUE(throughGap);
  EXPECT_EQ(Path_Data(path_)->GetKind(), 0);
  EXPECT_FALSE(Path_Data(path_)->GetClosed());
  // With diagonals the path is shorter but never crosses the wall elsewhere.
  ASSERT_EQ(Number("mp_grid_path", nullptr, {g, path_, 3, 3, 77, 2, 1}), 1);
  EXPECT_LT(Points().size(), 24u);
}

TEST_F(PlanningTest, PathEdgeCases) {
  const int32_t g = Grid(10, 20, 3, 3, 10, 10);
  Call("mp_grid_add_cell", nullptr, {g, 1, 0});
  // Same cell: start then goal.
  ASSERT_EQ(Number("mp_grid_path", nullptr, {g, path_, 11, 21, 18, 27, 1}), 1);
  ASSERT_EQ(Points().size(), 2u);
  EXPECT_EQ(Points()[0].x, 11);
  EXPECT_EQ(Points()[1].x, 18);
  // Blocked goal, goal on the right or bottom edge, start left of the grid: 0 and the
  // path as it was.
  struct Case {
    double xs, ys, xg, yg;
  };
  const Case refused[] = {{11, 21, 25, 25}, {11, 21, 40, 25}, {11, 21, 25, 50}, {9, 21, 35, 45}};
  for (const Case& k : refused) {
    EXPECT_EQ(Number("mp_grid_path", nullptr, {g, path_, k.xs, k.ys, k.xg, k.yg, 1}), 0);
    EXPECT_EQ(Points().size(), 2u);
  }
  // Up-right from (0, 1) to (1, 0)... blocked; to (1, 1) from (0, 0) around the block
  // at (1, 0) goes down first: no diagonal past the blocked side.
  ASSERT_EQ(Number("mp_grid_path", nullptr, {g, path_, 15, 25, 25, 35, 1}), 1);
  const std::vector<PathPoint> p = Points();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].x, 15);
  EXPECT_EQ(p[1].y, 35);
  // Both sides of a diagonal blocked: no way through.
  Call("mp_grid_add_cell", nullptr, {g, 0, 1});
  EXPECT_EQ(Number("mp_grid_path", nullptr, {g, path_, 15, 25, 25, 35, 1}), 0);
  // A missing path is an error once the grid is good.
  EXPECT_EQ(ErrorOf("mp_grid_path", nullptr, {g, 99, 15, 25, 25, 35, 1}),
            "Trying to assign to a non-existing path.");
}

// Shortest cell distances by a plain breadth-first search; -1 when unreachable.
std::vector<int> Bfs(const std::vector<int>& blocked, int h, int v, int start, bool diag) {
  std::vector<int> dist(size_t(h * v), -1);
  std::deque<int> q{start};
  dist[size_t(start)] = 0;
  auto free = [&](int c, int r) {
    return c >= 0 && c < h && r >= 0 && r < v && !blocked[size_t(c * v + r)];
  };
  while (!q.empty()) {
    const int at = q.front();
    q.pop_front();
    const int c = at / v, r = at % v;
    for (int dc = -1; dc <= 1; ++dc) {
      for (int dr = -1; dr <= 1; ++dr) {
        if (!(dc || dr)) continue;
        if (dc && dr && (!diag || !free(c + dc, r) || !free(c, r + dr))) continue;
        if (!free(c + dc, r + dr) || dist[size_t((c + dc) * v + r + dr)] >= 0) continue;
        dist[size_t((c + dc) * v + r + dr)] = dist[size_t(at)] + 1;
        q.push_back((c + dc) * v + r + dr);
      }
    }
  }
  return dist;
}

TEST_F(PlanningTest, RandomGridsAgreeWithAnIndependentSearch) {
  constexpr int H = 13, V = 9, CW = 4, CH = 3, L = 8, T = -6;
  std::mt19937 rng(20261216);
  const int32_t g = Grid(L, T, H, V, CW, CH);
  CGrid* grid = MPGrid_Get(g);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> blocked(size_t(H * V));
    Call("mp_grid_clear_all", nullptr, {g});
    for (int c = 0; c < H; ++c)
      for (int r = 0; r < V; ++r)
        if (rng() % 100 < 30) {
          blocked[size_t(c * V + r)] = 1;
          Call("mp_grid_add_cell", nullptr, {g, c, r});
        }
    const int sc = int(rng() % H), sr = int(rng() % V), gc = int(rng() % H), gr = int(rng() % V);
    auto within = [&](int size) { return int(rng() % unsigned(size)); };
    const double xs = L + sc * CW + within(CW), ys = T + sr * CH + within(CH);
    const double xg = L + gc * CW + within(CW), yg = T + gr * CH + within(CH);
    const bool diag = rng() % 2;
    const bool endsFree = !blocked[size_t(sc * V + sr)] && !blocked[size_t(gc * V + gr)];
    const int four = endsFree ? Bfs(blocked, H, V, sc * V + sr, false)[size_t(gc * V + gr)] : -1;
    const int eight = endsFree ? Bfs(blocked, H, V, sc * V + sr, true)[size_t(gc * V + gr)] : -1;
    const bool found = Number("mp_grid_path", nullptr, {g, path_, xs, ys, xg, yg, diag}) == 1;
    ASSERT_EQ(found, four >= 0) << "round " << round;
    for (int n = 0; n < H * V; ++n) ASSERT_TRUE(grid->cells[n] == 0 || grid->cells[n] == -1);
    if (!found) continue;
    const std::vector<PathPoint> p = Points();
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p.front().x, float(xs));
    EXPECT_EQ(p.back().y, float(yg));
    const int moves = four == 0 ? 0 : int(p.size()) - 1;
    if (diag) {
      EXPECT_GE(moves, eight) << "round " << round;
      EXPECT_LE(moves, four) << "round " << round;
    } else {
      EXPECT_EQ(moves, four) << "round " << round;
    }
    // Every step joins neighbouring free cells; a diagonal only between two free sides.
    auto cellOf = [&](const PathPoint& q) {
      return std::pair{int((q.x - L) / CW), int((q.y - T) / CH)};
    };
    for (size_t n = 1; n < p.size() && four > 0; ++n) {
      auto [c0, r0] = cellOf(p[n - 1]);
      auto [c1, r1] = cellOf(p[n]);
      ASSERT_FALSE(blocked[size_t(c1 * V + r1)]);
      const int dc = c1 - c0, dr = r1 - r0;
      ASSERT_TRUE(std::abs(dc) <= 1 && std::abs(dr) <= 1 && (dc || dr)) << "round " << round;
      if (dc && dr) {
        ASSERT_TRUE(diag);
        ASSERT_FALSE(blocked[size_t(c1 * V + r0)] || blocked[size_t(c0 * V + r1)])
            << "round " << round;
      }
    }
  }
}

TEST_F(PlanningTest, ToDsGridCopiesCellsAndChecksSizes) {
  const int32_t g = Grid(0, 0, 3, 2, 5, 5);
  Call("mp_grid_add_cell", nullptr, {g, 2, 1});
  const int32_t d = DsGrid_Create(3, 2);
  const int32_t small = DsGrid_Create(2, 3);
  Call("mp_grid_to_ds_grid", nullptr, {g, d});
  auto* grid = static_cast<CDS_Grid*>(DsGridTable.At(d));
  EXPECT_EQ(grid->Cell(2, 1)->val, -1);
  EXPECT_EQ(grid->Cell(0, 0)->val, 0);
  EXPECT_EQ(grid->Cell(0, 0)->Kind(), uint32_t(KIND_NUMBER));
  EXPECT_EQ(ErrorOf("mp_grid_to_ds_grid", nullptr, {g, small}),
            "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  EXPECT_EQ(ErrorOf("mp_grid_to_ds_grid", nullptr, {7, d}), "Invalid source or destination grid");
  EXPECT_EQ(ErrorOf("mp_grid_to_ds_grid", nullptr, {g, 99}), "Invalid source or destination grid");
  Ds_FreeAll();
}

TEST_F(PlanningTest, DrawGivesOneRectanglePerCellRedWhenBlocked) {
  static std::vector<std::vector<float>> drawn;
  drawn.clear();
  const MotionPlanningHooks saved = g_MotionPlanningHooks;
  g_MotionPlanningHooks.drawRectangle = [](float x1, float y1, float x2, float y2, uint32_t c1,
                                           uint32_t c2, uint32_t c3, uint32_t c4, bool outline) {
    EXPECT_TRUE(c1 == c2 && c2 == c3 && c3 == c4);
    EXPECT_FALSE(outline);
    drawn.push_back({x1, y1, x2, y2, float(c1)});
  };
  const int32_t g = Grid(100, 50, 2, 2, 8, 4);
  Call("mp_grid_add_cell", nullptr, {g, 1, 0});
  Call("mp_grid_draw", nullptr, {g});
  g_MotionPlanningHooks = saved;
  ASSERT_EQ(drawn.size(), 4u);
  const std::vector<std::vector<float>> expected = {{100, 50, 108, 54, 32768},
                                                    {100, 54, 108, 58, 32768},
                                                    {108, 50, 116, 54, 255},
                                                    {108, 54, 116, 58, 32768}};
  EXPECT_EQ(drawn, expected);
  // Cells whose edges lie past the integers are drawn where they are.
  drawn.clear();
  g_MotionPlanningHooks.drawRectangle = [](float x1, float y1, float x2, float y2, uint32_t c1,
                                           uint32_t, uint32_t, uint32_t, bool) {
    drawn.push_back({x1, y1, x2, y2, float(c1)});
  };
  const int32_t far = Grid(2147483000, -2147483000, 2, 1, 1000, 1000);
  Call("mp_grid_draw", nullptr, {far});
  g_MotionPlanningHooks = saved;
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1][0], 2147484000.0f);
  EXPECT_EQ(drawn[1][2], 2147485000.0f);
  EXPECT_EQ(drawn[1][1], -2147483000.0f);
  EXPECT_EQ(drawn[1][3], -2147482000.0f);
}

TEST_F(PlanningTest, DirectionToAndSettings) {
  struct Case {
    float x2, y2, direction;
  };
  const Case cases[] = {{0, 0, 0},    {0, 5, 270}, {0, -5, 90}, {5, 0, 0},
                        {-5, 0, 180}, {5, -5, 45}, {-5, 5, 225}};
  for (const Case& k : cases)
    EXPECT_NEAR(MP_DirectionTo(0, 0, k.x2, k.y2), k.direction, 1e-4) << k.x2 << "," << k.y2;
  Call("mp_potential_settings", nullptr, {0, 0, 0, 0});
  EXPECT_EQ(g_MPPotentialSettings.maxrot, 1);
  EXPECT_EQ(g_MPPotentialSettings.rotstep, 1);
  EXPECT_EQ(g_MPPotentialSettings.ahead, 1);
  EXPECT_FALSE(g_MPPotentialSettings.onspot);
  Call("mp_potential_settings", nullptr, {45, 15, 2, 1});
  EXPECT_EQ(g_MPPotentialSettings.maxrot, 45);
  EXPECT_TRUE(g_MPPotentialSettings.onspot);
}

TEST_F(PlanningTest, LinearAndPotentialPlannersInTheOpen) {
  MakeObjects({{"walker"}});
  CInstance* w = Make(0, 0, 0, 0);
  // Steps of 4 towards (10, 0): 4, 8, then the goal.
  EXPECT_EQ(Number("mp_linear_step", w, {10, 0, 4, 0}), 0);
  EXPECT_EQ(w->x, 4);
  EXPECT_EQ(Number("mp_linear_step", w, {10, 0, 4, 0}), 0);
  EXPECT_EQ(Number("mp_linear_step", w, {10, 0, 4, 0}), 1);
  EXPECT_EQ(w->x, 10);
  EXPECT_EQ(Number("mp_linear_step", w, {10, 0, 4, 0}), 1);
  Motion_SetDirection(w, 270);
  EXPECT_EQ(Number("mp_potential_step", w, {10, 30, 10, 0}), 0);
  EXPECT_EQ(w->y, 10);
  EXPECT_EQ(w->direction, 270);
  // The path forms leave the instance where it was.
  Motion_SetPosition(w, 0, 0);
  EXPECT_EQ(Number("mp_linear_path", w, {path_, 0, 10, 3, 0}), 1);
  const std::vector<PathPoint> p = Points();
  ASSERT_EQ(p.size(), 5u);  // 0, 3, 6, 9, then the goal
  EXPECT_EQ(p[3].y, 9);
  EXPECT_EQ(p[4].y, 10);
  EXPECT_EQ(w->y, 0);
  Motion_SetDirection(w, 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 20, 0, 5, 2, 0}), 1);
  EXPECT_EQ(Points().size(), 5u);  // 0, 5, 10, 15, then the goal
  EXPECT_EQ(w->x, 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 20, 0, 5, 0.5, 0}), 0);  // factor below 1
  EXPECT_EQ(Number("mp_linear_path", w, {path_, 20, 0, 0, 0}), 0);          // step 0
  // More than ten thousand steps, or a goal that is no number, is not planned.
  EXPECT_EQ(Number("mp_linear_path", w, {path_, 0, 10001, 1, 0}), 0);
  EXPECT_EQ(Number("mp_linear_path", w, {path_, 1e9, 0, 0.001, 0}), 0);
  EXPECT_EQ(Number("mp_linear_path", w, {path_, std::nan(""), 0, 1, 0}), 0);
  EXPECT_EQ(w->x, 0);
  // So is a potential path whose walk takes more than ten thousand steps before it
  // arrives or passes its length limit (the distance times the factor); a shorter one
  // under a generous limit still is.
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 65535, 0, 1, 65535, 0}), 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 20, 0, 0.001, 2, 0}), 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, std::nan(""), 0, 1, 2, 0}), 0);
  EXPECT_EQ(w->x, 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 900, 0, 0.1, 100, 0}), 1);
  // A potential walk gives up after as many steps, whatever its factor allows; one that
  // arrives sooner is planned however large the factor.
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 0, 10001, 1, 1e9, 0}), 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 1e6, 0, 0.001, 1e9, 0}), 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 20, 0, 5, 1e9, 0}), 1);
  EXPECT_EQ(w->x, 0);
  // So is one whose factor lets it be that long.
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 1e9, 0, 0.001, 1e30, 0}), 0);
  EXPECT_EQ(w->x, 0);
  EXPECT_EQ(ErrorOf("mp_linear_path", w, {99, 20, 0, 5, 0}),
            "Trying to assign to a non-existing path.");
}

// A wall of solid instances across the way from (20, 50) to (80, 50).
TEST_F(PlanningTest, PlannersMeetAWall) {
  MakeObjects({{"walker"}, {"wall"}});
  CInstance* w = MakeBox(0, 20, 48, 4, 4);
  MakeBox(1, 48, 30, 4, 40, true);  // x 48..51, y 30..69
  // Linear: stops in front of the wall, a blocked last step still answers 1 only at the goal.
  for (int n = 0; n < 20; ++n) Number("mp_linear_step", w, {80, 48, 4, 0});
  EXPECT_LT(w->x, 48 - 3);
  EXPECT_GE(w->x, 40);
  EXPECT_EQ(Number("mp_linear_path", w, {path_, 80, 48, 4, 0}), 0);
  // Potential: walks round it.
  Motion_SetPosition(w, 20, 48);
  Motion_SetDirection(w, 0);
  EXPECT_EQ(Number("mp_potential_path", w, {path_, 80, 48, 2, 4, 0}), 1);
  EXPECT_EQ(w->x, 20);
  bool passedOutside = false;
  for (const PathPoint& q : Points()) {
    EXPECT_FALSE(q.x + 3 >= 48 && q.x <= 51 && q.y + 3 >= 30 && q.y <= 69) << q.x << "," << q.y;
    passedOutside |= q.y < 27 || q.y > 69;
  }
  EXPECT_TRUE(passedOutside);
}

}  // namespace
}  // namespace kvtest

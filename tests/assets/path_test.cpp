// Paths: the PATH chunk, straight and smooth curves worked out by hand, positions at
// fractions, transformations and the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "asset_fixture.h"
#include "vm/runtime_error.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::PathSpec;

class PathTest : public kvtest::AssetTest {};

struct P {
  float x, y;
};

void ExpectInternal(const CPath& p, const std::vector<P>& expected) {
  ASSERT_EQ(p.internal.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(p.internal[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(p.internal[i].y, expected[i].y) << i;
  }
}

TEST_F(PathTest, ChunkRoundTrip) {
  GameDataWriter w;
  gamedata::WritePaths(w, {{.name = "pth_a",
                            .kind = 1,
                            .closed = false,
                            .precision = 1,
                            .points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 50}}},
                           {.present = false},
                           {.name = "pth_c", .kind = 7, .closed = true, .precision = 3}});
  ASSERT_TRUE(LoadFile(w)) << Log();
  EXPECT_EQ(Path_GetCount(), 3);
  EXPECT_EQ(Path_CountUsed(), 2);
  EXPECT_EQ(Path_Find("pth_c"), 2);
  EXPECT_STREQ(Path_GetName(1), "<undefined>");
  CPath* a = Path_Data(0);
  ASSERT_NE(a, nullptr);
  ExpectInternal(*a, {{0, 0}, {87.5f, 12.5f}, {100, 100}});
  EXPECT_EQ(Path_Data(2)->GetKind(), 7);  // stored as read, built straight
  EXPECT_EQ(Path_Data(2)->GetPrecision(), 3);
}

TEST_F(PathTest, SmoothOpenPathAtPrecisionTwo) {
  CPath p;
  p.SetKind(1);
  p.SetClosed(false);
  p.SetPrecision(2);
  p.AddPoint(0, 0, 100);
  p.AddPoint(100, 0, 100);
  p.AddPoint(100, 100, 100);
  // Piece S (50,0), C (100,0), E (100,50): M (87.5,12.5), then both halves once more.
  ExpectInternal(p, {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}});
}

TEST_F(PathTest, SmoothPositionsAtFractions) {
  CPath p;
  p.SetKind(1);
  p.SetClosed(false);
  p.SetPrecision(1);
  p.AddPoint(0, 0, 100);
  p.AddPoint(100, 0, 100);
  p.AddPoint(100, 100, 100);
  // Two spans of equal length sqrt(87.5^2 + 12.5^2).
  const float span = std::sqrt(87.5f * 87.5f + 12.5f * 12.5f);
  EXPECT_FLOAT_EQ(p.GetLength(), 2 * span);
  struct Case {
    float t, x, y;
  } cases[] = {{0, 0, 0},
               {0.25f, 43.75f, 6.25f},
               {0.5f, 87.5f, 12.5f},
               {0.75f, 93.75f, 56.25f},
               {1, 100, 100},
               {-1, 0, 0},
               {2, 100, 100}};
  for (const Case& c : cases) {
    EXPECT_NEAR(p.GetX(c.t), c.x, 1e-3) << c.t;
    EXPECT_NEAR(p.GetY(c.t), c.y, 1e-3) << c.t;
  }
}

TEST_F(PathTest, SmoothClosedAndPrecisionZero) {
  CPath p;
  p.SetKind(1);
  p.SetPrecision(0);
  p.AddPoint(0, 0, 100);
  p.AddPoint(100, 0, 100);
  p.AddPoint(100, 100, 100);
  EXPECT_TRUE(p.internal.empty());  // closed at precision 0
  p.SetClosed(false);
  ExpectInternal(p, {{0, 0}, {100, 100}});
  // A closed smooth path ends on its first internal point.
  p.SetClosed(true);
  p.SetPrecision(1);
  ASSERT_EQ(p.internal.size(), 4u);
  EXPECT_FLOAT_EQ(p.internal.back().x, p.internal.front().x);
  EXPECT_FLOAT_EQ(p.internal.back().y, p.internal.front().y);
}

TEST_F(PathTest, StraightPathsAndSpeed) {
  const int i = Path_Add();
  CPath* p = Path_Data(i);
  EXPECT_TRUE(p->GetClosed());
  EXPECT_EQ(p->GetPrecision(), 4);
  EXPECT_STREQ(Path_GetName(i), ("__newpath" + std::to_string(i)).c_str());
  p->AddPoint(0, 0, 100);
  p->AddPoint(100, 0, 50);
  ExpectInternal(*p, {{0, 0}, {100, 0}, {0, 0}});
  EXPECT_FLOAT_EQ(p->GetLength(), 200);
  p->SetClosed(false);
  EXPECT_FLOAT_EQ(p->GetLength(), 100);
  EXPECT_FLOAT_EQ(p->GetX(0.25f), 25);
  EXPECT_FLOAT_EQ(p->GetSpeed(0.5f), 75);
  p->SetPrecision(20);
  EXPECT_EQ(p->GetPrecision(), 8);
  p->SetKind(2);
  EXPECT_EQ(p->GetKind(), 0);
  p->SetKind(-1);
  EXPECT_EQ(p->GetKind(), 0);
  EXPECT_FLOAT_EQ(p->GetPoint(5).x, 0);

  CPath one;
  one.AddPoint(3, 4, 10);
  EXPECT_FLOAT_EQ(one.GetLength(), 0);
  EXPECT_FLOAT_EQ(one.GetX(0.7f), 3);
  CPath none;
  EXPECT_FLOAT_EQ(none.GetSpeed(0.5f), 100);
}

// A path is drawn with a vertex each 4 pixels along it; one far longer than any room
// takes the most steps instead of a block sized by its length, one whose length is no
// number draws nothing.
TEST_F(PathTest, DrawingTakesAVertexEachFourPixelsUpToTheMost) {
  static int drawn;
  drawn = -1;
  auto* saved = g_PathDrawLineStrip;
  g_PathDrawLineStrip = [](const PathDrawVertex*, int count) { drawn = count; };
  struct Case {
    float farX;
    bool closed;
    int vertices;  // -1: nothing drawn
  };
  const Case cases[] = {
      {100, true, 51},
      {100, false, 25},
      {1e30f, false, 1 << 20},
      {1e30f, true, (1 << 20) + 1},
      {std::numeric_limits<float>::quiet_NaN(), true, -1},
  };
  for (const Case& c : cases) {
    CPath p;
    p.SetClosed(c.closed);
    p.AddPoint(0, 0, 100);
    p.AddPoint(c.farX, 0, 100);
    drawn = -1;
    p.Draw(0, 0, true);
    EXPECT_EQ(drawn, c.vertices) << c.farX << " " << c.closed;
  }
  g_PathDrawLineStrip = saved;
}

// Points added one at a time give the internal points and length a rebuild of the whole
// path gives, for every kind.
TEST_F(PathTest, AddedPointsMatchARebuild) {
  struct Case {
    const char* what;
    int32_t kind;
    bool closed;
  };
  const Case cases[] = {
      {"straight open", 0, false},
      {"straight closed", 0, true},
      {"smooth open", 1, false},
      {"smooth closed", 1, true},
  };
  for (const Case& c : cases) {
    CPath p;
    p.kind = c.kind;
    p.closed = c.closed;
    p.precision = 4;
    for (int i = 0; i < 40; ++i) {
      p.AddPoint(float(i * 7 % 13) * 3.5f, float(i * i % 17) - 0.25f, float(50 + i));
      CPath rebuilt;
      rebuilt.Assign(p);  // built again from the points
      ASSERT_EQ(p.internal.size(), rebuilt.internal.size()) << c.what << " " << i;
      for (size_t k = 0; k < p.internal.size(); ++k) {
        EXPECT_EQ(p.internal[k].x, rebuilt.internal[k].x) << c.what << " " << i;
        EXPECT_EQ(p.internal[k].y, rebuilt.internal[k].y) << c.what << " " << i;
        EXPECT_EQ(p.internal[k].speed, rebuilt.internal[k].speed) << c.what << " " << i;
        EXPECT_EQ(p.internal[k].distance, rebuilt.internal[k].distance) << c.what << " " << i;
      }
      EXPECT_EQ(p.GetLength(), rebuilt.GetLength()) << c.what << " " << i;
    }
  }
}

// The drawn vertices are the path's positions at i / n, each segment found from the one
// before: straight and smooth, open and closed paths of many points, repeated points (a
// segment of no length) among them, drawn at their place and moved.
TEST_F(PathTest, DrawnVerticesAreThePositionsAlongThePath) {
  static std::vector<PathDrawVertex> drawn;
  auto* saved = g_PathDrawLineStrip;
  g_PathDrawLineStrip = [](const PathDrawVertex* v, int count) { drawn.assign(v, v + count); };
  for (int kind : {0, 1})
    for (bool closed : {false, true})
      for (bool absolute : {true, false}) {
        CPath p;
        p.SetKind(kind);
        p.SetClosed(closed);
        for (int i = 0; i < 300; ++i) {
          const float x = float(i * 37 % 101) * 2.5f + 10, y = float(i * i % 53) * 3 - 20;
          p.AddPoint(x, y, float(50 + i % 7));
          if (i % 50 == 0) p.AddPoint(x, y, 70);
        }
        drawn.clear();
        p.Draw(5, -3, absolute);
        const int n = int(std::nearbyint(p.GetLength() / 4));
        ASSERT_EQ(int(drawn.size()), closed ? n + 1 : n) << kind << closed;
        float sx = 0, sy = 0, ss = 0;
        if (!absolute) p.GetPosition(0, &sx, &sy, &ss);
        for (size_t i = 0; i < drawn.size(); ++i) {
          float x, y, speed;
          p.GetPosition(float(i) / float(n), &x, &y, &speed);
          ASSERT_EQ(drawn[i].x, x + (5 - sx)) << kind << closed << absolute << " vertex " << i;
          ASSERT_EQ(drawn[i].y, y + (-3 - sy)) << kind << closed << absolute << " vertex " << i;
        }
      }
  g_PathDrawLineStrip = saved;
}

TEST_F(PathTest, TransformationsWorkAboutTheCentre) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0, 0, 100);
  p.AddPoint(10, 0, 100);
  p.Rotate(90);
  EXPECT_NEAR(p.GetPoint(0).x, 5, 1e-4);
  EXPECT_NEAR(p.GetPoint(0).y, 5, 1e-4);
  EXPECT_NEAR(p.GetPoint(1).x, 5, 1e-4);
  EXPECT_NEAR(p.GetPoint(1).y, -5, 1e-4);
  p.Reverse();
  EXPECT_NEAR(p.GetPoint(0).y, -5, 1e-4);
  p.Shift(1, 2);
  EXPECT_NEAR(p.GetPoint(0).x, 6, 1e-4);
  p.Flip();
  EXPECT_NEAR(p.GetPoint(0).y, 7, 1e-4);
  p.Scale(2, 1);
  EXPECT_NEAR(p.GetPoint(0).x, 6, 1e-4);
  EXPECT_FLOAT_EQ(p.GetPoint(0).speed, 100);
}

TEST_F(PathTest, TableOperations) {
  const int a = Path_Add();
  Path_Data(a)->AddPoint(1, 2, 3);
  const int b = Path_Duplicate(a);
  EXPECT_EQ(b, a + 1);
  EXPECT_FLOAT_EQ(Path_Data(b)->GetPoint(0).y, 2);
  EXPECT_EQ(Path_Duplicate(99), -1);
  EXPECT_THROW(Path_Assign(a, a), VXKVLException);
  EXPECT_FALSE(Path_Assign(7, a));
  EXPECT_TRUE(Path_Delete(a));
  EXPECT_FALSE(Path_Exists(a));
  EXPECT_FALSE(Path_Delete(a));
  EXPECT_TRUE(Path_Assign(a, b));  // an empty slot gets a new path
  EXPECT_TRUE(Path_Exists(a));
  EXPECT_EQ(Path_Add(), b + 1);  // a deleted index is not reused
}

}  // namespace

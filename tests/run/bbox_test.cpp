// Bounding boxes from a fake 32 x 32 sprite with its origin in the middle, the box-first
// tests, the rotated-box tests, skeleton boxes and the hand-over to per-pixel tests.
#include "run/bbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "instance_fixture.h"
#include "run/motion.h"

namespace kvtest {
namespace {

// The fake sprite hook reads this global on each call, so a test changes the sprite by writing
// here. Facts that go into the stored box or the instance's flags show up only after the box is
// computed again.
BBoxSpriteFacts g_sprite;
int g_preciseCalls;

class BBoxTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MakeObjects({{"box"}});
    // Pixels 0..31 on both axes, origin (16, 16), one frame. With the instance at (100, 100) the
    // unscaled box is 100 - 16 = 84 to 84 + 31 = 115, the numbers most tests here rely on.
    g_sprite = {0, 0, 31, 31, 16, 16, 1, false, false};
    g_preciseCalls = 0;
    g_BBoxHooks = BBoxHooks{};
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      // Sprite 0 is the only one that exists; any other index is refused, which is how a test gets
      // an instance with a missing sprite.
      if (sprite != 0) return false;
      *out = g_sprite;
      return true;
    };
    inst_ = Make(0, 0, 100, 100);
    inst_->sprite_index = 0;
    // The fields above are written directly, so the flag has to say that the stored box no longer
    // fits them.
    inst_->instanceFlags |= kInstanceFlagBBoxDirty;
  }
  void TearDown() override {
    g_BBoxHooks = BBoxHooks{};
    // The skeleton test stores the address of a plain int as a skeleton. Those pointers are
    // cleared before the base teardown gets to the instances.
    for (CInstance* i = room_.active.first; i; i = i->roomNext) i->skeleton = nullptr;
    EventTest::TearDown();
  }
  CInstance* inst_ = nullptr;
};

// Edges are inclusive, so the far edge is one less than the end of the box. Doubled across, the
// sprite spans 100 - 32 = 68 to 100 + 32 = 132 and the right edge is 131. A quarter turn then
// moves that range to top and bottom.
TEST_F(BBoxTest, BoxFromScaleAndAngle) {
  struct Case {
    const char* what;
    float xscale, yscale, angle;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"plain", 1, 1, 0, 84, 84, 115, 115},           {"mirrored", -1, 1, 0, 84, 84, 115, 115},
      {"turned 90", 1, 1, 90, 84, 84, 115, 115},      {"doubled across", 2, 1, 0, 68, 84, 131, 115},
      {"wide turned 90", 2, 1, 90, 84, 68, 115, 131},
  };
  for (const Case& c : cases) {
    inst_->image_xscale = c.xscale;
    inst_->image_yscale = c.yscale;
    inst_->image_angle = c.angle;
    inst_->instanceFlags |= kInstanceFlagBBoxDirty;
    BBox_Compute(inst_, true);
    EXPECT_EQ(inst_->bbox_left, c.left) << c.what;
    EXPECT_EQ(inst_->bbox_top, c.top) << c.what;
    EXPECT_EQ(inst_->bbox_right, c.right) << c.what;
    EXPECT_EQ(inst_->bbox_bottom, c.bottom) << c.what;
    EXPECT_FALSE(inst_->instanceFlags & kInstanceFlagBBoxDirty) << c.what;
  }
}

TEST_F(BBoxTest, PlacesOutOfRangeSaturateInsteadOfConverting) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The limit is 1073741823, about half the range of int32_t, which leaves room to add or subtract
  // one at an edge without overflow.
  constexpr int32_t kEdge = (1 << 30) - 1;
  struct Case {
    const char* what;
    float x, y, xscale, angle;
    bool sprite;
  };
  const Case cases[] = {
      {"x not a number", nan, 100, 1, 0, true},
      {"y infinite", 100, -inf, 1, 0, true},
      {"scale infinite", 100, 100, inf, 0, true},
      {"scale not a number", 100, 100, nan, 0, true},
      {"angle not a number", 100, 100, 1, nan, true},
      {"angle infinite", 100, 100, 1, inf, true},
      {"far out", 1e30f, -1e30f, 1, 0, true},
      {"far out turned", 1e30f, 1e30f, 1, 45, true},
      {"huge scale", 0, 0, 3e38f, 0, true},
      {"no sprite, not a number", nan, inf, 1, 0, false},
  };
  for (const Case& c : cases) {
    inst_->sprite_index = c.sprite ? 0 : -1;
    // Position and scale are written without setting the dirty flag, so the computation below must
    // take place because of its second argument, true, not because of the flag.
    inst_->x = c.x;
    inst_->y = c.y;
    inst_->image_xscale = c.xscale;
    inst_->image_yscale = 1;
    inst_->image_angle = c.angle;
    BBox_Compute(inst_, true);
    for (int32_t edge :
         {inst_->bbox_left, inst_->bbox_top, inst_->bbox_right, inst_->bbox_bottom}) {
      EXPECT_GE(edge, -kEdge - 1) << c.what;  // a far edge, less the one of the box's end
      EXPECT_LE(edge, kEdge) << c.what;
    }
    // The answers are not checked. The calls are here to run the point and rectangle tests on NaN
    // and infinite coordinates as well.
    BBox_CollisionPoint(inst_, c.x, c.y, true);
    BBox_CollisionRectangle(inst_, -inf, -inf, inf, inf, true);
  }
  // Far out along x: both edges at the end of the range.
  inst_->sprite_index = 0;
  inst_->x = 1e30f;
  inst_->y = 100;
  inst_->image_xscale = 1;
  inst_->image_angle = 0;
  BBox_Compute(inst_, true);
  EXPECT_EQ(inst_->bbox_left, kEdge);
  // Each axis is limited on its own: x is at the end of the range while y still gives 100 - 16 =
  // 84 and 115.
  EXPECT_EQ(inst_->bbox_top, 84);
  EXPECT_EQ(inst_->bbox_bottom, 115);
}

// The position is cut towards zero, not rounded down: 10.75 gives 10 and -3.5 gives -3, where a
// floor would give -4.
TEST_F(BBoxTest, NoSpriteGivesAPointBox) {
  inst_->sprite_index = -1;
  Motion_SetPosition(inst_, 10.75f, -3.5f);
  BBox_Compute(inst_, true);
  EXPECT_EQ(inst_->bbox_left, 10);
  EXPECT_EQ(inst_->bbox_right, 10);
  EXPECT_EQ(inst_->bbox_top, -3);
  EXPECT_EQ(inst_->bbox_bottom, -3);
  // Even the one pixel the box names is no hit, because an instance without a sprite cannot
  // collide.
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 10, -3, false));
}

// A position a script stored may be any number: the box's edges stay integers well
// inside their range (an edge and its neighbour, for the box's last column), with or
// without a sprite, and NaN takes the lowest.
TEST_F(BBoxTest, PositionsOutsideTheIntegersGiveEdgesInsideThem) {
  constexpr int32_t kEdge = (1 << 30) - 1;
  const float inf = std::numeric_limits<float>::infinity();
  // 3e9 is finite but above 2147483647, so a plain conversion to int32_t would be undefined for it
  // just as for NaN and the infinities.
  const float positions[] = {std::nanf(""), inf, -inf, 3e9f, -3e9f};
  for (int sprite : {-1, 0}) {
    for (float x : positions) {
      SCOPED_TRACE(testing::Message() << "sprite " << sprite << " x " << x);
      inst_->sprite_index = sprite;
      Motion_SetPosition(inst_, x, x);
      BBox_Compute(inst_, true);
      for (int32_t edge :
           {inst_->bbox_left, inst_->bbox_right, inst_->bbox_top, inst_->bbox_bottom}) {
        EXPECT_GE(edge, -kEdge - 1);
        EXPECT_LE(edge, kEdge);
      }
      if (sprite < 0) {
        // NaN > 0 is false, so NaN shares the expectation of the negative positions, -1073741823.
        // Without a sprite there is no width, so the right edge equals the left; with one, the far
        // edge may lie one lower, which the looser bounds above allow.
        EXPECT_EQ(inst_->bbox_left, x > 0 ? kEdge : -kEdge);
        EXPECT_EQ(inst_->bbox_right, inst_->bbox_left);
      }
      EXPECT_FALSE(BBox_CollisionPoint(inst_, 0, 0, false));
    }
  }
}

// Both ends of the box belong to it: 115 hits and 116 misses. The coordinates are not rounded to
// the nearest pixel first, since 83.9 would then become 84 and hit. Rectangle corners may come in
// either order.
TEST_F(BBoxTest, PointAndRectangleAgainstTheBox) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool hit;
  };
  const Case cases[] = {
      {"point on the right edge", 115, 100, 115, 100, true},
      {"point past the right edge", 116, 100, 116, 100, false},
      {"point on the top-left corner", 84, 84, 84, 84, true},
      {"point above", 100, 83.5f, 100, 83.5f, false},
      {"rectangle touching the corner", 115, 115, 200, 200, true},
      {"rectangle given backwards", 200, 200, 115, 115, true},
      {"rectangle just past", 116, 0, 200, 200, false},
      {"rectangle just left", 0, 0, 83.9f, 200, false},
  };
  for (const Case& c : cases) {
    // A case whose two corners are equal is a point and goes to the point test.
    const bool hit = c.x1 == c.x2 && c.y1 == c.y2
                         ? BBox_CollisionPoint(inst_, c.x1, c.y1, false)
                         : BBox_CollisionRectangle(inst_, c.x1, c.y1, c.x2, c.y2, false);
    EXPECT_EQ(hit, c.hit) << c.what;
  }
}

TEST_F(BBoxTest, RejectedWhenDestroyedOrWithoutFrames) {
  inst_->instanceFlags |= kInstanceDestroyed;
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 100, 100, false));
  // With the flag cleared again, the next refusal can come only from the frame count. The
  // rectangle 90..110 lies well inside the box and would hit otherwise.
  inst_->instanceFlags &= ~kInstanceDestroyed;
  g_sprite.frameCount = 0;
  EXPECT_FALSE(BBox_CollisionRectangle(inst_, 90, 90, 110, 110, false));
}

TEST_F(BBoxTest, PerPixelTestOnlyWhenAskedAndPrecise) {
  g_BBoxHooks.precisePoint = [](CInstance*, int32_t, int32_t px, int32_t py) {
    ++g_preciseCalls;
    return px == 100 && py == 100;
  };
  // The point (101, 100) is inside the box but refused by the fake, so the answer tells which of
  // the two decided.
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 101, 100, true));  // sprite not precise
  EXPECT_EQ(g_preciseCalls, 0);
  g_sprite.precise = true;
  // The precise setting reaches the instance when its box is computed, so the box must be marked
  // stale after the fact changes.
  inst_->instanceFlags |= kInstanceFlagBBoxDirty;
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 101, 100, false));
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 101, 100, true));
  // The per-pixel test gets whole pixels: (99.6, 100.4) rounds to (100, 100), the one point the
  // fake accepts.
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 99.6f, 100.4f, true));
  // Only the two calls that asked for precision on the precise sprite count; the one that passed
  // false stayed with the box.
  EXPECT_EQ(g_preciseCalls, 2);
  EXPECT_TRUE(inst_->instanceFlags & kInstanceFlagPrecise);
}

TEST_F(BBoxTest, MaskIndexWinsOverTheSprite) {
  // The fake hook refuses sprite 5, so a left edge of 84 can come only from the mask, sprite 0.
  inst_->sprite_index = 5;  // no such sprite
  inst_->mask_index = 0;
  BBox_Compute(inst_, false);
  EXPECT_EQ(inst_->bbox_left, 84);
}

// For the diagonal 112..140 the centre is 126 and the radius 14. The box's nearest corner (115,
// 115) is 11 away on each axis, and 2 * (11 / 14)^2 = 1.23 is more than 1, so it lies outside the
// curve although the rectangles overlap.
TEST_F(BBoxTest, EllipseReachesTheBoxOnlyThroughACorner) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool hit;
  };
  const Case cases[] = {
      {"centre inside the columns", 90, 60, 110, 90, true},
      {"diagonal, corner outside the curve", 112, 112, 140, 140, false},
      {"diagonal, corner inside", 105, 105, 125, 125, true},
      {"flat ellipse as a rectangle", 115, 0, 115.2f, 200, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BBox_CollisionEllipse(inst_, c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.what;
  const int32_t thin[4] = {10, 0, 11, 20};  // radius 0 across: a vertical line
  EXPECT_TRUE(Collision_PointInEllipse(thin, 10, 5));
  EXPECT_FALSE(Collision_PointInEllipse(thin, 11, 5));
  // A rectangle across the whole range of box edges.
  const int32_t whole[4] = {-(1 << 30) - 1, -(1 << 30) - 1, 1 << 30, 1 << 30};
  // This rectangle is 2^30 + 2^30 + 1 = 2147483649 wide, more than int32_t can hold, so the centre
  // and radii need a wider type. The middle is inside and the far corner outside, as for a small
  // ellipse.
  EXPECT_TRUE(Collision_PointInEllipse(whole, 0, 0));
  EXPECT_FALSE(Collision_PointInEllipse(whole, 1 << 30, 1 << 30));
}

// The line from (80, 86) to (120, 56) falls 0.75 per column. At the box's first column, 84, it is
// at y = 83, already above the top edge 84, and it only climbs from there. Its bounding rectangle
// overlaps the box, so comparing rectangles alone would report a hit.
TEST_F(BBoxTest, LineClippedToTheBoxColumns) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool hit;
  };
  const Case cases[] = {
      {"through the middle", 0, 100, 200, 100, true},
      {"given right to left", 200, 100, 0, 100, true},
      {"passes above within the box's rectangle", 80, 86, 120, 56, false},
      {"steep line through", 100, 0, 100, 200, true},
      {"line beside the box", 116, 0, 116, 200, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BBox_CollisionLine(inst_, c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.what;
}

// At x = 131 the other box starts at 131 - 16 = 115, the last column of the first box, and that
// counts as a hit; at 132 it starts at 116 and misses. Each pair is tried both ways round because
// the answer must not depend on the order.
TEST_F(BBoxTest, InstanceAgainstInstance) {
  struct Case {
    const char* what;
    float x, y;
    bool hit;
  };
  // The other box spans x - 16 .. x + 15; touching edges overlap.
  const Case cases[] = {{"overlapping", 120, 100, true},
                        {"sharing the right column", 131, 100, true},
                        {"one column apart", 132, 100, false},
                        {"below", 100, 132, false}};
  for (const Case& c : cases) {
    CInstance* other = Make(0, 0, c.x, c.y);
    other->sprite_index = 0;
    other->instanceFlags |= kInstanceFlagBBoxDirty;
    EXPECT_EQ(BBox_Collision(inst_, other, false, true), c.hit) << c.what;
    EXPECT_EQ(BBox_Collision(other, inst_, false, true), c.hit) << c.what;
  }
  // An instance does not collide with itself, although its box plainly overlaps itself.
  EXPECT_FALSE(BBox_Collision(inst_, inst_, false, true));
}

TEST_F(BBoxTest, PassHookComputesTheBox) {
  BBox_RegisterHooks();
  ASSERT_TRUE(g_PassHooks.ComputeBoundingBox);
  // The box is still stale from SetUp, so the right edge of 115 shows that the hook did the
  // computing.
  g_PassHooks.ComputeBoundingBox(inst_);
  EXPECT_EQ(inst_->bbox_right, 115);
}

TEST_F(BBoxTest, RotatedMaskMissesWhatOnlyItsBoxCovers) {
  g_sprite.rotatedRectangle = true;
  inst_->image_angle = 45;
  BBox_Compute(inst_, true);
  // Without these two the misses below would prove nothing: the box has to cover the corner that
  // the turned mask leaves empty.
  ASSERT_LE(inst_->bbox_left, 80);  // the turned square's box reaches the corner region
  ASSERT_LE(inst_->bbox_top, 80);
  struct Case {
    const char* what;
    char kind;  // p point, r rectangle, e ellipse, l line
    float x1, y1, x2, y2;
    bool hit;
  };
  // The square turned by 45 degrees is a diamond about (99.5, 99.5) reaching 22.6 along
  // each axis: the corners of its box lie outside it.
  const Case cases[] = {
      {"point in the box's corner", 'p', 80, 80, 80, 80, false},
      {"point near the diamond's top", 'p', 100, 80, 100, 80, true},
      {"rectangle in the corner", 'r', 78, 78, 83, 83, false},
      {"rectangle across the middle", 'r', 90, 95, 110, 105, true},
      {"ellipse in the corner", 'e', 77, 77, 84, 84, false},
      {"ellipse over the top point", 'e', 95, 74, 105, 82, true},
      {"line across the corner", 'l', 78, 88, 88, 78, false},
      {"line through the middle", 'l', 78, 100, 122, 100, true},
  };
  auto test = [&](const Case& c) {
    switch (c.kind) {
      case 'p':
        return BBox_CollisionPoint(inst_, c.x1, c.y1, false);
      case 'r':
        return BBox_CollisionRectangle(inst_, c.x1, c.y1, c.x2, c.y2, false);
      case 'e':
        return BBox_CollisionEllipse(inst_, c.x1, c.y1, c.x2, c.y2, false);
      default:
        return BBox_CollisionLine(inst_, c.x1, c.y1, c.x2, c.y2, false);
    }
  };
  // The diamond holds points whose x and y distances from the centre add up to at most 22.6. For
  // (80, 80) the sum is 19.5 + 19.5 = 39, a miss; for (100, 80) it is 0.5 + 19.5 = 20, a hit.
  for (const Case& c : cases) EXPECT_EQ(test(c), c.hit) << c.what;
  // Without the rotated mask the box alone answers.
  g_sprite.rotatedRectangle = false;
  // The box is not marked stale here, yet the answers change, so the rotated setting must be read
  // from the sprite facts at each test and not kept with the box.
  for (const Case& c : cases) EXPECT_TRUE(test(c)) << c.what;
}

TEST_F(BBoxTest, RotatedBoxCornersAndPointsAgainstAPolygonTest) {
  inst_->image_angle = 90;
  OrientedBox box;
  BBox_GetOrientedBox(inst_, g_sprite, &box);
  // Turned a quarter anticlockwise on the screen: (-16, -16) goes to (-16, 16).
  EXPECT_NEAR(box.x[0], 99.5 - 16, 1e-4);
  EXPECT_NEAR(box.y[0], 99.5 + 16, 1e-4);
  // Corner 2 lies opposite corner 0. The corners run round the box in order, which the edge walk
  // below needs when it joins corner e to corner e + 1.
  EXPECT_NEAR(box.x[2], 99.5 + 16, 1e-4);
  EXPECT_NEAR(box.y[2], 99.5 - 16, 1e-4);

  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(0, 360), scale(0.25f, 3), offset(-60, 60);
  for (int round = 0; round < 50; ++round) {
    inst_->image_angle = angle(random);
    inst_->image_xscale = scale(random);
    // A negative y scale mirrors the box and reverses the direction in which its corners run. That
    // is why the check below accepts four positive or four negative sides.
    inst_->image_yscale = -scale(random);
    BBox_GetOrientedBox(inst_, g_sprite, &box);
    for (int n = 0; n < 40; ++n) {
      const double px = 100 + offset(random), py = 100 + offset(random);
      // Inside a convex polygon: on the same side of every edge.
      int positive = 0, negative = 0;
      double nearest = 1e9;
      for (int e = 0; e < 4; ++e) {
        const double ex = box.x[(e + 1) % 4] - box.x[e], ey = box.y[(e + 1) % 4] - box.y[e];
        const double cross = ex * (py - box.y[e]) - ey * (px - box.x[e]);
        // The cross product divided by the edge's length is the distance from the point to that
        // edge's line. The length cannot be zero, as the smallest scale, 0.25, still leaves sides
        // of 8.
        nearest = std::min(nearest, std::fabs(cross) / std::hypot(ex, ey));
        (cross > 0 ? positive : negative)++;
      }
      // So near a line, rounding could put the point on either side in one of the two
      // calculations, and a difference would mean nothing.
      if (nearest < 1e-3) continue;  // too close to an edge to call
      EXPECT_EQ(OrientedBox_ContainsPoint(box, px, py), positive == 4 || negative == 4)
          << "angle " << inst_->image_angle << " point " << px << "," << py;
    }
  }
}

TEST_F(BBoxTest, RotatedBoxesOverlap) {
  // First the four x values, then the four y values, going round the square from (0, 0) to (10,
  // 10).
  const OrientedBox square{{0, 10, 10, 0}, {0, 0, 10, 10}};
  // The box is taken by value, so the square and diamond themselves stay where they are.
  auto shifted = [](OrientedBox b, double dx, double dy) {
    for (int i = 0; i < 4; ++i) b.x[i] += dx, b.y[i] += dy;
    return b;
  };
  // Centre (5, 5), reaching 5 along each axis. Moved by (8, -8) its centre is (13, -3), and the
  // square's corner (10, 0) is 3 + 3 = 6 away, outside, though the bounding boxes overlap: only
  // the diamond's own edge directions separate the two. Moved by (6, -6) the sum is 1 + 1 = 2, so
  // the corner is inside.
  const OrientedBox diamond{{5, 10, 5, 0}, {0, 5, 10, 5}};
  struct Case {
    const char* what;
    OrientedBox other;
    bool overlap;
  };
  const Case cases[] = {
      {"overlapping", shifted(square, 5, 5), true},
      {"touching edges are apart", shifted(square, 10, 0), false},
      {"diamond beside the corner", shifted(diamond, 8, -8), false},
      {"diamond into the corner", shifted(diamond, 6, -6), true},
  };
  for (const Case& c : cases) {
    // Rotated boxes that only touch do not overlap, unlike the whole-pixel boxes, where a shared
    // column is a hit.
    EXPECT_EQ(OrientedBox_Overlap(square, c.other), c.overlap) << c.what;
    EXPECT_EQ(OrientedBox_Overlap(c.other, square), c.overlap) << c.what;
  }
  EXPECT_TRUE(OrientedBox_OverlapLine(square, -5, 5, 15, 5));
  // On this line x + y is 22 throughout, while the corner (10, 10) reaches only 20, so it passes
  // by even though the bounding rectangles overlap.
  EXPECT_FALSE(OrientedBox_OverlapLine(square, 8, 14, 14, 8));  // past the corner
  EXPECT_TRUE(OrientedBox_OverlapLine(square, 5, 5, 5, 5));     // a point inside
  // The arguments are the centre and the two radii. Around x = 12 a radius of 4 reaches back to 8,
  // inside the square; around 15 it reaches only 11, past the edge at 10.
  EXPECT_TRUE(OrientedBox_OverlapEllipse(square, 12, 5, 4, 1));
  EXPECT_FALSE(OrientedBox_OverlapEllipse(square, 15, 5, 4, 1));
  // A box squeezed to nothing meets nothing, and nothing is divided by zero.
  const OrientedBox flat{{0, 0, 0, 0}, {0, 0, 10, 10}};
  EXPECT_FALSE(OrientedBox_Overlap(flat, square));
  EXPECT_FALSE(OrientedBox_ContainsPoint(flat, 0, 5));
}

// Every per-pixel call is counted and its arguments kept.
struct PixelCalls {
  int point = 0, rectangle = 0, ellipse = 0, line = 0, instances = 0;
  std::string last;
};
// The fakes capture nothing, so they report through this global. A test resets it before the calls
// it wants to count.
PixelCalls g_pixel;

// Installs counting fakes for all five per-pixel tests, each giving the same answer. Pick the
// answer opposite to the one expected from the other path, so that the result shows who decided.
void CountingPixelHooks(bool answer) {
  // Static, so that lambdas without a capture can read it. A later call changes the answer for all
  // of the fakes at once.
  static bool s_answer;
  s_answer = answer;
  g_BBoxHooks.precisePoint = [](CInstance*, int32_t, int32_t px, int32_t py) {
    ++g_pixel.point;
    g_pixel.last = std::to_string(px) + "," + std::to_string(py);
    return s_answer;
  };
  g_BBoxHooks.preciseRectangle = [](CInstance*, int32_t, const int32_t r[4]) {
    ++g_pixel.rectangle;
    g_pixel.last = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
                   "," + std::to_string(r[3]);
    return s_answer;
  };
  g_BBoxHooks.preciseEllipse = [](CInstance*, int32_t, const int32_t r[4]) {
    ++g_pixel.ellipse;
    g_pixel.last = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
                   "," + std::to_string(r[3]);
    return s_answer;
  };
  g_BBoxHooks.preciseLine = [](CInstance*, int32_t, int32_t xa, int32_t ya, int32_t xb,
                               int32_t yb) {
    ++g_pixel.line;
    g_pixel.last = std::to_string(xa) + "," + std::to_string(ya) + "," + std::to_string(xb) + "," +
                   std::to_string(yb);
    return s_answer;
  };
  g_BBoxHooks.preciseInstances = [](CInstance*, int32_t, CInstance*, int32_t) {
    ++g_pixel.instances;
    return s_answer;
  };
}

TEST_F(BBoxTest, PerPixelTestsOnlyWhenAskedAndPrecise) {
  CInstance* other = Make(0, 0, 110, 110);
  other->sprite_index = 0;
  other->instanceFlags |= kInstanceFlagBBoxDirty;
  struct Case {
    const char* what;
    char kind;
    float x1, y1, x2, y2;
    int PixelCalls::*counter;
    const char* arguments;  // as the fake saw them; "" for instance tests
  };
  // The expected arguments show what happens on the way to the fake. Coordinates are rounded with
  // halves going to the even number, 95.5 to 96 but 120.5 to 120, and the rectangle's corners are
  // put in order. The flat ellipse has both sides round to column 100, so it has no width and goes
  // to the rectangle test. The line's start moves from x = 50 to the box's first column, 84.
  const Case cases[] = {
      {"point", 'p', 100.4f, 99.6f, 0, 0, &PixelCalls::point, "100,100"},
      {"rectangle", 'r', 110.6f, 90.2f, 95.5f, 120, &PixelCalls::rectangle, "96,90,111,120"},
      {"ellipse", 'e', 90.2f, 90.7f, 120.5f, 110, &PixelCalls::ellipse, "90,91,120,110"},
      {"flat ellipse goes as a rectangle", 'e', 100.2f, 90, 100.4f, 110, &PixelCalls::rectangle,
       "100,90,100,110"},
      {"line clipped to the columns", 'l', 50, 100, 100, 100, &PixelCalls::line, "84,101,100,100"},
      {"instance", 'i', 0, 0, 0, 0, &PixelCalls::instances, ""},
  };
  auto test = [&](const Case& c, bool precise) {
    switch (c.kind) {
      case 'p':
        return BBox_CollisionPoint(inst_, c.x1, c.y1, precise);
      case 'r':
        return BBox_CollisionRectangle(inst_, c.x1, c.y1, c.x2, c.y2, precise);
      case 'e':
        return BBox_CollisionEllipse(inst_, c.x1, c.y1, c.x2, c.y2, precise);
      case 'l':
        return BBox_CollisionLine(inst_, c.x1, c.y1, c.x2, c.y2, precise);
      default:
        return BBox_Collision(inst_, other, precise, true);
    }
  };
  CountingPixelHooks(false);
  for (bool spritePrecise : {false, true}) {
    g_sprite.precise = spritePrecise;
    // Both boxes are marked stale so that each instance picks up the sprite's new precise setting.
    inst_->instanceFlags |= kInstanceFlagBBoxDirty;
    other->instanceFlags |= kInstanceFlagBBoxDirty;
    for (const Case& c : cases) {
      // Reset for each case, so the counts and arguments below belong to this case alone.
      g_pixel = PixelCalls{};
      EXPECT_TRUE(test(c, false)) << c.what;  // not asked: the box answers
      EXPECT_EQ(g_pixel.*(c.counter), 0) << c.what;
      const bool answer = test(c, true);
      // Asked, the per-pixel fake (which says no) decides only for a precise sprite.
      EXPECT_EQ(answer, !spritePrecise) << c.what;
      EXPECT_EQ(g_pixel.*(c.counter), spritePrecise ? 1 : 0) << c.what;
      if (spritePrecise && *c.arguments) {
        EXPECT_EQ(g_pixel.last, c.arguments) << c.what;
      }
      // Adding up all counters also catches a call to some other fake than the one the case names.
      const int total =
          g_pixel.point + g_pixel.rectangle + g_pixel.ellipse + g_pixel.line + g_pixel.instances;
      EXPECT_EQ(total, spritePrecise ? 1 : 0) << c.what << ": one test, one call";
    }
  }
}

// A fake skeleton: its pose box and which of its tests ran.
struct FakeSkeleton {
  bool poses = true;
  int32_t box[4] = {10, 20, 30, 40};
  int point = 0, sprite = 0, skeleton = 0;
  float px = 0, py = 0;
  // Starts at a value that is neither the -1 used for no sprite nor the real index 0, so a test
  // that never ran cannot pass for one that did.
  int32_t otherSprite = -2;
};
FakeSkeleton g_skeleton;

TEST_F(BBoxTest, SkeletonBoxesAndTests) {
  g_skeleton = FakeSkeleton{};
  g_BBoxHooks.skeletonBox = [](CInstance*, int32_t box[4]) {
    for (int i = 0; i < 4; ++i) box[i] = g_skeleton.box[i];
    // The box is filled in even when the answer is false. That lets the end of the test check that
    // the numbers of a failed pose are ignored.
    return g_skeleton.poses;
  };
  g_BBoxHooks.skeletonPoint = [](CInstance*, float px, float py) {
    ++g_skeleton.point;
    g_skeleton.px = px;
    g_skeleton.py = py;
    return true;
  };
  g_BBoxHooks.skeletonSprite = [](CInstance*, CInstance*, int32_t sprite) {
    ++g_skeleton.sprite;
    g_skeleton.otherSprite = sprite;
    return false;
  };
  g_BBoxHooks.skeletonSkeleton = [](CInstance*, CInstance*) {
    ++g_skeleton.skeleton;
    return false;
  };
  // The pixel fakes say yes while the skeleton's instance tests say no, so a false answer below
  // can come only from the skeleton side.
  CountingPixelHooks(true);
  g_pixel = PixelCalls{};
  static int s_pose;
  // The address merely makes the pointer non-null, which marks the instance as having a skeleton;
  // none of the fakes looks at what it points to.
  inst_->skeleton = reinterpret_cast<CSkeletonInstance*>(&s_pose);

  // The pose gives the box; the sprite's box (84..115) does not count.
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 25, 30, false));
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 100, 100, false));
  EXPECT_EQ(inst_->bbox_left, 10);
  EXPECT_EQ(inst_->bbox_bottom, 40);
  // A posed skeleton makes the instance precise even though the sprite itself is not set so yet.
  EXPECT_TRUE(inst_->instanceFlags & kInstanceFlagPrecise);
  EXPECT_FALSE(inst_->instanceFlags & kInstanceFlagBBoxDirty);

  // Precise: the skeleton's own point test, with the point as given.
  g_sprite.precise = true;
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 25.4f, 30.6f, true));
  EXPECT_EQ(g_skeleton.point, 1);
  // The skeleton gets the fractional point unchanged, whereas the pixel fakes are given rounded
  // coordinates.
  EXPECT_EQ(g_skeleton.px, 25.4f);
  EXPECT_EQ(g_skeleton.py, 30.6f);
  EXPECT_EQ(g_pixel.point, 0);

  // Against an instance: without a mask the skeleton's tests decide.
  CInstance* other = Make(0, 0, 30, 40);  // box 14..45 x 24..55
  other->sprite_index = 0;
  other->instanceFlags |= kInstanceFlagBBoxDirty;
  // The pose box 10..30 x 20..40 overlaps the other box, and without a request for precision that
  // settles it.
  EXPECT_TRUE(BBox_Collision(inst_, other, false, true));
  EXPECT_EQ(g_skeleton.sprite, 0);
  EXPECT_FALSE(BBox_Collision(other, inst_, true, true));  // either order
  EXPECT_EQ(g_skeleton.sprite, 1);
  // With the arguments swapped, the skeleton's test still receives the plain instance's sprite.
  EXPECT_EQ(g_skeleton.otherSprite, 0);
  other->skeleton = reinterpret_cast<CSkeletonInstance*>(&s_pose);
  EXPECT_FALSE(BBox_Collision(inst_, other, true, true));
  EXPECT_EQ(g_skeleton.skeleton, 1);
  EXPECT_EQ(g_pixel.instances, 0);
  other->skeleton = nullptr;

  // With a mask the instance is tested as a sprite.
  inst_->mask_index = 0;
  inst_->instanceFlags |= kInstanceFlagBBoxDirty;
  g_skeleton.poses = false;  // and a skeleton that cannot pose leaves the sprite box
  other->x = 120;
  other->y = 100;
  // The position was written directly, so the box must be marked stale. It then spans 104..135
  // across and overlaps the sprite box 84..115.
  other->instanceFlags |= kInstanceFlagBBoxDirty;
  EXPECT_TRUE(BBox_Collision(inst_, other, true, true));
  // The yes came from the pixel fake: once a mask is set, the skeleton's own tests are passed
  // over.
  EXPECT_EQ(g_pixel.instances, 1);
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 100, 100, false));
  EXPECT_EQ(inst_->bbox_left, 84);
}

}  // namespace
}  // namespace kvtest

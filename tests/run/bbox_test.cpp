// Bounding boxes from a fake 32 x 32 sprite with its origin in the middle, and the
// box-first point and rectangle tests.
#include "run/bbox.h"

#include <gtest/gtest.h>

#include "instance_fixture.h"
#include "run/motion.h"

namespace kvtest {
namespace {

BBoxSpriteFacts g_sprite;
int g_preciseCalls;

class BBoxTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MakeObjects({{"box"}});
    g_sprite = {0, 0, 31, 31, 16, 16, 1, false, false};
    g_preciseCalls = 0;
    g_BBoxHooks = BBoxHooks{};
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite != 0) return false;
      *out = g_sprite;
      return true;
    };
    inst_ = Make(0, 0, 100, 100);
    inst_->sprite_index = 0;
    inst_->instanceFlags |= kInstanceFlagBBoxDirty;
  }
  void TearDown() override {
    g_BBoxHooks = BBoxHooks{};
    EventTest::TearDown();
  }
  CInstance* inst_ = nullptr;
};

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

TEST_F(BBoxTest, NoSpriteGivesAPointBox) {
  inst_->sprite_index = -1;
  Motion_SetPosition(inst_, 10.75f, -3.5f);
  BBox_Compute(inst_, true);
  EXPECT_EQ(inst_->bbox_left, 10);
  EXPECT_EQ(inst_->bbox_right, 10);
  EXPECT_EQ(inst_->bbox_top, -3);
  EXPECT_EQ(inst_->bbox_bottom, -3);
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 10, -3, false));
}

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
    const bool hit = c.x1 == c.x2 && c.y1 == c.y2
                         ? BBox_CollisionPoint(inst_, c.x1, c.y1, false)
                         : BBox_CollisionRectangle(inst_, c.x1, c.y1, c.x2, c.y2, false);
    EXPECT_EQ(hit, c.hit) << c.what;
  }
}

TEST_F(BBoxTest, RejectedWhenDestroyedOrWithoutFrames) {
  inst_->instanceFlags |= kInstanceDestroyed;
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 100, 100, false));
  inst_->instanceFlags &= ~kInstanceDestroyed;
  g_sprite.frameCount = 0;
  EXPECT_FALSE(BBox_CollisionRectangle(inst_, 90, 90, 110, 110, false));
}

TEST_F(BBoxTest, PerPixelTestOnlyWhenAskedAndPrecise) {
  g_BBoxHooks.precisePoint = [](CInstance*, int32_t, int32_t px, int32_t py) {
    ++g_preciseCalls;
    return px == 100 && py == 100;
  };
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 101, 100, true));  // sprite not precise
  EXPECT_EQ(g_preciseCalls, 0);
  g_sprite.precise = true;
  inst_->instanceFlags |= kInstanceFlagBBoxDirty;
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 101, 100, false));
  EXPECT_FALSE(BBox_CollisionPoint(inst_, 101, 100, true));
  EXPECT_TRUE(BBox_CollisionPoint(inst_, 99.6f, 100.4f, true));
  EXPECT_EQ(g_preciseCalls, 2);
  EXPECT_TRUE(inst_->instanceFlags & kInstanceFlagPrecise);
}

TEST_F(BBoxTest, MaskIndexWinsOverTheSprite) {
  inst_->sprite_index = 5;  // no such sprite
  inst_->mask_index = 0;
  BBox_Compute(inst_, false);
  EXPECT_EQ(inst_->bbox_left, 84);
}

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
}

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
  EXPECT_FALSE(BBox_Collision(inst_, inst_, false, true));
}

TEST_F(BBoxTest, PassHookComputesTheBox) {
  BBox_RegisterHooks();
  ASSERT_TRUE(g_PassHooks.ComputeBoundingBox);
  g_PassHooks.ComputeBoundingBox(inst_);
  EXPECT_EQ(inst_->bbox_right, 115);
}

}  // namespace
}  // namespace kvtest

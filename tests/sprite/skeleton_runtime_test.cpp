// The skeletal-animation runtime and the instance state over it, without a renderer:
// reading, posing, the frame clock, mixing, bounds, collision tests and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "assets/room_table.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "gfx/console_capture.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_fixture.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"

using namespace skel;

namespace {

// Checks parsed data, poses, clock steps and hit tests against numbers worked out by hand. A
// typical test calls Load, which fills atlas_, reader_ and data_, then Instance, which builds
// playback state over data_. It then picks an animation and calls Update with a frame number, a
// position, two scales and an angle. The frame number becomes track time at 30 frames a second, so
// a one-second animation spans frames 0 to 29. Warnings land in debug_, where the tests search for
// them.
class SkeletonRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDebug_ = DebugConsole;
    DebugConsole = &debug_;
    savedRoom_ = g_RunRoom;
    g_RunRoom = nullptr;  // 30 frames a second
    g_NewerRuntime = false;
    Skel_SetYDown(true);
  }
  // DebugConsole points at debug_, a member of this fixture, and would dangle after the test if
  // the old pointer were not put back.
  void TearDown() override {
    DebugConsole = savedDebug_;
    g_RunRoom = savedRoom_;
  }
  // Reads the rig (or another JSON text) over the rig's atlas.
  bool Load(const std::string& json) {
    // An atlas failure leaves its own message in error_ and returns early; past this point error_
    // is overwritten by the reader's message. Resetting atlas_ destroys the atlas of an earlier
    // Load, so no instance from that Load may still be in use.
    atlas_.reset(Atlas::Create(kvtest::kRigAtlas, std::strlen(kvtest::kRigAtlas), "", &error_));
    if (!atlas_) return false;
    reader_ = std::make_unique<SkeletonJson>(atlas_.get());
    // A refused text yields null, which also drops the data of an earlier Load, so data_ never
    // shows a stale rig after a failure.
    data_.reset(reader_->ReadSkeletonData(json.data(), json.size()));
    error_ = reader_->error();
    return data_ != nullptr;
  }
  std::unique_ptr<CSkeletonInstance> Instance() {
    // The instance is built on a plain pointer while data_ keeps ownership. Instances are locals
    // of the test body, so they are gone before the fixture's members.
    return std::make_unique<CSkeletonInstance>(data_.get());
  }
  // Track 0 is dereferenced unchecked, so an animation must have been set first.
  static float TrackTime(CSkeletonInstance& st) { return st.GetState()->GetCurrent(0)->trackTime; }
  // Fills out with four x, y pairs: top-left, top-right, bottom-right, bottom-left for an unturned
  // region. The cast is unchecked, so the slot must hold a region, not a box, point or mesh. A
  // failed ASSERT leaves only this helper, and the test carries on.
  static void Corners(CSkeletonInstance& st, const char* slotName, float out[8]) {
    Slot* s = st.GetSkeleton()->FindSlot(slotName);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->attachment, nullptr);
    static_cast<RegionAttachment*>(s->attachment)->ComputeWorldVertices(*s, out);
  }

  kvtest::CapturedConsole debug_;
  // Members are destroyed in reverse order: the skeleton data goes first, then the reader, then
  // the atlas the reader was given.
  std::unique_ptr<Atlas> atlas_;
  std::unique_ptr<SkeletonJson> reader_;
  std::unique_ptr<SkeletonData> data_;
  std::string error_;

 private:
  tagIConsole* savedDebug_ = nullptr;
  CRoom* savedRoom_ = nullptr;
};

TEST_F(SkeletonRuntimeTest, ReadsTheRig) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  ASSERT_EQ(atlas_->pages.size(), 1u);
  EXPECT_EQ(atlas_->pages[0]->width, 2);
  EXPECT_EQ(atlas_->pages[0]->rendererObject, -1);  // no page file, no texture
  const AtlasRegion* px = atlas_->FindRegion("px");
  ASSERT_NE(px, nullptr);
  // The region starts at x 0 and is 2 wide on a page 2 wide: (0 + 2) / 2 = 1.
  EXPECT_FLOAT_EQ(px->u2, 1.0f);
  ASSERT_EQ(data_->bones.size(), 2u);
  EXPECT_EQ(data_->bones[1]->parent, data_->bones[0].get());
  EXPECT_FLOAT_EQ(data_->bones[1]->x, 10.0f);
  ASSERT_EQ(data_->slots.size(), 4u);
  EXPECT_TRUE(data_->slots[1]->hasDark);
  // The dark colour "102030" is read as hex pairs, so green is 0x20, or 32 / 255.
  EXPECT_NEAR(data_->slots[1]->dark.g, 0x20 / 255.0f, 1e-6);
  ASSERT_NE(data_->defaultSkin, nullptr);
  EXPECT_EQ(data_->skins.size(), 2u);
  ASSERT_EQ(data_->animations.size(), 4u);
  EXPECT_EQ(data_->animations[0]->name, "hold0");  // data order
  // The duration comes from the last key, at one second.
  EXPECT_FLOAT_EQ(data_->FindAnimation("turn")->duration, 1.0f);
  const Timeline* ev = data_->FindAnimation("evt")->EventTimeline();
  ASSERT_NE(ev, nullptr);
  // The key's own values win over the defaults in the event's declaration: 7 over 1, "boom" over
  // "def".
  EXPECT_EQ(ev->events[0].intValue, 7);
  EXPECT_EQ(ev->events[0].stringValue, "boom");
}

TEST_F(SkeletonRuntimeTest, RefusesDamagedAndForeignData) {
  struct Case {
    const char* what;
    std::string json;
    const char* error;
  };
  // Every text is refused for a reason of its own, told apart by a piece of the message. In "short
  // weights" five numbers cannot be two plain x, y pairs, so they are read as weighted: one bone,
  // index 0, x, y, weight. That uses up all five and leaves nothing for the second vertex. In
  // "bone index" the same layout names bone 9 where only bone 0 exists.
  const Case cases[] = {
      {"binary", std::string("\x0b\x01skeleton", 10), "binary"},
      {"truncated", kvtest::RigJson().substr(0, 80), "damaged"},
      {"missing parent", R"({"bones": [{"name": "a"}, {"name": "b", "parent": "nope"}]})",
       "parent"},
      {"missing region", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
         "skins": [{"name": "default", "attachments": {"s": {"r": {}}}}]})",
       "region not found"},
      {"short weights", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
         "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox",
         "vertexCount": 2, "vertices": [1, 0, 1, 1, 1]}}}}]})",
       "weighted"},
      {"bone index", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
         "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox",
         "vertexCount": 1, "vertices": [1, 9, 1, 1, 1]}}}}]})",
       "names no bone"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.json)) << c.what;
    EXPECT_NE(error_.find(c.error), std::string::npos) << c.what << ": " << error_;
  }
  // The console is not cleared between loads, so the line from the first case is still there after
  // the loop.
  EXPECT_NE(debug_.text.find("binary skeleton data is not supported"), std::string::npos);
}

TEST_F(SkeletonRuntimeTest, ConstraintsAreIgnoredWithTheirLine) {
  // The extra text is spliced in behind the closing brace of "animations", which is why it has to
  // begin with a comma.
  ASSERT_TRUE(
      Load(kvtest::RigJson(R"(, "ik": [{"name": "reach", "bones": ["child"], "target": "root"}])")))
      << error_;
  EXPECT_NE(debug_.text.find("ik constraints are not supported and are ignored"),
            std::string::npos);
  // The bone keeps its animated pose.
  auto st = Instance();
  st->SetAnimation("hold90");
  st->Update(1, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(st->GetSkeleton()->FindBone("child")->rotation, 90.0f);
}

TEST_F(SkeletonRuntimeTest, AtlasReaderStaysInsideItsText) {
  // The text is cut inside a key: no terminator follows it.
  const std::string text = "p.png\nsize: 4,4\nr\n  xy: 1, 1\n  size: 2, 2\n";
  // Every prefix is tried, from empty to whole. The shorter ones may give an atlas or null; what
  // matters is that reading them stays within n bytes.
  for (size_t n = 0; n <= text.size(); ++n) {
    // The buffer is exactly n bytes long (one for n = 0), so a read beyond the text leaves the
    // allocation, where a memory checker can see it.
    std::unique_ptr<char[]> exact(new char[n ? n : 1]);
    std::memcpy(exact.get(), text.data(), n);
    std::string why;
    std::unique_ptr<Atlas> a(Atlas::Create(exact.get(), n, "", &why));
    if (n == text.size()) {
      ASSERT_NE(a, nullptr) << why;
      const AtlasRegion* r = a->FindRegion("r");
      ASSERT_NE(r, nullptr);
      // The region covers 1 to 3 on a page of 4: u is 1 / 4 and v2 is (1 + 2) / 4.
      EXPECT_FLOAT_EQ(r->u, 0.25f);
      EXPECT_FLOAT_EQ(r->v2, 0.75f);
    }
  }
  std::string why;
  // 17 is the length of the text without its terminator, 6 characters in the first line and 11 in
  // the second. The width "x" is no number, and the message names the line it stands on.
  EXPECT_EQ(Atlas::Create("p.png\nsize: x, 4\n", 17, "", &why), nullptr);
  EXPECT_NE(why.find("line 2"), std::string::npos) << why;
}

TEST_F(SkeletonRuntimeTest, HeldAnglesAndTheTurnHalfWay) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  float w[8];
  // Held at 0: the 8 x 8 square centred on the child at (110, 50).
  st->SetAnimation("hold0");
  st->Update(0, 100, 50, 1, 1, 0, nullptr, nullptr);
  Corners(*st, "body", w);
  // The root is at (100, 50) and the child 10 to its right. Half a side is 4, giving 106 to 114
  // across and 46 to 54 down.
  const float at0[8] = {106, 46, 114, 46, 114, 54, 106, 54};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], at0[i], 1e-4) << i;
  // Turning 0 -> 90 over 30 frames: frame 15 is 45 degrees (clockwise on screen, y down).
  st->SetAnimation("turn");
  st->Update(15, 100, 50, 1, 1, 0, nullptr, nullptr);
  EXPECT_NEAR(st->GetSkeleton()->FindBone("child")->rotation, 45.0f, 1e-4);
  Corners(*st, "body", w);
  // The distance from the centre to a corner, about 5.66. At 45 degrees the corners sit straight
  // above, right, below and left of the centre, and the former top-left one is on top.
  const float h = 4 * std::sqrt(2.0f);
  const float at45[8] = {110, 50 - h, 110 + h, 50, 110, 50 + h, 110 - h, 50};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], at45[i], 1e-3) << i;
  // Held at 90: the top-left corner has gone to the top-right.
  st->SetAnimation("hold90");
  st->Update(16, 100, 50, 1, 1, 0, nullptr, nullptr);
  Corners(*st, "body", w);
  // The top-left offset (-4, -4) becomes (4, -4) after a quarter turn clockwise, hence (114, 46).
  EXPECT_NEAR(w[0], 114, 1e-4);
  EXPECT_NEAR(w[1], 46, 1e-4);
}

TEST_F(SkeletonRuntimeTest, InstanceAngleTurnsTheRootTheOtherWay) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  st->SetAnimation("hold0");
  // image_angle 90 turns counter-clockwise on screen: the child goes above the root.
  st->Update(0, 100, 50, 1, 1, 90, nullptr, nullptr);
  // The pointer is fetched once and stays good: the next Update moves the same bone, and the last
  // check reads the new position through it.
  const Bone* child = st->GetSkeleton()->FindBone("child");
  EXPECT_NEAR(child->worldX, 100, 1e-4);
  EXPECT_NEAR(child->worldY, 40, 1e-4);
  // A negative x scale mirrors it to the left.
  st->Update(0, 100, 50, -2, 1, 0, nullptr, nullptr);
  // The child's offset of 10 is scaled by -2, so it lands at 100 - 20.
  EXPECT_NEAR(child->worldX, 80, 1e-4);
}

TEST_F(SkeletonRuntimeTest, FrameClockAdvancesByTheFrameChange) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  struct Case {
    float from, to;
    int32_t previousDirection;
    float seconds;
    int32_t direction;
  };
  // The step from 29 to 0 counts as one frame forward over the loop's end, whatever the previous
  // direction. In these cases a step of two frames leaves its sign as the direction, while the
  // wrap and the jumps of 15 and 29 frames leave 0.
  const Case cases[] = {
      {29, 0, 1, 1.0f / 30, 0},    {29, 0, -1, 1.0f / 30, 0},  {29, 0, 0, 1.0f / 30, 0},
      {0, 29, 0, 29.0f / 30, 0},   {10, 25, 1, 15.0f / 30, 0}, {10, 12, 0, 2.0f / 30, 1},
      {12, 10, 0, -2.0f / 30, -1},
  };
  for (const Case& c : cases) {
    // A new instance for each case, so that no track time or direction carries over from the one
    // before.
    auto st = Instance();
    st->SetAnimation("turn");
    st->Update(c.from, 0, 0, 1, 1, 0, nullptr, nullptr);
    // Set after the first Update, because Update writes lastDirection itself and would replace the
    // value the case asks for.
    st->lastDirection = c.previousDirection;
    const float before = TrackTime(*st);
    st->Update(c.to, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(TrackTime(*st) - before, c.seconds, 1e-5) << c.from << " -> " << c.to;
    EXPECT_EQ(st->lastDirection, c.direction) << c.from << " -> " << c.to;
  }
}

TEST_F(SkeletonRuntimeTest, SamePoseTwiceDoesNothingTheSecondTime) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  st->SetAnimation("turn");
  st->Update(5, 10, 10, 1, 1, 0, nullptr, nullptr);
  const float t = TrackTime(*st);
  // Frame 5 of the turn is 5 / 30 of 90, or 15 degrees, so a 7 that survives the next call shows
  // that no pose was applied.
  st->GetSkeleton()->FindBone("child")->rotation = 7;  // would be overwritten by a pose
  st->Update(5, 10, 10, 1, 1, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(TrackTime(*st), t);
  EXPECT_FLOAT_EQ(st->GetSkeleton()->FindBone("child")->rotation, 7.0f);
}

TEST_F(SkeletonRuntimeTest, FrameSetAndGet) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  st->SetAnimation("turn");
  // Cleared first, so that finding it set below can only be the work of SetAnimationFrame.
  st->forcePose = false;
  // A negative frame counts back from the end: -1 of 30 frames is frame 29, or 29 / 30 of a
  // second.
  st->SetAnimationFrame(0, -1);
  EXPECT_NEAR(TrackTime(*st), 29.0f / 30, 1e-6);
  EXPECT_TRUE(st->forcePose);
  EXPECT_NEAR(st->GetAnimationFrame(0), 29.0f, 1e-4);
  EXPECT_EQ(st->GetNamedAnimationFrames("turn"), 30);
  EXPECT_EQ(st->GetNamedAnimationFrames("nope"), 0);
  EXPECT_NE(debug_.text.find("WARNING: Could not find animation \"nope\""), std::string::npos);
  EXPECT_FLOAT_EQ(st->GetAnimationFrames(nullptr, 3), 0.0f);  // no such track
}

TEST_F(SkeletonRuntimeTest, MixHalfWay) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  // The mix lasts one second, or 30 frames, and is registered for this direction only, from hold0
  // to hold90.
  st->SetMix("hold0", "hold90", 1.0f);
  EXPECT_FALSE(st->SetAnimation("hold0"));  // no mix from hold0 to itself
  st->Update(1, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_TRUE(st->SetAnimation("hold90"));          // a mix runs
  st->Update(16, 0, 0, 1, 1, 0, nullptr, nullptr);  // half a second later
  // From frame 1 to 16 is 15 frames, half of the mix, so the pose is half of 0 and half of 90
  // degrees.
  EXPECT_NEAR(st->GetSkeleton()->FindBone("child")->rotation, 45.0f, 1e-3);
  st->Update(28, 0, 0, 1, 1, 0, nullptr, nullptr);
  // The mix has now run 15 + 12 + 4 = 31 frames, just over its 30; the last four are the way from
  // 28 across the loop's end to 2.
  st->Update(2, 0, 0, 1, 1, 0, nullptr, nullptr);  // on past the end of the loop: the mix is over
  EXPECT_NEAR(st->GetSkeleton()->FindBone("child")->rotation, 90.0f, 1e-3);
  // A missing animation changes nothing.
  EXPECT_FALSE(st->SetAnimation("nope"));
  EXPECT_EQ(st->GetAnimationName(0), "hold90");
}

TEST_F(SkeletonRuntimeTest, EventFramesAndTheirWarnings) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  const std::vector<float> frames = st->GetEventFrames("evt", "hit");
  ASSERT_EQ(frames.size(), 1u);
  // The key at 0.5 seconds falls on frame 15 at 30 frames a second.
  EXPECT_FLOAT_EQ(frames[0], 15.0f);
  EXPECT_TRUE(st->GetEventFrames("turn", "hit").empty());
  EXPECT_NE(debug_.text.find("WARNING: Could not find any events in animation \"turn\""),
            std::string::npos);
  // "quiet" is declared in the rig but no animation keys it. The result is as empty as for an
  // animation without events, so only the console line tells the two apart.
  EXPECT_TRUE(st->GetEventFrames("evt", "quiet").empty());
  EXPECT_NE(
      debug_.text.find("WARNING: Could not find event with name \"quiet\" in animation \"evt\""),
      std::string::npos);
}

TEST_F(SkeletonRuntimeTest, BoxRoundsHalfUp) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  struct Case {
    float x;
    int32_t left, right;
  };
  // The polygon is 20 wide, so its edges are at 10.4 and 30.4, or at 10.5 and 30.5. Rounding
  // halves to even would give 10 and 30 for the second case as well.
  for (const Case& c : {Case{10.4f, 10, 30}, Case{10.5f, 11, 31}}) {
    auto st = Instance();
    int32_t box[4];
    // Nothing posed yet: no polygon, no box, and no pose either.
    EXPECT_FALSE(st->GetBoundingBox(box, 0, c.x, 0, 1, 1, 0));
    // The refused query must not have moved the skeleton to c.x.
    EXPECT_EQ(st->GetSkeleton()->x, 0.0f);
    st->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
    // The box is asked for at c.x although the last Update was at 0: the query's own position
    // counts. The order is left, top, right, bottom.
    ASSERT_TRUE(st->GetBoundingBox(box, 0, c.x, 0, 1, 1, 0));
    EXPECT_EQ(box[0], c.left) << c.x;
    EXPECT_EQ(box[2], c.right) << c.x;
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[3], 20);
  }
}

TEST_F(SkeletonRuntimeTest, CollisionTestsAgainstTheBoundingPolygon) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  // The box polygon covers 100..120 x 100..120.
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. None of them calls Update
    // first, since the collision calls take the frame and placement themselves.
    bool (*test)(CSkeletonInstance&);
    bool hit;
  };
  const Case cases[] = {
      {"point inside",
       [](CSkeletonInstance& s) { return s.CollisionPoint(0, 100, 100, 1, 1, 0, 110, 110); }, true},
      {"point outside",
       [](CSkeletonInstance& s) { return s.CollisionPoint(0, 100, 100, 1, 1, 0, 125, 110); },
       false},
      {"rectangle inside crosses no edge",
       [](CSkeletonInstance& s) {
         // Rectangles are tested against the polygon's edges only, so one lying wholly within it
         // is no hit.
         return s.CollisionRectangle(0, 100, 100, 1, 1, 0, 105, 105, 110, 110);
       },
       false},
      {"rectangle over an edge",
       [](CSkeletonInstance& s) {
         return s.CollisionRectangle(0, 100, 100, 1, 1, 0, 115, 105, 125, 110);
       },
       true},
      {"line across",
       [](CSkeletonInstance& s) {
         return s.CollisionLine(0, 100, 100, 1, 1, 0, 90, 110, 130, 110);
       },
       true},
      {"line beside",
       [](CSkeletonInstance& s) { return s.CollisionLine(0, 100, 100, 1, 1, 0, 90, 90, 130, 95); },
       false},
      {"ellipse over a corner",
       [](CSkeletonInstance& s) {
         // Centred on the corner (120, 120) with radius 5.
         const int32_t box[4] = {115, 115, 125, 125};
         return s.CollisionEllipse(0, 100, 100, 1, 1, 0, box);
       },
       true},
      {"ellipse off the corner",
       [](CSkeletonInstance& s) {
         // Its box overlaps the polygon's corner, the ellipse itself does not.
         const int32_t box[4] = {119, 119, 139, 139};
         // The centre is (129, 129) and the radius 10, but the corner at (120, 120) is 9 *
         // sqrt(2), about 12.7, away.
         return s.CollisionEllipse(0, 100, 100, 1, 1, 0, box);
       },
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(*st), c.hit) << c.what;
  // Skeleton against skeleton: one shifted over the other's edge, then far away.
  auto other = Instance();
  // 110 to 130 against 100 to 120 on both axes, so the outlines cross.
  EXPECT_TRUE(st->CollisionSkeleton(0, 100, 100, 1, 1, 0, other.get(), 0, 110, 110, 1, 1, 0));
  EXPECT_FALSE(st->CollisionSkeleton(0, 100, 100, 1, 1, 0, other.get(), 0, 300, 300, 1, 1, 0));
}

TEST_F(SkeletonRuntimeTest, BoundsQueries) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  st->Update(0, 5, 6, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(st->GetNumBounds(), 1);
  const char* name = nullptr;
  int32_t count = 0;
  // Room for the four vertices of "hit" as x, y pairs; GetBounds is given no size, so a larger
  // polygon would need a larger array.
  float points[8];
  ASSERT_TRUE(st->GetBounds(0, &name, &count, points));
  EXPECT_STREQ(name, "hit");
  EXPECT_EQ(count, 4);
  // With the root at (5, 6) the second vertex is (25, 6) and the third (25, 26).
  EXPECT_FLOAT_EQ(points[2], 25.0f);
  EXPECT_FLOAT_EQ(points[5], 26.0f);
  EXPECT_FALSE(st->GetBounds(1, &name, &count, points));
  float x0, y0, x1, y1;
  ASSERT_TRUE(st->GetMinMax(&x0, &y0, &x1, &y1));
  EXPECT_FLOAT_EQ(x0, 5.0f);
  EXPECT_FLOAT_EQ(y1, 26.0f);
}

TEST_F(SkeletonRuntimeTest, SkinsSlotsAndColours) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  EXPECT_EQ(st->GetSkinName(), "default");
  EXPECT_EQ(st->GetAttachmentName("body"), "px");
  // A name in another skin is found there.
  st->SetAttachment("body", "alt_px", false);
  EXPECT_EQ(st->GetAttachmentName("body"), "alt_px");
  st->SetAttachment("body", nullptr, false);
  EXPECT_EQ(st->GetAttachmentName("body"), "");
  // This only looks the name up: it is found in the other skin while the slot stays empty.
  EXPECT_STREQ(st->FindAttachment("body", "alt_px"), "alt_px");
  EXPECT_EQ(st->FindAttachment("body", "nothing"), nullptr);
  st->SetSkin("alt");
  EXPECT_EQ(st->GetSkinName(), "alt");
  // "alt" holds no "px" for this slot, so the setup attachment is found in the default skin.
  EXPECT_EQ(st->GetAttachmentName("body"), "px");  // slots back at setup
  // Colours: white and missing both give every bit set.
  EXPECT_EQ(st->GetSlotColour("body"), 0xFFFFFFFFll);
  // Only the low 32 bits are compared for a missing slot.
  EXPECT_EQ(uint32_t(st->GetSlotColour("nope")), 0xFFFFFFFFu);
  st->SetSlotColour("body", 0x0000FF);
  st->SetSlotAlpha("body", 0.5f);
  // The top byte stays 0xFF although the alpha is now 0.5; the alpha has to be read through
  // GetSlotAlpha.
  EXPECT_EQ(st->GetSlotColour("body"), 0xFF0000FFll);
  EXPECT_FLOAT_EQ(st->GetSlotAlpha("body"), 0.5f);
  EXPECT_FLOAT_EQ(st->GetSlotAlpha("nope"), 1.0f);
}

TEST_F(SkeletonRuntimeTest, CopyTakesOverThePose) {
  ASSERT_TRUE(Load(kvtest::RigJson())) << error_;
  auto st = Instance();
  st->SetAnimation("turn");
  st->SetSkin("alt");
  // Done after SetSkin, which puts the slots back at setup and would empty "cover" again.
  st->SetAttachment("cover", "px", false);
  st->Update(15, 40, 30, -1, 2, 20, nullptr, nullptr);
  std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyOf(st.get()));
  EXPECT_EQ(copy->GetAnimationName(0), "turn");
  EXPECT_EQ(copy->GetSkinName(), "alt");
  EXPECT_EQ(copy->GetAttachmentName("cover"), "px");
  float a[8], b[8];
  Corners(*st, "body", a);
  // The copy has had no Update of its own, so equal corners mean the pose itself was carried over,
  // mirroring, stretch and angle included.
  Corners(*copy, "body", b);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << i;
  EXPECT_EQ(copy->lastDirection, 0);
  EXPECT_FALSE(copy->forcePose);
}

TEST_F(SkeletonRuntimeTest, WeightedMeshDeformAndDrawOrder) {
  ASSERT_TRUE(Load(R"({
    "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 10}],
    "slots": [{"name": "first", "bone": "root"}, {"name": "m", "bone": "a", "attachment": "mesh"}],
    "skins": [{"name": "default", "attachments": {"m": {"mesh": {"type": "mesh", "path": "px",
      "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
      "vertices": [1, 0, 0, 0, 1,  2, 0, 10, 0, 0.5, 1, 10, 0, 0.5,  1, 1, 0, 5, 1]}}}}],
    "animations": {
      "bend": {"bones": {"a": {"rotate": [{"time": 0, "angle": 90}, {"time": 1, "angle": 90}]}}},
      "dent": {"deform": {"default": {"m": {"mesh": [{"time": 0, "vertices": [1, 2]}, {"time": 1, "vertices": [1, 2]}]}}}},
      "swap": {"drawOrder": [{"time": 0, "offsets": [{"slot": "m", "offset": -1}]}, {"time": 1}]}
    }
  })"))
      << error_;
  std::unique_ptr<CSkeletonInstance> st;
  // Captures st by reference, so an instance must be in place before it is called. Three vertices
  // make six coordinates, written two apart.
  const auto world = [&](float out[6]) {
    Slot* m = st->GetSkeleton()->FindSlot("m");
    const auto* mesh = static_cast<const MeshAttachment*>(m->attachment);
    ASSERT_EQ(mesh->worldVerticesLength, 6);
    ComputeWorldVertices(*mesh, *m, 0, 6, out, 0, 2);
  };
  // Weighted vertices are the sum of bone position times weight. At setup vertex 1 is half of (10,
  // 0) and half of (20, 0), so (15, 0). In "bend" the child's share moves to (10, 10), which gives
  // (10, 5), and vertex 2 goes from (10, 5) to (5, 0).
  struct Case {
    const char* animation;
    float vertices[6];
  };
  // Vertex 1 is half the root's (10, 0) and half the child's (10, 0).
  const Case cases[] = {
      {"bend", {0, 0, 10, 5, 5, 0}},   // the child turned a quarter: its x axis points down
      {"dent", {1, 2, 15, 0, 10, 5}},  // the first weighted entry moved by (1, 2)
      {"swap", {0, 0, 15, 0, 10, 5}},
  };
  // Each from the setup pose: what one animation keys stays until something keys it again.
  for (const Case& c : cases) {
    // st outlives the loop, and the checks after it read the draw order of the last case, so
    // "swap" has to stay last.
    st = Instance();
    st->SetAnimation(c.animation);
    st->Update(3, 0, 0, 1, 1, 0, nullptr, nullptr);
    float w[6];
    world(w);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], c.vertices[i], 1e-4) << c.animation << " " << i;
  }
  // The draw-order key put m before first; the uvs span the region.
  EXPECT_EQ(st->GetSkeleton()->drawOrder[0]->data->name, "m");
  const auto* mesh =
      static_cast<const MeshAttachment*>(st->GetSkeleton()->FindSlot("m")->attachment);
  EXPECT_FLOAT_EQ(mesh->uvs[2], 1.0f);
}

// A mesh's hull is its outline's vertex count; its length in coordinates is twice that,
// which a damaged file can make too large to hold.
TEST_F(SkeletonRuntimeTest, AMeshHullKeepsItsLengthEvenWhereDoublingOverflows) {
  // 3 doubles to 6. Twice 2147483647 is 4294967294, beyond 32 signed bits, so the length stops at
  // the largest value, and the negative one stops at the smallest.
  const struct {
    const char* hull;
    int32_t length;
  } cases[] = {{"3", 6}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(std::string(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "m", "bone": "root", "attachment": "mesh"}],
      "skins": [{"name": "default", "attachments": {"m": {"mesh": {"type": "mesh", "path": "px",
        "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 1, 0, 0, 1],
        "hull": )") + c.hull +
                     "}}}}]}"))
        << c.hull << ": " << error_;
    // Local to the loop, so the instance is gone before the next Load replaces the data under it.
    std::unique_ptr<CSkeletonInstance> st = Instance();
    const auto* mesh =
        static_cast<const MeshAttachment*>(st->GetSkeleton()->FindSlot("m")->attachment);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->hullLength, c.length) << c.hull;
  }
}

TEST(SkeletonClipping, ClipsByTheConvexHullOfAConcavePolygon) {
  const std::vector<float> arrow = {0, 0, 10, 0, 5, 5, 10, 10, 0, 10};  // notch on the right
  EXPECT_FALSE(SkeletonClipping::IsConvex(arrow));
  const std::vector<float> hull = SkeletonClipping::ConvexHull(arrow);
  // Four corners remain as x, y pairs; the notch at (5, 5) lies inside the hull and is dropped.
  EXPECT_EQ(hull.size(), 8u);
  EXPECT_TRUE(SkeletonClipping::IsConvex(hull));
  // A triangle half outside a square is cut at the square's edge; uvs follow.
  SkeletonData data;
  // The least a clip needs: one root bone and one slot on it. The slot keeps a plain pointer to
  // the bone, which data owns and which must stay alive as long as the skeleton.
  data.bones.push_back(std::make_unique<BoneData>());
  data.bones[0]->name = "root";
  data.slots.push_back(std::make_unique<SlotData>());
  data.slots[0]->name = "clip";
  data.slots[0]->bone = data.bones[0].get();
  Skel_SetYDown(true);
  Skeleton sk(&data);
  // The clip polygon is placed by its bone's world transform, so this comes before ClipStart. The
  // root is unmoved, which leaves the square at 0 to 10.
  sk.UpdateWorldTransform();
  ClippingAttachment clip;
  clip.worldVerticesLength = 8;
  clip.vertices = {0, 0, 10, 0, 10, 10, 0, 10};
  SkeletonClipping clipper;
  ASSERT_EQ(clipper.ClipStart(*sk.slots[0], clip), 4);
  // The slanted edge from (20, 5) to (5, 8) meets x = 10 at y = 7. What remains is (5, 5), (10,
  // 5), (10, 7), (5, 8): at least four vertices, or eight numbers, with u at 1/3 along the cut.
  const float tri[6] = {5, 5, 20, 5, 5, 8};
  const float uvs[6] = {0, 0, 1, 0, 0, 1};
  const uint16_t idx[3] = {0, 1, 2};
  clipper.ClipTriangles(tri, idx, 1, uvs);
  ASSERT_GE(clipper.clippedVertices.size(), 8u);
  for (size_t i = 0; i < clipper.clippedVertices.size(); i += 2) {
    EXPECT_LE(clipper.clippedVertices[i], 10.0f + 1e-4);
    // u grows with x from 0 at x 5 to 1 at x 20.
    EXPECT_NEAR(clipper.clippedUVs[i], (clipper.clippedVertices[i] - 5) / 15, 1e-4);
  }
  // Indices come in threes, so the cut shape is again made of whole triangles.
  EXPECT_EQ(clipper.clippedTriangles.size() % 3, 0u);
}

}  // namespace

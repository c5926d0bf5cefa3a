// The rigid body of an instance, built against a world that records its calls.
#include <sstream>

#include "instance_fixture.h"

namespace {

using kvtest::EventTest;

// The recording hooks capture nothing, so they reach the running test's record through this
// pointer. SetUp aims it at calls_ and TearDown clears it, so those hooks must run only between
// the two.
std::vector<std::string>* g_calls = nullptr;
// Only the addresses matter: they serve as opaque handles for the world and the fixture, and
// BindFixture checks that both come back unchanged.
int g_world = 0, g_fixture = 0;

// Stream formatting drops trailing zeros, so 2.0f reads "2", but it keeps the sign of a negative
// zero. The mirrored polygon's "-0" depends on that.
std::string Text(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

class PhysicsSetupTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_calls = &calls_;
    PhysicsWorldHooks& w = g_PhysicsWorldHooks;
    // At 0.5 metres per pixel a scaled length differs from its pixel value, so a missed conversion
    // shows up: the box's 4 pixel side must be recorded as 2.
    w.WorldScale = [](void*) { return 0.5f; };
    w.FixtureCreate = []() -> void* {
      g_calls->push_back("create");
      return &g_fixture;
    };
    w.FixtureSetPolygonShape = [](void*) { g_calls->push_back("polygon"); };
    w.FixtureAddPoint = [](void*, float x, float y) {
      g_calls->push_back("point " + Text(x) + "," + Text(y));
    };
    w.FixtureSetCircleShape = [](void*, float r) { g_calls->push_back("circle " + Text(r)); };
    // The order of the fields here is the order the expected strings use. Adding a field means
    // changing the "settings" lines of the polygon test as well.
    w.FixtureSetSettings = [](void*, const PhysicsFixtureSettings& s) {
      g_calls->push_back("settings " + Text(s.density) + " " + Text(s.restitution) + " " +
                         Text(s.friction) + " " + std::to_string(s.collisionGroup) + " " +
                         (s.sensor ? "sensor" : "solid") + " " + Text(s.linearDamping) + " " +
                         Text(s.angularDamping) + (s.awake ? " awake" : " asleep") +
                         (s.kinematic ? " kinematic" : ""));
    };
    w.BindFixture = [](void* world, void* fixture, CInstance*, float ox, float oy) {
      EXPECT_EQ(world, &g_world);
      EXPECT_EQ(fixture, &g_fixture);
      g_calls->push_back("bind " + Text(ox) + "," + Text(oy));
    };
    w.FixtureDelete = [](void*) { g_calls->push_back("delete"); };
    w.DestroyBody = [](void*, CPhysicsObject*) { g_calls->push_back("destroy body"); };
    // Sprite 2 is the only one that exists, so an instance with any other index, such as -1,
    // counts as having no sprite.
    g_PassHooks.SpriteExists = [](int32_t s) { return s == 2; };
    MakeObjects({{"box"}, {"ball"}, {"plain"}});
    CObject* box = Object_FindByIndex(0);
    ObjectPhysics& boxPhysics = box->ChangePhysics();
    boxPhysics.enabled = true;
    boxPhysics.shape = 1;
    // Shape 1 is a polygon, here a triangle in pixels. Having three different corners makes a
    // reversed order visible in the record.
    boxPhysics.points = {{0, 0}, {4, 0}, {4, 2}};
    box->spriteIndex = 2;
    boxPhysics.density = 0.5f;
    boxPhysics.restitution = 0.25f;
    boxPhysics.friction = 0.75f;
    boxPhysics.group = -3;
    boxPhysics.sensor = true;
    boxPhysics.linearDamping = 0.125f;
    boxPhysics.angularDamping = 1.5f;
    boxPhysics.awake = false;
    boxPhysics.kinematic = true;
    CObject* ball = Object_FindByIndex(1);
    ObjectPhysics& ballPhysics = ball->ChangePhysics();
    ballPhysics.enabled = true;
    ballPhysics.shape = 0;
    // For shape 0, a circle, the first point is the centre and the x of the second is the radius:
    // centre (3,1), radius 8.
    ballPhysics.points = {{3, 1}, {8, 0}};
    ball->spriteIndex = 2;
    room_.physicsWorld = &g_world;
  }
  // The world and the recording hooks are removed before the base class tears down, so nothing it
  // does can write through the cleared g_calls.
  void TearDown() override {
    room_.physicsWorld = nullptr;
    g_PhysicsWorldHooks = PhysicsWorldHooks{};
    g_calls = nullptr;
    EventTest::TearDown();
  }
  // With `points`, the object's shape becomes those once the instance is in the room: a
  // shape refused while the room creates the instance would leave it outside the room,
  // where no test frees it.
  std::vector<std::string> Build(int object, float xscale, float yscale,
                                 const std::vector<ObjectPhysicsPoint>* points = nullptr) {
    calls_.clear();
    CInstance* i = Make(object);
    if (points) Object_FindByIndex(object)->ChangePhysics().points = *points;
    calls_.clear();  // creation in the room already asked once
    i->image_xscale = xscale;
    i->image_yscale = yscale;
    Instance_CreatePhysicsObject(i, &room_);
    // When the construction throws, this return is not reached, but calls_ still holds what was
    // recorded up to the error. ShapeErrorsEndTheConstruction reads it there.
    return calls_;
  }
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

// The point (4,2) becomes (2,1) at 0.5 metres per pixel. Mirroring one axis would turn the winding
// round, so the points are then sent last to first: (4,2) leads as (-2,1) and (0,0) ends as
// (-0,0).
TEST_F(PhysicsSetupTest, PolygonKeepsItsWindingWhenMirrored) {
  EXPECT_EQ(Build(0, 1, 1), (Calls{"create", "polygon", "point 0,0", "point 2,0", "point 2,1",
                                   "settings 0.5 0.25 0.75 -3 sensor 0.125 1.5 asleep kinematic",
                                   "bind 0,0", "delete"}));
  EXPECT_EQ(Build(0, -1, 1), (Calls{"create", "polygon", "point -2,1", "point -2,0", "point -0,0",
                                    "settings 0.5 0.25 0.75 -3 sensor 0.125 1.5 asleep kinematic",
                                    "bind 0,0", "delete"}));
  // Index 2 is the first point, after "create" and "polygon". It is the stored first corner (0,0)
  // again, since two mirrorings cancel out in the winding.
  EXPECT_EQ(Build(0, -1, -1)[2], "point -0,-0");  // mirrored twice: the same order
}

TEST_F(PhysicsSetupTest, CircleScalesWithTheInstance) {
  const Calls calls = Build(1, 2, 2);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1], "circle 8");  // 8 pixels x 0.5 metres per pixel x 2
  EXPECT_EQ(calls.back(), "delete");
  // The offset is the negated centre times the image scale, left in pixels: -(3 x 2) and -(1 x 2).
  // Unlike the radius, it isn't multiplied by the world scale.
  EXPECT_EQ(calls[calls.size() - 2], "bind -6,-2");
}

TEST_F(PhysicsSetupTest, ShapeErrorsEndTheConstruction) {
  struct Case {
    std::vector<ObjectPhysicsPoint> points;
    float xscale, yscale;
    std::string message;
  };
  // The first case lacks the point that carries the radius. The second has valid points, but
  // scales of 1 and 2 would stretch the circle into an ellipse.
  const Case cases[] = {
      {{{3, 1}}, 1, 1, "Corrupt shape data for ball\n"},
      {{{3, 1}, {8, 0}},
       1,
       2,
       "Image scale for physics object using circle collision should not vary across axes: "
       "ball\n"},
  };
  const std::vector<ObjectPhysicsPoint> good = Object_FindByIndex(1)->Physics().points;
  for (const Case& c : cases) {
    // Build leaves the case's points on the object, so the good ones go back first. Otherwise the
    // next Make would already be refused during creation, before the scales under test are set.
    Object_FindByIndex(1)->ChangePhysics().points = good;
    // The message stays empty if nothing is thrown, so a construction that wrongly succeeds fails
    // the comparison below.
    std::string message;
    try {
      Build(1, c.xscale, c.yscale, &c.points);
    } catch (const VXKVLException& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(calls_, (Calls{"create", "delete"}));  // no body, the definition freed
  }
}

// A shape refused while the room creates the instance raises its error, and the instance
// is still the room's, to be freed with it rather than left outside every room.
TEST_F(PhysicsSetupTest, AShapeRefusedAtCreationLeavesTheInstanceInItsRoom) {
  // Unlike in Build, the bad points are set before Make, so the refusal happens inside the room's
  // own creation of the instance.
  Object_FindByIndex(1)->ChangePhysics().points = {{3, 1}};
  // Make throws and returns no pointer, so the instance has to be found by its id, which is the
  // one after the last id handed out.
  const int32_t before = g_RoomLastInstanceId;
  std::string message;
  try {
    Make(1);
  } catch (const VXKVLException& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Corrupt shape data for ball\n");
  CInstance* made = nullptr;
  for (CInstance* i = room_.active.first; i; i = i->roomNext)
    if (i->id == before + 1) made = i;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->object_index, 1);
}

// The conditions are taken away one at a time, and sprite and world are put back before the next,
// so each empty record has a single cause.
TEST_F(PhysicsSetupTest, NoBodyWithoutSpriteWorldPointsOrPhysics) {
  CInstance* i = Make(0);
  calls_.clear();
  i->sprite_index = -1;
  Instance_CreatePhysicsObject(i, &room_);
  EXPECT_TRUE(calls_.empty());
  i->sprite_index = 2;
  room_.physicsWorld = nullptr;
  Instance_CreatePhysicsObject(i, &room_);
  EXPECT_TRUE(calls_.empty());
  room_.physicsWorld = &g_world;
  Object_FindByIndex(0)->ChangePhysics().points.clear();
  debug_.text.clear();
  Instance_CreatePhysicsObject(i, &room_);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(debug_.text, "Physics data with no vertices found, ignoring\n");
  // Object 2 never had physics enabled in SetUp. The valid sprite is set so that a missing sprite
  // can't be what stops the construction.
  CInstance* plain = Make(2);
  plain->sprite_index = 2;
  calls_.clear();
  Instance_CreatePhysicsObject(plain, &room_);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PhysicsSetupTest, RecreateDestroysTheOldBodyFirst) {
  CInstance* i = Make(0);
  calls_.clear();
  // Only the address is used, as a body that is already there. The destroy hook records the call
  // without looking at the object, so an int will do.
  static int body;
  i->physicsObject = reinterpret_cast<CPhysicsObject*>(&body);
  Instance_RecreatePhysicsObject(i, &room_);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_[0], "destroy body");
  EXPECT_EQ(calls_[1], "create");
  // The recording BindFixture sets no body, so null here shows that the old pointer was cleared
  // and not left dangling.
  EXPECT_EQ(i->physicsObject, nullptr);  // the world's bind sets the new one
}

}  // namespace

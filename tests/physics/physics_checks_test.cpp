// The library's checks made ahead of its calls become runtime errors that leave the world
// usable; debug drawing goes through the four drawing routines.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physics/physics_checks.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "vm/runtime_error.h"

namespace {

// Returns the text of a raised VXKVLException, or "(none)" if the action finishes, so a test
// compares one string for both outcomes. An exception of another type passes through and fails the
// test.
std::string PhysicsChecksError(const std::function<void()>& act) {
  try {
    act();
  } catch (const VXKVLException& e) {
    return e.what();
  }
  return "(none)";
}

class PhysicsChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is global, so the previous value is kept before the handler is installed. TearDown
    // puts it back even for a test that sets the hook to null.
    saved_ = g_PhysicsCheckHook;
    Physics_InstallAssertHandler();
  }
  void TearDown() override {
    // Objects are destroyed here, while world_ still exists, since their bodies belong to it.
    for (auto& o : objects_) o->Destroy();
    g_PhysicsCheckHook = saved_;
  }
  CPhysicsObject* Body(float x, float y) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(x, y);
    b2Body* b = world_.world->CreateBody(&bd);
    b2CircleShape c;
    c.m_radius = 0.5f;
    // Holding each object through a unique_ptr keeps the returned raw pointer valid when a later
    // call makes the vector grow.
    objects_.push_back(std::make_unique<CPhysicsObject>(b, -1, 0.0f, 0.0f));
    objects_.back()->AddFixture(b->CreateFixture(&c, 1.0f));
    return objects_.back().get();
  }
  PhysicsCheckRoutine saved_ = nullptr;
  CPhysicsWorld world_{0.1f, 60};
  std::vector<std::unique_ptr<CPhysicsObject>> objects_;
};

TEST_F(PhysicsChecksTest, EachRefusedInputRaisesTheCheckAndTheWorldGoesOn) {
  CPhysicsObject* a = Body(0, 0);
  CPhysicsObject* b = Body(3, 0);
  // Builds a fixture from raw points and finalises it, which is where the bad points are expected
  // to raise. The loop argument counts only for chains.
  auto shape = [](bool polygon, bool loop, std::vector<b2Vec2> points) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    if (polygon) {
      f->SetPolygonShape();
    } else {
      f->SetChainShape(loop);
    }
    for (const b2Vec2& p : points) f->AddPoint(p.x, p.y);
    const int32_t id = f->id;
    // FinaliseShape is expected to throw, so the fixture is deleted by a destructor during
    // unwinding; a plain call after it would be skipped.
    struct Drop {
      int32_t id;
      ~Drop() { PhysicsFixture_Delete(id); }
    } drop{id};
    f->FinaliseShape(nullptr);
  };
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string text;
  };
  // Shared by two cases: in both, the three points lie on one line, so they enclose no area and
  // the last condition cannot hold.
  const std::string polygon = "3 <= count && count <= b2_maxPolygonVertices && area > b2_epsilon ";
  // Each expected text is the failed condition plus a trailing space. For the close chain points,
  // 0.001 squared is 0.000001, below Box2D's usual slop of 0.005 squared, 0.000025. In the inertia
  // case Box2D moves the inertia to the centre of mass: 0.5 - 1 * (1 * 1) = -0.5, which is not
  // above zero.
  const Case cases[] = {
      {"collinear polygon",
       [&] {
         shape(true, false, {{0, 0}, {1, 0}, {2, 0}});
       },
       polygon},
      {"repeated points",
       [&] {
         shape(true, false, {{0, 0}, {0, 0}, {0.001f, 0}});
       },
       polygon},
      {"one-point chain",
       [&] {
         shape(false, false, {{0, 0}});
       },
       "count >= 2 "},
      {"two-point loop",
       [&] {
         shape(false, true, {{0, 0}, {1, 0}});
       },
       "count >= 3 "},
      {"close chain points",
       [&] {
         shape(false, false, {{0, 0}, {0.001f, 0}, {1, 0}});
       },
       "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
      {"gravity", [&] { world_.SetGravity(nan, 0); }, "b2IsValid(value) "},
      {"force", [&] { a->ApplyForce(0, 0, INFINITY, 0); }, "b2IsValid(value) "},
      {"position", [&] { a->SetPosition(nan, 1); }, "b2IsValid(value) "},
      {"reversed limits",
       [&] { world_.CreateRevoluteJoint(a, b, 0, 0, 1, -1, true, 0, 0, false, false); },
       "lower <= upper "},
      {"same body", [&] { world_.CreateDistanceJoint(a, a, 0, 0, 1, 0, false); },
       "def->bodyA != def->bodyB "},
      {"friction force", [&] { world_.CreateFrictionJoint(a, b, 0, 0, -1, 0, false); },
       "b2IsValid(force) && force >= 0.0f "},
      {"density", [&] { a->SetDensity(0, -2); }, "b2IsValid(density) && density >= 0.0f "},
      {"inertia", [&] { a->SetMassData(1, 1, 0, 0.5f); }, "m_I > 0.0f "},
  };
  // Compared again after the cases, so a refused joint must not stay counted.
  const int32_t joints = PhysicsJoint_Count();
  for (const Case& c : cases) EXPECT_EQ(PhysicsChecksError(c.act), c.text) << c.what;
  EXPECT_EQ(PhysicsJoint_Count(), joints);
  EXPECT_EQ(world_.world->GetGravity().y, 10.0f);
  EXPECT_EQ(a->GetDensity(0), 1.0f);
  // Stepping shows that no refused NaN or infinity reached the simulation. At gravity 10 and a
  // sixtieth of a second per update, ten updates move the body about 10 * 55 / 3600 = 0.15, above
  // the 0.1 tested below.
  for (int i = 0; i < 10; ++i) PhysicsWorldUpdate(&world_, 60, false);
  EXPECT_GT(a->body->GetPosition().y, 0.1f);
  EXPECT_TRUE(std::isfinite(a->body->GetPosition().x));
}

TEST_F(PhysicsChecksTest, WithoutAHandlerARefusedInputOnlyChangesNothing) {
  g_PhysicsCheckHook = nullptr;
  CPhysicsObject* a = Body(0, 0);
  // Only x is invalid, yet y must stay 10 and not become 1: the call is refused as a whole.
  world_.SetGravity(std::nanf(""), 1);
  a->SetPosition(INFINITY, 0);
  EXPECT_EQ(world_.world->GetGravity().y, 10.0f);
  EXPECT_EQ(a->body->GetPosition().x, 0.0f);
  // With no handler to raise an error, the caller learns of the refusal from the id -1.
  EXPECT_EQ(world_.CreateDistanceJoint(a, a, 0, 0, 1, 0, false), -1);
}

TEST_F(PhysicsChecksTest, AChangeInsideAStepIsRefused) {
  struct Listener : b2ContactListener {
    void BeginContact(b2Contact* contact) override {
      CPhysicsObject o(contact->GetFixtureA()->GetBody(), -1, 0, 0);
      // The error is caught inside the callback, so it never unwinds through Step, which has to
      // finish to unlock the world.
      text = PhysicsChecksError([&] { o.SetPosition(5, 5); });
    }
    std::string text;
  } listener;
  b2World world(b2Vec2(0, 0));
  world.SetContactListener(&listener);
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  b2CircleShape c;
  c.m_radius = 1;
  world.CreateBody(&bd)->CreateFixture(&c, 1);
  // The centres are 0.5 apart and the radii are 1, so the circles already overlap and the first
  // step reports the contact, even without gravity.
  bd.position.Set(0.5f, 0);
  world.CreateBody(&bd)->CreateFixture(&c, 1);
  world.Step(1.0f / 60, 8, 3);
  EXPECT_EQ(listener.text, "IsLocked() == false ");
  EXPECT_FALSE(world.IsLocked());
}

TEST(PhysicsAssertHandlerTest, ATrueConditionRaisesNothing) {
  EXPECT_EQ(PhysicsChecksError([] { Physics_AssertHandler(true, L"never"); }), "(none)");
  // Calling the handler directly shows the wide text coming back narrow with one space added.
  EXPECT_EQ(PhysicsChecksError([] { Physics_AssertHandler(false, L"m_count >= 3"); }),
            "m_count >= 3 ");
}

// ---- Drawing ---------------------------------------------------------------------------

std::vector<std::string>* g_PhysicsDrawLog = nullptr;

class PhysicsDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_PhysicsDrawOps;
    // The routines below capture nothing, so they reach this test's log through a global pointer,
    // which TearDown clears. Text is static for the same reason.
    g_PhysicsDrawLog = &log_;
    g_PhysicsDrawOps.setColour = [](uint32_t c) {
      g_PhysicsDrawLog->push_back("colour " + std::to_string(c));
    };
    g_PhysicsDrawOps.line = [](float x1, float y1, float x2, float y2) {
      g_PhysicsDrawLog->push_back("line " + Text({x1, y1, x2, y2}));
    };
    g_PhysicsDrawOps.triangle = [](float x1, float y1, float x2, float y2, float x3, float y3,
                                   bool outline) {
      g_PhysicsDrawLog->push_back("triangle " + Text({x1, y1, x2, y2, x3, y3}) +
                                  (outline ? " outline" : ""));
    };
    g_PhysicsDrawOps.ellipse = [](float x1, float y1, float x2, float y2, bool outline) {
      g_PhysicsDrawLog->push_back("ellipse " + Text({x1, y1, x2, y2}) +
                                  (outline ? " outline" : ""));
    };
  }
  void TearDown() override {
    g_PhysicsDrawOps = saved_;
    g_PhysicsDrawLog = nullptr;
  }
  static std::string Text(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
      if (!out.empty()) out += ",";
      // Rounding to thousandths hides float noise, so 2.8000002 prints as 2.8. The zero test below
      // turns negative zero into plain 0, which %g would print as "-0".
      const float r = std::round(v * 1000) / 1000;
      char buffer[32];
      snprintf(buffer, sizeof buffer, "%g", r == 0 ? 0.0f : r);
      out += buffer;
    }
    return out;
  }
  PhysicsDrawOps saved_{};
  std::vector<std::string> log_;
};

TEST_F(PhysicsDrawTest, FlagsWithoutALibraryFlagDrawNothing) {
  CPhysicsWorld w(0.5f, 60);
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  b2PolygonShape box;
  box.SetAsBox(1, 1);
  w.world->CreateBody(&bd)->CreateFixture(&box, 1);
  w.DrawDebug(16);
  w.DrawDebug(32);
  EXPECT_TRUE(log_.empty());
  w.DrawDebug(1);
  EXPECT_FALSE(log_.empty());
  // Coordinates are divided by the scale, so a corner at 1 becomes 1 / 0.5 = 2. The box is drawn
  // as a fan from its first corner, and this triangle uses corners one, three and four.
  EXPECT_EQ(log_.back(), "triangle -2,-2,2,2,-2,2");  // the second half of the box
  // The flags passed to DrawDebug must not linger on the renderer after the call.
  EXPECT_EQ(w.debugRender->GetFlags(), 0u);
}

TEST_F(PhysicsDrawTest, ColoursAndTheDrawingOfSolidShapesAndTransforms) {
  // Channels are scaled by 256 and truncated, with red in the low byte: 0.9 gives 230 and 0.5
  // gives 128.
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.9f, 0.5f, 0.0f)), 230u | 128u << 8);
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 1.0f, 1.0f)), 0u);  // 256 keeps its low byte
  CPhysicsWorld w(0.5f, 60);
  const b2Vec2 quad[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  w.debugRender->DrawSolidPolygon(quad, 4, b2Color(0, 0, 1));
  // Two points make no triangle, so this call adds just the second "colour 0" to the log.
  w.debugRender->DrawSolidPolygon(quad, 2, b2Color(0, 0, 1));
  // The axes are 0.4 long, so each ends at (1 + 0.4) / 0.5 = 2.8. The x axis is red, 255, and the
  // y axis blue, 255 << 16 = 16711680.
  w.debugRender->DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(0)));
  EXPECT_EQ(log_, (std::vector<std::string>{"colour " + std::to_string(0u | 0u << 8 | 0u << 16),
                                            "triangle 0,0,2,0,2,2", "triangle 0,0,2,2,0,2",
                                            "colour 0", "colour 255", "line 2,2,2.8,2",
                                            "colour 16711680", "line 2,2,2,2.8"}));
}

TEST_F(PhysicsDrawTest, AnOffsetCircleIsDrawnAroundTheBody) {
  CPhysicsWorld w(0.1f, 60);
  b2BodyDef bd;
  bd.position.Set(2, 3);
  b2Body* body = w.world->CreateBody(&bd);
  b2CircleShape c;
  c.m_radius = 0.5f;
  c.m_p.Set(1, 0);
  body->CreateFixture(&c, 0);
  CPhysicsObject object(body, -1, 0, 0);
  object.DrawDebug(10);
  // The box is centred on the body at (2, 3), giving x from 1.5 / 0.1 = 15 to 25. Counting the
  // circle's own offset of 1 would give 25 to 35.
  EXPECT_EQ(log_, (std::vector<std::string>{"ellipse 15,25,25,35 outline"}));
  object.Destroy();
}

}  // namespace

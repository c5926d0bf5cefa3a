// The physics built-ins through the built-in table on a running room: the error each
// check raises, results preset before the checks, binding over instance targets, the
// joint built-ins' instance rule, overlap tests and the particle rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "assets/room_table.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "physics/particle_solver.h"
#include "physics/physics_builtins.h"
#include "physics/physics_fixture.h"
#include "physics/physics_game.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/instance_variables_physics.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

using kvphysicstest::PhysicsBoxObject;
using kvphysicstest::PhysicsGame;

// Calls a built-in keeping its result when it raises: the error's text, or "".
std::string PhysicsBuiltinRun(const char* name, std::vector<RValue> args, CInstance* self,
                              RValue* result) {
  // Two kinds of failure are told apart: a name that is not in the table fails the test here, and
  // a missing record answers "missing", while an error raised by the built-in comes back as its
  // text. A caller comparing with "" notices each of them.
  int index = -1;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  if (!record) return "missing";
  try {
    // The result goes in by reference, so what a built-in wrote before raising is still there
    // afterwards; the preset results of -1 are checked that way. The same instance is passed as
    // both self and other.
    record->routine(*result, self, self, int(args.size()), args.data());
  } catch (const VMError& e) {
    return e.what();
  }
  return "";
}

constexpr const char* kPhysicsBuiltinNoWorld =
    "The current room does not have a physics world representation";

class PhysicsBuiltinTest : public ::testing::Test {
 protected:
  // Object 0 has a body; object 1 shows a sprite but has none.
  void Start(bool physicsRoom) {
    // Objects, sprite, room kind and instances have to be in place before the game starts from
    // them. With physicsRoom false the same instances stand in a room without a world.
    game_.objects = {PhysicsBoxObject("obj_box", 8, 1.0f), gamedata::ObjectSpec{}};
    game_.objects[1].name = "obj_plain";
    game_.objects[1].sprite = 0;
    game_.room.physics = physicsRoom;
    game_.room.instances = {{.x = 100, .y = 100, .object = 0, .id = 100001},
                            {.x = 300, .y = 100, .object = 0, .id = 100002},
                            {.x = 100, .y = 300, .object = 1, .id = 100003},
                            {.x = 200, .y = 300, .object = 1, .id = 100004},
                            {.x = 300, .y = 300, .object = 1, .id = 100005}};
    ASSERT_TRUE(game_.Start());
    // Run finds built-ins by name in the function table, so they have to be registered before the
    // first call.
    kvtest::EnsureBuiltins("physics_world_create", Physics_RegisterFunctions);
  }
  CInstance* Box(int i) { return game_.Of(0).at(size_t(i)); }
  CInstance* Plain(int i) { return game_.Of(1).at(size_t(i)); }
  std::string Run(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                  double* out = nullptr) {
    // No test gives -99 as a built-in's own answer, so finding it in out means that the result was
    // left untouched.
    RValue result(-99.0);
    // Without a given self the first box stands in, an instance with a body, so a target of -1 in
    // the arguments means that box.
    const std::string e = PhysicsBuiltinRun(name, std::move(args), self ? self : Box(0), &result);
    if (out) *out = kvtest::Num(result);
    return e;
  }
  PhysicsGame game_;
};

// A part of the message is enough, so a case can give just the words that tell its error from the
// others.
bool PhysicsBuiltinSays(const std::string& error, const std::string& text) {
  return error.find(text) != std::string::npos;
}

TEST_F(PhysicsBuiltinTest, EachCheckRaisesItsError) {
  Start(true);
  const int32_t fixture = int32_t(kvtest::Num(kvtest::CallBuiltin("physics_fixture_create", {})));
  Run("physics_fixture_set_polygon_shape", {RValue(double(fixture))});
  struct Case {
    const char* name;
    std::vector<RValue> args;
    int self;  // 0: a box instance, 1: an instance without a body
    const char* text;
  };
  // The arguments aim at different checks: 100123 is no instance of the room, 100003 is one but
  // has no body, and 9999 stands for a missing fixture, joint or buffer. Messages are matched as
  // they are raised: the one from physics_joint_rope_create begins with
  // physics_rope_distance_create, not with the built-in's own name.
  const Case cases[] = {
      {"physics_apply_force",
       {RValue(0.0), RValue(0.0), RValue(1.0), RValue(1.0)},
       1,
       "The instance does not have an associated physics representation"},
      {"physics_fixture_set_density",
       {RValue(9999.0), RValue(1.0)},
       0,
       "The physics fixture does not exist"},
      {"physics_joint_get_value", {RValue(9999.0), RValue(0.0)}, 0, "A joint does not exist"},
      {"physics_joint_distance_create",
       {RValue(-1.0), RValue(100123.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0),
        RValue(0.0)},
       0,
       "Unable to find instance: 100123"},
      {"physics_joint_distance_create",
       {RValue(-1.0), RValue(100003.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0),
        RValue(0.0)},
       0,
       "physics_joint_distance_create: An instance does not have an associated physics "
       "representation"},
      {"physics_joint_rope_create",
       {RValue(100003.0), RValue(-1.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0),
        RValue(1.0), RValue(0.0)},
       0,
       "physics_rope_distance_create: An instance"},
      {"physics_joint_wheel_create",
       {RValue(-1.0), RValue(1.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(1.0), RValue(0.0),
        RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0)},
       0,
       "physics_joint_wheel_create: An instance does not have"},
      {"physics_joint_gear_create",
       {RValue(-1.0), RValue(100002.0), RValue(9999.0), RValue(9998.0), RValue(1.0)},
       0,
       "A joint does not exist"},
      {"physics_particle_get_data", {RValue(9999.0), RValue(2.0)}, 0, "Illegal Buffer Index"},
      {"physics_particle_group_get_data",
       {RValue(0.0), RValue(9999.0), RValue(2.0)},
       0,
       "Illegal Buffer Index"},
      {"physics_particle_delete_region_poly",
       {RValue(9999.0)},
       0,
       "Data structure with index does not exist."},
  };
  for (const Case& c : cases) {
    // Plain(0) has no body and is used where the check concerns the calling instance itself.
    const std::string e = Run(c.name, c.args, c.self ? Plain(0) : Box(0));
    EXPECT_TRUE(PhysicsBuiltinSays(e, c.text)) << c.name << ": " << e;
  }
  // A point on a shape that takes none.
  Run("physics_fixture_set_circle_shape", {RValue(double(fixture)), RValue(4.0)});
  EXPECT_TRUE(PhysicsBuiltinSays(
      Run("physics_fixture_add_point", {RValue(double(fixture)), RValue(0.0), RValue(0.0)}),
      "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 "
      "points"));
}

// In a row's arguments, the result of an earlier call of the same row.
RValue PhysicsBuiltinEarlier(int call) {
  // Results are not known when the rows are written, so the result of call n is given as -2000 - n
  // and replaced just before use: call 0 is -2000, call 1 is -2001. Real arguments in the rows
  // have to stay out of that range.
  return RValue(-2000.0 - call);
}

TEST_F(PhysicsBuiltinTest, NoArgumentReachesALibraryAssertion) {
  Start(true);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RValue f = PhysicsBuiltinEarlier(0);  // every row's call 0 makes its fixture
  auto num = [](double v) { return RValue(v); };
  struct Call {
    const char* name;
    std::vector<RValue> args;
  };
  // A row is a small script run on the shared world. Its error is compared whole, so "" means that
  // the calls and act all went through.
  struct Row {
    const char* what;
    std::vector<Call> calls;  // run in order up to the first error
    const char* error;        // that error, "" when every call is accepted
    // After the calls, with their results: what no built-in reaches directly.
    std::function<void(const std::vector<double>&)> act = nullptr;
  };
  // Two rows hand this body straight to the damping setters, so it has to exist before the table
  // is built.
  CPhysicsObject* body = Box(0)->physicsObject;
  ASSERT_NE(body, nullptr);
  const Call make{"physics_fixture_create", {}};
  // The helpers put in f, which stands for the row's own fixture, so a row shows only the values
  // it is about.
  auto box = [&](double w, double h) {
    return Call{"physics_fixture_set_box_shape", {f, num(w), num(h)}};
  };
  auto circle = [&](double r) { return Call{"physics_fixture_set_circle_shape", {f, num(r)}}; };
  auto density = [&](double d) { return Call{"physics_fixture_set_density", {f, num(d)}}; };
  auto point = [&](double x, double y) {
    return Call{"physics_fixture_add_point", {f, num(x), num(y)}};
  };
  auto bind = [&](double target) { return Call{"physics_fixture_bind", {f, num(target)}}; };
  auto bindAt = [&](double target, double x, double y) {
    return Call{"physics_fixture_bind_ext", {f, num(target), num(x), num(y)}};
  };
  // The targets a and b and the two limits vary between rows; the anchor at 200, 200 and the other
  // settings stay the same.
  auto revolute = [&](double a, double b, double lower, double upper) {
    return Call{"physics_joint_revolute_create",
                {num(a), num(b), num(200), num(200), num(lower), num(upper), num(1), num(0), num(0),
                 num(0), num(0)}};
  };
  // j1 and j2 are the positions of the joint calls within the row, not joint ids. Box2D builds a
  // gear on the second body of each joint and wants both dynamic. A joint from the box to the
  // static 100003 is therefore refused, while joints with 100003 first and a box second are
  // accepted.
  auto gear = [&](int j1, int j2) {
    return Call{
        "physics_joint_gear_create",
        {num(-1), num(100002), PhysicsBuiltinEarlier(j1), PhysicsBuiltinEarlier(j2), num(1)}};
  };
  const Call poly{"physics_fixture_set_polygon_shape", {f}};
  // No density is set, so the binding gives 100003 a static body. The next row makes its joints
  // from 100003 without binding again, so the order of these two rows matters.
  const Call staticBox[] = {make, box(8, 8), bind(100003)};  // 100003 becomes static
  // The texts are the asserted conditions as written, each with a space at the end, and the
  // comparison is exact, so spelling and space both count.
  const char* const polygon = "3 <= count && count <= b2_maxPolygonVertices && area > b2_epsilon ";
  const char* const link = "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop ";
  const double startSpeed = game_.World()->updateSpeed;
  // The rows run in order on one world and one set of instances, and bodies made by an earlier row
  // stay: the first gives 100004 the body that later rows add to. A refused row must leave nothing
  // half made, since the rows after it and the closing ticks build on the same state.
  const Row rows[] = {
      // Shapes and binding: 100004 gets a dynamic body from the first row.
      {"box of negative width", {make, box(-10, 10), density(1), bind(100004)}, ""},
      {"box of no width", {make, box(0, 10), density(1), bind(100004)}, "area > b2_epsilon "},
      {"box too small for an area", {make, box(1e-3, 1e-3), bind(100004)}, "area > b2_epsilon "},
      {"box far away collapses",
       {make, box(1, 1), density(1), bindAt(100004, 1e9, 0)},
       "area > b2_epsilon "},
      {"a refused place leaves the definition's shape",
       {make, box(1, 1), density(1)},
       "",
       [&](const std::vector<double>& made) {
         // At 1e9 pixels a float can no longer tell the corners of so small a box apart; they fall
         // together and the area is 0. The second bind is the point of the row: it succeeds only
         // if the refused one left the definition's own corners as they were.
         const RValue id(made[0]);
         EXPECT_EQ(Run("physics_fixture_bind_ext", {id, num(100002), num(1e9), num(0)}),
                   "area > b2_epsilon ");
         double index = -1;
         EXPECT_EQ(Run("physics_fixture_bind", {id, num(100002)}, Box(0), &index), "");
         EXPECT_EQ(index, 1);  // after the object's own fixture
       }},
      {"circle of no radius", {make, circle(0)}, "m_radius > 0.0f "},
      {"circle of negative radius", {make, circle(-4)}, "m_radius > 0.0f "},
      {"circle of NaN radius", {make, circle(nan)}, "b2IsValid(value) "},
      {"circle too large in metres", {make, circle(1e30)}, "b2IsValid(value) "},
      {"edge of no length",
       {make, Call{"physics_fixture_set_edge_shape", {f, num(5), num(5), num(5), num(5)}}},
       link},
      {"polygon of collinear points",
       {make, poly, point(0, 0), point(10, 0), point(20, 0), bind(100004)},
       polygon},
      {"polygon of repeated points",
       {make, poly, point(0, 0), point(0, 0), point(0.001, 0), bind(100004)},
       polygon},
      {"polygon of NaN point", {make, poly, point(nan, 0)}, "b2IsValid(value) "},
      {"chain of one point",
       {make, Call{"physics_fixture_set_chain_shape", {f, num(0)}}, point(0, 0), bind(100004)},
       "count >= 2 "},
      {"loop of two points",
       {make, Call{"physics_fixture_set_chain_shape", {f, num(1)}}, point(0, 0), point(10, 0),
        bind(100004)},
       "count >= 3 "},
      {"chain of coinciding points",
       {make, Call{"physics_fixture_set_chain_shape", {f, num(0)}}, point(0, 0), point(0.01, 0),
        point(10, 0), bind(100004)},
       link},
      {"negative density", {make, box(4, 4), density(-1), bind(100004)}, "def->density >= 0.0f "},
      {"NaN friction",
       {make, box(4, 4), Call{"physics_fixture_set_friction", {f, num(nan)}}, bind(100004)},
       "b2IsValid(value) "},
      {"negative damping",
       {make, box(4, 4), Call{"physics_fixture_set_linear_damping", {f, num(-1)}}, bind(100005)},
       "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f "},
      {"small shape far from its body's centre",
       {make, circle(1), density(1), bindAt(100005, 1e5, 0)},
       "m_I > 0.0f "},
      {"removing what keeps the inertia",
       {make, circle(1), density(1), bindAt(100004, 1e5, 0),
        Call{"physics_remove_fixture", {num(100004), num(0)}}},
       "m_I > 0.0f "},
      // The world.
      {"world scale 0",
       {make, Call{"physics_world_create", {num(0)}}},
       "b2IsValid(scale) && scale > 0.0f "},
      {"world scale NaN",
       {make, Call{"physics_world_create", {num(nan)}}},
       "b2IsValid(scale) && scale > 0.0f "},
      {"negative iterations",
       {make, Call{"physics_world_update_iterations", {num(-1)}}},
       "iterations >= 0 "},
      // Each frame takes update speed / frame rate steps of that many iterations.
      {"iterations past the most",
       {make, Call{"physics_world_update_iterations", {num(2e9)}}},
       "iterations <= 1000 "},
      {"update speed past the most",
       {make, Call{"physics_world_update_speed", {num(2e9)}}},
       "speed <= 10000 "},
      {"the most update speed and iterations",
       {make, Call{"physics_world_update_speed", {num(10000)}},
        Call{"physics_world_update_iterations", {num(1000)}}},
       "",
       [&](const std::vector<double>&) {
         CPhysicsWorld* w = game_.World();
         EXPECT_EQ(w->updateSpeed, 10000);
         EXPECT_EQ(w->iterations, 1000);
         // One frame at both limits shows that the largest accepted values still let a frame
         // finish.
         game_.Tick(1);
         // Both values go back at once, because the checks after the loop expect the starting
         // speed and 10 iterations.
         EXPECT_EQ(Run("physics_world_update_speed", {num(startSpeed)}), "");
         EXPECT_EQ(Run("physics_world_update_iterations", {num(10)}), "");
       }},
      {"NaN gravity",
       {make, Call{"physics_world_gravity", {num(nan), num(1)}}},
       "b2IsValid(value) "},
      // Bodies.
      {"infinite force",
       {make, Call{"physics_apply_force", {num(0), num(0), num(inf), num(0)}}},
       "b2IsValid(value) "},
      {"NaN impulse",
       {make, Call{"physics_apply_impulse", {num(0), num(0), num(0), num(nan)}}},
       "b2IsValid(value) "},
      {"NaN torque", {make, Call{"physics_apply_torque", {num(nan)}}}, "b2IsValid(value) "},
      {"inertia below the centre's share",
       {make, Call{"physics_mass_properties", {num(1), num(100), num(0), num(1)}}},
       "m_I > 0.0f "},
      {"negative body density",
       {make, Call{"physics_set_density", {num(0), num(-2)}}},
       "b2IsValid(density) && density >= 0.0f "},
      {"NaN body friction",
       {make, Call{"physics_set_friction", {num(0), num(nan)}}},
       "b2IsValid(value) "},
      {"NaN overlap place",
       {make, Call{"physics_test_overlap", {num(nan), num(0), num(0), num(-1)}}},
       "b2IsValid(value) "},
      // Joints.
      {"reversed revolute limits", {make, revolute(-1, 100002, 10, -10)}, "lower <= upper "},
      {"reversed prismatic limits",
       {make, Call{"physics_joint_prismatic_create",
                   {num(-1), num(100002), num(0), num(0), num(1), num(0), num(10), num(-10), num(1),
                    num(0), num(0), num(0), num(0)}}},
       "lower <= upper "},
      {"distance joint to itself",
       {make, Call{"physics_joint_distance_create",
                   {num(-1), num(-1), num(0), num(0), num(1), num(1), num(0)}}},
       "def->bodyA != def->bodyB "},
      {"anchor too far in metres",
       {make, Call{"physics_joint_distance_create",
                   {num(-1), num(100002), num(1e30), num(0), num(1), num(1), num(0)}}},
       "b2IsValid(value) "},
      {"negative friction force",
       {make, Call{"physics_joint_friction_create",
                   {num(-1), num(100002), num(0), num(0), num(-1), num(0), num(0)}}},
       "b2IsValid(force) && force >= 0.0f "},
      {"pulley ratio 0",
       {make, Call{"physics_joint_pulley_create",
                   {num(-1), num(100002), num(0), num(0), num(10), num(0), num(0), num(0), num(0),
                    num(0), num(0), num(0)}}},
       "ratio > b2_epsilon "},
      {"gear on a static body",
       {staticBox[0], staticBox[1], staticBox[2], revolute(-1, 100003, -10, 10),
        revolute(-1, 100002, -10, 10), gear(3, 4)},
       "m_bodyA->m_type == b2_dynamicBody "},
      {"gear on dynamic bodies",
       {make, revolute(100003, -1, -10, 10), revolute(100003, 100002, -10, 10), gear(1, 2)},
       ""},
      {"NaN joint value",
       {make, revolute(-1, 100002, -10, 10),
        Call{"physics_joint_set_value", {PhysicsBuiltinEarlier(1), num(7), num(nan)}}},
       "b2IsValid(value) "},
      // The variables' setters refuse what the body's definition would.
      {"negative linear damping",
       {make},
       "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ",
       [&](const std::vector<double>&) { g_InstancePhysicsHooks.setLinearDamping(body, -1); }},
      {"NaN angular damping",
       {make},
       "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f ",
       [&](const std::vector<double>&) {
         // The setter is called directly with the body. What it raises is caught around act and
         // compared like the error of a call.
         g_InstancePhysicsHooks.setAngularDamping(body, float(nan));
       }},
      // A body gone with a world that was not the room's keeps its object, without fixtures.
      {"fixtures of a body gone with its world",
       {make, circle(4), density(1)},
       "",
       [&](const std::vector<double>& made) {
         CInstance* plain = Plain(2);
         // An object that 100005 may already have is set aside, so that the binding below makes a
         // new one in the other world.
         CPhysicsObject* kept = plain->physicsObject;
         plain->physicsObject = nullptr;
         // A second world beside the room's own. Deleting it takes the body along but leaves the
         // instance's object with a null body, the state in which the three calls below are tried.
         auto* other = new CPhysicsWorld(0.1f, 60);
         other->BindFixture(PhysicsFixture_Find(int32_t(made[0])), plain, 0, 0, false);
         delete other;
         ASSERT_NE(plain->physicsObject, nullptr);
         EXPECT_EQ(plain->physicsObject->body, nullptr);
         // With the fixtures gone there is nothing to read, change or remove, and each of these
         // calls has to come through without an error and without following the null body.
         EXPECT_EQ(Run("physics_get_density", {num(0)}, plain), "");
         EXPECT_EQ(Run("physics_set_density", {num(0), num(2)}, plain), "");
         EXPECT_EQ(Run("physics_remove_fixture", {num(100005), num(0)}, plain), "");
         // The leftover object is released before the old pointer returns. The other way round it
         // would be lost, and the object set aside would be released in its place.
         Physics_ReleaseInstanceBody(plain);
         plain->physicsObject = kept;
       }},
      // Particles.
      {"NaN particle",
       {make, Call{"physics_particle_create",
                   {num(0), num(nan), num(0), num(0), num(0), num(0), num(1), num(0)}}},
       "b2IsValid(value) "},
      {"deleting in a two-point polygon",
       {make},
       "count >= 3 && count <= b2_maxPolygonVertices ",
       [&](const std::vector<double>&) {
         // Two points as x, y pairs, one fewer than a polygon needs. The world is called directly
         // so that the count of 2 reaches its own check.
         const float points[] = {0, 0, 10, 10};
         game_.World()->DeleteParticlesInPolygon(points, 2);
       }},
      {"weld spring too stiff",
       {make, Call{"physics_joint_weld_create",
                   {num(-1), num(100002), num(0), num(0), num(0), num(1e18), num(1), num(0)}}},
       "b2IsValid(stiffness) && b2IsValid(damping) "},
      {"wheel spring made too stiff",
       {make,
        Call{"physics_joint_wheel_create",
             {num(-1), num(100002), num(0), num(0), num(0), num(1), num(0), num(0), num(0), num(4),
              num(0.5), num(0)}},
        Call{"physics_joint_set_value", {PhysicsBuiltinEarlier(1), num(18), num(1e18)}}},
       "b2IsValid(stiffness) && b2IsValid(damping) "},
      {"particle of NaN alpha",
       {make, Call{"physics_particle_create",
                   {num(0), num(20), num(20), num(0), num(0), num(255), num(nan), num(0)}}},
       ""},
      {"NaN particle density",
       {make, Call{"physics_particle_set_density", {num(nan)}}},
       "b2IsValid(value) "},
      {"negative friction joint torque",
       {make,
        Call{"physics_joint_friction_create",
             {num(-1), num(100002), num(0), num(0), num(1), num(1), num(0)}},
        Call{"physics_joint_set_value", {PhysicsBuiltinEarlier(1), num(23), num(-1)}}},
       "b2IsValid(torque) && torque >= 0.0f "},
  };
  CPhysicsWorld* world = game_.World();
  ASSERT_NE(world, nullptr);
  const float scale = world->scale;
  for (const Row& row : rows) {
    // Results are counted from 0 in each row, so a placeholder reaches back only within its own
    // row.
    std::vector<double> results;
    std::string error;
    for (const Call& c : row.calls) {
      std::vector<RValue> args = c.args;
      for (RValue& a : args) {
        const double v = kvtest::Num(a);
        // Only results already there are put in: after three calls -2000, -2001 and -2002 are
        // replaced, and -2003 would be passed on as it is. A NaN fails the first comparison and
        // goes through unchanged, as the NaN rows need.
        if (v <= -2000.0 && v > -2000.0 - double(results.size()))
          a = RValue(results[size_t(-2000.0 - v)]);
      }
      double out = 0;
      error = Run(c.name, args, Box(0), &out);
      results.push_back(out);
      // Each call overwrites error, so the loop has to stop at the first one; a later accepted
      // call would wipe it out.
      if (!error.empty()) break;
    }
    // act runs only when the calls were all accepted, so results has an entry for each of them. An
    // error raised inside it becomes the row's error, which is how the damping rows and the
    // two-point polygon get theirs.
    if (error.empty() && row.act) {
      try {
        row.act(results);
      } catch (const VMError& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(error, row.error) << row.what;
  }
  // Nothing refused changed the world, and it goes on stepping with finite places.
  EXPECT_EQ(world->scale, scale);
  // A refused value must not have been stored before its check raised; 2e9 or -1 would show here.
  EXPECT_EQ(world->iterations, 10);
  EXPECT_EQ(world->updateSpeed, startSpeed);
  // A NaN or an infinity that had slipped into a body would spread to its position in these frames
  // and show in x or y.
  game_.Tick(30);
  for (CInstance* i : game_.Of(0)) EXPECT_TRUE(std::isfinite(i->x) && std::isfinite(i->y));
  for (CInstance* i : game_.Of(1)) EXPECT_TRUE(std::isfinite(i->x) && std::isfinite(i->y));
}

TEST_F(PhysicsBuiltinTest, WithoutAWorldTheWorldErrorsAreRaisedAndResultsStayPreset) {
  Start(false);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* text;
    double result;  // -99: left as the caller prepared it
  };
  // The results tell in which order a built-in works. Those with -1 write it before they look for
  // the world, so it is there even though an error follows; those with -99 leave the result alone.
  // Some messages carry another name than the built-in's, such as physics_particle_data() for
  // physics_particle_get_data, and are matched as raised.
  const Case cases[] = {
      {"physics_world_draw_debug", {RValue(1.0)}, kPhysicsBuiltinNoWorld, -99},
      {"physics_world_gravity", {RValue(0.0), RValue(1.0)}, kPhysicsBuiltinNoWorld, -99},
      {"physics_remove_fixture",
       {RValue(-1.0), RValue(0.0)},
       "Cannot bind a fixture if no physics world exists for the current room",
       -1},
      {"physics_pause_enable",
       {RValue(1.0)},
       "physics_pause_enable() The current room does not have",
       -99},
      {"physics_particle_count", {}, "physics_particle_count() The current room", -1},
      {"physics_particle_create",
       {RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0), RValue(1.0),
        RValue(0.0)},
       "physics_particle_create() The current room",
       -1},
      {"physics_particle_get_data", {RValue(0.0), RValue(0.0)}, "physics_particle_data() ", -1},
      {"physics_particle_draw",
       {RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0)},
       "physics_particles_draw() ",
       -99},
      {"physics_particle_set_flags",
       {RValue(0.0), RValue(0.0)},
       "physics_particle_set_flags() The current room does not have a physics world "
       "representation",
       -99},
      {"physics_particle_group_get_ang_vel",
       {RValue(0.0)},
       "physics_particle_group_get_ang_vel() ",
       -1},
      {"physics_particle_get_max_count", {}, "physics_particle_max_count() ", -1},
      {"physics_joint_delete", {RValue(0.0)}, kPhysicsBuiltinNoWorld, -99},
  };
  for (const Case& c : cases) {
    double out = 0;
    const std::string e = Run(c.name, c.args, Box(0), &out);
    EXPECT_TRUE(PhysicsBuiltinSays(e, c.text)) << c.name << ": " << e;
    EXPECT_EQ(out, c.result) << c.name;
  }
  // With both bodies missing and no world, a joint reports the missing world.
  EXPECT_TRUE(PhysicsBuiltinSays(Run("physics_joint_weld_create",
                                     {RValue(-1.0), RValue(100004.0), RValue(0.0), RValue(0.0),
                                      RValue(0.0), RValue(0.0), RValue(0.0), RValue(0.0)},
                                     Plain(0)),
                                 kPhysicsBuiltinNoWorld));
  // No room at all.
  CInstance* self = Box(0);
  // The room is a global, so it is taken away for the one call and put back before the outcome is
  // checked; a failed check then leaves the game's room in place.
  CRoom* room = g_RunRoom;
  g_RunRoom = nullptr;
  const std::string e = Run("physics_world_gravity", {RValue(0.0), RValue(1.0)}, self);
  g_RunRoom = room;
  EXPECT_TRUE(PhysicsBuiltinSays(e, "No room is available to create a physics world for")) << e;
  // Creating the world makes the particle rows work.
  EXPECT_EQ(Run("physics_world_create", {RValue(0.2)}), "");
  // The new world is empty, so the answer is 0 and no longer the preset -1 that came with the
  // error in the table above.
  double count = 0;
  EXPECT_EQ(Run("physics_particle_count", {}, Box(0), &count), "");
  EXPECT_EQ(count, 0);
  // The scale is the 0.2 given to physics_world_create, which shows that the world made is the
  // current room's.
  EXPECT_FLOAT_EQ(Physics_RoomWorld()->scale, 0.2f);
}

TEST_F(PhysicsBuiltinTest, BindingCoversEveryInstanceOfTheTarget) {
  Start(true);
  const double fixture = kvtest::Num(kvtest::CallBuiltin("physics_fixture_create", {}));
  Run("physics_fixture_set_circle_shape", {RValue(fixture), RValue(4.0)});
  double out = 0;
  // No instance named: -1, nothing raised.
  EXPECT_EQ(Run("physics_fixture_bind", {RValue(fixture), RValue(100999.0)}, Box(0), &out), "");
  EXPECT_EQ(out, -1);
  // Nor is the global object, which the global target names: it is no instance to bind,
  // test or take a fixture from.
  EXPECT_EQ(Run("physics_fixture_bind", {RValue(fixture), RValue(-5.0)}, Box(0), &out), "");
  EXPECT_EQ(out, -1);
  out = -7;
  EXPECT_EQ(Run("physics_test_overlap", {RValue(100.0), RValue(100.0), RValue(0.0), RValue(-5.0)},
                Box(0), &out),
            "");
  // A target that names no instance answers 0 here, the same as no overlap, and not the -1 that
  // binding gives.
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Run("physics_remove_fixture", {RValue(-5.0), RValue(0.0)}, Box(0), &out), "");
  EXPECT_EQ(Run("physics_fixture_bind", {RValue(fixture), RValue(1.0)}, Box(0), &out), "");
  EXPECT_EQ(out, 0);  // the last instance's first fixture
  // The target 1 is an object index, so all three of its instances got a body, not only the one
  // whose fixture index came back.
  for (int i = 0; i < 3; ++i) ASSERT_NE(Plain(i)->physicsObject, nullptr) << i;
  EXPECT_EQ(Run("physics_fixture_bind_ext",
                {RValue(fixture), RValue(100005.0), RValue(2.0), RValue(0.0)}, Box(0), &out),
            "");
  // 100005 has fixture 0 from the object-wide bind, so this one is its second, at index 1.
  EXPECT_EQ(out, 1);
  // Removing a fixture answers for the last instance handled.
  EXPECT_EQ(Run("physics_remove_fixture", {RValue(100005.0), RValue(1.0)}, Box(0), &out), "");
  // 1 means removed and 0 means nothing stood at that index: the repeated call finds only fixture
  // 0 left.
  EXPECT_EQ(out, 1);
  EXPECT_EQ(Run("physics_remove_fixture", {RValue(100005.0), RValue(1.0)}, Box(0), &out), "");
  EXPECT_EQ(out, 0);
  // A bound instance can now be joined; object 1 names its first instance.
  EXPECT_EQ(Run("physics_joint_distance_create",
                {RValue(-1.0), RValue(1.0), RValue(100.0), RValue(100.0), RValue(100.0),
                 RValue(300.0), RValue(0.0)},
                Box(0), &out),
            "");
  // The result is the new joint's id, and 0 is a valid one.
  EXPECT_GE(out, 0);
}

TEST_F(PhysicsBuiltinTest, OverlapWithMinusOneTestsSelf) {
  Start(true);
  double out = -5;
  EXPECT_EQ(Run("physics_test_overlap", {RValue(100.0), RValue(100.0), RValue(0.0), RValue(-1.0)},
                Box(0), &out),
            "");
  // The place given is what counts, not where self stands. For 100002, which is at 300, 100, the
  // place 100, 100 misses and 300, 100 hits, though self does not move between the two calls
  // below.
  EXPECT_EQ(out, 1);
  // The other box, far from the place tested, does not overlap.
  EXPECT_EQ(Run("physics_test_overlap",
                {RValue(100.0), RValue(100.0), RValue(0.0), RValue(100002.0)}, Box(0), &out),
            "");
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Run("physics_test_overlap",
                {RValue(300.0), RValue(100.0), RValue(0.0), RValue(100002.0)}, Box(0), &out),
            "");
  EXPECT_EQ(out, 1);
}

TEST_F(PhysicsBuiltinTest, ParticleRowsWorkInScriptUnits) {
  Start(true);
  double out = 0;
  Run("physics_particle_set_radius", {RValue(2.0)});
  Run("physics_particle_get_radius", {}, Box(0), &out);
  // Set and read in pixels; the scaling is done in single precision, so the value comes back
  // within a tolerance and not exactly.
  EXPECT_NEAR(out, 2.0, 1e-5);
  Run("physics_particle_create",
      {RValue(0.0), RValue(50.0), RValue(60.0), RValue(0.0), RValue(0.0), RValue(255.0),
       RValue(1.0), RValue(3.0)},
      Box(0), &out);
  // Indices start at 0. This particle is made outside any group, which the last count of the test
  // relies on.
  EXPECT_EQ(out, 0);
  // A group takes three steps in this order: begin gives its place, angle and settings, box gives
  // its shape, and end answers the index of the group made.
  Run("physics_particle_group_begin",
      {RValue(0.0), RValue(0.0), RValue(200.0), RValue(200.0), RValue(30.0), RValue(0.0),
       RValue(0.0), RValue(0.0), RValue(0.0), RValue(1.0), RValue(1.0), RValue(4.0)});
  Run("physics_particle_group_box", {RValue(10.0), RValue(10.0), RValue(0.0)});
  Run("physics_particle_group_end", {}, Box(0), &out);
  EXPECT_EQ(out, 0);
  Run("physics_particle_group_get_angle", {RValue(0.0)}, Box(0), &out);
  // The angle given as 30 degrees reads back as -30, so a script cannot hand it on to another
  // group unchanged.
  EXPECT_NEAR(out, -30.0, 1e-4);
  Run("physics_particle_group_get_x", {RValue(0.0)}, Box(0), &out);
  EXPECT_NEAR(out, 200.0, 1e-3);
  Run("physics_particle_count", {}, Box(0), &out);
  const double count = out;
  // How many particles fill the box depends on their size, so the check asks only for more than
  // the single one.
  EXPECT_GT(count, 1);
  // Written data, and -1 all the same.
  const int32_t buffer = Buffer_Create(4096, 1, 1);
  EXPECT_EQ(Run("physics_particle_get_data", {RValue(double(buffer)), RValue(16.0)}, Box(0), &out),
            "");
  EXPECT_EQ(out, -1);
  RValue v;
  Buffer_Get(buffer)->Read(buffer_s32, &v);
  // The first value in the buffer is the 3 given as the last argument when the single particle was
  // made, so the data starts with particle 0.
  EXPECT_EQ(kvtest::Num(v), 3);
  Buffer_Free(buffer);
  // A frame steps the particles with the world: the single one falls.
  game_.Tick(10);
  Run("physics_particle_group_get_centre_y", {RValue(0.0)}, Box(0), &out);
  // The group started at 200 and y grows downwards, so a larger value means that it fell.
  EXPECT_GT(out, 200.0);
  Run("physics_particle_group_delete", {RValue(0.0)});
  Run("physics_particle_count", {}, Box(0), &out);
  // Deleting the group takes its particles away at once, with no tick in between, and leaves the
  // one made on its own.
  EXPECT_EQ(out, 1);
}

}  // namespace

// The collision and placement queries over small rooms of fake sprites: the cases the
// queries must get right, the tree forms against the walking forms on random rooms, the
// built-ins' argument order and lists, and the geometry tests.
#include "run/collision_queries.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "collision_fixture.h"
#include "core/value_convert.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "run/function_game.h"
#include "vm/function_registry.h"

namespace kvtest {
namespace {

// Gives the query tests one cast of objects whose indices serve as targets throughout. Boxes
// include their last pixel, so an 8 px crate at x 0 covers 0..7 and a 16 px wall at x 40 covers
// 40..55; the expected hits and misses hang on that.
class Queries : public CollisionTest {
 protected:
  // 0 solid wall (16 px), 1 crate (8 px), 2 big (24 px), 3 a child of crate, 4 with a
  // collision event against walls, 5 without a sprite.
  void SetUp() override {
    // The base goes first: it installs the fake sprite facts and hooks and empties the tree.
    CollisionTest::SetUp();
    // An object's index is its place in this list, so the order fixes what targets 0 to 5 mean
    // below. The solid list holds one entry, and objects past its end stay non-solid, so only the
    // wall is solid.
    MakeSpriteObjects({{"wall"},
                       {"crate"},
                       {"big"},
                       {"small crate", 1},
                       {"collider", -1, {{kEventCollision, 0}}},
                       {"marker"}},
                      {1, 0, 2, 0, 1, -1}, {true});
  }
  void TearDown() override {
    // Lists made through the built-ins are held globally, so they are freed here rather than left
    // for the next test.
    Ds_FreeAll();
    CollisionTest::TearDown();
  }
};

// The tree and the walk may find the same instances in a different order. A set drops order and
// repeats, so a comparison tells only which instances were found.
std::set<CInstance*> AsSet(const CollisionMatches& m) {
  return {m.begin(), m.end()};
}

// A solid self would block its own spot if it were not skipped, which the first case at x 0
// checks.
TEST_F(Queries, PlaceFreeSeesOnlySolidsOtherThanSelf) {
  CInstance* self = Make(0, 0, 0, 0);  // solid itself
  Make(1, 0, 40, 0);                   // a crate, not solid
  Make(0, 0, 80, 0);
  struct Case {
    float x, y;
    bool free;
  };
  // Self is 16 px wide. At 30 it covers 30..45 and meets only the crate at 40..47, which is not
  // solid. At 70 it covers 70..85 and meets the wall at 80..95; at 95 the two share the single
  // column 95, and at 96 they are clear.
  const Case cases[] = {{0, 0, true}, {30, 0, true}, {70, 0, false}, {95, 0, false}, {96, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(Command_PlaceFree(self, c.x, c.y), c.free) << c.x;
  // The query asks about other places, so position and box must read afterwards as if self had not
  // been moved.
  EXPECT_EQ(self->x, 0.0f);
  EXPECT_EQ(self->bbox_left, 0);
  EXPECT_EQ(self->bbox_right, 15);
}

// Target -3 stands for all instances, solid or not. Self is a crate too, so the first check at its
// own spot also shows that it does not count itself.
TEST_F(Queries, PlaceEmptyDefaultsToEveryOtherInstance) {
  CInstance* self = Make(1, 0, 0, 0);
  CInstance* crate = Make(1, 0, 40, 0);
  Make(2, 0, 100, 0);
  EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0, -3));
  // Self would cover 35..42 and meet the crate at 40..47; at 95 it covers 95..102 and meets the
  // big box that starts at 100.
  EXPECT_FALSE(Command_PlaceEmpty(self, 35, 0, -3));
  EXPECT_FALSE(Command_PlaceEmpty(self, 95, 0, -3));
  EXPECT_TRUE(Command_PlaceEmpty(self, 95, 0, 1));  // only crates count
  // An instance id is as good a target as an object index, and here it names the crate that the
  // same spot meets.
  EXPECT_FALSE(Command_PlaceEmpty(self, 35, 0, crate->id));
  EXPECT_TRUE(Command_PlaceEmpty(self, 35, 0, 4));  // an object without instances
}

// The same deactivated wall is put to each kind of query, since the tree search, the walk over a
// single id and the nearest search must each leave it out.
TEST_F(Queries, DeactivatedInstancesNeverMatch) {
  CInstance* self = Make(1, 0, 0, 0);
  CInstance* wall = Make(0, 0, 40, 0);
  Instance_SetDeactivated(wall, true);
  EXPECT_TRUE(Command_PlaceFree(self, 40, 0));
  EXPECT_TRUE(Command_PlaceEmpty(self, 40, 0, -3));
  EXPECT_TRUE(Command_PlaceEmpty(self, 40, 0, wall->id));  // walking form
  EXPECT_EQ(Collision_Rectangle(self, 30, 0, 60, 10, -3, false, false, nullptr), nullptr);
  EXPECT_EQ(Collision_Point(self, 45, 5, 0, false, false, nullptr), nullptr);
  EXPECT_EQ(Command_InstancePosition(45, 5, -3, nullptr), nullptr);
  // The wall at x 40 is closer to (45, 5) than self at the origin, so getting self back shows that
  // the wall was passed over.
  EXPECT_EQ(Collision_InstanceNearest(45, 5, -3, false), self);
}

// The last two arguments before the list are precise and notme. Self is the big box 0..23 and lies
// under each of these shapes.
TEST_F(Queries, NotmeSkipsSelf) {
  CInstance* self = Make(2, 0, 0, 0);
  CInstance* crate = Make(1, 0, 30, 0);
  // The line runs through self and on into the crate at 30..37. Cut short at x 10 it touches self
  // alone, so the answer then depends on notme.
  EXPECT_EQ(Collision_Line(self, 5, 5, 40, 5, -3, false, true, nullptr), crate);
  EXPECT_EQ(Collision_Line(self, 5, 5, 10, 5, -3, false, true, nullptr), nullptr);
  EXPECT_EQ(Collision_Line(self, 5, 5, 10, 5, -3, false, false, nullptr), self);
  // Notme holds even when the target names self by id, or by an object of which self is the only
  // instance.
  EXPECT_EQ(Collision_Point(self, 5, 5, self->id, false, true, nullptr), nullptr);
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 4, 4, 2, false, true, nullptr), nullptr);
}

TEST_F(Queries, InstancePlaceFindsWhatSelfWouldMeetAndRestoresSelf) {
  CInstance* self = Make(1, 0, 0, 0);
  CInstance* child = Make(3, 0, 50, 0);
  CInstance* wall = Make(0, 0, 100, 0);
  // Taken before the first query, so that the checks at the end compare against the box as it was
  // and not against worked-out numbers.
  const int32_t box[4] = {self->bbox_left, self->bbox_top, self->bbox_right, self->bbox_bottom};
  // At 45 self covers 45..52 and meets the child at 50..57. Target 1 is the parent object, and its
  // children count as matches.
  EXPECT_EQ(Command_InstancePlace(self, 45, 0, 1, nullptr), child);  // the parent names it
  EXPECT_EQ(Command_InstancePlace(self, 45, 0, 3, nullptr), child);
  EXPECT_EQ(Command_InstancePlace(self, 45, 0, 0, nullptr), nullptr);
  EXPECT_EQ(Command_InstancePlace(self, 95, 0, -3, nullptr), wall);
  EXPECT_EQ(Command_InstancePlace(self, 0, 0, -3, nullptr), nullptr);  // never self
  EXPECT_TRUE(Command_PlaceMeeting(self, wall->id, 95, 0));
  // -4 is the answer for no instance, and as a target it meets nothing, although the wall does
  // stand at that spot.
  EXPECT_FALSE(Command_PlaceMeeting(self, -4, 95, 0));
  EXPECT_EQ(self->x, 0.0f);
  EXPECT_EQ(self->bbox_left, box[0]);
  EXPECT_EQ(self->bbox_right, box[2]);
  EXPECT_EQ(self->bbox_bottom, box[3]);
  // Self is filed where it stands once the index catches up.
  RTree_FlushDirty();
  // Equal corners make the search box a single point. Only self's box 0..7 holds (3, 3), so a
  // count of 1 means self is filed there exactly once and was not left at one of the places tried.
  const int32_t at[2] = {3, 3};
  EXPECT_EQ(RTree_Get(false)->Search(
                at, at, [](CInstance*, void*) { return true; }, nullptr),
            1);
}

// A query may come upon an instance whose box is out of date while it is searching the tree. It
// must judge by the fresh box, yet leave the refiling for later, because the tree must not change
// under a running search.
TEST_F(Queries, ABoxGoneStaleBehindTheIndexIsSettledWithoutChangingTheTree) {
  CInstance* self = Make(1, 0, 200, 200);
  CInstance* wall = Make(0, 0, 0, 0);
  RTree_FlushDirty();
  // Moved without telling the index: the tree still files it at the origin.
  wall->x = 100;
  // Marks the box as out of date without putting the wall on the dirty list, which is the mismatch
  // this test needs.
  wall->instanceFlags |= kInstanceFlagBBoxDirty;
  // The tree still offers the wall for 0..10, but its box is worked out anew as 100..115 and no
  // longer touches the rectangle.
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 10, 10, -3, false, false, nullptr), nullptr);
  EXPECT_EQ(wall->bbox_left, 100);
  EXPECT_TRUE(RTreeDirtyList_Contains(wall));  // refiled by the next flush
  // This next query refiles the wall before it searches, which is why the wall is off the dirty
  // list afterwards.
  EXPECT_TRUE(Command_PlaceFree(self, 0, 0));
  EXPECT_FALSE(RTreeDirtyList_Contains(wall));
  // A point inside the new box 100..115: one hit shows that the tree now files the wall where it
  // stands.
  const int32_t at[2] = {105, 5};
  EXPECT_EQ(RTree_Get(false)->Search(
                at, at, [](CInstance*, void*) { return true; }, nullptr),
            1);
  // Self would cover 95..102 and meet the wall at its new place, found through the refiled entry.
  EXPECT_FALSE(Command_PlaceFree(self, 95, 0));
}

#ifndef NDEBUG
// Built only where assertions are, since with NDEBUG the assert is compiled out and the process
// would not die.
TEST_F(Queries, AQueryStartedInsideAnotherFailsAnAssertion) {
  CInstance* self = Make(1, 0, 0, 0);
  // Sprite 11 is the precise 16 px square. The wall covers 4..19 and self 0..7, so their boxes
  // overlap and the query goes on to the per-pixel hook.
  Instance_SetSpriteIndex(Make(0, 0, 4, 0), 11);  // precise: the per-pixel hook runs
  // The hook is a plain function pointer, and a lambda that captures cannot become one, so self
  // reaches it through a static.
  static CInstance* s_self;
  s_self = self;
  g_fakePreciseInstances = [](CInstance*, CInstance*) { return Command_PlaceFree(s_self, 0, 0); };
  EXPECT_DEATH(Command_InstancePlace(self, 0, 0, -3, nullptr), "inside another");
}
#endif

// A null self must raise a script error with a clear message rather than be read through.
TEST_F(Queries, SelfMustBeAnInstance) {
  Make(0, 0, 0, 0);
  // The unary plus turns each lambda into a plain function pointer. Without it each would have its
  // own type and the braced list could not be deduced.
  for (auto query :
       {+[] { Command_PlaceFree(nullptr, 0, 0); }, +[] { Command_PlaceEmpty(nullptr, 0, 0, -3); },
        +[] { Command_InstancePlace(nullptr, 0, 0, -3, nullptr); },
        +[] { Command_PlaceMeeting(nullptr, -3, 0, 0); }}) {
    // Caught by hand rather than with EXPECT_THROW, because the text of the message is checked as
    // well.
    try {
      query();
      ADD_FAILURE() << "no error";
    } catch (const VMError& e) {
      EXPECT_NE(std::strstr(e.what(), "current self is not an instance"), nullptr) << e.what();
    }
  }
}

TEST_F(Queries, NegativeTargetsOtherThanAllAreReported) {
  CInstance* self = Make(1, 0, 0, 0);
  // Overlaps both the rectangle and self's own spot, so the empty answers below come from the
  // target and not from a lack of neighbours.
  Make(2, 0, 4, 4);
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 30, 30, -7, false, false, nullptr), nullptr);
  EXPECT_NE(debug_.text.find("not sure if this should happen"), std::string::npos);
  // Cleared so that the second check cannot pass on the first message. The two texts differ in the
  // case of their first letter, and find is case-sensitive.
  debug_.text.clear();
  EXPECT_EQ(Command_InstancePlace(self, 0, 0, -7, nullptr), nullptr);
  EXPECT_NE(debug_.text.find("Not sure if this should happen"), std::string::npos);
}

// Self and the wall overlap at the origin, so with a room set these queries would report a
// meeting. Without one, the place tests say free and the searches find nothing.
TEST_F(Queries, NoRoomAnswersNone) {
  CInstance* self = Make(1, 0, 0, 0);
  Make(0, 0, 0, 0);
  g_RunRoom = nullptr;
  EXPECT_TRUE(Command_PlaceFree(self, 0, 0));
  EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0, -3));
  EXPECT_EQ(Command_InstancePlace(self, 0, 0, -3, nullptr), nullptr);
  EXPECT_EQ(Collision_Rectangle(self, 0, 0, 9, 9, -3, false, false, nullptr), nullptr);
  EXPECT_EQ(Collision_Point(self, 1, 1, -3, false, false, nullptr), nullptr);
  EXPECT_FALSE(Collision_PositionMeeting(1, 1, -3));
  // The pointer is global and outlives the test body, so it is put back before teardown.
  g_RunRoom = &room_;
}

TEST_F(Queries, PositionMeetingThroughTheTreeTruncatesThePoint) {
  CInstance* crate = Make(1, 0, 0, 0);  // box 0..7
  Make(1, 0, 20, 0);
  // The object target searches the tree with x truncated toward zero, to 0; the instance
  // id target walks and tests the point itself, left of the box.
  EXPECT_TRUE(Collision_PositionMeeting(-0.5f, 3, 1));
  EXPECT_FALSE(Collision_PositionMeeting(-0.5f, 3, crate->id));
  EXPECT_TRUE(Collision_PositionMeeting(7.5f, 3, 1));
  // 7.5 lies past the box's right value of 7, yet both forms count it as inside: the tree form
  // truncates it to 7, and the walking form takes the last pixel as reaching beyond 7.
  EXPECT_TRUE(Collision_PositionMeeting(7.5f, 3, crate->id));
  EXPECT_FALSE(Collision_PositionMeeting(8.0f, 3, 1));
  EXPECT_FALSE(Collision_PositionMeeting(3, 3, 2));  // an object without instances
}

// Distance is measured to the position of an instance. The flag at the end picks the furthest
// instead of the nearest, and on a tie the first one met in walking order wins, as a and c at
// distance 10 show.
TEST_F(Queries, NearestAndFurthest) {
  CInstance* a = Make(1, 0, 10, 0);
  CInstance* b = Make(2, 0, 30, 0);
  CInstance* c = Make(3, 0, -10, 0);  // as far as a, later in walking order
  EXPECT_EQ(Collision_InstanceNearest(0, 0, -3, false), a);
  EXPECT_EQ(Collision_InstanceNearest(0, 0, -3, true), b);
  EXPECT_EQ(Collision_InstanceNearest(0, 0, 1, false), a);  // crates and their children
  // From -20, c is 10 away and a is 30 away. C is of the child object, so this fails if target 1
  // leaves out children.
  EXPECT_EQ(Collision_InstanceNearest(-20, 0, 1, false), c);
  // An instance id is not accepted as a target here, unlike in the collision queries; the answer
  // is none even though that instance exists.
  EXPECT_EQ(Collision_InstanceNearest(0, 0, a->id, false), nullptr);
  EXPECT_EQ(Collision_InstanceNearest(0, 0, 5, false), nullptr);
}

// Distances run between the nearest edges of the boxes, not between positions. From self's right
// edge 7 to the other crate's left edge 20 is 13.
TEST_F(Queries, Distances) {
  CInstance* self = Make(1, 0, 0, 0);  // box 0..7
  Make(1, 0, 20, 0);                   // box 20..27: 13 apart
  Make(2, 0, 11, 14);                  // box 11..34 x 14..37: dx 4, dy 7
  EXPECT_FLOAT_EQ(Collision_DistanceToObject(self, 1, nullptr), 13.0f);
  EXPECT_FLOAT_EQ(Collision_DistanceToObject(self, 2, nullptr), std::sqrt(16.0f + 49.0f));
  // With nothing to measure against, the answer is the fixed value 1000000 instead of an error.
  EXPECT_FLOAT_EQ(Collision_DistanceToObject(self, -1, nullptr), 1000000.0f);
  EXPECT_FLOAT_EQ(Collision_DistanceToObject(self, 4, nullptr), 1000000.0f);
  // Boxes at the far ends of the positions, on either side: further apart than 32 bits.
  CInstance* far = Make(3, 0, 0, 0);
  Motion_SetPosition(self, -1e12f, -1e12f);
  Motion_SetPosition(far, 1e12f, 1e12f);
  EXPECT_FLOAT_EQ(Collision_DistanceToObject(self, 3, nullptr), 1000000.0f);  // as far as it goes
  // Back to the origin, as the point distances below assume the box 0..7.
  Motion_SetPosition(self, 0, 0);
  // A point inside the box is at distance 0. Outside, it is measured from the nearest corner or
  // edge: (-3, -4) from the corner (0, 0) gives 5.
  EXPECT_DOUBLE_EQ(Collision_DistanceToPoint(self, 3, 3), 0.0);
  EXPECT_DOUBLE_EQ(Collision_DistanceToPoint(self, 10, 11), 5.0);  // from (7, 7)
  EXPECT_DOUBLE_EQ(Collision_DistanceToPoint(self, -3, -4), 5.0);
}

// ---- Tree forms against walking forms on random rooms ---------------------------------

TEST_F(Queries, TreeFormsAnswerAsTheWalkingFormsDo) {
  // A fixed seed makes a failure repeatable on the same build. The distributions are not pinned
  // down by the standard, so another library may produce different rooms.
  std::mt19937 rng(1216);
  std::uniform_real_distribution<float> pos(-40.0f, 240.0f);
  // One die serves two odds: coin == 0 comes up one time in six, coin < 3 every second time.
  std::uniform_int_distribution<int> object(0, 5), coin(0, 5);
  // Precise sprites meet when their ids differ by a multiple of three or more.
  g_fakePreciseInstances = [](CInstance* a, CInstance* b) { return (a->id + b->id) % 3 != 0; };
  for (int scene = 0; scene < 12; ++scene) {
    std::vector<CInstance*> all;
    for (int n = 0; n < 60; ++n) {
      CInstance* i = Make(object(rng), 0, pos(rng), pos(rng));
      if (coin(rng) == 0) Instance_SetSpriteIndex(i, 11);  // precise
      if (coin(rng) == 0) Instance_SetDeactivated(i, true);
      // Deactivated instances are kept too, so one may later be moved, act as self or be named as
      // the target.
      all.push_back(i);
    }
    for (int q = 0; q < 40; ++q) {
      // Moves since the last query wait on the dirty list.
      Motion_SetPosition(all[rng() % all.size()], pos(rng), pos(rng));
      CInstance* self = all[rng() % all.size()];
      // Covers all instances, an object and a single id. The three take different paths, and the
      // id may belong to self or to a deactivated instance.
      const int32_t targets[] = {-3, object(rng), all[rng() % all.size()]->id};
      const int32_t target = targets[rng() % 3];
      const bool precise = coin(rng) < 3, notme = coin(rng) < 3;
      // The corners come in no order, so x1 may exceed x2 and the two forms must treat a reversed
      // rectangle alike.
      const float x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
      SCOPED_TRACE(testing::Message() << "scene " << scene << " query " << q << " target " << target
                                      << " at " << x1 << "," << y1 << " " << x2 << "," << y2);
      CollisionMatches tree, walk;
      Collision_Rectangle(self, x1, y1, x2, y2, target, precise, notme, &tree);
      Collision_RectangleWalk(self, x1, y1, x2, y2, target, precise, notme, &walk);
      EXPECT_EQ(AsSet(tree), AsSet(walk)) << "rectangle";
      // Without a list the query may stop at its first match. Which one that is depends on the
      // search order, so only found or not found is compared.
      EXPECT_EQ(
          Collision_Rectangle(self, x1, y1, x2, y2, target, precise, notme, nullptr) == nullptr,
          walk.empty());
      // Both lists are emptied before each query, or finds of the previous one would count towards
      // the next.
      tree.clear();
      walk.clear();
      Collision_Line(self, x1, y1, x2, y2, target, precise, notme, &tree);
      Collision_LineWalk(self, x1, y1, x2, y2, target, precise, notme, &walk);
      EXPECT_EQ(AsSet(tree), AsSet(walk)) << "line";
      // Rectangle and line were compared with a deactivated self as well; the placement queries
      // are compared for active ones only.
      if (self->instanceFlags & kInstanceFlagDeactivated) continue;
      tree.clear();
      walk.clear();
      Collision_InstancePlace(self, x1, y1, target, &tree);
      Collision_InstancePlaceWalk(self, x1, y1, target, &walk);
      EXPECT_EQ(AsSet(tree), AsSet(walk)) << "instance_place";
      EXPECT_EQ(Command_PlaceEmpty(self, x1, y1, target),
                Collision_PlaceEmptyWalk(self, x1, y1, target))
          << "place_empty";
      // There is no separate walking form of place_free here, so its answer is derived: list
      // everything self would meet, and the place is free if none of it is solid.
      walk.clear();
      Collision_InstancePlaceWalk(self, x1, y1, -3, &walk);
      const bool solidMet = std::any_of(walk.begin(), walk.end(), [](CInstance* i) {
        return (i->instanceFlags & kInstanceFlagSolid) != 0;
      });
      EXPECT_EQ(Command_PlaceFree(self, x1, y1), !solidMet) << "place_free";
      // The tree form tests the truncated point; the walking form the point itself.
      const bool walks = RTree_PrepareTarget(target, nullptr) == 2;
      // The cast drops the fraction toward zero, so -0.5 becomes 0, as in the tree form. Handing
      // the walk the raw point would give false mismatches at the box edges.
      const float px = walks ? x1 : float(int32_t(x1)), py = walks ? y1 : float(int32_t(y1));
      EXPECT_EQ(Collision_PositionMeeting(x1, y1, target),
                Collision_InstancePosition(px, py, target, nullptr) != nullptr)
          << "position_meeting";
    }
    // Both lists must go, as about one instance in six is deactivated. The tree is rebuilt only
    // after that, so it holds no pointers to freed instances when the next scene begins.
    room_.FreeActiveInstances();
    room_.FreeDeactivatedInstances();
    RTree_Rebuild(1);
    CollisionTrackAllObjects = false;
  }
}

// ---- Built-ins -------------------------------------------------------------------------

class QueryBuiltins : public Queries {
 protected:
  // The function table and the provided groups are global. Both are cleared first, then the
  // collision group is provided, and Function_Game comes last, so that the table holds just this
  // family.
  void SetUp() override {
    Queries::SetUp();
    Code_Function_FreeAll();
    FunctionGame_ClearProvided();
    Collision_ProvideGameFunctions();
    Function_Game();
  }
  void TearDown() override {
    Code_Function_FreeAll();
    FunctionGame_ClearProvided();
    Queries::TearDown();
  }
  // Finds a built-in by its exact name and runs its routine directly, without a script. The
  // arguments are taken by value because the routine gets a pointer to them that it could write
  // through.
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
              CInstance* other = nullptr) {
    for (int i = 0; i < Code_Function_GetCount(); ++i) {
      BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
      if (std::strcmp(r->name, name) != 0) continue;
      RValue result;
      r->routine(result, self, other, int(args.size()), args.data());
      return result;
    }
    // Reached only when no record matched. The failure is recorded and an empty value returned, so
    // the test carries on.
    ADD_FAILURE() << name << " is not registered";
    return RValue();
  }
  // Ids are stored in the list as numbers, so they are read back as doubles and compared with ids
  // cast to double.
  std::vector<double> ListIds(int32_t list) {
    std::vector<double> out;
    CDS_List* l = DsList_Get(list);
    for (int32_t i = 0; i < l->Size(); ++i) out.push_back(l->GetAt(i)->val);
    return out;
  }
};

TEST_F(QueryBuiltins, OrderedListsGoByPositionNotByBox) {
  // Positions 0, 10, 20 along x; the big box of the first reaches nearest (40, 0).
  CInstance* big = Make(2, 0, 0, 0);
  CInstance* near = Make(1, 0, 20, 0);
  CInstance* mid = Make(1, 0, 10, 0);
  const int32_t list = DsList_Create();
  RValue n = Call("collision_rectangle_list", {0.0, 0.0, 100.0, 30.0, -3, 0, 0, list, 1});
  EXPECT_EQ(n.val, 3.0);
  // From the centre (50, 15): 20 is nearest, then 10, then 0.
  EXPECT_EQ(ListIds(list),
            (std::vector<double>{double(near->id), double(mid->id), double(big->id)}));
  // The same list serves every call, so it is emptied first and each check sees the finds of one
  // call only.
  DsList_Get(list)->Clear();
  // A line sorts from its start (0, 2), not from its middle: the positions 0, 10, 20 come out in
  // rising order, the reverse of the rectangle.
  n = Call("collision_line_list", {0.0, 2.0, 100.0, 2.0, -3, 0, 0, list, 1});
  EXPECT_EQ(n.val, 3.0);
  EXPECT_EQ(ListIds(list),
            (std::vector<double>{double(big->id), double(mid->id), double(near->id)}));
  DsList_Get(list)->Clear();
  // The point lies in the big box 0..23 and in mid at 10..17, but not in near at 20..27. The last
  // argument turns ordering on or off.
  n = Call("collision_point_list", {12.0, 2.0, -3, 0, 0, list, 0});
  EXPECT_EQ(n.val, 2.0);  // unordered: the room's order
  EXPECT_EQ(ListIds(list), (std::vector<double>{double(big->id), double(mid->id)}));
  DsList_Get(list)->Clear();
  n = Call("collision_point_list", {12.0, 2.0, -3, 0, 0, list, 1});
  EXPECT_EQ(ListIds(list), (std::vector<double>{double(mid->id), double(big->id)}));
  DsList_Get(list)->Clear();
  // Self at x 3 would cover 3..26 and meet both crates but not list itself. Ordered from the tried
  // place, mid is 7 away and near 17.
  n = Call("instance_place_list", {3.0, 0.0, -3, list, 1}, big);
  EXPECT_EQ(n.val, 2.0);
  EXPECT_EQ(ListIds(list), (std::vector<double>{double(mid->id), double(near->id)}));
  // The point does hit the crate at 20..27, so there is a match to store, and the list that does
  // not exist raises an error.
  EXPECT_THROW(Call("collision_point_list", {22.0, 2.0, 1, 0, 0, 9999, 0}), VMError);
}

// One row per call with its arguments in script order; a swapped pair would move the shape off the
// wall or onto it.
TEST_F(QueryBuiltins, ResultsAndArgumentOrder) {
  CInstance* self = Make(1, 0, 0, 0);
  CInstance* wall = Make(0, 0, 40, 0);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expected;
  };
  const double w = double(wall->id);
  // Hits and misses sit one pixel apart around the wall's left edge 40: a circle at 36 with radius
  // 5 reaches 41, one at 34 reaches 39. Self placed at 33 covers 33..40 and touches, at 32 it
  // stops at 39. -4 is the answer for nothing found.
  const Case cases[] = {
      {"collision_point", {45.0, 5.0, -3, 0, 0}, w},
      {"collision_point", {35.0, 5.0, -3, 0, 0}, -4},
      {"collision_rectangle", {30.0, 0.0, 41.0, 3.0, 0, 0, 0}, w},
      {"collision_circle", {36.0, 5.0, 5.0, -3, 0, 0}, w},
      {"collision_circle", {34.0, 5.0, 5.0, -3, 0, 0}, -4},
      {"collision_ellipse", {30.0, 0.0, 42.0, 10.0, -3, 0, 1}, w},
      {"collision_line", {0.0, 50.0, 60.0, 0.0, 0, 0, 0}, w},
      {"instance_position", {40.0, 15.0, -3}, w},
      {"instance_place", {33.0, 0.0, -3}, w},
      {"instance_place", {32.0, 0.0, -3}, -4},
      {"place_meeting", {33.0, 0.0, 0}, 1},
      {"place_empty", {33.0, 0.0}, 0},
      {"place_empty", {33.0, 0.0, 1}, 1},
      {"place_free", {33.0, 0.0}, 0},
      {"place_free", {20.0, 0.0}, 1},
      {"position_empty", {41.0, 1.0}, 0},
      {"position_empty", {39.0, 1.0}, 1},
      {"instance_nearest", {100.0, 0.0, -3}, w},
      {"instance_furthest", {100.0, 0.0, -3}, double(self->id)},
      {"distance_to_object", {0}, 33},
      {"distance_to_point", {10.0, 0.0}, 3},
  };
  for (const Case& c : cases) {
    // Some results are booleans and some are numbers; converting them to reals lets one table hold
    // both.
    RValue r = Call(c.name, c.args, self);
    EXPECT_EQ(RValue_ToReal(&r), c.expected) << c.name;
  }
  // Target -2 means other, here the wall under the point, and -1 means self, which stands
  // elsewhere. The kind is checked too, since the table above would not tell a boolean from a
  // number.
  RValue meeting = Call("position_meeting", {41.0, 1.0, -2}, self, wall);
  EXPECT_EQ(meeting.Kind(), uint32_t(KIND_BOOL));
  EXPECT_EQ(meeting.val, 1.0);
  meeting = Call("position_meeting", {41.0, 1.0, -1}, self, wall);
  EXPECT_EQ(meeting.val, 0.0);
}

TEST_F(QueryBuiltins, EveryQueryOfTheFamilyIsRegistered) {
  const char* const names[] = {"place_free",
                               "place_empty",
                               "place_meeting",
                               "distance_to_point",
                               "distance_to_object",
                               "collision_point",
                               "collision_point_list",
                               "collision_rectangle",
                               "collision_rectangle_list",
                               "collision_circle",
                               "collision_circle_list",
                               "collision_ellipse",
                               "collision_ellipse_list",
                               "collision_line",
                               "collision_line_list",
                               "instance_position",
                               "instance_position_list",
                               "instance_nearest",
                               "instance_furthest",
                               "instance_place",
                               "instance_place_list",
                               "position_empty",
                               "position_meeting",
                               "point_in_rectangle",
                               "point_in_triangle",
                               "point_in_circle",
                               "rectangle_in_rectangle",
                               "rectangle_in_triangle",
                               "rectangle_in_circle"};
  // The count catches a function that is registered but not listed, the loop below one that is
  // listed but not registered.
  EXPECT_EQ(Code_Function_GetCount(), int(std::size(names)));
  for (const char* name : names) {
    bool found = false;
    for (int i = 0; i < Code_Function_GetCount(); ++i)
      found |= std::strcmp(Code_Function_GetRecord(i)->name, name) == 0;
    EXPECT_TRUE(found) << name;
  }
  // The geometry built-ins take the point or the source rectangle first.
  EXPECT_EQ(Call("point_in_rectangle", {5.0, 5.0, 0.0, 0.0, 10.0, 10.0}).val, 1.0);
  EXPECT_EQ(Call("point_in_triangle", {1.0, 1.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0}).val, 1.0);
  EXPECT_EQ(Call("point_in_circle", {3.0, 4.0, 0.0, 0.0, 5.0}).val, 1.0);
  EXPECT_EQ(Call("rectangle_in_rectangle", {2.0, 2.0, 3.0, 3.0, 0.0, 0.0, 10.0, 10.0}).val, 1.0);
  // The first rectangle is the one judged: 1 if it lies wholly inside the second, 2 if they only
  // overlap. Swapping the two therefore turns 1 into 2.
  EXPECT_EQ(Call("rectangle_in_rectangle", {0.0, 0.0, 10.0, 10.0, 2.0, 2.0, 3.0, 3.0}).val, 2.0);
  EXPECT_EQ(Call("rectangle_in_triangle", {1.0, 1.0, 3.0, 3.0, 0.0, 0.0, 20.0, 0.0, 0.0, 20.0}).val,
            1.0);
  EXPECT_EQ(Call("rectangle_in_circle", {-1.0, -1.0, 1.0, 1.0, 0.0, 0.0, 2.0}).val, 1.0);
}

// ---- Geometry ----------------------------------------------------------------------------

TEST(Geometry, PointTests) {
  EXPECT_TRUE(Geometry_PointInRectangle(5, 5, 0, 0, 10, 10));
  EXPECT_TRUE(Geometry_PointInRectangle(10, 0, 0, 0, 10, 10));
  EXPECT_FALSE(Geometry_PointInRectangle(5, 5, 10, 10, 0, 0));  // corners not reordered
  EXPECT_TRUE(Geometry_PointInCircle(3, 4, 0, 0, 5));
  EXPECT_FALSE(Geometry_PointInCircle(3, 4.01f, 0, 0, 5));
  // Points on the two legs count, as (4, 0) does, but those on the slanted edge x + y = 10 do not:
  // (5, 5), (10, 0) and (0, 10) are all outside.
  struct Case {
    float px, py;
    bool inside;
  };
  // Triangle (0, 0), (10, 0), (0, 10).
  const Case cases[] = {{0, 0, true},   {2, 2, true},     {5, 5, false},  // on the far edge
                        {10, 0, false}, {0, 10, false},   {4, 0, true},
                        {-1, 1, false}, {1, -0.5f, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Geometry_PointInTriangle(c.px, c.py, 0, 0, 10, 0, 0, 10), c.inside)
        << c.px << "," << c.py;
  // The three corners lie on one line and the point is on it too, yet a triangle without area
  // holds nothing.
  EXPECT_FALSE(Geometry_PointInTriangle(1, 1, 0, 0, 5, 5, 10, 10));  // degenerate
}

TEST(Geometry, RectangleTests) {
  struct RR {
    double s[4], d[4];
    int32_t expected;
  };
  // The result is 0 for apart, 1 for the first inside the second, 2 for a partial overlap. Edges
  // belong to the rectangle, so starting at 10 still touches and starting at 11 does not. Unlike
  // the point test, reversed corners are put in order.
  const RR rr[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1},   {{2, 2, 3, 3}, {0, 0, 10, 10}, 1},
      {{10, 0, 20, 10}, {0, 0, 10, 10}, 2},  // sharing an edge
      {{-5, -5, 15, 15}, {0, 0, 10, 10}, 2}, {{-5, 4, 15, 6}, {0, 0, 10, 10}, 2},  // crossing
      {{11, 0, 20, 10}, {0, 0, 10, 10}, 0},  {{10, 10, 2, 2}, {0, 0, 10, 10}, 1},  // reordered
  };
  for (const RR& c : rr)
    EXPECT_EQ(Geometry_RectangleInRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2],
                                            c.d[3]),
              c.expected);
  struct RC {
    double s[4], cx, cy, r;
    int32_t expected;
  };
  // The first rectangle's corners are about 1.41 from the centre, within radius 2. In the third,
  // the nearest point is 6 away with radius 5. The last has no corner inside the circle and must
  // still count as overlapping.
  const RC rc[] = {{{-1, -1, 1, 1}, 0, 0, 2, 1},
                   {{0, 0, 10, 10}, 0, 0, 5, 2},
                   {{6, 0, 10, 10}, 0, 0, 5, 0},
                   {{-10, -10, 10, 10}, 0, 0, 1, 2}};  // circle inside the rectangle
  for (const RC& c : rc)
    EXPECT_EQ(Geometry_RectangleInCircle(c.s[0], c.s[1], c.s[2], c.s[3], c.cx, c.cy, c.r),
              c.expected);
  struct RT {
    float s[4];
    int32_t expected;
  };
  // Triangle (0, 0), (20, 0), (0, 20).
  const RT rt[] = {{{1, 1, 3, 3}, 1},     {{5, 5, 15, 15}, 2},
                   {{-5, -5, 25, 25}, 2},  // the rectangle holds the whole triangle
                   {{30, 30, 40, 40}, 0}, {{11, 11, 20, 20}, 0},  // beyond the slanted edge
                   {{-5, 5, -1, 8}, 0}};
  // Corners are inside while x + y stays below 20: (5, 5) is in and (15, 15) is out, giving 2. The
  // rectangle from (11, 11) lies within the triangle's bounding box but past the slanted edge, so
  // a test of bounds alone would wrongly report it.
  for (const RT& c : rt)
    EXPECT_EQ(Geometry_RectangleInTriangle(c.s[0], c.s[1], c.s[2], c.s[3], 0, 0, 20, 0, 0, 20),
              c.expected)
        << c.s[0] << "," << c.s[1];
}

}  // namespace
}  // namespace kvtest

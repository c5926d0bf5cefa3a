// The active and deactivated snapshots and the activation commands.
#include "run/instance_snapshots.h"

#include <algorithm>

#include "commands_fixture.h"

namespace kvtest {
namespace {

bool Off(const CInstance* i) {
  return i->instanceFlags & kInstanceFlagDeactivated;
}

std::vector<CInstance*> Items(const InstanceSnapshot& s) {
  return std::vector<CInstance*>(s.items, s.items + s.count);
}

// The step's end: the room moves instances between its lists.
void EndStep(CRoom* room) {
  room->UpdateActiveLists();
  Instance_ClearPendingList(kPendingActivationChanged);
}

TEST_F(CommandsTest, DeactivateAllReachesAnInstanceCreatedSinceTheLastBuild) {
  MakeObjects({{"a"}});
  CInstance* first = Make(0);
  EXPECT_EQ(Items(InstanceSnapshot_Active()), (std::vector<CInstance*>{first}));
  CInstance* second = Command_InstanceCreateDepth(0, 0, 0, 0, nullptr);
  CInstance* placed = Make(0);  // made by the room directly, as placed instances are
  Call("instance_deactivate_all", first, {0});
  EXPECT_TRUE(Off(first));
  EXPECT_TRUE(Off(second));
  EXPECT_TRUE(Off(placed));
}

TEST_F(CommandsTest, DeactivateAllNotMeThenActivateAll) {
  MakeObjects({{"a"}, {"b"}});
  CInstance* me = Make(0);
  CInstance* x = Make(1);
  CInstance* y = Make(1);
  Call("instance_deactivate_all", me, {1});
  EXPECT_FALSE(Off(me));
  EXPECT_TRUE(Off(x));
  EXPECT_TRUE(Off(y));
  // Still in the active list this step: the deactivated snapshot finds them there.
  EXPECT_EQ(Items(InstanceSnapshot_Deactivated()), (std::vector<CInstance*>{x, y}));
  EndStep(&room_);
  EXPECT_EQ(room_.deactivated.count, 2);
  EXPECT_EQ(Items(InstanceSnapshot_Deactivated()), (std::vector<CInstance*>{x, y}));
  Call("instance_activate_all", me, {});
  EXPECT_FALSE(Off(x));
  EXPECT_FALSE(Off(y));
  // Activated this step, not moved yet: the active snapshot takes them from the
  // deactivated list after the active ones.
  EXPECT_EQ(Items(InstanceSnapshot_Active()), (std::vector<CInstance*>{me, x, y}));
  EndStep(&room_);
  EXPECT_EQ(room_.active.count, 3);
  EXPECT_TRUE(InstanceSnapshot_Deactivated().count == 0);
}

TEST_F(CommandsTest, DeactivateObjectAndActivateObjectByTarget) {
  MakeObjects({{"parent"}, {"child", 0}, {"other"}});
  CInstance* p = Make(0);
  CInstance* c = Make(1);
  CInstance* o = Make(2);
  Call("instance_deactivate_object", o, {0});  // an object and its descendants
  EXPECT_TRUE(Off(p));
  EXPECT_TRUE(Off(c));
  EXPECT_FALSE(Off(o));
  EXPECT_EQ(Instance_PendingList(kPendingActivationChanged).count, 2);
  EndStep(&room_);
  Call("instance_activate_object", o, {1});
  EXPECT_FALSE(Off(c));
  EXPECT_TRUE(Off(p));
  Call("instance_activate_object", o, {double(p->id)});
  EXPECT_FALSE(Off(p));
  Call("instance_deactivate_object", o, {-1});
  EXPECT_TRUE(Off(o));
  Call("instance_activate_object", o, {-1});
  EXPECT_FALSE(Off(o));
  EndStep(&room_);
  // All: the room's active list.
  Call("instance_deactivate_object", o, {-3});
  EXPECT_TRUE(Off(p) && Off(c) && Off(o));
  Call("instance_activate_object", o, {-3});
  EXPECT_FALSE(Off(p) || Off(c) || Off(o));
}

TEST_F(CommandsTest, DestroyedInstancesLeaveTheSnapshots) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  CInstance* y = Make(0);
  EXPECT_EQ(InstanceSnapshot_Active().count, 2);
  Command_InstanceDestroy(y);
  EXPECT_EQ(Items(InstanceSnapshot_Active()), (std::vector<CInstance*>{x}));
  // Purged and freed: the snapshot never hands out the freed instance.
  room_.RemoveDestroyedInstances();
  EXPECT_EQ(Items(InstanceSnapshot_Active()), (std::vector<CInstance*>{x}));
}

TEST_F(CommandsTest, DeactivateRegionComparesBoxesWithTheRegion) {
  MakeObjects({{"a"}});
  // Region 100..200 x 100..200.
  struct Case {
    float x, y;
    bool inside;  // the region's inside flag
    bool deactivated;
  };
  const Case cases[] = {
      {150, 150, true, true},  {150, 150, false, false}, {300, 150, true, false},
      {300, 150, false, true}, {91, 150, true, true},    {90, 150, true, false},
      {150, 200, true, true},  {150, 201, true, false},
  };
  for (const Case& k : cases) {
    CInstance* i = MakeBox(0, k.x, k.y, 10, 10);
    Call("instance_deactivate_region", nullptr, {100, 100, 100, 100, k.inside ? 1 : 0, 0});
    EXPECT_EQ(Off(i), k.deactivated) << k.x << "," << k.y << " inside " << k.inside;
    Instance_SetDeactivated(i, false);
    Command_InstanceDestroy(i);
  }
}

TEST_F(CommandsTest, DeactivateRegionNotMeKeepsTheCaller) {
  MakeObjects({{"a"}});
  CInstance* me = MakeBox(0, 10, 10, 4, 4);
  CInstance* x = MakeBox(0, 12, 12, 4, 4);
  Call("instance_deactivate_region", me, {0, 0, 50, 50, 1, 1});
  EXPECT_FALSE(Off(me));
  EXPECT_TRUE(Off(x));
}

TEST_F(CommandsTest, ActivateRegionUsesTheBoxOrThePosition) {
  MakeObjects({{"a"}});
  CInstance* boxed = MakeBox(0, 95, 95, 10, 10);  // box 95..104 overlaps from outside
  CInstance* point = Make(0, 0, 95, 95);          // no sprite: its position counts
  CInstance* inPoint = Make(0, 0, 150, 150);
  Call("instance_deactivate_all", nullptr, {0});
  EndStep(&room_);
  Call("instance_activate_region", nullptr, {100, 100, 100, 100, 1});
  EXPECT_FALSE(Off(boxed));
  EXPECT_TRUE(Off(point));
  EXPECT_FALSE(Off(inPoint));
  Call("instance_activate_region", nullptr, {100, 100, 100, 100, 0});
  EXPECT_FALSE(Off(point));
}

}  // namespace
}  // namespace kvtest

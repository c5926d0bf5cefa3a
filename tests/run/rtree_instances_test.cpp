// The instance side of the spatial index: who is filed, the dirty batch, removal, the
// preparation of a query's target and the rebuilds.
#include "run/rtree.h"

#include "collision_fixture.h"
#include "run/instance_lists.h"

namespace kvtest {
namespace {

// Fixture of six objects whose tracking differs, so each test picks an object index to get an
// instance that is filed, checked for collisions or left alone.
class RTreeInstances : public CollisionTest {
 protected:
  // 0 plain, 1 solid, 2 and 3 meet in a collision event, 4 a child of 0, 5 without sprite.
  void SetUp() override {
    CollisionTest::SetUp();
    // Each entry is a name, then optionally a parent index and events. The second list holds the
    // sprite index per object, -1 for none, and the third the solid flags, where index 1 is the
    // wall.
    MakeSpriteObjects(
        {{"plain"}, {"wall"}, {"a", -1, {{kEventCollision, 3}}}, {"b"}, {"child", 0}, {"nosprite"}},
        {0, 0, 0, 0, 0, -1}, {false, true});
  }
};

TEST_F(RTreeInstances, OnlyTrackedInstancesAreFiled) {
  struct Case {
    int object;
    bool filed, checked;
  };
  // Object 3 has no event of its own but is the target of object 2's, so both are filed and
  // checked. The wall is filed for being solid, yet is not on the check list.
  const Case cases[] = {{0, false, false}, {1, true, false},  {2, true, true},
                        {3, true, true},   {4, false, false}, {5, false, false}};
  for (const Case& c : cases) {
    CInstance* i = Make(c.object, 0, 10, 10);
    EXPECT_EQ(InTree(i), c.filed) << "object " << c.object;
    // The mask yields the flag's own bit value, so it is turned into a bool before the comparison.
    EXPECT_EQ(bool(i->instanceFlags & kInstanceFlagIndexed), c.filed) << "object " << c.object;
    EXPECT_EQ(CollisionCheckList_Contains(i), c.checked) << "object " << c.object;
  }
}

TEST_F(RTreeInstances, MovesAreFiledInOneBatch) {
  CInstance* wall = Make(1, 0, 0, 0);
  CInstance* plain = Make(0, 0, 0, 0);
  Motion_SetPosition(plain, 50, 50);
  EXPECT_FALSE(RTreeDirtyList_Contains(plain));  // untracked: nothing queued
  Motion_SetPosition(wall, 100, 100);
  Motion_SetPosition(wall, 200, 200);
  EXPECT_TRUE(RTreeDirtyList_Contains(wall));
  // Two moves of the same wall leave one entry in the batch, not two.
  EXPECT_EQ(RTreeDirtyList_Count(), 1);
  // One point serves as both corners of the search. It lies in the wall's box only once that box
  // stands at 200, 200.
  const int32_t at[2] = {203, 203};
  auto count = [&] {
    return RTree_Get(false)->Search(
        at, at, [](CInstance*, void*) { return true; }, nullptr);
  };
  EXPECT_EQ(count(), 0);  // still filed at the origin
  RTree_FlushDirty();
  EXPECT_EQ(RTreeDirtyList_Count(), 0);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(wall->bbox_left, 200);
  // The flush replaces the old entry: the wall is there once, and the plain instance was never
  // filed.
  EXPECT_EQ(TreeEntries().size(), 1u);
}

TEST_F(RTreeInstances, ASkeletonIsFiledUnderItsPose) {
  CInstance* wall = Make(1, 0, 0, 0);
  // The pointer holds its own address: non-null, but no real skeleton. The hook below ignores its
  // instance and never follows it.
  static CSkeletonInstance* s_fake = reinterpret_cast<CSkeletonInstance*>(&s_fake);
  wall->skeleton = s_fake;
  static bool s_posed;
  // Set on every run, because the test leaves the static false at its end.
  s_posed = true;
  // The box is 500 to 520 on both axes wherever the instance stands; the result tells whether
  // there is a pose.
  g_BBoxHooks.skeletonBox = [](CInstance*, int32_t box[4]) {
    box[0] = box[1] = 500;
    box[2] = box[3] = 520;
    return s_posed;
  };
  auto filedAt = [](int32_t x, int32_t y) {
    const int32_t at[2] = {x, y};
    return RTree_Get(false)->Search(
        at, at, [](CInstance*, void*) { return true; }, nullptr);
  };
  Motion_SetPosition(wall, 40, 0);
  RTree_FlushDirty();
  EXPECT_EQ(filedAt(510, 510), 1);
  EXPECT_FALSE(wall->instanceFlags & kInstanceFlagBBoxDirty);
  s_posed = false;  // no pose: the sprite's box at the position
  Motion_SetPosition(wall, 60, 0);
  RTree_FlushDirty();
  EXPECT_EQ(filedAt(510, 510), 0);
  // With x at 60, the point 65, 5 falls in the sprite's box.
  EXPECT_EQ(filedAt(65, 5), 1);
  // The fake is taken off before teardown, so nothing there can meet it.
  wall->skeleton = nullptr;
}

TEST_F(RTreeInstances, FreeingTakesTheInstanceOutOfEverything) {
  CInstance* a = Make(2, 0, 0, 0);
  // The move queues the instance, so removal finds it in the tree, the batch and the check list at
  // once.
  Motion_SetPosition(a, 40, 40);
  ASSERT_TRUE(RTreeDirtyList_Contains(a));
  ASSERT_TRUE(CollisionCheckList_Contains(a));
  RTree_RemoveInstance(a);
  EXPECT_FALSE(InTree(a));
  EXPECT_FALSE(a->instanceFlags & kInstanceFlagIndexed);
  EXPECT_FALSE(RTreeDirtyList_Contains(a));
  EXPECT_FALSE(CollisionCheckList_Contains(a));
  EXPECT_EQ(RTreeDirtyList_Count(), 0);
}

TEST_F(RTreeInstances, RemovalFindsAnInstanceWhoseBoxChangedBehindTheIndex) {
  std::vector<CInstance*> walls;
  for (int n = 0; n < 30; ++n) walls.push_back(Make(1, 0, float(n * 20), 0));
  CInstance* moved = walls[12];
  // The box is changed without telling the index.
  moved->bbox_left = moved->bbox_right = 5000;
  // The wall was filed at x 240 but its box now says 5000, so a search by the current box alone
  // would miss the entry.
  RTree_RemoveInstance(moved);
  EXPECT_FALSE(InTree(moved));
  EXPECT_EQ(TreeEntries().size(), 29u);
}

TEST_F(RTreeInstances, PrepareTargetChoosesTheTreeOrTheWalk) {
  CInstance* p = Make(0, 0, 0, 0);
  CInstance* c = Make(4, 0, 30, 0);
  Make(1, 0, 60, 0);
  CObject* out = nullptr;
  // An instance id answers 2, the walk over instances, and leaves the object pointer null.
  EXPECT_EQ(RTree_PrepareTarget(p->id, &out), 2);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(RTree_PrepareTarget(77, &out), -1);  // no such object
  EXPECT_EQ(RTree_PrepareTarget(5, &out), -1);   // no instances
  // The object is still handed back when it exists but has no instances.
  EXPECT_EQ(out, Object_FindByIndex(5));
  EXPECT_FALSE(InTree(p));
  EXPECT_EQ(RTree_PrepareTarget(0, &out), 1);  // plain object: it and its child get filed
  EXPECT_TRUE(Object_FindByIndex(0)->flags & kObjectKeptIndexed);
  EXPECT_TRUE(Object_FindByIndex(4)->flags & kObjectKeptIndexed);
  EXPECT_TRUE(InTree(p));
  EXPECT_TRUE(InTree(c));
  EXPECT_EQ(RTree_PrepareTarget(0, &out), 1);
  // The three entries are the wall, the plain instance and its child.
  EXPECT_EQ(TreeEntries().size(), 3u);  // nothing filed twice
}

TEST_F(RTreeInstances, PrepareAllFilesEveryInstanceWithASprite) {
  CInstance* p = Make(0, 0, 0, 0);
  CInstance* n = Make(5, 0, 0, 0);
  CInstance* gone = Make(0, 0, 0, 0);
  Instance_SetDeactivated(gone, true);
  // This target stands for all instances, and the object pointer may be null.
  EXPECT_EQ(RTree_PrepareTarget(-3, nullptr), 1);
  EXPECT_TRUE(CollisionTrackAllObjects);
  EXPECT_TRUE(InTree(p));
  EXPECT_FALSE(InTree(n));
  EXPECT_FALSE(InTree(gone));
  // From now on every object is tracked: a new plain instance is filed at once.
  EXPECT_TRUE(InTree(Make(0, 0, 5, 5)));
}

TEST_F(RTreeInstances, RebuildRefilesTheRoomAndClearsQueries) {
  CInstance* wall = Make(1, 0, 0, 0);
  CInstance* p = Make(0, 0, 0, 0);
  CInstance* off = Make(1, 0, 0, 0);
  RTree_PrepareTarget(0, nullptr);
  Instance_SetDeactivated(off, true);
  room_.UpdateActiveLists();
  // Deactivation alone leaves the flag set, so the rebuild has something to clear.
  ASSERT_TRUE(off->instanceFlags & kInstanceFlagIndexed);
  RTree_Rebuild(0);
  RTree_FlushDirty();
  EXPECT_TRUE(InTree(wall));
  EXPECT_TRUE(InTree(p));  // the object is still kept
  EXPECT_FALSE(off->instanceFlags & kInstanceFlagIndexed);
  // With 1 the rebuild also drops the kept flags, so the plain instance is no longer filed while
  // the solid wall still is.
  RTree_Rebuild(1);
  RTree_FlushDirty();
  EXPECT_FALSE(Object_FindByIndex(0)->flags & kObjectKeptIndexed);
  EXPECT_TRUE(InTree(wall));
  EXPECT_FALSE(InTree(p));
}

TEST_F(RTreeInstances, ClearingAnotherRoomKeepsTheCurrentRoomsIndex) {
  CInstance* wall = Make(1, 0, 0, 0);
  ASSERT_TRUE(InTree(wall));
  {
    // The scope also ends the other room's life, so its destructor is covered as well as Clear.
    CRoom other;
    other.Clear();
  }
  EXPECT_EQ(g_RunRoom, &room_);
  EXPECT_TRUE(InTree(wall));
  // Resetting the current room itself empties the index and ends the tracking of all.
  RTree_PrepareTarget(-3, nullptr);
  ASSERT_TRUE(CollisionTrackAllObjects);
  room_.Reset();
  EXPECT_TRUE(TreeEntries().empty());
  EXPECT_FALSE(CollisionTrackAllObjects);
}

}  // namespace
}  // namespace kvtest

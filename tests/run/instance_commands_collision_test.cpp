// Instances made by the commands enter the spatial index at once: the queries and the
// collision stage find them in the same step.
#include "collision_fixture.h"
#include "run/collision_queries.h"
#include "run/instance_commands.h"
#include "run/instance_snapshots.h"

namespace kvtest {
namespace {

TEST_F(CollisionTest, CopyOfACollidingInstanceIsFoundAndCollides) {
  // 0 and 1 collide with each other; sprite 1 is a 16-pixel square.
  MakeSpriteObjects({{"a", -1, {{kEventCollision, 1}}}, {"b", -1, {{kEventCollision, 0}}}}, {1, 1});
  CInstance* a = Make(0, 0, 0, 0);
  CInstance* b = Make(1, 0, 8, 8);
  Collision_PerformEvents();
  // The copy carries the source's word, the tree flag among it; it must still be filed.
  b->instanceFlags |= kInstanceFlagIndexed;
  CInstance* copy = Command_InstanceCopy(b, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(InTree(copy));
  Command_InstanceDestroy(b);
  EXPECT_EQ(Command_InstancePlace(a, a->x, a->y, 1, nullptr), copy);
  EXPECT_TRUE(Command_PlaceMeeting(a, 1, a->x, a->y));
  log.clear();
  Collision_PerformEvents();
  int withCopy = 0;
  for (const Logged& l : log)
    if (l.type == kEventCollision && (l.self == copy->id || l.other == copy->id)) ++withCopy;
  EXPECT_EQ(withCopy, 2);
  InstanceSnapshot_Free();
}

}  // namespace
}  // namespace kvtest

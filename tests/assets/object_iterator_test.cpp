// The instance iterator over each kind of target.
#include <gtest/gtest.h>

#include <vector>

#include "asset_fixture.h"
#include "assets/instance_iterator.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"

namespace {

// The hooks installed in SetUp read these two lists by index, so a test queues an instance just by
// pushing its pointer here. Being global, the lists outlast a test and have to be emptied in
// TearDown.
std::vector<CInstance*> g_pending[2];

class IteratorTest : public kvtest::AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    gamedata::GameDataWriter w;
    gamedata::WriteObjects(w, {{.name = "parent"}, {.name = "child", .parent = 0}, {.name = "x"}});
    ASSERT_TRUE(LoadFile(w)) << Log();
    g_RunnerHooks.PendingInstances_Count = [](int l) { return int(g_pending[l].size()); };
    g_RunnerHooks.PendingInstances_Get = [](int l, int i) { return g_pending[l][size_t(i)]; };
  }
  void TearDown() override {
    g_pending[0].clear();
    g_pending[1].clear();
    g_RunnerHooks.PendingInstances_Count = nullptr;
    g_RunnerHooks.PendingInstances_Get = nullptr;
    // SetUp leaves this hook alone; a test that needs lookup by id installs it, and clearing it
    // here keeps that lookup out of the next test.
    g_RunnerHooks.InstanceIdMap_Find = nullptr;
    AssetTest::TearDown();
  }
  // Collects ids in visiting order and keeps repeats, so the expected vectors check order and
  // duplicates as well as membership.
  static std::vector<int> Walk(int target, CInstance* self, CInstance* other, bool deactivated) {
    CInstanceIterator it;
    it.Init(target, self, other, deactivated);
    std::vector<int> ids;
    while (CInstance* i = it.Current()) {
      ids.push_back(i->id);
      it.Advance();
      // Ends a walk that would not stop by itself: after the 21st id the loop breaks, and the
      // comparison fails instead of the test hanging.
      if (ids.size() > 20) break;
    }
    return ids;
  }
};

TEST_F(IteratorTest, EachKindOfTarget) {
  EXPECT_TRUE(Walk(-3, nullptr, nullptr, false).empty());  // no room
  CRoom room;
  g_RunRoom = &room;
  CInstance* p = room.CreateInstance(0, 0, 0, 0);
  CInstance* c = room.CreateInstance(0, 0, 1, 1);
  CInstance* x = room.CreateInstance(0, 0, 2, 2);
  EXPECT_EQ(Walk(-1, x, p, false), (std::vector<int>{x->id}));
  EXPECT_EQ(Walk(-2, x, p, false), (std::vector<int>{p->id}));
  EXPECT_EQ(Walk(-3, nullptr, nullptr, false), (std::vector<int>{p->id, c->id, x->id}));
  // Object 1 has parent 0, so target 0 yields p and c but not x, which is of object 2.
  EXPECT_EQ(Walk(0, nullptr, nullptr, false), (std::vector<int>{p->id, c->id}));
  EXPECT_EQ(Walk(1, nullptr, nullptr, false), (std::vector<int>{c->id}));
  EXPECT_TRUE(Walk(-4, x, x, false).empty());
  // Static storage lets the lambda below use the pointer without a capture.
  static CInstance* byId = c;
  g_RunnerHooks.InstanceIdMap_Find = [](int32_t id) { return id == byId->id ? byId : nullptr; };
  EXPECT_EQ(Walk(c->id, nullptr, nullptr, false), (std::vector<int>{c->id}));
  EXPECT_TRUE(Walk(c->id + 50, nullptr, nullptr, false).empty());

  // A deactivated child is found through the ancestor only when asked for.
  c->instanceFlags |= kInstanceDeactivated;
  room.UpdateActiveLists();
  EXPECT_EQ(Walk(0, nullptr, nullptr, false), (std::vector<int>{p->id}));
  EXPECT_EQ(Walk(0, nullptr, nullptr, true), (std::vector<int>{p->id, c->id}));
  // The room is a local, so the global must not point at it after the test returns.
  g_RunRoom = nullptr;
}

TEST_F(IteratorTest, PendingListsAreMatchedOnTheExactObject) {
  CRoom room;
  g_RunRoom = &room;
  CInstance* moved = room.CreateInstance(0, 0, 0, 0);
  moved->object_index = 2;  // changed to object 2 this step; its lists are settled later
  g_pending[0].push_back(moved);
  // The instance was created as object 0, so it is pending list 0 that makes it turn up for target
  // 2.
  EXPECT_EQ(Walk(2, nullptr, nullptr, false), (std::vector<int>{moved->id}));
  EXPECT_TRUE(Walk(7, nullptr, nullptr, false).empty());  // no such object
  g_pending[1].push_back(moved);
  // Now queued in both lists, it is visited once for each: the iterator does not drop repeats.
  EXPECT_EQ(Walk(2, nullptr, nullptr, false), (std::vector<int>{moved->id, moved->id}));
  g_RunRoom = nullptr;
}

}  // namespace

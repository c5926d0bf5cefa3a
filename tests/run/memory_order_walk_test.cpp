// The frame's walks of the depth order that may visit in memory order: over a shuffled
// room, frames with and without depth changes, paths and animation-end handlers end with
// every instance's fields, the events and the instance tree's marks exactly as when every
// walk follows the links; and a list changed through each way of linking and unlinking
// between two walks is walked with exactly its new members, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/path.h"
#include "assets/room.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/instance_commands.h"
#include "run/instance_fixture.h"
#include "run/instance_lists.h"
#include "run/instance_snapshots.h"
#include "run/motion.h"
#include "run/walk_hint.h"
#include "vm/gc.h"
#include "vm/instance.h"

namespace {

using kvtest::EventTest;
using kvtest::Logged;

constexpr int kRoomInstances = 240;
constexpr int kFramesPlayed = 9;

// The instances the instance tree was told of, as its lists keep them: each one told moves
// to the front (places in creation order).
std::vector<int> g_treeMarks;
std::map<int32_t, int> g_placeOfMadeId;

struct FrameCase {
  const char* name;
  bool depthChanges;  // frames 3 and 4 move twenty instances each
  bool path;          // a step event of frame 2 starts a short path
  bool animationEnd;  // object 1 handles animation end
  bool treeMarks;     // the instance tree is told of moves
};

const FrameCase kFrameCases[] = {
    {"plain", false, false, false, true},
    {"depth changes", true, false, false, true},
    {"depth changes, no tree", true, false, false, false},
    {"a path", false, true, false, true},
    {"an animation-end handler", false, false, true, true},
    {"depth changes and a path", true, true, false, true},
    {"everything", true, true, true, true},
    {"everything, no tree", true, true, true, false},
};

// Every instance's fields as they end, and what happened, in creation order.
struct WalkOutcome {
  std::vector<std::vector<float>> fields;
  std::vector<std::vector<int>> events;  // place, type, number, owner
  std::vector<int> marks;
  std::vector<int> order;
  int memoryOrderFrames = 0;
};

class MemoryOrderWalkTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    GC_SetEnabled(false);
    savedFrameHooks_ = g_FrameHooks;
    savedRunHooks_ = g_InstanceRunHooks;
    g_FrameHooks = FrameHooks{};
    // Sprites 0..3 have 2..5 frames, so that animations wrap now and then.
    g_FrameHooks.SpriteFrameCount = [](int32_t sprite) {
      return sprite >= 0 && sprite < 4 ? sprite + 2 : 0;
    };
    g_InstanceRunHooks.rtreeMarkInstanceDirty = savedMark_ = [](CInstance* i) {
      const int place = g_placeOfMadeId.count(i->id) ? g_placeOfMadeId[i->id] : -1;
      g_treeMarks.erase(std::remove(g_treeMarks.begin(), g_treeMarks.end(), place),
                        g_treeMarks.end());
      g_treeMarks.insert(g_treeMarks.begin(), place);
    };
    g_treeMarks.clear();
    g_placeOfMadeId.clear();
    g_RunRoom = &room_;
  }
  void TearDown() override {
    Run_MemoryOrderWalks = true;
    g_FrameHooks = savedFrameHooks_;
    g_InstanceRunHooks = savedRunHooks_;
    Path_Free();
    EventTest::TearDown();
  }

  // Instances made in one order with seeded values, then put in the list at random.
  std::vector<CInstance*> MakeRoom(uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](float a, float b) {
      return std::uniform_real_distribution<float>(a, b)(random);
    };
    std::vector<CInstance*> made;
    for (int k = 0; k < kRoomInstances; ++k) {
      CInstance* i =
          room_.CreateInstance(uniform(0, 500), uniform(0, 500), int32_t(random() % 20), k % 2);
      i->hspeed = uniform(-3, 3);
      i->vspeed = uniform(-3, 3);
      i->speed = uniform(-2, 2);
      i->direction = uniform(0, 360);
      if (k % 3 == 0) i->friction = uniform(0, 0.3f);
      if (k % 5 == 0) i->gravity = uniform(0, 0.5f);
      i->gravity_direction = uniform(0, 360);
      i->sprite_index = int32_t(random() % 5) - 1;
      i->image_speed = uniform(-1, 1.5f);
      g_placeOfMadeId[i->id] = k;
      made.push_back(i);
    }
    std::vector<CInstance*> shuffled = made;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (CInstance* i : shuffled) InstanceList_Remove(&room_.active, i);
    for (CInstance* i : shuffled) InstanceList_InsertByDepth(&room_.active, i);
    return made;
  }

  // Plays the frames from the same room, with or without walks in memory order.
  WalkOutcome Play(const FrameCase& f, bool memoryOrder) {
    Run_MemoryOrderWalks = memoryOrder;
    g_treeMarks.clear();
    g_placeOfMadeId.clear();
    EventTest::log.clear();
    std::vector<CInstance*> made = MakeRoom(77);
    const int32_t path = Path_Add();
    Path_Data(path)->SetKind(0);
    Path_Data(path)->SetClosed(false);
    Path_Data(path)->AddPoint(0, 0, 100);
    Path_Data(path)->AddPoint(30, 0, 100);
    int frame = 0;
    EventTest::actions[{0, 3, 0}] = [&](CInstance* self, CInstance*) {
      if (f.path && frame == 2 && g_placeOfMadeId[self->id] == 10)
        Motion_StartPath(self, path, 12, 1, 0, true, kPathEndStop);
    };
    WalkOutcome out;
    for (frame = 0; frame < kFramesPlayed; ++frame) {
      if (f.depthChanges && (frame == 3 || frame == 4)) {
        for (int k = 0; k < 20; ++k) {
          CInstance* i = made[size_t(k * 11 + frame)];
          i->depth = float((k * 7 + frame) % 20);
          Instance_AddToPendingList(kPendingDepthChanged, i);
        }
      }
      if (MemoryOrder::For(&g_RunRoom->active).Members(g_RunRoom->active)) ++out.memoryOrderFrames;
      Run_FrameStep();
    }
    for (CInstance* i : made) {
      const CInstancePathTimeline* p = i->pathState;
      out.fields.push_back({i->x, i->y, i->xprevious, i->yprevious, i->hspeed, i->vspeed, i->speed,
                            i->direction, i->image_index, p ? p->pathPosition : -1.0f,
                            p ? p->pathPositionPrevious : -1.0f, p ? float(p->pathIndex) : -2.0f});
    }
    for (const Logged& l : EventTest::log)
      out.events.push_back({g_placeOfMadeId[l.self], l.type, l.number, l.eventObject});
    out.marks = g_treeMarks;
    for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext)
      out.order.push_back(g_placeOfMadeId[i->id]);
    g_RunRoom->FreeActiveInstances();
    Path_Free();
    return out;
  }

  FrameHooks savedFrameHooks_;
  InstanceRunHooks savedRunHooks_;
  void (*savedMark_)(CInstance*) = nullptr;
};

TEST_F(MemoryOrderWalkTest, FramesEndAsWhenEveryWalkFollowsTheLinks) {
  for (const FrameCase& f : kFrameCases) {
    SCOPED_TRACE(f.name);
    Object_Free();
    ObjectLists_Free();
    Object_Init();
    if (f.animationEnd)
      MakeObjects({{"stepper", -1, {{3, 0}, {7, 8}}}, {"ender", -1, {{7, 7}}}});
    else
      MakeObjects({{"stepper", -1, {{3, 0}, {7, 8}}}, {"plain", -1, {}}});
    if (!f.treeMarks) g_InstanceRunHooks.rtreeMarkInstanceDirty = nullptr;
    const WalkOutcome linked = Play(f, false);
    const WalkOutcome memory = Play(f, true);
    g_InstanceRunHooks.rtreeMarkInstanceDirty = savedMark_;
    EXPECT_EQ(memory.fields, linked.fields);
    EXPECT_EQ(memory.events, linked.events);
    EXPECT_EQ(memory.marks, linked.marks);
    EXPECT_EQ(memory.order, linked.order);
    EXPECT_EQ(linked.marks.empty(), !f.treeMarks);
    // The comparison means something only where memory order was taken.
    if (Instance_RecordPlaces() > 0) {
      EXPECT_GE(memory.memoryOrderFrames, 3);
    }
    if (f.path) {
      EXPECT_EQ(
          std::count(linked.events.begin(), linked.events.end(), std::vector<int>{10, 7, 8, 0}), 1);
    }
    if (f.animationEnd) {
      EXPECT_TRUE(std::any_of(linked.events.begin(), linked.events.end(),
                              [](const std::vector<int>& e) { return e[1] == 7 && e[2] == 7; }));
    }
  }
}

// Changes made between two walks, through each way a list is linked or unlinked.
struct ListChange {
  const char* name;
  bool sameMembers;  // the same instances in another order
  std::function<void(CRoom* room, std::vector<CInstance*>* members)> apply;
};

void DropMember(std::vector<CInstance*>* members, CInstance* i) {
  members->erase(std::find(members->begin(), members->end(), i));
}

const ListChange kListChanges[] = {
    {"an instance made", false,
     [](CRoom* room, std::vector<CInstance*>* m) {
       m->push_back(room->CreateInstance(1, 1, 0, 0));
     }},
    {"an instance destroyed and removed", false,
     [](CRoom* room, std::vector<CInstance*>* m) {
       CInstance* i = (*m)[7];
       Command_InstanceDestroy(i);
       DropMember(m, i);
       room->RemoveDestroyedInstances();
     }},
    // Same count, and the new instance takes the freed record.
    {"the middle one destroyed and one made", false,
     [](CRoom* room, std::vector<CInstance*>* m) {
       CInstance* i = (*m)[20];
       const float depth = i->depth;
       Command_InstanceDestroy(i);
       DropMember(m, i);
       room->RemoveDestroyedInstances();
       CInstance* made = room->CreateInstance(2, 2, 0, 0);
       made->depth = depth;
       m->push_back(made);
     }},
    {"an instance deactivated", false,
     [](CRoom*, std::vector<CInstance*>* m) {
       CInstance* i = (*m)[3];
       Instance_Deactivate(i);
       DropMember(m, i);
       Run_UpdateInstanceLists();
     }},
    {"a depth changed", true,
     [](CRoom*, std::vector<CInstance*>* m) {
       (*m)[5]->depth = 99;
       Instance_AddToPendingList(kPendingDepthChanged, (*m)[5]);
       Run_UpdateInstanceLists();
     }},
    // Out to the deactivated list and back, by the room's own links (no hooks).
    {"out and back by the room's own links", false,
     [](CRoom* room, std::vector<CInstance*>*) {
       const RoomHooks saved = g_RoomHooks;
       g_RoomHooks.UnlinkFromList = nullptr;
       g_RoomHooks.InsertByDepth = nullptr;
       room->active.first->roomNext->instanceFlags |= kInstanceDeactivated;
       room->UpdateActiveLists();
       room->deactivated.first->instanceFlags &= ~kInstanceDeactivated;
       room->UpdateActiveLists();
       g_RoomHooks = saved;
     }},
    // Emptied, then as many made again in the same records.
    {"the list emptied and filled again", false,
     [](CRoom* room, std::vector<CInstance*>* m) {
       const size_t n = m->size();
       room->FreeActiveInstances();
       m->clear();
       for (size_t k = 0; k < n; ++k) m->push_back(room->CreateInstance(3, 3, 0, 0));
     }},
};

TEST_F(MemoryOrderWalkTest, AListChangedBetweenWalksIsWalkedWithExactlyItsMembers) {
  MakeObjects({{"stepper", -1, {}}});
  for (const ListChange& c : kListChanges) {
    SCOPED_TRACE(c.name);
    std::vector<CInstance*> members = MakeRoom(5);
    for (CInstance* i : members) {
      i->sprite_index = -1;
      i->image_speed = 1;
      i->image_index = 0;
    }
    // The list settles and its members are taken.
    for (int k = 0; k < 3; ++k) Run_FrameStep();
    if (Instance_RecordPlaces() > 0) {
      ASSERT_NE(MemoryOrder::For(&room_.active).Members(room_.active), nullptr);
    }
    const uint64_t before = room_.active.change;
    c.apply(&room_, &members);
    EXPECT_NE(room_.active.change, before);
    const MemoryOrder& order = MemoryOrder::For(&room_.active);
    if (c.sameMembers && Instance_RecordPlaces() > 0) {
      EXPECT_NE(order.Members(room_.active), nullptr);
      EXPECT_EQ(order.InListOrder(), nullptr);
    } else {
      EXPECT_EQ(order.Members(room_.active), nullptr);
    }
    for (CInstance* i : members) i->image_index = 0;
    for (CInstance* i = room_.deactivated.first; i; i = i->roomNext) i->image_index = 0;
    constexpr int kAfter = 4;
    for (int k = 0; k < kAfter; ++k) Run_FrameStep();
    // Each member was visited once a frame; what left the list was not visited.
    for (CInstance* i : members) EXPECT_EQ(i->image_index, float(kAfter));
    for (CInstance* i = room_.deactivated.first; i; i = i->roomNext)
      EXPECT_EQ(i->image_index, 0.0f);
    if (Instance_RecordPlaces() > 0) {
      const std::vector<CInstance*>* known = MemoryOrder::For(&room_.active).Members(room_.active);
      ASSERT_NE(known, nullptr);
      std::vector<CInstance*> a = *known, b = members;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);
    }
    room_.FreeActiveInstances();
    room_.FreeDeactivatedInstances();
  }
}

}  // namespace

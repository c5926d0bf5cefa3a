// The order of a room's instance lists and of the objects' instance lists under long
// random runs of creation, depth changes, object changes, deactivation, reactivation and
// destruction, compared after every operation with a plain model of the order: a room
// list sorted by the depth each instance was last placed at, an instance going after
// every instance of its depth; object lists in the order instances joined them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "instance_fixture.h"
#include "run/frame_step.h"

namespace {

using kvtest::EventTest;

constexpr int kObjects = 4;
// Object 1 is a child of 0, 2 a child of 1; 3 stands alone.
constexpr int kParent[kObjects] = {-1, 0, 1, -1};
constexpr int kObjectDepth[kObjects] = {5, -3, 1, 0};

struct Placed {
  CInstance* instance;
  float depth;  // the depth it was placed at
};

// The reference: vectors searched and shifted, nothing indexed.
struct Model {
  std::vector<Placed> active;
  std::vector<CInstance*> deactivated;
  std::vector<CInstance*> own[kObjects], all[kObjects];
  std::vector<CInstance*> pendingDepth, pendingObject, pendingActivation;
  std::vector<std::pair<CInstance*, int>> leaving;  // instance, the object it leaves

  // After the last instance a walk back from the end stops at: the last one whose
  // placed depth is not above the new one's.
  void Place(CInstance* i) {
    size_t at = active.size();
    while (at > 0 && active[at - 1].depth > i->depth) --at;
    active.insert(active.begin() + std::ptrdiff_t(at), Placed{i, i->depth});
  }
  void Unplace(CInstance* i) {
    auto it = std::find_if(active.begin(), active.end(),
                           [&](const Placed& p) { return p.instance == i; });
    if (it != active.end()) active.erase(it);
  }
  static void EraseFirst(std::vector<CInstance*>* v, CInstance* i) {
    auto it = std::find(v->begin(), v->end(), i);
    if (it != v->end()) v->erase(it);
  }
  void Join(CInstance* i, int object) {
    if (object < 0) return;
    own[object].push_back(i);
    for (int o = object; o >= 0; o = kParent[o]) all[o].push_back(i);
  }
  void Leave(CInstance* i, int object) {
    if (object < 0) return;
    EraseFirst(&own[object], i);
    for (int o = object; o >= 0; o = kParent[o]) EraseFirst(&all[o], i);
  }
  static void AddOnce(std::vector<CInstance*>* v, CInstance* i) {
    if (std::find(v->begin(), v->end(), i) == v->end()) v->push_back(i);
  }
  void Forget(CInstance* i) {
    EraseFirst(&pendingDepth, i);
    EraseFirst(&pendingObject, i);
    EraseFirst(&pendingActivation, i);
    for (auto it = leaving.begin(); it != leaving.end(); ++it) {
      if (it->first == i) {
        Leave(i, it->second);
        leaving.erase(it);
        break;
      }
    }
  }
};

int ObjectOf(const CInstance* i) {
  return i->object ? i->object->index : -1;
}

std::vector<CInstance*> RoomOrder(const RoomInstanceList& list) {
  std::vector<CInstance*> out;
  for (CInstance* i = list.first; i; i = i->roomNext) out.push_back(i);
  return out;
}

// The order along the next links; the previous links, the last node and the count
// must give the same (an instance's first memberships use the nodes it carries, the
// others nodes of their own, and both kinds mix in one list).
std::vector<CInstance*> ObjectOrder(const SLinkedList<CInstance>& list) {
  std::vector<CInstance*> out, back;
  for (auto* n = list.first; n; n = n->next) out.push_back(n->item);
  for (auto* n = list.last; n; n = n->previous) back.insert(back.begin(), n->item);
  EXPECT_EQ(back, out) << "the previous links disagree with the next links";
  EXPECT_EQ(list.count, int32_t(out.size()));
  return out;
}

class InstanceOrderTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    std::vector<kvtest::ObjectDef> defs;
    for (int o = 0; o < kObjects; ++o) defs.push_back({.name = "o", .parent = kParent[o]});
    MakeObjects(defs);
    for (int o = 0; o < kObjects; ++o) Object_FindByIndex(o)->depth = kObjectDepth[o];
    g_RunRoom = &room_;
  }

  void Expect(const Model& m, int step) {
    std::vector<CInstance*> active;
    for (const Placed& p : m.active) active.push_back(p.instance);
    ASSERT_EQ(RoomOrder(room_.active), active) << "step " << step;
    ASSERT_EQ(room_.active.count, int32_t(active.size())) << "step " << step;
    ASSERT_EQ(RoomOrder(room_.deactivated), m.deactivated) << "step " << step;
    for (int o = 0; o < kObjects; ++o) {
      const CObject* obj = Object_FindByIndex(o);
      ASSERT_EQ(ObjectOrder(obj->instances), m.own[o]) << "object " << o << " step " << step;
      ASSERT_EQ(ObjectOrder(obj->allInstances), m.all[o]) << "object " << o << " step " << step;
    }
    for (const Placed& p : m.active) {
      const float sorted = Instance_GetSortedDepth(p.instance);
      ASSERT_TRUE(sorted == p.depth || (std::isnan(sorted) && std::isnan(p.depth)));
    }
    const std::pair<InstancePendingList, const std::vector<CInstance*>*> pending[] = {
        {kPendingDepthChanged, &m.pendingDepth},
        {kPendingObjectChanged, &m.pendingObject},
        {kPendingActivationChanged, &m.pendingActivation}};
    for (auto [list, expected] : pending) {
      const InstancePointerList& l = Instance_PendingList(list);
      ASSERT_EQ(std::vector<CInstance*>(l.items, l.items + l.count), *expected)
          << "pending list " << list << " step " << step;
    }
  }

  // The destroyed instances leave at once, as a room purge between the passes of a step
  // does: out of the pending lists (the others keeping their order), the room and the
  // objects' lists.
  void PurgeNow(Model* m) {
    std::vector<CInstance*> destroyed;
    for (const Placed& p : m->active)
      if (p.instance->instanceFlags & kInstanceFlagDestroyed) destroyed.push_back(p.instance);
    for (CInstance* i : m->deactivated)
      if (i->instanceFlags & kInstanceFlagDestroyed) destroyed.push_back(i);
    for (CInstance* i : destroyed) {
      m->Forget(i);
      m->Unplace(i);
      Model::EraseFirst(&m->deactivated, i);
      m->Leave(i, ObjectOf(i));
    }
    room_.RemoveDestroyedInstances();
  }

  // The end of a step as the frame runs it: activation, object and depth changes, then
  // the destroyed instances go.
  void EndStep(Model* m) {
    if (!m->pendingActivation.empty()) {
      for (auto it = m->deactivated.begin(); it != m->deactivated.end();) {
        CInstance* i = *it;
        if (i->instanceFlags & kInstanceFlagDeactivated) {
          ++it;
          continue;
        }
        it = m->deactivated.erase(it);
        m->Place(i);
        m->Join(i, ObjectOf(i));
      }
      std::vector<Placed> staying;
      for (const Placed& p : m->active) {
        if (p.instance->instanceFlags & kInstanceFlagDeactivated) {
          m->deactivated.push_back(p.instance);
          m->Leave(p.instance, ObjectOf(p.instance));
        } else {
          staying.push_back(p);
        }
      }
      m->active = staying;
    }
    for (CInstance* i : m->pendingObject) {
      for (auto it = m->leaving.begin(); it != m->leaving.end(); ++it) {
        if (it->first == i) {
          m->Leave(i, it->second);
          m->leaving.erase(it);
          break;
        }
      }
      const int object = ObjectOf(i);
      const bool deactivated =
          std::find(m->deactivated.begin(), m->deactivated.end(), i) != m->deactivated.end();
      if (object >= 0 && !deactivated &&
          std::find(m->own[object].begin(), m->own[object].end(), i) == m->own[object].end())
        m->Join(i, object);
      if (!(i->instanceFlags & kInstanceFlagDeactivated)) {
        m->Unplace(i);
        m->Place(i);
      }
    }
    auto inDeactivated = [&](CInstance* i) {
      return std::find(m->deactivated.begin(), m->deactivated.end(), i) != m->deactivated.end();
    };
    std::vector<CInstance*> moving;
    for (CInstance* i : m->pendingDepth)
      if (!(i->instanceFlags & kInstanceFlagDestroyed) && !inDeactivated(i)) moving.push_back(i);
    for (CInstance* i : moving) m->Unplace(i);
    for (CInstance* i : moving) m->Place(i);
    m->pendingActivation.clear();
    m->pendingObject.clear();
    m->pendingDepth.clear();

    Run_UpdateInstanceLists();
    PurgeNow(m);
  }

  void Run(uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto depth = [&]() -> float {
      switch (pick(40)) {
        case 0:
          // Odd seeds meet depths that order nothing; even ones keep the index usable.
          return seed % 2 ? std::numeric_limits<float>::quiet_NaN() : 2.5f;
        case 1:
          return -0.0f;
        case 2:
          return float(pick(100)) / 8.0f - 6;
        default:
          return float(pick(11) - 5);  // many equal depths
      }
    };
    Model m;
    std::vector<CInstance*> live;
    for (int step = 0; step < steps; ++step) {
      const int operations = 1 + pick(12);
      for (int k = 0; k < operations; ++k) {
        const int what = pick(live.size() < 4 ? 2 : 12);
        CInstance* i = live.empty() ? nullptr : live[size_t(pick(int(live.size())))];
        const bool usable = i && !(i->instanceFlags & kInstanceFlagDestroyed);
        if (what <= 1 || !usable) {
          const int object = pick(kObjects);
          CInstance* made = Make(object, float(pick(11) - 5));
          live.push_back(made);
          m.Join(made, object);
          m.Place(made);
        } else if (what <= 3) {
          i->depth = depth();
          Instance_AddToPendingList(kPendingDepthChanged, i);
          Model::AddOnce(&m.pendingDepth, i);
        } else if (what == 4) {
          // Destroyed instances keep their places until the end of the step.
          i->instanceFlags |= kInstanceFlagDestroyed;
          ++g_PendingDestroyCount;
          live.erase(std::find(live.begin(), live.end(), i));
        } else if (what <= 6) {
          const bool listedAsLeaving = std::any_of(m.leaving.begin(), m.leaving.end(),
                                                   [&](auto& l) { return l.first == i; });
          if (!listedAsLeaving) m.leaving.push_back({i, ObjectOf(i)});
          const int object = pick(kObjects);
          Instance_ChangeObject(i, object);
          Model::AddOnce(&m.pendingObject, i);
          Model::AddOnce(&m.pendingDepth, i);
        } else if (what <= 9) {
          const bool deactivate = pick(2) == 0;
          Instance_SetDeactivated(i, deactivate);
          Instance_AddToPendingList(kPendingActivationChanged, i);
          Model::AddOnce(&m.pendingActivation, i);
        } else if (what == 10) {
          // Many at once: about a third of the live instances.
          for (auto it = live.begin(); it != live.end();) {
            if (pick(3) != 0) {
              ++it;
              continue;
            }
            (*it)->instanceFlags |= kInstanceFlagDestroyed;
            ++g_PendingDestroyCount;
            it = live.erase(it);
          }
        } else {
          // A purge with activation changes pending finds each instance in the list it
          // is in, whatever its deactivation flag says.
          PurgeNow(&m);
        }
        ASSERT_NO_FATAL_FAILURE(Expect(m, step));
      }
      EndStep(&m);
      ASSERT_NO_FATAL_FAILURE(Expect(m, step));
    }
  }
};

TEST_F(InstanceOrderTest, RandomRunsKeepTheModelsOrder) {
  for (uint32_t seed : {1u, 2u, 3u, 41u, 977u}) {
    SCOPED_TRACE(seed);
    ASSERT_NO_FATAL_FAILURE(Run(seed, 300));
    room_.FreeActiveInstances();
    room_.FreeDeactivatedInstances();
    for (int l = 0; l < kPendingListCount; ++l) Instance_ClearPendingList(InstancePendingList(l));
    // Nothing freed is left in an object's lists.
    for (int o = 0; o < kObjects; ++o) {
      EXPECT_EQ(Object_FindByIndex(o)->instances.count, 0) << o;
      EXPECT_EQ(Object_FindByIndex(o)->allInstances.count, 0) << o;
    }
  }
}

// Long runs of equal depths: a newcomer goes after every instance of its depth, and the
// re-sorted ones after those already in place.
TEST_F(InstanceOrderTest, EqualDepthsKeepArrivalOrder) {
  CInstance* a = Make(3, 1);
  CInstance* b = Make(3, 0);
  CInstance* c = Make(3, 1);
  CInstance* d = Make(3, 0);
  EXPECT_EQ(RoomOrder(room_.active), (std::vector<CInstance*>{b, d, a, c}));
  b->depth = 1;
  a->depth = 0;
  Instance_AddToPendingList(kPendingDepthChanged, b);
  Instance_AddToPendingList(kPendingDepthChanged, a);
  Instance_AddToPendingList(kPendingDepthChanged, b);  // listed once
  EXPECT_EQ(Instance_PendingList(kPendingDepthChanged).count, 2);
  Run_UpdateInstanceLists();
  EXPECT_EQ(RoomOrder(room_.active), (std::vector<CInstance*>{d, a, c, b}));
}

// Destroying most of a large room in one step leaves the survivors in order, and the
// object lists (own and ancestors') without the destroyed.
TEST_F(InstanceOrderTest, MassDestructionKeepsSurvivorsInOrder) {
  std::vector<CInstance*> made;
  for (int n = 0; n < 3000; ++n) made.push_back(Make(n % 3 == 0 ? 2 : 3, float(n % 17)));
  std::vector<CInstance*> survivors;
  for (size_t n = 0; n < made.size(); ++n) {
    if (n % 5 == 0) {
      survivors.push_back(made[n]);
    } else {
      made[n]->instanceFlags |= kInstanceFlagDestroyed;
      ++g_PendingDestroyCount;
    }
  }
  room_.RemoveDestroyedInstances();
  std::stable_sort(survivors.begin(), survivors.end(),
                   [](CInstance* x, CInstance* y) { return x->depth < y->depth; });
  EXPECT_EQ(RoomOrder(room_.active), survivors);
  std::vector<CInstance*> ofTwo;
  for (size_t n = 0; n < made.size(); n += 15) ofTwo.push_back(made[n]);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(2)->instances), ofTwo);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(0)->allInstances), ofTwo);
  CInstance* late = Make(3, 4);
  EXPECT_EQ(late->roomPrev->depth, 4.0f);
  EXPECT_TRUE(!late->roomNext || late->roomNext->depth > 4.0f);
}

// A large removal frees what the lists' walk would free, and where the order shows it
// keeps that walk's order: the room's depth order does not follow memory, some of the
// destroyed wait in the deactivated list or a pending list, some have physics bodies,
// and the pending count stops the walk before the last few flagged. The collector's
// slots go back as the walk meets the instances (the next objects take them last given
// first), the bodies are destroyed in the walk's order; the id map, pending, room and
// object lists are left holding exactly the rest. The walk itself, a few hundred at a
// time, is held to the same.
CPhysicsObject* BodyTag(size_t n) {
  return reinterpret_cast<CPhysicsObject*>(uintptr_t(n + 1) * 64);
}
std::vector<CPhysicsObject*> g_bodiesDestroyed;

TEST_F(InstanceOrderTest, ALargeRemovalFreesWhatTheListWalkWouldAndGivesSlotsBackInItsOrder) {
  const auto savedBodyHook = Instance_Hooks.destroyPhysicsObject;
  Instance_Hooks.destroyPhysicsObject = [](CPhysicsObject* b) { g_bodiesDestroyed.push_back(b); };
  for (bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "in one batch" : "by the walk");
    std::mt19937 random(98);
    std::vector<CInstance*> made;
    for (int n = 0; n < 3000; ++n) made.push_back(Make(n % 4, float(random() % 40)));
    for (size_t n = 0; n < made.size(); n += 7) Instance_SetDeactivated(made[n], true);
    room_.UpdateActiveLists();
    for (size_t n = 0; n < made.size(); n += 5) made[n]->physicsObject = BodyTag(n);
    for (size_t n = 1; n < made.size(); n += 3)
      Instance_AddToPendingList(kPendingDepthChanged, made[n]);
    int flagged = 0;
    for (CInstance* i : made)
      if (random() % 3 != 0) {
        i->instanceFlags |= kInstanceFlagDestroyed;
        ++flagged;
      }
    g_PendingDestroyCount = flagged - 5;
    std::vector<CInstance*> removed, kept;
    std::vector<CPhysicsObject*> bodies;
    for (const RoomInstanceList* list : {&room_.active, &room_.deactivated})
      for (CInstance* i = list->first; i; i = i->roomNext) {
        const bool goes = (i->instanceFlags & kInstanceFlagDestroyed) &&
                          int(removed.size()) < g_PendingDestroyCount;
        (goes ? removed : kept).push_back(i);
        if (goes && i->physicsObject) bodies.push_back(i->physicsObject);
      }
    ASSERT_GT(removed.size(), 250u);
    std::vector<int32_t> slots, removedIds;
    for (CInstance* i : removed) {
      slots.push_back(i->slotIndex);
      removedIds.push_back(i->id);
    }
    std::vector<CInstance*> active = RoomOrder(room_.active),
                            deactivated = RoomOrder(room_.deactivated);
    auto without = [&](std::vector<CInstance*> v) {
      std::erase_if(v, [&](CInstance* i) {
        return std::find(removed.begin(), removed.end(), i) != removed.end();
      });
      return v;
    };
    std::vector<std::vector<CInstance*>> own, all;
    for (int o = 0; o < kObjects; ++o) {
      own.push_back(without(ObjectOrder(Object_FindByIndex(o)->instances)));
      all.push_back(without(ObjectOrder(Object_FindByIndex(o)->allInstances)));
    }
    const InstancePointerList& pendingList = Instance_PendingList(kPendingDepthChanged);
    const std::vector<CInstance*> pending =
        without({pendingList.items, pendingList.items + pendingList.count});

    g_bodiesDestroyed.clear();
    if (batch) {
      room_.RemoveDestroyedInstances();
    } else {
      for (int left = g_PendingDestroyCount; left > 0; left -= 250) {
        g_PendingDestroyCount = std::min(left, 250);
        room_.RemoveDestroyedInstances();
      }
    }
    EXPECT_EQ(g_PendingDestroyCount, 0);
    EXPECT_EQ(RoomOrder(room_.active), without(active));
    EXPECT_EQ(RoomOrder(room_.deactivated), without(deactivated));
    for (int o = 0; o < kObjects; ++o) {
      EXPECT_EQ(ObjectOrder(Object_FindByIndex(o)->instances), own[size_t(o)]) << o;
      EXPECT_EQ(ObjectOrder(Object_FindByIndex(o)->allInstances), all[size_t(o)]) << o;
    }
    // A pending list closes the holes its leavers leave when it is next read in order.
    std::vector<CInstance*> pendingAfter(pendingList.items, pendingList.items + pendingList.count);
    std::erase(pendingAfter, nullptr);
    EXPECT_EQ(pendingAfter, pending);
    EXPECT_EQ(g_bodiesDestroyed, bodies);
    for (int32_t id : removedIds) ASSERT_EQ(InstanceIdMap_Find(id), nullptr) << id;
    for (CInstance* i : kept) ASSERT_EQ(InstanceIdMap_Find(i->id), i);
    for (size_t n = slots.size(); n-- > 0;) ASSERT_EQ(Make(3, 0)->slotIndex, slots[n]) << n;

    for (CInstance* i : kept) i->physicsObject = nullptr;
    Instance_ClearPendingList(kPendingDepthChanged);
    room_.FreeActiveInstances();
    room_.FreeDeactivatedInstances();
  }
  Instance_Hooks.destroyPhysicsObject = savedBodyHook;
}

// Gathering the flagged members of a depth-ordered list by following its runs of equal
// depth side by side meets them in the order of the links, for runs of every length and
// number (more runs than are followed at once, one run, a run each) and for every limit;
// a list whose links were changed behind its index is refused, for the links to be
// walked instead, and a removal then still frees exactly what the walk meets.
TEST_F(InstanceOrderTest, GatheringFlaggedMembersFollowsTheLinksOrRefuses) {
  struct Case {
    const char* name;
    int count;
    float (*depth)(int n, std::mt19937* random);
  };
  const Case cases[] = {
      {"one depth", 700, [](int, std::mt19937*) { return 2.0f; }},
      {"cycling depths", 3000, [](int n, std::mt19937*) { return float(n % 97); }},
      {"a depth each", 900, [](int n, std::mt19937*) { return float(-n); }},
      {"random depths", 2000, [](int, std::mt19937* r) { return float((*r)() % 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(uint32_t(c.count));
    for (int n = 0; n < c.count; ++n) Make(n % kObjects, c.depth(n, &random));
    std::vector<CInstance*> flagged;
    for (CInstance* i = room_.active.first; i; i = i->roomNext)
      if (random() % 3 != 0) {
        i->instanceFlags |= kInstanceFlagDeactivated;
        flagged.push_back(i);
      }
    std::vector<CInstance*> out(size_t(room_.active.count));
    const int32_t total = int32_t(flagged.size());
    for (int32_t limit : {0, 1, total / 2, total, total + 10}) {
      const int32_t got =
          InstanceList_GatherFlagged(&room_.active, kInstanceFlagDeactivated, limit, out.data());
      const size_t expected = size_t(std::min(limit, total));
      ASSERT_EQ(got, int32_t(expected)) << limit;
      EXPECT_EQ(std::vector<CInstance*>(out.begin(), out.begin() + got),
                std::vector<CInstance*>(flagged.begin(), flagged.begin() + ptrdiff_t(expected)))
          << limit;
    }
    for (CInstance* i : flagged) i->instanceFlags &= ~kInstanceFlagDeactivated;
    room_.FreeActiveInstances();
  }

  // The last of the first run moved by its links alone behind the first of the second:
  // the ends and the count the index checks still agree, the runs do not.
  for (int n = 0; n < 600; ++n) Make(n % kObjects, float(n % 3));
  RoomInstanceList& list = room_.active;
  CInstance* moved = list.first;
  while (moved->roomNext->depth == moved->depth) moved = moved->roomNext;
  CInstance* after = moved->roomNext;
  moved->roomPrev->roomNext = after;
  after->roomPrev = moved->roomPrev;
  moved->roomPrev = after;
  moved->roomNext = after->roomNext;
  after->roomNext->roomPrev = moved;
  after->roomNext = moved;
  std::vector<CInstance*> out(size_t(list.count));
  EXPECT_EQ(InstanceList_GatherFlagged(&list, kInstanceFlagDestroyed, list.count, out.data()), -1);
  std::vector<CInstance*> kept;
  int32_t pending = 0;
  for (CInstance* i = list.first; i; i = i->roomNext) {
    if (pending < 400) {
      i->instanceFlags |= kInstanceFlagDestroyed;
      ++pending;
    } else {
      kept.push_back(i);
    }
  }
  g_PendingDestroyCount = pending;
  room_.RemoveDestroyedInstances();
  EXPECT_EQ(RoomOrder(list), kept);
}

// An instance carries the nodes of its first three object-list memberships: an instance
// of object 2 is in four lists (its own and the all-instances lists of 2, 1 and 0), so
// the last takes a node of its own. Leaving, changing object and clearing an object's
// lists give the carried nodes back for the next memberships, and lists that mix both
// kinds of node stay whole.
TEST_F(InstanceOrderTest, MembershipsBeyondTheCarriedNodesTakeNodesOfTheirOwn) {
  auto carried = [](const CInstance* i) {
    int n = 0;
    for (const auto& node : i->objectNodes) n += node.item == i ? 1 : 0;
    return n;
  };
  CInstance* a = Make(2, 0);
  CInstance* b = Make(2, 0);
  EXPECT_EQ(carried(a), 3);
  EXPECT_EQ(&a->objectNodes[0], Object_FindByIndex(2)->instances.first);
  // The change completes at the end of the step: a leaves 2, 1 and 0 and joins 3.
  Instance_ChangeObject(a, 3);
  Run_UpdateInstanceLists();
  EXPECT_EQ(carried(a), 2);
  EXPECT_EQ(&a->objectNodes[0], Object_FindByIndex(3)->instances.first);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(2)->instances), (std::vector<CInstance*>{b}));
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(0)->allInstances), (std::vector<CInstance*>{b}));
  // Back into the chain: its own node again first, then the all-instances lists.
  Instance_ChangeObject(a, 2);
  Run_UpdateInstanceLists();
  EXPECT_EQ(carried(a), 3);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(2)->instances), (std::vector<CInstance*>{b, a}));
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(0)->allInstances), (std::vector<CInstance*>{b, a}));
  // Clearing the lists of object 1 gives back the node each instance carries there.
  Object_FindByIndex(1)->ClearInstanceLists();
  EXPECT_EQ(carried(a), 2);
  EXPECT_EQ(carried(b), 2);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(1)->allInstances), (std::vector<CInstance*>{}));
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(2)->allInstances), (std::vector<CInstance*>{b, a}));
  a->instanceFlags |= kInstanceFlagDestroyed;
  ++g_PendingDestroyCount;
  room_.RemoveDestroyedInstances();
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(0)->allInstances), (std::vector<CInstance*>{b}));
  CInstance* c = Make(2, 0);
  EXPECT_EQ(carried(c), 3);
  EXPECT_EQ(ObjectOrder(Object_FindByIndex(0)->allInstances), (std::vector<CInstance*>{b, c}));
}

}  // namespace

// Creating, copying, changing, destroying, counting and finding instances.
#include "run/instance_commands.h"

#include "assets/game_header.h"
#include "assets/path.h"
#include "commands_fixture.h"
#include "run/event_numbers.h"
#include "run/frame_step.h"
#include "run/motion.h"
#include "vm/structs.h"

namespace kvtest {
namespace {

using Events = std::vector<std::pair<int, int>>;

// Drops the object, self, other and owner of each log entry and keeps only (type, number) in the
// order raised. One comparison with an Events list then fails on a missing, an extra or a
// reordered event alike.
Events TypesOf(const std::vector<Logged>& log) {
  Events out;
  for (const Logged& l : log) out.push_back({l.type, l.number});
  return out;
}

// An object given this table has a logging handler for each of the four events. An object declared
// without it and without a parent logs nothing, so an empty log proves something only for objects
// that have or inherit these handlers.
const std::vector<std::pair<int, int>> kLifeEvents = {
    {kEvPreCreate, 0}, {kEvCreate, 0}, {kEvDestroy, 0}, {kEvCleanUp, 0}};

TEST_F(CommandsTest, CreateDepthRunsPreCreateThenCreateOnTheNewInstance) {
  MakeObjects({{"a", -1, kLifeEvents}});
  g_RunRoom = &room_;
  // The arguments are x, y, depth and object index. The command answers with the new instance's id
  // as a number, which has to go through the id map to reach the instance.
  const double id = Number("instance_create_depth", nullptr, {10, 20, -5, 0});
  CInstance* made = InstanceIdMap_Find(int32_t(id));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->x, 10);
  EXPECT_EQ(made->y, 20);
  EXPECT_EQ(made->depth, -5);
  EXPECT_TRUE(made->instanceFlags & kInstanceFlagCreated);
  EXPECT_EQ(TypesOf(log), (Events{{kEvPreCreate, 0}, {kEvCreate, 0}}));
  // The call has no calling instance, yet both events see the new instance as self and as other.
  for (const Logged& l : log) {
    EXPECT_EQ(l.self, made->id);
    EXPECT_EQ(l.other, made->id);
  }
}

TEST_F(CommandsTest, CreationWithoutRoomObjectOrLayer) {
  MakeObjects({{"a", -1, kLifeEvents}});
  // No room: nothing is made and nothing is raised.
  g_RunRoom = nullptr;
  // Object 0 exists, so the missing room alone causes these two answers. They differ by command:
  // -1 when creating at a depth, -4 when creating on a layer.
  EXPECT_EQ(Number("instance_create_depth", nullptr, {0, 0, 0, 0}), -1);
  EXPECT_EQ(Number("instance_create_layer", nullptr, {0, 0, 3, 0}), -4);
  g_RunRoom = &room_;
  EXPECT_EQ(ErrorOf("instance_create_depth", nullptr, {0, 0, 0, 7}),
            "Creating instance for non-existing object: 7");
  // Layer 3 does not exist either, as the next call with object 0 shows, but the error names
  // object 9. The object is therefore checked before the layer id.
  EXPECT_EQ(ErrorOf("instance_create_layer", nullptr, {0, 0, 3, 9}),
            "Creating instance for non-existing object: 9");
  // A layer id that names no layer only tells the debug console.
  EXPECT_EQ(Number("instance_create_layer", nullptr, {0, 0, 3, 0}), -4);
  EXPECT_NE(debug_.text.find("Specified layer does not exist"), std::string::npos);
  // A layer name that names no layer is a runtime error.
  EXPECT_EQ(ErrorOf("instance_create_layer", nullptr, {0, 0, RValue("Walls"), 0}),
            "instance_create_layer :: specified layer \"Walls\" does not exist");
  // None of the failed calls above may leave a half-made instance in the room or raise an event.
  EXPECT_EQ(room_.active.count, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(CommandsTest, CreateLayerGoesThroughTheLayerHooks) {
  MakeObjects({{"a", -1, kLifeEvents}});
  g_RunRoom = &room_;
  const InstanceCommandHooks saved = g_InstanceCommandHooks;
  // Only id 5 and the name "Walls" are known to these replacements, and the name resolves to the
  // same 5. Both calls below must therefore end in createOnLayer with layer 5.
  g_InstanceCommandHooks.layerExists = [](CRoom*, int32_t id) { return id == 5; };
  g_InstanceCommandHooks.layerFindByName = [](CRoom*, const char* name) {
    return std::strcmp(name, "Walls") == 0 ? 5 : -1;
  };
  g_InstanceCommandHooks.createOnLayer = [](CRoom* r, float x, float y, int32_t layer,
                                            int32_t object) {
    CInstance* i = r->CreateInstance(x, y, 100, object);
    i->layer = layer;
    return i;
  };
  const double byId = Number("instance_create_layer", nullptr, {1, 2, 5, 0});
  const double byName = Number("instance_create_layer", nullptr, {3, 4, RValue("Walls"), 0});
  // The hooks are global, so they are put back before the first ASSERT. A failed ASSERT returns
  // from the test at once and would otherwise leave the replacements in place for later tests.
  g_InstanceCommandHooks = saved;
  ASSERT_NE(InstanceIdMap_Find(int32_t(byId)), nullptr);
  ASSERT_NE(InstanceIdMap_Find(int32_t(byName)), nullptr);
  EXPECT_EQ(InstanceIdMap_Find(int32_t(byName))->layer, 5);
  // Two instances with a pre-create and a create event each make four entries, so neither way of
  // naming the layer raises the events twice.
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(CommandsTest, InitialStructIsKeptWithoutTheSequenceFlags) {
  MakeObjects({{"a"}});
  g_RunRoom = &room_;
  auto* s = new VXObjectBase(0, KIND_UNSET);
  CInstance* made = Command_InstanceCreateDepth(0, 0, 0, 0, s);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Extras().initialStruct, s);
  // Made by a script, not by a sequence: its layer draws it and it is not in a sequence.
  EXPECT_EQ(made->instanceFlags & 0x30000u, 0u);
  CInstance* plain = Command_InstanceCreateDepth(0, 0, 0, 0, nullptr);
  EXPECT_EQ(plain->instanceFlags & 0x30000u, 0u);
  // The test owns the struct and the instance outlives this function's body, being freed in
  // TearDown. The pointer is cleared before the delete so that the instance does not keep the
  // address of a freed object.
  made->ExtrasForWrite().initialStruct = nullptr;
  delete s;
}

TEST_F(CommandsTest, JsStyleModeAnswersTheInstanceItself) {
  MakeObjects({{"a"}});
  g_RunRoom = &room_;
  g_GameHeader.jsMode = true;
  RValue made = Call("instance_create_depth", nullptr, {0, 0, 0, 0});
  // The room holds one instance, so index 1 is past the end. In this mode the miss comes back as
  // an object value with a null pointer, where the number mode answers -4.
  RValue found = Call("instance_find", nullptr, {0, 1});
  g_GameHeader.jsMode = false;
  ASSERT_EQ(made.Kind(), uint32_t(KIND_OBJECT));
  EXPECT_EQ(made.obj, room_.active.first);
  EXPECT_EQ(found.Kind(), uint32_t(KIND_OBJECT));
  EXPECT_EQ(found.obj, nullptr);
}

TEST_F(CommandsTest, DestroyRunsItsEventsOnceEvenFromItsOwnDestroyEvent) {
  MakeObjects({{"a", -1, kLifeEvents}});
  CInstance* i = Make(0);
  // The handler destroys its own instance again while the first destroy is still running. Without
  // a guard this would call itself without end; with it, each event is logged once and the
  // instance is queued for removal once.
  actions[{0, kEvDestroy, 0}] = [](CInstance* self, CInstance*) { Command_InstanceDestroy(self); };
  log.clear();
  Call("instance_destroy", i, {});
  EXPECT_EQ(TypesOf(log), (Events{{kEvDestroy, 0}, {kEvCleanUp, 0}}));
  EXPECT_TRUE(i->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_EQ(g_PendingDestroyCount, 1);
  log.clear();
  Call("instance_destroy", i, {});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(g_PendingDestroyCount, 1);
}

TEST_F(CommandsTest, DestroyTargetsAndTheEventSwitch) {
  // Object 1 has no events of its own and inherits all four from object 0, so destroying a "b"
  // logs through the parent's handlers.
  MakeObjects({{"a", -1, kLifeEvents}, {"b", 0}});
  CInstance* a = Make(0);
  CInstance* b1 = Make(1);
  CInstance* b2 = Make(1);
  CInstance* off = Make(1);
  off->instanceFlags |= kInstanceFlagDeactivated;
  log.clear();
  // Without the destroy event only clean-up runs; deactivated instances are left.
  Call("instance_destroy", a, {1, 0});
  EXPECT_EQ(TypesOf(log), (Events{{kEvCleanUp, 0}, {kEvCleanUp, 0}}));
  EXPECT_TRUE(b1->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_TRUE(b2->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_FALSE(off->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_FALSE(a->instanceFlags & kInstanceFlagDestroyed);
  // An id, with the destroy event.
  log.clear();
  // Leaving out the second argument runs the destroy event, unlike the 0 passed above. The target
  // is the id given and not the calling instance, which is already destroyed.
  Call("instance_destroy", b1, {double(a->id)});
  EXPECT_EQ(TypesOf(log), (Events{{kEvDestroy, 0}, {kEvCleanUp, 0}}));
  // The count covers b1, b2 and a; the deactivated instance was never queued.
  EXPECT_EQ(g_PendingDestroyCount, 3);
}

TEST_F(CommandsTest, DestroyingTheGlobalObjectIsRefused) {
  MakeObjects({{"a"}});
  Make(0);
  auto* s = new VXObjectBase(0, KIND_UNSET);
  try {
    // The pointer really names a plain VXObjectBase, so the refusal has to come before any field
    // that only CInstance has is touched. ADD_FAILURE catches a call that returns without
    // throwing, and it does not leave the test, so the struct is still deleted.
    Command_InstanceDestroy(reinterpret_cast<CInstance*>(s));
    ADD_FAILURE();
  } catch (const VMError& e) {
    EXPECT_STREQ(e.what(), "not an instance");
  }
  delete s;
}

TEST_F(CommandsTest, ChangeRunsTheOldObjectsEndAndTheNewObjectsStart) {
  MakeObjects({{"a", -1, kLifeEvents}, {"b", -1, kLifeEvents}});
  CInstance* i = Make(0);
  log.clear();
  // Into its own object: nothing at all.
  Call("instance_change", i, {0, 1});
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(i->instanceFlags & kInstanceFlagObjectChanged);
  Call("instance_change", i, {1, 1});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(TypesOf(log),
            (Events{{kEvDestroy, 0}, {kEvCleanUp, 0}, {kEvPreCreate, 0}, {kEvCreate, 0}}));
  // The first event belongs to object 0 and the last to object 1: the old object's handlers finish
  // before the new object's begin.
  EXPECT_EQ(log[0].eventObject, 0);
  EXPECT_EQ(log[3].eventObject, 1);
  EXPECT_EQ(i->object_index, 1);
  log.clear();
  // A second argument of 0 suppresses all four events, but object_index still changes within the
  // call.
  Call("instance_change", i, {0, 0});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(i->object_index, 0);
  EXPECT_EQ(ErrorOf("instance_change", i, {4, 1}), "Asking to change into non-existing object: 4");
}

// A change whose old or new object a script deletes before the frame completes it ends
// without reaching the freed definition: the instance leaves or joins what still exists.
TEST_F(CommandsTest, AChangeCompletesAfterAnObjectItNamesWasDeleted) {
  struct Case {
    const char* what;
    int32_t deleted;
    int32_t expectedObject;  // -1 for none
  };
  const Case cases[] = {
      {"the object it leaves", 0, 1},
      {"the object it joins", 1, -1},
  };
  for (const Case& c : cases) {
    MakeObjects({{"a", -1, {}}, {"b", -1, {}}});
    CInstance* i = Make(0);
    // Completes whatever is already pending, so that the later completion deals only with the
    // change made by the next call.
    Instance_CompletePendingObjectChanges();
    Call("instance_change", i, {1, 0});
    ASSERT_TRUE(i->instanceFlags & kInstanceFlagObjectChanged) << c.what;
    ASSERT_TRUE(Object_Delete(c.deleted)) << c.what;
    Instance_CompletePendingObjectChanges();
    CObject* expected = Object_FindByIndex(c.expectedObject);
    EXPECT_EQ(i->object, expected) << c.what;
    if (expected) {
      EXPECT_TRUE(expected->ListsInstance(i)) << c.what;
    }
    // The index was written when the change was asked for, so it stays 1 even in the case where
    // object 1 is gone and the object pointer is null.
    EXPECT_EQ(i->object_index, 1) << c.what;
    // Each case needs fresh objects numbered 0 and 1. The instances go first, while the objects
    // they refer to still exist, and Object_Init makes the table usable for the next round.
    room_.FreeActiveInstances();
    Object_Free();
    ObjectLists_Free();
    Object_Init();
  }
}

// An instance outside the room (one a layer's or a camera's script runs as) whose object
// or depth changes stays outside it, and the room's list keeps its members: joining would
// let the room free it when it ends while its owner still runs scripts as it.
TEST_F(CommandsTest, AnInstanceOutsideTheRoomStaysOutsideWhenItsObjectOrDepthChanges) {
  MakeObjects({{"a", -1, {}}, {"b", -1, {}}});
  CInstance* first = Make(0, 1);
  CInstance* second = Make(0, 2);
  Run_UpdateInstanceLists();
  // Built directly instead of through the room, so it starts on no room list. One instance serves
  // all the cases in turn, each starting from the state the previous one left.
  CInstance outside(0, 0, 0, 0, false);
  enum Change { kObjectCompleted, kObjectInTheFrame, kDepth };
  const std::pair<Change, const char*> cases[] = {
      {kObjectCompleted, "its object, completed"},
      {kObjectInTheFrame, "its object, in the frame's update"},
      {kDepth, "its depth"},
  };
  for (const auto& [change, what] : cases) {
    if (change == kObjectCompleted) {
      Call("instance_change", &outside, {1, 0});
      Instance_CompletePendingObjectChanges();
    } else if (change == kObjectInTheFrame) {
      // The previous case left the instance as object 1, so changing to 0 is a real change; asking
      // for its present object would do nothing.
      Call("instance_change", &outside, {0, 0});
      Run_UpdateInstanceLists();
    } else {
      // 1.5 lies between the depths 1 and 2 of the room's instances. If the update wrongly filed
      // this one by depth it would land between them, and first->roomNext would no longer be
      // second.
      outside.depth = 1.5f;
      Instance_AddToPendingList(kPendingDepthChanged, &outside);
      Run_UpdateInstanceLists();
    }
    EXPECT_EQ(room_.active.count, 2) << what;
    EXPECT_EQ(room_.active.first, first) << what;
    EXPECT_EQ(room_.active.last, second) << what;
    EXPECT_EQ(first->roomNext, second) << what;
    EXPECT_EQ(outside.roomPrev, nullptr) << what;
    EXPECT_EQ(outside.roomNext, nullptr) << what;
  }
  // The instance is a local variable, so the pending lists and its object must let go of it before
  // the function returns, or TearDown would meet a dead address.
  for (int l = 0; l < kPendingListCount; ++l) Instance_ClearPendingList(InstancePendingList(l));
  if (outside.object) outside.object->RemoveInstance(&outside);
  outside.object = nullptr;
}

TEST_F(CommandsTest, ExistsNumberAndFindSkipDestroyedAndDeactivated) {
  MakeObjects({{"parent"}, {"child", 0}, {"other"}});
  CInstance* p = Make(0);
  CInstance* c = Make(1);
  CInstance* dead = Make(1);
  // Setting the flag directly, without the destroy command, leaves the instance on its lists, so
  // the queries have to skip it by its flag.
  dead->instanceFlags |= kInstanceFlagDestroyed;
  CInstance* o = Make(2);
  struct Case {
    int32_t target;
    double exists, number;
  };
  // Target 0 counts p and its child object's c, which gives 2. Target -3 counts p, c and o, which
  // gives 3, and -1 is the calling instance c. The destroyed id and the unused object 3 both give
  // 0.
  const Case cases[] = {{0, 1, 2},  {1, 1, 1},        {2, 1, 1},     {-3, 1, 3},
                        {-1, 1, 1}, {dead->id, 0, 0}, {p->id, 1, 1}, {3, 0, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(Number("instance_exists", c, {k.target}), k.exists) << k.target;
    EXPECT_EQ(Number("instance_number", c, {k.target}), k.number) << k.target;
  }
  EXPECT_EQ(Number("instance_find", o, {0, 0}), p->id);
  EXPECT_EQ(Number("instance_find", o, {0, 1}), c->id);
  EXPECT_EQ(Number("instance_find", o, {0, 2}), -4);
  EXPECT_EQ(Number("instance_find", o, {-3, -1}), -4);
  EXPECT_TRUE(Instance_Exists(o, o, 2));
  EXPECT_EQ(Number("instance_id_get", o, {0}), p->id);
  EXPECT_EQ(Number("instance_id_get", o, {4}), -4);
  EXPECT_EQ(Number("instance_id_get", o, {-1}), -4);
}

TEST_F(CommandsTest, NumberCountsEachInstanceOnceThroughActivationChanges) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  CInstance* y = Make(0);
  Make(0);
  Call("instance_deactivate_object", x, {double(y->id)});
  EXPECT_EQ(Number("instance_number", x, {0}), 2);
  // Deactivated and activated again in the same step.
  Call("instance_activate_object", x, {double(y->id)});
  EXPECT_EQ(Number("instance_number", x, {0}), 3);
  // Moved to the deactivated list at the end of a step, activated in the next.
  Call("instance_deactivate_object", x, {double(y->id)});
  // The test runs the room's update itself and empties the pending list, so the next activation
  // starts with y already moved off the active list.
  room_.UpdateActiveLists();
  Instance_ClearPendingList(kPendingActivationChanged);
  EXPECT_EQ(Number("instance_number", x, {0}), 2);
  Call("instance_activate_object", x, {double(y->id)});
  // Counting by object gives 3 at once, though y has not yet rejoined the active list. It must be
  // counted there once and not again for its pending activation.
  EXPECT_EQ(Number("instance_number", x, {0}), 3);
  EXPECT_EQ(Number("instance_number", x, {-3}), 2);  // the active list holds two for now
}

TEST_F(CommandsTest, CopyTakesANewIdAndComesOutNew) {
  MakeObjects({{"a", -1, kLifeEvents}});
  CInstance* src = Make(0, 3, 40, 50);
  // These flags describe the source's own state. A copy that kept them would, for instance, count
  // as having run its destroy events already, and the destroy further down would raise nothing.
  src->instanceFlags |= kInstanceFlagIndexed | kInstanceFlagDestroyEventsRun |
                        kInstanceFlagObjectChanged | kInstanceFlagOnLayer;
  log.clear();
  const double id = Number("instance_copy", src, {1});
  CInstance* copy = InstanceIdMap_Find(int32_t(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, src);
  EXPECT_EQ(copy->id, g_RoomLastInstanceId);
  EXPECT_EQ(copy->x, 40);
  EXPECT_EQ(copy->y, 50);
  EXPECT_EQ(copy->object_index, 0);
  EXPECT_EQ(copy->instanceFlags &
                (kInstanceFlagIndexed | kInstanceFlagDestroyEventsRun | kInstanceFlagDestroyed |
                 kInstanceFlagObjectChanged | kInstanceFlagOnLayer),
            0u);
  EXPECT_EQ(TypesOf(log), (Events{{kEvPreCreate, 0}, {kEvCreate, 0}}));
  EXPECT_EQ(log[0].self, copy->id);
  // A copy made in a destroy event can itself be destroyed.
  log.clear();
  Command_InstanceDestroy(copy);
  EXPECT_EQ(TypesOf(log), (Events{{kEvDestroy, 0}, {kEvCleanUp, 0}}));
  g_RunRoom = nullptr;
  EXPECT_EQ(Number("instance_copy", src, {0}), -1);
}

TEST_F(CommandsTest, PositionDestroyAndChangeHitOnlyInstancesHoldingThePoint) {
  MakeObjects({{"a", -1, kLifeEvents}, {"b", -1, kLifeEvents}});
  CInstance* near = MakeBox(0, 10, 10, 8, 8);
  CInstance* far = MakeBox(0, 40, 10, 8, 8);
  Call("position_change", near, {12, 12, 1, 0});
  EXPECT_EQ(near->object_index, 1);
  EXPECT_EQ(far->object_index, 0);
  log.clear();
  // The point (41, 17) is inside the box at (40, 10) only. The caller is near but far is
  // destroyed, so the point picks the target and not the calling instance.
  Call("position_destroy", near, {41, 17});
  EXPECT_EQ(TypesOf(log), (Events{{kEvDestroy, 0}, {kEvCleanUp, 0}}));
  EXPECT_TRUE(far->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_FALSE(near->instanceFlags & kInstanceFlagDestroyed);
  // Neither box holds (0, 0), yet the call fails: the object index is checked even when no
  // instance would change.
  EXPECT_EQ(ErrorOf("position_change", near, {0, 0, 5, 0}),
            "Asking to change into non-existing object: 5");
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(CommandsTest, PathStartAndEnd) {
  MakeObjects({{"a"}});
  Path_Init();
  const int32_t index = Path_Add();
  CPath* p = Path_Data(index);
  p->SetKind(0);
  p->SetClosed(false);
  p->AddPoint(100, 100, 100);
  p->AddPoint(200, 100, 100);
  CInstance* i = Make(0, 0, 5, 5);
  // Absolute: the instance jumps to the path's start.
  Call("path_start", i, {index, 4, 1, 1});
  CInstancePathTimeline* st = Instance_PathTimeline(i);
  EXPECT_EQ(st->pathIndex, index);
  EXPECT_EQ(st->pathSpeed, 4);
  EXPECT_EQ(st->pathScale, 1);
  EXPECT_EQ(st->pathEndAction, 1);
  EXPECT_EQ(i->x, 100);
  Call("path_end", i, {});
  EXPECT_EQ(st->pathIndex, -1);
  // Relative: the path starts where the instance stands.
  Motion_SetPosition(i, 7, 8);
  Call("path_start", i, {index, 2, 0, 0});
  EXPECT_EQ(i->x, 7);
  // The start is recorded as 7, the instance's own x, and not as the first point's 100.
  EXPECT_EQ(st->pathXStart, 7);
  Path_Free();
}

}  // namespace
}  // namespace kvtest

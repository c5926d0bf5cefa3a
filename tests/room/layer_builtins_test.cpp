// The built-ins acting on the instances of a layer, called through the registry.
#include <gtest/gtest.h>

#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "room/layer_builtins.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/function_registry.h"
#include "vm/instance.h"

namespace {

// Exercises the layer built-ins that work on instances by finding each one by name in the registry
// and running its routine against a room built for the test. SetUp prepares the layer pools and
// makes room_ the running room. Instance() enters each new instance in the id map and keeps it in
// instances_, so TearDown can remove and delete it. The tests put such instances on layers, run a
// built-in through Call and compare its number with the state left behind.
class LayerBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    RoomLayers_InitPools();
    g_RunRoom = &room_;
    // The function-local static runs the registration for the first test only; later tests reuse
    // the same table.
    static const bool registered = (Layer_RegisterFunctions(), true);
    (void)registered;
  }
  void TearDown() override {
    // Layers go first, while the pools and the instances they refer to still exist.
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    for (CInstance* i : instances_) {
      InstanceIdMap_Remove(i->id);
      delete i;
    }
    g_RunRoom = nullptr;
    g_NewerRuntime = savedNewer_;
  }
  CInstance* Instance(int32_t id) {
    auto* i = new CInstance(0, 0, id, 3, false);
    InstanceIdMap_Insert(id, i);
    instances_.push_back(i);
    return i;
  }
  double Call(const char* name, std::vector<RValue> args) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    BuiltinFunctionRecord* record = nullptr;
    TBuiltinRoutine routine = nullptr;
    int count = 0;
    // No test here expects -999, so a failed lookup shows up as a mismatch.
    if (!Code_Function_GetInfo(index, &record, &routine, &count)) return -999;
    RValue result;
    routine(result, nullptr, nullptr, int(args.size()), args.data());
    return result.val;
  }

  CRoom room_;
  std::vector<CInstance*> instances_;
  bool savedNewer_ = false;
};

TEST_F(LayerBuiltinsTest, HasInstanceAnswersMinusOneWhenFalse) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  CLayer* other = RoomLayers_CreateLayer(&room_, 5, nullptr);
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100005));
  RoomLayers_AddInstanceToLayer(&room_, other, Instance(100006));
  struct Case {
    CLayer* layer;
    double which, answer;
  };
  // The second argument may be an instance id or an object index. Instance() gives object index 3,
  // so 3 finds 100005 on the layer, while 4 matches nothing.
  for (const Case& c : {Case{l, 100005, 1}, Case{l, 100006, -1}, Case{l, 3, 1}, Case{l, 4, -1},
                        Case{other, 100005, -1}}) {
    SCOPED_TRACE(c.which);
    EXPECT_EQ(Call("layer_has_instance", {RValue(double(c.layer->id)), RValue(c.which)}), c.answer);
  }
}

TEST_F(LayerBuiltinsTest, DeactivatingALayerTwiceChangesNothingMore) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100001));
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100002));
  EXPECT_EQ(Call("instance_deactivate_layer", {RValue(double(l->id))}), 0);
  for (CInstance* i : instances_) EXPECT_TRUE(i->instanceFlags & kInstanceDeactivated);
  const int32_t pending = Instance_PendingList(kPendingActivationChanged).count;
  Call("instance_deactivate_layer", {RValue(double(l->id))});
  EXPECT_EQ(Instance_PendingList(kPendingActivationChanged).count, pending);
  Call("instance_activate_layer", {RValue(double(l->id))});
  for (CInstance* i : instances_) EXPECT_FALSE(i->instanceFlags & kInstanceDeactivated);
  // This list outlives the test, so it is emptied before TearDown deletes the instances.
  Instance_ClearPendingList(kPendingActivationChanged);
}

TEST_F(LayerBuiltinsTest, InstanceElementsAnswerTheirInstance) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100009));
  const int32_t element = l->elements.first->id;
  EXPECT_EQ(Call("layer_instance_get_instance", {RValue(double(element))}), 100009);
  const int32_t sprite =
      RoomLayers_AddElement(&room_, l, RoomLayers_NewElement(kLayerElementSprite), false);
  // An element of another kind and an id that no element has both answer -4.
  EXPECT_EQ(Call("layer_instance_get_instance", {RValue(double(sprite))}), -4);
  EXPECT_EQ(Call("layer_instance_get_instance", {RValue(-77.0)}), -4);
}

}  // namespace

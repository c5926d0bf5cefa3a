// The layer family's sequence element built-ins called through the built-in table: making
// and destroying elements, their placement fields, and their instances' play state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../gfx/console_capture.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "sequence/sequence_module.h"
#include "sequence_fixture.h"
#include "support/builtin_call.h"
#include "vm/structs.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

// The sequence members the instances ran, in order.
std::vector<std::string> g_LayerSequenceEventsRun;

// Stands in for a script event: it logs its name and passes the result through untouched. The
// shared log is what shows the order of the two events.
RValue& LayerSequenceOnDestroy(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_LayerSequenceEventsRun.push_back("destroy");
  return result;
}
RValue& LayerSequenceOnCleanUp(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_LayerSequenceEventsRun.push_back("clean_up");
  return result;
}

// Gives each test a room of its own, set as the running room, with one layer named "seq". The
// tests call the built-ins by name with numeric ids, as a script would, and then look at the
// element or its instance directly. Globals changed in SetUp are saved there and put back in
// TearDown.
class LayerSequenceBuiltins : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    Sequence_RegisterModule();
    kvtest::EnsureBuiltins("layer_sequence_create", Layer_RegisterFunctions);
    // The pools have to exist before the layer and its elements are made, and they outlive them in
    // TearDown.
    RoomLayers_InitPools();
    savedRoom_ = g_RunRoom;
    // The built-ins look up layers and elements in the running room, so the test's room has to be
    // that room before any call.
    g_RunRoom = &room_;
    layer_ = RoomLayers_CreateLayer(&room_, 0, "seq");
    // The log is global, so events from an earlier test would otherwise be counted in this one.
    g_LayerSequenceEventsRun.clear();
  }
  void TearDown() override {
    // Layers go first, while the pools and the running room are still in place for their elements.
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    g_RunRoom = savedRoom_;
    g_NewerRuntime = savedNewer_;
    SequenceWorld::TearDown();
  }

  static CSequence* Sequence(float length = 120) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    return s;
  }
  // A sequence element made by script on the test layer, with its instance.
  double Create(CSequence* s, double x = 0, double y = 0) {
    return Num(CallBuiltin("layer_sequence_create", {RValue(double(layer_->id)), RValue(x),
                                                     RValue(y), RValue(double(s->id))}));
  }
  // Goes from element id to element to instance, and gives null if the element is gone. The cast
  // doesn't check the kind, so pass ids of sequence elements only.
  static CSequenceInstance* InstanceOf(double element) {
    auto* e = static_cast<CLayerSequenceElement*>(
        RoomLayers_GetElementByID(g_RunRoom, int32_t(element), nullptr));
    return e ? g_SequenceManager.GetInstance(e->sequenceInstance) : nullptr;
  }
  static double Call(const char* name, double element) {
    return Num(CallBuiltin(name, {RValue(element)}));
  }
  // The setter form drops the built-in's result; tests read the value back through the matching
  // getter.
  static void Call(const char* name, double element, double value) {
    CallBuiltin(name, {RValue(element), RValue(value)});
  }

  CRoom room_;
  CRoom* savedRoom_ = nullptr;
  CLayer* layer_ = nullptr;
  bool savedNewer_ = false;
};

// Follows one creation through each link: the element holds the ids of the sequence and of the
// instance, and the instance holds the sequence's id. 12.5 and -4 are exact in a float, so plain
// equality works.
TEST_F(LayerSequenceBuiltins, CreateMakesAnElementWithItsInstanceInTheRunningRoom) {
  CSequence* s = Sequence();
  const double id = Create(s, 12.5, -4);
  auto* e =
      static_cast<CLayerSequenceElement*>(RoomLayers_GetElementByID(&room_, int32_t(id), nullptr));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 12.5f);
  EXPECT_EQ(e->y, -4.0f);
  EXPECT_EQ(e->sequence, s->id);
  CSequenceInstance* si = InstanceOf(id);
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(si->sequenceId, s->id);
  EXPECT_EQ(Num(CallBuiltin("layer_sequence_exists", {RValue(double(layer_->id)), RValue(id)})),
            1.0);
  const RValue seq = CallBuiltin("layer_sequence_get_sequence", {RValue(id)});
  ASSERT_EQ(seq.Kind(), unsigned(KIND_OBJECT));
  // The getters return the very objects the manager holds, not ids or copies, so pointers are
  // compared.
  EXPECT_EQ(seq.obj, s);
  const RValue inst = CallBuiltin("layer_sequence_get_instance", {RValue(id)});
  ASSERT_EQ(inst.Kind(), unsigned(KIND_OBJECT));
  EXPECT_EQ(inst.obj, si);
  EXPECT_EQ(Call("layer_sequence_get_length", id), 120.0);
  // The sequence may be named too.
  s->name = Text("walk");
  const double byName = Num(CallBuiltin("layer_sequence_create",
                                        {RValue("seq"), RValue(0.0), RValue(0.0), RValue("walk")}));
  EXPECT_NE(InstanceOf(byName), nullptr);
}

// Messages are compared in full, and the one for a missing sequence ends in a line break while the
// others don't. Each call has one bad argument, so the error can only come from that.
TEST_F(LayerSequenceBuiltins, CreateRaisesForAnUnknownSequenceOrLayer) {
  CSequence* s = Sequence();
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("layer_sequence_create",
                          {RValue(double(layer_->id)), RValue(0.0), RValue(0.0), RValue(99.0)});
            }),
            "layer_sequence_create() - couldn't find specified sequence\n");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("layer_sequence_create",
                          {RValue("nowhere"), RValue(0.0), RValue(0.0), RValue(double(s->id))});
            }),
            "layer_sequence_create() - could not find specified layer in current room");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("layer_sequence_get_instance", {}); }),
            "layer_sequence_get_instance() - wrong number of arguments");
  // A failed call must leave nothing behind on the layer.
  EXPECT_EQ(layer_->elements.count, 0);
}

TEST_F(LayerSequenceBuiltins, HeadPositionIsClampedToTheSequence) {
  CSequence* s = Sequence(120);
  const double id = Create(s);
  struct Case {
    double in, out;
  };
  // Values outside 0 to 120 go to the nearer bound, 60.5 keeps its fraction, and NaN, which has no
  // nearer bound, becomes 0.
  const Case cases[] = {{-3, 0}, {500, 120}, {60.5, 60.5}, {NAN, 0}};
  for (const Case& c : cases) {
    Call("layer_sequence_headpos", id, c.in);
    EXPECT_EQ(Call("layer_sequence_get_headpos", id), c.out) << c.in;
    // The previous head moves along with the head, so a jump leaves no span between the two.
    EXPECT_EQ(InstanceOf(id)->lastHeadPosition, float(c.out)) << c.in;
  }
  // Without its sequence only the lower bound holds.
  g_SequenceManager.FreeSequence(s);
  Call("layer_sequence_headpos", id, 500);
  EXPECT_EQ(Call("layer_sequence_get_headpos", id), 500.0);
  Call("layer_sequence_headpos", id, -1);
  EXPECT_EQ(Call("layer_sequence_get_headpos", id), 0.0);
  EXPECT_EQ(Call("layer_sequence_get_length", id), -1.0);
}

TEST_F(LayerSequenceBuiltins, PlayRestartsAFinishedInstanceFromTheEndItLeaves) {
  CSequence* s = Sequence(120);
  const double id = Create(s);
  CSequenceInstance* si = InstanceOf(id);
  struct Case {
    double direction, head;
  };
  // Forward play restarts at 0. Backward play restarts at 119, one frame before the length of 120,
  // and not at 120 itself.
  for (const Case& c : {Case{1, 0}, Case{-1, 119}}) {
    Call("layer_sequence_headdir", id, c.direction);
    // Paused as well as finished, so that play has both states to clear.
    Call("layer_sequence_pause", id);
    EXPECT_EQ(Call("layer_sequence_is_paused", id), 1.0);
    // Set by hand instead of playing to the end. The head is put at 50, which is neither restart
    // point, so a head left alone would be noticed.
    si->finished = true;
    si->headPosition = si->lastHeadPosition = 50;
    EXPECT_EQ(Call("layer_sequence_is_finished", id), 1.0);
    Call("layer_sequence_play", id);
    EXPECT_EQ(si->headPosition, float(c.head)) << c.direction;
    EXPECT_EQ(si->lastHeadPosition, float(c.head)) << c.direction;
    EXPECT_EQ(Call("layer_sequence_is_finished", id), 0.0);
    EXPECT_EQ(Call("layer_sequence_is_paused", id), 0.0);
  }
  // An instance still playing keeps its head.
  si->headPosition = 30;
  Call("layer_sequence_play", id);
  EXPECT_EQ(si->headPosition, 30.0f);
}

TEST_F(LayerSequenceBuiltins, HeadDirectionTakesTheSignAndZeroKeepsIt) {
  const double id = Create(Sequence());
  struct Case {
    double in, out;
  };
  // The cases build on each other and their order matters: -5 sets -1, the first 0 keeps it, 0.25
  // sets 1, and the second 0 keeps that. The size of the value is dropped; speed has its own
  // setter.
  const Case cases[] = {{-5, -1}, {0, -1}, {0.25, 1}, {0, 1}};
  for (const Case& c : cases) {
    Call("layer_sequence_headdir", id, c.in);
    EXPECT_EQ(Call("layer_sequence_get_headdir", id), c.out) << c.in;
  }
  Call("layer_sequence_speedscale", id, 2.5);
  EXPECT_EQ(Call("layer_sequence_get_speedscale", id), 2.5);
}

// No element has the id 4242. Nearly every call answers -1, but the head direction answers 1,
// which is also a real direction, so it can't be used to tell whether an element exists. The
// exists call answers 0.
TEST_F(LayerSequenceBuiltins, AMissingElementAnswersEachDefault) {
  struct Case {
    const char* name;
    double otherwise;
  };
  const Case cases[] = {
      {"layer_sequence_get_headdir", 1},     {"layer_sequence_get_headpos", -1},
      {"layer_sequence_get_x", -1},          {"layer_sequence_get_angle", -1},
      {"layer_sequence_get_speedscale", -1}, {"layer_sequence_get_length", -1},
      {"layer_sequence_is_paused", -1},      {"layer_sequence_is_finished", -1},
      {"layer_sequence_get_sequence", -1},   {"layer_sequence_get_instance", -1},
      {"layer_sequence_pause", -1},          {"layer_sequence_destroy", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, 4242), c.otherwise) << c.name;
  EXPECT_EQ(Num(CallBuiltin("layer_sequence_exists", {RValue(double(layer_->id)), RValue(4242.0)})),
            0.0);
  const RValue exists = CallBuiltin("sequence_instance_exists", {RValue(0.0)});
  // The kind is checked too: the answer has to be a real boolean, not a number that happens to be
  // 0.
  EXPECT_EQ(exists.Kind(), unsigned(KIND_BOOL));
  EXPECT_EQ(exists.val, 0.0);
}

TEST_F(LayerSequenceBuiltins, PlacementSettersMarkTheElementAndRefuseOtherKinds) {
  const double id = Create(Sequence());
  auto* e =
      static_cast<CLayerSequenceElement*>(RoomLayers_GetElementByID(&room_, int32_t(id), nullptr));
  // A sprite on the same layer has a valid id, so the lookup succeeds and it is the kind of
  // element that makes the calls refuse it.
  auto* sprite = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  sprite->x = 7;
  const double spriteId = RoomLayers_AddElement(&room_, layer_, sprite, false);
  struct Case {
    const char* setter;
    const char* getter;
    uint32_t bit;
  };
  // x and y share one change bit, the two scales share another, and the angle has its own.
  const Case cases[] = {
      {"layer_sequence_x", "layer_sequence_get_x", 0x4000},
      {"layer_sequence_y", "layer_sequence_get_y", 0x4000},
      {"layer_sequence_xscale", "layer_sequence_get_xscale", 0x8000},
      {"layer_sequence_yscale", "layer_sequence_get_yscale", 0x8000},
      {"layer_sequence_angle", "layer_sequence_get_angle", 0x80000},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the comparison shows this setter's bit and no other.
    e->changedMask = 0;
    Call(c.setter, id, 33);
    EXPECT_EQ(Call(c.getter, id), 33.0) << c.setter;
    EXPECT_EQ(e->changedMask, c.bit) << c.setter;

    // A new capture for each case, so the text holds just this setter's message. Unlike a failed
    // create, a wrong kind is reported on the console and raises no error.
    kvtest::DebugConsoleCapture console;
    Call(c.setter, spriteId, 99);
    EXPECT_EQ(console.text(), std::string(c.setter) + "() - invalid sequence element specified");
    EXPECT_EQ(Call(c.getter, spriteId), -1.0) << c.getter;
  }
  // The refused writes of 99 must not have reached the sprite: x keeps the 7 set above, and scale
  // and angle keep their starting values.
  EXPECT_EQ(sprite->x, 7.0f);
  EXPECT_EQ(sprite->xscale, 1.0f);
  EXPECT_EQ(sprite->angle, 0.0f);
}

TEST_F(LayerSequenceBuiltins, DestroyRunsDestroyThenCleanUpOnceAndTheSequenceStopsPlaying) {
  CSequence* s = Sequence();
  RValue method;
  VM_MakeMethod(&method, LayerSequenceOnDestroy, nullptr);
  s->AddValue("event_destroy", method, 0);
  VM_MakeMethod(&method, LayerSequenceOnCleanUp, nullptr);
  s->AddValue("event_clean_up", method, 0);
  const double id = Create(s);
  // Noted before the destroy, because afterwards there is no element left to reach the instance
  // through.
  const int32_t instanceId = InstanceOf(id)->id;
  // The exists call takes a sequence, not an instance, and tells whether an instance is playing
  // it. The neighbouring id gives 0.
  const RValue seq(double(s->id));
  EXPECT_EQ(CallBuiltin("sequence_instance_exists", {seq}).val, 1.0);
  EXPECT_EQ(CallBuiltin("sequence_instance_exists", {RValue(double(s->id + 1))}).val, 0.0);

  // A successful destroy returns -1, just as one on a missing element does, so success is read
  // from the lookups below.
  EXPECT_EQ(Call("layer_sequence_destroy", id), -1.0);
  EXPECT_EQ(g_LayerSequenceEventsRun, (std::vector<std::string>{"destroy", "clean_up"}));
  EXPECT_EQ(RoomLayers_GetElementByID(&room_, int32_t(id), nullptr), nullptr);
  EXPECT_EQ(g_SequenceManager.GetInstance(instanceId), nullptr);
  EXPECT_EQ(CallBuiltin("sequence_instance_exists", {seq}).val, 0.0);
  // The second call finds no element, so the events don't run again and the log stays at two
  // entries.
  Call("layer_sequence_destroy", id);
  EXPECT_EQ(g_LayerSequenceEventsRun.size(), 2u);
}

}  // namespace

// The per-instance built-in variables read and written through the variable table, with
// fake sprites, a fake rigid body and fake layers behind them.
#include "run/instance_variables.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/accessor.h"
#include "core/value_array.h"
#include "instance_fixture.h"
#include "run/bbox.h"
#include "run/builtin_var_table.h"
#include "run/frame_step.h"
#include "run/instance_variables_physics.h"
#include "run/main_loop.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

// Sprite 0: 32 x 32, origin (16, 16), 10 frames; sprite 1: 4 frames; sprite 2: a skeleton;
// sprite 3: 3 frames timed by a sequence track.
const std::map<int32_t, InstanceSpriteFacts> kSprites = {
    {0, {32, 32, 16, 16, 10, false}},
    {1, {8, 6, 2, 3, 4, false}},
    {2, {16, 16, 8, 8, 1, true}},
    {3, {4, 4, 0, 0, 3, false}},
};
// One frame of a sequence-timed sprite: where it starts on the play head and how long it lasts
// there.
struct Keyframe {
  float start, length;
};
// Frame 0 covers 0 to 2, frame 1 covers 2 to 5 and frame 2 covers 5 to 6. The unequal lengths make
// a frame number and a play head position differ.
const Keyframe kTiming[] = {{0, 2}, {2, 3}, {5, 1}};

// Only the addresses are used, as handles that can be told from null. They are given out in turn,
// so the fifth skeleton gets the first address again.
char g_skeletons[4];
int g_skeletonsMade = 0;
int g_skeletonsDestroyed = 0;
int32_t g_skeletonFrames = 10;
float g_skeletonFrame = 0;

// Stands in for a rigid body: reads are answered from state, and writes are noted in calls without
// changing state.
struct FakeBody {
  PhysicsBodyState state{};
  std::vector<std::string> calls;
};
FakeBody g_body;

// Turns a call into text for comparison. A call with one value still prints the second as 0, so a
// rotation of 45 becomes "rotation 45 0".
std::string Call(const char* what, double a, double b = 0) {
  char text[96];
  snprintf(text, sizeof text, "%s %g %g", what, a, b);
  return text;
}

std::vector<std::string> g_layerCalls;

// Registers the instance variables in an otherwise empty table and puts fakes behind the hooks
// they use. Tests go through Get and Set by name, so the lookup, the conversion and the getter or
// setter are all exercised together.
class InstanceVariablesTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedWorld_ = g_PhysicsWorldHooks;
    savedDestroySkeleton_ = Instance_Hooks.destroySkeleton;
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    // The table is emptied first so the instance group starts at index 0, which the order test
    // relies on.
    Variable_BuiltIn_FreeAll();
    BuiltinVariables_RegisterInstance();
    // Marks the end of the instance group: g_FirstGlobalBuiltinVariable then equals the number of
    // entries registered so far.
    Variable_BuiltIn_BeginGlobals();
    // A sprite outside the map is reported as missing, which is how sprite 9 comes to have a width
    // of 0 further down.
    g_InstanceSpriteHooks.facts = [](int32_t sprite, InstanceSpriteFacts* out) {
      auto it = kSprites.find(sprite);
      if (it == kSprites.end()) return false;
      *out = it->second;
      return true;
    };
    g_InstanceSpriteHooks.newSkeleton = [](int32_t) {
      return reinterpret_cast<CSkeletonInstance*>(&g_skeletons[g_skeletonsMade++ % 4]);
    };
    g_InstanceSpriteHooks.skeletonFrameCount = [](CInstance*) { return g_skeletonFrames; };
    g_InstanceSpriteHooks.skeletonFrame = [](CSkeletonInstance*) { return g_skeletonFrame; };
    g_InstanceSpriteHooks.setSkeletonFrame = [](CSkeletonInstance*, int32_t f) {
      g_skeletonFrame = float(f);
    };
    // A count of 0 means the sprite has no sequence timing, so only sprite 3 moves the play head.
    g_InstanceSpriteHooks.timingKeyframeCount = [](int32_t sprite) { return sprite == 3 ? 3 : 0; };
    g_InstanceSpriteHooks.timingKeyframe = [](int32_t, int32_t k, float* start, float* length) {
      *start = kTiming[k].start;
      *length = kTiming[k].length;
    };
    Instance_Hooks.destroySkeleton = [](CSkeletonInstance*) { ++g_skeletonsDestroyed; };
    // Only sprite 0 has a box here: 0 to 31 both ways around an origin of 16, 16.
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite != 0) return false;
      *out = {0, 0, 31, 31, 16, 16, 10, false, false};
      return true;
    };
    // The fakes are globals and keep their values between tests, so each test starts by resetting
    // them.
    g_skeletonsMade = g_skeletonsDestroyed = 0;
    g_skeletonFrames = 10;
    g_skeletonFrame = 0;
    g_body = FakeBody{};
    g_layerCalls.clear();
    MakeObjects({{"o_flask"}});
    inst_ = Make(0, 0, 100, 100);
  }
  void TearDown() override {
    // No real body, skeleton or world lies behind these pointers, so they are cleared before the
    // base fixture cleans up the instance and the room.
    inst_->physicsObject = nullptr;
    inst_->skeleton = nullptr;
    room_.physicsWorld = nullptr;
    g_InstanceSpriteHooks = InstanceSpriteHooks{};
    g_InstancePhysicsHooks = InstancePhysicsHooks{};
    g_InstanceVariableHooks = InstanceVariableHooks{};
    g_BBoxHooks = BBoxHooks{};
    g_PhysicsWorldHooks = savedWorld_;
    Instance_Hooks.destroySkeleton = savedDestroySkeleton_;
    // Set by the object runtime test. Left on, it would give accessors to the instances of later
    // tests.
    g_GameHeader.jsMode = false;
    EventTest::TearDown();
    Variable_BuiltIn_FreeAll();
  }

  // An unknown name fails the test but does not stop it; the caller goes on with the negative id.
  static int32_t Id(const char* name) {
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Reads through the built-in table without looking at the object's own variables. Structs are
  // passed as well, so self need not be a real instance.
  static RValue Get(VXObjectBase* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue result;
    Variable_BuiltIn_Get(AsInstance(self), Id(name), index, &result);
    return result;
  }
  // Also checks the kind, so an undefined or unset result is not mistaken for the number 0.
  static double Num(VXObjectBase* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue r = Get(self, name, index);
    EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
    return r.val;
  }
  // Goes through the direct setter, which raises the error for read-only entries.
  static void Set(VXObjectBase* self, const char* name, RValue value,
                  int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue_Direct(self, Id(name), index, &value);
  }
  // The runtime error an assignment raises, or "" when it raises none.
  static std::string SetError(VXObjectBase* self, const char* name, RValue value,
                              int32_t index = ARRAY_INDEX_NONE) {
    try {
      Set(self, name, value, index);
    } catch (const VXKVLException& e) {
      return e.what();
    }
    return "";
  }
  // The text of the error a read raises, or an empty string when it raises none.
  static std::string GetError(VXObjectBase* self, const char* name, int32_t index) {
    try {
      Get(self, name, index);
    } catch (const VXKVLException& e) {
      return e.what();
    }
    return "";
  }

  // Gives the instance a body but the room no world, so tests can tell which of the two an entry
  // needs.
  void GiveBody() {
    inst_->physicsObject = reinterpret_cast<CPhysicsObject*>(&g_body);
    g_InstancePhysicsHooks.readBody = [](CPhysicsObject* body, PhysicsBodyState* out) {
      *out = reinterpret_cast<FakeBody*>(body)->state;
      return true;
    };
  }

  CInstance* inst_ = nullptr;

 private:
  // Kept so that TearDown restores the previous hooks instead of leaving empty ones.
  PhysicsWorldHooks savedWorld_;
  void (*savedDestroySkeleton_)(CSkeletonInstance*) = nullptr;
};

TEST_F(InstanceVariablesTest, TheInstanceGroupIsRegisteredInTableOrder) {
  int32_t count = 0;
  const BuiltinVarEntry* names = BuiltinVarTable_Instance(&count);
  // Nothing but the instance group has been registered, so the two counts must agree.
  ASSERT_EQ(Variable_BuiltIn_GetCount(), count);
  for (int32_t n = 0; n < count; ++n) {
    const BuiltinVariableRecord* record = Variable_BuiltIn_GetRecord(n);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, names[n].name);
    EXPECT_NE(record->getter, nullptr) << names[n].name;
    // A setter exists exactly where the table says the entry can be set.
    EXPECT_EQ(record->writable, names[n].canSet) << names[n].name;
    EXPECT_EQ(record->setter != nullptr, names[n].canSet) << names[n].name;
  }
  // A few fixed positions, so that an entry inserted or moved in the table is noticed even though
  // the names still match.
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("alarm"), 16);
  EXPECT_EQ(Variable_BuiltIn_Find("sequence_instance"), count - 1);
  EXPECT_EQ(g_FirstGlobalBuiltinVariable, count);
  EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
}

TEST_F(InstanceVariablesTest, ReadOnlyEntriesRefuseAssignment) {
  for (const char* name : {"id", "object_index", "bbox_left", "path_index", "image_number",
                           "phy_mass", "sequence_instance"}) {
    EXPECT_EQ(SetError(inst_, name, RValue(1.0)),
              std::string("unable to set built in variable ") + name + "\n")
        << name;
  }
  // The refused assignment left the id alone.
  EXPECT_EQ(Num(inst_, "id"), double(inst_->id));
}

// Each case assigns one value (or none) to one entry, then reads one entry back.
TEST_F(InstanceVariablesTest, AssignAndRead) {
  // A null assign makes a case that only reads, showing the value a new instance starts with.
  // Assigning and reading may use different names, to check what one entry does to another.
  struct Case {
    const char* assign;
    int32_t index;
    double value;
    const char* read;
    int32_t readIndex;
    double expected;
  };
  // Conversions differ by entry. Alarms drop the fraction, so 2.9 gives 2 and -3.7 gives -3.
  // mask_index rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. Switches such as solid need
  // more than 0.5, and a blend of -1 keeps its low 24 bits.
  const int32_t kNone = ARRAY_INDEX_NONE;
  // Sizes scale with the sprite: 32 x -2 gives a width of -64, sign included, and an origin of 16
  // x 3 gives a y offset of 48. Moving to 200.25 puts the left edge at 200.25 - 16 = 184.25, read
  // as 184.
  const Case cases[] = {
      {"x", kNone, 12.5, "x", kNone, 12.5},
      {"hspeed", kNone, 3, "speed", kNone, 5},  // with vspeed -4 set first, below
      {"direction", kNone, -90, "direction", kNone, 270},
      {"friction", kNone, 0.25, "friction", kNone, 0.25},
      {"alarm", 3, 2.9, "alarm", 3, 2},
      {"alarm", kNone, 5, "alarm", 0, 5},
      {"alarm", 11, -3.7, "alarm", 11, -3},
      {"solid", kNone, 0.4, "solid", kNone, 0},
      {"solid", kNone, 0.5, "solid", kNone, 0},
      {"solid", kNone, 0.6, "solid", kNone, 1},
      {"visible", kNone, 0, "visible", kNone, 0},
      {"persistent", kNone, 2, "persistent", kNone, 1},
      {"timeline_running", kNone, 0.6, "timeline_running", kNone, 1},
      {"timeline_running", kNone, 0.4, "timeline_running", kNone, 0},
      {"timeline_loop", kNone, 1.5, "timeline_loop", kNone, 1},
      {"image_single", kNone, 3, "image_speed", kNone, 0},
      {"image_single", kNone, 3, "image_index", kNone, 3},
      {"image_single", kNone, 3, "image_single", kNone, 3},
      {"image_single", kNone, -1, "image_speed", kNone, 1},
      {"image_single", kNone, -1, "image_single", kNone, -1},
      {"image_index", kNone, 25.5, "image_index", kNone, 25.5},
      {"image_blend", kNone, -1, "image_blend", kNone, 0xFFFFFF},
      {"image_blend", kNone, 0x123456, "image_blend", kNone, 0x123456},
      {"mask_index", kNone, 2.5, "mask_index", kNone, 2},
      {"mask_index", kNone, 3.5, "mask_index", kNone, 4},
      {nullptr, kNone, 0, "path_index", kNone, -1},
      {nullptr, kNone, 0, "path_scale", kNone, 0},
      {nullptr, kNone, 0, "path_position", kNone, 0},
      {"path_position", kNone, 1.5, "path_position", kNone, 1},
      {"path_positionprevious", kNone, -2, "path_positionprevious", kNone, 0},
      {"path_endaction", kNone, 2.5, "path_endaction", kNone, 2},
      {"path_speed", kNone, -3, "path_speed", kNone, -3},
      {nullptr, kNone, 0, "timeline_index", kNone, -1},
      {nullptr, kNone, 0, "timeline_speed", kNone, -1},
      {"timeline_index", kNone, 1.6, "timeline_index", kNone, 2},
      {"timeline_position", kNone, 7, "timeline_position", kNone, 7},
      {"sprite_index", kNone, 1, "sprite_width", kNone, 8},
      {"image_xscale", kNone, -2, "sprite_width", kNone, -64},
      {"image_yscale", kNone, 3, "sprite_yoffset", kNone, 48},
      {"sprite_index", kNone, 9, "sprite_width", kNone, 0},
      {"sprite_index", kNone, 9, "image_number", kNone, 0},
      {nullptr, kNone, 0, "image_number", kNone, 10},
      {nullptr, kNone, 0, "bbox_left", kNone, 84},
      {"image_xscale", kNone, -1, "bbox_right", kNone, 115},
      {"x", kNone, 200.25, "bbox_left", kNone, 184},
      {nullptr, kNone, 0, "webgl_enabled", kNone, 1},
      {nullptr, kNone, 0, "display_aa", kNone, 0},
      {nullptr, kNone, 0, "layer", kNone, -1},
      {nullptr, kNone, 0, "in_sequence", kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.assign ? c.assign : "-") + " -> " + c.read);
    // A new instance for each case, so no assignment carries over into the next.
    CInstance* inst = Make(0, 0, 100, 100);
    // Setting the sprite an instance already has does nothing, so it is first moved to none; the
    // setter then treats sprite 0 as a change.
    inst->sprite_index = -1;
    Instance_SetSpriteIndex(inst, 0);
    // With hspeed 3 this makes the 3-4-5 triangle, hence the expected speed of 5.
    if (std::string(c.read) == "speed") Set(inst, "vspeed", RValue(-4.0));
    if (c.assign) Set(inst, c.assign, RValue(c.value), c.index);
    EXPECT_EQ(Num(inst, c.read, c.readIndex), c.expected);
  }
}

TEST_F(InstanceVariablesTest, AlarmIndexOutsideTheTwelveIsAnError) {
  // 12 is the first index past the end; -1 and 100 cover both sides beyond it.
  for (int32_t index : {12, -1, 100}) {
    const std::string expected =
        "alarm :: variable Index [" + std::to_string(index) + "] out of range [12]";
    EXPECT_EQ(SetError(inst_, "alarm", RValue(5.0), index), expected);
    EXPECT_EQ(GetError(inst_, "alarm", index), expected);
  }
  // Every alarm still holds its default, so a refused write did not land in another slot.
  for (int32_t a : inst_->Extras().alarm) EXPECT_EQ(a, -1);
  // Called directly, the getter answers -1 for a bad index. The error comes from the variable
  // entry above it.
  EXPECT_EQ(Instance_GetAlarm(inst_, 12), -1);
}

TEST_F(InstanceVariablesTest, SpriteChangeResetsTheFrameOnlyPastTheNewSpritesFrames) {
  Instance_SetSpriteIndex(inst_, 0);
  Set(inst_, "image_index", RValue(7.0));
  // Cleared so that a later mark can only come from the sprite assignment that follows.
  inst_->instanceFlags &= ~kInstanceFlagBBoxDirty;
  Set(inst_, "sprite_index", RValue(0.0));
  EXPECT_EQ(inst_->image_index, 7.0f);
  EXPECT_EQ(inst_->instanceFlags & kInstanceFlagBBoxDirty, 0u) << "the same sprite changes nothing";

  Set(inst_, "image_index", RValue(3.5));
  Set(inst_, "sprite_index", RValue(1.0));  // 4 frames: 3.5 stays
  EXPECT_EQ(inst_->image_index, 3.5f);
  EXPECT_NE(inst_->instanceFlags & kInstanceFlagBBoxDirty, 0u);
  // Frame 4 is the first one past a sprite of 4 frames. The detour over sprite 0 is needed because
  // assigning sprite 1 again would change nothing, and its 10 frames leave the 4 as it is. Going
  // back finds 4 outside 0 to 3 and resets it to 0.
  Set(inst_, "image_index", RValue(4.0));
  Set(inst_, "sprite_index", RValue(0.0));
  Set(inst_, "sprite_index", RValue(1.0));
  EXPECT_EQ(inst_->image_index, 0.0f);
}

TEST_F(InstanceVariablesTest, SkeletonSpritesGetFreshStateAndRescaleTheirFrame) {
  Set(inst_, "sprite_index", RValue(2.0));
  ASSERT_NE(inst_->skeleton, nullptr);
  EXPECT_EQ(g_skeletonsMade, 1);
  Set(inst_, "image_index", RValue(4.0));
  // The skeleton's own frame, kept apart from image_index so that the two rescalings can be told
  // apart.
  g_skeletonFrame = 5;
  EXPECT_EQ(Num(inst_, "image_number"), 10);
  // This read also notes the frame count. The note is what a later read compares with to see that
  // the animation has changed.
  EXPECT_EQ(Num(inst_, "image_index"), 4);  // remembers 10 frames
  g_skeletonFrames = 25;                    // the animation got longer
  // The count went from 10 to 25, a factor of 2.5, so reading turns 4 into 10 and moves the
  // skeleton's frame as well.
  EXPECT_EQ(Num(inst_, "image_index"), 10);
  EXPECT_EQ(g_skeletonFrame, 12) << "5 x 2.5, truncated";
  // The first read has noted the new count of 25, so the factor is not applied a second time.
  EXPECT_EQ(Num(inst_, "image_index"), 10) << "rescaled once";

  // Leaving the skeleton sprite destroys its state and forgets the frame count, so a later
  // skeleton is not rescaled against an old one.
  Set(inst_, "sprite_index", RValue(0.0));
  EXPECT_EQ(inst_->skeleton, nullptr);
  EXPECT_EQ(g_skeletonsDestroyed, 1);
  EXPECT_EQ(inst_->Extras().rememberedImageNumber, -1.0f);
}

TEST_F(InstanceVariablesTest, SequenceTimedSpritesMoveTheirPlayHead) {
  Set(inst_, "sprite_index", RValue(3.0));
  struct Case {
    double index;
    float position;
  };
  // The index wraps within the 3 frames, and its fraction is a share of that frame's length. 4.5
  // wraps to 1.5, halfway through frame 1: 2 + 0.5 x 3 = 3.5. -0.5 wraps to 2.5: 5 + 0.5 x 1 =
  // 5.5.
  for (const Case& c : {Case{4.5, 3.5f}, Case{-0.5, 5.5f}, Case{0, 0}, Case{2.25, 5.25f}}) {
    Set(inst_, "image_index", RValue(c.index));
    // Only the play head wraps; image_index keeps the number it was given, even when negative.
    EXPECT_EQ(inst_->image_index, float(c.index));
    EXPECT_FLOAT_EQ(inst_->Extras().sequencePosition, c.position) << c.index;
  }
}

TEST_F(InstanceVariablesTest, TransformSettersKeepThePlainFlag) {
  // The flag is worked out once for the untouched instance; from then on the setters have to keep
  // it right.
  Instance_UpdatePlainTransformFlag(inst_);
  ASSERT_NE(inst_->instanceFlags & kInstanceFlagPlainTransform, 0u);
  struct Case {
    // The changed value must clear the plain flag and the plain one must bring it back. marksBox
    // tells whether the entry affects the bounding box, which alpha and blend do not.
    const char* name;
    double changed, plain;
    bool marksBox;
  };
  const Case cases[] = {{"image_xscale", 2, 1, true},
                        {"image_yscale", -1, 1, true},
                        {"image_angle", 45, 0, true},
                        {"image_alpha", 0.5, 1, false},
                        {"image_blend", 0xFF, 0xFFFFFF, false}};
  for (const Case& c : cases) {
    // Cleared in every round, because putting the plain value back at the end of the last one may
    // have marked the box again.
    inst_->instanceFlags &= ~kInstanceFlagBBoxDirty;
    Set(inst_, c.name, RValue(c.changed));
    EXPECT_EQ(inst_->instanceFlags & kInstanceFlagPlainTransform, 0u) << c.name;
    EXPECT_EQ((inst_->instanceFlags & kInstanceFlagBBoxDirty) != 0, c.marksBox) << c.name;
    Set(inst_, c.name, RValue(c.plain));
    EXPECT_NE(inst_->instanceFlags & kInstanceFlagPlainTransform, 0u) << c.name;
  }
}

TEST_F(InstanceVariablesTest, DepthAndSolidReachTheLists) {
  // Making the instance may have queued it already, so the count starts from an empty list.
  Instance_ClearPendingList(kPendingDepthChanged);
  // The depth it already has, so nothing is queued.
  Set(inst_, "depth", RValue(0.0));
  EXPECT_EQ(Instance_PendingList(kPendingDepthChanged).count, 0);
  Set(inst_, "depth", RValue(-10.0));
  ASSERT_EQ(Instance_PendingList(kPendingDepthChanged).count, 1);
  EXPECT_EQ(Instance_PendingList(kPendingDepthChanged).items[0], inst_);
  EXPECT_EQ(Instance_GetSortedDepth(inst_), 0.0f) << "re-sorted only at the end of the step";

  // Static so that the lambda below can use it without a capture. It therefore outlives the test
  // and is cleared at the start.
  static std::vector<CInstance*> removed;
  removed.clear();
  auto savedRemove = Instance_Hooks.rtreeRemoveInstance;
  Instance_Hooks.rtreeRemoveInstance = [](CInstance* i) { removed.push_back(i); };
  Set(inst_, "solid", RValue(1.0));
  EXPECT_NE(inst_->instanceFlags & kInstanceFlagSolid, 0u);
  Set(inst_, "solid", RValue(0.0));
  EXPECT_EQ(inst_->instanceFlags & kInstanceFlagSolid, 0u);
  EXPECT_EQ(removed, std::vector<CInstance*>{inst_});
  // With this flag on its object, an instance that stops being solid must stay in the index, so
  // the number of removals stays at 1.
  inst_->object->flags |= kObjectCollides;  // kept in the index for its collision events
  Set(inst_, "solid", RValue(0.0));
  EXPECT_EQ(removed.size(), 1u);
  // TearDown does not restore this hook, so the test does it.
  Instance_Hooks.rtreeRemoveInstance = savedRemove;
}

TEST_F(InstanceVariablesTest, LoopStateEntriesReadTheirSources) {
  AsyncLoadMap = 4;
  EventDataMap = 7;
  const int64_t savedDelta = DeltaTime;
  DeltaTime = 16667;
  EXPECT_EQ(Num(inst_, "async_load"), 4);
  EXPECT_EQ(Num(inst_, "event_data"), 7);
  EXPECT_EQ(Num(inst_, "delta_time"), 16667);
  // Back to -1, the value that both entries report when there is no map.
  AsyncLoadMap = EventDataMap = -1;
  DeltaTime = savedDelta;
  EXPECT_EQ(Num(inst_, "async_load"), -1);

  // Both entries are read straight from the instance's flags, so setting the bits is enough.
  inst_->instanceFlags |= kInstanceFlagIndexed | kInstanceFlagSequenceDriven;
  EXPECT_EQ(Num(inst_, "in_collision_tree"), 1);
  EXPECT_EQ(Num(inst_, "in_sequence"), 1);
  EXPECT_EQ(Get(inst_, "sequence_instance").Kind(), KIND_UNDEFINED);
}

TEST_F(InstanceVariablesTest, LayerEntryMovesTheInstanceBetweenLayers) {
  // Two layers exist: 3 is an ordinary one and 9 is dynamic.
  g_InstanceVariableHooks.findLayer = [](int32_t id, bool* dynamic) {
    *dynamic = id == 9;
    return id == 3 || id == 9;
  };
  // Only a known layer sets the flag, so after a request for layer 5 the instance is on none.
  g_InstanceVariableHooks.addToLayer = [](CRoom*, int32_t id, CInstance* i) {
    g_layerCalls.push_back(Call("add", id));
    if (id == 3 || id == 9) i->instanceFlags |= kInstanceFlagOnLayer;
  };
  auto savedRemove = g_RoomHooks.RemoveInstanceFromLayers;
  g_RoomHooks.RemoveInstanceFromLayers = [](CRoom*, CInstance* i) {
    g_layerCalls.push_back("remove");
    i->instanceFlags &= ~kInstanceFlagOnLayer;
  };
  // The fraction is dropped, so 3.7 means layer 3.
  Set(inst_, "layer", RValue(3.7));
  EXPECT_EQ(inst_->layer, 3);
  EXPECT_EQ(Num(inst_, "layer"), 3);
  Set(inst_, "layer", RValue(9.0));
  EXPECT_EQ(Num(inst_, "layer"), -1) << "a layer made for a depth is not shown";
  Set(inst_, "layer", RValue(5.0));
  EXPECT_EQ(Num(inst_, "layer"), -1) << "no such layer";
  // Each assignment takes the instance off its layer before adding it to the next. For layer 5 the
  // removal still happens, so a bad id leaves the instance without a layer.
  EXPECT_EQ(g_layerCalls, (std::vector<std::string>{"remove", "add 3 0", "remove", "add 9 0",
                                                    "remove", "add 5 0"}));
  // The fixture saves and resets other hooks but not this one.
  g_RoomHooks.RemoveInstanceFromLayers = savedRemove;
}

TEST_F(InstanceVariablesTest, ObjectsThatAreNoInstanceReadNeutralValues) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  s->className = "Object";
  // The entries do not agree on one neutral value: id gives -1, image_index gives 0 and x gives an
  // unset value.
  EXPECT_EQ(Num(s, "id"), -1);
  EXPECT_EQ(Num(s, "image_index"), 0);
  EXPECT_EQ(Get(s, "x").Kind(), KIND_UNSET);
  // The loop's own values are the same for every reader, structs included.
  const int64_t savedDelta = DeltaTime;
  DeltaTime = 33333;
  EventDataMap = 3;
  EXPECT_EQ(Num(s, "delta_time"), 33333);
  EXPECT_EQ(Num(s, "event_data"), 3);
  EXPECT_EQ(Num(s, "async_load"), AsyncLoadMap);
  EXPECT_EQ(Num(s, "webgl_enabled"), 1);
  DeltaTime = savedDelta;
  EventDataMap = -1;
  RValue five(5.0);
  // The setter is called straight from its record, with a struct where it expects an instance. It
  // must report the assignment as handled.
  EXPECT_TRUE(
      Variable_BuiltIn_GetRecord(Id("speed"))->setter(AsInstance(s), ARRAY_INDEX_NONE, &five));
}

TEST_F(InstanceVariablesTest, PhysicsEntriesWithoutABodyOrWorld) {
  EXPECT_EQ(Get(inst_, "phy_mass").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Get(inst_, "phy_position_x").Kind(), KIND_UNDEFINED);
  const std::string noBody =
      "Can not set the physics property for object \"o_flask\", as physics have not been "
      "enabled for this object.";
  const std::string noWorld =
      "Can not set any physics properties as physics has not been in this room.";
  // Rotation needs the body alone, so the missing body is what it reports. The position also needs
  // the world for its scale and complains about that first, with or without a body.
  EXPECT_EQ(SetError(inst_, "phy_rotation", RValue(10.0)), noBody);
  EXPECT_EQ(SetError(inst_, "phy_position_x", RValue(10.0)), noWorld);
  GiveBody();
  EXPECT_EQ(SetError(inst_, "phy_position_x", RValue(10.0)), noWorld);
  EXPECT_EQ(Get(inst_, "phy_position_x").Kind(), KIND_UNDEFINED) << "needs the world";
  EXPECT_EQ(Get(inst_, "phy_mass").Kind(), KIND_NUMBER) << "the body alone will do";
  // Without a current room the assignment is dropped in silence. The room is put back below,
  // before the fixture is torn down.
  g_RunRoom = nullptr;
  EXPECT_EQ(SetError(inst_, "phy_position_x", RValue(10.0)), "") << "no room: nothing happens";
  g_RunRoom = &room_;
}

TEST_F(InstanceVariablesTest, PhysicsEntriesConvertBetweenPixelsAndMetres) {
  // Only its address matters, as a world that is not null; the hooks below ignore it.
  static int world;
  room_.physicsWorld = &world;
  room_.speed = 30;
  // Reading divides by the scale and writing multiplies by it: a body at 10 reads as 20, and
  // assigning 6 sends 3 to the body.
  g_PhysicsWorldHooks.WorldScale = [](void*) { return 0.5f; };
  GiveBody();
  PhysicsBodyState& b = g_body.state;
  b.type = 2;
  b.awake = false;
  b.positionX = 10;
  b.positionY = -4;
  b.previousX = 9;
  b.angle = 3.1415927f / 2;
  b.angularVelocity = -3.1415927f;
  b.linearVelocityX = 30;
  b.linearVelocityY = 40;
  b.mass = 2;
  b.inertia = 1;
  // Inertia is reported about the body's origin, so mass times the squared distance to the centre
  // is added: 1 + 2 x (3 x 3 + 4 x 4) = 51.
  b.localCentreX = 3;
  b.localCentreY = 4;
  b.worldCentreX = 7;
  g_InstancePhysicsHooks.collisionPointCount = [](void*, CInstance*) { return 2; };
  // Contact n lies at 10n + 1, 10n + 2 and is reported unscaled. From the third on the hook
  // returns false, which reads as undefined.
  g_InstancePhysicsHooks.collisionPoint = [](void*, CInstance*, int32_t n, float* x, float* y) {
    *x = float(10 * n + 1);
    *y = float(10 * n + 2);
    return n < 2;
  };
  struct Read {
    const char* name;
    int32_t index;
    double expected;
  };
  const int32_t kNone = ARRAY_INDEX_NONE;
  // The phy_speed entries are pixels per step: the velocity 30, 40 is 60, 80 in pixels per second,
  // and at 30 steps a second that is 2 and 80 / 30. The length of 60, 80 is 100, hence 100 / 30
  // for phy_speed.
  const Read reads[] = {
      {"phy_position_x", kNone, 20},
      {"phy_position_y", kNone, -8},
      {"phy_position_xprevious", kNone, 18},
      {"phy_rotation", kNone, 90},
      {"phy_angular_velocity", kNone, -180},
      {"phy_linear_velocity_x", kNone, 60},
      {"phy_speed_x", kNone, 2},
      {"phy_speed_y", kNone, 80.0 / 30},
      {"phy_speed", kNone, 100.0 / 30},
      {"phy_inertia", kNone, 51},
      {"phy_com_x", kNone, 14},
      {"phy_dynamic", kNone, 1},
      {"phy_kinematic", kNone, 0},
      {"phy_sleeping", kNone, 1},
      {"phy_collision_points", kNone, 2},
      {"phy_collision_x", kNone, 1},
      {"phy_collision_y", 1, 12},
  };
  for (const Read& r : reads) {
    RValue v = Get(inst_, r.name, r.index);
    ASSERT_EQ(v.Kind(), KIND_NUMBER) << r.name;
    // The angles and speeds pass through float arithmetic, so they are compared with a small
    // tolerance.
    EXPECT_NEAR(v.val, r.expected, 1e-5) << r.name;
  }
  EXPECT_EQ(Get(inst_, "phy_collision_x", 2).Kind(), KIND_UNDEFINED) << "no third contact";

  // These hooks only log. The state stays as set above, so each write is checked against the same
  // starting values.
  auto& h = g_InstancePhysicsHooks;
  h.setPosition = [](CPhysicsObject*, float x, float y) {
    g_body.calls.push_back(Call("position", x, y));
  };
  h.setLinearVelocity = [](CPhysicsObject*, float x, float y) {
    g_body.calls.push_back(Call("velocity", x, y));
  };
  h.setRotation = [](CPhysicsObject*, float d) { g_body.calls.push_back(Call("rotation", d)); };
  h.setBullet = [](CPhysicsObject*, bool on) { g_body.calls.push_back(Call("bullet", on)); };
  h.setActive = [](CPhysicsObject*, bool on) { g_body.calls.push_back(Call("active", on)); };
  // Setting one axis sends both, the other taken from the body: x stays 10 while y becomes 6 x 0.5
  // = 3. phy_speed_y turns 2 pixels per step into 2 x 30 x 0.5 = 30. Rotation is passed on in
  // degrees, and 0.5 does not count as on.
  Set(inst_, "phy_position_y", RValue(6.0));
  Set(inst_, "phy_linear_velocity_x", RValue(2.0));
  Set(inst_, "phy_speed_y", RValue(2.0));
  Set(inst_, "phy_rotation", RValue(45.0));
  Set(inst_, "phy_bullet", RValue(0.6));
  Set(inst_, "phy_active", RValue(0.5));
  EXPECT_EQ(g_body.calls,
            (std::vector<std::string>{"position 10 3", "velocity 1 40", "velocity 30 30",
                                      "rotation 45 0", "bullet 1 0", "active 0 0"}));
}

TEST_F(InstanceVariablesTest, ObjectRuntimeModeGivesEveryInstanceAccessors) {
  CInstance* plain = Make(0);
  EXPECT_EQ(plain->GetValueCellIfExists(Id("x")), nullptr);
  // Accessors are given while an instance is being made, so the mode must be on before Make. The
  // instance made earlier has none.
  g_GameHeader.jsMode = true;
  CInstance* inst = Make(0, 0, 5, 6);
  const int32_t count = g_FirstGlobalBuiltinVariable;
  for (int32_t id = 0; id < count; ++id) {
    RValue* cell = inst->GetValueCellIfExists(id);
    ASSERT_NE(cell, nullptr) << Variable_BuiltIn_GetName(id);
    EXPECT_TRUE(RValue_IsPropertyObject(cell)) << Variable_BuiltIn_GetName(id);
  }
  RValue read;
  // The instance is passed as the object to read from, since the cell holds the accessor and not
  // the value.
  RValue_GetThroughProperty(&read, inst->GetValueCellIfExists(Id("x")), inst, ARRAY_INDEX_NONE);
  EXPECT_EQ(read.val, 5);
  RValue value(2.9);
  // Writing through the accessor applies the same conversion as the variable table: 2.9 becomes 2,
  // in slot 4.
  RValue_Assign(inst->GetValueCellIfExists(Id("alarm")), &value, inst, 4);
  EXPECT_EQ(inst->Extras().alarm[4], 2);
  RValue_GetThroughProperty(&read, inst->GetValueCellIfExists(Id("alarm")), inst, 4);
  EXPECT_EQ(read.val, 2);
  try {
    // A read-only entry has an accessor too, but it refuses the assignment with a message of its
    // own, unlike the one from the direct setter.
    RValue_Assign(inst->GetValueCellIfExists(Id("id")), &value, inst, ARRAY_INDEX_NONE);
    ADD_FAILURE() << "id took a value";
  } catch (const VXKVLException& e) {
    EXPECT_THAT(e.what(), HasSubstr("Unable to set property"));
  }
  // The first global entry gets no accessor on the instance; the group ends right before it.
  EXPECT_EQ(inst->GetValueCellIfExists(g_FirstGlobalBuiltinVariable), nullptr);
}

}  // namespace
}  // namespace kvtest

// The debugger's instance and variable dumps byte for byte: the instance's fixed fields
// with and without path, sprite and body, the variable blocks, the global block's
// exclusions, struct dumps through prototypes, and the requests of commands 7, 8 and 12
// with handles that no longer name a live object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/hash_map.h"
#include "core/value_array.h"
#include "debug/debug_dumps.h"
#include "debug/debug_reply.h"
#include "run/instance_fixture.h"
#include "run/instance_variables.h"
#include "run/instance_variables_physics.h"
#include "run/physics_setup.h"
#include "vm/array_object.h"
#include "vm/gc.h"
#include "vm/gc_hooks.h"
#include "vm/variable_registry.h"

namespace {

using kvtest::DebugReplyReader;
using kvtest::DebugRequestBytes;
using kvtest::DebugRun;
using kvtest::DebugWritten;

// Counts the words before the variable block while g_NewerRuntime is off. Fields are numbered from
// 1, so field n is word n - 1: field 79 is the last fixed word, w[78], and the "field 80" checked
// below is w[79], the count that opens the variable block.
constexpr int kInspectFixedFields = 79;

// Has static storage because the instance keeps a cast pointer to it from the sprite test until
// TearDown clears that pointer, after the test body has returned.
PhysicsBodyState g_inspectBody;

// Gives a float's bit pattern, so dumped floats are compared exactly and as words. It also keeps
// the two kinds of -1 apart: as a float it is 0xBF800000, as an integer 0xFFFFFFFF.
uint32_t InspectBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Gives each test one instance, a fresh global object and freshly registered built-in variables.
// The dump writers read process-wide state (GlobalObject, the hook tables, the built-in table), so
// whatever a test replaces there has to be put back or reset in TearDown.
class DebugInspect : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    Variable_BuiltIn_FreeAll();
    BuiltinVariables_RegisterInstance();
    Variable_BuiltIn_BeginGlobals();
    // Both saves must come before the lines and tests that overwrite these globals; TearDown
    // restores from them.
    savedGlobal_ = GlobalObject;
    savedWorld_ = g_PhysicsWorldHooks;
    // An empty struct stands in as the global object, so the global block test can count exactly
    // the slots it adds itself.
    GlobalObject = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    MakeObjects({{"o_probe"}});
    // The last three arguments come back in the dump: 5 as field 45, and 12 and 34 as fields 3 and
    // 4 and again as 42 and 43.
    inst_ = Make(0, 5, 12, 34);
  }
  void TearDown() override {
    // The body and the world are plain static data behind cast pointers. They are detached before
    // the base fixture comes down, so nothing that runs there can take them for real physics
    // objects.
    inst_->physicsObject = nullptr;
    room_.physicsWorld = nullptr;
    g_InstanceSpriteHooks = InstanceSpriteHooks{};
    g_InstancePhysicsHooks = InstancePhysicsHooks{};
    g_PhysicsWorldHooks = savedWorld_;
    GlobalObject = savedGlobal_;
    EventTest::TearDown();
    Variable_BuiltIn_FreeAll();
  }
  // The instance dump as words (the fixed fields, then the rest).
  std::vector<uint32_t> DumpWords() {
    DebugReplyReader r = DebugWritten([&](IBuffer* b) { Debug_WriteInstance(b, inst_); });
    // Division by 4 would drop an incomplete last word, so this suits dumps made of whole words
    // only. The request test also relies on it to work out how many bytes to skip.
    std::vector<uint32_t> words(r.bytes.size() / 4);
    memcpy(words.data(), r.bytes.data(), words.size() * 4);
    return words;
  }
  // Setting the kind is what turns a newly allocated slot into a set variable; a slot that only
  // went through FindOrAllocValue stays unset, and several tests use that difference.
  static void SetNumber(VXObjectBase* o, const char* name, double v) {
    RValue* cell = o->FindOrAllocValue(Code_Variable_FindOrAdd(name));
    cell->kind = KIND_NUMBER;
    cell->val = v;
  }
  // Takes the id rather than a name so a test can choose the exact index it expects back. A null
  // value is allowed and gives a slot of object kind that holds no object.
  static void SetObject(VXObjectBase* o, VariableId id, VXObjectBase* value) {
    RValue* cell = o->FindOrAllocValue(id);
    cell->kind = KIND_OBJECT;
    cell->obj = value;
  }
  // Every {name, value} of a struct dump, in order.
  static std::vector<std::pair<std::string, double>> StructEntries(VXObjectBase* o) {
    // Reads the layout the struct writer produces: a count word, then a text name and a number for
    // each variable. It fits only structs whose values are all numbers, since any other kind would
    // put the reader out of step.
    DebugReplyReader r = DebugWritten([&](IBuffer* b) { Debug_WriteStruct(b, o, true); });
    std::vector<std::pair<std::string, double>> out;
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n; ++i) {
      const std::string name = r.Text();
      out.emplace_back(name, r.Number());
    }
    // Catches a count that is smaller than the number of entries written.
    EXPECT_TRUE(r.AtEnd());
    return out;
  }

  CInstance* inst_ = nullptr;

 private:
  VXObjectBase* savedGlobal_ = nullptr;
  // Kept whole because the sprite test replaces a member of the live table; the sprite and body
  // hooks need no copy, as TearDown resets them to their defaults.
  PhysicsWorldHooks savedWorld_{};
};

TEST_F(DebugInspect, AnInstanceWithoutPathTimelineSpriteOrBody) {
  const std::vector<uint32_t> w = DumpWords();
  // Has to be an ASSERT: the table below indexes up to w[79], which is out of range if the dump is
  // shorter.
  ASSERT_EQ(w.size(), size_t(kInspectFixedFields + 1)) << "the fields and an empty block";
  // The integer -1, used where an index has nothing to name. Fields 77 and 78 are floats, so their
  // -1 is compared through InspectBits instead.
  const uint32_t none = 0xFFFFFFFFu;
  const std::vector<std::pair<int, uint32_t>> fields = {
      {1, uint32_t(inst_->id)},
      {2, 0},
      {3, InspectBits(12)},
      {4, InspectBits(34)},
      {8, InspectBits(270)},
      {14, none},
      {17, 0xFFFFFF},
      {23, none},
      {34, none},
      {35, none},
      {42, InspectBits(12)},
      {43, InspectBits(34)},
      {45, InspectBits(5)},
      {47, none},
      {75, none},
      {76, 0},
      {77, InspectBits(-1)},
      {78, InspectBits(-1)},
      {79, 0},
      {80, 0},
  };
  for (const auto& [field, value] : fields)
    EXPECT_EQ(w[size_t(field - 1)], value) << "field " << field;
  // Fields of the path record, such as the speed in field 40, are zero while the instance has no
  // path.
  for (int field = 36; field <= 41; ++field)
    EXPECT_EQ(w[size_t(field - 1)], 0u) << "field " << field;
  // Fields 53 to 56 are computed from the sprite and 57 to 74 from the body; with neither present
  // they are zeros, not -1.
  for (int field = 53; field <= 74; ++field)
    EXPECT_EQ(w[size_t(field - 1)], 0u) << "field " << field;
}

TEST_F(DebugInspect, ThePathRecordAndTheNewerRuntimesLayerField) {
  CInstancePathTimeline* p = Instance_PathTimeline(inst_);
  p->pathIndex = 2;
  p->pathSpeed = 4;
  p->timelineIndex = 1;
  p->timelinePosition = 7;
  // Whether the timeline runs is a flag on the instance, not part of the record, yet the dump
  // sends it between the record's values as field 76 (w[75]).
  inst_->instanceFlags |= kInstanceFlagTimelineRunning;
  std::vector<uint32_t> w = DumpWords();
  EXPECT_EQ(w[34], 2u);
  EXPECT_EQ(w[39], InspectBits(4));
  EXPECT_EQ(w[74], 1u);
  EXPECT_EQ(w[75], 1u);
  // The test sets no timeline speed: once the record exists this field reads 1, where an instance
  // without one gives -1.
  EXPECT_EQ(w[76], InspectBits(1));
  EXPECT_EQ(w[77], InspectBits(7));
  const size_t older = w.size();
  g_NewerRuntime = true;
  w = DumpWords();
  // The layer word goes in after the 79 fixed fields and before the variable block, so w[79], the
  // block's count until now, becomes the layer and the count moves to w[80].
  ASSERT_EQ(w.size(), older + 1);
  EXPECT_EQ(w[79], InspectBits(-1)) << "on no layer";
}

TEST_F(DebugInspect, SpriteFieldsAreScaledAndTheBodyFieldsReadAsTheVariables) {
  // Knows sprite 0 only and reports failure for any other index, so the size fields can be filled
  // only through the sprite_index set below.
  g_InstanceSpriteHooks.facts = [](int32_t sprite, InstanceSpriteFacts* out) {
    if (sprite != 0) return false;
    *out = {32, 32, 16, 8, 1, false};
    return true;
  };
  inst_->sprite_index = 0;
  inst_->image_xscale = 2;
  // Only the address matters: a non-null world marks the room as having physics, and the
  // WorldScale hook below ignores its argument.
  static int world;
  room_.physicsWorld = &world;
  room_.speed = 30;
  g_PhysicsWorldHooks.WorldScale = [](void*) { return 0.5f; };
  // The object is static, so values left from an earlier run of the test are cleared before the
  // new ones are set.
  g_inspectBody = PhysicsBodyState{};
  PhysicsBodyState& b = g_inspectBody;
  b.type = 2;
  b.active = true;
  b.positionX = 10;
  b.positionY = -4;
  b.angle = 3.1415927f / 2;
  b.angularVelocity = -3.1415927f;
  b.linearVelocityX = 30;
  b.linearVelocityY = 40;
  b.mass = 2;
  b.inertia = 1;
  b.localCentreX = 3;
  b.localCentreY = 4;
  b.worldCentreX = 7;
  b.worldCentreY = 1;
  // This pointer does not lead to a CPhysicsObject. The readBody hook casts it back to the state
  // it really is, so the body may be reached through that hook alone.
  inst_->physicsObject = reinterpret_cast<CPhysicsObject*>(&g_inspectBody);
  g_InstancePhysicsHooks.readBody = [](CPhysicsObject* body, PhysicsBodyState* out) {
    *out = *reinterpret_cast<PhysicsBodyState*>(body);
    return true;
  };
  const std::vector<uint32_t> w = DumpWords();
  // The horizontal values double with image_xscale 2 (32 to 64, 16 to 32), while the vertical 32
  // and 8 stay, since the vertical scale is left alone.
  EXPECT_EQ(w[52], InspectBits(64));
  EXPECT_EQ(w[53], InspectBits(32));
  EXPECT_EQ(w[54], InspectBits(32));
  EXPECT_EQ(w[55], InspectBits(8));
  // These fields are checked against the built-in variables rather than against literals: whatever
  // conversion the getters apply with scale 0.5 and room speed 30, the dump has to agree with it.
  const std::pair<int, const char*> read[] = {
      {60, "phy_linear_velocity_x"},
      {61, "phy_linear_velocity_y"},
      {62, "phy_speed_x"},
      {63, "phy_speed_y"},
      {64, "phy_position_x"},
      {65, "phy_position_y"},
      {68, "phy_com_x"},
      {69, "phy_com_y"},
  };
  for (const auto& [field, name] : read) {
    RValue v;
    Variable_BuiltIn_Get(inst_, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &v);
    ASSERT_EQ(v.Kind(), uint32_t(KIND_NUMBER)) << name;
    // The variable holds a double and the dump a float, so the value is narrowed before the bits
    // are compared.
    EXPECT_EQ(w[size_t(field - 1)], InspectBits(float(v.val))) << name;
  }
  // Fields with literal results. Angles turn from radians to degrees: pi / 2 gives 90 in field 66
  // and -pi gives -180 in field 59. Field 72 is the inertia moved from the centre of mass to the
  // body's origin: 1 + 2 * (3 * 3 + 4 * 4) = 51.
  const std::pair<int, uint32_t> own[] = {
      {57, 1}, {58, 0}, {59, InspectBits(-180)}, {66, InspectBits(90)}, {67, 0},
      {70, 1}, {71, 0}, {72, InspectBits(51)},   {73, InspectBits(2)},  {74, 1},
  };
  for (const auto& [field, value] : own)
    EXPECT_EQ(w[size_t(field - 1)], value) << "field " << field;
}

TEST_F(DebugInspect, UnsetUserVariablesAreLeftOutButUnsetLocalsAreSent) {
  SetNumber(inst_, "score", 5);
  // Allocates the slot without giving it a kind, so the object has two slots but the block must
  // count one.
  inst_->FindOrAllocValue(Code_Variable_FindOrAdd("never_set"));
  DebugReplyReader r =
      DebugWritten([&](IBuffer* b) { Debug_WriteObjectVariables(b, inst_, true, 0); });
  ASSERT_EQ(r.U32(), 1u);
  // The id is sent as it stands here, while the global block sends its ids less
  // kVariableIdUserBase.
  EXPECT_EQ(r.S32(), Code_Variable_FindOrAdd("score"));
  EXPECT_EQ(r.Number(), 5);
  EXPECT_TRUE(r.AtEnd());

  VXObjectBase* locals = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  SetNumber(locals, "i", 3);
  locals->FindOrAllocValue(Code_Variable_FindOrAdd("later"));
  DebugReplyReader l = DebugWritten([&](IBuffer* b) { Debug_WriteLocals(b, locals, true); });
  ASSERT_EQ(l.U32(), 2u);
  // Keyed by id so that the check does not depend on the order in which the slots are walked.
  std::map<int32_t, uint32_t> kinds;
  for (int i = 0; i < 2; ++i) {
    const int32_t id = l.S32();
    const uint32_t kind = l.U32();
    // A number carries eight more bytes after its kind and an unset local carries none; reading a
    // payload for both would run past the end.
    if (kind == KIND_NUMBER) l.F64();
    kinds[id] = kind;
  }
  EXPECT_TRUE(l.AtEnd()) << "the unset local is its kind word alone";
  EXPECT_EQ(kinds[Code_Variable_FindOrAdd("later")], uint32_t(KIND_UNSET));
  // Without the flag, or without a locals object, the block is still a count word and nothing
  // more, so a reader finds it in its place.
  EXPECT_EQ(DebugWritten([&](IBuffer* b) { Debug_WriteLocals(b, locals, false); }).bytes.size(),
            4u);
  EXPECT_EQ(DebugWritten([&](IBuffer* b) { Debug_WriteLocals(b, nullptr, true); }).bytes.size(),
            4u);
}

TEST_F(DebugInspect, TheGlobalBlockLeavesOutMethodsNullObjectsBuiltinsAndUnset) {
  VXObjectBase* method = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_METHOD, false);
  VXObjectBase* record = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // Five user slots are filled, at offsets 1 to 5: a method, a null object, a struct, an unset
  // slot and a number. Only offsets 3 and 5 may be sent.
  SetObject(GlobalObject, kVariableIdUserBase + 1, method);
  SetObject(GlobalObject, kVariableIdUserBase + 2, nullptr);
  SetObject(GlobalObject, kVariableIdUserBase + 3, record);
  GlobalObject->FindOrAllocValue(kVariableIdUserBase + 4);  // unset
  RValue* number = GlobalObject->FindOrAllocValue(kVariableIdUserBase + 5);
  number->kind = KIND_NUMBER;
  number->val = 7;
  // Id 5 lies below kVariableIdUserBase and so belongs to a built-in. It is given a kind so that
  // its id, not an unset value, is what keeps it out.
  RValue* builtin = GlobalObject->FindOrAllocValue(5);
  builtin->kind = KIND_NUMBER;
  DebugReplyReader r = DebugWritten([](IBuffer* b) { Debug_WriteGlobalVariables(b, true); });
  ASSERT_EQ(r.U32(), 2u);
  std::map<int32_t, uint32_t> kinds;
  for (int i = 0; i < 2; ++i) {
    const int32_t index = r.S32();
    const uint32_t kind = r.U32();
    kinds[index] = kind;
    if (kind == KIND_NUMBER) {
      EXPECT_EQ(r.F64(), 7);
    }
    if (kind == KIND_OBJECT) {
      // An object value is sent as its 64-bit handle followed by its object kind, not as its
      // contents; a debugger asks for those separately by handle.
      EXPECT_EQ(r.U64(), Debug_HandleOf(record));
      EXPECT_EQ(r.S32(), OBJECT_KIND_STRUCT);
    }
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(kinds, (std::map<int32_t, uint32_t>{{3, KIND_OBJECT}, {5, KIND_NUMBER}}));
  EXPECT_EQ(DebugWritten([](IBuffer* b) { Debug_WriteGlobalVariables(b, false); }).bytes.size(),
            4u);
  SetObject(GlobalObject, kVariableIdUserBase + 1, nullptr);
}

// The result shows which object was passed as self. Only the derived struct has "own", so 42 means
// the struct being dumped, and -1 would mean the prototype that holds the accessor.
RValue& InspectGetter(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  // The result slot may already hold a counted value, which has to be released before its kind is
  // overwritten.
  RValue_Free(&result);
  result.kind = KIND_NUMBER;
  result.val = reinterpret_cast<VXObjectBase*>(self)->FindValueByName("own") ? 42 : -1;
  return result;
}

TEST_F(DebugInspect, StructsListTheirOwnVariablesThenThePrototypes) {
  VXObjectBase* base = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  base->AddNumber("inherited", 2, 0);
  base->AddAccessor("computed", true, InspectGetter, nullptr, 0);
  s->AddNumber("own", 1, 0);
  s->FindOrAllocValue(Code_Variable_FindOrAdd("blank"));  // unset: left out
  s->prototype = base;
  const auto entries = StructEntries(s);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, double>{"own", 1}));
  // The prototype's two, in its slot order; the accessor read with the struct as self.
  std::map<std::string, double> rest(entries.begin() + 1, entries.end());
  EXPECT_EQ(rest, (std::map<std::string, double>{{"inherited", 2}, {"computed", 42}}));

  SetNumber(inst_, "hp", 9);
  ASSERT_NE(InstancePrototype, nullptr);
  InstancePrototype->AddNumber("shared", 1, 0);
  // For an instance the walk leaves out InstancePrototype: "shared" is set there, yet only the
  // instance's own "hp" is listed.
  EXPECT_EQ(StructEntries(inst_), (std::vector<std::pair<std::string, double>>{{"hp", 9}}));
  EXPECT_EQ(DebugWritten([](IBuffer* b) { Debug_WriteStruct(b, nullptr, true); }).bytes.size(), 4u);
}

TEST_F(DebugInspect, InstanceRequestsAnswerMissingAndNegativeIdsWithZero) {
  // The request is a count followed by ids. Each answer repeats the id, then gives 1 and a dump or
  // 0 and nothing, so one missing instance does not disturb the answers after it.
  DebugReplyReader r = DebugRun(
      7, DebugRequestBytes().U32(3).U32(uint32_t(inst_->id)).U32(999999).U32(uint32_t(-5)));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), uint32_t(inst_->id));
  ASSERT_EQ(r.U32(), 1u);
  // Dumped again only to learn its length: the reader skips that many bytes to reach the next
  // answer, and the contents are left to the tests above.
  const std::vector<uint32_t> dump = DumpWords();
  r.at += dump.size() * 4;
  EXPECT_EQ(r.U32(), 999999u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.S32(), -5);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugInspect, HandlesOfFreedOrWrongObjectsReadAsAbsent) {
  VXObjectBase* s = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  s->AddNumber("own", 1, 0);
  RValue array;
  RValue_MakeArray(&array);
  Array_Resize(array.arr, 2);
  // Entry 0 is left as Array_Resize made it and is expected to read as 0, so the reply must
  // include entries nobody assigned.
  Array_Entry(array.arr, 1)->val = 8;
  const uint64_t structHandle = Debug_HandleOf(s);
  const uint64_t arrayHandle = Debug_HandleOf(array.arr);
  VXObjectBase* gone = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // Taken while the object is alive; after GC_FreeObject the pointer may no longer be used, and
  // just the number is sent.
  const uint64_t goneHandle = Debug_HandleOf(gone);
  GC_FreeObject(gone, false);

  DebugReplyReader structs =
      DebugRun(8, DebugRequestBytes().U32(3).U64(structHandle).U64(goneHandle).U64(123456789));
  EXPECT_EQ(structs.U32(), 3u);
  EXPECT_EQ(structs.U64(), structHandle);
  ASSERT_EQ(structs.U32(), 1u);
  EXPECT_EQ(structs.U32(), 1u);
  EXPECT_EQ(structs.Text(), "own");
  EXPECT_EQ(structs.Number(), 1);
  // A handle that once named an object and one that was never given out get the same answer: the
  // handle again and a zero.
  for (uint64_t h : {goneHandle, uint64_t(123456789)}) {
    EXPECT_EQ(structs.U64(), h);
    EXPECT_EQ(structs.U32(), 0u) << "handle " << h;
  }
  EXPECT_TRUE(structs.AtEnd());

  DebugReplyReader arrays =
      DebugRun(12, DebugRequestBytes().U32(2).U64(arrayHandle).U32(0).U64(structHandle).U32(0));
  EXPECT_EQ(arrays.U32(), 2u);
  EXPECT_EQ(arrays.U64(), arrayHandle);
  EXPECT_EQ(arrays.U32(), 2u);
  EXPECT_EQ(arrays.U32(), 0u);
  EXPECT_EQ(arrays.U32(), 2u);
  EXPECT_EQ(arrays.Number(), 0);
  EXPECT_EQ(arrays.Number(), 8);
  EXPECT_EQ(arrays.U64(), structHandle);
  // The handle names a live object of the wrong kind. It gets the same three words as an array
  // would, all zero, and no entries.
  EXPECT_EQ(arrays.U32(), 0u) << "a struct is no array";
  EXPECT_EQ(arrays.U32(), 0u);
  EXPECT_EQ(arrays.U32(), 0u);
  EXPECT_TRUE(arrays.AtEnd());
}

TEST(DebugPropertyMapOrdinal, EntriesCountInSlotOrder) {
  PropertyMap map(8);
  // The keys are out of numerical order and their values are null, so neither sorted keys nor a
  // non-null stored value can make the checks below pass.
  for (int32_t key : {100004, 7, 100000, 42}) map.Insert(key, nullptr);
  std::vector<int32_t> walked;
  int32_t position = 0, key = 0;
  while (map.GetNext(&position, &key)) walked.push_back(key);
  for (int32_t n = 0; n < 4; ++n) {
    int32_t got = -1;
    // Null means there is no such entry. The stored values are all null here, so a non-null result
    // has to point at the entry's place, not repeat its value.
    ASSERT_NE(map.GetByOrdinal(n, &got), nullptr);
    EXPECT_EQ(got, walked[size_t(n)]);
  }
  // The valid ordinals are 0 to 3; -1 and 4 lie just outside either end.
  for (int32_t n : {-1, 4, 100}) EXPECT_EQ(map.GetByOrdinal(n, &key), nullptr) << n;
}

}  // namespace

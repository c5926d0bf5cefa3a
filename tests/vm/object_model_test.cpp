// The object model: variables by id with one-level prototypes, recycling, the Add
// operations, accessor properties, weak references, the container, instances and
// the struct text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/func_routines.h"
#include "core/hash_map.h"
#include "core/sanitizer.h"
#include "core/value_array.h"
#include "core/value_text.h"
#include "vm/array_object.h"
#include "vm/gc_container.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"
#include "vm/vm_hooks_reset.h"
#include "vm/weak_ref.h"

namespace {

// A stand-in for the variable-name registry: user names numbered from 100000.
std::map<std::string, VariableId>& Names() {
  // The map lives as long as the process and is never cleared, so a name registered by one test
  // keeps its id in the next. Entries are not removed either, which is what makes numbering by
  // size give distinct ids.
  static std::map<std::string, VariableId> names;
  return names;
}
VariableId FindOrAdd(const char* name) {
  auto& names = Names();
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  // The size is read before the insertion below, so the first name gets 100000 and the third
  // 100002. Inserting first would shift the numbering by one.
  VariableId id = 100000 + static_cast<VariableId>(names.size());
  names[name] = id;
  return id;
}
// Looking a name up here does not register it: an unknown name gives -1, so a test can ask for an
// id without changing the registry.
VariableId FindSlot(const char* name) {
  auto it = Names().find(name);
  return it == Names().end() ? -1 : it->second;
}
// Ids are the mapped values, not the keys, so this walks the whole map. The pointer returned
// belongs to a key of a std::map node, which stays in place when further names are added.
const char* GetName(VariableId id) {
  for (auto& [name, value] : Names()) {
    if (value == id) return name.c_str();
  }
  return nullptr;
}
// Function objects over built-ins: method values calling the routine.
VXObjectBase* NewBuiltinFunction(TBuiltinRoutine routine, const char* name, int) {
  // The routine is stored directly on the function object, so a test can put a plain C++ function
  // or a captureless lambda behind a property such as toString. The last argument, a count, is
  // ignored.
  CScriptRef* ref = new CScriptRef(0, KIND_UNSET);
  ref->builtinFunction = routine;
  ref->name = name;
  return ref;
}

// Installs the name registry and the function factory for each test and resets the hooks
// afterwards. Tests address variables either by name through the Add operations or by the ids that
// FindOrAdd and FindSlot give.
class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_Hooks.variableFindOrAdd = FindOrAdd;
    VM_Hooks.variableFindSlot = FindSlot;
    VM_Hooks.variableGetName = GetName;
    VM_Hooks.newBuiltinFunction = NewBuiltinFunction;
  }
  void TearDown() override { vmtest::ResetVmHooks(); }

  static VXObjectBase* NewStruct() {
    // A slot capacity of 0 means the variables of these structs are kept in the property map,
    // which is what the tests count and inspect.
    return VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  }
  static std::string TextOf(const RValue& v) {
    // Sixteen bytes are fewer than the 33 characters of the quoted recursion warning expected
    // below, so the append has to grow the buffer. The text is therefore read and freed through
    // base after the call and not through a pointer saved before it.
    uint32_t capacity = 16;
    char* base = static_cast<char*>(VXAlloc(capacity));
    // The terminator makes the buffer a valid empty string, so a conversion that appends nothing
    // reads as "".
    base[0] = 0;
    char* cursor = base;
    RValue_AppendText(cursor, base, capacity, &v);
    std::string s(base);
    VXFree(base);
    return s;
  }
  static RValue ObjectValue(VXObjectBase* o) {
    RValue v;
    v.obj = o;
    v.kind = KIND_OBJECT;
    return v;
  }
  static std::string StructText(VXObjectBase* o) {
    RValue r;
    // The routine is called directly, without looking up a toString property on the object, so
    // structs that have none can be printed too. One test passes a null object through here.
    BuiltinPrototype_toString(r, AsInstance(o), nullptr, 0, nullptr);
    return RValue_GetStringOrEmpty(&r);
  }
};

// Turns an expected throw into a string to compare. Other exception types pass through and fail
// the test, and a call that does not throw gives a text that differs from the messages the tests
// expect, so the mismatch is readable in the log.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VMError& e) {
    return e.what();
  }
  return "<no error>";
}

// Reading an absent variable makes a cell in the object's own map. The second read has to return
// that same cell and leave the count at 1, while HasOwnVariable must still answer no because the
// cell is unset.
TEST_F(ObjectModel, MissingVariableLeavesOneUnsetCell) {
  VXObjectBase* s = NewStruct();
  RValue* a = s->GetValue(FindOrAdd("missing"));
  EXPECT_EQ(a->Kind(), KIND_UNSET);
  EXPECT_EQ(a->flags, 0u);  // a fresh cell owns nothing
  EXPECT_EQ(s->GetValue(FindOrAdd("missing")), a);
  EXPECT_EQ(s->propertyMap->count, 1);
  EXPECT_FALSE(s->HasOwnVariable("missing"));
  s->Free(false);
}

// The chain is s, then proto, then grand. A lookup from s sees its own cells and those of proto,
// but does not go on to grand.
TEST_F(ObjectModel, PrototypeIsOneLevel) {
  VXObjectBase* grand = NewStruct();
  VXObjectBase* proto = NewStruct();
  VXObjectBase* s = NewStruct();
  proto->prototype = grand;
  s->prototype = proto;
  proto->AddNumber("inherited", 5, 0);
  grand->AddNumber("deep", 9, 0);
  VariableId inherited = FindSlot("inherited");
  RValue* read = s->GetValue(inherited);
  EXPECT_EQ(read, proto->FindValue(inherited));
  // Asking for a cell to write gives s a cell of its own that starts with the inherited 5, so an
  // update such as adding one works from the inherited value. The 6 stored next must not reach
  // proto.
  RValue* own = s->GetValueForWrite(inherited);
  EXPECT_NE(own, read);
  EXPECT_EQ(own->val, 5);
  own->val = 6;
  EXPECT_EQ(s->GetValue(inherited), own);
  EXPECT_EQ(proto->FindValue(inherited)->val, 5);
  // The variable deep sits two levels up, so the read yields an unset cell although grand holds 9.
  EXPECT_EQ(s->GetValue(FindSlot("deep"))->Kind(), KIND_UNSET);
}

TEST_F(ObjectModel, AddOperationsAndExtensibility) {
  VXObjectBase* s = NewStruct();
  // The last argument of the Add operations ends up in the flags of the cell, here 4. The pointer
  // n taken below is used again after the object is closed, to see that its cell was left alone.
  s->AddNumber("n", 1.5, 4);
  s->AddInt("i", 3, 0);
  s->AddBool("b", true, 0);
  s->AddString("t", "text", 0);
  s->AddPointer("p", s, 0);
  RValue* n = s->FindValueByName("n");
  EXPECT_EQ(n->val, 1.5);
  EXPECT_EQ(n->flags, 4u);
  EXPECT_EQ(s->FindValueByName("i")->val, 3);
  EXPECT_EQ(s->FindValueByName("b")->Kind(), KIND_BOOL);
  EXPECT_STREQ(RValue_GetString(s->FindValueByName("t")), "text");
  EXPECT_TRUE(s->HasOwnVariable("t"));
  EXPECT_EQ(s->FindValueByName("never registered"), nullptr);
  RValue shared("shared");
  // Adding under an existing name replaces the text held there. The cell takes its own reference
  // to the string, so the count is 2: one for the local value and one for the cell. Freeing the
  // struct brings it back to 1.
  s->AddValue("t", shared, 2);
  EXPECT_EQ(shared.str->refCount, 2);
  // With the flag cleared, AddNumber is dropped without an error even for a name the object
  // already has: n keeps 1.5 and does not become 99.
  s->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  s->AddNumber("n", 99, 0);
  EXPECT_EQ(n->val, 1.5);
  s->Free(false);
  EXPECT_EQ(shared.str->refCount, 1);
}

TEST_F(ObjectModel, FreedStructsAreRecycledWithAnEmptyMap) {
  VXObjectBase* s = NewStruct();
  s->AddNumber("x", 1, 0);
  s->className = "Named";
  // Out of the slot table first, as the collector frees it: a recycled object left in
  // its old slot would sit in two slots once it is handed out again.
  VXObject_RemoveFromSlotTable(s);
  s->slotIndex = -1;
  s->Free(true);
  VXObject_Recycle(s);
  // The next struct allocated must be the one just recycled. It is checked for traces of its
  // earlier use: the entry x has to be gone from the map, the map itself has to exist, and the
  // flags have to be back to the extensible bit alone.
  VXObjectBase* again = NewStruct();
  EXPECT_EQ(again, s);
  ASSERT_NE(again->propertyMap, nullptr);
  EXPECT_EQ(again->propertyMap->count, 0);
  EXPECT_EQ(again->flags, OBJECT_FLAG_EXTENSIBLE);
  EXPECT_EQ(again->prototype, nullptr);
}

TEST_F(ObjectModel, CellPoolHands65535CellsPerChunk) {
  // Drain the released-cell list first so that only the pool answers.
  std::vector<RValue*> taken;
  int64_t before = ValueCellPool_FreeBytes();
  RValue* cell = ValueCell_Take();
  // A cell from the released list leaves the byte count of the pool unchanged, which is how the
  // two sources are told apart. The loop ends even when the pool starts at zero bytes, since the
  // chunk then made changes the count as well.
  if (ValueCellPool_FreeBytes() == before) {
    // It came from the released list: keep taking until the pool answers.
    while (ValueCellPool_FreeBytes() == before) cell = ValueCell_Take();
  }
  // A cell takes 16 bytes, so the free bytes divided by 16 give the number of takes that empty the
  // current chunk exactly.
  int64_t freeCells = ValueCellPool_FreeBytes() / 16;
  for (int64_t i = 0; i < freeCells; ++i) ValueCell_Take();
  EXPECT_EQ(ValueCellPool_FreeBytes(), 0);
  ValueCell_Take();  // a new chunk
  // The new chunk has 65535 cells and the take above used one, which leaves 65534.
  EXPECT_EQ(ValueCellPool_FreeBytes() / 16, 65534);
  (void)cell;
}

namespace {
// The accessor routines below are plain functions and leave what they saw in these globals. Tests
// compare them after a read or a write, and the call counter is reset by the test that checks it.
int g_getterCalls = 0;
VXObjectBase* g_getterSelf = nullptr;
int64_t g_getterIndex = 0;
RValue g_stored;
// The index arrives as a 64-bit integer in the first argument. The result is freed before the
// array is made because tests reuse one result value over several reads, and an array coming back
// shows that the value is the getter's own.
RValue& ObjectModelGetter(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  ++g_getterCalls;
  g_getterSelf = AsObject(self);
  g_getterIndex = args[0]->v64;
  RValue_Free(&result);
  RValue_MakeArray(&result);
  return result;
}
// The value to store is the first argument. It is copied into a global that outlives the test, so
// the test that checks it frees it at the end.
RValue& ObjectModelSetter(CInstance*, CInstance*, RValue& result, int, RValue** args) {
  g_stored = *args[0];
  return result;
}
}  // namespace

TEST_F(ObjectModel, AccessorPropertiesCallTheirRoutines) {
  VXObjectBase* owner = NewStruct();
  VXObjectBase* reader = NewStruct();
  // With an owner given, the getter must see that owner as self and not the instance doing the
  // reading. The absent index reaches it as INT32_MIN widened to 64 bits, -2147483648.
  VXObjectBase* bound = Property_Create(owner, ObjectModelGetter, ObjectModelSetter);
  RValue property = ObjectValue(bound);
  RValue r;
  g_getterCalls = 0;
  RValue_GetThroughProperty(&r, &property, AsInstance(reader), ARRAY_INDEX_NONE);
  EXPECT_EQ(g_getterCalls, 1);
  EXPECT_EQ(g_getterSelf, owner);
  EXPECT_EQ(g_getterIndex, static_cast<int64_t>(INT32_MIN));
  EXPECT_EQ(r.Kind(), KIND_ARRAY);

  // Without an owner, self is whoever reads the property. The read therefore needs an instance,
  // and a null one is an error instead of a call with a null self.
  RValue dynamic = ObjectValue(Property_Create(nullptr, ObjectModelGetter, nullptr));
  RValue_GetThroughProperty(&r, &dynamic, AsInstance(reader), 3);
  EXPECT_EQ(g_getterSelf, reader);
  EXPECT_EQ(g_getterIndex, 3);
  EXPECT_EQ(ErrorOf([&] { RValue_GetThroughProperty(&r, &dynamic, nullptr, 0); }),
            "Dynamically bound property called with NULL self");
  RValue v = RValue(4.0);
  EXPECT_EQ(ErrorOf([&] { RValue_Assign(&dynamic, &v, AsInstance(reader), 0); }),
            "Unable to set property");
  // The reverse case: a property with a setter alone can be assigned but raises an error when
  // read.
  RValue noGetter = ObjectValue(Property_Create(owner, nullptr, ObjectModelSetter));
  EXPECT_EQ(ErrorOf([&] { RValue_GetThroughProperty(&r, &noGetter, nullptr, 0); }),
            "Unable to get property");

  // Assigning to a cell that holds a property calls the setter with the value 4. It does not
  // overwrite the cell, so the same property object has to be there afterwards.
  RValue_Assign(&property, &v, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(g_stored.val, 4);
  EXPECT_EQ(property.obj, bound);  // the property stays in place
  // Source and destination are the same cell, and the value has to survive being assigned to
  // itself.
  RValue_Assign(&v, &v, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(v.val, 4);
  RValue_Free(&g_stored);
}

TEST_F(ObjectModel, AccessorVariableOfAnObject) {
  VXObjectBase* s = NewStruct();
  // The accessor is bound to the object it is added to. That is why the read below can pass a null
  // self and the getter still sees s.
  s->AddAccessor("acc", false, ObjectModelGetter, nullptr, 1);
  RValue* cell = s->FindValueByName("acc");
  ASSERT_TRUE(RValue_IsPropertyObject(cell));
  EXPECT_EQ(cell->flags, 1u);
  RValue r;
  ASSERT_TRUE(RValue_GetArrayEntry(&r, cell, nullptr, ARRAY_INDEX_NONE, false, false));
  EXPECT_EQ(g_getterSelf, s);
}

// A weak link has two sides: SetTarget records the target in the reference, and AddWeakRef lists
// the reference in the target. The tests make both calls together, since the target needs its list
// to clear the references when it is freed.
TEST_F(ObjectModel, WeakReferences) {
  VXObjectBase* target = NewStruct();
  VXObjectBase* second = NewStruct();
  CWeakRef* w1 = new CWeakRef();
  CWeakRef* w2 = new CWeakRef();
  for (CWeakRef* w : {w1, w2}) {
    w->SetTarget(target);
    target->AddWeakRef(w);
  }
  EXPECT_STREQ(w1->className, "WeakRef");
  // The target is exposed to scripts as a read-only accessor named ref, so it is read through the
  // property routines. Index 0 counts as indexing and fails; only ARRAY_INDEX_NONE reads the
  // property as a whole.
  RValue* ref = w1->FindValueByName("ref");
  RValue r;
  RValue_GetThroughProperty(&r, ref, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(r.Kind(), KIND_OBJECT);
  EXPECT_EQ(r.obj, target);
  EXPECT_EQ(ErrorOf([&] { RValue_GetThroughProperty(&r, ref, nullptr, 0); }),
            "trying to index a property which is not an array");
  RValue v(1.0);
  EXPECT_EQ(ErrorOf([&] { RValue_Assign(ref, &v, nullptr, ARRAY_INDEX_NONE); }),
            "Unable to set property");

  // Pointing a reference elsewhere takes it out of the old target's list. Two references were
  // listed on target, so one remains; moving w2 back leaves second with none.
  w2->SetTarget(second);
  second->AddWeakRef(w2);
  EXPECT_EQ(target->weakRefCount, 1u);
  w2->SetTarget(target);
  target->AddWeakRef(w2);
  EXPECT_EQ(second->weakRefCount, 0u);

  target->Free(false);  // clears both
  EXPECT_EQ(w1->target, nullptr);
  EXPECT_EQ(w2->target, nullptr);
  // Once the target is gone the accessor gives a null pointer value, neither undefined nor an
  // error. The same ref cell is still usable because the weak reference outlives its target.
  RValue_GetThroughProperty(&r, ref, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(r.Kind(), KIND_PTR);
  EXPECT_EQ(r.ptr, nullptr);

  // A weak reference freed first leaves its target's list.
  CWeakRef* w3 = new CWeakRef();
  w3->SetTarget(second);
  second->AddWeakRef(w3);
  w3->PreFree();
  w3->Free(false);
  EXPECT_EQ(second->weakRefCount, 0u);
  // Freeing a target writes to the references on its list, so w3, already freed, must have left
  // that list before this call.
  second->Free(false);
}

TEST_F(ObjectModel, ContainerKeepsMembers) {
  GCObjectContainer* c = new GCObjectContainer();
  // The root functions work on this global container, so it has to be set before they are called.
  // It is set back to null before the delete so that later tests do not reach a freed container.
  RootContainer = c;
  VXObjectBase* s = NewStruct();
  GC_AddRootObject(s);
  EXPECT_TRUE(c->HasMember(s));
  GC_RemoveRootObject(s);
  EXPECT_FALSE(c->HasMember(s));
  EXPECT_EQ(c->MemberCount(), 0);
  RootContainer = nullptr;
  delete c;
}

// A new instance makes no extras: every read of them sees the defaults, and the first
// write makes one block holding the defaults beside what was written.
TEST_F(ObjectModel, InstanceExtrasAreMadeOnTheFirstWriteOnly) {
  CInstance* a = new CInstance(0, 0, 100001, 0, false);
  EXPECT_EQ(a->extras, nullptr);
  // The read returns a shared block of defaults and must leave the extras pointer null, so
  // instances that never use these fields do not pay for them.
  const InstanceExtras& none = a->Extras();
  EXPECT_EQ(a->extras, nullptr);
  for (int32_t alarm : none.alarm) EXPECT_EQ(alarm, -1);
  EXPECT_EQ(none.sequenceInstance, nullptr);
  EXPECT_EQ(none.initialStruct, nullptr);
  EXPECT_EQ(none.sequencePosition, 0.0f);
  EXPECT_EQ(none.sequenceSpeedScale, 1.0f);
  EXPECT_EQ(none.rememberedImageNumber, -1.0f);
  EXPECT_EQ(none.loopHalfWord, 2);
  EXPECT_EQ(none.loopInt, -1);

  a->ExtrasForWrite().alarm[3] = 5;
  InstanceExtras* block = a->extras;
  ASSERT_NE(block, nullptr);
  // A second write has to reuse the block. A fresh one would lose alarm 3, set to 5 by the write
  // before.
  a->ExtrasForWrite().loopWord = 9;
  EXPECT_EQ(a->extras, block);
  EXPECT_EQ(a->Extras().alarm[3], 5);
  EXPECT_EQ(a->Extras().alarm[2], -1);
  EXPECT_EQ(a->Extras().loopWord, 9u);
  EXPECT_EQ(a->Extras().sequenceSpeedScale, 1.0f);
  // The defaults others read stay the defaults.
  CInstance* b = new CInstance(0, 0, 100002, 0, false);
  // The first write copied the defaults into a's own block. Had it written into the shared one,
  // alarm 3 of this untouched instance would read 5.
  EXPECT_EQ(b->Extras().alarm[3], -1);
  EXPECT_EQ(kInstanceExtrasDefaults.loopWord, 0u);
  delete a;
  delete b;
}

TEST_F(ObjectModel, InstanceDefaultsAndSharedPrototype) {
  CInstance* a = new CInstance(10, 20, 100001, 0, false);
  CInstance* b = new CInstance(0, 0, 100002, 0, false);
  EXPECT_EQ(a->objectKind, OBJECT_KIND_INSTANCE);
  EXPECT_EQ(a->xstart, 10);
  EXPECT_EQ(a->xprevious, 10);
  EXPECT_EQ(a->ystart, 20);
  EXPECT_EQ(a->yprevious, 20);
  EXPECT_EQ(a->gravity_direction, 270);
  EXPECT_EQ(a->image_xscale, 1);
  EXPECT_EQ(a->image_yscale, 1);
  EXPECT_EQ(a->image_alpha, 1);
  EXPECT_EQ(a->image_speed, 1);
  EXPECT_EQ(a->image_blend, 0xFFFFFFu);
  for (int alarm : a->Extras().alarm) EXPECT_EQ(alarm, -1);
  EXPECT_EQ(a->layer, -1);
  // A list node that points to itself belongs to no list yet.
  EXPECT_EQ(a->listNodes[2].next, &a->listNodes[2]);
  ASSERT_NE(a->prototype, nullptr);
  // Instances share one prototype object, so a variable put on it is visible from each of them
  // until an instance takes a cell of its own for writing.
  EXPECT_EQ(a->prototype, b->prototype);
  EXPECT_STREQ(a->prototype->className, "[[Instance]]");

  a->prototype->AddNumber("shared", 1, 0);
  VariableId id = FindSlot("shared");
  EXPECT_EQ(a->GetValue(id), a->prototype->FindValue(id));
  RValue* own = a->GetValueForWrite(id);
  EXPECT_NE(own, a->prototype->FindValue(id));

  CInstance* m = new CInstance(0, 0, 100003, 0, false);
  // Direction 90 points up while y grows downwards, so a speed of 2 gives a vertical speed of -2.
  // The horizontal part is 2 times the cosine of 90 degrees, which floating point leaves slightly
  // off zero, hence the tolerance.
  m->AddMotion(90, 2);
  EXPECT_NEAR(m->hspeed, 0, 1e-6);
  EXPECT_FLOAT_EQ(m->vspeed, -2);

  CWeakRef* w = new CWeakRef();
  // The weak reference shows that destroying an instance clears its references as it does for a
  // struct.
  w->SetTarget(a);
  a->AddWeakRef(w);
  a->Free(false);  // destroyed
  EXPECT_EQ(w->target, nullptr);
  delete b;
  delete m;
  delete w;
}

// Instances made after a crowd of others went, in any order, take the same records in
// the order the crowd was made, each on a cache line of its own.
TEST_F(ObjectModel, InstancesMadeAgainTakeTheRecordsInTheOrderFirstMade) {
#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers' allocator places every record";
#endif
  constexpr int kCount = 5000;
  std::vector<CInstance*> made;
  for (int i = 0; i < kCount; ++i) made.push_back(new CInstance(0, 0, 200000 + i, 0, false));
  for (CInstance* inst : made) EXPECT_EQ(reinterpret_cast<uintptr_t>(inst) % 64, 0u);
  std::vector<CInstance*> shuffled = made;
  // The fixed seed makes the generator give the same numbers on each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (CInstance* inst : shuffled) delete inst;
  std::vector<CInstance*> again;
  for (int i = 0; i < kCount; ++i) again.push_back(new CInstance(0, 0, 300000 + i, 0, false));
  // The vectors hold pointers, so this compares addresses, position by position. The records
  // behind made were deleted, and none is read through it. The checks after this show that a
  // reused record was constructed anew: the second has id 300001, not an old id.
  EXPECT_EQ(again, made);
  EXPECT_EQ(again[1]->id, 300001);
  EXPECT_EQ(again[1]->image_speed, 1);
  for (CInstance* inst : again) delete inst;
}

// Records in many blocks never overlap, come back from the memory order in the order
// they were handed out (block by block, lowest place first), and are taken again in that
// order after all are freed in a random order.
TEST_F(ObjectModel, RecordsAcrossManyBlocksStayApartAndKeepTheirOrder) {
#if defined(KV_ADDRESS_SANITIZER) || defined(KV_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers' allocator places every record";
#endif
  constexpr int kCount = 20000;  // several times the records of one 2 MB block
  std::vector<CInstance*> made;
  for (int i = 0; i < kCount; ++i) made.push_back(new CInstance(0, 0, 400000 + i, 0, false));
  std::vector<uintptr_t> at;
  for (CInstance* inst : made) at.push_back(reinterpret_cast<uintptr_t>(inst));
  std::sort(at.begin(), at.end());
  // After sorting, comparing neighbours is enough to show that no two records overlap anywhere.
  for (size_t n = 0; n + 1 < at.size(); ++n) ASSERT_GE(at[n + 1] - at[n], sizeof(CInstance)) << n;
  // An id that still matches shows that constructing later records did not write over this one.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(made[size_t(i)]->id, 400000 + i) << i;
  std::vector<CInstance*> shuffled = made;
  std::mt19937 random(11);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  ASSERT_TRUE(Instance_OrderByMemory(shuffled.data(), shuffled.size()));
  EXPECT_EQ(shuffled, made);
  // Ordered again from a shuffle, noting where each came from: half of them, so that
  // records left unmarked between marked ones are skipped.
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  // The first 10000 of the 20000 shuffled pointers, kept unchanged so that the recorded places can
  // be checked against them.
  const std::vector<CInstance*> given(shuffled.begin(), shuffled.begin() + kCount / 2);
  std::vector<CInstance*> ordered = given;
  // The fill value is far outside the range, so an entry the ordering did not write fails the
  // bound check below.
  std::vector<uint32_t> places(given.size(), ~0u);
  ASSERT_TRUE(Instance_OrderByMemory(ordered.data(), ordered.size(), places.data()));
  // Ids rise in the order the records were made, and the check above showed that this is also the
  // memory order. Sorting by id thus gives the expected result without comparing addresses.
  std::vector<CInstance*> expected = given;
  std::sort(expected.begin(), expected.end(),
            [](CInstance* a, CInstance* b) { return a->id < b->id; });
  EXPECT_EQ(ordered, expected);
  for (size_t n = 0; n < ordered.size(); ++n) {
    ASSERT_LT(places[n], given.size()) << n;
    // Each place is an index into the input: if the record that comes first in memory was given at
    // position 7, places[0] is 7.
    ASSERT_EQ(given[places[n]], ordered[n]) << n;
  }
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (CInstance* inst : shuffled) delete inst;
  std::vector<CInstance*> again;
  for (int i = 0; i < kCount; ++i) again.push_back(new CInstance(0, 0, 500000 + i, 0, false));
  EXPECT_EQ(again, made);
  for (CInstance* inst : again) delete inst;
}

TEST_F(ObjectModel, StructText) {
  VXObjectBase* s = NewStruct();
  s->AddNumber("a", 1, 0);
  s->AddString("b", "x", 0);
  std::string text = StructText(s);
  EXPECT_EQ(text.substr(0, 2), "{ ");
  EXPECT_EQ(text.substr(text.size() - 2), " }");
  // The order of entries in the map is not promised, so both orders are accepted.
  EXPECT_TRUE(text == "{ a : 1, b : x }" || text == "{ b : x, a : 1 }") << text;
  // The opening and closing parts each bring their own space, so a null or empty struct has two
  // spaces between the braces.
  EXPECT_EQ(StructText(nullptr), "{  }");

  s->AddObject("me", s, 0);
  // The struct now contains itself. StructText calls the routine directly, so the stamp is set by
  // hand to mark s as already being converted; the entry me must then give the warning and not
  // recurse.
  s->textVisitStamp = 1;
  EXPECT_NE(StructText(s).find("me : \"Warning: recursive struct found\""), std::string::npos);

  // A prototype's entries follow after ", ", its toString among them.
  VXObjectBase* holder = NewStruct();
  VXObjectBase* proto = nullptr;
  VXObject_SetupBuiltinPrototype(holder, &proto, "Thing", "ThingPrototype", nullptr, 0);
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(holder->prototype, proto);
  holder->AddNumber("v", 2, 0);
  text = StructText(holder);
  // Searching backwards from position 0 tests for a prefix. The text after toString is left open,
  // as it describes a function object.
  EXPECT_EQ(text.rfind("{ v : 2, toString : ", 0), 0u) << text;
}

TEST_F(ObjectModel, StructTextThroughToString) {
  VXObjectBase* s = NewStruct();
  // With a toString property in place, converting the value to text calls that function, which
  // here is the standard struct routine.
  s->AddObject("toString", NewBuiltinFunction(BuiltinPrototype_toString, "toString", 0), 0);
  s->AddNumber("n", 5, 0);
  RValue v = ObjectValue(s);
  std::string text = TextOf(v);
  EXPECT_NE(text.find("n : 5"), std::string::npos) << text;

  VXObjectBase* numberText = NewStruct();
  numberText->AddObject("toString",
                        NewBuiltinFunction(
                            [](RValue& r, CInstance*, CInstance*, int, RValue*) {
                              RValue_Free(&r);
                              r.val = 3;
                              r.kind = KIND_NUMBER;
                            },
                            "toString", 0),
                        0);
  // A toString that returns a number, not a string, contributes no text at all; the 3 is not
  // converted.
  EXPECT_EQ(TextOf(ObjectValue(numberText)), "");

  // A struct reached again inside its own conversion shows the warning.
  VXObjectBase* loop = NewStruct();
  // This toString converts its own self again. The inner conversion must notice that the struct is
  // already in progress, or the two would call each other without end.
  loop->AddObject("toString",
                  NewBuiltinFunction(
                      [](RValue& r, CInstance* self, CInstance*, int, RValue*) {
                        RValue me;
                        me.obj = AsObject(self);
                        me.kind = KIND_OBJECT;
                        uint32_t capacity = 8;
                        char* base = static_cast<char*>(VXAlloc(capacity));
                        base[0] = 0;
                        char* cursor = base;
                        RValue_AppendText(cursor, base, capacity, &me);
                        RValue_SetString(&r, base);
                        VXFree(base);
                      },
                      "toString", 0),
                  0);
  EXPECT_EQ(TextOf(ObjectValue(loop)), "\"Warning: recursive struct found\"");

  // string() of a string inside a struct's conversion writes it quoted, as a string in a
  // container is written, and leaves it bare outside one.
  VXObjectBase* quoting = NewStruct();
  quoting->AddObject("toString",
                     NewBuiltinFunction(
                         [](RValue& r, CInstance*, CInstance*, int, RValue*) {
                           RValue word("word");
                           // Called while the struct is being converted, so the word comes back
                           // with quotes. The same call after the conversion has ended gives it
                           // bare, which shows that the state is undone.
                           F_String(r, nullptr, nullptr, 1, &word);
                         },
                         "toString", 0),
                     0);
  EXPECT_EQ(TextOf(ObjectValue(quoting)), "\"word\"");
  RValue word("word"), bare;
  F_String(bare, nullptr, nullptr, 1, &word);
  EXPECT_STREQ(RValue_GetString(&bare), "word");
}

TEST_F(ObjectModel, MethodTextAndStaticStruct) {
  CScriptRef* named = new CScriptRef(0, KIND_UNSET);
  named->name = "foo";
  RValue r;
  // A named method prints its name after the word function; the nameless one below prints the word
  // alone, without a trailing space.
  Method_toString(r, AsInstance(named), nullptr, 0, nullptr);
  EXPECT_STREQ(RValue_GetString(&r), "function foo");
  CScriptRef* anonymous = new CScriptRef(0, KIND_UNSET);
  Method_toString(r, AsInstance(anonymous), nullptr, 0, nullptr);
  EXPECT_STREQ(RValue_GetString(&r), "function");
  RValue mv;
  mv.obj = named;
  mv.kind = KIND_OBJECT;
  EXPECT_STREQ(RValue_KindName(&mv), "method");

  // The static struct takes its toString from this hook, so the hook has to be set before the
  // first request makes the struct. The fixture does not set it.
  VM_Hooks.structToString = BuiltinPrototype_toString;
  VXObjectBase* field = nullptr;
  // A null field is filled with a new struct, and a later request with the same field returns that
  // struct.
  VXObjectBase* st = Code_GetStaticStruct(field);
  EXPECT_EQ(field, st);
  EXPECT_EQ(Code_GetStaticStruct(field), st);
  EXPECT_STREQ(st->className, "[[Method]]");
  EXPECT_EQ(st->prototype, nullptr);
  RValue* toString = st->FindValueByName("toString");
  ASSERT_NE(toString, nullptr);
  ASSERT_EQ(toString->Kind(), KIND_OBJECT);
  EXPECT_EQ(toString->flags, 6u);
  EXPECT_EQ(static_cast<CScriptRef*>(toString->obj)->builtinFunction, BuiltinPrototype_toString);
}

TEST_F(ObjectModel, ArrayObjectReleasesElements) {
  RValue text("kept");
  RefDynamicArrayOfRValue* array = Array_Create();
  Array_Resize(array, 2);
  // Storing the string in an element adds a reference, so the count is 2. Freeing the array must
  // release its elements and bring it back to 1.
  array->items[1] = text;
  EXPECT_EQ(text.str->refCount, 2);
  EXPECT_EQ(array->objectKind, OBJECT_KIND_ARRAY);
  array->Free(false);
  EXPECT_EQ(text.str->refCount, 1);
}

TEST_F(ObjectModel, BuiltinPrototypeAccessorsBindToTheReader) {
  VXBuiltinAccessor accessors[] = {{"size", ObjectModelGetter, ObjectModelSetter}};
  VXObjectBase* proto = nullptr;
  VXObjectBase* first = NewStruct();
  VXObjectBase* second = NewStruct();
  // The prototype is kept in the caller's variable: null means it is made and stored there, and
  // the second call finds it and only attaches it to the other object.
  VXObject_SetupBuiltinPrototype(first, &proto, "Box", "BoxPrototype", accessors, 1);
  VXObjectBase* made = proto;
  VXObject_SetupBuiltinPrototype(second, &proto, "Box", "BoxPrototype", accessors, 1);
  EXPECT_EQ(proto, made);  // made once
  EXPECT_STREQ(second->className, "Box");
  EXPECT_STREQ(proto->className, "BoxPrototype");
  RValue* size = second->GetValue(FindSlot("size"));
  ASSERT_TRUE(RValue_IsPropertyObject(size));
  RValue r;
  // The accessor lives on the shared prototype and so has no owner. The getter must see the object
  // passed as self, here second, together with index 2.
  RValue_GetArrayEntry(&r, size, AsInstance(second), 2, false, false);
  EXPECT_EQ(g_getterSelf, second);
  EXPECT_EQ(g_getterIndex, 2);
}

TEST_F(ObjectModel, SlotArraysTakeTheDefaultKind) {
  VXObjectBase* o = VXObject_Allocate(4, KIND_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR, true);
  ASSERT_NE(o->slots, nullptr);
  // Index 3 is the last cell of a capacity of 4, and the lookup points straight into the slot
  // array.
  EXPECT_EQ(o->GetValueCell(3), o->slots + 3);
  EXPECT_EQ(o->slots[3].Kind(), KIND_NUMBER);  // undefined leaves the zero-filled cells
  o->slots[0] = RValue("held");
  RefString* held = o->slots[0].str;
  // The extra reference, the second beside the one in slot 0, keeps the string readable after the
  // object is freed. The count must then be 1, and the release below drops that last one.
  held->IncRef();
  o->Free(false);
  EXPECT_EQ(held->refCount, 1);
  RefString_Release(held);
  EXPECT_EQ(o->slots, nullptr);
  // Out of its slot first, as the collector frees it: left there, the object handed out
  // again would sit in two slots, and a later collection would free it twice.
  VXObject_RemoveFromSlotTable(o);
  o->slotIndex = -1;
  VXObject_Recycle(o);
  // The recycled object is asked for two slots instead of four and a different default kind, so a
  // slot array kept from its first use would show in either the capacity or the cell kind.
  VXObjectBase* again = VXObject_Allocate(2, KIND_UNSET, OBJECT_KIND_ACCESSOR_PAIR, true);
  EXPECT_EQ(again, o);
  EXPECT_EQ(again->slots[1].Kind(), KIND_UNSET);
  EXPECT_EQ(again->slotCapacity, 2);  // the freed object gave its slot array back
}

}  // namespace

// "dispose" methods with the object runtime on: called once for an unreachable struct,
// which survives that collection with everything it reaches and goes with a later one.
#include "core/accessor.h"
#include "gc_fixture.h"
#include "vm/script_ref.h"

namespace {

using gctest::World;

// Each test makes a struct carrying Dispose, leaves it unreachable and collects, then reads the
// call count, weak references or the disposed flag. These two globals link the tests to the
// callback, and SetUp resets both.
int g_disposeCalls = 0;
VXObjectBase* g_rescueHolder = nullptr;

RValue& Dispose(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  ++g_disposeCalls;
  // Hands the struct's child to a live holder, as a dispose method may.
  if (g_rescueHolder) {
    VXObjectBase* me = AsObject(self);
    // "f0" is the name the fixture's Link gives to field 0, so this finds what a test linked
    // there.
    RValue* child = me->FindValueByName("f0");
    if (child && child->Kind() == KIND_OBJECT) World::Link(g_rescueHolder, 0, child->obj);
  }
  return result;
}

void GetProperty(VXObjectBase* object, const char* name, RValue* result) {
  RValue* cell = object->FindValueByName(name);
  if (cell) RValue_CopyInto(result, cell);
}

class Disposal : public World, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Build(GetParam());
    GC_Hooks.objectRuntimeEnabled = [] { return true; };
    GC_Hooks.getProperty = GetProperty;
    g_disposeCalls = 0;
    g_rescueHolder = nullptr;
  }
  void TearDown() override {
    // Cleared before the teardown collects: a Dispose call made then would otherwise store into a
    // holder that may already be freed.
    g_rescueHolder = nullptr;
    World::TearDown();
    GC_Hooks = {};
  }
  static VXObjectBase* Disposable() {
    VXObjectBase* s = NewStruct();
    CScriptRef* method = new CScriptRef(0, KIND_UNSET);
    method->compiledFunction = Dispose;
    s->AddObject("dispose", method, 0);
    return s;
  }
};

TEST_P(Disposal, CalledOnceThenFreedByALaterCollection) {
  VXObjectBase* s = Disposable();
  CWeakRef* w = Watch(s);
  GC_CollectAll();
  EXPECT_EQ(g_disposeCalls, 1);
  // With frees on the thread, the first collection only disposes and flags the struct; the second
  // frees it without another call, so the count stays 1.
  if (GetParam()) {
    EXPECT_TRUE(Alive(w));  // kept for a later collection
    EXPECT_TRUE(s->flags & OBJECT_FLAG_DISPOSED);
    GC_CollectAll();
    EXPECT_EQ(g_disposeCalls, 1);
  }
  EXPECT_FALSE(Alive(w));
}

TEST_P(Disposal, ReachableAgainClearsTheFlag) {
  if (!GetParam()) GTEST_SKIP() << "freed in the same sweep on the main thread";
  VXObjectBase* s = Disposable();
  GC_CollectAll();
  ASSERT_TRUE(s->flags & OBJECT_FLAG_DISPOSED);
  // Rooting makes the struct reachable for the next collection, which clears the flag; once
  // unrooted it is disposed afresh, taking the count from 1 to 2.
  GC_AddRootObject(s);
  GC_CollectAll();
  EXPECT_FALSE(s->flags & OBJECT_FLAG_DISPOSED);
  GC_RemoveRootObject(s);
  GC_CollectAll();
  EXPECT_EQ(g_disposeCalls, 2);
}

TEST_P(Disposal, WhatTheDisposedStructReachesSurvivesWithIt) {
  if (!GetParam()) GTEST_SKIP() << "freed in the same sweep on the main thread";
  VXObjectBase* holder = NewStruct();
  GC_AddRootObject(holder);
  g_rescueHolder = holder;
  VXObjectBase* s = Disposable();
  VXObjectBase* child = NewStruct();
  child->AddString("text", "still here", 0);
  // Until Dispose runs, the child is reachable only through s.
  Link(s, 0, child);
  CWeakRef* wc = Watch(child);
  GC_CollectAll();
  EXPECT_EQ(g_disposeCalls, 1);
  ASSERT_TRUE(Alive(wc));
  EXPECT_EQ(Target(holder, 0), child);
  EXPECT_STREQ(RValue_GetString(child->FindValueByName("text")), "still here");
  // With no further rescue possible, the child's survival now rests on the link already stored in
  // holder's field 0.
  g_rescueHolder = nullptr;
  GC_CollectAll();
  EXPECT_TRUE(Alive(wc));  // the holder keeps it
}

INSTANTIATE_TEST_SUITE_P(Frees, Disposal, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OnThread" : "OnMainThread"; });

}  // namespace

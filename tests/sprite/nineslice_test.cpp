// The "NineSlice" object: its properties read and written through the prototype's
// accessors, their errors and console lines, the nine-slice built-ins, and objects shared
// by several sprites.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/accessor.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/value_array.h"
#include "gfx/console_capture.h"
#include "sprite/nineslice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"
#include "support/name_registry.h"
#include "vm/gc.h"
#include "vm/runtime_error.h"
#include "vm/vm_hooks.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::TestVariableFindSlot;

using NinesliceCapture = kvtest::CapturedConsole;

class NineSliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks_ = VM_Hooks;
    kvtest::InstallTestNameRegistry();
    savedDebug_ = DebugConsole;
    DebugConsole = &log_;
    Sprite_RegisterModule();
    kvtest::EnsureBuiltins("sprite_set_nineslice", [] { Call(g_ResourceFamilyHooks.Sprites); });
    Sprite_Init();
  }
  void TearDown() override {
    Sprite_Init();
    DebugConsole = savedDebug_;
    VM_Hooks = savedHooks_;
  }

  // Reads a property through the accessor object the prototype holds for it.
  static RValue Get(CNineSliceData* ns, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = ns->GetValue(TestVariableFindSlot(name));
    EXPECT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue r;
    RValue_GetThroughProperty(&r, property, AsInstance(ns), index);
    return r;
  }
  static void Set(CNineSliceData* ns, const char* name, const RValue& v,
                  int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = ns->GetValue(TestVariableFindSlot(name));
    ASSERT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue_Assign(property, &v, AsInstance(ns), index);
  }
  static RValue Array(std::vector<double> values) {
    RValue a;
    RValue_MakeArray(&a);
    Array_Resize(a.arr, int64_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) *Array_Entry(a.arr, int32_t(i)) = values[i];
    return a;
  }

  NinesliceCapture log_;

 private:
  VMServiceHooks savedHooks_{};
  tagIConsole* savedDebug_ = nullptr;
};

TEST_F(NineSliceTest, ObjectAndPrototypeAreNamed) {
  auto* ns = new CNineSliceData;
  EXPECT_EQ(ns->objectKind, 20);
  EXPECT_STREQ(ns->className, "NineSlice");
  ASSERT_NE(ns->prototype, nullptr);
  EXPECT_STREQ(ns->prototype->className, "NineSlicePrototype");
  // One prototype serves every object.
  auto* other = new CNineSliceData;
  EXPECT_EQ(other->prototype, ns->prototype);
  delete other;
  delete ns;
}

TEST_F(NineSliceTest, BordersReadAndWriteAsIntegersAndMarkTheMeshChanged) {
  auto* ns = new CNineSliceData;
  for (const char* name : {"left", "top", "right", "bottom"}) {
    ns->changed = false;
    Set(ns, name, RValue(7.9));
    EXPECT_TRUE(ns->changed) << name;
    EXPECT_EQ(Num(Get(ns, name)), 7.0) << name;
    EXPECT_EQ(ErrorOf([&] { Get(ns, name, 0); }),
              "trying to index a property which is not an array")
        << name;
    EXPECT_EQ(ErrorOf([&] { Set(ns, name, RValue(1.0), 2); }),
              "trying to index a property which is not an array")
        << name;
  }
  EXPECT_EQ(ns->left, 7);
  EXPECT_EQ(ns->bottom, 7);
  delete ns;
}

TEST_F(NineSliceTest, EnabledDoesNotRebuildTheMesh) {
  auto* ns = new CNineSliceData;
  ns->changed = false;
  Set(ns, "enabled", RValue(1.0));
  EXPECT_TRUE(ns->enabled);
  EXPECT_FALSE(ns->changed);
  EXPECT_EQ(Num(Get(ns, "enabled")), 1.0);
  Set(ns, "enabled", RValue(0.0));
  EXPECT_EQ(Num(Get(ns, "enabled")), 0.0);
  delete ns;
}

TEST_F(NineSliceTest, TileModesAsAnArrayAndByIndex) {
  auto* ns = new CNineSliceData;
  // The whole array: a mode outside 0 .. 4 is named on the console and becomes stretch.
  Set(ns, "tilemode", Array({1, 2, 3, 4, 9}));
  EXPECT_NE(log_.text.find("Invalid mode (9) passed to tilemode property in nineslice, "
                           "defaulting to stretch mode\n"),
            std::string::npos);
  EXPECT_EQ((std::vector<int32_t>(ns->tileModes, ns->tileModes + 5)),
            (std::vector<int32_t>{1, 2, 3, 4, 0}));
  RValue all = Get(ns, "tilemode");
  ASSERT_EQ(all.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(all.arr), 5);
  EXPECT_EQ(Num(*Array_Entry(all.arr, 2)), 3.0);
  RValue_Free(&all);
  EXPECT_EQ(Num(Get(ns, "tilemode", 1)), 2.0);

  // One element is stored unchecked.
  ns->changed = false;
  Set(ns, "tilemode", RValue(9.0), 4);
  EXPECT_EQ(ns->tileModes[4], 9);
  EXPECT_TRUE(ns->changed);

  struct Case {
    std::function<void()> access;
    const char* error;
  } cases[] = {
      {[&] { Get(ns, "tilemode", 5); }, "trying to access index 5 from an array with 5 elements"},
      {[&] { Get(ns, "tilemode", -1); }, "trying to access index -1 from an array with 5 elements"},
      {[&] { Set(ns, "tilemode", RValue(1.0), 7); },
       "trying to access index 7 from an array with 5 elements"},
      {[&] {
         Set(ns, "tilemode", Array({1, 1, 1}));
       },
       "Array passed to tilemode property is too small - should have 5 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.access), c.error);
  // A value that is not an array is ignored.
  Set(ns, "tilemode", RValue(3.0));
  EXPECT_EQ(ns->tileModes[0], 1);
  delete ns;
}

TEST_F(NineSliceTest, BuiltinsGetCreateAndSet) {
  const int32_t a = Sprite_New();
  CSprite* s = Sprite_Data(a);

  EXPECT_EQ(ErrorOf([] { CallBuiltin("sprite_get_nineslice", {}); }),
            "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
  EXPECT_EQ(Num(CallBuiltin("sprite_get_nineslice", {RValue(99.0)})), -1.0);
  EXPECT_NE(log_.text.find("Sprite id 99 not found\n"), std::string::npos);

  // A sprite without settings gets a new object, and the same one the next time.
  RValue got = CallBuiltin("sprite_get_nineslice", {RValue(double(a))});
  ASSERT_EQ(got.Kind(), KIND_OBJECT);
  EXPECT_EQ(got.obj, s->nineSlice);
  EXPECT_EQ(CallBuiltin("sprite_get_nineslice", {RValue(double(a))}).obj, got.obj);

  RValue made = CallBuiltin("sprite_nineslice_create", {});
  ASSERT_EQ(made.Kind(), KIND_OBJECT);
  EXPECT_EQ(made.obj->objectKind, 20);
  CallBuiltin("sprite_set_nineslice", {RValue(double(a)), made});
  EXPECT_EQ(s->nineSlice, made.obj);

  EXPECT_EQ(ErrorOf([&] { CallBuiltin("sprite_set_nineslice", {RValue(double(a))}); }),
            "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
  log_.text.clear();
  CallBuiltin("sprite_set_nineslice", {RValue(double(a)), RValue(5.0)});
  EXPECT_EQ(log_.text,
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice "
            "object\n");
  EXPECT_EQ(s->nineSlice, made.obj);
  // -1 takes the settings away.
  CallBuiltin("sprite_set_nineslice", {RValue(double(a)), RValue(-1.0)});
  EXPECT_EQ(s->nineSlice, nullptr);
}

TEST_F(NineSliceTest, ObjectSharedBySpritesOutlivesEachOfThem) {
  CSprite* a = Sprite_Data(Sprite_New());
  CSprite* b = Sprite_Data(Sprite_New());
  auto* ns = new CNineSliceData;
  ns->left = 3;
  a->SetNineSlice(ns);
  b->SetNineSlice(ns);
  a->Clear();
  EXPECT_EQ(a->nineSlice, nullptr);
  ASSERT_EQ(b->nineSlice, ns);
  EXPECT_EQ(b->nineSlice->left, 3);  // still alive (the sanitizers would see otherwise)
  // Replacing it on the last sprite destroys it.
  b->SetNineSlice(new CNineSliceData);
  EXPECT_NE(b->nineSlice, ns);
  // A copy gets settings of its own.
  b->nineSlice->right = 5;
  a->Assign(b);
  ASSERT_NE(a->nineSlice, nullptr);
  EXPECT_NE(a->nineSlice, b->nineSlice);
  EXPECT_EQ(a->nineSlice->right, 5);
}

}  // namespace

namespace {

// With the collector on, the sprite keeps a proxy as a root whose marking reaches the
// settings; letting go of the settings lets go of the proxy.
TEST_F(NineSliceTest, CollectorProxyFollowsTheSettings) {
  CSprite* s = Sprite_Data(Sprite_New());
  GC_SetEnabled(true);
  auto* ns = new CNineSliceData;
  s->SetNineSlice(ns);
  Sprite_GCProxy* proxy = s->gcProxy;
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->objectKind, 7);
  EXPECT_EQ(proxy->sprite, s);
  // Other settings keep the same proxy.
  auto* other = new CNineSliceData;
  s->SetNineSlice(other);
  EXPECT_EQ(s->gcProxy, proxy);
  s->SetNineSlice(nullptr);
  EXPECT_EQ(s->gcProxy, nullptr);
  EXPECT_EQ(proxy->sprite, nullptr);
  GC_SetEnabled(false);
  // Without a running collector the test frees what it would have freed.
  delete proxy;
  delete ns;
  delete other;
}

}  // namespace

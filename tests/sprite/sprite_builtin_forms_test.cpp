// The built-ins whose form follows their argument count: the counts they are registered
// with, and calls of any other count refused without reading arguments that were not
// passed and without changing the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;

class SpriteBuiltinFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_RegisterModule();
    kvtest::EnsureBuiltins("sprite_add", [] { Call(g_ResourceFamilyHooks.Sprites); });
    Sprite_Init();
  }
  void TearDown() override { Sprite_Init(); }
};

TEST_F(SpriteBuiltinFormsTest, RegisteredArgumentCounts) {
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"sprite_add", 6},           {"sprite_replace", 7},
               {"sprite_create_from_surface", 9}, {"sprite_get_nineslice", 1},
               {"sprite_nineslice_create", 0},    {"sprite_set_nineslice", 2}};
  for (const Case& c : cases) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &index)) << c.name;
    BuiltinFunctionRecord* record = nullptr;
    TBuiltinRoutine routine = nullptr;
    int count = -2;
    ASSERT_TRUE(Code_Function_GetInfo(index, &record, &routine, &count));
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST_F(SpriteBuiltinFormsTest, OtherCountsAreRefused) {
  const double existing = double(Sprite_New());
  const int32_t before = Sprite_GetCount();
  struct Case {
    const char* name;
    std::vector<RValue> args;
  } cases[] = {
      {"sprite_add", {RValue("a.png"), 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"sprite_add", {RValue("a.png"), 1.0}},
      {"sprite_add", {RValue("a.png"), 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"sprite_replace", {existing, RValue("a.png"), 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"sprite_replace", {existing, RValue("a.png")}},
      {"sprite_create_from_surface", {0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"sprite_create_from_surface", {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Num(CallBuiltin(c.name, c.args)), -1.0) << c.name << " " << c.args.size();
    EXPECT_EQ(Sprite_GetCount(), before) << c.name << " " << c.args.size();
  }
  // The nine-argument form of sprite_create_from_surface makes its sprite even when the
  // surface cannot be grabbed.
  EXPECT_EQ(Num(CallBuiltin("sprite_create_from_surface",
                            {99.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0, 0.0, 0.0})),
            double(before));
  EXPECT_EQ(Sprite_GetCount(), before + 1);
}

}  // namespace

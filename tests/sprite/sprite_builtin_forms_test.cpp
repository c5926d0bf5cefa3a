// The built-ins whose form follows their argument count: the counts they are registered
// with, and calls of any other count refused without reading arguments that were not
// passed and without changing the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/game_header.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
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
  } cases[] = {{"sprite_add", 6},
               {"sprite_replace", 7},
               {"sprite_create_from_surface", 9},
               {"sprite_get_nineslice", 1},
               {"sprite_nineslice_create", 0},
               {"sprite_set_nineslice", 2}};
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

// The registry as the sprite family leaves it for each kind of game file: the argument
// counts of the format-dependent forms (-1: not registered), and the playback-speed
// built-ins only for the newer runtime.
TEST_F(SpriteBuiltinFormsTest, RegistryFollowsTheFormatAndTheNewerRuntime) {
  const char* const names[] = {
      "sprite_add",       "sprite_create_from_surface", "sprite_add_from_surface",
      "sprite_replace",   "sprite_save_strip",          "sprite_set_speed",
      "sprite_get_speed", "sprite_get_speed_type"};
  struct Case {
    int format;
    bool newer;
    std::vector<int> counts;
  };
  const Case cases[] = {
      {800, true, {6, 9, 8, 7, 2, 3, 1, 1}},
      {800, false, {6, 9, 8, 7, 2, -1, -1, -1}},
      {700, true, {8, 11, 6, 9, -1, 3, 1, 1}},
      {700, false, {8, 11, 6, 9, -1, -1, -1, -1}},
  };
  const int savedFormat = g_GameHeader.formatNumber;
  const bool savedNewer = g_NewerRuntime;
  for (const Case& c : cases) {
    g_GameHeader.formatNumber = c.format;
    g_NewerRuntime = c.newer;
    Code_Function_FreeAll();
    Call(g_ResourceFamilyHooks.Sprites);
    std::vector<int> dump;
    for (const char* name : names) {
      int index = -1;
      dump.push_back(
          Code_Function_Find(name, &index) ? Code_Function_GetRecord(index)->argumentCount : -1);
    }
    EXPECT_EQ(dump, c.counts) << c.format << (c.newer ? " newer" : " older");
  }
  g_GameHeader.formatNumber = savedFormat;
  g_NewerRuntime = savedNewer;
  Code_Function_FreeAll();
  Call(g_ResourceFamilyHooks.Sprites);
}

}  // namespace

// The instance-event fixture with the game family's built-ins of the commands registered
// and called by name, and fake sprites whose mask boxes give instances a size.
#pragma once
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "instance_fixture.h"
#include "run/bbox.h"
#include "run/function_game.h"
#include "run/instance_commands.h"
#include "run/instance_snapshots.h"
#include "run/rtree.h"
#include "vm/function_registry.h"

namespace kvtest {

struct FakeSprite {
  int32_t left, top, right, bottom;  // mask box, inclusive
  bool rotatedRectangle = false;
};

class CommandsTest : public EventTest {
 public:
  static inline std::map<int32_t, FakeSprite> sprites;

  static bool Facts(int32_t sprite, BBoxSpriteFacts* out) {
    auto it = sprites.find(sprite);
    if (it == sprites.end()) return false;
    *out = BBoxSpriteFacts{it->second.left,
                           it->second.top,
                           it->second.right,
                           it->second.bottom,
                           0,
                           0,
                           1,
                           false,
                           it->second.rotatedRectangle};
    return true;
  }

 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedBBox_ = g_BBoxHooks;
    g_BBoxHooks = BBoxHooks{};
    g_BBoxHooks.spriteFacts = Facts;
    Collision_RegisterHooks();
    RTree_Reset();
    sprites.clear();
    Code_Function_FreeAll();
    FunctionGame_ClearProvided();
    Commands_ProvideGameFunctions();
    Function_Game();
    InstanceSnapshot_MarkStale();
    g_PendingDestroyCount = 0;
  }
  void TearDown() override {
    InstanceSnapshot_Free();
    Code_Function_FreeAll();
    FunctionGame_ClearProvided();
    EventTest::TearDown();
    RTree_Reset();
    g_BBoxHooks = savedBBox_;
    g_InstanceRunHooks = InstanceRunHooks{};
    Instance_Hooks.rtreeRemoveInstance = nullptr;
    g_RoomHooks.RTreeAdd = nullptr;
    g_RoomHooks.RTreeDelete = nullptr;
    g_RoomHooks.RTreeRebuild = nullptr;
    g_RoomHooks.MarkInstanceDirty = nullptr;
  }

  // Calls the built-in by name with numeric (or given) arguments; answers its result.
  RValue Call(const char* name, CInstance* self, std::initializer_list<RValue> args) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    if (index < 0) return RValue();
    std::vector<RValue> argv(args);
    RValue result;
    Code_Function_GetRecord(index)->routine(result, self, self, int(argv.size()), argv.data());
    return result;
  }
  double Number(const char* name, CInstance* self, std::initializer_list<RValue> args) {
    RValue r = Call(name, self, args);
    EXPECT_EQ(r.Kind(), uint32_t(KIND_NUMBER)) << name;
    return r.val;
  }
  // The message of the runtime error the call raises, "" when none.
  std::string ErrorOf(const char* name, CInstance* self, std::initializer_list<RValue> args) {
    try {
      Call(name, self, args);
    } catch (const VMError& e) {
      return e.what();
    }
    return "";
  }

  // An instance with a box of the given size at its position (origin at its top left).
  CInstance* MakeBox(int object, float x, float y, int32_t w, int32_t h, bool solid = false) {
    const int32_t sprite = 1000 + int32_t(sprites.size());
    sprites[sprite] = FakeSprite{0, 0, w - 1, h - 1};
    CInstance* i = Make(object, 0, x, y);
    i->sprite_index = sprite;
    i->instanceFlags |= kInstanceFlagBBoxDirty;
    if (solid) i->instanceFlags |= kInstanceFlagSolid;
    BBox_Refresh(i);
    return i;
  }

 private:
  BBoxHooks savedBBox_;
};

}  // namespace kvtest

// The sprite speed built-ins on a sprite timed by its own sequence: they read and change
// the sequence's speed, which is what its frames play at; a sprite without one keeps its
// own.
#include <gtest/gtest.h>

#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "sequence/sequence_module.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;

class SequenceSpriteSpeedTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;  // the speed built-ins belong to the newer runtime
    Sprite_RegisterModule();
    Sequence_RegisterModule();
    kvtest::EnsureBuiltins("sprite_get_speed", [] { Call(g_ResourceFamilyHooks.Sprites); });
    sprite_ = Sprite_New();
    ASSERT_GE(sprite_, 0);
  }
  void TearDown() override {
    Sprite_Data(sprite_)->sequence = nullptr;
    Sprite_Delete(sprite_);
    g_NewerRuntime = savedNewer_;
    SequenceWorld::TearDown();
  }
  int32_t sprite_ = -1;
  bool savedNewer_ = false;
};

TEST_F(SequenceSpriteSpeedTest, TheSpeedBuiltinsUseTheSpritesSequence) {
  struct Case {
    const char* what;
    bool withSequence;
    float setSpeed;
    int32_t setType;
    // What the getters answer before and after sprite_set_speed.
    double speedBefore, typeBefore, speedAfter, typeAfter;
  };
  const Case cases[] = {
      {"with a sequence", true, 12.5f, 1, 24, 0, 12.5, 1},
      {"without one", false, 7, 0, 15, 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSprite* sprite = Sprite_Data(sprite_);
    sprite->playbackSpeed = 15;
    sprite->playbackSpeedType = 1;
    CSequence* s = nullptr;
    if (c.withSequence) {
      s = g_SequenceManager.NewSequence();
      s->playbackSpeed = 24;
      s->playbackSpeedType = 0;
    }
    sprite->sequence = s;
    const double id = sprite_;
    EXPECT_EQ(Num(CallBuiltin("sprite_get_speed", {RValue(id)})), c.speedBefore);
    EXPECT_EQ(Num(CallBuiltin("sprite_get_speed_type", {RValue(id)})), c.typeBefore);
    CallBuiltin("sprite_set_speed",
                {RValue(id), RValue(double(c.setSpeed)), RValue(double(c.setType))});
    EXPECT_EQ(Num(CallBuiltin("sprite_get_speed", {RValue(id)})), c.speedAfter);
    EXPECT_EQ(Num(CallBuiltin("sprite_get_speed_type", {RValue(id)})), c.typeAfter);
    // The sprite keeps the speed too.
    EXPECT_EQ(sprite->playbackSpeed, c.setSpeed);
    EXPECT_EQ(sprite->playbackSpeedType, c.setType);
    if (s) {
      EXPECT_EQ(s->playbackSpeed, c.setSpeed);
      EXPECT_EQ(s->playbackSpeedType, c.setType);
    }
  }
  // A missing sprite answers -1.
  EXPECT_EQ(Num(CallBuiltin("sprite_get_speed", {RValue(9999.0)})), -1);
}

}  // namespace

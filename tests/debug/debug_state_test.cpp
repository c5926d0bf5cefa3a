// The debugger's game-state request: the fixed layout of the full state without a running
// frame, output and error text sent once, the short state while the game runs, and the
// status request's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debug_dumps.h"
#include "debug/debug_reply.h"
#include "debug/profiler.h"
#include "gfx/texture_records.h"
#include "run/instance_fixture.h"
#include "vm/gc_hooks.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/variable_registry.h"

namespace {

using kvtest::DebugReplyReader;
using kvtest::DebugRequestBytes;
using kvtest::DebugRun;

class DebugState : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    savedGlobal_ = GlobalObject;
    GlobalObject = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    MakeObjects({{"o_a"}, {"o_b"}});
  }
  void TearDown() override {
    Debug_Close();
    GlobalObject = savedGlobal_;
    EventTest::TearDown();
  }
  // The full state's pieces after the frame, for a game held with no frame running.
  struct StateTail {
    uint32_t globals;
    std::string output;
    std::vector<uint32_t> counts;
    uint32_t instances, renderStates, surfaces;
    std::string error;
  };
  static StateTail HeldState(int32_t flags) {
    g_DebugLink.paused = true;
    DebugReplyReader r = DebugRun(11, DebugRequestBytes().U32(uint32_t(flags)));
    EXPECT_EQ(r.U32(), 1u) << "held";
    r.U32();  // memory in use
    r.U64();  // pooled memory
    EXPECT_EQ(r.U64(), ~uint64_t(0)) << "no frame";
    StateTail t;
    t.globals = r.U32();
    t.output = r.Text();
    for (int i = 0; i < 6; ++i) t.counts.push_back(r.U32());
    t.instances = r.U32();
    t.renderStates = r.U32();
    t.surfaces = r.U32();
    t.error = r.Text();
    EXPECT_TRUE(r.AtEnd());
    return t;
  }

 private:
  VXObjectBase* savedGlobal_ = nullptr;
};

TEST_F(DebugState, WithFlagsZeroEveryPieceTakesItsShortEmptyForm) {
  ASSERT_EQ(g_VMCurrentFrame, nullptr);
  Make(0);
  const StateTail t = HeldState(0);
  EXPECT_EQ(t.globals, 0u);
  EXPECT_EQ(t.counts.size(), 6u);
  EXPECT_EQ(t.instances, 0u);
  EXPECT_EQ(t.renderStates, 0u);
  EXPECT_EQ(t.surfaces, 0u);
  EXPECT_EQ(t.error, "");
}

TEST_F(DebugState, BeforeAnyTextureTheSurfaceRecordIsItsCountAlone) {
  ASSERT_EQ(GR_Texture_Count(), 0);
  const StateTail t = HeldState(kDebugStateSurfaces);
  EXPECT_EQ(t.surfaces, 0u);
}

TEST_F(DebugState, OutputAndErrorTextAreSentOnce) {
  Debug_AppendConsoleText("printed\n");
  g_DebugLink.errorText = "the error waiting";
  StateTail t = HeldState(0);
  EXPECT_EQ(t.output, "printed\n");
  EXPECT_EQ(t.error, "the error waiting");
  t = HeldState(0);
  EXPECT_EQ(t.output, "");
  EXPECT_EQ(t.error, "");
}

TEST_F(DebugState, TheShortStateWhileRunningCarriesGlobalsCountsAndInstances) {
  CInstance* a = Make(0);
  CInstance* b = Make(1);
  RValue* g = GlobalObject->FindOrAllocValue(kVariableIdUserBase + 2);
  g->kind = KIND_NUMBER;
  g->val = 1.5;
  g_DebugLink.paused = false;
  DebugReplyReader r = DebugRun(11, DebugRequestBytes().U32(9));
  EXPECT_EQ(r.U32(), 0u) << "running";
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.S32(), 2);
  EXPECT_EQ(r.Number(), 1.5);
  for (int i = 0; i < 6; ++i) r.U32();
  ASSERT_EQ(r.U32(), 2u);
  for (CInstance* i : {a, b}) {
    EXPECT_EQ(r.U32(), uint32_t(i->id));
    EXPECT_EQ(r.U32(), uint32_t(i->object_index));
  }
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugState, StatusOptionsSwitchTheProfilerAndFramePacing) {
  struct Case {
    int32_t options;
    bool profiling, pacing;
  };
  const Case cases[] = {{0, false, true}, {2, false, false}, {3, true, false}, {1, true, true}};
  for (const Case& c : cases) {
    DebugRun(1, DebugRequestBytes().U32(7).U32(uint32_t(c.options)));
    EXPECT_EQ(g_Profiler.enabled != 0, c.profiling) << "options " << c.options;
    EXPECT_EQ(g_DebugLink.framePacing, c.pacing) << "options " << c.options;
  }
  DebugRun(1, DebugRequestBytes().U32(7).U32(0));
}

}  // namespace

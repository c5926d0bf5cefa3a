// The profiler's call tree, overhead correction, frame and step times, capture and switches.
#include <gtest/gtest.h>

#include "gfx/gfx_hooks.h"
#include "profiler_fixture.h"
#include "run/frame_hooks.h"
#include "sprite/sprite.h"

namespace profilertest {
namespace {

using ProfilerTree = ProfilerFixture;

TEST_F(ProfilerTree, RecursiveSectionGetsOneEntryPerDepth) {
  Start();
  g_Profiler.StartFrame();
  for (int i = 0; i < 3; ++i) g_Profiler.Push(kProfilerKindCode, 7);
  for (int i = 0; i < 3; ++i) g_Profiler.Pop();
  g_Profiler.Push(kProfilerKindCode, 7);  // the same path again: no new entry
  g_Profiler.Pop();
  g_Profiler.EndFrame();

  ASSERT_EQ(g_Profiler.entryCount, 4);
  const uint32_t id = Profiler_SectionId(kProfilerKindCode, 7);
  EXPECT_EQ(Entry(0).firstChild, 1);
  for (int32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(Entry(n).id, id);
    EXPECT_EQ(Entry(n).nextSibling, -1);
    EXPECT_EQ(Entry(n).firstChild, n < 3 ? n + 1 : -1);
  }
  EXPECT_EQ(Entry(1).calls, 2u);
  EXPECT_EQ(Entry(2).calls, 1u);
  EXPECT_EQ(g_Profiler.currentEntry, 0);
}

TEST_F(ProfilerTree, OneSectionFromTwoCallersGivesTwoEntries) {
  Start();
  g_Profiler.StartFrame();
  for (int caller : {1, 2}) {
    g_Profiler.Push(kProfilerKindCode, caller);
    g_Profiler.Push(kProfilerKindSection, 15);
    g_Profiler.Pop();
    g_Profiler.Pop();
  }
  g_Profiler.EndFrame();
  ASSERT_EQ(g_Profiler.entryCount, 5);
  // root -> code 1 -> sprite draw; code 1's next sibling code 2 -> sprite draw.
  EXPECT_EQ(Entry(0).firstChild, 1);
  EXPECT_EQ(Entry(1).firstChild, 2);
  EXPECT_EQ(Entry(1).nextSibling, 3);
  EXPECT_EQ(Entry(3).firstChild, 4);
  EXPECT_EQ(Entry(2).id, Entry(4).id);
  EXPECT_EQ(Entry(2).id, Profiler_SectionId(kProfilerKindSection, 15));
}

TEST_F(ProfilerTree, TablesGrowAsSpecified) {
  Start();
  g_Profiler.StartFrame();
  // The entry table doubles when its count reaches the capacity less one.
  for (int i = 0; i < 125; ++i) {
    g_Profiler.Push(kProfilerKindCode, i);
    g_Profiler.Pop();
  }
  EXPECT_EQ(g_Profiler.entryCount, 126);
  EXPECT_EQ(g_Profiler.entryCapacity, 128);
  g_Profiler.Push(kProfilerKindCode, 125);
  g_Profiler.Pop();
  EXPECT_EQ(g_Profiler.entryCount, 127);
  EXPECT_EQ(g_Profiler.entryCapacity, 256);
  // The section stack grows by ten.
  for (int i = 0; i < 21; ++i) g_Profiler.Push(kProfilerKindSection, 4);
  EXPECT_EQ(g_Profiler.sectionCapacity, 30);
  for (int i = 0; i < 21; ++i) g_Profiler.Pop();
  EXPECT_EQ(Entry(g_Profiler.entryCount - 1).calls, 1u);  // the deepest
  // A Pop with nothing open changes nothing.
  g_Profiler.Pop();
  EXPECT_EQ(g_Profiler.sectionCount, 0);
}

// Every clock read costs 5 µs. Push reads twice; its 5 µs between the reads are taken out
// of the sections around it and of the frame, and handed to the tick at the next frame.
TEST_F(ProfilerTree, PushCostIsExcludedAndPublished) {
  Profiler_RegisterModule();
  Start();
  g_clockNow = 0;
  g_Profiler.StartFrame();  // reads 5
  const uint64_t frameStartRead = 5;
  g_Profiler.Push(kProfilerKindSection, 4);  // reads 10, 15
  g_Profiler.Push(kProfilerKindSection, 5);  // reads 20, 25
  Work(100);
  g_Profiler.Pop();                     // reads 130
  g_Profiler.Pop();                     // reads 135
  EXPECT_EQ(Entry(1).frameTime, 115u);  // until the capture takes it at the frame's end
  g_Profiler.EndFrame();                // reads 140
  const uint64_t frameEndRead = 140;
  EXPECT_EQ(g_Profiler.overhead, 10u);
  // The inner section: from its start (25, less 10 of overhead) to its end (130, less 10).
  EXPECT_EQ(Entry(2).time, 105u);
  // The outer one: 15 - 5 to 135 - 10; the inner Push's 5 µs are not in it.
  EXPECT_EQ(Entry(1).time, 115u);
  EXPECT_EQ(g_Profiler.totalFrameTime, frameEndRead - frameStartRead - 10);

  ASSERT_NE(g_FrameHooks.ProfilerFrameStart, nullptr);
  ASSERT_NE(g_FrameHooks.ProfilerOverhead, nullptr);
  g_FrameHooks.ProfilerFrameStart();
  EXPECT_EQ(g_FrameHooks.ProfilerOverhead(), 10);
  EXPECT_EQ(g_Profiler.overhead, 0u);
  EXPECT_EQ(g_Profiler.totalFramePeriod, 145u - frameStartRead);
}

TEST_F(ProfilerTree, StepTimesAreTakenWithoutOverhead) {
  Start();
  g_Profiler.StartFrame();
  g_Profiler.BeginStep();  // reads 1010 (step start), 1015 and 1020 (the DoAStep push)
  g_Profiler.Push(kProfilerKindSection, 4);  // 1025, 1030: overhead 10
  Work(50);
  g_Profiler.Pop();      // 1085
  g_Profiler.EndStep();  // Pop 1090, then 1095 - 10 - 1010
  EXPECT_EQ(g_Profiler.lastStepTime, 75u);
  EXPECT_EQ(g_Profiler.totalStepTime, 75u);
  EXPECT_EQ(Entry(1).id, Profiler_SectionId(kProfilerKindSection, kProfilerSectionDoAStep));
  EXPECT_EQ(Entry(1).calls, 1u);
  g_Profiler.EndFrame();
  g_Profiler.StartFrame();
  g_Profiler.BeginStep();
  EXPECT_EQ(g_Profiler.lastStepTime, 0u);
  g_Profiler.EndStep();
  EXPECT_EQ(g_Profiler.totalStepTime, 75u + g_Profiler.lastStepTime);
}

using ProfilerCapture = ProfilerFixture;

TEST_F(ProfilerCapture, FrameAppendsThreePlusThreePerEntry) {
  Start();
  ASSERT_EQ(g_Profiler.capture, 1);
  ASSERT_EQ(g_Profiler.captureCapacity, 32768);
  g_Profiler.StartFrame();
  g_Profiler.EndFrame();
  EXPECT_EQ(g_Profiler.captureUsed, 3);  // only the root: no triples
  EXPECT_EQ(g_Profiler.captureWords[2], 1u);

  g_Profiler.StartFrame();
  g_Profiler.BeginStep();
  g_Profiler.Push(kProfilerKindCode, 12);
  Work(40);
  g_Profiler.Pop();
  g_Profiler.EndStep();
  g_Profiler.EndFrame();
  ASSERT_EQ(g_Profiler.entryCount, 3);
  ASSERT_EQ(g_Profiler.captureUsed, 3 + 3 + 3 * 3);
  const uint32_t* w = g_Profiler.captureWords + 3;
  EXPECT_EQ(w[1], uint32_t(g_Profiler.lastStepTime));
  EXPECT_EQ(w[2], 3u);
  // Root, DoAStep under it, code 12 under that: {debugger id, frame time, links}.
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[5], 0xFFFF0001u);
  EXPECT_EQ(w[6], 600021u);
  EXPECT_EQ(w[8], 0xFFFF0002u);
  EXPECT_EQ(w[9], 100012u);
  EXPECT_EQ(w[10], 45u);
  EXPECT_EQ(w[11], 0xFFFFFFFFu);
  // The frame times were reset as they were written.
  for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(Entry(n).frameTime, 0u);
}

TEST_F(ProfilerCapture, LargerRecordDoublesTheCaptureUntilItFits) {
  Start();
  g_Profiler.StartFrame();
  // 3 + 3 × 22001 words are more than twice the first 32768 (nested, so that no search
  // runs over thousands of siblings).
  for (int i = 0; i < 22000; ++i) g_Profiler.Push(kProfilerKindCode, i);
  for (int i = 0; i < 22000; ++i) g_Profiler.Pop();
  g_Profiler.EndFrame();
  EXPECT_EQ(g_Profiler.captureCapacity, 131072);
  EXPECT_EQ(g_Profiler.captureUsed, 3 + 3 * 22001);
  EXPECT_EQ(g_Profiler.captureWords[3 + 3 * 22000], 100000u + 21999);
}

TEST_F(ProfilerCapture, NewerRuntimeNeverCaptures) {
  g_NewerRuntime = true;
  Start();
  EXPECT_EQ(g_Profiler.capture, 0);
  g_Profiler.StartFrame();
  g_Profiler.EndFrame();
  EXPECT_EQ(g_Profiler.captureUsed, 0);
  EXPECT_EQ(g_Profiler.captureWords, nullptr);
  // A file dump never captures either.
  g_NewerRuntime = false;
  g_Profiler.Init("/tmp/never_written_profile.txt", 0);
  EXPECT_EQ(g_Profiler.capture, 0);
  EXPECT_EQ(g_Profiler.enabled, 1);
}

using ProfilerSwitches = ProfilerFixture;

TEST_F(ProfilerSwitches, PauseAndDisableClearTheFlagAtOnce) {
  Start();
  g_Profiler.StartFrame();
  EXPECT_TRUE(g_ProfilerOn);
  g_Profiler.Push(kProfilerKindSection, 12);
  g_Profiler.SetPaused(true);
  EXPECT_FALSE(g_ProfilerOn);
  g_Profiler.StartFrame();
  EXPECT_FALSE(g_ProfilerOn);
  EXPECT_EQ(g_Profiler.frameStart, 0u);
  g_Profiler.SetPaused(false);
  EXPECT_FALSE(g_ProfilerOn);  // only StartFrame sets it
  g_Profiler.StartFrame();
  EXPECT_TRUE(g_ProfilerOn);
  EXPECT_EQ(g_Profiler.sectionCount, 0);  // the section left open is dropped
  EXPECT_EQ(g_Profiler.currentEntry, 0);
  g_Profiler.SetEnabled(false);
  EXPECT_FALSE(g_ProfilerOn);
  g_Profiler.StartFrame();
  EXPECT_FALSE(g_ProfilerOn);
  // An EndFrame while inactive counts nothing.
  g_Profiler.EndFrame();
  EXPECT_EQ(g_Profiler.frames, 0);
}

TEST_F(ProfilerSwitches, MarksWithTheFlagClearRecordNothing) {
  Profiler_RegisterModule();
  Start();
  ASSERT_NE(g_SpriteDrawHooks.ProfilerBegin, nullptr);
  g_SpriteDrawHooks.ProfilerBegin(kProfilerKindSection, 15);
  g_SpriteDrawHooks.ProfilerEnd();
  g_ProfilerPush(kProfilerKindCode, 3);
  EXPECT_EQ(g_Profiler.sectionCount, 0);
  EXPECT_EQ(g_Profiler.entryCount, 1);

  g_Profiler.StartFrame();
  g_SpriteDrawHooks.ProfilerBegin(kProfilerKindSection, 15);
  EXPECT_EQ(g_Profiler.sectionCount, 1);
  g_SpriteDrawHooks.ProfilerEnd();
  EXPECT_EQ(Entry(1).calls, 1u);
}

TEST_F(ProfilerSwitches, RendererMarksOpenOnlyTheirTwoSections) {
  Profiler_RegisterModule();
  Start();
  g_Profiler.StartFrame();
  g_GfxHooks.ProfilerBegin("GR_D3D_StartFrame");
  g_GfxHooks.ProfilerEnd();
  g_GfxHooks.ProfilerBegin("GR_D3D_EndFrame");
  g_GfxHooks.ProfilerEnd();
  ASSERT_EQ(g_Profiler.entryCount, 3);
  EXPECT_EQ(Entry(1).id, Profiler_SectionId(kProfilerKindSection, 25));
  EXPECT_EQ(Entry(2).id, Profiler_SectionId(kProfilerKindSection, 26));
  // An unknown name opens nothing, and its end closes nothing of anyone else's.
  g_Profiler.Push(kProfilerKindSection, 12);
  g_GfxHooks.ProfilerBegin("Something");
  g_GfxHooks.ProfilerEnd();
  EXPECT_EQ(g_Profiler.sectionCount, 1);
  EXPECT_EQ(g_Profiler.entryCount, 4);
}

TEST_F(ProfilerSwitches, UninitialisedProfilerNeverActivates) {
  g_Profiler.SetEnabled(true);
  g_Profiler.StartFrame();
  EXPECT_FALSE(g_ProfilerOn);
  g_Profiler.Push(kProfilerKindSection, 4);  // no tables: nothing happens
  g_Profiler.Pop();
  g_Profiler.EndFrame();
  EXPECT_EQ(g_Profiler.frames, 0);
  g_Profiler.SetEnabled(false);
}

}  // namespace
}  // namespace profilertest

// Registers the profiler's section marks, frame and step brackets, start-up and shutdown.
#include <cstring>

#include "core/hook.h"
#include "debug/profiler.h"
#include "gfx/gfx_hooks.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "sprite/sprite.h"
#include "vm/code_object.h"

namespace {

// The renderer names its two sections; any other name opens none.
int32_t ProfilerGfxSection(const char* name) {
  if (!name) return -1;
  if (strcmp(name, "GR_D3D_StartFrame") == 0) return kProfilerSectionStartFrame;
  if (strcmp(name, "GR_D3D_EndFrame") == 0) return kProfilerSectionEndFrame;
  return -1;
}

// The renderer's end mark closes only a section its begin mark opened.
bool ProfilerGfxSectionOnTop() {
  const Profiler& p = g_Profiler;
  if (p.sectionCount == 0) return false;
  const ProfilerSection& top = p.sections[p.sectionCount - 1];
  return top.kind == kProfilerKindSection &&
         (top.index == kProfilerSectionStartFrame || top.index == kProfilerSectionEndFrame);
}

}  // namespace

void Profiler_RegisterModule() {
  // The callers test the active flag first; the marks test it again, since the renderer's
  // and the sprites' callers call whenever their hook is set.
  Fill(g_ProfilerPush, [](int kind, int index) {
    if (g_ProfilerOn) g_Profiler.Push(kind, index);
  });
  Fill(g_ProfilerPop, [] {
    if (g_ProfilerOn) g_Profiler.Pop();
  });
  Fill(g_SpriteDrawHooks.ProfilerBegin, [](int kind, int index) {
    if (g_ProfilerOn) g_Profiler.Push(kind, index);
  });
  Fill(g_SpriteDrawHooks.ProfilerEnd, [] {
    if (g_ProfilerOn) g_Profiler.Pop();
  });
  Fill(g_GfxHooks.ProfilerBegin, [](const char* name) {
    const int32_t section = ProfilerGfxSection(name);
    if (g_ProfilerOn && section >= 0) g_Profiler.Push(kProfilerKindSection, section);
  });
  Fill(g_GfxHooks.ProfilerEnd, [] {
    if (g_ProfilerOn && ProfilerGfxSectionOnTop()) g_Profiler.Pop();
  });

  FrameHooks& f = g_FrameHooks;
  Fill(f.ProfilerRunning, [] { return g_ProfilerOn; });
  Fill(f.ProfilerFrameStart, [] { g_Profiler.StartFrame(); });
  Fill(f.ProfilerFrameEnd, [] { g_Profiler.EndFrame(); });
  Fill(f.ProfilerBeginStep, [] { g_Profiler.BeginStep(); });
  Fill(f.ProfilerEndStep, [] { g_Profiler.EndStep(); });
  Fill(f.ProfilerOverhead, [] { return int64_t(g_ProfilerPublishedOverhead); });
  Fill(f.ProfilerStartCapture,
       [](const char* file, int32_t seconds) { g_Profiler.Init(file, seconds); });

  Fill(g_RunnerSlots.Profiler_Finish, [] { g_Profiler.DumpAtEnd(); });
  Fill(g_RunnerFreeSteps.Profiler, [] { g_Profiler.Shutdown(); });
}

// Conditional stops and the debugger's steps into, over and out of a script call, run on
// the interpreter with line tables: each stop asks for the next step as a debugger would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debug/debug_link.h"
#include "vm/interp_fixture.h"

namespace {

// Where the stops fell ("outer:2"), and the steps asked for at each stop in turn.
std::vector<std::string> g_steppingStops;
std::vector<int32_t> g_steppingPlan;
const char kSteppingOuterSource[] = "helper();\nq = 3;\nreturn q;\n";
const char kSteppingHelperSource[] = "a = 1;\nb = 2;\n";

void SteppingStop(VMExecFrame* frame) {
  const char* source = VM_FrameSource(frame);
  if (!source) {
    g_steppingStops.push_back("no source");
    return;
  }
  const VMDebugLineEntry* entry = VMDebugInfo_FindLineEntry(VM_FrameDebugBuffer(frame), frame->pc);
  const int line = VMDebugInfo_GetSourceLine(entry, source, nullptr);
  const char* name = source == kSteppingOuterSource ? "outer" : "helper";
  g_steppingStops.push_back(std::string(name) + ":" + std::to_string(line));
  if (g_steppingPlan.empty()) return;
  const int32_t mode = g_steppingPlan.front();
  g_steppingPlan.erase(g_steppingPlan.begin());
  Debug_Step(mode);
}

class DebugStepping : public kvtest::InterpWorld {
 protected:
  void SetUp() override {
    InterpWorld::SetUp();
    Debug_InitBreakpoints();
    g_VMDebuggerHooks.IsConnected = [] { return true; };
    g_VMDebuggerHooks.WaitWhilePaused = SteppingStop;
    g_VMDebuggerHooks.ArmBreakpoints = Debug_ArmBreakpointTable;
    g_steppingStops.clear();
  }
  void TearDown() override {
    g_VMStep = VMStepRequest{};
    g_VMCodeSource = nullptr;
    Debug_ClearBreakpoints();
    Debug_Close();
    for (CCode* c : codes_) c->debugBuffer = nullptr;
    InterpWorld::TearDown();
  }
  // Line tables as {byte offset, source position} pairs.
  void Lines(CCode* code, std::vector<int32_t> pairs) {
    tables_.push_back(std::move(pairs));
    auto buffer = std::make_unique<VMBuffer>();
    buffer->byteCode = reinterpret_cast<uint8_t*>(tables_.back().data());
    buffer->size = int32_t(tables_.back().size() * 4);
    code->debugBuffer = buffer.get();
    debugBuffers_.push_back(std::move(buffer));
  }
  // The outer code calls helper on its first line; each code has its own source text.
  CCode* Program() {
    Script("helper",
           "push.i 1\nconv.i.v\npop.v.v local.a\npush.i 2\nconv.i.v\npop.v.v local.b\n"
           "push.i 7\nconv.i.v\nret.v");
    CCode* helper = kvtest::InterpScripts()[0].code;
    Lines(helper, {0, 0, 20, 7});
    CCode* outer =
        Code("call.i helper 0\npopz.v\npush.i 3\nconv.i.v\npop.v.v local.q\npush.v local.q\nret.v");
    Lines(outer, {0, 0, 12, 10, 32, 17});
    g_VMCodeSource = [](CCode* c) -> const char* {
      return c == kvtest::InterpScripts()[0].code ? kSteppingHelperSource : kSteppingOuterSource;
    };
    return outer;
  }
  ~DebugStepping() override {
    for (auto& b : debugBuffers_) b->byteCode = nullptr;
  }

  std::vector<std::vector<int32_t>> tables_;
  std::vector<std::unique_ptr<VMBuffer>> debugBuffers_;
};

TEST_F(DebugStepping, IntoOverAndOutStopWhereADebuggerExpects) {
  struct Case {
    const char* what;
    std::vector<int32_t> plan;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {"into", {0, 0}, {"outer:1", "helper:1", "helper:2"}},
      {"over", {1, 1}, {"outer:1", "outer:2", "outer:3"}},
      // Out of the callee: back in the caller, on the rest of the line that called it.
      {"out", {0, 2}, {"outer:1", "helper:1", "outer:1"}},
      {"out then over", {0, 2, 1}, {"outer:1", "helper:1", "outer:1", "outer:2"}},
  };
  for (const Case& c : cases) {
    CCode* outer = Program();
    g_steppingStops.clear();
    g_steppingPlan = c.plan;
    g_VMStep = VMStepRequest{};
    g_VMStep.mode = 0;  // the first stop comes at the first line
    EXPECT_DOUBLE_EQ(Run(outer).val, 3) << c.what;
    EXPECT_EQ(g_steppingStops, c.stops) << c.what;
    kvtest::InterpScripts().clear();
  }
}

TEST_F(DebugStepping, AConditionStopsAboveOneHalfOrWhenItFails) {
  struct Case {
    bool evaluated;
    double value;
    size_t stops;
  };
  static Case current;
  const Case cases[] = {{true, 0.5, 0}, {true, 0.6, 1}, {false, 0, 1}, {true, -3, 0}};
  CCode* code = Code("push.i 2\nconv.i.v\nret.v");
  g_VMCodeSource = nullptr;
  auto* first = reinterpret_cast<uint32_t*>(code->byteCode->byteCode);
  g_VMDebuggerHooks.EvaluateCondition = [](const void*, int32_t, double* out) {
    *out = current.value;
    return current.evaluated;
  };
  for (const Case& c : cases) {
    current = c;
    g_steppingStops.clear();
    g_steppingPlan.clear();
    Debug_DisarmBreakpoints();
    Debug_ClearBreakpoints();
    Debug_AddBreakpoint(first, 1, new uint8_t[1]{'c'});
    Debug_ArmBreakpointTable();
    EXPECT_DOUBLE_EQ(Run(code).val, 2);
    EXPECT_EQ(g_steppingStops.size(), c.stops) << c.evaluated << " " << c.value;
  }
}

}  // namespace

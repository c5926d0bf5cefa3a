// Bounded runs: the step and nesting bound that ends code the debugger runs for a watch
// or a break condition, and the interpreter's every-4,096th-branch tick that spends it.
#include "core/hook.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"

VMRunBudget g_VMRunBudget;

namespace {

[[noreturn]] void RunBudgetExceeded() {
  g_VMRunBudget.exceeded = true;
  g_VMRunBudget.stepsLeft = 0;
  // Every later branch comes to the tick, so that a script that caught the error (it
  // can while errors are not suppressed) meets it again at its next branch.
  g_VMBranchCount |= 0xFFF;
  VM_ThrowError("The evaluation exceeded its bound of work");
}

}  // namespace

VMBoundedRun::VMBoundedRun(uint32_t steps, int32_t nesting) : saved_(g_VMRunBudget) {
  g_VMRunBudget.armed = true;
  g_VMRunBudget.exceeded = false;
  g_VMRunBudget.stepsLeft = steps;
  g_VMRunBudget.nesting = nesting;
  g_VMRunBudget.base = g_VMCurrentFrame;
}

VMBoundedRun::~VMBoundedRun() {
  g_VMRunBudget = saved_;
}

void VM_RunBudgetSpend(uint32_t steps) {
  if (!g_VMRunBudget.armed) return;
  if (g_VMRunBudget.stepsLeft < steps || g_VMRunBudget.exceeded) RunBudgetExceeded();
  g_VMRunBudget.stepsLeft -= steps;
}

void VM_RunBudgetEnterRun() {
  if (!g_VMRunBudget.armed) return;
  if (g_VMRunBudget.exceeded) RunBudgetExceeded();
  int32_t depth = 0;
  for (const VMExecFrame* f = g_VMCurrentFrame; f && f != g_VMRunBudget.base; f = f->previous)
    if (++depth > g_VMRunBudget.nesting) RunBudgetExceeded();
}

void VM_BranchTick() {
  VM_RunBudgetSpend(1);
  Call(g_VMPumpMessages);
  // The pump may have let the debugger change the code.
  VM_CodeMayHaveChanged();
}

// The script runtime's hook table into the modules built on top of it.
#include "vm/runner_hooks.h"

#include <cstdlib>
#include "core/hook.h"

RunnerHooks g_RunnerHooks;
bool g_OptionHeadless = false;
bool g_OptionNoErrors = false;
bool g_OptionOldExec = false;

void VM_ExitProcess(int code) {
  Call(g_RunnerHooks.ExitProcess, code);
  std::exit(code);
}

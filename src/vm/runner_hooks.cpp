#include "vm/runner_hooks.h"

#include <cstdlib>

RunnerHooks g_RunnerHooks;
bool g_OptionHeadless = false;
bool g_OptionNoErrors = false;
bool g_OptionOldExec = false;

void VM_ExitProcess(int code) {
  if (g_RunnerHooks.ExitProcess) g_RunnerHooks.ExitProcess(code);
  std::exit(code);
}

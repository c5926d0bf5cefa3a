// Puts the value layer's service hooks back as they are at start-up, all but the free
// function of the regular expressions' blocks: objects made while it was set may be
// freed by a later test's collection, and freed without it they would leave their
// blocks behind.
#pragma once
#include "vm/vm_hooks.h"

namespace vmtest {

inline void ResetVmHooks() {
  auto regexFree = VM_Hooks.regexFree;
  VM_Hooks = {};
  VM_Hooks.regexFree = regexFree;
}

}  // namespace vmtest

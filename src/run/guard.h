// Every step that can run script code runs under this guard: a script exception that
// nothing caught ends the process through the unhandled-exception report.
#pragma once
#include "vm/runtime_error.h"

template <typename F>
void Runner_Guarded(F&& step) {
  try {
    step();
  } catch (const VXKVLException& e) {
    VM_ReportUnhandledException(e.value);
  }
}

// The chain of running compiled functions, most recent first: every compiled function
// links a frame at entry and unlinks it when it returns or an exception leaves it.
// Error reports and the call-stack built-in read it.
#pragma once
#include <cstdint>

struct ScriptStackFrame {
  ScriptStackFrame* previous;
  const char* name;
  int32_t line;  // -1: no line
};

extern ScriptStackFrame* g_ScriptStackHead;

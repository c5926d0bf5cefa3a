// Diagnostic consoles: every diagnostic line of the runner goes through one of the
// three process-wide consoles.
#pragma once

struct tagIConsole {
  virtual ~tagIConsole() = default;
  // Answered with true and no effect by every console.
  virtual bool Flush(int, int) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* TraceConsole;

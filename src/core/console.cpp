// Provisional consoles printing to standard output; the full consoles replace them.
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

namespace {
struct StdoutConsole : tagIConsole {
  void Output(const char* format, ...) override {
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    fflush(stdout);
  }
};
struct SilentConsole : tagIConsole {
  void Output(const char*, ...) override {}
};
StdoutConsole g_debug, g_output;
SilentConsole g_trace;
}  // namespace

tagIConsole* DebugConsole = &g_debug;
tagIConsole* OutputConsole = &g_output;
tagIConsole* TraceConsole = &g_trace;

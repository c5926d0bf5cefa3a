// Keeps what the output console prints (show_debug_message writes there) while it stands
// in the console's place, and puts the console back when it goes.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"

namespace kvtest {

struct OutputCapture : tagIConsole {
  OutputCapture() : saved(OutputConsole) { OutputConsole = this; }
  ~OutputCapture() override { OutputConsole = saved; }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  void Output(const char* format, ...) override {
    char buffer[8192];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0) text.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
  }
  tagIConsole* saved;
  std::string text;
};

}  // namespace kvtest

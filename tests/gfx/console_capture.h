// Collects what the renderer writes to the debug console while a test runs.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"

namespace kvtest {

struct CapturedConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    text += buffer;
  }
};

// Puts the capture in place of the debug console for the object's life.
class DebugConsoleCapture {
 public:
  DebugConsoleCapture() : saved_(DebugConsole) { DebugConsole = &console_; }
  ~DebugConsoleCapture() { DebugConsole = saved_; }
  const std::string& text() const { return console_.text; }
  void Clear() { console_.text.clear(); }

 private:
  tagIConsole* saved_;
  CapturedConsole console_;
};

}  // namespace kvtest

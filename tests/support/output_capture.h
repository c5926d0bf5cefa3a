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
  ~OutputCapture() override {
    OutputConsole = saved;
    Console_ForgetRepeats(this);
  }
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

// How a line of a console's text appears there: the lines that carry it (as it is, or in
// a count line "Repeated N more times: " and the line) and the times they tell of in all.
struct RepeatedLineTally {
  int lines = 0;
  long long told = 0;
  bool firstAsIs = false;  // the first of them is the line itself
};

inline RepeatedLineTally TallyRepeatedLine(const std::string& text, const std::string& line) {
  RepeatedLineTally tally;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string one = text.substr(from, end - from);
    from = end;
    long long times = 0;
    if (one == line) {
      times = 1;
      if (tally.lines == 0) tally.firstAsIs = true;
    } else if (one.size() > line.size() &&
               one.compare(one.size() - line.size(), line.size(), line) == 0) {
      long long n = 0;
      if (std::sscanf(one.c_str(), "Repeated %lld more times: ", &n) == 1) times = n;
    }
    if (times > 0) {
      ++tally.lines;
      tally.told += times;
    }
  }
  return tally;
}

}  // namespace kvtest

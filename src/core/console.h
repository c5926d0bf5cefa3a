// Diagnostic consoles: every diagnostic line of the runner goes through one of the
// three process-wide consoles.
#pragma once
#include <cstdint>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  // Answered with true and no effect by every console.
  virtual bool Flush(int, int) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* TraceConsole;

// Prints to standard output and, when switched on, to the system debugger output
// (standard error here) and to a log file: the debug log for a console with the flag
// set, the output log otherwise. Each call formats into its own 4096-byte buffer.
struct TConsole : tagIConsole {
  constexpr explicit TConsole(bool debugLog) : m_word(0), m_debugLog(debugLog) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  int32_t m_word;
  bool m_debugLog;
};

// The consoles' forwarding of their texts to the debugger link (filled by the debug
// module; null: nothing is forwarded).
extern void (*g_ConsoleDebuggerForward)(const char* text);

// Swallows everything.
struct DummyConsole : tagIConsole {
  constexpr DummyConsole() = default;
  void Output(const char*, ...) override {}
};

// Collects its output in one growing memory-manager string (an error report with its
// call stack). Only one thread at a time may write to such consoles: they share one
// formatting buffer.
struct TErrStreamConsole : tagIConsole {
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  int32_t m_capacity;
  char* m_text;
};

// Settings of the consoles, set by the command-line parser.
extern bool g_OutputDebugString;  // "-outputdebugstring": also write to the debugger output
extern bool g_OutputLog;          // "-output <file>": append the output console's text
extern char* g_OutputLogFile;     //   to this file (UTF-8 name, memory-manager copy)
extern bool g_DebugLog;           // "-debugoutput <file>": append the debug console's text
extern char* g_DebugLogFile;      //   to this file

// "-output <file>": sets the output-log switch and keeps a copy of the name.
void Console_SetOutputLog(const char* file);
// "-debugoutput <file>": sets the debug-log switch, keeps a copy of the name and turns
// the trace console on.
void Console_SetDebugLog(const char* file);
// Turns the trace console into a printing console (without a flag of its own it writes
// to the output log).
void Console_EnableTrace();

// A diagnostic line that a failure may write without end (once a frame, once a
// datagram): the first is written, the repeats are counted, and the count is written as
// "Repeated %lld more times: " and the latest line, at most once a second. Lines from one
// format count together, whatever their arguments. Each takes the time in microseconds
// (Timing_Time), so that its second can be tested without waiting one. Main thread only.
struct ConsoleRepeat {
  ConsoleRepeat() = default;
  ~ConsoleRepeat();  // leaves the list of states
  ConsoleRepeat(const ConsoleRepeat&) = delete;
  ConsoleRepeat& operator=(const ConsoleRepeat&) = delete;
  const char* format = nullptr;  // the format of the line being counted
  tagIConsole* console = nullptr;
  int64_t shownAt = 0;            // when the line or its count was last written
  int64_t repeats = 0;            // lines since then not written
  char last[256] = {};            // the latest of them
  ConsoleRepeat* next = nullptr;  // every state ever used, for Console_FlushRepeats
  bool listed = false;
};
// Writes the line, or counts it when the state's last line came from the same format
// less than a second ago.
void Console_Repeated(tagIConsole* console, ConsoleRepeat& state, int64_t now, const char* format,
                      ...) __attribute__((format(printf, 4, 5)));
// Writes the counts that have waited a second or more, of every state.
void Console_FlushRepeats(int64_t now);
// Writes the counts still waiting for the console, however recent, and forgets that its
// lines were seen: a console about to go (a test's capture) is never written to again,
// and the next line of any format is written as a first one.
void Console_ForgetRepeats(tagIConsole* console);

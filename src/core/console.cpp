// The three process-wide consoles and the error-stream console.
#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"

// Formats diagnostic text and sends it to standard output, the error stream, a log file and the
// debugger link, as these switches say. The three console pointers lead to static objects, and the
// trace pointer starts at one that discards its text until tracing is enabled. A separate console
// gathers text in memory. Repeated lines are counted in caller-owned states linked in one list, so
// that waiting counts can be written even when no further line arrives.
void (*g_ConsoleDebuggerForward)(const char* text) = nullptr;
bool g_OutputDebugString = false;
bool g_OutputLog = false;
char* g_OutputLogFile = nullptr;
bool g_DebugLog = false;
char* g_DebugLogFile = nullptr;

namespace {

// Static console objects that are never destroyed, so that diagnostics written by
// other objects' destructors at exit still reach a console.
template <typename T>
union Immortal {
  template <typename... A>
  constexpr explicit Immortal(A... args) : value(args...) {}
  // A union does not destroy its members by itself, so this empty body is what keeps the console
  // alive at exit.
  ~Immortal() {}
  T value;
};

// Initialised at compile time, so constructors of static objects in other files can already write
// here.
constinit Immortal<TConsole> g_debugConsole(true);
constinit Immortal<TConsole> g_outputConsole(false);
constinit Immortal<DummyConsole> g_dummyTrace;
constinit Immortal<TConsole> g_traceConsole(false);

constexpr int kBufferSize = 4096;
constexpr int kErrStreamScratch = 16384;
constexpr int32_t kErrStreamCapacity = 102400;
char g_errStreamScratch[kErrStreamScratch];

void AppendToFile(const char* name, const char* text) {
  if (!name) return;
  FILE* f = fopen(name, "a+");
  if (!f) return;  // the other outputs still get the text
  fputs(text, f);
  fclose(f);
}

// CR LF and LF CR each become one LF.
void WriteNormalised(const char* text) {
  // The output is never longer than the input, so text from a buffer of kBufferSize fits. No
  // terminator is added, since fwrite gets the length.
  char out[kBufferSize];
  size_t n = 0;
  for (const char* p = text; *p; ++p) {
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
      out[n++] = '\n';
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  fwrite(out, 1, n, stdout);
}

char* CopyName(const char* file) {
  if (!file) return nullptr;
  size_t n = strlen(file) + 1;
  char* copy = static_cast<char*>(KV_ALLOC(n));
  if (copy) memcpy(copy, file, n);
  return copy;
}

}  // namespace

tagIConsole* DebugConsole = &g_debugConsole.value;
tagIConsole* OutputConsole = &g_outputConsole.value;
tagIConsole* TraceConsole = &g_dummyTrace.value;

void TConsole::Output(const char* format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  // The argument list is needed twice, hence the copy. This path prints the full text unchanged;
  // the newer one prints the buffer below, cut to 4095 characters, with its line ends normalised.
  if (!g_NewerRuntime) {
    va_list direct;
    va_copy(direct, ap);
    vprintf(format, direct);
    va_end(direct);
  }
  char buffer[kBufferSize];
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (g_OutputDebugString) {
    fputs(buffer, stderr);
    fflush(stderr);
  }
  if (m_debugLog ? g_DebugLog : g_OutputLog)
    AppendToFile(m_debugLog ? g_DebugLogFile : g_OutputLogFile, buffer);
  if (g_NewerRuntime) WriteNormalised(buffer);
  fflush(stdout);
  Call(g_ConsoleDebuggerForward, buffer);
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kErrStreamCapacity), m_text(static_cast<char*>(KV_ALLOC(kErrStreamCapacity))) {
  if (m_text) m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() {
  KV_FREE(m_text);
}

void TErrStreamConsole::Output(const char* format, ...) {
  // After a failed allocation in the constructor the console drops its text.
  if (!format || !m_text) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_errStreamScratch, sizeof g_errStreamScratch, format, ap);
  va_end(ap);
  size_t have = strlen(m_text);
  size_t piece = strlen(g_errStreamScratch);
  // Grows by the piece plus 1024: with capacity 102400, 102000 characters held and a piece of 500,
  // the new capacity is 103924.
  if (have + 2 + piece >= (size_t)m_capacity) {
    int32_t capacity = m_capacity + (int32_t)piece + 1024;
    void* grown = KV_REALLOC(m_text, capacity);
    if (!grown) return;  // the text so far stays whole
    m_text = static_cast<char*>(grown);
    m_capacity = capacity;
  }
  // The extra byte is the terminator, which the next call's strlen relies on.
  memcpy(m_text + have, g_errStreamScratch, piece + 1);
}

void Console_SetOutputLog(const char* file) {
  KV_FREE(g_OutputLogFile);
  g_OutputLogFile = CopyName(file);
  g_OutputLog = true;
}

void Console_SetDebugLog(const char* file) {
  KV_FREE(g_DebugLogFile);
  g_DebugLogFile = CopyName(file);
  g_DebugLog = true;
  Console_EnableTrace();
}

void Console_EnableTrace() {
  TraceConsole = &g_traceConsole.value;
}

namespace {

constexpr int64_t kConsoleRepeatPeriod = 1000000;  // microseconds
ConsoleRepeat* g_consoleRepeats = nullptr;

// Goes to the console that the counted lines were meant for, and restarts the second from this
// write.
void ConsoleWriteRepeats(ConsoleRepeat& state, int64_t now) {
  if (state.repeats <= 0 || !state.console) return;
  const size_t n = strlen(state.last);
  const bool newline = n > 0 && state.last[n - 1] == '\n';
  state.console->Output("Repeated %lld more times: %s%s", (long long)state.repeats, state.last,
                        newline ? "" : "\n");
  state.repeats = 0;
  state.shownAt = now;
}

}  // namespace

ConsoleRepeat::~ConsoleRepeat() {
  // Walks the links rather than the states, so removing the first one updates the list head in the
  // same way. A state that was never listed is simply not found.
  for (ConsoleRepeat** p = &g_consoleRepeats; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      break;
    }
  }
}

void Console_Repeated(tagIConsole* console, ConsoleRepeat& state, int64_t now, const char* format,
                      ...) {
  if (!console) return;
  char text[sizeof(state.last)];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Linked in on first use and only once; a second insertion would make the list loop.
  if (!state.listed) {
    state.listed = true;
    state.next = g_consoleRepeats;
    g_consoleRepeats = &state;
  }
  // Compares the format's text, not its address. The state keeps the pointer, so the format must
  // outlive it, as a string literal does.
  const bool same = state.format && state.console == console && strcmp(state.format, format) == 0;
  // A line after a quiet second is written as it is.
  if (!same || (state.repeats == 0 && now - state.shownAt >= kConsoleRepeatPeriod)) {
    // Must come before the state changes: the waiting count belongs to the old line and the old
    // console.
    ConsoleWriteRepeats(state, now);
    state.format = format;
    state.console = console;
    state.shownAt = now;
    state.repeats = 0;
    // Already formatted, so a percent sign in the text must not be read as a format again.
    console->Output("%s", text);
    return;
  }
  ++state.repeats;
  memcpy(state.last, text, sizeof(text));
  // With lines at 0, 0.4, 0.8 and 1.1 seconds, the first is written, the next two are counted, and
  // the last brings out "Repeated 3 more times" with its own text.
  if (now - state.shownAt >= kConsoleRepeatPeriod) ConsoleWriteRepeats(state, now);
}

void Console_FlushRepeats(int64_t now) {
  for (ConsoleRepeat* s = g_consoleRepeats; s; s = s->next)
    if (s->repeats > 0 && now - s->shownAt >= kConsoleRepeatPeriod) ConsoleWriteRepeats(*s, now);
}

void Console_ForgetRepeats(tagIConsole* console) {
  for (ConsoleRepeat* s = g_consoleRepeats; s; s = s->next) {
    if (s->console != console) continue;
    // The time does not matter here, as shownAt is reset below. The state stays in the list, ready
    // for its next line.
    ConsoleWriteRepeats(*s, 0);
    s->format = nullptr;
    s->console = nullptr;
    s->shownAt = 0;
  }
}

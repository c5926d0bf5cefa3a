/*
 * Checks what the global consoles write to the process's streams and to their log files. The
 * fixture tests set global flags and log names, point a stream's descriptor at a file with
 * StreamCapture, print, and compare the file once Finish() has put the descriptor back. TearDown
 * resets those globals, which would otherwise carry over into the next test. The TErrStreamConsole
 * tests read a local object's buffer directly, and the repeat tests pass in their own clock
 * values, so nothing waits for real time.
 */
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "support/output_capture.h"
#include "support/test_support.h"

namespace {

// Captures what the process writes on a standard stream (1 or 2) while it lives.
class StreamCapture {
 public:
  StreamCapture(int fd, const std::string& path) : fd_(fd), path_(path) {
    // Text buffered before the capture must leave now, or it would end up in the file.
    fflush(nullptr);
    saved_ = dup(fd_);
    FILE* f = fopen(path_.c_str(), "w");
    dup2(fileno(f), fd_);
    // Closes only the descriptor that fopen made; fd_ still refers to the same open file.
    fclose(f);
  }
  std::string Finish() {
    // Must come before the dup2: text still in stdio buffers would otherwise go to the restored
    // stream and be missing from the result.
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    // Marks the capture as ended, so the destructor does not restore from a closed descriptor.
    saved_ = -1;
    return kvtest::ReadFile(path_);
  }
  ~StreamCapture() {
    if (saved_ >= 0) Finish();
  }

 private:
  int fd_;
  std::string path_;
  int saved_ = -1;
};

// Restores every console setting a test changes.
class ConsoleTest : public testing::Test {
 protected:
  void TearDown() override {
    g_NewerRuntime = false;
    g_OutputDebugString = false;
    g_OutputLog = g_DebugLog = false;
    // The names are freed through the memory manager and nulled below, so a later test neither
    // logs to an old path nor frees it twice.
    KV_FREE(g_OutputLogFile);
    KV_FREE(g_DebugLogFile);
    g_OutputLogFile = g_DebugLogFile = nullptr;
    TraceConsole = savedTrace_;
  }
  kvtest::TempDir dir_;
  // Read when the fixture is constructed, before the test body runs, so it holds the pointer to
  // put back.
  tagIConsole* savedTrace_ = TraceConsole;
};

// Formatting twice would show here: in the finished text "100% done" a second pass would take "%
// d" for a conversion.
TEST_F(ConsoleTest, PercentFormatsOnceOnStdoutAndInTheLog) {
  for (bool newer : {false, true}) {
    g_NewerRuntime = newer;
    // Logs are appended to, so each pass needs a file of its own; the stdout file is truncated by
    // each new capture.
    std::string log = dir_.File(newer ? "newer.txt" : "older.txt");
    Console_SetOutputLog(log.c_str());
    StreamCapture out(1, dir_.File("stdout"));
    OutputConsole->Output("%d%%\n", 50);
    OutputConsole->Output("100%% done\n");
    EXPECT_EQ(out.Finish(), "50%\n100% done\n") << newer;
    EXPECT_EQ(kvtest::ReadFile(log), "50%\n100% done\n") << newer;
  }
}

TEST_F(ConsoleTest, LogFileIsAppendedAndChosenByTheFlag) {
  std::string outLog = dir_.File("out.log"), dbgLog = dir_.File("debug.log");
  kvtest::WriteFile(outLog, "earlier\n");
  Console_SetOutputLog(outLog.c_str());
  StreamCapture out(1, dir_.File("stdout"));
  OutputConsole->Output("one %s\n", "line");
  DebugConsole->Output("not in the output log\n");  // the debug log is off
  OutputConsole->Output("two\n");
  out.Finish();
  EXPECT_EQ(kvtest::ReadFile(outLog), "earlier\none line\ntwo\n");
  // Opening for reading fails as long as nothing has created the file.
  EXPECT_FALSE(std::ifstream(dbgLog).good());

  // Naming the debug log is enough to switch it on, and the output log must not receive its lines.
  Console_SetDebugLog(dbgLog.c_str());
  StreamCapture out2(1, dir_.File("stdout2"));
  DebugConsole->Output("debug %d\n", 1);
  out2.Finish();
  EXPECT_EQ(kvtest::ReadFile(dbgLog), "debug 1\n");
  EXPECT_EQ(kvtest::ReadFile(outLog), "earlier\none line\ntwo\n");
}

TEST_F(ConsoleTest, UnopenableLogKeepsTheOtherOutputs) {
  // The directories are never created, so the log cannot be opened.
  std::string bad = dir_.File("no/such/dir/log.txt");
  Console_SetOutputLog(bad.c_str());
  StreamCapture out(1, dir_.File("stdout"));
  OutputConsole->Output("still printed\n");
  EXPECT_EQ(out.Finish(), "still printed\n");
}

TEST_F(ConsoleTest, NewerRuntimeNormalisesLineEnds) {
  g_NewerRuntime = true;
  StreamCapture out(1, dir_.File("stdout"));
  // Both "\r\n" and "\n\r" become a single "\n", while the lone "\r" between c and d stays.
  DebugConsole->Output("a\r\nb\n\rc\rd\n");
  EXPECT_EQ(out.Finish(), "a\nb\nc\rd\n");
}

TEST_F(ConsoleTest, NewerRuntimeCutsLongTextOlderDoesNot) {
  std::string longText(5000, 'x');
  g_NewerRuntime = true;
  StreamCapture out(1, dir_.File("stdout"));
  DebugConsole->Output("%s", longText.c_str());
  // Of 5000 characters 4095 come out and 905 are dropped; the older mode below must return them
  // all.
  EXPECT_EQ(out.Finish().size(), 4095u);
  g_NewerRuntime = false;
  StreamCapture out2(1, dir_.File("stdout2"));
  DebugConsole->Output("%s", longText.c_str());
  EXPECT_EQ(out2.Finish(), longText);
}

TEST_F(ConsoleTest, DebuggerSwitchWritesToStderr) {
  // Standard error is an addition and not a replacement: both files must hold the line.
  g_OutputDebugString = true;
  StreamCapture err(2, dir_.File("stderr"));
  StreamCapture out(1, dir_.File("stdout"));
  DebugConsole->Output("to both %d\n", 2);
  EXPECT_EQ(out.Finish(), "to both 2\n");
  EXPECT_EQ(err.Finish(), "to both 2\n");
}

TEST_F(ConsoleTest, TraceIsSilentUntilDebugOutputIsAsked) {
  {
    StreamCapture out(1, dir_.File("stdout"));
    TraceConsole->Output("Code_Load()\n");
    EXPECT_EQ(out.Finish(), "");
  }
  std::string dbgLog = dir_.File("debug.log"), outLog = dir_.File("out.log");
  // With both logs named the line could go to either, so the checks below show which one the trace
  // console picks.
  Console_SetDebugLog(dbgLog.c_str());
  Console_SetOutputLog(outLog.c_str());
  StreamCapture out(1, dir_.File("stdout2"));
  TraceConsole->Output("Get Header Information\n");
  EXPECT_EQ(out.Finish(), "Get Header Information\n");
  // Without a flag of its own the trace console writes to the output log.
  EXPECT_EQ(kvtest::ReadFile(outLog), "Get Header Information\n");
  EXPECT_FALSE(std::ifstream(dbgLog).good());
}

TEST_F(ConsoleTest, NullFormatPrintsNothing) {
  StreamCapture out(1, dir_.File("stdout"));
  const char* none = nullptr;
  // A null must be caught before formatting, as vsnprintf has no defined behaviour for it.
  DebugConsole->Output(none);
  EXPECT_EQ(out.Finish(), "");
  EXPECT_TRUE(DebugConsole->Flush(1, 2));
}

TEST(TErrStreamConsole, GrowsPastItsCapacityAndKeepsEverything) {
  TErrStreamConsole c;
  EXPECT_EQ(c.m_capacity, 102400);
  EXPECT_STREQ(c.m_text, "");
  std::string expect;
  for (int i = 0; expect.size() < 200 * 1024; ++i) {
    // Piece 27, for example, ends in 27 times 'b'. Changing lengths and letters make a lost,
    // repeated or shifted piece show up in the comparison.
    std::string piece = "line " + std::to_string(i) + " " + std::string(i % 900, 'a' + i % 26);
    c.Output("%s\n", piece.c_str());
    expect += piece + "\n";
  }
  // The text passes 204800 bytes, twice the starting 102400, so the buffer must have grown on the
  // way.
  EXPECT_GT(c.m_capacity, 200 * 1024);
  EXPECT_EQ(std::string(c.m_text), expect);
  EXPECT_TRUE(MemoryManager_IsAllocated(c.m_text));
}

TEST(TErrStreamConsole, PiecesAreCutAtTheScratchSize) {
  TErrStreamConsole c;
  std::string big(20000, 'q');
  c.Output("%s", big.c_str());
  // The limit holds for each call, not for the whole buffer: 16383 of 20000 characters are kept,
  // and the next call appends right after them.
  EXPECT_EQ(strlen(c.m_text), 16383u);
  c.Output("%d%%", 7);
  EXPECT_EQ(std::string(c.m_text + 16383), "7%");
}

}  // namespace

// Lines count as repeats by their format, not by their finished text: ports 1 to 6 give different
// lines but one run.
TEST(ConsoleRepeatTest, ARepeatedLineIsWrittenOnceThenCountedAtMostOnceASecond) {
  // Each step: the time in microseconds and the sender's port (-1: flush only); the text
  // the step adds.
  const struct {
    int64_t now;
    int port;
    const char* written;
  } steps[] = {
      {0, 1, "bad from 1\n"},
      {10, 1, ""},
      {500000, 2, ""},
      {999999, 2, ""},
      {999999, -1, ""},
      {1000000, 3, "Repeated 4 more times: bad from 3\n"},
      {1200000, 4, ""},
      {1300000, -1, ""},
      {2200000, -1, "Repeated 1 more times: bad from 4\n"},
      {2300000, -1, ""},
      // After a quiet second the line is written as it is.
      {3300000, 5, "bad from 5\n"},
      {3300001, 6, ""},
  };
  kvtest::OutputCapture sink;
  ConsoleRepeat state;
  std::string expected;
  // The lines at 10, 500000 and 999999 are held back. At 1000000 a full second has passed since
  // the first write, so that line goes out with a count of 4, itself included. The next second
  // runs from there, which is why the flush at 1300000 adds nothing and the one at 2200000 does.
  for (const auto& step : steps) {
    if (step.port >= 0)
      Console_Repeated(&sink, state, step.now, "bad from %d\n", step.port);
    else
      Console_FlushRepeats(step.now);
    expected += step.written;
    EXPECT_EQ(sink.text, expected) << "at " << step.now;
  }
  // A line of another format writes the count of the one before it first.
  Console_Repeated(&sink, state, 3300002, "other %s\n", "line");
  EXPECT_EQ(sink.text, expected + "Repeated 1 more times: bad from 6\nother line\n");
}

TEST(ConsoleRepeatTest, AConsoleForgottenGetsItsCountAndIsNeverWrittenAgain) {
  ConsoleRepeat state;
  std::string first;
  {
    kvtest::OutputCapture sink;
    Console_Repeated(&sink, state, 0, "gone %d\n", 1);
    Console_Repeated(&sink, state, 10, "gone %d\n", 2);
    // Its count is written at once, however recent.
    Console_ForgetRepeats(&sink);
    // Copied because the sink ends with this block while the state lives on.
    first = sink.text;
    // Far more than a second later, so a count still pending would be written now.
    Console_FlushRepeats(5000000);
    EXPECT_EQ(sink.text, first);
  }
  EXPECT_EQ(first, "gone 1\nRepeated 1 more times: gone 2\n");
  // A console in its place (the same address or not) has its first line written.
  kvtest::OutputCapture next;
  // Only 20 microseconds after the first line and of the same format: it would be held back had
  // the state not been reset.
  Console_Repeated(&next, state, 20, "gone %d\n", 3);
  EXPECT_EQ(next.text, "gone 3\n");
  Console_ForgetRepeats(&next);
}

// The "Code Error" dialog: its buttons, Copy and Clear showing it again, the text as the
// error display prepares it, and the allocation-failure handler in a child process.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/sanitizer.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "io/error_dialog.h"
#include "io/io_module.h"
#include "platform/clipboard.h"
#include "platform/dialog/scripted_backend.h"
#include "run/misc_builtins.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace {

enum { kAbort = 0 };

class ErrorDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The clipboard needs the video layer; the offscreen driver has no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    videoStarted_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  static void TearDownTestSuite() {
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void SetUp() override {
    Io_RegisterModule();
    g_RunnerHooks.Debug_IsConnected = nullptr;
    g_OptionHeadless = false;
    g_BreakOnError = false;
    PlatformDialog_SetBackend(&dialogs_);
  }
  void TearDown() override {
    PlatformDialog_SetBackend(nullptr);
    VXFree(g_ErrorRecord.text);
    g_ErrorRecord.text = nullptr;
  }
  std::vector<std::string> Buttons(size_t shown) {
    EXPECT_GT(dialogs_.log.size(), shown);
    return dialogs_.log[shown].request.buttons;
  }
  ScriptedDialogBackend dialogs_;
  static inline bool videoStarted_ = false;
};

TEST_F(ErrorDialogTest, CopyThenClearThenAbortEndsWithTheTextOnTheClipboard) {
  ASSERT_TRUE(videoStarted_) << SDL_GetError();
  Clipboard_SetText("before");
  dialogs_.Press(2);  // Copy
  dialogs_.Press(3);  // Clear
  dialogs_.Press(kAbort);
  EXPECT_TRUE(Error_ShowDialog("caf\xC3\xA9 failed", true));
  ASSERT_EQ(dialogs_.log.size(), 3u);
  EXPECT_EQ(Buttons(0), (std::vector<std::string>{"Abort", "Ignore", "Copy", "Clear"}));
  EXPECT_EQ(dialogs_.log[0].request.title, "Code Error");
  const std::string shown = dialogs_.log[0].request.text;
  EXPECT_EQ(Clipboard_GetText(), shown);
  EXPECT_NE(shown.find("caf\xC3\xA9 failed"), std::string::npos);
  // After Clear the box shows no text and the record holds none.
  EXPECT_EQ(dialogs_.log[2].request.text, "");
  EXPECT_EQ(g_ErrorRecord.text, nullptr);
}

TEST_F(ErrorDialogTest, CopyAfterClearLeavesTheClipboardAlone) {
  ASSERT_TRUE(videoStarted_) << SDL_GetError();
  Clipboard_SetText("kept");
  dialogs_.Press(3);  // Clear
  dialogs_.Press(2);  // Copy
  dialogs_.Press(1);  // Ignore
  EXPECT_FALSE(Error_ShowDialog("x", true));
  EXPECT_EQ(Clipboard_GetText(), "kept");
}

TEST_F(ErrorDialogTest, AnErrorThatCannotBeIgnoredOffersNoIgnoreAndClosingShowsItAgain) {
  dialogs_.Press(-1);  // closed (Escape) without a choice
  dialogs_.Press(kAbort);
  EXPECT_TRUE(Error_ShowDialog("fatal", false));
  ASSERT_EQ(dialogs_.log.size(), 2u);
  EXPECT_EQ(Buttons(0), (std::vector<std::string>{"Abort", "Copy", "Clear"}));
  EXPECT_EQ(Buttons(1), Buttons(0));
}

TEST_F(ErrorDialogTest, TabsShowAsSevenSpacesAndACarriageReturnLineFeedAsOneBreak) {
  dialogs_.Press(kAbort);
  Error_ShowDialog("a\tb\r\nc\nd", true);
  ASSERT_EQ(dialogs_.log.size(), 1u);
  EXPECT_EQ(dialogs_.log[0].request.text,
            "\r\n" + std::string(43, '_') + "\r\n" + "a       b\r\nc\r\nd");
}

TEST_F(ErrorDialogTest, WithNothingToShowTheBoxAnswersAbort) {
  // The scripted queue is empty: the box answers its default button.
  EXPECT_TRUE(Error_ShowDialog("x", true));
}

TEST(OutOfMemoryTest, AHeadlessChildPrintsTheLineAndExitsWith255) {
#if defined(KV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer's allocator reports the failure itself";
#else
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // What this process has printed but not yet written would be written again by the child.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    g_OptionHeadless = true;
    ErrorDialog_StaticInit();
    volatile size_t huge = size_t(1) << 62;
    void* volatile block = ::operator new(huge);
    (void)block;
    std::_Exit(3);  // not reached
  }
  close(out[1]);
  std::string printed;
  char chunk[256];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof(chunk))) > 0) printed.append(chunk, size_t(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(printed, "Out of Memory allocating " + std::to_string(size_t(1) << 62) + " bytes\n");
#endif
}

}  // namespace

// The processes a modal dialog shows itself in: noted while the dialog's scope is open on
// the forking thread, ended and reaped on the way out, and dying with the game.
#include "platform/dialog/modal_children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A child that waits until it is killed, as a box waits for its answer.
pid_t ModalChildrenTest_ForkWaiter() {
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) pause();
  }
  return pid;
}

// Gone, or dead and waiting for whoever it was handed to to reap it.
bool ModalChildrenTest_Dead(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char state = '?';
  const int read = std::fscanf(f, "%*d (%*[^)]) %c", &state);
  std::fclose(f);
  return read == 1 && state == 'Z';
}

bool ModalChildrenTest_Reaped(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ModalChildren, ForksInsideTheScopeAreEndedAndReaped) {
  ASSERT_EQ(ModalChildren_Count(), 0);
  const pid_t outside = ModalChildrenTest_ForkWaiter();
  ASSERT_GT(outside, 0);
  pid_t inside = -1;
  {
    const ModalChildScope showing;
    inside = ModalChildrenTest_ForkWaiter();
    ASSERT_GT(inside, 0);
    // The child notes itself right after the fork.
    for (int i = 0; i < 200 && ModalChildren_Count() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ModalChildren_Count(), 1);
    ModalChildren_EndAll();
    EXPECT_EQ(ModalChildren_Count(), 0);
    EXPECT_TRUE(ModalChildrenTest_Reaped(inside));
  }
  // A child forked outside any scope is not the dialog's: it is left alone.
  int status = 0;
  EXPECT_EQ(waitpid(outside, &status, WNOHANG), 0);
  kill(outside, SIGKILL);
  EXPECT_EQ(waitpid(outside, &status, 0), outside);
}

TEST(ModalChildren, ClosingTheScopeForgetsItsChildrenAndAddedOnesCount) {
  {
    const ModalChildScope showing;
    const pid_t child = ModalChildrenTest_ForkWaiter();
    ASSERT_GT(child, 0);
    for (int i = 0; i < 200 && ModalChildren_Count() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ModalChildren_Count(), 1);
    // A dialog answers: its process ends and is reaped before the scope closes.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  EXPECT_EQ(ModalChildren_Count(), 0);
  ModalChildren_EndAll();  // nothing noted: nothing killed

  // A process started without fork (zenity through posix_spawn) is added by hand, and only
  // inside a scope.
  const pid_t spawned = ModalChildrenTest_ForkWaiter();
  ASSERT_GT(spawned, 0);
  ModalChildren_Add(spawned);
  EXPECT_EQ(ModalChildren_Count(), 0);
  {
    const ModalChildScope showing;
    ModalChildren_Add(spawned);
    EXPECT_EQ(ModalChildren_Count(), 1);
    ModalChildren_EndAll();
    EXPECT_TRUE(ModalChildrenTest_Reaped(spawned));
  }
}

// The kernel ends a child of a scope when the thread waiting for it dies, however it dies:
// a grandchild made in a scope of a child that is then killed outright goes with it.
TEST(ModalChildren, AChildDiesWithTheProcessThatWaitsForIt) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    close(pipeFds[0]);
    const ModalChildScope showing;
    const pid_t box = ModalChildrenTest_ForkWaiter();
    ssize_t ignored = write(pipeFds[1], &box, sizeof box);
    (void)ignored;
    for (;;) pause();
  }
  close(pipeFds[1]);
  pid_t box = 0;
  ASSERT_EQ(read(pipeFds[0], &box, sizeof box), ssize_t(sizeof box));
  close(pipeFds[0]);
  ASSERT_GT(box, 0);
  kill(middle, SIGKILL);
  ASSERT_EQ(waitpid(middle, nullptr, 0), middle);
  // The box is handed to another process to reap; it must be dead.
  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = ModalChildrenTest_Dead(box);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone);
  if (!gone) kill(box, SIGKILL);
}

}  // namespace

/*
 * Tests threads and mutexes: starting, waiting, exit codes, priorities, the stop request, and
 * locking that one thread may repeat. A thread function receives its CThread and reaches its data
 * through the argument pointer, so that data must outlive the thread. The tests call Wait before
 * they read results. A priority that is refused is tried in a child process, since giving up
 * privileges cannot be undone.
 */
#include "core/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/mutex.h"
#include "core/timing.h"

namespace {

int32_t ReturnArgument(CThread* t) {
  return *static_cast<int32_t*>(t->argument);
}

TEST(CThread, StartWaitAndExitCode) {
  CThread t;
  EXPECT_FALSE(t.running);
  int32_t value = 1234;
  ASSERT_TRUE(t.Start(ReturnArgument, &value, "Worker", 1));
  t.Wait();
  EXPECT_FALSE(t.running);
  EXPECT_EQ(t.ExitCode(), 1234);
  t.Wait();  // a second wait returns at once
}

// The nice value of the calling thread.
int ThreadNice() {
  errno = 0;
  // On Linux the nice value belongs to each thread, so the thread's own id is passed rather than
  // the process id.
  return getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
}

struct NiceProbe {
  // Outside the range of nice values, so a thread that never ran cannot look like a match.
  int nice = 1000;
};
int32_t RecordNice(CThread* t) {
  static_cast<NiceProbe*>(t->argument)->nice = ThreadNice();
  return 0;
}

TEST(CThread, Priorities) {
  int own = ThreadNice();
  // Only priority 0 changes the nice value, adding 5 up to the limit of 19: from 17 it becomes 19,
  // not 22.
  struct Case {
    int priority;
    int expected;
  } cases[] = {{5, own}, {-1, own}, {1, own}, {0, own + 5 > 19 ? 19 : own + 5}};
  for (const Case& c : cases) {
    NiceProbe probe;
    CThread t;
    ASSERT_TRUE(t.Start(RecordNice, &probe, "Probe", c.priority));
    t.Wait();
    EXPECT_EQ(probe.nice, c.expected) << "priority " << c.priority;
  }
}

struct ThreadCaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    text += buf;
  }
};

int32_t Nothing(CThread*) {
  return 0;
}

// Without the privilege to raise priorities the thread still runs, at the default, and
// the refusal is logged.
void StartTimeCriticalUnprivileged() {
  // Root may raise priorities whatever the limit says, so the child first becomes an ordinary
  // user. Each exit code marks the step that failed.
  if (getuid() == 0 && setuid(65534) != 0) _exit(10);
  rlimit limit{0, 0};
  setrlimit(RLIMIT_NICE, &limit);
  ThreadCaptureConsole capture;
  DebugConsole = &capture;
  CThread t;
  if (!t.Start(Nothing, nullptr, "Audio", 2)) _exit(11);
  t.Wait();
  fprintf(stderr, "%s", capture.text.c_str());
  _exit(capture.text.find("Thread \"Audio\": priority 2 refused") != std::string::npos ? 0 : 12);
}

TEST(CThreadDeathTest, RefusedPriorityIsLogged) {
  EXPECT_EXIT(StartTimeCriticalUnprivileged(), testing::ExitedWithCode(0), "refused");
}

int32_t RunUntilStopped(CThread* t) {
  auto* spins = static_cast<std::atomic<int>*>(t->argument);
  for (;;) {
    // The request is a plain flag shared by two threads, so both sides touch it only under
    // termMutex.
    t->termMutex->Lock();
    bool stop = t->stopRequest;
    t->termMutex->Unlock();
    if (stop) return 7;
    ++*spins;
    Thread_Sleep(1);
  }
}

TEST(CThread, StopProtocol) {
  std::atomic<int> spins{0};
  auto* t = new CThread();
  ASSERT_TRUE(t->Start(RunUntilStopped, &spins, "Loop", 5));
  while (spins < 2) Thread_Sleep(1);
  EXPECT_TRUE(t->running);
  t->termMutex->Lock();
  t->stopRequest = true;
  t->termMutex->Unlock();
  t->Wait();
  EXPECT_EQ(t->ExitCode(), 7);
  delete t;
}

TEST(Mutex, ReentrantAndExclusive) {
  Mutex m("TestMutex");
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.Lock());  // the owner may enter again
  m.Unlock();
  m.Unlock();

  // Static, so that the lambda can use it without a capture, which a thread function could not
  // have.
  static Mutex lazy;  // created by its first lock
  static int counter = 0;
  auto work = [](CThread*) -> int32_t {
    for (int i = 0; i < 20000; ++i) {
      MutexLock outer(lazy);
      MutexLock inner(lazy);
      ++counter;
    }
    return 0;
  };
  CThread a, b;
  ASSERT_TRUE(a.Start(work, nullptr, "A", 5));
  ASSERT_TRUE(b.Start(work, nullptr, "B", 5));
  a.Wait();
  b.Wait();
  // The counter is not atomic: 2 * 20000 comes out whole only if the lock keeps the threads apart.
  EXPECT_EQ(counter, 40000);
}

TEST(Mutex, GuardReleasesWhenAnExceptionPasses) {
  Mutex m("TestMutex");
  try {
    MutexLock guard(m);
    throw 1;
  } catch (int) {
  }
  // Another thread can take it, so the guard let go.
  CThread t;
  // Checking from this thread would prove nothing, as the owner may lock again.
  static Mutex* shared;
  shared = &m;
  ASSERT_TRUE(t.Start(
      [](CThread*) -> int32_t {
        // If the guard had kept the mutex, this would block and the test would hang in Wait.
        shared->Lock();
        shared->Unlock();
        return 1;
      },
      nullptr, "Taker", 5));
  t.Wait();
  EXPECT_EQ(t.ExitCode(), 1);
}

}  // namespace

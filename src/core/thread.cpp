// Threads over POSIX threads. Priorities map to nice values of the thread; where the
// system refuses one (raising priority needs privileges) the thread runs at the default
// and the refusal goes to the debug console.
#include "core/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/console.h"
#include "core/mutex.h"

namespace {

// Nice offsets from the process's own for below normal, normal and time critical.
constexpr int kNiceOffset[3] = {5, 0, -10};

void ApplyPriority(int priority, const char* name) {
  if (priority < 0 || priority > 2) return;
  pid_t tid = (pid_t)syscall(SYS_gettid);
  errno = 0;
  int base = getpriority(PRIO_PROCESS, (id_t)getpid());
  if (base == -1 && errno != 0) base = 0;
  int nice = base + kNiceOffset[priority];
  if (nice < -20) nice = -20;
  if (nice > 19) nice = 19;
  if (setpriority(PRIO_PROCESS, (id_t)tid, nice) != 0 && DebugConsole) {
    DebugConsole->Output("Thread \"%s\": priority %d refused (%s)\n", name ? name : "", priority,
                         strerror(errno));
  }
}

void* Trampoline(void* arg) {
  auto* thread = static_cast<CThread*>(arg);
  intptr_t code = CThread_Entry(thread);
  return reinterpret_cast<void*>(code);
}

}  // namespace

CThread::CThread() : termMutex(new Mutex("TermMutex")) {}

CThread::~CThread() {
  // The thread reads this object until it ends, so it must not outlive it.
  Wait();
  delete termMutex;
}

bool CThread::Start(Procedure proc, void* arg, const char* name, int priority) {
  procedure = proc;
  argument = arg;
  name_ = name;
  priority_ = priority;
  running = true;
  int rc = pthread_create(&handle, nullptr, Trampoline, this);
  if (rc != 0) {
    lastError = (uint32_t)rc;
    running = false;
    return false;
  }
  started_ = true;
  // The system keeps 15 bytes of a thread's name.
  if (name && *name) {
    char shown[16] = {};
    strncpy(shown, name, sizeof shown - 1);
    pthread_setname_np(handle, shown);
  }
  return true;
}

int32_t CThread_Entry(CThread* thread) {
  ApplyPriority(thread->priority_, thread->name_);
  int32_t code = thread->procedure ? thread->procedure(thread) : 0;
  thread->exitCode = code;
  thread->running = false;
  return code;
}

void CThread::Wait() {
  if (!started_) return;
  started_ = false;
  pthread_join(handle, nullptr);
}

void Thread_Sleep(uint32_t milliseconds) {
  timespec t{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

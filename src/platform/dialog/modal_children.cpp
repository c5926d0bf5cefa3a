// The processes that show a modal dialog for the game, so that they end with it.
#include "platform/dialog/modal_children.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

namespace {

// One noted process: the process that waits for it, the thread whose scope noted it, and
// its pid (0: a free slot). A forked child notes itself, so the slots live in memory shared
// with it.
struct ModalChildSlot {
  int owner;
  int thread;
  int pid;
};
constexpr int kModalChildSlots = 16;
ModalChildSlot* g_slots = nullptr;
std::once_flag g_setUp;

thread_local int t_depth = 0;
thread_local pid_t t_owner = 0;
thread_local pid_t t_thread = 0;

void Note(pid_t owner, pid_t thread, pid_t pid) {
  if (!g_slots || pid <= 0) return;
  for (int i = 0; i < kModalChildSlots; ++i) {
    ModalChildSlot& slot = g_slots[i];
    int free = 0;
    if (!__atomic_compare_exchange_n(&slot.owner, &free, int(owner), false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE))
      continue;
    __atomic_store_n(&slot.thread, int(thread), __ATOMIC_RELAXED);
    __atomic_store_n(&slot.pid, int(pid), __ATOMIC_RELEASE);
    return;
  }
}

void ModalChildRelease(ModalChildSlot& slot) {
  __atomic_store_n(&slot.pid, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&slot.thread, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&slot.owner, 0, __ATOMIC_RELEASE);
}

// Runs in every child the process forks, with only the forking thread's state: a child
// forked inside a scope dies when that thread does (the kernel sees to it even when the game
// is killed outright) and notes itself for the signal's way out. The check after asking
// covers a parent that died before.
void OnForkInChild() {
  if (t_depth == 0) return;
  t_depth = 0;  // what the child itself forks is not the dialog's
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != t_owner) raise(SIGKILL);
  Note(t_owner, t_thread, getpid());
}

void SetUp() {
  void* shared = mmap(nullptr, sizeof(ModalChildSlot) * kModalChildSlots, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return;
  g_slots = static_cast<ModalChildSlot*>(shared);
  pthread_atfork(nullptr, nullptr, OnForkInChild);
}

}  // namespace

ModalChildScope::ModalChildScope() {
  std::call_once(g_setUp, SetUp);
  if (t_depth++ == 0) {
    t_owner = getpid();
    t_thread = gettid();
  }
}

ModalChildScope::~ModalChildScope() {
  if (--t_depth > 0 || !g_slots) return;
  // The dialog has answered: its process has ended and been reaped.
  for (int i = 0; i < kModalChildSlots; ++i) {
    ModalChildSlot& slot = g_slots[i];
    if (__atomic_load_n(&slot.owner, __ATOMIC_ACQUIRE) == t_owner &&
        __atomic_load_n(&slot.thread, __ATOMIC_RELAXED) == t_thread)
      ModalChildRelease(slot);
  }
}

void ModalChildren_Add(pid_t pid) {
  if (t_depth > 0) Note(t_owner, t_thread, pid);
}

void ModalChildren_EndAll() {
  if (!g_slots) return;
  const int saved = errno;
  const pid_t self = getpid();
  for (int i = 0; i < kModalChildSlots; ++i) {
    ModalChildSlot& slot = g_slots[i];
    const int pid = __atomic_load_n(&slot.pid, __ATOMIC_ACQUIRE);
    if (pid <= 0 || __atomic_load_n(&slot.owner, __ATOMIC_ACQUIRE) != self) continue;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ModalChildRelease(slot);
  }
  errno = saved;
}

int ModalChildren_Count() {
  if (!g_slots) return 0;
  const pid_t self = getpid();
  int count = 0;
  for (int i = 0; i < kModalChildSlots; ++i) {
    if (__atomic_load_n(&g_slots[i].pid, __ATOMIC_ACQUIRE) > 0 &&
        __atomic_load_n(&g_slots[i].owner, __ATOMIC_ACQUIRE) == self)
      ++count;
  }
  return count;
}

// The processes that show a modal dialog for the game, so that they end with it.
//
// SDL shows a message box from a process it forks for the purpose and waits for it, and
// zenity is a process of its own: a stop signal that ends the game while one is up would
// leave it on the screen. While a scope below is open on a thread, every process that thread
// forks is noted (and is killed by the system should the game die first), so that the
// signal's way out can end and reap them.
#pragma once
#include <sys/types.h>

class ModalChildScope {
 public:
  ModalChildScope();
  ~ModalChildScope();
  ModalChildScope(const ModalChildScope&) = delete;
  ModalChildScope& operator=(const ModalChildScope&) = delete;
};

// Notes a process started some other way (posix_spawn runs no fork handlers) for as long as
// the calling thread's scope is open.
void ModalChildren_Add(pid_t pid);

// Kills every noted process of this process (SIGKILL) and reaps it. Safe in a signal
// handler; a process that was reaped meanwhile is passed by.
void ModalChildren_EndAll();

// How many processes are noted now (for tests).
int ModalChildren_Count();

// Worker threads of the runner. The owner starts a thread once, asks it to stop by
// setting the stop request under the termination mutex, waits for it and destroys it.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

class Mutex;

class CThread {
 public:
  using Procedure = int32_t (*)(CThread* thread);

  CThread();
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the procedure on a new thread. Priority 0 is below normal, 1 normal, 2 time
  // critical; any other value keeps the default. False when no thread could be made
  // (lastError then holds the system's error code).
  bool Start(Procedure procedure, void* argument, const char* name, int priority);
  // Waits without time limit for the thread to end; returns at once when it was never
  // started or has already been waited for.
  void Wait();
  // The procedure's result once the thread has ended.
  int32_t ExitCode() const { return exitCode; }

  pthread_t handle{};
  uint32_t lastError = 0;
  std::atomic<bool> stopRequest{false};  // set by the owner under termMutex
  std::atomic<bool> running{false};      // from Start until the procedure has returned
  void* argument = nullptr;
  Procedure procedure = nullptr;
  Mutex* termMutex = nullptr;  // "TermMutex"

 private:
  friend int32_t CThread_Entry(CThread* thread);
  bool started_ = false;
  int priority_ = -1;
  const char* name_ = nullptr;
  int32_t exitCode = 0;
};

// Runs the thread's procedure, clears running and returns the procedure's result.
int32_t CThread_Entry(CThread* thread);

void Thread_Sleep(uint32_t milliseconds);

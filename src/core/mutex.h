// A re-entrant lock carrying a label (the label names it in the code only). A default-
// constructed mutex is created by Init or by its first Lock.
#pragma once

class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(const char* label);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Initialises a mutex object that already exists (lazily created locks).
  int Init(const char* label);
  bool Lock();
  void Unlock();

 private:
  void* impl_ = nullptr;
};

// Holds a Mutex for a scope, releasing it when an exception passes.
class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_(m) { m_.Lock(); }
  ~MutexLock() { m_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_;
};

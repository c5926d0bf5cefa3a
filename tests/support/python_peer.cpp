// Python programs as network peers of the tests, read through a pipe with time limits.
#include "support/python_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "support/child_process.h"

namespace kvtest {

PythonPeer::PythonPeer(const std::string& program, int seconds) {
  int fds[2];
  // The child gets the pipe only as its standard output: dup2 clears close-on-exec on the copy,
  // while both original ends close.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // -u keeps Python from buffering the port line. The strings must outlive args, which points into
  // them.
  std::vector<std::string> store = {KV_TEST_PYTHON, "-u", "-c", program};
  std::vector<char*> args;
  for (std::string& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  if (posix_spawn(&pid_, KV_TEST_PYTHON, &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this end left open here, read would never report the end of the output.
  close(fds[1]);
  out_ = fds[0];
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (output_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    if (!ReadSome(100)) break;
  const size_t eol = output_.find('\n');
  if (eol == std::string::npos) return;
  port_ = atoi(output_.substr(0, eol).c_str());
  // "5000\nready" gives port 5000 and leaves "ready".
  output_.erase(0, eol + 1);
}

PythonPeer::~PythonPeer() {
  Stop(pid_);
  if (out_ >= 0) close(out_);
}

bool PythonPeer::ReadSome(int milliseconds) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  // A timeout returns true like a successful read, so callers stop on false or on their own
  // deadline.
  if (poll(&p, 1, milliseconds) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(out_, buffer, sizeof(buffer));
  if (n <= 0) return false;
  output_.append(buffer, size_t(n));
  return true;
}

std::string PythonPeer::Printed() {
  while (output_.size() < (1u << 20)) {
    const size_t before = output_.size();
    // ReadSome is true with nothing waiting too, so an unchanged size ends the loop; the 1 MiB
    // bound stops a program that prints endlessly.
    if (!ReadSome(0) || output_.size() == before) break;
  }
  return output_;
}

std::string PythonPeer::Finish(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline)
    if (!ReadSome(100)) break;
  return output_;
}

}  // namespace kvtest

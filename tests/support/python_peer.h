// A Python program run as a network peer of a test: it prints the port it serves on as
// its first line, and is stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <string>

namespace kvtest {

class PythonPeer {
 public:
  // Runs KV_TEST_PYTHON on the program text and waits up to `seconds` for the port line.
  // port() is 0 when none came.
  explicit PythonPeer(const std::string& program, int seconds = 10);
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  int port() const { return port_; }
  // Waits up to `seconds` for the program to end; everything it printed after the port
  // line (what came so far when it does not end in time).
  std::string Finish(int seconds = 10);
  // What it has printed after the port line so far, without waiting.
  std::string Printed();

 private:
  // Reads what is there, waiting up to the milliseconds; false at the end of the output.
  bool ReadSome(int milliseconds);

  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string output_;
};

}  // namespace kvtest

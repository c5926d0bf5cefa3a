// Shared helpers for the tests: scratch directories and calls to real peers.
#pragma once
#include <string>

namespace kvtest {

// A fresh directory under the system temporary directory, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs /usr/bin/python3 with the given program text; returns what it wrote on
// standard output. `exit_code` receives its exit status when given.
std::string RunPython(const std::string& program, int* exit_code = nullptr);

// Runs a command given as an argument vector (no shell); returns standard output.
std::string RunCommand(const std::initializer_list<std::string>& argv, int* exit_code = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace kvtest

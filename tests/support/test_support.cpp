/*
 * Gives tests scratch directories, whole-file reads and writes, and child processes whose standard
 * output is collected. Both run functions share one fork-and-exec routine, which feeds optional
 * input, reads the output to its end and then collects the exit status.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kvtest {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/kvtest-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With the error code overload a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

static std::string RunArgv(const std::vector<std::string>& args, const std::string* input,
                           int* exit_code) {
  int out_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    std::vector<char*> av;
    for (auto& a : args) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    execv(av[0], av.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test process, and the caller sees 127.
    _exit(127);
  }
  close(in_pipe[0]);
  // If the parent kept this write end open, the read loop below would never see end of file.
  close(out_pipe[1]);
  if (input) {
    size_t off = 0;
    while (off < input->size()) {
      ssize_t n = write(in_pipe[1], input->data() + off, input->size() - off);
      if (n <= 0) break;
      off += (size_t)n;
    }
  }
  close(in_pipe[1]);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string RunPython(const std::string& program, int* exit_code) {
  return RunArgv({KV_TEST_PYTHON, "-c", program}, nullptr, exit_code);
}

std::string RunCommand(const std::initializer_list<std::string>& argv, int* exit_code) {
  return RunArgv(std::vector<std::string>(argv), nullptr, exit_code);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), (std::streamsize)data.size());
}

}  // namespace kvtest

// Writing a file whole through a temporary file in the same folder.
#include "data/file_atomic.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "core/console.h"
#include "core/support.h"

namespace {

// A file-size limit must make a write fail (EFBIG) rather than end the process with
// the old save half replaced; the signal is only ignored while nobody else chose what
// to do with it.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
      signal(SIGXFSZ, SIG_IGN);
  });
}

// The process's file-creation mask, read without changing it (umask() would change it
// for every thread for a moment).
mode_t CurrentUmask() {
  FILE* f = fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (f == nullptr) return mask;
  char line[256];
  while (fgets(line, sizeof(line), f) != nullptr) {
    if (strncmp(line, "Umask:", 6) == 0) {
      mask = mode_t(strtoul(line + 6, nullptr, 8)) & 0777;
      break;
    }
  }
  fclose(f);
  return mask;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// The temporary files this process has open: a stale one left by a writer that was killed
// halfway is removed at the next write of the same name, a live one never.
std::mutex g_liveTempsLock;
std::set<std::string>& LiveTemps() {
  static std::set<std::string>* temps = new std::set<std::string>;
  return *temps;
}
void ForgetTemp(const char* temp) {
  std::lock_guard<std::mutex> lock(g_liveTempsLock);
  LiveTemps().erase(temp);
}

// Removes the ".<name>.XXXXXX" files a killed write of `name` left in `folder` (the names
// mkostemp makes: six characters after the last dot), except those being written now.
void RemoveStaleTemps(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + name + ".";
  const std::string base = folder == "/" ? std::string("/") : folder + "/";
  std::lock_guard<std::mutex> lock(g_liveTempsLock);
  while (dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() != prefix.size() + 6 || file.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = base + file;
    struct stat st;
    if (LiveTemps().count(path) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    unlink(path.c_str());
  }
  closedir(dir);
}

char* CopyText(const std::string& s) {
  char* c = static_cast<char*>(malloc(s.size() + 1));
  if (c != nullptr) memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const char* path) {
  IgnoreFileSizeSignal();
  if (path == nullptr || *path == '\0') {
    error_ = ENOENT;
    DebugConsole->Output("Unable to write file '': no file name\n");
    return;
  }
  std::string p(path);
  path_ = CopyText(p);
  if (!p.empty() && p.back() == '/') {
    Fail("write", EISDIR);
    return;
  }
  std::string folder = FolderOf(p);
  if (folder != "." && folder != "/") Support_CreateDirectory(folder.c_str());
  std::string name = p.substr(p.find_last_of('/') + 1);
  std::string temp = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
  temp_ = CopyText(temp);
  if (path_ == nullptr || temp_ == nullptr) {
    Fail("write", ENOMEM);
    return;
  }
  RemoveStaleTemps(folder, name);
  {
    std::lock_guard<std::mutex> lock(g_liveTempsLock);
    fd_ = mkostemp(temp_, O_CLOEXEC);
    if (fd_ >= 0) LiveTemps().insert(temp_);
  }
  if (fd_ < 0) {
    int e = errno;
    free(temp_);
    temp_ = nullptr;
    Fail("create a temporary file beside the", e);
    return;
  }
  // The new file gets the old one's permissions, or those a plain create would give.
  struct stat old;
  mode_t mode = stat(path, &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                              : (0666 & ~CurrentUmask());
  if (fchmod(fd_, mode) != 0) Fail("set the permissions of", errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  Abort();
  free(path_);
  free(temp_);
}

void AtomicFileWriter::Fail(const char* what, int error) {
  if (error_ != 0) return;
  error_ = error != 0 ? error : EIO;
  DebugConsole->Output("Unable to %s file '%s': %s\n", what, path_ ? path_ : "", strerror(error_));
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (!Ok()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
      return false;
    }
    if (n == 0) {
      Fail("write", EIO);
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (!Ok()) {
    Abort();
    return false;
  }
  if (fsync(fd_) != 0) Fail("flush", errno);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && error_ == 0) Fail("close", errno);
  if (error_ == 0 && rename(temp_, path_) != 0) Fail("replace", errno);
  if (error_ != 0) {
    unlink(temp_);
    return false;
  }
  ForgetTemp(temp_);
  free(temp_);
  temp_ = nullptr;
  // The rename itself reaches the disk with its folder.
  std::string folder = FolderOf(path_);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Some file systems cannot flush a folder; the file itself is already safe there.
    if (fsync(dir) != 0 && errno != EINVAL && errno != EROFS) Fail("flush the folder of", errno);
    close(dir);
  }
  return error_ == 0;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (temp_ != nullptr) {
    unlink(temp_);
    ForgetTemp(temp_);
    free(temp_);
    temp_ = nullptr;
  }
}

bool File_WriteAtomic(const char* path, const void* data, size_t size) {
  AtomicFileWriter w(path);
  if (size > 0 && data != nullptr) w.Write(data, size);
  return w.Commit();
}

// Start-up moves of the program directory's files whose names hold '@'.
#include "run/at_sign_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Moves files whose names hold '@' into the directories those names spell out, when the program
// runs from its own directory. MoveAtSignFiles checks that condition, MoveAtSignFilesIn collects
// the eligible names, and MoveOne splits each name, opens its directories one level at a time and
// renames the file into the last. Work goes through directory descriptors, and a file that fails a
// step is left uncounted.
bool SplitParts(const std::string& name, std::vector<std::string>* parts) {
  size_t start = 0;
  for (;;) {
    size_t at = name.find('@', start);
    std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts->push_back(part);
    if (at == std::string::npos) return true;
    start = at + 1;
  }
}

// Opens (creating it when missing) the directory `name` inside `parent`, never through
// a link; -1 on failure.
int OpenSubdirectory(int parent, const std::string& name) {
  // An existing entry is accepted here; if it is a plain file or a link, the open below fails
  // instead.
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool MoveOne(int dirFd, const std::string& name) {
  std::vector<std::string> parts;
  if (!SplitParts(name, &parts)) return false;
  // A duplicate, so the loop can close each level without closing the caller's descriptor.
  int current = dup(dirFd);
  for (size_t i = 0; current >= 0 && i + 1 < parts.size(); ++i) {
    int next = OpenSubdirectory(current, parts[i]);
    close(current);
    current = next;
  }
  if (current < 0) return false;
  const bool moved =
      renameat2(dirFd, name.c_str(), current, parts.back().c_str(), RENAME_NOREPLACE) == 0;
  close(current);
  return moved;
}

// Not writable by the process. The permission bits are read for the process's own class
// even when it could override them, so that a file marked read-only always stays.
bool IsReadOnly(int dirFd, const std::string& name, const struct stat& st) {
  mode_t bit = S_IWOTH;
  if (st.st_uid == geteuid()) {
    bit = S_IWUSR;
  } else if (st.st_gid == getegid()) {
    bit = S_IWGRP;
  }
  if (!(st.st_mode & bit)) return true;
  return faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
}

}  // namespace

int MoveAtSignFilesIn(const char* directory) {
  int dirFd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  // closedir closes the descriptor it was given, and dirFd is still needed for the moves.
  DIR* dir = fdopendir(dup(dirFd));
  if (!dir) {
    close(dirFd);
    return 0;
  }
  // Names are gathered first so that no rename changes the directory while it is being read.
  std::vector<std::string> candidates;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (IsReadOnly(dirFd, name, st)) continue;
    candidates.push_back(name);
  }
  closedir(dir);
  int moved = 0;
  for (const std::string& name : candidates)
    if (MoveOne(dirFd, name)) ++moved;
  close(dirFd);
  return moved;
}

int MoveAtSignFiles() {
  char* cwd = realpath(".", nullptr);
  char* exe = realpath("/proc/self/exe", nullptr);
  int moved = 0;
  if (cwd && exe) {
    std::string exeDir = exe;
    // "/opt/game/run" becomes "/opt/game"; for "/run" the root slash is kept.
    exeDir.erase(exeDir.rfind('/') == 0 ? 1 : exeDir.rfind('/'));
    if (exeDir == cwd) moved = MoveAtSignFilesIn(cwd);
  }
  free(cwd);
  free(exe);
  return moved;
}

// Entry, login and file dialogs through the "zenity" program.
#include "platform/dialog/zenity.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Runs each dialog as a child process whose standard output is a pipe back to this one.
// Zenity_Spawn builds the arguments and starts the program, Zenity_Collect gathers output and exit
// status, and Zenity_Answer turns both into an answer. A spawned process must end in a successful
// collect or in Zenity_Kill, since these reap the child and close the pipe. Afterwards its pid is
// -1, which makes further calls on it do nothing.
extern char** environ;

namespace {

const char kProgram[] = "zenity";

// Takes off one newline only, so a path that itself ends in a newline keeps its own.
std::string WithoutFinalNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string StartName(const DialogRequest& r) {
  if (r.directory.empty()) return r.defaultText;
  std::string name = r.directory;
  // With an empty file name the result still ends in '/', as in "saves/", so it names the folder
  // and not an entry within it.
  if (name.back() != '/') name += '/';
  return name + r.defaultText;
}

// The chosen name gets the default extension when its last component has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty() || path.empty()) return path;
  const size_t slash = path.rfind('/');
  // Only the last component is searched, so "/a.b/save" with "txt" becomes "/a.b/save.txt", while
  // ".profile" counts as having an extension.
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty() || leaf.find('.') != std::string::npos) return path;
  return path + "." + extension;
}

// Neither signals nor waits: the callers reap the child first, because the pid is forgotten here.
void ZenityRelease(ZenityProcess* p) {
  if (p->fd >= 0) close(p->fd);
  p->fd = -1;
  p->pid = -1;
}

// Reads what is there; true at the end of the output.
bool Drain(ZenityProcess* p) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(p->fd, chunk, sizeof(chunk));
    if (n > 0) {
      p->output.append(chunk, size_t(n));
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // An empty but open pipe means more may come; any other error counts as the end, so that a
    // broken pipe is not polled for ever.
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

}  // namespace

bool Zenity_Available() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  size_t start = 0;
  // The bound includes the size so that a trailing ':' yields its empty entry: "/usr/bin:" has 9
  // characters, and the second round starts at 9 and looks in ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry names the current directory.
    const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
    const std::string file = folder + "/" + kProgram;
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> Zenity_Arguments(const DialogRequest& r) {
  std::vector<std::string> a = {kProgram};
  switch (r.kind) {
    case DialogKind::kMessage:
      a.push_back("--info");
      a.push_back("--no-markup");
      a.push_back("--text=" + r.text);
      break;
    case DialogKind::kQuestion:
      a.push_back("--question");
      a.push_back("--no-markup");
      a.push_back("--text=" + r.text);
      a.push_back("--ok-label=Yes");
      a.push_back("--cancel-label=No");
      break;
    case DialogKind::kReport:
      // The empty list makes Zenity_Spawn fail before it creates anything.
      return {};  // the message box shows these
    case DialogKind::kInput:
      a.push_back("--entry");
      a.push_back("--text=" + r.text);
      a.push_back("--entry-text=" + r.defaultText);
      break;
    case DialogKind::kLogin:
      // The program's form has no defaults; the password never goes on a command line,
      // where other users could read it.
      a.push_back("--forms");
      a.push_back("--text=" + (r.text.empty() ? std::string("Login") : r.text));
      a.push_back("--add-entry=User name");
      a.push_back("--add-password=Password");
      // A newline cannot be typed into a one-line field, so it divides name from password even
      // when either contains '|'. Zenity_Answer splits at the same character.
      a.push_back("--separator=\n");
      break;
    case DialogKind::kOpenFile:
    case DialogKind::kSaveFile: {
      a.push_back("--file-selection");
      if (r.kind == DialogKind::kSaveFile) {
        a.push_back("--save");
        a.push_back("--confirm-overwrite");
      }
      const std::string start = StartName(r);
      if (!start.empty()) a.push_back("--filename=" + start);
      for (const DialogFileFilter& f : r.filters) {
        std::string patterns;
        // "*.png" and "*.jpg" under the name "Images" become "Images | *.png *.jpg".
        for (const std::string& p : f.patterns) patterns += (patterns.empty() ? "" : " ") + p;
        a.push_back("--file-filter=" + f.name + " | " + patterns);
      }
      break;
    }
  }
  if (!r.title.empty()) a.push_back("--title=" + r.title);
  return a;
}

DialogAnswer Zenity_Answer(const DialogRequest& r, int exitStatus, const std::string& output) {
  DialogAnswer answer;
  // Zenity_Collect passes -1 for a program ended by a signal, which therefore reads as a cancel.
  const bool ok = exitStatus == 0;
  switch (r.kind) {
    case DialogKind::kMessage:
      answer.confirmed = true;  // closing the box is its only answer
      answer.button = 0;
      break;
    case DialogKind::kQuestion:
    case DialogKind::kReport:
      answer.confirmed = ok;
      answer.button = ok ? 0 : 1;
      break;
    case DialogKind::kInput:
      answer.confirmed = ok;
      if (ok) answer.text = WithoutFinalNewline(output);
      break;
    case DialogKind::kLogin:
      answer.confirmed = ok;
      if (ok) {
        const std::string all = WithoutFinalNewline(output);
        const size_t split = all.find('\n');
        // Without a newline the whole text is the user name and the password stays empty.
        answer.text = all.substr(0, split);
        if (split != std::string::npos) answer.password = all.substr(split + 1);
      }
      break;
    case DialogKind::kOpenFile:
    case DialogKind::kSaveFile: {
      const std::string path = WithoutFinalNewline(output);
      answer.confirmed = ok && !path.empty();
      if (answer.confirmed)
        answer.text =
            r.kind == DialogKind::kSaveFile ? WithDefaultExtension(path, r.defaultExtension) : path;
      break;
    }
  }
  return answer;
}

bool Zenity_Spawn(const DialogRequest& request, ZenityProcess* process) {
  const std::vector<std::string> args = Zenity_Arguments(request);
  if (args.empty()) return false;
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay alive and unchanged until the
  // spawn call returns.
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the copy made on
  // standard output does not carry the flag and so survives into the child.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, kProgram, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or reading would never reach the end of the output.
  close(pipeFds[1]);
  if (failed != 0) {
    close(pipeFds[0]);
    return false;
  }
  // Lets a poll read what is there and return at once; a waiting collect turns this off again.
  fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  process->pid = pid;
  process->fd = pipeFds[0];
  process->output.clear();
  process->request = request;
  return true;
}

// Returns false without waiting while the dialog is still up, keeping partial output in the
// process record for the next poll. Once it returns true, the child has been waited for and the
// record is spent.
bool Zenity_Collect(ZenityProcess* p, bool wait, DialogAnswer* answer) {
  if (p->pid < 0) return false;
  if (wait) fcntl(p->fd, F_SETFL, fcntl(p->fd, F_GETFL) & ~O_NONBLOCK);
  const bool ended = Drain(p);
  if (!ended && !wait) {
    // The output stays open until the program ends; still look whether it has.
    int status = 0;
    const pid_t done = waitpid(p->pid, &status, WNOHANG);
    if (done != p->pid) return false;
    // Picks up what the program wrote between the first read and its exit.
    Drain(p);
    *answer = Zenity_Answer(p->request, WIFEXITED(status) ? WEXITSTATUS(status) : -1, p->output);
    ZenityRelease(p);
    return true;
  }
  int status = 0;
  pid_t done;
  do {
    // A poll that has seen the output end also waits here, since the exit status is needed to tell
    // OK from cancel.
    done = waitpid(p->pid, &status, wait || ended ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  *answer = Zenity_Answer(
      p->request, done == p->pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1, p->output);
  ZenityRelease(p);
  return true;
}

void Zenity_Kill(ZenityProcess* p) {
  // This check matters beyond spent records: kill with pid -1 would signal every process the user
  // may signal.
  if (p->pid < 0) return;
  kill(p->pid, SIGTERM);
  int status = 0;
  // Waiting for the exit reaps the child, so no zombie is left behind; a signal that interrupts
  // the wait only restarts it.
  while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
  }
  ZenityRelease(p);
}

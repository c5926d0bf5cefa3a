// Ending the game when the X display goes away, whichever code notices it first.
//
// The X library calls its handler for a broken connection only where it reads or writes
// the connection itself. The GL driver talks to the server through the same connection at
// a lower level, and when a reply does not come because the server has gone it may use the
// missing reply and fault; its own command thread can do the same while the main thread
// waits for it. So a fatal signal is looked at too: when one of the process's connections
// to the display is closed at the other end, the signal is the display's loss, and the game
// ends the way it ends when the X library sees it first.
#include "platform/window/lost_display.h"

#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The X library's names, looked up in the copy the process uses: the runner links no X
// library of its own.
struct XDisplay;
using XIOErrorHandler = int (*)(XDisplay*);
using XSetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler);
using XDisplayStringFn = char* (*)(XDisplay*);
XSetIOErrorHandlerFn g_setIOErrorHandler = nullptr;
XDisplayStringFn g_displayString = nullptr;

// What DISPLAY named when the watch began: the name for the line, the local socket's path
// and, for a display on another host, its TCP port (0: none).
char g_displayName[256] = "";
char g_socketPath[64] = "";
size_t g_socketPathLength = 0;
int g_tcpPort = 0;
int g_fdLimit = 1024;

std::atomic<int> g_ending{0};

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE};
struct sigaction g_before[std::size(kFatalSignals)];

void WriteError(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= size_t(written);
  }
}

// Says so and ends the process; safe in a signal handler. A second thread that gets here
// meanwhile waits for the first one's exit, so that the line comes once.
[[noreturn]] void EndForLostDisplay(const char* name) {
  if (g_ending.exchange(1) != 0) {
    for (;;) pause();
  }
  WriteError("Lost the connection to the X display ");
  WriteError(name && *name ? name : "(unnamed)");
  WriteError(": the game ends\n");
  _exit(1);
}

// Nothing may touch the window layer once the connection is gone: destroying a window
// waits for an answer from the server that never comes. So the process ends here, without
// the exit handlers. On the main thread the C library's open streams, files the game writes
// among them, are flushed first; another thread (the GL driver's) could be holding one of
// their locks while the main thread waits for it, so there they are left as they are.
int OnDisplayLost(XDisplay* display) {
  const char* name = display && g_displayString ? g_displayString(display) : nullptr;
  if (!name || !*name) name = g_displayName;
  if (gettid() == getpid() && g_ending.load() == 0) std::fflush(nullptr);
  EndForLostDisplay(name);
}

bool IsDisplayPeer(const sockaddr_storage& address, socklen_t length) {
  if (address.ss_family == AF_UNIX) {
    const auto& local = reinterpret_cast<const sockaddr_un&>(address);
    if (length <= offsetof(sockaddr_un, sun_path)) return false;
    size_t size = length - offsetof(sockaddr_un, sun_path);
    const char* path = local.sun_path;
    if (path[0] == '\0') {  // the abstract name the X library tries first
      ++path;
      --size;
    }
    while (size > 0 && path[size - 1] == '\0') --size;
    return g_socketPathLength > 0 && size == g_socketPathLength &&
           std::memcmp(path, g_socketPath, size) == 0;
  }
  if (g_tcpPort == 0) return false;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) == g_tcpPort;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port) == g_tcpPort;
  return false;
}

void OnFatalSignal(int number, siginfo_t* info, void* context) {
  if (LostDisplay_ConnectionBroken()) EndForLostDisplay(g_displayName);
  // Not the display's doing: the signal goes on as if this handler were not there.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] != number) continue;
    const struct sigaction& before = g_before[i];
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
      before.sa_sigaction(number, info, context);
      return;
    }
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL) {
      before.sa_handler(number);
      return;
    }
    // The default action: a fault taken again on return, a signal sent on delivery.
    sigaction(number, &before, nullptr);
    raise(number);
    return;
  }
}

// DISPLAY is "[host]:number[.screen]"; a display without a host (or "unix") is reached
// through its local socket, one on another host over TCP.
void NoteDisplay(const char* display) {
  std::snprintf(g_displayName, sizeof g_displayName, "%s", display);
  const char* colon = std::strrchr(display, ':');
  if (!colon) return;
  char* end = nullptr;
  const long number = std::strtol(colon + 1, &end, 10);
  if (end == colon + 1 || number < 0 || number > 9999) return;
  const size_t host = size_t(colon - display);
  if (host == 0 || (host == 4 && std::strncmp(display, "unix", 4) == 0)) {
    std::snprintf(g_socketPath, sizeof g_socketPath, "/tmp/.X11-unix/X%ld", number);
    g_socketPathLength = std::strlen(g_socketPath);
  } else if (number < 59536) {
    g_tcpPort = int(6000 + number);
  }
}

void InstallFatalSignalWatch() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    g_fdLimit = int(files.rlim_cur < 65536 ? files.rlim_cur : 65536);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : kFatalSignals) sigaddset(&action.sa_mask, s);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &action, &g_before[i]);
}

}  // namespace

void LostDisplay_Watch() {
  static bool started = false;
  if (!started) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver && !std::strstr(driver, "x11")) return;  // no X connection asked for
    started = true;
    NoteDisplay(display);
    InstallFatalSignalWatch();
    // Loaded now, before anything opens a connection, and kept: the handler is the
    // library's one for every connection of the process, the GL driver's among them.
    if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY)) {
      g_setIOErrorHandler =
          reinterpret_cast<XSetIOErrorHandlerFn>(dlsym(x11, "XSetIOErrorHandler"));
      g_displayString = reinterpret_cast<XDisplayStringFn>(dlsym(x11, "XDisplayString"));
    }
  }
  if (g_setIOErrorHandler) g_setIOErrorHandler(OnDisplayLost);
}

bool LostDisplay_ConnectionBroken() {
  for (int fd = 0; fd < g_fdLimit; ++fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (!IsDisplayPeer(address, length)) continue;
    pollfd watched{fd, POLLRDHUP, 0};
    if (poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLRDHUP | POLLERR)))
      return true;
  }
  return false;
}

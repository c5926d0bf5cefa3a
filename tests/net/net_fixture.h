// Shared pieces of the network tests: a recorder in the socket hooks, a capture of the
// debug console, bounded waits and loopback sockets.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_hooks.h"
#include "net/socket.h"
#include "net/socket_layer.h"

namespace nettest {

struct DataEvent {
  int32_t socket;
  std::string bytes;
  int32_t bufferKind;
  int32_t bufferSize;
};

struct ConnectEvent {
  int32_t socket;
  bool succeeded;
};

inline std::vector<DataEvent> g_dataEvents;
inline std::vector<ConnectEvent> g_connectEvents;
inline int g_serverPolls = 0;

// Fills the socket hooks with recorders for the life of the object; each delivered buffer
// is read and freed at once.
struct HookRecorder {
  HookRecorder() {
    g_dataEvents.clear();
    g_connectEvents.clear();
    g_serverPolls = 0;
    g_NetSocketHooks.PostData = [](vxSocket* s, int32_t index, int32_t size) {
      IBuffer* b = Buffer_Get(index);
      DataEvent e{s->id, std::string(reinterpret_cast<const char*>(b->data), size_t(b->size)),
                  b->kind, b->size};
      (void)size;
      g_dataEvents.push_back(e);
      Buffer_Free(index);
      return true;
    };
    g_NetSocketHooks.ProcessServers = [] { ++g_serverPolls; };
    g_NetSocketHooks.PostConnectResult = [](vxSocket* s, bool ok) {
      g_connectEvents.push_back({s->id, ok});
    };
  }
  ~HookRecorder() { g_NetSocketHooks = NetSocketHooks{}; }
  HookRecorder(const HookRecorder&) = delete;
  HookRecorder& operator=(const HookRecorder&) = delete;
};

// Stands in for the debug console and keeps its text.
struct DebugCapture : tagIConsole {
  DebugCapture() : saved(DebugConsole) { DebugConsole = this; }
  ~DebugCapture() override {
    DebugConsole = saved;
    Console_ForgetRepeats(this);
  }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  void Output(const char* format, ...) override {
    char buffer[8192];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0) text.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
  }
  bool Has(const std::string& line) const { return text.find(line) != std::string::npos; }
  tagIConsole* saved;
  std::string text;
};

// Calls `step` until `done` holds or the seconds pass; true when it held.
inline bool Until(const std::function<bool()>& done, const std::function<void()>& step,
                  double seconds = 10) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (step) step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// The local port a handle is bound to.
inline int BoundPort(NetHandle handle) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  getsockname(handle, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A socket of the kind with the socket table's 64 KiB receive buffer.
inline vxSocket* NewSocket(int32_t kind, int32_t id = 7) {
  vxSocket* s = new vxSocket(kind);
  s->id = id;
  Socket_AllocReceiveBuffer(s, 65536);
  return s;
}

inline std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + size_t(seed)) % 251);
  return s;
}

}  // namespace nettest

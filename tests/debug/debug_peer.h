// What the tests that drive the link with a Python debugger share: a thread serving the
// link while the debugger runs, and the start of the debugger's script.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/console.h"
#include "debug/debug_link.h"
#include "net/handshake_words.h"

namespace kvtest {

// Collects what a console prints, from any thread, while it lives.
struct DebugLinkConsoleCapture : tagIConsole {
  explicit DebugLinkConsoleCapture(tagIConsole** where) : slot(where), saved(*where) {
    *where = this;
  }
  ~DebugLinkConsoleCapture() override { *slot = saved; }
  DebugLinkConsoleCapture(const DebugLinkConsoleCapture&) = delete;
  DebugLinkConsoleCapture& operator=(const DebugLinkConsoleCapture&) = delete;
  void Output(const char* format, ...) override {
    char b[1024];
    va_list a;
    va_start(a, format);
    vsnprintf(b, sizeof b, format, a);
    va_end(a);
    std::lock_guard<std::mutex> lock(m);
    text += b;
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    return text.find(line) != std::string::npos;
  }
  tagIConsole** slot;
  tagIConsole* saved;
  std::mutex m;
  std::string text;
};

// Serves the link on a thread of its own while the Python debugger runs.
struct DebugTickPump {
  DebugTickPump()
      : thread([this] {
          while (!stop) {
            Debug_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~DebugTickPump() {
    stop = true;
    thread.join();
  }
  DebugTickPump(const DebugTickPump&) = delete;
  DebugTickPump& operator=(const DebugTickPump&) = delete;
  std::atomic<bool> stop{false};
  std::thread thread;
};

// The debugger script's start: PORT, SECRET, the handshake reply words R1 and R2, a first
// line telling the test it runs, and `recv_n(c, n)`.
inline std::string DebugPeerPreamble(int port, const char* secret) {
  return "import socket, struct, time, hmac, hashlib\nPORT = " + std::to_string(port) +
         "\nSECRET = b'" + secret + "'\nR1, R2 = " + std::to_string(kHandshakeReplyWord1) + ", " +
         std::to_string(kHandshakeReplyWord2) +
         "\nprint(1, flush=True)\n"
         "def recv_n(c, n):\n"
         "    d = b''\n"
         "    while len(d) < n:\n"
         "        x = c.recv(n - len(d))\n"
         "        if not x: break\n"
         "        d += x\n"
         "    return d\n";
}

// The preamble, `packet(cmd, data=b'')`, `answer()` (a reply past its magic and size) and a
// connection `c` that has logged in.
inline std::string DebugPeerLoggedIn(int port, const char* secret) {
  return DebugPeerPreamble(port, secret) +
         "def packet(cmd, data=b''):\n"
         "    return struct.pack('<IIII', 0xBE11C0DE, 44, 16 + len(data), cmd) + data\n"
         "def answer():\n"
         "    magic, size = struct.unpack('<II', recv_n(c, 8))\n"
         "    return recv_n(c, size - 8)\n"
         "c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(10)\n"
         "greeting = recv_n(c, 18); nonce = recv_n(c, 16)\n"
         "c.sendall(struct.pack('<IIII', R1, R2, 16, 0) + "
         "hmac.new(SECRET, nonce, hashlib.sha1).digest())\n"
         "recv_n(c, 12)\n";
}

}  // namespace kvtest

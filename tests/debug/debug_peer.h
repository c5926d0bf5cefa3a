// What the tests that drive the link with a Python debugger share: a thread serving the
// link while the debugger runs, and the start of the debugger's script.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "debug/debug_link.h"
#include "net/handshake_words.h"

namespace kvtest {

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

}  // namespace kvtest

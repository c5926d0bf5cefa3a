// What the tests that drive the link with a Python debugger share: a thread serving the
// link while the debugger runs, and the start of the debugger's script.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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
  ~DebugLinkConsoleCapture() override {
    *slot = saved;
    Console_ForgetRepeats(this);
  }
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

// Serves the link on a thread of its own while the Python debugger runs, every 2 ms (or
// every given milliseconds: 16 is a game's frame).
struct DebugTickPump {
  explicit DebugTickPump(int milliseconds = 2)
      : thread([this, milliseconds] {
          while (!stop) {
            Debug_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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

// A peer that holds `hold` connections to the link and opens a new one the moment one is
// dropped or refused, never logging in, until a datagram comes to the port it prints first
// (half a second after it started) or 30 s pass; it prints how often it reconnected.
inline std::string DebugPeerHolding(int port, int hold) {
  return "import socket, select, time\nPORT, HOLD = " + std::to_string(port) + ", " +
         std::to_string(hold) + R"(
done = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); done.bind(('127.0.0.1', 0))
def opened():
    while True:
        try:
            s = socket.create_connection(('127.0.0.1', PORT), timeout=2)
            s.setblocking(False)
            return s
        except OSError:
            pass
cs = [opened() for _ in range(HOLD)]
start, told, again = time.monotonic(), False, 0
while time.monotonic() - start < 30:
    if not told and time.monotonic() - start > 0.5:
        print(done.getsockname()[1], flush=True)
        told = True
    ready, _, _ = select.select(cs + [done], [], [], 0.005)
    if done in ready:
        break
    for s in ready:
        try:
            gone = s.recv(4096) == b''
        except BlockingIOError:
            gone = False
        except OSError:
            gone = True
        if gone:
            s.close()
            cs[cs.index(s)] = opened()
            again += 1
print('again', again)
)";
}

// A real debugger that tries to log in every 0.2 s for up to `seconds`: "in True" once it
// has, the answer to a command on the link (it stays 0.3 s), then "took <seconds> s in <n>
// attempts"; it tells the peer at `holdingPort` (DebugPeerHolding's) to stop when done.
inline std::string DebugPeerRetrying(int port, const char* secret, int holdingPort,
                                     double seconds) {
  return DebugPeerPreamble(port, secret) + "HOLDING, SECONDS = " + std::to_string(holdingPort) +
         ", " + std::to_string(seconds) + R"(
start, attempts, inside = time.monotonic(), 0, None
while inside is None and time.monotonic() - start < SECONDS:
    attempts += 1
    try:
        c = socket.create_connection(('127.0.0.1', PORT), timeout=1); c.settimeout(1)
        head = recv_n(c, 34)
        if len(head) == 34 and head[:17] == b'KV:Studio-Connect':
            c.sendall(struct.pack('<IIII', R1, R2, 16, 0) + hmac.new(SECRET, head[18:], hashlib.sha1).digest())
            if len(recv_n(c, 12)) == 12:
                inside = c
                break
        c.close()
    except OSError:
        pass
    time.sleep(0.2)
took = time.monotonic() - start
print('in', inside is not None)
if inside is not None:
    inside.sendall(struct.pack('<IIIII', 0xBE11C0DE, 44, 20, 19, 0))
    print(struct.unpack('<IIII', recv_n(inside, 16)))
    time.sleep(0.3)  # holding the link while the peer reconnects
    inside.close()
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'done', ('127.0.0.1', HOLDING))
print('took %.3f s in %d attempts' % (took, attempts))
)";
}

// The seconds a DebugPeerRetrying debugger took, read from what it printed; -1 when it
// did not say.
inline double DebugPeerTook(const std::string& printed) {
  const size_t at = printed.find("took ");
  return at == std::string::npos ? -1 : std::strtod(printed.c_str() + at + 5, nullptr);
}

}  // namespace kvtest

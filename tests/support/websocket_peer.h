// The common part of the Python peers that flood a connection or crowd a server (the flood
// tests and benchmarks): the WebSocket upgrade both ways (ws_connect, ws_accept), frames,
// the numbered ordinary messages (64 bytes: the number, then a pattern of it) as WebSocket
// bodies or framed packets, and a reader that keeps the bytes that come back. Put after the
// program's own first line, which sets its parameters. And a peer that reads records
// beside peers that never read (the send ceiling's test and benchmark).
#pragma once

#include <string>

namespace kvtest {

inline const char* const kWebSocketPeerHead = R"(
import socket, base64, hashlib, os, struct, sys, threading, time
GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
def recv_until(c, end):
    d = b''
    while end not in d:
        r = c.recv(4096)
        if not r: raise SystemExit(2)
        d += r
    return d
def frame(op, payload, masked):
    head = bytes([0x80 | op, (0x80 if masked else 0) | len(payload)])
    if not masked: return head + payload
    m = os.urandom(4)
    return head + m + bytes(b ^ m[i % 4] for i, b in enumerate(payload))
def body(i): return struct.pack('<I', i) + bytes((i + k) % 251 for k in range(60))
def packet(i): return struct.pack('<III', 0xDEADC0DE, 12, 64) + body(i)
class Counter:
    def __init__(self, c):
        self.c, self.data, self.n = c, bytearray(), 0
        threading.Thread(target=self.run, daemon=True).start()
    def run(self):
        try:
            while True:
                r = self.c.recv(1 << 16)
                if not r: break
                self.data += r
        except OSError: pass
def ws_accept(srv):
    c, _ = srv.accept()
    req = recv_until(c, b'\r\n\r\n')
    key = [l.split(b':', 1)[1].strip() for l in req.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
    c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + base64.b64encode(hashlib.sha1(key + GUID).digest()) + b'\r\n\r\n')
    return c
def ws_connect(port):
    c = socket.create_connection(('127.0.0.1', port))
    c.sendall(b'GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ' + base64.b64encode(os.urandom(16)) + b'\r\nSec-WebSocket-Version: 13\r\n\r\n')
    recv_until(c, b'\r\n\r\n')
    return c
)";

// A peer that reads everything, through a kernel buffer of `receiveBuffer` bytes (as over
// a network), and checks the records it gets (framed packets of `record` bytes, the first
// four their number, the rest the number's pattern); it connects first, then `silent`
// peers that never read. Prints 1 once all are in; once the reader's connection ends, the
// records it read whole and in order and whether one came otherwise, and ends.
inline std::string ReaderBesideSilentPeers(int port, int silent, int record, int receiveBuffer) {
  return "PORT, SILENT, RECORD, RCVBUF = " + std::to_string(port) + ", " + std::to_string(silent) +
         ", " + std::to_string(record) + ", " + std::to_string(receiveBuffer) + R"(
import socket, struct, time, os
r = socket.socket(); r.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RCVBUF)
r.connect(('127.0.0.1', PORT))
time.sleep(0.2)
cs = []
for _ in range(SILENT):
    c = socket.socket(); c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.connect(('127.0.0.1', PORT)); cs.append(c)
print(1, flush=True)
def exact(n):
    b = bytearray()
    while len(b) < n:
        d = r.recv(min(n - len(b), 1 << 20))
        if not d: return None
        b += d
    return bytes(b)
whole, bad = 0, 0
while True:
    h = exact(12)
    if h is None: break
    m, hs, size = struct.unpack('<III', h)
    p = exact(size)
    if p is None or m != 0xDEADC0DE or hs != 12 or size != RECORD: bad = 1; break
    n = struct.unpack('<I', p[:4])[0]
    if n != whole or p[4:] != bytes([n % 251]) * (RECORD - 4): bad = 1; break
    whole += 1
print(whole, bad, flush=True)
os._exit(0)
)";
}

}  // namespace kvtest

// The common part of the Python peers that flood a connection or crowd a server (the flood
// tests and benchmarks): the WebSocket upgrade both ways (ws_connect, ws_accept), frames,
// the numbered ordinary messages (64 bytes: the number, then a pattern of it) as WebSocket
// bodies or framed packets, and a reader that keeps the bytes that come back. Put after the
// program's own first line, which sets its parameters.
#pragma once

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

}  // namespace kvtest

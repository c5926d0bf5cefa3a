// The client's side of the connection handshake, synchronous and frame by frame, and the
// completion of asynchronous connects.
#include "net/handshake.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/hook.h"
#include "core/timing.h"
#include "net/handshake_words.h"
#include "net/net_hooks.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/websocket.h"

namespace {

constexpr int32_t kSyncStepTimeoutMs = 5000;

uint32_t HandshakeLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void HandshakeStore32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A handshake message: a frame without packet header on a WebSocket, bare otherwise.
int32_t HandshakeSend(vxSocket* s, const void* data, int32_t length) {
  if (s->kind == 6) return Socket_SendWebSocketFrame(s, data, length, false);
  return Socket_Send(s, data, length);
}

bool HandshakeTimedOut(const vxSocket* s, int64_t now) {
  return now - s->stepStartTime > int64_t(g_network_connect_timeout) * 1000;
}

// True when the upgrade response's blank line is among the bytes waiting, so the response
// can be read whole without waiting.
bool HandshakeResponseInHand(vxSocket* s) {
  uint8_t peek[8192];
  const int32_t n = Socket_Recv(s, peek, sizeof(peek), MSG_PEEK | MSG_DONTWAIT);
  for (int32_t i = 0; i + 4 <= n; ++i)
    if (memcmp(peek + i, "\r\n\r\n", 4) == 0) return true;
  return n == int32_t(sizeof(peek));
}

// The bytes a step has to go on: those waiting and, on a WebSocket, those of a frame begun
// in an earlier read.
int32_t HandshakeWaiting(vxSocket* s) {
  return Socket_BytesAvailable(s) + (s->kind == 6 ? s->framePending.pending : 0);
}

// Room for a handshake message as read, and for as much of a wrong one as is logged.
constexpr int32_t kHandshakeReadRoom = 256;

// Reads one message of the handshake, however its bytes arrive, until it is whole or the
// time is up; the count obtained, its first bytes (up to kHandshakeReadRoom) in `out`.
// On a WebSocket the message is one frame, whole when it comes, whatever its length.
int32_t HandshakeReadMessage(vxSocket* s, int32_t timeoutMs, int32_t size, uint8_t* out) {
  const bool framed = s->kind == 6 && s->handshakeStep != 4;
  const int64_t started = Timing_Time();
  int32_t have = 0;
  for (;;) {
    const int64_t left = int64_t(timeoutMs) - (Timing_Time() - started) / 1000;
    uint8_t* data = nullptr;
    // Only what the message still lacks is read: the bytes after it are the next one's.
    const int32_t n =
        Socket_ReadSync(s, int32_t(std::max<int64_t>(left, 0)), framed ? size : size - have, &data);
    if (n > 0 && data) {
      memcpy(out + have, data, size_t(std::max(0, std::min(n, kHandshakeReadRoom - have))));
      have += n;
    }
    if (framed || n <= 0 || have >= size) return have;
  }
}

}  // namespace

bool Handshake_SendGreeting(vxSocket* s) {
  return HandshakeSend(s, kHandshakeGreeting, kHandshakeGreetingSize) >= kHandshakeGreetingSize;
}

bool ProcessKVSHandshakeData1(vxSocket* s, int32_t timeoutMs, const uint8_t* bytes, int32_t count) {
  uint8_t read[kHandshakeReadRoom];
  if (!bytes) {
    count = HandshakeReadMessage(s, timeoutMs, kHandshakeGreetingSize, read);
    bytes = read;
  }
  if (count == kHandshakeGreetingSize && bytes &&
      memcmp(bytes, kHandshakeGreeting, kHandshakeGreetingSize) == 0) {
    uint8_t reply[kHandshakeReplySize];
    HandshakeStore32(reply, kHandshakeReplyWord1);
    HandshakeStore32(reply + 4, kHandshakeReplyWord2);
    HandshakeStore32(reply + 8, uint32_t(kHandshakeReplySize));
    HandshakeStore32(reply + 12, 0);
    return HandshakeSend(s, reply, kHandshakeReplySize) > 0;
  }
  if (count > 0 && bytes) {
    // The peer's bytes as text, cut at a sensible length and always terminated.
    char text[256];
    const int32_t n = std::min(count, int32_t(sizeof(text)) - 1);
    memcpy(text, bytes, size_t(n));
    text[n] = 0;
    DebugConsole->Output("Process Handshake failed size %d expected %d returned %s\n", count,
                         kHandshakeGreetingSize, text);
  } else {
    DebugConsole->Output("Process Handshake failed size %d expected %d returned NULL buffer\n",
                         count, kHandshakeGreetingSize);
  }
  return false;
}

bool ProcessKVSHandshakeData2(vxSocket* s, int32_t timeoutMs) {
  uint8_t words[kHandshakeReadRoom] = {};
  const int32_t count = HandshakeReadMessage(s, timeoutMs, kHandshakeAnswerSize, words);
  const uint32_t w1 = HandshakeLoad32(words), w2 = HandshakeLoad32(words + 4),
                 w3 = HandshakeLoad32(words + 8);
  if (count == kHandshakeAnswerSize && w1 == kHandshakeAnswerWord1 && w2 == kHandshakeAnswerWord2 &&
      w3 == uint32_t(kHandshakeAnswerSize)) {
    DebugConsole->Output("ProcessKVSHandshakeData2 returning true %d\n", s->id);
    return true;
  }
  DebugConsole->Output(
      "ProcessKVSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n", count,
      kHandshakeAnswerSize, int(w1), int(w2), int(w3));
  return false;
}

int32_t ConnectWrap(vxSocket* s, const char* host, int32_t port, int32_t handshakeKind) {
  const int32_t r = Socket_ConnectRaw(s, host, port);
  if (r != 0) {
    DebugConsole->Output("Socket ConnectWrap failed error:%d\n", r);
    return r;
  }
  if (g_network_async_connect) {
    s->handshakeKind = uint8_t(handshakeKind);
    s->handshakeWanted = true;
    DebugConsole->Output(
        "ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
        handshakeKind, s->id);
    return 0;
  }
  bool greeted = false;
  if (s->kind == 6) {
    Socket_SendWebSocketRequest(s, host, port);
    const int32_t upgraded = Socket_ReadWebSocketResponse(s, kSyncStepTimeoutMs, handshakeKind);
    if (upgraded < 1) {
      DebugConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", s->id);
      return -1;
    }
    DebugConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", s->id);
    greeted = upgraded == 2;
  }
  if (handshakeKind == 0) return 0;
  if (!greeted && !ProcessKVSHandshakeData1(s, kSyncStepTimeoutMs, nullptr, 0)) {
    DebugConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", s->id);
    Socket_Close(s);
    return -1;
  }
  DebugConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", s->id);
  if (ProcessKVSHandshakeData2(s, kSyncStepTimeoutMs)) {
    DebugConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", s->id);
    return 0;
  }
  DebugConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", s->id);
  Socket_Close(s);
  return -1;
}

int32_t ProcessKVSHandshake(vxSocket* s) {
  const int64_t now = Timing_Time();
  auto fail = [s] {
    Socket_Close(s);
    return int32_t(KVS_HANDSHAKE_FAILED);
  };
  switch (s->handshakeStep) {
    case 0:
      s->stepStartTime = now;
      if (s->kind == 6) {
        DebugConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", s->id,
                             (long long)now);
        Socket_SendWebSocketRequest(s, s->ipText, s->port);
        s->handshakeStep = 4;
      } else if (s->handshakeKind == 0) {
        DebugConsole->Output("ProcessKVSHandshake shouldn't happen %d\n", s->id);
        return KVS_HANDSHAKE_COMPLETE;
      } else {
        DebugConsole->Output("Starting KVS handshake for socket(%d) at t=%lld\n", s->id,
                             (long long)now);
        s->handshakeStep = 1;
      }
      break;
    case 1: {
      const int32_t waiting = HandshakeWaiting(s);
      if (waiting < kHandshakeGreetingSize) {
        if (HandshakeTimedOut(s, now)) {
          DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n",
                               s->id, (long long)s->stepStartTime, (long long)now);
          return fail();
        }
        break;
      }
      if (!ProcessKVSHandshakeData1(s, 0, nullptr, 0)) {
        DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", s->id);
        return fail();
      }
      DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", s->id);
      s->stepStartTime = now;
      s->handshakeStep = 3;
      break;
    }
    case 3: {
      const int32_t waiting = HandshakeWaiting(s);
      DebugConsole->Output("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", s->id,
                           waiting, kHandshakeAnswerSize);
      if (waiting >= kHandshakeAnswerSize) {
        if (!ProcessKVSHandshakeData2(s, 0)) {
          DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->id);
          return fail();
        }
        DebugConsole->Output("Socket(%d): Handshake completed.\n", s->id);
        return KVS_HANDSHAKE_COMPLETE;
      }
      if (HandshakeTimedOut(s, now)) {
        DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n",
                             s->id, (long long)s->stepStartTime, (long long)now);
        return fail();
      }
      break;
    }
    case 4: {
      const int32_t waiting = Socket_BytesAvailable(s);
      DebugConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n",
                           s->id, waiting, 13);
      // A response split over reads waits for its blank line (within the step's time).
      if (waiting < 13 || !HandshakeResponseInHand(s)) {
        if (HandshakeTimedOut(s, now)) {
          DebugConsole->Output("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n",
                               s->id, (long long)s->stepStartTime, (long long)now);
          return fail();
        }
        break;
      }
      const int32_t upgraded = Socket_ReadWebSocketResponse(s, 0, s->handshakeKind);
      if (upgraded < 1) return fail();
      DebugConsole->Output("Socket(%d): WebSocket handshake completed.\n", s->id);
      if (s->handshakeKind == 0) return KVS_HANDSHAKE_COMPLETE;
      s->stepStartTime = now;
      if (upgraded == 2) {
        DebugConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n",
                             s->id);
        s->handshakeStep = 3;
      } else {
        s->handshakeStep = 1;
      }
      break;
    }
    default:
      break;
  }
  DebugConsole->Output("ProcessKVSHandshake returning KVS_HANDSHAKE_PENDING %d\n", s->id);
  return KVS_HANDSHAKE_PENDING;
}

void Socket_PollConnect(vxSocket* s) {
  if (s->connecting) {
    const int64_t now = Timing_Time();
    if (NetPlatform_Wait(s->handle, false, true, 0) != 1) {
      if (now - s->connectStartTime > int64_t(g_network_connect_timeout) * 1000) {
        s->connectStartTime = 0;
        s->connecting = false;
        Socket_Close(s);
        Call(g_NetSocketHooks.PostConnectResult, s, false);
      }
    } else {
      int error = 0;
      NetPlatform_GetIntOption(s->handle, SOL_SOCKET, SO_ERROR, &error);
      if (error == 0) {
        s->connectStartTime = 0;
        s->connecting = false;
        // The handle stays non-blocking, as on a synchronous connect.
        if (s->handshakeWanted) {
          s->handshakeStep = 0;
          s->handshaking = true;
        } else {
          Call(g_NetSocketHooks.PostConnectResult, s, true);
        }
      } else {
        // The pending error is cleared by reading it, so a refused connect fails now
        // rather than looking connected on the next poll.
        s->connectStartTime = 0;
        s->connecting = false;
        Socket_Close(s);
        Call(g_NetSocketHooks.PostConnectResult, s, false);
      }
    }
  }
  if (s->handshaking) {
    const int32_t r = ProcessKVSHandshake(s);
    if (r == KVS_HANDSHAKE_COMPLETE) {
      s->handshaking = false;
      s->handshakeWanted = false;
      Call(g_NetSocketHooks.PostConnectResult, s, true);
    } else if (r == KVS_HANDSHAKE_FAILED) {
      s->connectStartTime = 0;
      s->connecting = false;
      Socket_Close(s);
      s->handshaking = false;
      Call(g_NetSocketHooks.PostConnectResult, s, false);
    }
  }
}

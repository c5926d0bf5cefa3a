// WebSocket (RFC 6455) over a stream socket: upgrade request and response, frames out,
// frames in with reassembly, continuations and control frames.
#include "net/websocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/sha1.h"
#include "core/timing.h"
#include "net/handshake.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "run/command_line.h"

namespace {

// Turns a stream socket into a WebSocket, on the connecting side and for a server's clients, and
// carries its frames. The connecting side sends a request with a random key and checks that the
// response was derived from it; a server collects a request across reads, answers it and moves the
// client to its next state. Outgoing payloads are framed in the socket's send buffer. Received
// bytes are cut into messages in place, while incomplete frames and unfinished messages stay on
// the socket between calls, so a returned message has to be used before the next is asked for.
constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Folds ASCII letters only, so the result depends neither on the locale nor on whether char is
// signed.
char WsLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `a` is a slice of received bytes without a terminating zero, hence its explicit length; `b` is a
// literal.
bool WsEqualNoCase(const char* a, size_t aLength, const char* b) {
  const size_t bLength = strlen(b);
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i)
    if (WsLower(a[i]) != WsLower(b[i])) return false;
  return true;
}

bool WsStartsNoCase(const char* a, size_t aLength, const char* b) {
  const size_t bLength = strlen(b);
  // The length test comes first, so the comparison never reads past the end of a value shorter
  // than `b`.
  return aLength >= bLength && WsEqualNoCase(a, bLength, b);
}

bool WsContainsNoCase(const char* a, size_t aLength, const char* b) {
  const size_t bLength = strlen(b);
  // Written as a sum because aLength - bLength would wrap to a huge unsigned number for a value
  // shorter than `b`.
  for (size_t i = 0; i + bLength <= aLength; ++i)
    if (WsEqualNoCase(a + i, bLength, b)) return true;
  return false;
}

// The offset just past the first "\r\n\r\n", or -1.
int64_t WsFindBlankLine(const uint8_t* p, int64_t length) {
  // For "GET\r\n\r\n" the match is at 3 and the result is 7, which is both the length of the head
  // and the offset of whatever follows it. An empty range never enters the loop.
  for (int64_t i = 0; i + 4 <= length; ++i)
    if (p[i] == '\r' && p[i + 1] == '\n' && p[i + 2] == '\r' && p[i + 3] == '\n') return i + 4;
  return -1;
}

// Walks the header lines of [p, p + length): calls `line(name, nameLength, value,
// valueLength)` for every line holding a colon, the value without surrounding blanks.
template <typename F>
void WsEachHeader(const uint8_t* p, int64_t length, F&& line) {
  const char* text = reinterpret_cast<const char*>(p);
  int64_t i = 0;
  while (i < length) {
    int64_t e = i;
    while (e < length && text[e] != '\r' && text[e] != '\n') ++e;
    // The search is confined to the current line. A request or status line without a colon is
    // skipped here, as is the empty line that ends the head.
    const char* colon = static_cast<const char*>(memchr(text + i, ':', size_t(e - i)));
    if (colon) {
      const char* name = text + i;
      const char* value = colon + 1;
      const char* valueEnd = text + e;
      while (value < valueEnd && (*value == ' ' || *value == '\t')) ++value;
      while (valueEnd > value && (valueEnd[-1] == ' ' || valueEnd[-1] == '\t')) --valueEnd;
      line(name, size_t(colon - name), value, size_t(valueEnd - value));
    }
    // Steps over the '\n' of a "\r\n" pair, so the pair counts as one line end; a lone '\r' or
    // '\n' ends a line as well.
    if (e < length && text[e] == '\r' && e + 1 < length && text[e + 1] == '\n') ++e;
    i = e + 1;
  }
}

// One frame; `queued` leaves it in the send queue for the pump to send with the others
// of its pass (the answers to control frames).
int32_t WsSendFrame(vxSocket* s, uint8_t opcode, const void* payload, int32_t size,
                    bool withPacketHeader, bool queued = false) {
  if (size < 0) return -1;
  // A socket without an owning server is the connecting side, and the protocol has only that side
  // mask its frames.
  const bool client = s->owningServer == nullptr;
  const uint64_t length = uint64_t(size) + (withPacketHeader ? kPacketHeaderSize : 0);
  // The longest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask key.
  uint8_t head[14];
  int32_t h = 0;
  // 0x80 marks the frame as final; outgoing messages are never split.
  head[h++] = uint8_t(0x80 | opcode);
  const uint8_t maskBit = client ? 0x80 : 0;
  // The length takes the shortest of three forms. A client's 200-byte binary payload without
  // packet header gives 0x82, 0xFE, 0x00, 0xC8 and the 4 key bytes, 208 bytes in total.
  if (length <= 125) {
    head[h++] = uint8_t(maskBit | length);
  } else if (length < 65536) {
    head[h++] = uint8_t(maskBit | 126);
    head[h++] = uint8_t(length >> 8);
    head[h++] = uint8_t(length);
  } else {
    head[h++] = uint8_t(maskBit | 127);
    for (int i = 7; i >= 0; --i) head[h++] = uint8_t(length >> (8 * i));
  }
  uint8_t key[4] = {};
  if (client) {
    NetPlatform_MaskKey(key);
    memcpy(head + h, key, 4);
    h += 4;
  }
  const int64_t total = h + int64_t(length);
  // The buffer only grows and is reused by later frames. `payload` must not point into it: the
  // reallocation may move it, and the frame header is written before the payload is copied.
  if (s->sendSize < total) {
    s->sendBuffer = static_cast<uint8_t*>(KV_REALLOC(s->sendBuffer, size_t(total)));
    s->sendSize = int32_t(total);
  }
  uint8_t* out = s->sendBuffer;
  memcpy(out, head, size_t(h));
  uint8_t* body = out + h;
  if (withPacketHeader) {
    const PacketHeader header{kPacketMagic, kPacketHeaderSize, uint32_t(size)};
    memcpy(body, &header, sizeof(header));
  }
  if (size > 0) memcpy(body + (withPacketHeader ? kPacketHeaderSize : 0), payload, size_t(size));
  // The mask covers the packet header too, because that is part of the WebSocket payload. It is
  // applied to the copy, so the caller's bytes stay as they were.
  if (client)
    for (uint64_t i = 0; i < length; ++i) body[i] ^= key[i & 3];
  return queued ? Socket_Queue(s, out, int32_t(total)) : Socket_Send(s, out, int32_t(total));
}

}  // namespace

void WebSocket_AcceptFor(const char* key, char out[32]) {
  SHA1Context sha;
  SHA1_Reset(&sha);
  SHA1_Input(&sha, reinterpret_cast<const uint8_t*>(key), uint32_t(strlen(key)));
  // The protocol defines the answer as the SHA-1 of the key text, still in Base64, followed
  // directly by this fixed text.
  SHA1_Input(&sha, reinterpret_cast<const uint8_t*>(kWebSocketGuid),
             uint32_t(strlen(kWebSocketGuid)));
  SHA1_Result(&sha);
  uint8_t digest[20];
  // Writes the hash words out high byte first whatever the machine's byte order: 0x01020304
  // becomes 01 02 03 04.
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = uint8_t(sha.hash[i] >> (24 - 8 * b));
  Base64_Encode(digest, 20, out);
}

int32_t Socket_SendWebSocketRequest(vxSocket* s, const char* host, int32_t port) {
  uint8_t nonce[16];
  NetPlatform_Random(nonce, sizeof(nonce));
  // The 16 random bytes become 24 characters, kept on the socket because
  // Socket_ReadWebSocketResponse derives the expected answer from them.
  Base64_Encode(nonce, sizeof(nonce), s->webSocketKey);
  char request[512];
  const int n = snprintf(request, sizeof(request),
                         "GET / HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: "
                         "Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n",
                         host ? host : "", port, s->webSocketKey);
  // snprintf returns the length it wanted to write, so a long host that would cut the request
  // short is refused and nothing is sent.
  if (n < 0 || n >= int(sizeof(request))) return -1;
  return Socket_Send(s, request, n);
}

int32_t Socket_ReadWebSocketResponse(vxSocket* s, int32_t timeoutMs, int32_t handshakeKind) {
  // The response, read until its blank line or the time is up.
  const int32_t savedStep = s->handshakeStep;
  // Holds only for the reads of this loop; the caller's step is put back before the response is
  // judged, so each return path leaves it unchanged.
  s->handshakeStep = 4;
  std::vector<uint8_t> response;
  const int64_t started = Timing_Time();
  int64_t blank = -1;
  for (;;) {
    // The clock counts microseconds. With a timeout of 5000 and 1200000 elapsed, 3800 milliseconds
    // remain for the next read.
    const int64_t left = int64_t(timeoutMs) - (Timing_Time() - started) / 1000;
    uint8_t* data = nullptr;
    const int32_t n = Socket_ReadSync(s, int32_t(std::max<int64_t>(left, 0)), 65536, &data);
    if (n > 0) response.insert(response.end(), data, data + n);
    // The search covers everything collected so far, since the blank line may be split between two
    // reads.
    blank = WsFindBlankLine(response.data(), int64_t(response.size()));
    // Ends on the blank line, on a read that brought nothing, on the time running out, or when
    // more than 65536 bytes have come in.
    if (blank >= 0 || n <= 0 || left <= 0 || response.size() > 65536) break;
  }
  s->handshakeStep = savedStep;

  if (response.size() < 12 || memcmp(response.data(), "HTTP/1.1 101", 12) != 0) {
    Socket_Close(s);
    return 0;
  }
  // The server must prove it read our key.
  char expected[32];
  WebSocket_AcceptFor(s->webSocketKey, expected);
  bool accepted = false;
  const int64_t headEnd = blank >= 0 ? blank : int64_t(response.size());
  WsEachHeader(response.data(), headEnd,
               [&](const char* name, size_t nameLength, const char* value, size_t valueLength) {
                 // The header name is matched without regard to case, but the value is Base64 and
                 // must match exactly. If the header is repeated, the last one decides.
                 if (WsEqualNoCase(name, nameLength, "Sec-WebSocket-Accept"))
                   accepted =
                       valueLength == strlen(expected) && memcmp(value, expected, valueLength) == 0;
               });
  if (!accepted) {
    DebugConsole->Output("Socket(%d): WebSocket handshake failed (%s).\n", s->id,
                         "'Sec-WebSocket-Accept' is missing or wrong");
    Socket_Close(s);
    return 0;
  }
  if (blank < 0 || blank >= int64_t(response.size())) return 1;

  // The range points into `response`, so messages cut from it are valid only until this function
  // returns.
  uint8_t* start = response.data() + blank;
  uint8_t* end = response.data() + response.size();
  uint8_t* message = nullptr;
  int32_t length = 0;
  if (handshakeKind == 0) {
    // The handle is tested before every message, so delivery stops once the socket has been
    // closed. One message may hold several packets, which the inner loop takes apart.
    while (s->handle != kNetNoHandle &&
           Socket_NextWebSocketMessage(s, &start, &end, &message, &length)) {
      uint8_t* ps = message;
      uint8_t* pe = message + length;
      uint8_t* packet = nullptr;
      int32_t packetLength = 0;
      while (Socket_NextPacket(s, &ps, &pe, &packet, &packetLength))
        Socket_DeliverPacket(s, packetLength, packet);
    }
    return 1;
  }
  // For the other handshake kinds the first message is the server's greeting. When it has not
  // fully arrived the upgrade still counts, and the result is 1.
  if (!Socket_NextWebSocketMessage(s, &start, &end, &message, &length)) return 1;
  return ProcessKVSHandshakeData1(s, timeoutMs, message, length) ? 2 : 1;
}

int32_t Socket_SendWebSocketFrame(vxSocket* s, const void* payload, int32_t size,
                                  bool withPacketHeader) {
  if (g_NetworkDebug) {
    DebugConsole->Output("WRI : ");
    Net_HexDump(DebugConsole, static_cast<const uint8_t*>(payload), size);
  }
  // Opcode 2 is a binary frame. The debug dump above shows the bare payload, before the packet
  // header and the mask are added.
  return WsSendFrame(s, 2, payload, size, withPacketHeader);
}

bool Socket_NextWebSocketMessage(vxSocket* s, uint8_t** start, uint8_t** end, uint8_t** message,
                                 int32_t* length) {
  // Sockets of other kinds, and a client whose upgrade request is still being collected, have no
  // frames: the whole range is handed over as one message.
  if (s->kind != 6 || s->clientState == kClientAwaitingUpgrade) {
    if (*start >= *end) return false;
    *message = *start;
    *length = int32_t(*end - *start);
    *start = *end;
    return true;
  }
  // Puts the bytes kept from an earlier call in front of the new ones, so a frame cut by a read
  // boundary is parsed from its first byte.
  Net_JoinPending(s->framePending, start, end);
  NetContinuation& c = s->continuation;
  while (*start < *end) {
    uint8_t* f = *start;
    const int64_t have = *end - f;
    const uint8_t opcode = f[0] & 0x0F;
    const bool final = (f[0] & 0x80) != 0;
    // Known are continuation, text and binary (0 to 2) and close, ping and pong (8 to 10). Without
    // a known opcode the rest of the range is dropped together with the kept bytes.
    if (!(opcode <= 2 || (opcode >= 8 && opcode <= 10))) {
      DebugConsole->Output(
          "Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", s->id, opcode,
          f[0], int(have));
      s->framePending.pending = 0;
      *start = *end;
      return false;
    }
    // Header, extended length and key, then the payload: keep the frame until it is whole.
    int64_t pos = 2;
    uint64_t payloadLength = 0;
    bool masked = false;
    // Turns false as soon as the bytes at hand do not cover the length field; payloadLength is
    // then not the real length, and the frame is kept for later.
    bool whole = have >= 2;
    if (whole) {
      masked = (f[1] & 0x80) != 0;
      payloadLength = f[1] & 0x7F;
      if (payloadLength == 126) {
        whole = have >= 4;
        if (whole) payloadLength = uint64_t(f[2]) << 8 | f[3];
        pos = 4;
      } else if (payloadLength == 127) {
        whole = have >= 10;
        if (whole) {
          payloadLength = 0;
          // The eight length bytes come high byte first.
          for (int i = 2; i < 10; ++i) payloadLength = payloadLength << 8 | f[i];
        }
        pos = 10;
      }
    }
    // Judged on the announced length, before any payload is waited for or stored. The sum in the
    // completeness test below is thus formed only with lengths inside the limit.
    if (whole && payloadLength > kNetPacketLimit) {
      Socket_RefusePacket(s, payloadLength);
      *start = *end;
      return false;
    }
    // Noted before `pos` moves past the key. It may point beyond the received bytes, so it is read
    // only after the completeness test.
    const uint8_t* key = f + pos;
    if (masked) pos += 4;
    // With 100 bytes at hand of a masked frame of 200, the need is 4 + 4 + 200 = 208, so the frame
    // is kept from its first byte.
    if (!whole || uint64_t(have) < uint64_t(pos) + payloadLength) {
      Net_KeepPending(s->framePending, f, *end);
      *start = *end;
      return false;
    }
    uint8_t* payload = f + pos;
    // Unmasks in place, and only once the frame is whole: a kept frame is parsed again from the
    // start and would otherwise be XORed twice.
    if (masked) {
      const uint8_t k[4] = {key[0], key[1], key[2], key[3]};
      for (uint64_t i = 0; i < payloadLength; ++i) payload[i] ^= k[i & 3];
    }
    *start = payload + payloadLength;
    const int32_t size = int32_t(payloadLength);
    switch (opcode) {
      case 0:
      case 1:
      case 2: {
        // A message in a single frame is returned where it lies, without a copy. It also discards
        // a fragmented message that was never finished.
        if (final && opcode != 0) {
          c.length = 0;
          *message = payload;
          *length = size;
          return true;
        }
        // A text or binary opcode starts a new message and a continuation adds to it. Fragments of
        // 10, 20 and 5 bytes bring the length to 10, 30 and 35, and the last, marked final,
        // returns all 35.
        if (opcode != 0) c.length = 0;
        const int64_t joined = int64_t(c.length) + size;
        // Fragments that each pass the frame limit can still exceed it together, so the sum is
        // tested before the buffer grows.
        if (uint64_t(joined) > kNetPacketLimit) {
          Socket_RefusePacket(s, uint64_t(joined));
          *start = *end;
          return false;
        }
        // Geometric growth: a message of many small frames is copied a few times only.
        if (c.capacity < joined) {
          // A capacity of 1000 that needs 1001 grows to 2000, and one that needs 5000 grows to
          // 5000. The cap cannot fall below `joined`, which has already passed the limit.
          const int64_t grown = std::min<int64_t>(
              std::max<int64_t>(joined, int64_t(c.capacity) * 2), int64_t(kNetPacketLimit));
          c.data = static_cast<uint8_t*>(KV_REALLOC(c.data, size_t(grown)));
          c.capacity = int32_t(grown);
        }
        if (size > 0) memcpy(c.data + c.length, payload, size_t(size));
        c.length = int32_t(joined);
        if (final) {
          *message = c.data;
          *length = c.length;
          // Only the count is reset. The bytes stay in place for the caller until the next
          // fragmented message overwrites them.
          c.length = 0;
          return true;
        }
        break;
      }
      case 8: {
        // The code is two bytes, high byte first: 03 E8 is 1000. A close frame may also come
        // without one.
        if (size >= 2)
          DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", s->id,
                               int(payload[0]) << 8 | payload[1]);
        else
          DebugConsole->Output("Socket(%d): Connection closed, no error.\n", s->id);
        // The closing handshake: the close is answered with its code, then this side
        // closes (its owner does, on its next poll).
        const uint8_t code[2] = {size >= 2 ? payload[0] : uint8_t(0),
                                 size >= 2 ? payload[1] : uint8_t(0)};
        // Sent directly rather than queued, and before Socket_GiveUp. Frames behind the close are
        // then dropped unread.
        WsSendFrame(s, 8, code, size >= 2 ? 2 : 0, false);
        Socket_GiveUp(s, kSocketClosing);
        *start = *end;
        return false;
      }
      case 9:
        // The pongs of one pass go out together from the send queue. Control frames are
        // held to the pump's budget by their bytes and its time, not counted as messages.
        WsSendFrame(s, 10, payload, size, false, true);
        break;
      default:
        break;  // pong
    }
  }
  // The bytes are used up without completing a message; control frames may have been handled on
  // the way.
  return false;
}

const char* WebSocket_ParseUpgradeRequest(const uint8_t* request, int32_t length, char* key,
                                          int32_t keySize) {
  // The length test guards the comparison and must stay in front of it.
  if (length < 4 || memcmp(request, "GET", 3) != 0) return "first packet isn't a HTTP request";
  const char* reason = nullptr;
  bool haveUpgrade = false, haveConnection = false, haveKey = false;
  WsEachHeader(request, length,
               [&](const char* name, size_t nameLength, const char* value, size_t valueLength) {
                 // The walk cannot be stopped from inside, so later lines are ignored once a
                 // reason is set and the first refusal is the one reported.
                 if (reason) return;
                 if (WsEqualNoCase(name, nameLength, "Upgrade")) {
                   haveUpgrade = true;
                   if (!WsStartsNoCase(value, valueLength, "websocket"))
                     reason = "'Upgrade' is not 'websocket'";
                 } else if (WsEqualNoCase(name, nameLength, "Connection")) {
                   haveConnection = true;
                   // The value can be a list, such as "keep-alive, Upgrade", so the word is looked
                   // for anywhere in it.
                   if (!WsContainsNoCase(value, valueLength, "Upgrade"))
                     reason = "'Connection' does not contain 'Upgrade'";
                 } else if (WsEqualNoCase(name, nameLength, "Sec-WebSocket-Key")) {
                   haveKey = true;
                   // A key that is too long is clipped to leave room for the terminating zero. The
                   // content of `key` counts only when the function returns null.
                   const size_t n =
                       std::min<size_t>(valueLength, size_t(keySize > 0 ? keySize - 1 : 0));
                   if (keySize > 0) {
                     memcpy(key, value, n);
                     key[n] = 0;
                   }
                 }
               });
  if (reason) return reason;
  if (!haveKey) return "'Sec-WebSocket-Key' was not sent";
  if (!haveConnection) return "'Connection' was not sent";
  if (!haveUpgrade) return "'Upgrade' was not sent";
  return nullptr;
}

namespace {

WebSocketUpgrade WsUpgradeFailed(vxSocket* client, const char* reason, const uint8_t* bytes,
                                 int32_t length, bool dump) {
  DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
  if (dump) {
    std::string text = "Request data:";
    char one[8];
    for (int32_t i = 0; i < length; ++i) {
      const uint8_t c = bytes[i];
      // Bytes from 0x20 to 0x7F appear as characters and others as two hex digits: "G" gives " G"
      // and a carriage return gives " 0d".
      snprintf(one, sizeof(one), c >= 0x20 && c <= 0x7F ? " %c" : " %02x", c);
      text += one;
    }
    DebugConsole->Output("%s\n", text.c_str());
  }
  // Forgets the collected request, so that nothing of it is joined to later bytes.
  client->framePending.pending = 0;
  return kWebSocketUpgradeFailed;
}

}  // namespace

WebSocketUpgrade Server_UpgradeWebSocket(vxSocket* client, bool rawServer, const uint8_t* bytes,
                                         int32_t length) {
  // The request may come in several reads: collect it until its blank line.
  uint8_t* start = const_cast<uint8_t*>(bytes);
  uint8_t* end = start + length;
  NetPending& collected = client->framePending;
  Net_JoinPending(collected, &start, &end);
  const int64_t have = end - start;
  // Fewer than four bytes are acceptable while they match the start of "GET ": "GE" waits for
  // more, "PO" is refused at once. No bytes at all also count as a match.
  const bool shortStart = have < 4 && memcmp(start, "GET ", size_t(have)) == 0;
  if (!shortStart && (have < 4 || memcmp(start, "GET", 3) != 0))
    return WsUpgradeFailed(client, "first packet isn't a HTTP request", start, int32_t(have), true);
  const int64_t blank = WsFindBlankLine(start, have);
  // The limit applies to the request, not to what follows it. A request of 300 bytes with 9000 at
  // hand goes ahead; 9000 bytes without a blank line fail, and 500 without one wait.
  if (blank < 0 || blank > kWebSocketRequestLimit) {
    if (have > kWebSocketRequestLimit)
      return WsUpgradeFailed(client, "request too long", start, int32_t(have), false);
    Net_KeepPending(collected, start, end);
    return kWebSocketUpgradePending;
  }
  char key[128];
  if (const char* reason = WebSocket_ParseUpgradeRequest(start, int32_t(blank), key, sizeof(key)))
    return WsUpgradeFailed(client, reason, start, int32_t(have), false);

  char accept[32];
  WebSocket_AcceptFor(key, accept);
  char response[256];
  const int n = snprintf(response, sizeof(response),
                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                         "Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n",
                         accept);
  // Bytes after the request are the client's first frames.
  if (blank < have)
    Net_KeepPending(collected, start + blank, end);
  else
    collected.pending = 0;
  // The response has to leave before the greeting, because the client reads frames only after it.
  Socket_Send(client, response, n);
  DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n",
                       client->id);
  if (!rawServer) {
    // Leaving the awaiting-upgrade state is what makes Socket_NextWebSocketMessage parse frames,
    // beginning with those kept above. It is set before the greeting goes out.
    client->clientState = kClientAwaitingLogin;
    Handshake_SendGreeting(client);
  } else {
    client->clientState = kClientConnected;
  }
  return kWebSocketUpgraded;
}

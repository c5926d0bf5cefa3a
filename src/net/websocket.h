// WebSocket over a stream socket: the upgrade request and response on both sides, and
// binary frames as sent and as parsed into messages.
#pragma once
#include <cstdint>

struct vxSocket;

// The longest upgrade request a server waits for before it gives up on it.
constexpr int32_t kWebSocketRequestLimit = 8192;

// Sends the client's upgrade request (with a fresh random key); the send result.
int32_t Socket_SendWebSocketRequest(vxSocket* socket, const char* host, int32_t port);
// Reads and checks the upgrade response: 0 failed (handle closed), 1 upgraded, 2
// upgraded and the greeting that followed in the same read answered.
int32_t Socket_ReadWebSocketResponse(vxSocket* socket, int32_t timeoutMs, int32_t handshakeKind);
// One final binary frame, masked on the client side; bytes sent (frame header included)
// or -1.
int32_t Socket_SendWebSocketFrame(vxSocket* socket, const void* payload, int32_t size,
                                  bool withPacketHeader);
// Takes the next complete message out of received bytes (the range may move into the
// socket's frame reassembly buffer); answers pings on the way.
bool Socket_NextWebSocketMessage(vxSocket* socket, uint8_t** start, uint8_t** end,
                                 uint8_t** message, int32_t* length);

// The Sec-WebSocket-Accept value of a key: 28 characters and a zero in `out`.
void WebSocket_AcceptFor(const char* key, char out[32]);
// Checks a complete upgrade request (up to its blank line): null with the key copied into
// `key` (at most keySize - 1 characters), or the reason it is refused.
const char* WebSocket_ParseUpgradeRequest(const uint8_t* request, int32_t length, char* key,
                                          int32_t keySize);

enum WebSocketUpgrade : int32_t {
  kWebSocketUpgradeFailed = 0,   // logged; the server drops and frees the client
  kWebSocketUpgradePending = 1,  // the request's blank line has not arrived yet
  kWebSocketUpgraded = 2,        // answered; a raw server posts the connect event
};
// A server's handling of the bytes a client awaiting the upgrade sent: collects the
// request until its blank line, answers it, and then greets the client (not raw: state 1)
// or marks it connected (raw: state 2).
WebSocketUpgrade Server_UpgradeWebSocket(vxSocket* client, bool rawServer, const uint8_t* bytes,
                                         int32_t length);

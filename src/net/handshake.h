// The connection handshake of a client: connecting with greeting, reply and answer in
// the synchronous form and as a state machine advanced once a frame.
#pragma once
#include <cstdint>

struct vxSocket;

enum : int32_t {
  KVS_HANDSHAKE_FAILED = 0,
  KVS_HANDSHAKE_PENDING = 1,
  KVS_HANDSHAKE_COMPLETE = 2,
};

// Connects and runs the handshake (kind 1: greeting and login; 0: WebSocket upgrade
// alone); 0 on success or a started asynchronous connect, negative on failure.
int32_t ConnectWrap(vxSocket* socket, const char* host, int32_t port, int32_t handshakeKind);
// Checks a greeting (read now when `bytes` is null) and sends the reply.
bool ProcessKVSHandshakeData1(vxSocket* socket, int32_t timeoutMs, const uint8_t* bytes,
                              int32_t count);
// Reads and checks the server's answer.
bool ProcessKVSHandshakeData2(vxSocket* socket, int32_t timeoutMs);
// One step of the asynchronous handshake: KVS_HANDSHAKE_FAILED (handle closed),
// _PENDING or _COMPLETE.
int32_t ProcessKVSHandshake(vxSocket* socket);
// Once a frame: completes an asynchronous connect and advances its handshake, posting the
// connect result.
void Socket_PollConnect(vxSocket* socket);
// Sends the greeting to a client (as a frame on a WebSocket connection); true when all
// of it went.
bool Handshake_SendGreeting(vxSocket* socket);

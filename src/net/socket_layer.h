// The operating-system layer of the sockets: handles, binding, connecting, sending,
// receiving, name resolution and the error lines, IPv4 only.
#pragma once
#include <cstdint>

#include "platform/net/net_platform.h"

struct vxSocket;

// Settings of the network, set by network_set_config.
extern int32_t g_network_connect_timeout;  // milliseconds, 50000
extern bool g_network_async_connect;
// The result of the last connect or name resolution.
extern int32_t g_network_last_connect_result;

// Nothing to start on this system; always 0.
int32_t Socket_InitWinsock();
// The main handle: UDP for kind 1, TCP for the rest.
NetHandle Socket_CreateHandle(vxSocket* socket);
// Prepares the main handle of a server (kinds 0, 1 and 6 only).
int32_t Socket_OpenServerSocket(vxSocket* socket);
// Binds, retrying once with address reuse; 0 or the failing result.
int32_t Socket_Bind(vxSocket* socket, const void* address, int32_t length);
// Binds to any local address on the port.
int32_t Socket_BindAny(vxSocket* socket, int32_t port);
int32_t Socket_Listen(vxSocket* socket, int32_t backlog);
NetHandle Socket_Accept(vxSocket* socket);
// A TCP connection; 0 on success or a started asynchronous connect, negative on failure.
int32_t Socket_ConnectRaw(vxSocket* socket, const char* host, int32_t port);
// Closes the main handle; what waited to be sent is dropped and the socket is open to a
// new connection.
void Socket_Close(vxSocket* socket);
// Sends without waiting: on a stream, what the connection will not take now waits in the
// socket's send queue behind what waits already, and the whole length is answered. -1
// when the socket has no handle, has been given up or the send fails, and when the queue
// would grow past the limit (the connection is then given up).
int32_t Socket_Send(vxSocket* socket, const void* data, int32_t length);
// Appends to the send queue without sending now (the pump's next flush sends it), under
// the same limits as Socket_Send.
int32_t Socket_Queue(vxSocket* socket, const void* data, int32_t length);
// Socket_Send of the head followed by the body, gathered in one system call.
int32_t Socket_SendParts(vxSocket* socket, const void* head, int32_t headLength, const void* body,
                         int32_t bodyLength);
// Sends what waits in the send queue, as much as the connection takes now; a connection
// that fails drops it.
void Socket_FlushSends(vxSocket* socket);
// Drops what waits in the send queue and frees its block.
void Socket_DropSends(vxSocket* socket);
int32_t Socket_Recv(vxSocket* socket, void* destination, int32_t length, int32_t extraFlags);
// The sender's dotted address goes into `ipOut` (16 bytes at least), its port into *port.
int32_t Socket_RecvFrom(vxSocket* socket, void* destination, int32_t length, int32_t extraFlags,
                        char* ipOut, int32_t* port);
// 0 all sent, -3 fewer bytes sent, -2 send failed, -1 host not resolved.
int32_t Socket_SendTo(vxSocket* socket, const char* host, int32_t port, const void* data,
                      int32_t length);
int32_t Socket_SendBroadcast(vxSocket* socket, int32_t port, const void* data, int32_t length);
int32_t Socket_SetTimeouts(vxSocket* socket, int32_t readMs, int32_t writeMs);
int32_t Socket_SetLingerZero(vxSocket* socket);
int32_t Socket_BytesAvailable(vxSocket* socket);
// Lets the kernel hold at least `bytes` received for the connection (within the system's
// limit); a larger buffer is kept.
void Socket_WidenReceive(vxSocket* socket, int32_t bytes);
// A new 16-byte IPv4 address record (memory manager, freed by the caller), or null.
void* Socket_ResolveAddress(const char* host);
// The dotted address in a new 16-byte block, or null.
char* Socket_ResolveToText(const char* host);
// Logs the text of the calling thread's last socket error.
void Socket_LogError();
// The text of an error code; null for codes without one.
const char* Socket_ErrorText(int32_t code);

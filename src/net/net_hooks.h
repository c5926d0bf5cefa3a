// Hooks through which the socket object reaches the socket table, servers and network events.
#pragma once
#include <cstdint>

struct vxSocket;

// Filled by the socket table and servers of this module (its registration file) once they
// exist; until then a delivered packet's buffer is freed, servers are not polled and
// connect results go nowhere. Tests fill them with recorders.
struct NetSocketHooks {
  // Posts the data event of a received packet: the receiving socket (its id, address
  // text and port), the new script buffer and its size. Answers true when the event took
  // the buffer; otherwise the caller frees it.
  bool (*PostData)(vxSocket* socket, int32_t buffer, int32_t size) = nullptr;
  // Lets every server process its sockets once, while a synchronous read waits.
  void (*ProcessServers)() = nullptr;
  // Posts the outcome of an asynchronous connect and its handshake.
  void (*PostConnectResult)(vxSocket* socket, bool succeeded) = nullptr;
};

extern NetSocketHooks g_NetSocketHooks;

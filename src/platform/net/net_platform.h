// The POSIX socket calls the network layer stands on: handles, modes, waits and error codes.
#pragma once
#include <cstdint>

// A socket handle of the operating system; kNetNoHandle when there is none.
using NetHandle = int;
constexpr NetHandle kNetNoHandle = -1;

// Error codes in the numbering the network layer's messages use (interrupted 10004 ...
// refused 10061); an error without such a number keeps its system number.
enum : int32_t {
  kNetErrInterrupted = 10004,
  kNetErrBadHandle = 10009,
  kNetErrAccess = 10013,
  kNetErrFault = 10014,
  kNetErrInvalid = 10022,
  kNetErrTooManyFiles = 10024,
  kNetErrWouldBlock = 10035,
  kNetErrInProgress = 10036,
  kNetErrAlready = 10037,
  kNetErrNotSocket = 10038,
  kNetErrNoDestination = 10039,
  kNetErrTooLong = 10040,
  kNetErrWrongType = 10041,
  kNetErrNoOption = 10042,
  kNetErrNoProtocol = 10043,
  kNetErrNotSupported = 10045,
  kNetErrAddressInUse = 10048,
  kNetErrTimedOut = 10060,
  kNetErrRefused = 10061,
};

// A new close-on-exec handle: stream (TCP) or datagram (UDP) over IPv4.
NetHandle NetPlatform_Open(bool datagram);
// Closes a handle; a handle of kNetNoHandle is left alone.
void NetPlatform_Close(NetHandle handle);
// How many handles NetPlatform_Close has closed: a change tells that a descriptor has
// been freed.
int64_t NetPlatform_ClosedCount();
// The calling thread's last socket error, in the numbering above.
int32_t NetPlatform_LastError();
// The error number of a system error (errno) in the numbering above.
int32_t NetPlatform_ErrorCode(int systemError);
// 0 or -1 (the error is then the last error).
int32_t NetPlatform_SetNonBlocking(NetHandle handle, bool nonBlocking);
int32_t NetPlatform_SetIntOption(NetHandle handle, int level, int option, int value);
// Reads an integer option; -1 on failure.
int32_t NetPlatform_GetIntOption(NetHandle handle, int level, int option, int* value);
// Linger on or off with the given seconds.
int32_t NetPlatform_SetLinger(NetHandle handle, bool on, int seconds);
// Receive (receive true) or send timeout in milliseconds; 0 means none.
int32_t NetPlatform_SetTimeout(NetHandle handle, bool receive, int milliseconds);
// Waits up to the milliseconds (0: not at all) for the handle to become readable and/or
// writable as asked; 1 ready, 0 not ready, -1 error. A wait cut short by a signal goes on
// for the time that is left.
int32_t NetPlatform_Wait(NetHandle handle, bool readable, bool writable, int milliseconds);
// The bytes that can be read now; 0 when the query fails.
int32_t NetPlatform_BytesAvailable(NetHandle handle);
// Fills the buffer with random bytes from the system's generator (never the clock); false
// when the system gave fewer than asked.
bool NetPlatform_Random(void* buffer, int32_t length);
// Four bytes for a WebSocket frame's masking key: a ChaCha20 key stream keyed once from
// the system's generator, so that the network cannot predict a key and no key costs a
// system call. Main thread (the threads that hold the socket lock) only.
void NetPlatform_MaskKey(uint8_t key[4]);
// The stream's block function: the 64 bytes of one ChaCha20 block of the 16-word input
// (constants, key, counter, nonce), little-endian words.
void NetPlatform_ChaCha20Block(const uint32_t input[16], uint8_t out[64]);

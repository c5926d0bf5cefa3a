// The POSIX socket calls the network layer stands on, with errno turned into its error numbers.
#include "platform/net/net_platform.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Opens, sets up, waits on and closes IPv4 sockets, and makes the masking keys of WebSocket
// frames. Most calls hand back only -1 on failure and leave the reason in errno, so a caller has
// to ask NetPlatform_LastError before another system call overwrites it. Random bytes go from
// NetPlatform_Random into the key stream's state once; after that NetPlatform_MaskKey cuts its
// keys from ChaCha20 blocks. The count of closed handles and the key stream belong to the whole
// process and have no lock of their own.
NetHandle NetPlatform_Open(bool datagram) {
  return socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC,
                datagram ? IPPROTO_UDP : IPPROTO_TCP);
}

namespace {
int64_t g_netPlatformClosed = 0;
}

void NetPlatform_Close(NetHandle handle) {
  if (handle == kNetNoHandle) return;
  close(handle);
  ++g_netPlatformClosed;
}

int64_t NetPlatform_ClosedCount() {
  return g_netPlatformClosed;
}

int32_t NetPlatform_ErrorCode(int systemError) {
  switch (systemError) {
    case EINTR:
      return kNetErrInterrupted;
    case EBADF:
      return kNetErrBadHandle;
    case EACCES:
      return kNetErrAccess;
    case EFAULT:
      return kNetErrFault;
    case EINVAL:
      return kNetErrInvalid;
    case EMFILE:
      return kNetErrTooManyFiles;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so this case serves both; a second label
    // would not compile.
    case EAGAIN:
      return kNetErrWouldBlock;
    case EINPROGRESS:
      return kNetErrInProgress;
    case EALREADY:
      return kNetErrAlready;
    case ENOTSOCK:
      return kNetErrNotSocket;
    case EDESTADDRREQ:
      return kNetErrNoDestination;
    case EMSGSIZE:
      return kNetErrTooLong;
    case EPROTOTYPE:
      return kNetErrWrongType;
    case ENOPROTOOPT:
      return kNetErrNoOption;
    case EPROTONOSUPPORT:
      return kNetErrNoProtocol;
    case EOPNOTSUPP:
      return kNetErrNotSupported;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return kNetErrAddressInUse;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ETIMEDOUT:
      return kNetErrTimedOut;
    case ECONNREFUSED:
      return kNetErrRefused;
    case EHOSTUNREACH:
      return 10065;
    default:
      return systemError;
  }
}

int32_t NetPlatform_LastError() {
  return NetPlatform_ErrorCode(errno);
}

int32_t NetPlatform_SetNonBlocking(NetHandle handle, bool nonBlocking) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
  // O_NONBLOCK is changed.
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return -1;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(handle, F_SETFL, wanted) < 0 ? -1 : 0;
}

int32_t NetPlatform_SetIntOption(NetHandle handle, int level, int option, int value) {
  return setsockopt(handle, level, option, &value, sizeof(value)) < 0 ? -1 : 0;
}

int32_t NetPlatform_GetIntOption(NetHandle handle, int level, int option, int* value) {
  socklen_t length = sizeof(*value);
  return getsockopt(handle, level, option, value, &length) < 0 ? -1 : 0;
}

int32_t NetPlatform_SetLinger(NetHandle handle, bool on, int seconds) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  return setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) < 0 ? -1 : 0;
}

int32_t NetPlatform_SetTimeout(NetHandle handle, bool receive, int milliseconds) {
  timeval tv{};
  // 2500 ms becomes 2 s and 500000 us. Zero or a negative time leaves the timeval at zero, which
  // the socket takes as no timeout.
  if (milliseconds > 0) {
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
  }
  return setsockopt(handle, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof(tv)) < 0
             ? -1
             : 0;
}

int32_t NetPlatform_Wait(NetHandle handle, bool readable, bool writable, int milliseconds) {
  if (handle == kNetNoHandle) return -1;
  pollfd p{};
  p.fd = handle;
  p.events = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
  // poll waits for ever on a negative time, so a negative argument counts as zero here.
  int left = milliseconds > 0 ? milliseconds : 0;
  for (;;) {
    const int n = poll(&p, 1, left);
    // poll also reports errors and hang-ups that were not asked for, so 1 can mean a broken
    // connection; the next call on the socket tells.
    if (n > 0) return 1;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return 0;
    // The rest is cut to whole milliseconds: a 100 ms wait interrupted after 30.4 ms goes on for
    // 69. With less than one left, poll looks once more without waiting.
    left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
  }
}

int32_t NetPlatform_BytesAvailable(NetHandle handle) {
  if (handle == kNetNoHandle) return 0;
  int count = 0;
  // For a datagram socket Linux gives the size of the next datagram, not the sum of those waiting.
  if (ioctl(handle, FIONREAD, &count) < 0) return 0;
  return count;
}

bool NetPlatform_Random(void* buffer, int32_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t n = getrandom(out, size_t(length), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No generator (a very old kernel): fall back on the device.
      const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      while (length > 0) {
        const ssize_t r = read(fd, out, size_t(length));
        if (r <= 0) break;
        out += r;
        length -= int32_t(r);
      }
      close(fd);
      return length == 0;
    }
    // getrandom may deliver less than was asked, so the loop moves on by what came and asks for
    // the remainder.
    out += n;
    length -= int32_t(n);
  }
  return true;
}

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined. Rotating 0x80000001 left by 7
// gives 0x80 | 0x40 = 0xC0.
uint32_t NetPlatformRotate(uint32_t v, int n) {
  return v << n | v >> (32 - n);
}

// Each line works on the result of the one before, so their order is part of the cipher. The
// additions wrap modulo 2^32.
void NetPlatformQuarter(uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = NetPlatformRotate(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = NetPlatformRotate(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = NetPlatformRotate(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = NetPlatformRotate(x[b] ^ x[c], 7);
}

}  // namespace

void NetPlatform_ChaCha20Block(const uint32_t input[16], uint8_t out[64]) {
  uint32_t x[16];
  memcpy(x, input, sizeof(x));
  // Each pass is two rounds, four columns and then four diagonals of the 4x4 word matrix, which
  // makes 20 rounds in all.
  for (int round = 0; round < 10; ++round) {
    NetPlatformQuarter(x, 0, 4, 8, 12);
    NetPlatformQuarter(x, 1, 5, 9, 13);
    NetPlatformQuarter(x, 2, 6, 10, 14);
    NetPlatformQuarter(x, 3, 7, 11, 15);
    NetPlatformQuarter(x, 0, 5, 10, 15);
    NetPlatformQuarter(x, 1, 6, 11, 12);
    NetPlatformQuarter(x, 2, 7, 8, 13);
    NetPlatformQuarter(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) {
    // The rounds alone can be run backwards; adding the input makes the block one-way, so the key
    // cannot be worked out from it. Shifting the bytes out gives the same order on any host.
    const uint32_t v = x[i] + input[i];
    out[4 * i] = uint8_t(v);
    out[4 * i + 1] = uint8_t(v >> 8);
    out[4 * i + 2] = uint8_t(v >> 16);
    out[4 * i + 3] = uint8_t(v >> 24);
  }
}

namespace {

// The key stream: ChaCha20 blocks of a 256-bit key and nonce from the system, counted up.
struct NetPlatformMaskStream {
  // Words 0 to 3 hold the constants, 4 to 11 the key, 12 and 13 the counter, 14 and 15 the nonce.
  uint32_t state[16] = {};
  uint8_t block[64] = {};
  // 64 means the block is used up, so the first key asked for triggers a refill.
  int used = 64;
  bool keyed = false;

  void Refill() {
    if (!keyed) {
      state[0] = 0x61707865;
      state[1] = 0x3320646e;
      state[2] = 0x79622d32;
      state[3] = 0x6b206574;
      // These 48 bytes fill words 4 to 15. Word 12 is then set to zero, while word 13 starts from
      // its random value.
      NetPlatform_Random(state + 4, 12 * 4);
      state[12] = 0;
      keyed = true;
    }
    NetPlatform_ChaCha20Block(state, block);
    // A 64-bit block counter over words 12 and 13: it never comes round.
    if (++state[12] == 0) ++state[13];
    used = 0;
  }
};

}  // namespace

void NetPlatform_MaskKey(uint8_t key[4]) {
  static NetPlatformMaskStream stream;
  // A block yields 16 keys; the 17th request finds used at 64 and makes the next block, so no key
  // stream byte is given out twice.
  if (stream.used + 4 > int(sizeof(stream.block))) stream.Refill();
  memcpy(key, stream.block + stream.used, 4);
  stream.used += 4;
}

/* The plain C peer of the reliable-datagram exchange: the exchange the Python peer of
 * net_bench.cpp makes ("rely"), written with bare sockets. A checksummed datagram with its
 * id goes from one loopback socket to another, which answers with a checksummed
 * acknowledgement of that id; the sender keeps each datagram until it is acknowledged.
 * Arguments: payload bytes, exchanges. Times itself after a checked first exchange and
 * prints the nanoseconds an exchange; exits 1 when an exchange goes wrong. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

enum { kHead = 12, kMaxDatagram = 65536, kKept = 64 };

static uint32_t Checksum(const uint8_t* bytes, size_t length) {
  return (uint32_t)crc32(0L, bytes, (uInt)length) ^ 0xFFFFFFFFu;
}

static void Put32(uint8_t* at, uint32_t v) {
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
  at[2] = (uint8_t)(v >> 16);
  at[3] = (uint8_t)(v >> 24);
}

static uint32_t Get32(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

/* A datagram: checksum of the rest, kind and three zero bytes, id, body. */
static size_t Datagram(uint8_t* out, uint8_t kind, uint32_t id, const uint8_t* body, size_t n) {
  memset(out + 4, 0, 4);
  out[4] = kind;
  Put32(out + 8, id);
  memcpy(out + kHead, body, n);
  Put32(out, Checksum(out + 4, kHead - 4 + n));
  return kHead + n;
}

static int Valid(const uint8_t* d, ssize_t n, uint8_t kind) {
  return n >= kHead && Get32(d) == Checksum(d + 4, (size_t)n - 4) && d[4] == kind;
}

static int a, b;
static struct sockaddr_in toB;
static uint8_t* payload;
static size_t payloadSize;
static uint32_t nextId = 1;
/* The datagrams sent and not yet acknowledged, by id. */
static uint8_t* kept[kKept];
static uint8_t* seen;
static size_t seenSize;
static uint8_t out[kMaxDatagram], in[kMaxDatagram];

/* One exchange; the size of the body delivered, or -1. */
static ssize_t One(void) {
  const uint32_t id = nextId++;
  const size_t length = Datagram(out, 1, id, payload, payloadSize);
  free(kept[id % kKept]);
  kept[id % kKept] = malloc(length);
  if (!kept[id % kKept]) return -1;
  memcpy(kept[id % kKept], out, length);
  sendto(a, out, length, 0, (struct sockaddr*)&toB, sizeof toB);
  struct sockaddr_in sender;
  socklen_t senderLength = sizeof sender;
  ssize_t n = recvfrom(b, in, sizeof in, 0, (struct sockaddr*)&sender, &senderLength);
  if (!Valid(in, n, 1)) return -1;
  const uint32_t got = Get32(in + 8);
  if (got < seenSize) seen[got] = 1;
  const ssize_t delivered = n - kHead;
  if (delivered != (ssize_t)payloadSize || memcmp(in + kHead, payload, payloadSize) != 0) return -1;
  uint8_t ack[4];
  Put32(ack, got);
  const size_t ackLength = Datagram(out, 2, nextId++, ack, sizeof ack);
  sendto(b, out, ackLength, 0, (struct sockaddr*)&sender, senderLength);
  n = recvfrom(a, in, sizeof in, 0, NULL, NULL);
  if (!Valid(in, n, 2) || n < kHead + 4) return -1;
  const uint32_t acknowledged = Get32(in + kHead);
  free(kept[acknowledged % kKept]);
  kept[acknowledged % kKept] = NULL;
  return delivered;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  payloadSize = (size_t)atoi(argv[1]);
  const long count = atol(argv[2]);
  if (payloadSize > kMaxDatagram - kHead || count <= 0) return 2;
  payload = malloc(payloadSize + 1);
  seenSize = (size_t)count * 2 + 8;
  seen = calloc(seenSize, 1);
  if (!payload || !seen) return 1;
  memset(payload, 'p', payloadSize);
  a = socket(AF_INET, SOCK_DGRAM, 0);
  b = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (a < 0 || b < 0 || bind(a, (struct sockaddr*)&any, sizeof any) != 0 ||
      bind(b, (struct sockaddr*)&any, sizeof any) != 0)
    return 1;
  socklen_t length = sizeof toB;
  getsockname(b, (struct sockaddr*)&toB, &length);
  if (One() != (ssize_t)payloadSize) return 1;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (long i = 0; i < count; ++i)
    if (One() < 0) return 1;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  const double ns = (double)(t1.tv_sec - t0.tv_sec) * 1e9 + (double)(t1.tv_nsec - t0.tv_nsec);
  printf("%.1f\n", ns / (double)count);
  close(a);
  close(b);
  return 0;
}

// SHA-1 digests.
#include "core/sha1.h"

#include <cstring>

namespace {

inline uint32_t Sha1Rotl(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

void ProcessBlock(SHA1Context* ctx) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = ctx->block + t * 4;
    w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Sha1Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3], e = ctx->hash[4];
  // The four rounds of twenty steps, each with its own function and constant.
  auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
    const uint32_t temp = Sha1Rotl(a, 5) + f + e + word + k;
    e = d;
    d = c;
    c = Sha1Rotl(b, 30);
    b = a;
    a = temp;
  };
  for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999u, w[t]);
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1u, w[t]);
  for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[t]);
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6u, w[t]);
  ctx->hash[0] += a;
  ctx->hash[1] += b;
  ctx->hash[2] += c;
  ctx->hash[3] += d;
  ctx->hash[4] += e;
  ctx->blockIndex = 0;
}

// Appends 0x80, zeros up to 56 bytes modulo 64 and the bit length, high word first.
void Pad(SHA1Context* ctx) {
  ctx->block[ctx->blockIndex++] = 0x80;
  if (ctx->blockIndex > 56) {
    memset(ctx->block + ctx->blockIndex, 0, size_t(64 - ctx->blockIndex));
    ProcessBlock(ctx);
  }
  memset(ctx->block + ctx->blockIndex, 0, size_t(56 - ctx->blockIndex));
  const uint32_t words[2] = {ctx->lengthHigh, ctx->lengthLow};
  for (int i = 0; i < 8; ++i) ctx->block[56 + i] = uint8_t(words[i / 4] >> (24 - 8 * (i % 4)));
  ProcessBlock(ctx);
}

}  // namespace

void SHA1_Reset(SHA1Context* ctx) {
  ctx->lengthLow = 0;
  ctx->lengthHigh = 0;
  ctx->blockIndex = 0;
  ctx->computed = 0;
  ctx->corrupted = 0;
  ctx->hash[0] = 0x67452301u;
  ctx->hash[1] = 0xEFCDAB89u;
  ctx->hash[2] = 0x98BADCFEu;
  ctx->hash[3] = 0x10325476u;
  ctx->hash[4] = 0xC3D2E1F0u;
}

void SHA1_Input(SHA1Context* ctx, const uint8_t* data, uint32_t length) {
  if (length == 0 || data == nullptr) return;
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = 1;
    return;
  }
  // The message length in bits, 64 bits in two words: past 2^64 bits the digest is
  // corrupted.
  const uint64_t bits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
  const uint64_t added = uint64_t(length) * 8;
  if (bits + added < bits) {
    ctx->corrupted = 1;
    return;
  }
  ctx->lengthLow = uint32_t(bits + added);
  ctx->lengthHigh = uint32_t((bits + added) >> 32);
  // Whole pieces of a block at a time.
  while (length > 0) {
    const uint32_t room = uint32_t(64 - ctx->blockIndex);
    const uint32_t n = length < room ? length : room;
    memcpy(ctx->block + ctx->blockIndex, data, n);
    ctx->blockIndex = int32_t(ctx->blockIndex + int32_t(n));
    data += n;
    length -= n;
    if (ctx->blockIndex == 64) ProcessBlock(ctx);
  }
}

bool SHA1_Result(SHA1Context* ctx) {
  if (ctx->corrupted) return false;
  if (!ctx->computed) {
    Pad(ctx);
    memset(ctx->block, 0, sizeof(ctx->block));  // the message does not linger in memory
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return true;
}

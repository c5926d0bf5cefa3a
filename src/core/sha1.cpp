// SHA-1 digests.
#include "core/sha1.h"

#include <cstring>

namespace {

inline uint32_t Sha1Rotl(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

// Word t of the schedule, from the sixteen kept in a ring: past the first sixteen each
// replaces the one sixteen before it as it is made. With t a constant, as every step below
// names it, the test and the places fold away.
#define KV_SHA1_WORD(t)              \
  ((t) < 16 ? w[(t)&15]              \
            : (w[(t)&15] = Sha1Rotl( \
                   w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1)))
// One step: e takes the step's sum and b its rotation; five steps in a row pass the roles
// round, so that no word moves between them.
#define KV_SHA1_STEP(f, k, a, b, c, d, e, t)           \
  (e) += Sha1Rotl(a, 5) + (f) + KV_SHA1_WORD(t) + (k); \
  (b) = Sha1Rotl(b, 30)
#define KV_SHA1_FIVE(f, k, t)                          \
  KV_SHA1_STEP(f(b, c, d), k, a, b, c, d, e, (t));     \
  KV_SHA1_STEP(f(a, b, c), k, e, a, b, c, d, (t) + 1); \
  KV_SHA1_STEP(f(e, a, b), k, d, e, a, b, c, (t) + 2); \
  KV_SHA1_STEP(f(d, e, a), k, c, d, e, a, b, (t) + 3); \
  KV_SHA1_STEP(f(c, d, e), k, b, c, d, e, a, (t) + 4)
#define KV_SHA1_ROUND(f, k, t)  \
  KV_SHA1_FIVE(f, k, (t));      \
  KV_SHA1_FIVE(f, k, (t) + 5);  \
  KV_SHA1_FIVE(f, k, (t) + 10); \
  KV_SHA1_FIVE(f, k, (t) + 15)

inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) {
  return (b & c) | (~b & d);
}
inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) {
  return b ^ c ^ d;
}
inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) {
  return (b & c) | (b & d) | (c & d);
}

// The four rounds of twenty steps, written out step by step: the instrumented builds pay
// for every branch and every word of a schedule indexed at run time, on large inputs
// dearly.
void ProcessBlock(uint32_t hash[5], const uint8_t* block) {
  uint32_t w[16];
  memcpy(w, block, sizeof w);
  for (uint32_t& word : w) word = __builtin_bswap32(word);  // the words are big-endian
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  KV_SHA1_ROUND(Choose, 0x5A827999u, 0);
  KV_SHA1_ROUND(Parity, 0x6ED9EBA1u, 20);
  KV_SHA1_ROUND(Majority, 0x8F1BBCDCu, 40);
  KV_SHA1_ROUND(Parity, 0xCA62C1D6u, 60);
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

#undef KV_SHA1_ROUND
#undef KV_SHA1_FIVE
#undef KV_SHA1_STEP
#undef KV_SHA1_WORD

void ProcessBlock(SHA1Context* ctx) {
  ProcessBlock(ctx->hash, ctx->block);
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
    // Whole blocks of the input are read where they lie.
    if (ctx->blockIndex == 0 && length >= 64) {
      ProcessBlock(ctx->hash, data);
      data += 64;
      length -= 64;
      continue;
    }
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

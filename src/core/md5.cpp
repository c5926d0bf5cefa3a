// MD5 digests.
#include "core/md5.h"

#include <cstring>

namespace {

// floor(|sin(i + 1)| * 2^32) for i = 0..63.
constexpr uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u,
};

// r must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the steps use 4
// to 23.
inline uint32_t Rotl(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

// One step: the round's function f of b, c and d, the message word, the sine constant and
// the shift, all fixed where the rounds below name them.
#define KV_MD5_STEP(f, a, b, c, d, word, k, r) (a) = (b) + Rotl((a) + (f) + (word) + (k), (r))

// The four rounds written out step by step: a loop over all 64 with the round chosen in
// it branches at every step, which the instrumented builds pay for dearly on large inputs.
void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Copying also removes any alignment demand, which matters because MD5_Update passes pointers
  // straight into the caller's data.
  memcpy(x, block, sizeof x);  // the words are little-endian, as this machine's are
#else
  // Builds each word low byte first: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = block + i * 4;
    x[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
#endif
  // Work is done on copies, as the old state is still needed for the additions at the end.
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
// Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d. F2 chooses between b and
// c by d in the same way.
#define F1(b, c, d) (((b) & (c)) | (~(b) & (d)))
#define F2(b, c, d) (((b) & (d)) | ((c) & ~(d)))
#define F3(b, c, d) ((b) ^ (c) ^ (d))
#define F4(b, c, d) ((c) ^ ((b) | ~(d)))
  // Each step overwrites one variable and the roles shift by one, so after four steps they are
  // back in place and the loop can advance by 4. This round takes the words in order.
  for (int i = 0; i < 16; i += 4) {
    KV_MD5_STEP(F1(b, c, d), a, b, c, d, x[i], kSine[i], 7);
    KV_MD5_STEP(F1(a, b, c), d, a, b, c, x[i + 1], kSine[i + 1], 12);
    KV_MD5_STEP(F1(d, a, b), c, d, a, b, x[i + 2], kSine[i + 2], 17);
    KV_MD5_STEP(F1(c, d, a), b, c, d, a, x[i + 3], kSine[i + 3], 22);
  }
  // The word index is (5 * step + 1) mod 16, with the offsets written out for four steps: i = 16
  // reads words 1, 6, 11 and 0.
  for (int i = 16; i < 32; i += 4) {
    KV_MD5_STEP(F2(b, c, d), a, b, c, d, x[(5 * i + 1) % 16], kSine[i], 5);
    KV_MD5_STEP(F2(a, b, c), d, a, b, c, x[(5 * i + 6) % 16], kSine[i + 1], 9);
    KV_MD5_STEP(F2(d, a, b), c, d, a, b, x[(5 * i + 11) % 16], kSine[i + 2], 14);
    KV_MD5_STEP(F2(c, d, a), b, c, d, a, x[(5 * i + 16) % 16], kSine[i + 3], 20);
  }
  // Here the index is (3 * step + 5) mod 16: i = 32 reads words 5, 8, 11 and 14.
  for (int i = 32; i < 48; i += 4) {
    KV_MD5_STEP(F3(b, c, d), a, b, c, d, x[(3 * i + 5) % 16], kSine[i], 4);
    KV_MD5_STEP(F3(a, b, c), d, a, b, c, x[(3 * i + 8) % 16], kSine[i + 1], 11);
    KV_MD5_STEP(F3(d, a, b), c, d, a, b, x[(3 * i + 11) % 16], kSine[i + 2], 16);
    KV_MD5_STEP(F3(c, d, a), b, c, d, a, x[(3 * i + 14) % 16], kSine[i + 3], 23);
  }
  // Here it is (7 * step) mod 16: i = 48 reads words 0, 7, 14 and 5.
  for (int i = 48; i < 64; i += 4) {
    KV_MD5_STEP(F4(b, c, d), a, b, c, d, x[(7 * i) % 16], kSine[i], 6);
    KV_MD5_STEP(F4(a, b, c), d, a, b, c, x[(7 * i + 7) % 16], kSine[i + 1], 10);
    KV_MD5_STEP(F4(d, a, b), c, d, a, b, x[(7 * i + 14) % 16], kSine[i + 2], 15);
    KV_MD5_STEP(F4(c, d, a), b, c, d, a, x[(7 * i + 21) % 16], kSine[i + 3], 21);
  }
#undef F1
#undef F2
#undef F3
#undef F4
  // Adding modulo 2^32 chains the blocks: the sum is the starting state of the next one.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef KV_MD5_STEP

}  // namespace

// Must run before the first MD5_Update. The buffer needs no clearing, since a bit count of 0 marks
// it as empty.
void MD5_Init(MD5Context* ctx) {
  ctx->bits[0] = 0;
  ctx->bits[1] = 0;
  ctx->state[0] = 0x67452301u;
  ctx->state[1] = 0xEFCDAB89u;
  ctx->state[2] = 0x98BADCFEu;
  ctx->state[3] = 0x10325476u;
}

void MD5_Update(MD5Context* ctx, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0) return;
  // The buffer's fill is derived from the bit count, not stored: after 70 bytes, 560 >> 3 is 70,
  // and 70 & 63 leaves 6.
  uint32_t used = (ctx->bits[0] >> 3) & 63;
  const uint32_t low = ctx->bits[0] + (length << 3);
  // A sum smaller than before means the low word wrapped, so one is carried into the high word.
  if (low < ctx->bits[0]) ++ctx->bits[1];
  ctx->bits[0] = low;
  // These are the top three bits that length << 3 pushed out of the low word.
  ctx->bits[1] += length >> 29;
  while (length > 0) {
    // Whole blocks of the input are read where they lie.
    if (used == 0 && length >= 64) {
      Transform(ctx->state, data);
      data += 64;
      length -= 64;
      continue;
    }
    // Fills the buffer at most to its end: with 60 bytes held and 10 given, 4 complete the block
    // and 6 start the next.
    const uint32_t take = length < 64 - used ? length : 64 - used;
    memcpy(ctx->buffer + used, data, take);
    used += take;
    data += take;
    length -= take;
    if (used == 64) {
      Transform(ctx->state, ctx->buffer);
      used = 0;
    }
  }
}

void MD5_Final(MD5Context* ctx) {
  // The length is saved before padding, because MD5_Update counts the padding bytes too.
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(ctx->bits[i / 4] >> (8 * (i % 4)));
  const uint32_t used = (ctx->bits[0] >> 3) & 63;
  // Pads by 1 to 64 bytes so that 8 remain in the block for the length: 55 used bytes need 1, but
  // 56 need 64 and spill into another block.
  const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
  uint8_t padding[64] = {0x80};
  MD5_Update(ctx, padding, padLength);
  // These 8 bytes complete the last block, so it is transformed here and the state is final before
  // the digest is read.
  MD5_Update(ctx, lengthBytes, 8);
  for (int i = 0; i < 16; ++i) ctx->digest[i] = uint8_t(ctx->state[i / 4] >> (8 * (i % 4)));
  memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

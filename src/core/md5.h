// MD5 (RFC 1321) with the digest kept in the context.
#pragma once
#include <cstdint>

struct MD5Context {
  uint32_t bits[2];  // message length in bits: low, high
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];
};

void MD5_Init(MD5Context* ctx);
void MD5_Update(MD5Context* ctx, const uint8_t* data, uint32_t length);
// Pads, appends the bit count and stores the 16-byte digest in ctx->digest.
void MD5_Final(MD5Context* ctx);

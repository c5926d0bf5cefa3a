// SHA-1 (FIPS 180-1) with the digest kept in the context.
#pragma once
#include <cstdint>

struct SHA1Context {
  uint32_t hash[5];    // the digest once computed; write each word high byte first
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1_Reset(SHA1Context* ctx);
// Appends bytes. Input after SHA1_Result, or a message of 2^64 bits or more, marks the
// context corrupted.
void SHA1_Input(SHA1Context* ctx, const uint8_t* data, uint32_t length);
// Pads and finishes on the first call; false when the context is corrupted.
bool SHA1_Result(SHA1Context* ctx);

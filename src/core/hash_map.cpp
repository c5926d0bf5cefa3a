// The string hash and equality of the open-addressing hash maps.
#include "core/hash_map.h"

#include <cstring>

#include "core/murmur_hash.h"

uint32_t String_Hash(const char* s) {
  if (s == nullptr) return 0;
  return MurmurHash3_x86_32(s, int32_t(strlen(s)), 0);
}

bool String_Equal(const char* a, const char* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return strcmp(a, b) == 0;
}

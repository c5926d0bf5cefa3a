// The text form of the data structures: upper-case hexadecimal of a little-endian
// stream, an int32 header (kind * 100 + version) and the body of the kind.
#pragma once
#include <cstdint>

struct RValue;
class CStream;

enum DsReadMode : int32_t {
  DS_READ_V3 = 0,
  DS_READ_LEGACY = 1,
  DS_READ_V1 = 2,
  DS_READ_V2 = 3,
};

void DsStream_WriteValue(CStream* stream, const RValue* value);
// Reads one value of the mode into `out` (released first).
void DsStream_ReadValue(RValue* out, CStream* stream, int32_t mode);

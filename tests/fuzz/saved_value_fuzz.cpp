// Fuzz target of the stored-value reader (saved games, saved instances): an arbitrary
// stream read from a buffer, and for a value read, the round trip: written and read
// again it writes the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/rvalue.h"
#include "core/value_serialise.h"
#include "data/buffer.h"
#include "vm/gc.h"

namespace {

// The bytes a value writes into a fresh grow buffer.
void Written(const RValue& v, IBuffer* out) {
  RValue_Serialise(&v, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // An exact-size copy, so that any read past the input is caught.
  auto* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size > 0) memcpy(copy, data, size);
  IBuffer in;
  in.WrapMemory(copy, int32_t(size), buffer_fixed, 1, false);
  RValue value;
  bool read = RValue_Deserialise(&value, &in);
  // A refused read leaves the cursor where it was.
  if (!read && in.Tell() != 0) abort();
  in.Release();
  free(copy);
  if (!read) {
    // Arrays are freed by the collector, not by their last reference: without a
    // collection per input the fuzzer's memory grows until it stops.
    GC_CollectAll();
    return 0;
  }
  IBuffer once(16, buffer_grow, 1);
  Written(value, &once);
  const int32_t length = once.cursor;
  once.Seek(int64_t(0));
  RValue back;
  if (!RValue_Deserialise(&back, &once)) abort();
  if (once.cursor != length) abort();
  IBuffer twice(16, buffer_grow, 1);
  Written(back, &twice);
  if (twice.cursor != length || memcmp(once.data, twice.data, size_t(length)) != 0) abort();
  value = RValue();
  back = RValue();
  GC_CollectAll();
  return 0;
}

// Fuzz target of the binary buffer's outside-input paths: base64 text, zlib data and
// typed reads of arbitrary bytes. The first byte picks the path.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "data/buffer.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

// The input has no terminator, so it is copied into a string first; a zero byte inside it ends the
// text that the decoders see.
void Base64(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t n = Base64_DecodedLength(text.c_str());
  if (n < 0 || n > int32_t(4 * size + 8)) __builtin_trap();
  // The extra byte keeps the output block non-empty when the decoded length is 0.
  std::vector<uint8_t> out(size_t(n) + 1);
  Base64_Decode(text.c_str(), int32_t(out.size()), out.data(), true);
  Buffer_Standard b(16, buffer_grow, 1);
  b.Base64Decode(text.c_str(), 0, -1);
  b.Base64Decode(text.c_str(), 7, 3);
  // Bytes encoded and decoded again come back whole.
  std::vector<char> encoded(4 * ((size + 2) / 3) + 1);
  // Four characters go out for every three bytes begun, plus a terminator: 4 bytes of input need 4
  // * 2 + 1 = 9.
  Base64_Encode(data, int32_t(size), encoded.data());
  std::vector<uint8_t> back(size + 1);
  Base64_Decode(encoded.data(), int32_t(back.size()), back.data(), true);
  if (size && std::memcmp(back.data(), data, size) != 0) __builtin_trap();
}

void Zlib(const uint8_t* data, size_t size) {
  Buffer_Standard b(int32_t(size ? size : 1), buffer_grow, 1);
  b.WriteData(data, 1, int32_t(size));
  int32_t length = 0;
  // Arbitrary bytes are seldom a zlib stream, so null is an accepted result here; a block that
  // does come back is the caller's to free.
  if (uint8_t* out = b.Decompress(&length)) MemoryManager_Free(out);
  uint8_t* packed = b.Compress(0, int32_t(size), &length);
  if (!packed) return;
  Buffer_Standard p(length > 0 ? length : 1, buffer_grow, 1);
  p.WriteData(packed, 1, length);
  MemoryManager_Free(packed);
  int32_t unpackedLength = 0;
  uint8_t* unpacked = p.Decompress(&unpackedLength);
  // After a successful Compress, the round trip must restore the exact length and bytes; an empty
  // input is not checked.
  if (size &&
      (!unpacked || unpackedLength != int32_t(size) || std::memcmp(unpacked, data, size) != 0))
    __builtin_trap();
  if (unpacked) MemoryManager_Free(unpacked);
}

void TypedReads(const uint8_t* data, size_t size) {
  // The first two bytes choose buffer kind and alignment (a second byte of 6 gives 1 << 2 = 4),
  // yet stay part of the contents.
  if (size < 2) return;
  const int32_t kind = data[0] % 4;
  Buffer_Standard b(int32_t(size),
                    kind == 2   ? buffer_wrap
                    : kind == 1 ? buffer_grow
                                : buffer_fixed,
                    1 << (data[1] % 4));
  b.WriteData(data, 1, int32_t(size));
  b.Seek(buffer_seek_start, 0);
  for (size_t i = 0; i < size && i < 256; ++i) {
    RValue v;
    // Types run from 1 to 13: a byte of 27 gives 1 + 1 = 2.
    const int32_t type = 1 + data[i] % 13;
    b.Read(type, &v);
    RValue_Free(&v);
    RValue peeked;
    // The offset is the next byte's value, 0 to 255, so in a short buffer it can lie past the end.
    b.Peek(int32_t(data[(i + 1) % size]), type, &peeked);
    RValue_Free(&peeked);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  switch (data[0] % 3) {
    case 0:
      Base64(data + 1, size - 1);
      break;
    case 1:
      Zlib(data + 1, size - 1);
      break;
    default:
      TypedReads(data + 1, size - 1);
  }
  return 0;
}

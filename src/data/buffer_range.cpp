// The operations of IBuffer on ranges of bytes: copies, fill, files, hashes, base64,
// compression and surfaces.
#include <zlib.h>

#include <strings.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/base64.h"
#include "core/console.h"
#include "core/md5.h"
#include "core/memory_manager.h"
#include "core/sha1.h"
#include "data/buffer.h"
#include "data/buffer_hooks.h"

namespace {

// Gives a result from 0 to m - 1 for negative values too: -3 modulo 10 is 7. The modulus must be
// positive, so callers rule out empty sizes first.
int64_t BufRangeMod(int64_t v, int64_t m) {
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// The destination of the copy rule shared by buffers and plain memory. With a buffer,
// a grow buffer may be enlarged to fit and every piece written raises its used size.
struct BufCopyTarget {
  uint8_t* data;
  int32_t size;
  bool wraps;
  IBuffer* buffer;  // when set: growth and used-size tracking
  // Takes effect only when the buffer is also of the grow kind.
  bool allowGrow;
};

// Returns the destination position after the last byte, or -1 when nothing can be copied. The
// source range is settled first, then the destination's, and then the bytes move in one piece or
// in runs around the ends.
int32_t BufCopyRule(BufCopyTarget dst, const uint8_t* source, int32_t sourceSize,
                    int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                    bool sourceWraps) {
  if (!source || sourceSize < 1) return -1;
  int64_t n = count < 0 ? sourceSize : count;
  int64_t s = sourceOffset;
  if (sourceWraps) {
    s = BufRangeMod(s, sourceSize);
  } else {
    // The offset is forced into the source rather than refused: an offset of 25 in 10 bytes
    // becomes 9, which leaves one byte to copy.
    s = std::clamp<int64_t>(s, 0, sourceSize - 1);
    n = std::min<int64_t>(n, sourceSize - s);
  }
  int64_t d = destinationOffset;
  IBuffer* b = dst.buffer;
  if (b && dst.allowGrow && b->kind == buffer_grow) {
    if (d < 0) d = 0;
    if (d + n > kBufferMostGrown) return -1;
    if (d + n > b->size) b->Resize(int32_t(d + n));
    // Resizing may have replaced the block and its size, so the copies taken by the caller are
    // refreshed before use.
    dst.data = b->data;
    dst.size = b->size;
    dst.wraps = false;
  } else {
    if (dst.size < 1) return -1;
    if (dst.wraps) {
      d = BufRangeMod(d, dst.size);
    } else {
      if (d < 0) d = 0;
      if (d >= dst.size) return -1;
      n = std::min<int64_t>(n, dst.size - d);
    }
  }
  bool sourceTurns = sourceWraps && s + n > sourceSize;
  bool destinationTurns = dst.wraps && d + n > dst.size;
  if (!sourceTurns && !destinationTurns) {
    // Source and destination may be the same buffer, so the ranges can overlap and memcpy would
    // not do.
    if (n > 0) memmove(dst.data + d, source + s, size_t(n));
    if (b) b->MarkUsed(d + n);
    return int32_t(d + n);
  }
  // Each run stops at whichever end comes first. With two 10-byte wrap buffers, source 8,
  // destination 5 and 6 bytes, the runs are 2, 3 and 1, and the result is 1.
  while (n > 0) {
    int64_t run = n;
    if (sourceWraps) run = std::min<int64_t>(run, sourceSize - s);
    if (dst.wraps) run = std::min<int64_t>(run, dst.size - d);
    memmove(dst.data + d, source + s, size_t(run));
    n -= run;
    s += run;
    if (s == sourceSize) s = 0;
    d += run;
    // Must come before the position returns to 0, or reaching the end would not count as used.
    if (b) b->MarkUsed(d);
    if (dst.wraps && d == dst.size) d = 0;
  }
  return int32_t(d);
}

// Hands the hashed range to the sink in place, piece by piece: a wrap buffer's range
// may run past its end any number of times, and its length is the script's to give,
// so it is walked around the data rather than gathered into a copy.
template <typename Sink>
void BufHashPieces(const IBuffer* b, int32_t offset, int32_t size, Sink&& sink) {
  if (b->size <= 0 || !b->data) return;
  // A negative size means the buffer's full size, not its used size.
  int64_t n = size < 0 ? b->size : size;
  if (!b->Wraps()) {
    int64_t o = std::clamp<int64_t>(offset, 0, b->size - 1);
    n = std::min<int64_t>(n, b->size - o);
    if (n > 0) sink(b->data + o, uint32_t(n));
    return;
  }
  // With size 10, offset 8 and a length of 15, the sink gets runs of 2, 10 and 3 bytes.
  int64_t o = BufRangeMod(offset, b->size);
  while (n > 0) {
    int64_t run = std::min<int64_t>(n, b->size - o);
    sink(b->data + o, uint32_t(run));
    n -= run;
    o = 0;
  }
}

// The comparison ignores case. Load refuses such names before it asks any file hook.
bool BufIsWebName(const char* name) {
  return strncasecmp(name, "http://", 7) == 0 || strncasecmp(name, "https://", 8) == 0;
}

}  // namespace

int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceSize,
                              int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                              bool allowGrow, bool destinationWraps, bool sourceWraps) {
  if (!buffer) return -1;
  BufCopyTarget t{buffer->data, buffer->size, destinationWraps, buffer, allowGrow};
  return BufCopyRule(t, static_cast<const uint8_t*>(source), sourceSize, sourceOffset, count,
                     destinationOffset, sourceWraps);
}

// Plain memory has no buffer behind it, so the shared rule neither grows it nor tracks a used
// size; what does not fit is cut off or goes round.
int32_t Buffer_CopyToMemory(void* destination, int32_t destinationSize, const void* source,
                            int32_t sourceSize, int32_t sourceOffset, int32_t count,
                            int32_t destinationOffset, bool destinationWraps, bool sourceWraps) {
  if (!destination) return -1;
  BufCopyTarget t{static_cast<uint8_t*>(destination), destinationSize, destinationWraps, nullptr,
                  false};
  return BufCopyRule(t, static_cast<const uint8_t*>(source), sourceSize, sourceOffset, count,
                     destinationOffset, sourceWraps);
}

// The result tells only whether there was a source; the outcome of the copy itself is not passed
// on.
int32_t IBuffer::LoadFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset,
                                int32_t count, int32_t destinationOffset) {
  Buffer_CopyFromMemory(this, source, sourceSize, sourceOffset, count, destinationOffset,
                        kind == buffer_grow || size == 0, Wraps(), false);
  return source ? 1 : 0;
}

// The source range is measured against the full size, not the used size, and goes round when this
// buffer wraps. The destination follows its own kind.
void IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination,
                     int32_t destinationOffset) {
  if (!destination) return;
  Buffer_CopyFromMemory(destination, data, size, sourceOffset, count, destinationOffset,
                        destination->kind == buffer_grow || destination->size == 0,
                        destination->Wraps(), Wraps());
}

// Copies part of the used bytes into a new block that the caller frees. With 10 used, offset 7 and
// a negative size give 3 bytes, and offset 50 is pulled back to 9. An empty range gives null and
// length 0, and wrap buffers are not followed past their end.
uint8_t* IBuffer::ExtractRange(int32_t offset, int32_t size_, int32_t* length) {
  *length = 0;
  if (usedSize <= 0 || !data) return nullptr;
  int32_t o = std::clamp(offset, 0, usedSize - 1);
  int32_t n = size_ < 0 ? usedSize : size_;
  n = std::min(n, usedSize - o);
  if (n <= 0) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(KV_ALLOC(n));
  memcpy(block, data + o, size_t(n));
  *length = n;
  return block;
}

// ---- fill ---------------------------------------------------------------------------

void IBuffer::Fill(int32_t offset, int32_t size_, int32_t type, const RValue* value, int32_t stride,
                   bool zeroGaps) {
  if (size <= 0 || type < buffer_u8 || type > buffer_text) return;
  uint8_t small[8];
  const uint8_t* bytes;
  int32_t n;
  if (!Buffer_EncodeValue(type, value, small, &bytes, &n)) return;
  // An element without bytes would never advance the fill.
  if (n <= 0) return;
  int64_t total = size_ < 0 ? size : size_;
  int64_t start = offset;
  if (Wraps()) {
    start = BufRangeMod(start, size);
  } else {
    if (start < 0 || start >= size) return;
    // Outside a wrap buffer the range ends with the data; a wrap buffer may be filled for more
    // than one turn.
    total = std::min<int64_t>(total, size - start);
  }
  int64_t end = start + total;  // positions along the range; wrap buffers go round

  // Writes count bytes at a running position, folding it into a wrap buffer and splitting at the
  // end. A null src writes zeros, which serves the gaps.
  auto put = [&](int64_t pos, const uint8_t* src, int64_t count) {
    while (count > 0) {
      int64_t at = Wraps() ? pos % size : pos;
      int64_t run = std::min<int64_t>(count, size - at);
      if (src) {
        memcpy(data + at, src, size_t(run));
        src += run;
      } else {
        memset(data + at, 0, size_t(run));
      }
      MarkUsed(at + run);
      pos += run;
      count -= run;
    }
  };

  int64_t pos = start;
  // A stride shorter than the value cuts it: a u32 with stride 2 stores only its two low bytes at
  // each step. Without a stride, whole values are placed at aligned positions.
  int64_t element = stride < 1 ? n : std::min<int64_t>(n, stride);
  int64_t a = alignment;
  // Only a fill without a stride aligns its first element: offset 5 with alignment 4 starts at 8.
  // With a stride the given offset is used as it is.
  if (stride < 1) {
    int64_t first = (pos + a - 1) & ~(a - 1);
    if (first > end) first = end;
    if (zeroGaps && first > pos) put(pos, nullptr, first - pos);
    pos = first;
  }
  while (pos < end) {
    // An element that does not fit whole is left out: a 10-byte range of u32 values gets two, and
    // bytes 8 and 9 are zeroed only with zeroGaps.
    if (end - pos < element) {
      if (zeroGaps) put(pos, nullptr, end - pos);
      break;
    }
    put(pos, bytes, element);
    int64_t next = stride < 1 ? ((pos + element + a - 1) & ~(a - 1)) : pos + stride;
    // Without this cap the zeroed gap after the last element could run past the range.
    if (next > end) next = end;
    if (zeroGaps && next > pos + element) put(pos + element, nullptr, next - pos - element);
    pos = next;
  }
}

// ---- files --------------------------------------------------------------------------

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size_) {
  if (!fileName) return false;
  int32_t length = 0;
  uint8_t* block = ExtractRange(offset, size_, &length);
  // When nothing was extracted the length is 0, so data is passed only as a pointer and none of
  // its bytes are meant to be written.
  bool ok = Buffer_FileHooks.writeSaveFile(fileName, block ? block : data, length);
  KV_FREE(block);
  return ok;
}

// The save area is searched before the bundle, so a saved file hides a bundled one of the same
// name. Returns 0 when no file could be read.
int32_t IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t count,
                      int32_t destinationOffset) {
  if (!fileName || BufIsWebName(fileName)) return 0;
  int32_t length = 0;
  uint8_t* file = nullptr;
  if (Buffer_FileHooks.saveFileExists(fileName)) {
    file = Buffer_FileHooks.readSaveFile(fileName, &length);
  } else if (Buffer_FileHooks.bundleFileExists(fileName)) {
    file = Buffer_FileHooks.readBundleFile(fileName, &length);
  } else {
    return 0;
  }
  if (!file) return 0;
  int32_t result = LoadFromMemory(file, length, sourceOffset, count, destinationOffset);
  KV_FREE(file);
  return result;
}

// ---- text encodings and hashes ------------------------------------------------------

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size_) {
  int32_t length = 0;
  uint8_t* block = ExtractRange(offset, size_, &length);
  // Every started group of three bytes takes four characters, plus a terminator: 5 bytes need 9,
  // and the larger formula gives 10. For an empty range there is still room for the terminator.
  int64_t room = std::max<int64_t>(int64_t(length) * 4 / 3 + 4, (int64_t(length) + 2) / 3 * 4 + 1);
  char* text = static_cast<char*>(KV_ALLOC(room));
  Base64_Encode(block, length, text);
  RValue_SetString(out, text);
  KV_FREE(text);
  KV_FREE(block);
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
  if (!text) return 0;
  int32_t length = Base64_DecodedLength(text);
  if (length < 1) return 0;
  uint8_t* block = static_cast<uint8_t*>(KV_ALLOC(length));
  // Only the bytes actually decoded are taken: decoding stops at the first character
  // outside the alphabet, and the rest of the block was never written.
  length = Base64_Decode(text, length, block, false);
  if (length < 1) {
    KV_FREE(block);
    return 0;
  }
  // The count applies to decoded bytes, not characters; a negative one takes them all.
  LoadFromMemory(block, length, 0, count, destinationOffset);
  KV_FREE(block);
  return 1;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size_) {
  // An empty buffer leaves out as it was, whereas SHA1 and CRC32 still store the result for no
  // bytes.
  if (size <= 0) return;
  MD5Context ctx;
  MD5_Init(&ctx);
  BufHashPieces(this, offset, size_, [&](const uint8_t* p, uint32_t n) { MD5_Update(&ctx, p, n); });
  MD5_Final(&ctx);
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last
  // terminator lands in hex[32].
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
  RValue_SetString(out, hex);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size_) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  BufHashPieces(this, offset, size_, [&](const uint8_t* p, uint32_t n) { SHA1_Input(&ctx, p, n); });
  SHA1_Result(&ctx);
  char hex[41];
  // Each 32-bit word gives eight digits, with leading zeros kept so that the text is always 40
  // characters long.
  for (int i = 0; i < 5; ++i) snprintf(hex + 8 * i, 9, "%08x", ctx.hash[i]);
  RValue_SetString(out, hex);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size_) {
  // The runtime's CRC keeps the register uninverted (start 0xFFFFFFFF, no final
  // inversion): zlib's running CRC of the same bytes, inverted.
  uLong z = crc32(0L, Z_NULL, 0);
  // The running value passes from piece to piece, so a range that goes round gives the same result
  // as one contiguous block. With no bytes z stays 0 and the result is 4294967295.
  BufHashPieces(this, offset, size_, [&](const uint8_t* p, uint32_t n) { z = crc32(z, p, n); });
  uint32_t crc = ~uint32_t(z);
  RValue_Free(out);
  out->kind = KIND_NUMBER;
  out->flags = 0;
  out->val = double(crc);
}

// ---- compression --------------------------------------------------------------------

uint8_t* IBuffer::Compress(int32_t offset, int32_t size_, int32_t* length) {
  *length = 0;
  int32_t n = 0;
  uint8_t* input = ExtractRange(offset, size_, &n);
  if (!input) return nullptr;
  // zlib's own bound where it exceeds the classic n + n/100 + 12, so that no input
  // fails for want of room.
  uLong room = std::max<uLong>(uLong(n) + uLong(n) / 100 + 12, compressBound(uLong(n)));
  uint8_t* output = static_cast<uint8_t*>(KV_ALLOC(room));
  // Goes in as the room available and comes back as the compressed length, so it must be set
  // before the call.
  uLongf produced = room;
  int rc = compress(output, &produced, input, uLong(n));
  KV_FREE(input);
  if (rc != Z_OK) {
    KV_FREE(output);
    return nullptr;
  }
  *length = int32_t(produced);
  return output;
}

// Reads the used bytes from the start of the data, whatever the cursor, and returns a new block
// that the caller frees. On failure the result is null and length stays 0.
uint8_t* IBuffer::Decompress(int32_t* length) {
  *length = 0;
  if (!data || usedSize <= 0) return nullptr;
  z_stream z;
  // Zeroed allocator fields make zlib use its default allocation functions.
  memset(&z, 0, sizeof z);
  z.next_in = data;
  z.avail_in = uInt(usedSize);
  int rc = inflateInit(&z);
  if (rc != Z_OK) {
    DebugConsole->Output("inflateInit failed with error:%d\n", rc);
    return nullptr;
  }
  // Output grows by this fixed step: 1000 used bytes give 8192, and 10000 give 20000.
  int64_t step = std::max<int64_t>(int64_t(usedSize) * 2, 8192);
  int64_t capacity = step;
  uint8_t* output = static_cast<uint8_t*>(KV_ALLOC(capacity));
  z.next_out = output;
  z.avail_out = uInt(capacity);
  for (;;) {
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK && z.avail_out == 0) {
      if (capacity + step > INT32_MAX) {
        // Replacing the code sends the loop to the error exit below instead of growing past a
        // 32-bit length.
        rc = Z_MEM_ERROR;
      } else {
        int64_t produced = capacity;
        capacity += step;
        output = static_cast<uint8_t*>(KV_REALLOC(output, capacity));
        // The block may have moved, so the output pointer is rebuilt from the new address, after
        // the bytes already produced.
        z.next_out = output + produced;
        z.avail_out = uInt(step);
        continue;
      }
    }
    // If the input is used up without an end mark, the next call makes no progress and returns an
    // error, so the loop ends.
    if (rc == Z_OK) continue;
    // Errors, and a stream that ends before its end mark.
    DebugConsole->Output("inflate failed with error:%d %s\n", rc, z.msg ? z.msg : "");
    inflateEnd(&z);
    KV_FREE(output);
    return nullptr;
  }
  *length = int32_t(z.total_out);
  inflateEnd(&z);
  return output;
}

// ---- surfaces -----------------------------------------------------------------------

void IBuffer::GetSurface(int32_t surface) {
  int32_t w = 0, h = 0;
  if (!Buffer_RenderHooks.surfaceExists(surface)) return;
  if (!Buffer_RenderHooks.surfaceSize(surface, &w, &h) || w <= 0 || h <= 0) return;
  int64_t row = int64_t(w) * 4;
  // Keeps the byte count within 32 bits, as the row length passed to WriteBlock must be.
  if (row * h > INT32_MAX) return;
  uint8_t* pixels = static_cast<uint8_t*>(KV_ALLOC(row * h));
  if (Buffer_RenderHooks.surfaceRead(surface, pixels)) {
    // Rows go in at the cursor without alignment. A grow buffer extends as needed; in other kinds
    // a row that does not fit is refused and leaves the cursor in place, so the later rows are
    // refused too.
    for (int32_t y = 0; y < h; ++y) WriteBlock(buffer_u8, pixels + row * y, int32_t(row));
  }
  KV_FREE(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset) {
  int32_t w = 0, h = 0;
  if (!Buffer_RenderHooks.surfaceExists(surface)) return;
  if (!Buffer_RenderHooks.surfaceSize(surface, &w, &h) || w <= 0 || h <= 0) return;
  int64_t bytes = int64_t(w) * h * 4;
  // The whole surface must be covered from the offset on, since the hook gets no length: a 16 by
  // 16 surface needs 1024 bytes.
  if (offset < 0 || int64_t(size) < int64_t(offset) + bytes) return;
  Buffer_RenderHooks.surfaceWrite(surface, data + offset);
}

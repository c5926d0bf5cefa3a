// IBuffer construction, the typed cursor operations, seek, resize and raw block access.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_half.h"
#include "data/buffer_relocation.h"

namespace {

// Only the low nine bits of the request count, and they are rounded up to a power of two: 0 gives
// 1, 5 gives 8, 300 gives 512. FirstAligned and AlignCursor mask with alignment - 1, which works
// only for powers of two.
int32_t BufferAlignmentOf(int32_t requested) {
  int32_t wanted = requested & 511;
  int32_t a = 1;
  while (a < wanted) a <<= 1;
  return a;
}

// Rounds the address up, so the start moves by at most alignment - 1 bytes: with alignment 16,
// 0x1004 becomes 0x1010. Blocks are therefore allocated with alignment extra bytes, or the last
// data bytes would fall outside.
uint8_t* FirstAligned(uint8_t* block, int32_t alignment) {
  uintptr_t p = reinterpret_cast<uintptr_t>(block);
  uintptr_t a = uintptr_t(alignment);
  return reinterpret_cast<uint8_t*>((p + a - 1) & ~(a - 1));
}

// The text a string or text write stores, or null when the value gives none.
const char* BufferTextOf(const RValue* value) {
  switch (value->Kind()) {
    case KIND_STRING:
      return RValue_GetStringOrEmpty(value);
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_OBJECT:
      return VXGetString(const_cast<RValue*>(value), 0);
    // Null makes Buffer_EncodeValue fail, which Write reports as kBufferBadValue; Poke and Fill
    // then do nothing.
    default:
      return nullptr;
  }
}

// T sets the number of bytes stored, so callers cast to the exact width first. Copying with memcpy
// puts no alignment demand on out.
template <typename T>
void BufferPutLE(uint8_t* out, T v) {
  memcpy(out, &v, sizeof(T));  // the build targets little-endian machines only
}

// Decodes n bytes of a fixed-size type into the value; false for an unknown code.
bool BufferDecodeValue(int32_t type, const uint8_t* in, RValue* out) {
  RValue_Free(out);
  switch (type) {
    case buffer_u8:
    case buffer_bool:
      out->kind = KIND_INT32;
      out->v64 = 0;
      out->v32 = in[0];
      return true;
    case buffer_s8:
      out->kind = KIND_INT32;
      out->v64 = 0;
      // The cast carries the sign: byte 0xFF reads as -1 here and as 255 in the unsigned case
      // above.
      out->v32 = int8_t(in[0]);
      return true;
    case buffer_u16: {
      uint16_t v;
      memcpy(&v, in, 2);
      out->kind = KIND_INT32;
      out->v64 = 0;
      out->v32 = v;
      return true;
    }
    case buffer_s16: {
      int16_t v;
      memcpy(&v, in, 2);
      out->kind = KIND_INT32;
      out->v64 = 0;
      out->v32 = v;
      return true;
    }
    case buffer_u32: {
      uint32_t v;
      memcpy(&v, in, 4);
      // The upper half of the unsigned range does not fit a signed 32-bit value, so the wider kind
      // is used: 0xFFFFFFFF reads as 4294967295.
      out->kind = KIND_INT64;
      out->v64 = int64_t(v);
      return true;
    }
    case buffer_s32: {
      int32_t v;
      memcpy(&v, in, 4);
      out->kind = KIND_INT32;
      out->v64 = 0;
      out->v32 = v;
      return true;
    }
    case buffer_f16: {
      uint16_t v;
      memcpy(&v, in, 2);
      out->kind = KIND_NUMBER;
      out->val = double(Half_ToFloat(v));
      return true;
    }
    case buffer_f32: {
      float v;
      memcpy(&v, in, 4);
      out->kind = KIND_NUMBER;
      out->val = double(v);
      return true;
    }
    case buffer_f64:
      out->kind = KIND_NUMBER;
      memcpy(&out->val, in, 8);
      return true;
    case buffer_u64:
      // The eight bytes are kept as a signed 64-bit integer, so all bits set reads as -1.
      out->kind = KIND_INT64;
      memcpy(&out->v64, in, 8);
      return true;
    default:
      // String and text codes end here too, as they have no fixed size; their callers handle them
      // before decoding.
      out->kind = KIND_NUMBER;
      out->val = 0;
      return false;
  }
}

// The bytes of a fixed-size value: numbers without a conversion call, the rest as every
// write encodes them.
inline void EncodeFixed(int32_t type, const RValue* value, uint8_t out[8]) {
  if (buffer_inline::EncodeNumber(type, value, out)) return;
  const uint8_t* bytes;
  int32_t length;
  // For a fixed-size type the bytes land in out itself, so the returned pointer and length carry
  // nothing new. Write calls this only after it has found a fixed size.
  Buffer_EncodeValue(type, value, out, &bytes, &length);
}

// Read calls this before anything can fail, so the caller finds a defined number in out, and again
// with -3 when the data has run out.
void BufferSetNumber(RValue* out, double d) {
  RValue_Free(out);
  out->kind = KIND_NUMBER;
  out->flags = 0;
  out->val = d;
}

}  // namespace

// Strings, text and unknown codes give 0. Peek relies on this to let a text offset reach the very
// end, and Read to consume nothing for an unknown code.
int32_t Buffer_SizeOfType(int32_t type) {
  switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_bool:
      return 1;
    case buffer_u16:
    case buffer_s16:
    case buffer_f16:
      return 2;
    case buffer_u32:
    case buffer_s32:
    case buffer_f32:
      return 4;
    case buffer_f64:
    case buffer_u64:
      return 8;
    default:
      return 0;
  }
}

// Fixed-size values are encoded into small and bytes points there. For strings and text, bytes
// points at the text itself, which is not copied; callers use it at once and do not free it. False
// means an unknown type or a value without text.
bool Buffer_EncodeValue(int32_t type, const RValue* value, uint8_t small[8], const uint8_t** bytes,
                        int32_t* length) {
  *bytes = small;
  *length = Buffer_SizeOfType(type);
  switch (type) {
    case buffer_u8:
    case buffer_s8:
      // Signed and unsigned bytes share one encoding, the low eight bits: 300 is stored as 44 and
      // -1 as 255.
      small[0] = uint8_t(RValue_ToInt32(value));
      return true;
    case buffer_u16:
      BufferPutLE(small, uint16_t(VXGetUint32(const_cast<RValue*>(value), 0)));
      return true;
    case buffer_s16:
      BufferPutLE(small, int16_t(RValue_ToInt32(value)));
      return true;
    case buffer_u32:
      BufferPutLE(small, VXGetUint32(const_cast<RValue*>(value), 0));
      return true;
    case buffer_s32:
      BufferPutLE(small, RValue_ToInt32(value));
      return true;
    case buffer_f16:
      // The value narrows to float and then to half, so 70000 is stored as infinity, 0x7C00.
      BufferPutLE(small, Half_FromFloat(float(RValue_ToReal(value))));
      return true;
    case buffer_f32:
      BufferPutLE(small, float(RValue_ToReal(value)));
      return true;
    case buffer_f64:
      BufferPutLE(small, RValue_ToReal(value));
      return true;
    case buffer_bool:
      small[0] = RValue_ToBool(value) ? 1 : 0;
      return true;
    case buffer_u64:
      BufferPutLE(small, RValue_ToInt64(value));
      return true;
    case buffer_string:
    case buffer_text: {
      const char* text = BufferTextOf(value);
      if (!text) return false;
      // A string stores its terminator and a text does not: "abc" takes 4 bytes as a string and 3
      // as text. An empty text has length 0, which Write accepts without storing and Fill ignores.
      size_t n = strlen(text) + (type == buffer_string ? 1 : 0);
      if (n > size_t(INT32_MAX)) return false;
      *bytes = reinterpret_cast<const uint8_t*>(text);
      *length = int32_t(n);
      return true;
    }
    default:
      return false;
  }
}

// ---- construction -------------------------------------------------------------------

IBuffer::IBuffer(int32_t size_, int32_t kind_, int32_t alignment_) {
  if (size_ < 0) size_ = 0;
  alignment = BufferAlignmentOf(alignment_);
  // The extra bytes pay for the shift in FirstAligned: size 100 with alignment 16 takes 116 bytes,
  // and the start moves by 15 at most. Even size 0 requests at least one byte.
  allocatedSize = size_ + alignment;
  rawBlock = static_cast<uint8_t*>(KV_ALLOC_ZERO(allocatedSize));
  data = FirstAligned(rawBlock, alignment);
  size = size_;
  kind = kind_;
  scratch = RValue(0);
  ownsMemory = true;
}

IBuffer::IBuffer() {
  scratch = RValue(0);
}

IBuffer::~IBuffer() {
  Release();
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// Takes over existing memory after releasing the old block. Data starts at the given address
// without rounding, so alignment then applies to offsets only. With owns set, Release passes the
// memory to KV_FREE, so it must come from the memory manager; otherwise the caller must keep it
// alive and dispose of it.
void IBuffer::WrapMemory(void* memory, int32_t size_, int32_t kind_, int32_t alignment_,
                         bool owns) {
  Release();
  if (size_ < 0) size_ = 0;
  rawBlock = static_cast<uint8_t*>(memory);
  data = rawBlock;
  size = size_;
  kind = kind_;
  alignment = BufferAlignmentOf(alignment_);
  allocatedSize = size_ + alignment;
  // No bytes count as used yet, so ExtractRange returns null until a write or MarkUsed raises
  // usedSize, although all size bytes can be read.
  cursor = usedSize = wrapPhase = 0;
  ownsMemory = owns;
}

// The hook hears of the loss, as a move to null, while the old block is still allocated. The
// pointers are then cleared, so a second call does nothing. Cursor, kind and alignment keep their
// values.
void IBuffer::Release() {
  if (data) Buffer_NotifyRelocation(this, data, nullptr, 0);
  if (ownsMemory && rawBlock) KV_FREE(rawBlock);
  rawBlock = nullptr;
  data = nullptr;
  size = allocatedSize = usedSize = 0;
}

// The used size only rises here and stops at size: with size 10 and 4 used, an end of 7 gives 7, a
// later 3 changes nothing and 12 gives 10. The 64-bit parameter lets callers pass offset plus
// length without overflow.
void IBuffer::MarkUsed(int64_t end) {
  if (end > usedSize) usedSize = int32_t(end < size ? end : size);
}

// ---- alignment and wrap -------------------------------------------------------------

void IBuffer::WrapCursor() {
  // A wrap buffer without bytes has nowhere to go round to.
  if (size <= 0 || cursor < size) return;
  // With size 10, alignment 4 and cursor 23, two turns are taken off and the cursor becomes 3. The
  // phase holds the bytes of finished turns modulo the alignment: each turn adds 10 mod 4 = 2, so
  // two turns add 4, which is 0 again.
  int64_t turns = cursor / size;
  cursor = int32_t(cursor - turns * size);
  wrapPhase = int32_t((wrapPhase + (turns % alignment) * (size % alignment)) % alignment);
}

// What gets aligned is the position in the endless stream, cursor plus wrapPhase, not the cursor
// alone. With alignment 4, cursor 1 and phase 2, stream position 3 rounds up to 4 and the cursor
// becomes 2.
void IBuffer::AlignCursor() {
  int64_t a = alignment;
  int64_t c = ((int64_t(cursor) + wrapPhase + a - 1) & ~(a - 1)) - wrapPhase;
  if (c > INT32_MAX) c = INT32_MAX;
  cursor = int32_t(c);
  // Rounding up can reach or pass the end, and a wrap buffer's cursor must be below size before it
  // indexes data.
  if (Wraps()) WrapCursor();
}

// ---- typed access, standard kinds ------------------------------------------------------

int32_t IBuffer::Write(int32_t type, const RValue* value) {
  // The common case in one step: a fixed-size value at an aligned cursor that ends
  // inside the buffer (in a wrap buffer, before its end, which starts the next turn).
  if (const int32_t n = buffer_inline::FixedSize(type)) {
    // A u32 at cursor 4 of an 8-byte wrap buffer would end exactly at the end, so it takes the
    // longer path below, which resets the cursor and advances the phase.
    if (((cursor + wrapPhase) & (alignment - 1)) == 0 && cursor >= 0 &&
        int64_t(cursor) + n <= int64_t(size) - (Wraps() ? 1 : 0)) {
      uint8_t small[8];
      EncodeFixed(type, value, small);
      buffer_inline::Store(data + cursor, small, n);
      cursor += n;
      // The cursor cannot exceed size here, so the cap in MarkUsed is not needed.
      if (cursor > usedSize) usedSize = cursor;
      return kBufferOk;
    }
  }
  // Alignment comes before the checks, so even a refused write leaves the cursor at its aligned
  // position.
  AlignCursor();
  // A wrap buffer meets this only when it has no bytes, since AlignCursor has already folded its
  // cursor back.
  if (cursor >= size && kind != buffer_grow) return kBufferNoRoom;
  if (type < buffer_u8 || type > buffer_text) return kBufferBadValue;

  uint8_t small[8];
  const uint8_t* bytes;
  int32_t n;
  if (!Buffer_EncodeValue(type, value, small, &bytes, &n)) return kBufferBadValue;
  if (n == 0) return kBufferOk;

  int64_t end = int64_t(cursor) + n;
  if (end > size) {
    if (kind == buffer_grow) {
      // Doubling from the present size keeps a run of writes amortised; an empty
      // buffer, or a cursor far past the end, starts from the end that is needed.
      if (end > kBufferMostGrown) return kBufferNoRoom;
      int64_t grown = size > 0 ? size : end;
      while (grown < end) grown *= 2;
      // Where doubling overshoots the limit, the exact end is used, which was checked against the
      // limit above.
      if (grown > kBufferMostGrown) grown = end;
      // Growth may move the block, so data + cursor must not be computed before this call.
      GrowForWrite(int32_t(grown));
    } else if (!Wraps()) {
      return kBufferNoRoom;
    }
  }

  // For a wrap buffer the comparison is strict: a write that ends exactly at size must go through
  // the loop, which starts the next turn. Other kinds may rest with the cursor at size.
  if (!Wraps() || end < size) {
    memcpy(data + cursor, bytes, size_t(n));
    cursor = int32_t(end);
    MarkUsed(cursor);
    return kBufferOk;
  }
  // Wrap-around, byte by byte: reaching the end starts the next turn of the stream.
  for (int32_t i = 0; i < n; ++i) {
    // With size 10, a u32 at cursor 8 fills bytes 8, 9, 0 and 1 and leaves the cursor at 2.
    data[cursor++] = bytes[i];
    if (cursor == size) {
      cursor = 0;
      wrapPhase = (wrapPhase + size) % alignment;
      usedSize = size;
    }
  }
  MarkUsed(cursor);
  return kBufferOk;
}

// Reads at the cursor after aligning it, and moves it past what was read. Running out of data
// gives -3 in out and kBufferBadValue. Bounds come from size, not usedSize.
int32_t IBuffer::Read(int32_t type, RValue* out) {
  // The common case: a fixed-size value at an aligned cursor, wholly before the end.
  if (const int32_t n = buffer_inline::FixedSize(type)) {
    // Unlike in Write, a value may end exactly at size even in a wrap buffer. The cursor then
    // rests at size until the next AlignCursor or WrapCursor folds it back and updates the phase.
    if (((cursor + wrapPhase) & (alignment - 1)) == 0 && cursor >= 0 &&
        int64_t(cursor) + n <= size) {
      BufferSetNumber(out, 0);
      BufferDecodeValue(type, data + cursor, out);
      cursor += n;
      return kBufferOk;
    }
  }
  BufferSetNumber(out, 0);
  AlignCursor();
  if (cursor >= size) {
    BufferSetNumber(out, -3);
    return kBufferBadValue;
  }
  if (type == buffer_string || type == buffer_text) {
    const uint8_t* start = data + cursor;
    const void* zero = memchr(start, 0, size_t(size - cursor));
    // Without a terminator the text runs to the end of the data; it does not continue at the start
    // of a wrap buffer.
    int32_t length = zero ? int32_t(static_cast<const uint8_t*>(zero) - start) : size - cursor;
    char* text = static_cast<char*>(KV_ALLOC(length + 1));
    memcpy(text, start, size_t(length));
    text[length] = 0;
    RValue_SetString(out, text);
    KV_FREE(text);
    // One more byte is stepped over for the terminator, whether or not one was found: a text from
    // 6 to the end of a 10-byte buffer has length 4 and leaves the cursor at 11.
    int64_t next = int64_t(cursor) + length + 1;
    cursor = int32_t(next > INT32_MAX ? INT32_MAX : next);
    return kBufferOk;
  }
  int32_t n = Buffer_SizeOfType(type);
  if (int64_t(cursor) + n > size && !Wraps()) {
    BufferSetNumber(out, -3);
    return kBufferBadValue;
  }
  uint8_t bytes[8] = {0};
  if (int64_t(cursor) + n <= size) {
    memcpy(bytes, data + cursor, size_t(n));
    cursor += n;
  } else {
    // The decoder needs its bytes side by side, so a value lying across the end is gathered first,
    // with the same phase step as in Write.
    for (int32_t i = 0; i < n; ++i) {
      bytes[i] = data[cursor++];
      if (cursor == size) {
        cursor = 0;
        wrapPhase = (wrapPhase + size) % alignment;
      }
    }
  }
  // Only an unknown type fails here. Its size was 0, so the cursor moved by alignment at most, and
  // out holds 0.
  if (!BufferDecodeValue(type, bytes, out)) return kBufferBadValue;
  return kBufferOk;
}

// Uses neither the cursor nor the alignment and changes neither. A refused offset leaves out
// untouched, so callers must set a default beforehand.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
  if (offset < 0) return;
  bool text = type == buffer_string || type == buffer_text;
  int32_t n = Buffer_SizeOfType(type);
  if (!Wraps()) {
    // For text n is 0, so an offset equal to size passes and yields an empty text; this is why
    // rest is checked below.
    if (offset > size - n) return;
  } else {
    if (size <= 0) return;
    offset %= size;
  }
  if (text) {
    const uint8_t* start = data + offset;
    int32_t rest = size - offset;
    const void* zero = rest > 0 ? memchr(start, 0, size_t(rest)) : nullptr;
    int32_t length = zero ? int32_t(static_cast<const uint8_t*>(zero) - start) : rest;
    char* copy = static_cast<char*>(KV_ALLOC(length + 1));
    memcpy(copy, start, size_t(length));
    copy[length] = 0;
    RValue_SetString(out, copy);
    KV_FREE(copy);
    return;
  }
  if (n > 0 && int64_t(offset) + n <= size) {
    BufferDecodeValue(type, data + offset, out);
    return;
  }
  // A value that crosses the end of a wrap buffer comes here, and so does an unknown type, which
  // has n 0 and decodes to 0.
  uint8_t bytes[8] = {0};
  for (int32_t i = 0, p = offset; i < n; ++i) {
    bytes[i] = data[p++];
    if (p == size) p = 0;
  }
  BufferDecodeValue(type, bytes, out);
}

// Writes at a fixed offset without moving the cursor, aligning or growing, even for a grow buffer.
// Outside a wrap buffer, a value that does not fit is dropped whole rather than cut.
void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (offset < 0 || type < buffer_u8 || type > buffer_text) return;
  uint8_t small[8];
  const uint8_t* bytes;
  int32_t n;
  if (type == buffer_u8 || type == buffer_s8) {
    if (Wraps()) {
      if (size <= 0) return;
      offset %= size;
    } else if (offset >= size) {
      return;
    }
    data[offset] = uint8_t(RValue_ToInt32(value));
    MarkUsed(int64_t(offset) + 1);
    return;
  }
  if (!Buffer_EncodeValue(type, value, small, &bytes, &n)) return;
  if (!Wraps()) {
    if (offset > int64_t(size) - n) return;
    MarkUsed(int64_t(offset) + n);
    memcpy(data + offset, bytes, size_t(n));
    return;
  }
  if (size <= 0) return;
  offset %= size;
  MarkUsed(int64_t(offset) + n);
  // In a 4-byte wrap buffer, the u16 0x1234 poked at offset 3 puts 0x34 at 3 and 0x12 at 0.
  for (int32_t i = 0, p = offset; i < n; ++i) {
    data[p++] = bytes[i];
    if (p == size) p = 0;
  }
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case buffer_seek_start:
      wrapPhase = 0;
      // The position is not capped at size. A grow buffer can then be written past its end, and a
      // wrap buffer's cursor is folded back at its next aligned access.
      cursor = offset > 0 ? offset : 0;
      break;
    case buffer_seek_end: {
      wrapPhase = 0;
      int32_t back = offset > 0 ? offset : 0;
      // The offset counts backwards from the end: with size 10, an offset of 3 gives 7, 25 gives
      // 0, and a negative one gives 10.
      cursor = size - (back < size ? back : size);
      break;
    }
    case buffer_seek_relative: {
      int64_t c = int64_t(cursor) + offset;
      if (!Wraps()) {
        cursor = int32_t(c > 0 ? (c > INT32_MAX ? INT32_MAX : c) : 0);
        break;
      }
      if (size <= 0) {
        cursor = 0;
        break;
      }
      // With size 10, alignment 4, cursor 2 and offset -5, c is -3: one turn back gives cursor 7
      // and adds 4 - 2 = 2 to the phase. Stream position 9 is then congruent to -3 modulo 4, so
      // later alignment stays in step.
      if (c < 0) {
        // Each turn backwards moves the phase by alignment - (size mod alignment).
        int64_t turns = (-c + size - 1) / size;
        c += turns * size;
        int64_t step = alignment - (size % alignment);
        wrapPhase = int32_t((wrapPhase + (turns % alignment) * step) % alignment);
      }
      if (c >= size) {
        int64_t turns = c / size;
        c -= turns * size;
        wrapPhase = int32_t((wrapPhase + (turns % alignment) * (size % alignment)) % alignment);
      }
      cursor = int32_t(c);
      break;
    }
    default:
      break;
  }
  return cursor;
}

void IBuffer::Seek(int64_t position) {
  Seek(buffer_seek_start, int32_t(position < 0 ? 0 : position > INT32_MAX ? INT32_MAX : position));
}

// Grows the buffer's own block in place where the memory manager can (a large block keeps
// its pages instead of being copied into fresh ones at every doubling). The kept bytes stay
// at the aligned start, moved within the block when the block moved to another offset from
// it. Null, with the buffer as it was, when the block cannot grow.
static uint8_t* GrowOwnBlock(const IBuffer& b, int32_t newSize, bool filling) {
  // Taken before the block grows, because the old address may be gone afterwards and only the
  // offset still finds the kept bytes.
  const std::ptrdiff_t oldOffset = b.data - b.rawBlock;
  const uint32_t oldBytes = MemoryManager_UsableSize(b.rawBlock);
  const uint32_t bytes = uint32_t(int64_t(newSize) + b.alignment);
  auto* block = static_cast<uint8_t*>(
      filling ? MemoryManager_GrowFilling(b.rawBlock, bytes, __FILE__, __LINE__)
              : KV_REALLOC(b.rawBlock, bytes));
  if (!block) return nullptr;
  uint8_t* newData = FirstAligned(block, b.alignment);
  // The two ranges lie in one block and may overlap, hence memmove. It must precede the clearing
  // below, which starts where the kept bytes end.
  if (newData - block != oldOffset) memmove(newData, block + oldOffset, size_t(b.size));
  // The manager zeroed the block past its old end; what lies between the kept bytes and
  // there (the old block's slack, or kept bytes left behind by the move) is cleared here.
  uint8_t* oldEnd = std::min(block + oldBytes, newData + newSize);
  // With 100 kept bytes, an old block of 128 and no offset, bytes 100 to 127 are cleared. The cap
  // at newSize keeps the clearing inside the data.
  if (oldEnd > newData + b.size) memset(newData + b.size, 0, size_t(oldEnd - (newData + b.size)));
  return block;
}

void IBuffer::Resize(int32_t newSize) {
  ResizeBlock(newSize, false);
}

// Growth is tried in place first; shrinking, memory not owned and a failed attempt take the
// copying path. Either way the kept bytes are followed by zeros, and pointers into the old data
// must be fetched again.
void IBuffer::ResizeBlock(int32_t newSize, bool filling) {
  if (newSize < 0) newSize = 0;
  uint8_t* block = nullptr;
  uint8_t* newData = nullptr;
  // A buffer with a raised count may have sounds playing its bytes, which must be moved
  // to the new block while the old one still holds them; it keeps the copying path.
  if (ownsMemory && rawBlock && newSize > size && refCount <= 0 &&
      (block = GrowOwnBlock(*this, newSize, filling)) != nullptr) {
    // The old block is gone: the hook only compares addresses against it.
    newData = FirstAligned(block, alignment);
    Buffer_NotifyRelocation(this, data, newData, newSize);
  } else {
    block = static_cast<uint8_t*>(KV_ALLOC(int64_t(newSize) + alignment));
    newData = FirstAligned(block, alignment);
    int32_t keep = size < newSize ? size : newSize;
    if (keep > 0) memcpy(newData, data, size_t(keep));
    memset(newData + keep, 0, size_t(newSize - keep));
    // The order is copy, notify, free: the hook needs both blocks to exist, and data must still
    // hold the old address.
    Buffer_NotifyRelocation(this, data, newData, newSize);
    if (ownsMemory && rawBlock) KV_FREE(rawBlock);
  }
  rawBlock = block;
  data = newData;
  // Memory that was only borrowed has been copied by now and stays with its owner; the new block
  // belongs to the buffer.
  ownsMemory = true;
  size = newSize;
  allocatedSize = newSize + alignment;
  // A cursor at or past the new end returns to the start: shrinking to 8 bytes with the cursor at
  // 8 gives 0.
  if (cursor >= newSize) {
    cursor = 0;
    wrapPhase = 0;
  }
  if (usedSize > newSize) usedSize = newSize;
  MarkUsed(cursor);
}

// ---- raw access ---------------------------------------------------------------------

int32_t IBuffer::WriteBlock(int32_t type, const void* source, int32_t length) {
  if (type != buffer_u8) return kBufferBadType;
  if (length <= 0 || !source) return kBufferOk;
  int64_t end = int64_t(cursor) + length;
  if (end > size) {
    if (kind != buffer_grow || end > kBufferMostGrown) return kBufferNoRoom;
    int64_t doubled = int64_t(size) * 2;
    // Doubles once if that covers the write, otherwise grows to the exact end: from size 100, an
    // end of 110 gives 200 and an end of 390 gives 390.
    GrowForWrite(int32_t(doubled > end && doubled <= kBufferMostGrown ? doubled : end));
  }
  memcpy(data + cursor, source, size_t(length));
  cursor = int32_t(end);
  MarkUsed(end);
  return kBufferOk;
}

bool IBuffer::WriteEncoded(const void* bytes, int64_t n) {
  if (n <= 0) return true;
  // False means that nothing was written and the cursor stands where it was. No padding is added,
  // so an unaligned cursor is refused.
  if ((kind != buffer_grow && kind != buffer_fixed) || alignment > 4 || cursor < 0 ||
      ((cursor + wrapPhase) & (alignment - 1)) != 0)
    return false;
  const int64_t end = int64_t(cursor) + n;
  if (end > size) {
    if (kind != buffer_grow) return false;
    int64_t grown = size > 0 ? size : end;
    while (grown < end) grown *= 2;
    if (grown > INT32_MAX - 512) return false;
    GrowForWrite(int32_t(grown));
  }
  memcpy(data + cursor, bytes, size_t(n));
  cursor = int32_t(end);
  MarkUsed(end);
  return true;
}

// Returns bytes written, not elements, and ignores alignment. A grow buffer takes everything or
// nothing, a wrap buffer goes round, and other kinds take what fits: 5 bytes at cursor 7 of 10
// store 3.
int32_t IBuffer::WriteData(const void* source, int32_t elementSize, int32_t count) {
  int64_t n = int64_t(elementSize) * count;
  if (!source || n <= 0 || n > INT32_MAX) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  if (cursor < 0) cursor = 0;
  if (kind == buffer_grow) {
    int64_t end = int64_t(cursor) + n;
    if (end > kBufferMostGrown) return 0;
    if (end > size) GrowForWrite(int32_t(end));
  } else if (Wraps()) {
    if (size < 1) return 0;
    // The loop needs the cursor below size; otherwise a run would be zero or negative and the loop
    // would not advance.
    WrapCursor();
    int64_t left = n;
    // A source longer than the buffer overwrites its own beginning: ten bytes into a 4-byte buffer
    // from cursor 0 leave source bytes 8, 9, 6, 7 and the cursor at 2.
    while (left > 0) {
      int32_t run = int32_t(left < size - cursor ? left : size - cursor);
      memcpy(data + cursor, in, size_t(run));
      in += run;
      left -= run;
      cursor += run;
      if (cursor == size) {
        cursor = 0;
        wrapPhase = (wrapPhase + size) % alignment;
        usedSize = size;
      }
    }
    MarkUsed(cursor);
    return int32_t(n);
  } else {
    if (cursor >= size) return 0;
    if (n > size - cursor) n = size - cursor;
  }
  memcpy(data + cursor, in, size_t(n));
  cursor += int32_t(n);
  MarkUsed(cursor);
  return int32_t(n);
}

// Counterpart of WriteData, also counting in bytes: a wrap buffer repeats its content to fill the
// request, other kinds stop at size. The used size is neither consulted nor changed.
int32_t IBuffer::ReadData(void* destination, int32_t elementSize, int32_t count) {
  int64_t n = int64_t(elementSize) * count;
  if (!destination || n <= 0 || n > INT32_MAX) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (Wraps()) {
    if (size < 1) return 0;
    if (cursor < 0) cursor = 0;
    WrapCursor();
    int64_t left = n;
    while (left > 0) {
      int32_t run = int32_t(left < size - cursor ? left : size - cursor);
      memcpy(out, data + cursor, size_t(run));
      out += run;
      left -= run;
      cursor += run;
      if (cursor == size) {
        cursor = 0;
        wrapPhase = (wrapPhase + size) % alignment;
      }
    }
    return int32_t(n);
  }
  if (cursor < 0) cursor = 0;
  if (cursor >= size) return 0;
  if (n > size - cursor) n = size - cursor;
  memcpy(out, data + cursor, size_t(n));
  cursor += int32_t(n);
  return int32_t(n);
}

// Null is written as an empty string. The shared scratch value carries the text, so it must not be
// in use by another call meanwhile.
int32_t IBuffer::WriteString(const char* text) {
  RValue_SetString(&scratch, text ? text : "");
  int32_t status = Write(buffer_string, &scratch);
  RValue_Free(&scratch);
  return status;
}

char* IBuffer::ReadString() {
  Read(buffer_string, &scratch);
  const char* text = RValue_GetString(&scratch);
  // The copy is needed because the scratch value is released next; the caller takes ownership of
  // it.
  char* copy = text ? VXStrDup(text) : nullptr;
  RValue_Free(&scratch);
  return copy;
}

// ---- fast kind ----------------------------------------------------------------------

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
  // This kind handles unsigned bytes only, so the cursor is a plain index: no alignment, phase or
  // growth.
  if (type != buffer_u8) return kBufferBadType;
  if (cursor >= size) return kBufferNoRoom;
  data[cursor] = uint8_t(RValue_ToInt32(value));
  MarkUsed(int64_t(cursor) + 1);
  ++cursor;
  return kBufferOk;
}

// Failure leaves 0 in out, and the end of the data is reported as kBufferNoRoom, where the
// standard Read gives -3 and kBufferBadValue.
int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
  BufferSetNumber(out, 0);
  if (type != buffer_u8) return kBufferBadType;
  if (cursor >= size) return kBufferNoRoom;
  BufferSetNumber(out, data[cursor++]);
  return kBufferOk;
}

// Sets out in every case, to 0 for a wrong type or offset, unlike the standard Peek.
void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
  BufferSetNumber(out, type == buffer_u8 && offset >= 0 && offset < size ? data[offset] : 0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (type != buffer_u8 || offset < 0 || offset >= size) return;
  data[offset] = uint8_t(RValue_ToInt32(value));
  MarkUsed(int64_t(offset) + 1);
}

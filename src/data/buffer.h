// The runtime's binary buffer: a block of bytes with a cursor, read and written as
// typed little-endian values. Scripts reach buffers through the buffer table
// (buffer_table.h); file handles, saved games, networking and vertex data use the
// class directly. Every byte layout here is the stored one: little-endian values,
// IEEE halves, singles and doubles.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/rvalue.h"
#include "core/value_serialise.h"
#include "data/buffer_half.h"
#include "vm/runtime_error.h"

enum BufferType : int32_t {
  buffer_fixed = 0,
  buffer_grow = 1,
  buffer_wrap = 2,
  buffer_fast = 3,
  buffer_vbuffer = 4,  // behaves as buffer_fixed
};

enum BufferDataType : int32_t {
  buffer_u8 = 1,
  buffer_s8 = 2,
  buffer_u16 = 3,
  buffer_s16 = 4,
  buffer_u32 = 5,
  buffer_s32 = 6,
  buffer_f16 = 7,
  buffer_f32 = 8,
  buffer_f64 = 9,
  buffer_bool = 10,
  buffer_string = 11,
  buffer_u64 = 12,
  buffer_text = 13,
};

enum BufferSeekBase : int32_t {
  buffer_seek_start = 0,
  buffer_seek_relative = 1,
  buffer_seek_end = 2,
};

// Status codes of the typed operations.
constexpr int32_t kBufferOk = 0;
constexpr int32_t kBufferBadValue = -1;  // bad type code, unusable value, read past the end
constexpr int32_t kBufferNoRoom = -2;
constexpr int32_t kBufferBadType = -4;  // fast buffers: anything but bytes

// The most a grow buffer grows to: the largest block a script may ask for in one call. A
// write or copy that would take it further finds no room, as one into a full fixed buffer
// does (doubling stops short of it too).
inline constexpr int64_t kBufferMostGrown = int64_t(kVM_MaxBlockBytes);

// 1, 2, 4 or 8 for the fixed-size types; 0 for strings, text and unknown codes.
int32_t Buffer_SizeOfType(int32_t type);
// The bytes a typed write stores for the value: fixed-size types in `small`, strings and
// text as their own text. False for an unknown type or a value that gives no text.
bool Buffer_EncodeValue(int32_t type, const RValue* value, uint8_t small[8], const uint8_t** bytes,
                        int32_t* length);

// ---- the common typed cases, inline ---------------------------------------------------
// A typed access of a fixed-size value that lies wholly inside the buffer, at an aligned
// cursor, is one check, one conversion and one copy. The helpers below do that much in
// the caller; anything else (strings, wrap-arounds, growth, values that need a
// conversion call) goes to the general routines, which store the same bytes.
namespace buffer_inline {

// Sizes of the fixed-size types by code; 0 for strings, text and unknown codes.
constexpr int8_t kFixedSize[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

inline int32_t FixedSize(int32_t type) {
  return uint32_t(type) < 14u ? kFixedSize[type] : 0;
}

// The value conversions' truncations, repeated here so that a write of a number makes
// no call.
inline int32_t TruncInt32(double d) {
  return d > -2147483648.0 && d < 2147483648.0 ? int32_t(d) : INT32_MIN;
}
inline int64_t TruncInt64(double d) {
  return d > -9223372036854775808.0 && d < 9223372036854775808.0 ? int64_t(d) : INT64_MIN;
}
inline uint32_t TruncUint32(double d) {
  if (d < 0) return uint32_t(TruncInt32(d));
  if (d < 4294967296.0) return uint32_t(d);
  return uint32_t(TruncInt64(d));
}

// Hands the value of a number, boolean or int32 to put as the fixed-size C type that the
// general encoder stores for the type (put returns whether it stored it); false for any
// other value and for halves.
template <typename Put>
inline bool EncodeNumber(int32_t type, const RValue* value, Put&& put) {
  const uint32_t kind = value->Kind();
  if (kind == KIND_NUMBER || kind == KIND_BOOL) {
    const double d = value->val;
    switch (type) {
      case buffer_u8:
      case buffer_s8:
        return put(uint8_t(TruncInt32(d)));
      case buffer_u16:
        return put(uint16_t(TruncUint32(d)));
      case buffer_s16:
        return put(int16_t(TruncInt32(d)));
      case buffer_u32:
        return put(TruncUint32(d));
      case buffer_s32:
        return put(TruncInt32(d));
      case buffer_f32:
        return put(float(d));
      case buffer_f64:
        return put(d);
      case buffer_bool:
        return put(uint8_t(d > 0.5 ? 1 : 0));
      case buffer_u64:
        return put(TruncInt64(d));
      default:
        return false;
    }
  }
  if (kind == KIND_INT32) {
    const int32_t i = value->v32;
    switch (type) {
      case buffer_u8:
      case buffer_s8:
        return put(uint8_t(i));
      case buffer_u16:
      case buffer_s16:
        return put(uint16_t(i));
      case buffer_u32:
      case buffer_s32:
        return put(i);
      case buffer_f32:
        return put(float(double(i)));
      case buffer_f64:
        return put(double(i));
      case buffer_bool:
        return put(uint8_t(i >= 1 ? 1 : 0));
      case buffer_u64:
        return put(int64_t(i));
      default:
        return false;
    }
  }
  return false;
}

// A byte stored by the inline writes. As a type of its own (not a character type) it
// tells the compiler that the store cannot land on the buffer's own fields, so a run of
// byte writes keeps the cursor in a register instead of storing and reloading it on
// every value. Everything else reads and writes those bytes as characters, which may
// access any object.
enum class StoredByte : uint8_t {};

// Copies a value of a fixed-size type to its place in the buffer.
template <typename T>
inline void PutAt(uint8_t* at, T v) {
  if constexpr (sizeof(T) == 1) {
    *reinterpret_cast<StoredByte*>(at) = StoredByte(v);
  } else {
    memcpy(at, &v, sizeof(T));
  }
}

// EncodeNumber into eight bytes.
inline bool EncodeNumber(int32_t type, const RValue* value, uint8_t out[8]) {
  return EncodeNumber(type, value, [out](auto v) {
    PutAt(out, v);
    return true;
  });
}

// Stores n (1, 2, 4 or 8) bytes with a copy of known size.
inline void Store(uint8_t* to, const uint8_t* from, int32_t n) {
  switch (n) {
    case 1:
      to[0] = from[0];
      break;
    case 2:
      memcpy(to, from, 2);
      break;
    case 4:
      memcpy(to, from, 4);
      break;
    default:
      memcpy(to, from, 8);
      break;
  }
}

// The value a read of a fixed-size type gives: get(T&) fetches the C type of the type's
// bytes, or returns false, when the value is left untouched and so is the result.
template <typename Get>
inline bool Decode(int32_t type, RValue* out, Get&& get) {
  auto set = [out](uint32_t kind, uint64_t bits) {
    if (((out->kind & KIND_MASK) - 1u) < 3u) RValue_Free(out);
    out->flags = 0;
    out->kind = kind;
    out->v64 = int64_t(bits);
    return true;
  };
  auto setNumber = [&set](double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return set(KIND_NUMBER, bits);
  };
  switch (type) {
    case buffer_u8:
    case buffer_bool: {
      uint8_t v;
      return get(v) && set(KIND_INT32, v);
    }
    case buffer_s8: {
      int8_t v;
      return get(v) && set(KIND_INT32, uint32_t(int32_t(v)));
    }
    case buffer_u16: {
      uint16_t v;
      return get(v) && set(KIND_INT32, v);
    }
    case buffer_s16: {
      int16_t v;
      return get(v) && set(KIND_INT32, uint32_t(int32_t(v)));
    }
    case buffer_u32: {
      uint32_t v;
      return get(v) && set(KIND_INT64, v);
    }
    case buffer_s32: {
      uint32_t v;
      return get(v) && set(KIND_INT32, v);
    }
    case buffer_f16: {
      uint16_t v;
      return get(v) && setNumber(double(Half_ToFloat(v)));
    }
    case buffer_f32: {
      float v;
      return get(v) && setNumber(double(v));
    }
    case buffer_f64: {
      double v;
      return get(v) && setNumber(v);
    }
    case buffer_u64: {
      uint64_t v;
      return get(v) && set(KIND_INT64, v);
    }
    default:
      return false;
  }
}

}  // namespace buffer_inline

class IBuffer : public IValueStream {
 public:
  // Own memory, zero-filled: size + alignment bytes, data at the first aligned address.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // No memory: size 0, alignment 1, kind grow (a load or decode then grows it).
  IBuffer();
  ~IBuffer() override;
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Over existing memory, no copy; the alignment governs value alignment only.
  void WrapMemory(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
  // Frees the block when owned and leaves the buffer empty.
  void Release();

  // Typed access at the cursor (aligned first). Statuses: kBufferOk or a negative code.
  virtual int32_t Write(int32_t type, const RValue* value);
  virtual int32_t Read(int32_t type, RValue* out);
  virtual int32_t Seek(int32_t base, int32_t offset);
  // At an offset, no alignment, the cursor unchanged; out-of-range offsets do nothing.
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, const RValue* value);
  void Resize(int32_t newSize);

  // Raw access at the cursor, no alignment.
  int32_t WriteBlock(int32_t type, const void* source, int32_t length);
  int32_t WriteData(const void* source, int32_t elementSize, int32_t count);
  int32_t ReadData(void* destination, int32_t elementSize, int32_t count);
  int32_t WriteString(const char* text);
  // A new memory-manager copy of the buffer_string at the cursor, or null.
  char* ReadString();

  // Range operations (buffer_range.cpp); none moves the cursor but GetSurface.
  bool Save(const char* fileName, int32_t offset, int32_t size);
  int32_t Load(const char* fileName, int32_t sourceOffset, int32_t count,
               int32_t destinationOffset);
  void Base64Encode(RValue* out, int32_t offset, int32_t size);
  int32_t Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
  void MD5(RValue* out, int32_t offset, int32_t size);
  void SHA1(RValue* out, int32_t offset, int32_t size);
  void CRC32(RValue* out, int32_t offset, int32_t size);
  void CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
  void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
            bool zeroGaps);
  void GetSurface(int32_t surface);
  void SetSurface(int32_t surface, int32_t offset);
  // New memory-manager blocks owned by the caller, or null.
  uint8_t* Compress(int32_t offset, int32_t size, int32_t* length);
  uint8_t* Decompress(int32_t* length);
  int32_t LoadFromMemory(const void* source, int32_t sourceSize, int32_t sourceOffset,
                         int32_t count, int32_t destinationOffset);
  // A copy of the used-part range (offset clamped into it; negative size: all of it),
  // or null when it is empty.
  uint8_t* ExtractRange(int32_t offset, int32_t size, int32_t* length);

  // The value serialiser's view of the buffer.
  void Write(int type, const RValue& value) override { Write(type, &value); }
  void Read(int type, RValue& out) override { Read(type, &out); }
  int64_t Tell() const override { return cursor; }
  void Seek(int64_t position) override;
  int64_t Remaining() const override { return cursor < size ? int64_t(size) - cursor : 0; }
  // A growing or fixed buffer aligned to at most four bytes, its cursor aligned, takes the
  // items end to end: a growing one grown as the items one by one would grow it, a fixed
  // one only when all of them fit.
  bool WriteEncoded(const void* bytes, int64_t n) override;

  bool Wraps() const { return kind == buffer_wrap; }
  // Marks [offset, end) as written: used size raised, never above the size.
  void MarkUsed(int64_t end);

  uint8_t* rawBlock = nullptr;  // what is freed
  int32_t allocatedSize = 0;    // size + alignment
  uint8_t* data = nullptr;      // first aligned byte of the raw block
  int32_t size = 0;
  int32_t alignment = 1;  // power of two, 1 to 512
  int32_t kind = buffer_grow;
  int32_t cursor = 0;
  int32_t usedSize = 0;   // greatest end written, never above size
  int32_t wrapPhase = 0;  // wrap buffers: alignment phase carried across wrap-arounds
  RValue scratch;         // passes strings through the typed operations
  bool ownsMemory = false;
  int32_t refCount = 0;  // pending asynchronous loads into the buffer

 protected:
  void ResizeBlock(int32_t newSize, bool filling);
  // Resize for a write that runs past the end: the writes fill the block from start to
  // end, which lets a large block take whole huge pages.
  void GrowForWrite(int32_t newSize) { ResizeBlock(newSize, true); }

  // The inline cases of the typed operations: a fixed-size number at an aligned cursor
  // (or any offset) wholly inside the buffer; in a wrap buffer a write must also end
  // before the end, where the next turn of the stream begins. False leaves the buffer as
  // it was, for the general routine.
  bool WriteInPlace(int32_t type, const RValue* value) {
    return buffer_inline::EncodeNumber(type, value, [this](auto v) {
      const int32_t c = cursor;
      // A negative cursor, seen unsigned, lies past every end; the kind only matters for
      // a value that ends exactly at the end. The tests are joined without branches into
      // one, taken rarely, so that a run of writes is a straight line.
      const int64_t end = int64_t(uint32_t(c)) + int64_t(sizeof v);
      const int64_t last = int64_t(size) - (kind == buffer_wrap ? 1 : 0);
      const uint64_t misaligned = (uint32_t(c) + uint32_t(wrapPhase)) & uint32_t(alignment - 1);
      const uint64_t past = uint64_t(last - end) >> 63;
      if (__builtin_expect((misaligned | past) != 0, 0)) return false;
      buffer_inline::PutAt(data + c, v);
      cursor = int32_t(end);
      const int32_t used = usedSize;
      usedSize = int32_t(end) > used ? int32_t(end) : used;
      return true;
    });
  }
  bool ReadInPlace(int32_t type, RValue* out) {
    return buffer_inline::Decode(type, out, [this](auto& v) {
      const int32_t c = cursor;
      if (((uint32_t(c) + uint32_t(wrapPhase)) & uint32_t(alignment - 1)) != 0 ||
          int64_t(uint32_t(c)) + int64_t(sizeof v) > int64_t(size))
        return false;
      memcpy(&v, data + c, sizeof v);
      cursor = c + int32_t(sizeof v);
      return true;
    });
  }
  bool PeekInPlace(int32_t offset, int32_t type, RValue* out) const {
    return buffer_inline::Decode(type, out, [this, offset](auto& v) {
      if (int64_t(uint32_t(offset)) + int64_t(sizeof v) > int64_t(size)) return false;
      memcpy(&v, data + offset, sizeof v);
      return true;
    });
  }
  bool PokeInPlace(int32_t offset, int32_t type, const RValue* value) {
    return buffer_inline::EncodeNumber(type, value, [this, offset](auto v) {
      if (int64_t(uint32_t(offset)) + int64_t(sizeof v) > int64_t(size)) return false;
      const int32_t used = usedSize;
      buffer_inline::PutAt(data + offset, v);
      const int32_t end = offset + int32_t(sizeof v);
      usedSize = end > used ? end : used;
      return true;
    });
  }
  void AlignCursor();
  // Moves a position of a wrap buffer into 0 ... size - 1, carrying the phase.
  void WrapCursor();
};

// Kinds fixed, grow, wrap and vertex. The common typed cases run inline where the
// buffer's class is known, and first thing in a call through IBuffer; the rest reach
// the general routines.
class Buffer_Standard final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
  using IBuffer::Read;
  using IBuffer::Seek;
  using IBuffer::Write;
  int32_t Write(int32_t type, const RValue* value) override {
    if (WriteInPlace(type, value)) [[likely]]
      return kBufferOk;
    return IBuffer::Write(type, value);
  }
  int32_t Read(int32_t type, RValue* out) override {
    if (ReadInPlace(type, out)) [[likely]]
      return kBufferOk;
    return IBuffer::Read(type, out);
  }
  void Peek(int32_t offset, int32_t type, RValue* out) override {
    if (!PeekInPlace(offset, type, out)) [[unlikely]]
      IBuffer::Peek(offset, type, out);
  }
  void Poke(int32_t offset, int32_t type, const RValue* value) override {
    if (!PokeInPlace(offset, type, value)) [[unlikely]]
      IBuffer::Poke(offset, type, value);
  }
};

// Kind fast: bytes only, no alignment, growth or wrap.
class Buffer_Fast : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Fast() override;
  using IBuffer::Read;
  using IBuffer::Seek;
  using IBuffer::Write;
  int32_t Write(int32_t type, const RValue* value) override;
  int32_t Read(int32_t type, RValue* out) override;
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Copies count bytes (negative: the whole source) from source + sourceOffset into the
// buffer at destinationOffset, clamping or wrapping each side. Returns the end position
// in the buffer, or -1 when nothing could be copied.
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceSize,
                              int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                              bool allowGrow, bool destinationWraps, bool sourceWraps);
// The same rule between two plain memory areas.
int32_t Buffer_CopyToMemory(void* destination, int32_t destinationSize, const void* source,
                            int32_t sourceSize, int32_t sourceOffset, int32_t count,
                            int32_t destinationOffset, bool destinationWraps, bool sourceWraps);

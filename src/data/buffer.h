// The runtime's binary buffer: a block of bytes with a cursor, read and written as
// typed little-endian values. Scripts reach buffers through the buffer table
// (buffer_table.h); file handles, saved games, networking and vertex data use the
// class directly. Every byte layout here is the stored one: little-endian values,
// IEEE halves, singles and doubles.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "core/value_serialise.h"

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

// 1, 2, 4 or 8 for the fixed-size types; 0 for strings, text and unknown codes.
int32_t Buffer_SizeOfType(int32_t type);
// The bytes a typed write stores for the value: fixed-size types in `small`, strings and
// text as their own text. False for an unknown type or a value that gives no text.
bool Buffer_EncodeValue(int32_t type, const RValue* value, uint8_t small[8], const uint8_t** bytes,
                        int32_t* length);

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
  void AlignCursor();
  // Moves a position of a wrap buffer into 0 ... size - 1, carrying the phase.
  void WrapCursor();
};

// Kinds fixed, grow, wrap and vertex.
class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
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

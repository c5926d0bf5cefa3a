// The binary form of a value in a buffer (save games, buffers). The fields are the
// buffer's typed items, little-endian: the kind word as buffer_s32, then the payload.
#pragma once
#include <cstdint>

struct RValue;

// The buffer data types the serialised form uses.
enum : int {
  BUFFER_TYPE_S32 = 6,
  BUFFER_TYPE_F64 = 9,
  BUFFER_TYPE_STRING = 11,
  BUFFER_TYPE_U64 = 12,
};

// The typed item reads and writes of a binary buffer at its cursor; the data
// structures' buffer implements it. A read past the end is the buffer's affair;
// Remaining lets the reader refuse counts that the input cannot hold.
class IValueStream {
 public:
  virtual ~IValueStream() = default;
  // Writes one item of the type, converted from the value, and advances the cursor.
  virtual void Write(int type, const RValue& value) = 0;
  // Reads one item of the type into the value and advances the cursor.
  virtual void Read(int type, RValue& out) = 0;
  virtual int64_t Tell() const = 0;
  virtual void Seek(int64_t position) = 0;
  // Bytes left between the cursor and the end of the data.
  virtual int64_t Remaining() const = 0;
  // Writes n bytes that encode whole items of four and eight bytes, as Write lays them,
  // in one step where the stream lays such items end to end from its cursor; false,
  // leaving the stream as it was, where it does not (the items then go one by one).
  virtual bool WriteEncoded(const void* bytes, int64_t n) {
    (void)bytes;
    (void)n;
    return false;
  }
};

// The deepest nesting of arrays that a reader of stored values takes; deeper input is
// refused rather than read with one stack frame per level.
constexpr int kSerialisedDepthLimit = 10000;

void IBuffer_WriteS32(IValueStream* buffer, int32_t value);
// Writes the value. One the stored form cannot hold, or only as far more than the script
// made, raises a runtime error before anything is written: an array that contains
// itself, arrays nested deeper than kSerialisedDepthLimit, or arrays that hold, an array
// held in several places counted once for each, more elements than the largest array a
// script may make.
void RValue_Serialise(const RValue* value, IValueStream* buffer);
// Reads a value into d (expected to hold nothing). Returns false, leaving d and the
// buffer's cursor as they were, when the input is truncated, nests arrays deeper than
// kSerialisedDepthLimit, holds an array count that the remaining input cannot hold or
// a kind the runtime does not know. Pointers and kinds that need an object behind them
// read back as undefined.
bool RValue_Deserialise(RValue* d, IValueStream* buffer);

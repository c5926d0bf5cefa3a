// Typed values written to and read from a buffer at its cursor, for the records the
// runtime stores (saved rooms, saved instances, saved games): little-endian numbers of
// the buffer types and zero-terminated UTF-8 texts, aligned as the buffer aligns them.
#pragma once
#include <cstdint>
#include <string>

class IBuffer;

class BufferValueWriter {
 public:
  explicit BufferValueWriter(IBuffer* buffer) : buffer_(buffer) {}
  void S32(int32_t v);
  void U32(uint32_t v);
  void F32(float v);
  void F64(double v);
  void Flag(bool v) { S32(v ? 1 : 0); }
  // count values, each as U32 writes it; in one block where the buffer lays them end to
  // end, so that a large map costs a copy rather than a call per value.
  void U32s(const uint32_t* values, int64_t count);
  // A null text is written as the empty one.
  void Text(const char* text);
  void Text(const std::string& text) { Text(text.c_str()); }

 private:
  void Put(int32_t type, double v);
  IBuffer* buffer_;
};

// After the first failed read (past the end, an unterminated text, a refused count)
// every read answers 0 or the empty text and ok() stays false, so a record cut short
// is refused rather than read as zeros.
class BufferValueReader {
 public:
  explicit BufferValueReader(IBuffer* buffer) : buffer_(buffer) {}
  int32_t S32();
  uint32_t U32();
  int32_t S16();
  float F32();
  double F64();
  bool Flag() { return S32() != 0; }
  std::string Text();
  // A count of items of at least minBytes each that the rest of the input can hold.
  bool Count(int32_t count, int64_t minBytes);
  bool Fail() { return ok_ = false; }
  bool ok() const { return ok_; }
  IBuffer* buffer() const { return buffer_; }

 private:
  double Number(int32_t type);
  IBuffer* buffer_;
  bool ok_ = true;
};

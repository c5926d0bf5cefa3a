// A growable byte stream in memory: little-endian values, strings as a 32-bit length
// and their bytes, hexadecimal text and zlib inflation.
#pragma once
#include <cstdint>

class CStream {
 public:
  explicit CStream(uint32_t capacity = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Unless borrowed: releases the block (the position stays).
  void Free();
  int32_t GetSize() const { return static_cast<int32_t>(m_size); }
  int32_t GetPosition() const { return static_cast<int32_t>(m_position); }
  // Origin 0 from the start, 1 from the position, 2 from the end.
  int32_t Seek(int32_t offset, int16_t origin);

  int32_t ReadBuffer(void* destination, int32_t count);
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadReal();
  // A new memory-manager string, or null for length 0.
  void ReadString(char** out);

  int32_t WriteBuffer(const void* from, int32_t count);
  void WriteInteger(int32_t v);
  void WriteInt64(int64_t v);
  void WriteReal(double v);
  void WriteString(const char* s);

  // Upper-case hexadecimal text of the whole block (new string), null when empty.
  void WriteHexString(char** out);
  // Replaces the contents with the bytes of the leading hexadecimal digit pairs.
  void ReadHexString(const char* text);

  // Inflates the zlib stream that follows a 32-bit length (or the whole stream when the
  // length is 0) into a new stream positioned at 0; null on failure.
  CStream* ZDecompressStream();

  // When set, the data belongs to someone else and is never freed or resized here.
  uint32_t m_borrowed = 0;
  // The block's length; reads stop here.
  int64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;

 private:
  bool GrowFor(int64_t count);
  // Reads `count` bytes at the position, zeros beyond the end; false when nothing is left.
  bool ReadFixed(void* out, int count);
};

// zlib's chunked inflation from the source's position into the destination; returns a
// zlib code (0 when the end of the zlib stream was reached).
int CStream_Inflate(CStream* source, CStream* destination);
void* CStream_ZAlloc(void* opaque, unsigned items, unsigned size);
void CStream_ZFree(void* opaque, void* address);

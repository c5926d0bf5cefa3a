// A growable in-memory byte stream: little-endian values, strings and hex text.
#include "core/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"

namespace {

// Keeps a byte block with one position that reads and writes share, numbers being stored low byte
// first. Typed reads go through ReadFixed and typed writes through WriteBuffer, which has GrowFor
// enlarge the block; the hex routines take the whole block. m_size is both the readable length and
// the allocated size, so after growth it can exceed the bytes written. ZDecompressStream wraps the
// packed bytes in a borrowed stream, which CStream_Inflate feeds through zlib into a new one.
constexpr int kStreamInflateChunk = 16384;
constexpr int64_t kStreamMaxBlock = UINT32_MAX;

int StreamHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void StreamStoreLE(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t StreamLoadLE(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace

CStream::CStream(uint32_t capacity) {
  if (capacity > 0) {
    m_data = static_cast<uint8_t*>(KV_ALLOC_ZERO(capacity));
    if (m_data) m_size = capacity;
  }
}

CStream::~CStream() {
  Free();
}

void CStream::Free() {
  if (m_borrowed) return;
  KV_FREE(m_data);
  m_data = nullptr;
  m_size = 0;
}

// Nothing is clamped. Past the end, reads give nothing and a write grows the block, with zeros in
// the gap; a negative position makes both fail. An unknown origin leaves the position alone.
int32_t CStream::Seek(int32_t offset, int16_t origin) {
  switch (origin) {
    case 0:
      m_position = static_cast<uint32_t>(offset);
      return offset;
    case 1:
      m_position += offset;
      break;
    case 2:
      m_position = m_size + offset;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(m_position);
}

bool CStream::GrowFor(int64_t count) {
  if (m_borrowed || m_position < 0) return false;
  int64_t needed = m_position + count;
  if (needed <= m_size) return true;
  // Doubles, or takes what is needed if that is more: size 100, position 90 and 20 more bytes need
  // 110 and get 200. If doubling passes the 32-bit limit, the exact need is tried instead.
  int64_t newSize = std::max(m_size * 2, needed);
  if (newSize > kStreamMaxBlock) newSize = needed;
  if (newSize > kStreamMaxBlock) return false;
  uint8_t* grown = static_cast<uint8_t*>(KV_REALLOC(m_data, newSize));
  if (!grown) return false;
  memset(grown + m_size, 0, static_cast<size_t>(newSize - m_size));
  m_data = grown;
  m_size = newSize;
  return true;
}

int32_t CStream::ReadBuffer(void* destination, int32_t count) {
  if (!destination || count <= 0 || m_position < 0 || m_position >= m_size) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, m_size - m_position));
  memcpy(destination, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

bool CStream::ReadFixed(void* out, int count) {
  memset(out, 0, static_cast<size_t>(count));
  if (m_position < 0 || m_position >= m_size) return false;
  int64_t n = std::min<int64_t>(count, m_size - m_position);
  memcpy(out, m_data + m_position, static_cast<size_t>(n));
  // Moves by the full count even on a short read: with only bytes 01 02 left, ReadInteger gives
  // 513 and stops 2 past the end. With nothing left the position stays.
  m_position += count;
  return true;
}

int32_t CStream::ReadInteger() {
  uint8_t b[4];
  ReadFixed(b, 4);
  return static_cast<int32_t>(StreamLoadLE(b, 4));
}

int64_t CStream::ReadInt64() {
  uint8_t b[8];
  ReadFixed(b, 8);
  return static_cast<int64_t>(StreamLoadLE(b, 8));
}

double CStream::ReadReal() {
  uint64_t bits = static_cast<uint64_t>(ReadInt64());
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

void CStream::ReadString(char** out) {
  if (!out) return;
  *out = nullptr;
  int32_t length = ReadInteger();
  if (length <= 0) return;
  // Only the bytes that are there can arrive, so a damaged length cannot ask for more.
  int64_t remaining = m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
  int32_t stored = static_cast<int32_t>(std::min<int64_t>(length, remaining));
  // One byte more than is read, left zero as the terminator. A positive length with no bytes
  // behind it gives "", not null.
  char* s = static_cast<char*>(KV_ALLOC_ZERO(static_cast<uint32_t>(stored) + 1));
  if (!s) return;
  ReadBuffer(s, stored);
  *out = s;
}

int32_t CStream::WriteBuffer(const void* from, int32_t count) {
  if (count < 1 || !from) return 0;
  // All or nothing: a borrowed stream or failed growth writes no byte and leaves the position.
  if (!GrowFor(count)) return 0;
  memcpy(m_data + m_position, from, static_cast<size_t>(count));
  m_position += count;
  return count;
}

void CStream::WriteInteger(int32_t v) {
  uint8_t b[4];
  StreamStoreLE(b, static_cast<uint32_t>(v), 4);
  WriteBuffer(b, 4);
}

void CStream::WriteInt64(int64_t v) {
  uint8_t b[8];
  StreamStoreLE(b, static_cast<uint64_t>(v), 8);
  WriteBuffer(b, 8);
}

void CStream::WriteReal(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof v);
  WriteInt64(static_cast<int64_t>(bits));
}

void CStream::WriteString(const char* s) {
  // Null and "" both store just a zero length, and ReadString answers null for either. "abc"
  // stores 03 00 00 00 61 62 63.
  size_t length = s ? strlen(s) : 0;
  int32_t n = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
  WriteInteger(n);
  WriteBuffer(s, n);
}

void CStream::WriteHexString(char** out) {
  if (!out) return;
  *out = nullptr;
  if (m_size <= 0 || !m_data || m_size * 2 + 1 > kStreamMaxBlock) return;
  static const char kDigits[] = "0123456789ABCDEF";
  char* text = static_cast<char*>(KV_ALLOC(m_size * 2 + 1));
  if (!text) return;
  for (int64_t i = 0; i < m_size; ++i) {
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  text[m_size * 2] = '\0';
  *out = text;
}

void CStream::ReadHexString(const char* text) {
  if (!text || !*text) return;
  // An odd last digit is dropped: "ABC" gives the one byte AB. The second digit is read only when
  // the first is valid, so the scan never passes the terminator.
  int64_t pairs = 0;
  while (StreamHexDigit(text[2 * pairs]) >= 0 && StreamHexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
  if (pairs > kStreamMaxBlock) return;
  if (m_borrowed) {
    // Leave the lender's block alone and start one of our own.
    m_data = nullptr;
    m_borrowed = 0;
  }
  if (pairs == 0) {
    KV_FREE(m_data);
    m_data = nullptr;
  } else {
    uint8_t* block = static_cast<uint8_t*>(KV_REALLOC(m_data, pairs));
    if (!block) return;
    m_data = block;
    for (int64_t i = 0; i < pairs; ++i)
      m_data[i] =
          static_cast<uint8_t>(StreamHexDigit(text[2 * i]) << 4 | StreamHexDigit(text[2 * i + 1]));
  }
  m_size = pairs;
  m_position = 0;
}

CStream* CStream::ZDecompressStream() {
  CStream* result = new CStream(0);
  CStream source(0);
  int32_t length = m_position < m_size ? ReadInteger() : 0;
  // The source's destructor would otherwise free this stream's block.
  source.m_borrowed = 1;
  if (length == 0) {
    source.m_data = m_data;
    source.m_size = m_size;
    m_position = m_size;
  } else {
    // A length beyond the bytes that follow is clamped to them; a zlib stream cut short
    // by that fails below like any other truncated input.
    int64_t remaining = m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
    // The cast makes a length with its top bit set a large one, so the clamp never yields a
    // negative size.
    int64_t take = std::min<int64_t>(static_cast<uint32_t>(length), remaining);
    source.m_data = remaining ? m_data + m_position : nullptr;
    source.m_size = take;
    m_position += take;
  }
  source.m_position = 0;
  if (DebugConsole) DebugConsole->Output("ZDecompressStream %d\n", length);
  if (CStream_Inflate(&source, result) != Z_OK) {
    delete result;
    return nullptr;
  }
  if (DebugConsole) DebugConsole->Output("Done ZDecompressStream\n");
  // Writing left the position at the end of the output. GetSize may count zeros after it: writes
  // of 16384, 16384 and 7232 bytes hold 40000 but grow the block to 65536.
  result->m_position = 0;
  return result;
}

void* CStream_ZAlloc(void* opaque, unsigned items, unsigned size) {
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  // The 64-bit product catches what 32 bits would wrap: 65536 times 65536 would become 0.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  return MemoryManager_Alloc(static_cast<uint32_t>(bytes), __FILE__, __LINE__, true);
}

void CStream_ZFree(void* opaque, void* address) {
  MemoryManager_Free(address);
}

int CStream_Inflate(CStream* source, CStream* destination) {
  z_stream zs;
  memset(&zs, 0, sizeof zs);
  zs.zalloc = CStream_ZAlloc;
  zs.zfree = CStream_ZFree;
  int ret = inflateInit(&zs);
  if (ret != Z_OK) return ret;
  unsigned char in[kStreamInflateChunk];
  unsigned char out[kStreamInflateChunk];
  do {
    int32_t got = source->ReadBuffer(in, kStreamInflateChunk);
    // Input that ends before the zlib stream does leaves ret short of Z_STREAM_END, and the final
    // return turns that into Z_DATA_ERROR.
    if (got <= 0) break;
    zs.avail_in = static_cast<uInt>(got);
    zs.next_in = in;
    // A full output buffer may mean more is waiting, so inflate runs again on the same input until
    // it leaves room.
    do {
      zs.avail_out = kStreamInflateChunk;
      zs.next_out = out;
      ret = inflate(&zs, Z_NO_FLUSH);
      switch (ret) {
        case Z_NEED_DICT:
          // No dictionary is set here, and Z_NEED_DICT is a positive code, so it is turned into an
          // error.
          ret = Z_DATA_ERROR;
          [[fallthrough]];
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
          inflateEnd(&zs);
          return ret;
        default:
          break;
      }
      int32_t have = kStreamInflateChunk - static_cast<int32_t>(zs.avail_out);
      if (have > 0 && destination->WriteBuffer(out, have) != have) {
        inflateEnd(&zs);
        return -1;
      }
    } while (zs.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

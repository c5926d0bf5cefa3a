// Request bytes built field by field and a reader over a reply, for the tests that call the
// debugger's read commands directly.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "debug/debug_link.h"

namespace kvtest {

struct DebugRequestBytes {
  std::vector<uint8_t> bytes;
  template <typename T>
  DebugRequestBytes& Put(T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    memcpy(bytes.data() + at, &v, sizeof v);
    return *this;
  }
  DebugRequestBytes& U32(uint32_t v) { return Put(v); }
  DebugRequestBytes& U64(uint64_t v) { return Put(v); }
  DebugRequestBytes& F64(double v) { return Put(v); }
  DebugRequestBytes& Text(const std::string& t) {
    U32(uint32_t(t.size()));
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
};

struct DebugReplyReader {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  template <typename T>
  T Get() {
    T v{};
    EXPECT_LE(at + sizeof v, bytes.size()) << "read past the reply";
    if (at + sizeof v <= bytes.size()) memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t S32() { return Get<int32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  float F32() { return Get<float>(); }
  double F64() { return Get<double>(); }
  std::string Text() {
    const uint32_t n = U32();
    if (n == 0 || at + n > bytes.size()) return "<bad text>";
    std::string t(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    at += n;
    return t;
  }
  // A number value (kind word and f64); NaN when the kind is another.
  double Number() {
    const uint32_t kind = U32();
    if (kind != 0) return kind == 13 ? F64() : std::nan("");
    return F64();
  }
  bool AtEnd() const { return at == bytes.size(); }
};

// Runs one read command on the request data (without the 16-byte packet header) and
// returns the reply data (without the reply header).
inline DebugReplyReader DebugRun(uint32_t command, const DebugRequestBytes& request) {
  IBuffer reply(256, buffer_grow, 1);
  DebugRequest r{request.bytes.data(), uint32_t(request.bytes.size()), 0};
  Debug_ReadCommand(command, &reply, &r);
  DebugReplyReader out;
  out.bytes.assign(reply.data, reply.data + reply.cursor);
  return out;
}

// The bytes a writer puts into a fresh buffer.
template <typename Writer>
DebugReplyReader DebugWritten(Writer write) {
  IBuffer b(256, buffer_grow, 1);
  write(&b);
  DebugReplyReader out;
  out.bytes.assign(b.data, b.data + b.cursor);
  return out;
}

}  // namespace kvtest

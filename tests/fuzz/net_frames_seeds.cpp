// Writes seed files for the network framing fuzz target into the directory given: framed
// and debugger packets, WebSocket frames of each length code, masked and fragmented,
// control frames, upgrade requests and upgrade responses, each behind its layer byte.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds every seed in memory from small helpers, then writes each to its own numbered file.
// SeedU32 lays down little-endian header words, SeedPacket puts such a header before a payload,
// and SeedFrame wraps a payload, which may itself be a packet, as a WebSocket frame. main joins
// their output behind a first byte from 0 to 4 that selects the layer.
void SeedU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

std::string SeedPacket(const std::string& payload) {
  std::string out;
  SeedU32(out, 0xDEADC0DE);
  SeedU32(out, 12);
  SeedU32(out, uint32_t(payload.size()));
  return out + payload;
}

std::string SeedFrame(uint8_t first, const std::string& payload, bool masked) {
  std::string out(1, char(first));
  const uint8_t mask = masked ? 0x80 : 0;
  const size_t n = payload.size();
  // The length takes the shortest form that holds it, high byte first: 5 fits in the second byte
  // itself, 200 becomes 126, 00, C8, and 70000 becomes 127 and eight bytes ending in 01 11 70.
  if (n <= 125) {
    out += char(mask | n);
  } else if (n < 65536) {
    out += char(mask | 126);
    out += char(n >> 8);
    out += char(n);
  } else {
    out += char(mask | 127);
    // The cast keeps the shift by 56 defined where size_t has only 32 bits.
    for (int i = 7; i >= 0; --i) out += char(uint64_t(n) >> (8 * i));
  }
  const char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) out.append(key, 4);
  for (size_t i = 0; i < n; ++i) out += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  std::string debugPacket;
  SeedU32(debugPacket, 0xBE11C0DE);
  SeedU32(debugPacket, 44);
  SeedU32(debugPacket, 48);
  // The 36 filler bytes after 12 bytes of words make 48, the value of the third word.
  debugPacket += std::string(36, 'd');
  // The explicit length keeps the closing zero byte, at which a plain C string would end.
  const std::string greeting("KV:Studio-Connect\0", 18);
  const std::string response =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  // The last seed stops after 40 characters, 6 into the response's second line, so its headers
  // never end.
  const std::vector<std::string> seeds = {
      std::string(1, 0) + SeedPacket("hello") + SeedPacket(std::string(300, 'x')) + "raw",
      std::string(1, 0) + debugPacket + "tail",
      std::string(1, 1) + SeedFrame(0x82, "short", false) +
          SeedFrame(0x82, std::string(200, 'm'), false),
      std::string(1, 1) + SeedFrame(0x02, "one-", false) + SeedFrame(0x00, "two-", false) +
          SeedFrame(0x80, "three", false),
      std::string(1, 1) + SeedFrame(0x89, "ping", false) + SeedFrame(0x8A, "", false) +
          SeedFrame(0x88, "\x0f\xa1", false),
      std::string(1, 2) + SeedFrame(0x82, SeedPacket("framed"), true) +
          SeedFrame(0x82, std::string(70000, 'b'), true),
      std::string(1, 3) +
          "GET / HTTP/1.1\r\nHost: a:1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" +
          SeedFrame(0x82, "after", true),
      std::string(1, 3) +
          "GET / HTTP/1.1\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
          "sec-websocket-key: k\r\n\r\n",
      std::string(1, 4) + response + SeedFrame(0x82, greeting, false),
      std::string(1, 4) + response.substr(0, 40),
  };
  int i = 0;
  for (const std::string& s : seeds) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i++);
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fwrite(s.data(), 1, s.size(), f);
      fclose(f);
    }
  }
  return 0;
}

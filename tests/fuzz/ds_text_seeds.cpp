// Writes seed texts for the data-structure text fuzz target into the directory given:
// texts of each kind and version, behind the byte that picks the reader.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The hexadecimal text of a little-endian stream, built field by field.
struct Text {
  std::string hex;
  Text& Bytes(const void* p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<const uint8_t*>(p)[i];
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return *this;
  }
  Text& I32(int32_t v) { return Bytes(&v, 4); }
  Text& I64(int64_t v) { return Bytes(&v, 8); }
  Text& Real(double v) { return I32(0).Bytes(&v, 8); }
  Text& Str(const char* s) { return I32(1).I32(int32_t(strlen(s))).Bytes(s, strlen(s)); }
};

void Put(const std::string& dir, int index, char pick, const std::string& text) {
  std::string path = dir + "/seed" + std::to_string(index);
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fputc(pick, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  int i = 0;
  // Pick bytes 0 to 5: stack, queue, list, priority, grid, map; +6 the legacy layout.
  Put(dir, i++, 0, Text().I32(103).I32(2).Real(1).Str("ab").hex);
  Put(dir, i++, 1, Text().I32(203).I32(2).I32(1).I32(3).Real(1).I32(5).I32(7).I32(9).hex);
  Put(dir, i++, 2,
      Text()
          .I32(303)
          .I32(4)
          .Real(-0.5)
          .Str("x")
          .I32(2)
          .I32(2)
          .Real(1)
          .I32(10)
          .I64(-3)
          .I32(13)
          .Real(1)
          .hex);
  Put(dir, i++, 2, Text().I32(302).I32(1).I32(2).I32(1).I32(2).Real(1).Real(2).hex);
  Put(dir, i++, 2, Text().I32(302).I32(1).I32(2).I32(2).I32(1).Real(1).I32(1).Str("y").hex);
  Put(dir, i++, 2, Text().I32(301).I32(1).I32(2).I32(1).I32(1).Real(4).hex);
  Put(dir, i++, 8, Text().I32(303).I32(1).I32(0).Real(2).I32(1).Bytes("z", 1).hex);
  Put(dir, i++, 3, Text().I32(503).I32(2).Real(2).Real(1).Str("b").Str("a").hex);
  Put(dir, i++, 4, Text().I32(603).I32(2).I32(1).Real(1).I32(5).hex);
  Put(dir, i++, 5, Text().I32(403).I32(2).Str("k").Real(2.5).Real(1).Str("v").hex);
  Put(dir, i++, 5, "1:61:4004000000000000,2:4000000000000000:6263");
  return 0;
}

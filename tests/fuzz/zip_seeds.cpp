// Writes seed archives for the zip fuzz target into the directory given: stored
// entries, a folder, a name that tries to leave the folder and a link entry.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// CRC-32 as zip uses it, worked bit by bit with the reflected polynomial. `0u - (c & 1u)` is all
// ones when the low bit is set and zero otherwise, so the polynomial is applied without a branch.
// Empty data gives 0.
uint32_t Crc(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Low byte first, the order zip wants for its numbers. Bits above the sixteenth are dropped.
void U16(std::string& o, uint32_t v) {
  o += char(v & 0xFF);
  o += char((v >> 8) & 0xFF);
}
void U32(std::string& o, uint32_t v) {
  U16(o, v & 0xFFFF);
  U16(o, v >> 16);
}

struct Entry {
  std::string name, data;
  uint32_t unixMode;  // 0: none recorded
};

// A stored (uncompressed) archive of the entries.
std::string Archive(const std::vector<Entry>& entries) {
  std::string out, central;
  for (const Entry& e : entries) {
    // Taken before the local header is added, because the central directory must point at that
    // header. The header has 30 fixed bytes, so "a.txt" holding "alpha" takes 40 and a next entry
    // would start at offset 40.
    uint32_t offset = uint32_t(out.size());
    uint32_t crc = Crc(e.data);
    U32(out, 0x04034b50);
    U16(out, 20);
    U16(out, 0);
    U16(out, 0);
    U32(out, 0x00210000);
    U32(out, crc);
    // Compressed and uncompressed size are equal, as the entries are stored with method 0.
    U32(out, uint32_t(e.data.size()));
    U32(out, uint32_t(e.data.size()));
    U16(out, uint32_t(e.name.size()));
    U16(out, 0);
    out += e.name + e.data;
    U32(central, 0x02014b50);
    // The high byte 3 names Unix as the host system, which tells a reader that the external
    // attributes below carry a Unix mode.
    U16(central, e.unixMode ? (3u << 8) | 20 : 20);
    U16(central, 20);
    U16(central, 0);
    U16(central, 0);
    U32(central, 0x00210000);
    U32(central, crc);
    U32(central, uint32_t(e.data.size()));
    U32(central, uint32_t(e.data.size()));
    U16(central, uint32_t(e.name.size()));
    U16(central, 0);
    U16(central, 0);
    U16(central, 0);
    U16(central, 0);
    // The Unix mode sits in the upper half of the external attributes. Mode 0120777 marks a
    // symbolic link, whose data is the link's target.
    U32(central, e.unixMode << 16);
    U32(central, offset);
    central += e.name;
  }
  // Must be read before the central directory is appended, since the end record gives the offset
  // where the directory starts.
  uint32_t at = uint32_t(out.size());
  out += central;
  U32(out, 0x06054b50);
  U16(out, 0);
  U16(out, 0);
  U16(out, uint32_t(entries.size()));
  U16(out, uint32_t(entries.size()));
  U32(out, uint32_t(central.size()));
  U32(out, at);
  U16(out, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  // The name of a folder entry ends in a slash and has no data. In the last archive the second
  // entry lies below the link made by the first, so the order of the two matters.
  const std::string seeds[] = {
      Archive({{"a.txt", "alpha", 0}}),
      Archive({{"dir/", "", 040755}, {"dir/b.bin", std::string(300, 'b'), 0100644}}),
      Archive({{"../up.txt", "x", 0}, {"/abs.txt", "y", 0}, {"ok.txt", "z", 0}}),
      Archive({{"link", "/etc/passwd", 0120777}, {"link/x", "w", 0}}),
  };
  int n = 0;
  for (const std::string& s : seeds) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fwrite(s.data(), 1, s.size(), f);
      fclose(f);
    }
  }
  return 0;
}

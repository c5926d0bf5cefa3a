// Writes seed files for the EXTN chunk's fuzz target into the directory given: chunk
// bodies as the target places them (at file offset 16), with packages, empty slots,
// files, functions, argument lists and texts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A body under construction: records are appended and their offsets patched in place.
struct Body {
  // Added to every offset the body hands out, because offsets count from the start of the file,
  // not of the body: in an empty body Here() is 16.
  static constexpr uint32_t kBase = 16;
  std::vector<uint8_t> bytes;

  uint32_t Here() const { return kBase + uint32_t(bytes.size()); }
  // Returns an index into `bytes` for a later Patch, not a file offset as Here and Text do; mixing
  // the two would be off by kBase.
  uint32_t Word(uint32_t v) {
    const uint32_t at = uint32_t(bytes.size());
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &v, 4);
    return at;
  }
  void Patch(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  // No padding follows the terminator, so words appended after a text may start at an odd offset.
  uint32_t Text(const std::string& s) {
    const uint32_t offset = Here();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return offset;
  }
};

struct Function {
  const char* name;
  int32_t id;
  uint32_t kind, ret;
  const char* external;
  std::vector<uint32_t> types;
};
// A null text is stored as offset 0, while "" gets a real offset to a lone zero byte.
struct File {
  const char* name;
  const char* final;
  const char* init;
  std::vector<Function> functions;
};
struct Package {
  const char* name;
  std::vector<File> files;
  // When false, the package still counts and keeps its slot, but the slot's offset stays 0.
  bool present = true;
};

// Texts go first, then the count, the offsets and the records.
std::vector<uint8_t> Write(const std::vector<Package>& packages) {
  Body b;
  const uint32_t countAt = b.Word(0);
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < packages.size(); ++i) slots.push_back(b.Word(0));
  b.Patch(countAt, uint32_t(packages.size()));
  auto text = [&b](const char* s) -> uint32_t {
    if (!s) return 0;
    return b.Text(s);
  };
  for (size_t i = 0; i < packages.size(); ++i) {
    const Package& p = packages[i];
    if (!p.present) continue;
    const uint32_t name = text(p.name);
    // All of a package's texts are appended before its record starts; one appended later would
    // land between the record's words. Braced lists evaluate left to right, so the texts lie in
    // the order written.
    std::vector<std::vector<uint32_t>> fileTexts;
    for (const File& f : p.files) fileTexts.push_back({text(f.name), text(f.final), text(f.init)});
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> functionTexts;
    for (const File& f : p.files) {
      functionTexts.emplace_back();
      for (const Function& fn : f.functions)
        functionTexts.back().push_back({text(fn.name), text(fn.external)});
    }
    // For one.bin the count, one slot and the texts take 45 bytes, so this stores 61.
    b.Patch(slots[i], b.Here());
    b.Word(name);
    b.Word(0);
    b.Word(0);
    b.Word(uint32_t(p.files.size()));
    std::vector<uint32_t> fileSlots;
    // The whole slot table is reserved before any file record, which keeps it contiguous; each
    // slot is patched when its record begins.
    for (size_t j = 0; j < p.files.size(); ++j) fileSlots.push_back(b.Word(0));
    for (size_t j = 0; j < p.files.size(); ++j) {
      const File& f = p.files[j];
      b.Patch(fileSlots[j], b.Here());
      for (uint32_t t : fileTexts[j]) b.Word(t);
      b.Word(1);
      b.Word(uint32_t(f.functions.size()));
      std::vector<uint32_t> functionSlots;
      for (size_t k = 0; k < f.functions.size(); ++k) functionSlots.push_back(b.Word(0));
      for (size_t k = 0; k < f.functions.size(); ++k) {
        const Function& fn = f.functions[k];
        b.Patch(functionSlots[k], b.Here());
        b.Word(functionTexts[j][k].first);
        b.Word(uint32_t(fn.id));
        b.Word(fn.kind);
        b.Word(fn.ret);
        b.Word(functionTexts[j][k].second);
        // Taken from the vector, so the count always agrees with the words that follow.
        b.Word(uint32_t(fn.types.size()));
        for (uint32_t t : fn.types) b.Word(t);
      }
    }
  }
  return b.bytes;
}

void Save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  // Not a zero-length file: it holds one word, a package count of 0.
  Save(dir, "empty.bin", Write({}));
  Save(dir, "one.bin",
       Write({{"pkg",
               {{"ext.so",
                 "fin",
                 "ini",
                 {{"add", 0, 12, 2, "add", {2, 2}}, {"join", 1, 11, 1, "join", {1, 1}}}}}}}));
  // Covers an empty middle slot, null and "" texts, id 7 used by two functions, and a list of 20
  // argument types.
  Save(dir, "many.bin",
       Write({{"VexoGames", {{"maker.so", nullptr, "setup", {{"m", 3, 11, 2, "m", {}}}}}},
              {nullptr, {}, false},
              {"game",
               {{"a.dll", "", "", {{"wide", 7, 12, 2, "wide", std::vector<uint32_t>(20, 2)}}},
                {"b.so", "bye", nullptr, {{"dup", 7, 11, 1, "dup", {1, 2, 1, 2}}}}}}}));
  return 0;
}

// Fuzz target of the achievement cache loader: any bytes are walked into whole records
// only (never past the image), and the records read back, written out as a cache file
// image, parse to the very same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/platform_family.h"

namespace {

struct Record {
  int32_t kind;
  std::string name;
  uint32_t value;
};

void Collect(int32_t kind, const char* name, uint32_t value, void* user) {
  static_cast<std::vector<Record>*>(user)->push_back({kind, name, value});
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> image(data, data + size);
  std::vector<Record> records;
  const int32_t n = Platform_ParseAchievementCache(image.empty() ? nullptr : image.data(),
                                                   int32_t(image.size()), Collect, &records);
  if (n != int32_t(records.size())) std::abort();

  std::vector<uint8_t> again;
  for (const Record& r : records) {
    PutLE32(again, uint32_t(r.kind));
    again.insert(again.end(), r.name.begin(), r.name.end());
    again.push_back(0);
    PutLE32(again, r.value);
  }
  if (again.size() > image.size()) std::abort();
  std::vector<Record> back;
  Platform_ParseAchievementCache(again.empty() ? nullptr : again.data(), int32_t(again.size()),
                                 Collect, &back);
  if (back.size() != records.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i].kind != records[i].kind || back[i].name != records[i].name ||
        back[i].value != records[i].value)
      std::abort();
  return 0;
}

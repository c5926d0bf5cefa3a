// Writes the debug information file: three chunks whose tables point at records and
// texts stored after them in the same chunk.
#include "gamedata/debug_info_writer.h"

#include <algorithm>
#include <cstring>

namespace gamedata {

namespace {

void DebugInfoPut32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void DebugInfoSet32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Opens a chunk and answers where its length word lies.
size_t DebugInfoBeginChunk(std::vector<uint8_t>& out, const char tag[4]) {
  out.insert(out.end(), tag, tag + 4);
  DebugInfoPut32(out, 0);
  return out.size() - 4;
}

void DebugInfoEndChunk(std::vector<uint8_t>& out, size_t lengthAt) {
  while (out.size() % 4) out.push_back(0);
  DebugInfoSet32(out, lengthAt, uint32_t(out.size() - lengthAt - 4));
}

// A table of `count` offsets, filled in as the texts after it are written.
size_t DebugInfoTable(std::vector<uint8_t>& out, size_t count) {
  DebugInfoPut32(out, uint32_t(count));
  const size_t at = out.size();
  out.resize(out.size() + 4 * count, 0);
  return at;
}

void DebugInfoText(std::vector<uint8_t>& out, size_t tableAt, size_t slot, const std::string& s) {
  DebugInfoSet32(out, tableAt + 4 * slot, uint32_t(out.size()));
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> WriteDebugInfo(const std::vector<DebugCodeSpec>& codes,
                                    const std::vector<std::string>& instanceNames) {
  std::vector<uint8_t> out = {'V', 'X', 'D', 'B', 0, 0, 0, 0};
  int32_t indexCount = 0;
  for (const DebugCodeSpec& c : codes) indexCount = std::max(indexCount, c.codeIndex + 1);

  // DBGI: entry numbers by code index (entry j for the j-th code with a record), then the
  // record offsets by entry, then the records: a word count and {offset, position} pairs.
  size_t chunk = DebugInfoBeginChunk(out, "DBGI");
  std::vector<const DebugCodeSpec*> recorded;
  for (const DebugCodeSpec& c : codes)
    if (!c.lines.empty()) recorded.push_back(&c);
  DebugInfoPut32(out, uint32_t(indexCount));
  const size_t numbersAt = out.size();
  out.resize(out.size() + 4 * size_t(indexCount), 0xFF);
  const size_t offsetsAt = DebugInfoTable(out, recorded.size());
  for (size_t j = 0; j < recorded.size(); ++j) {
    DebugInfoSet32(out, numbersAt + 4 * size_t(recorded[j]->codeIndex), uint32_t(j));
    DebugInfoSet32(out, offsetsAt + 4 * j, uint32_t(out.size()));
    DebugInfoPut32(out, uint32_t(recorded[j]->lines.size() * 2));
    for (const auto& [offset, position] : recorded[j]->lines) {
      DebugInfoPut32(out, uint32_t(offset));
      DebugInfoPut32(out, uint32_t(position));
    }
  }
  DebugInfoEndChunk(out, chunk);

  chunk = DebugInfoBeginChunk(out, "SCPT");
  const size_t sourcesAt = DebugInfoTable(out, size_t(indexCount));
  for (const DebugCodeSpec& c : codes)
    if (!c.source.empty()) DebugInfoText(out, sourcesAt, size_t(c.codeIndex), c.source);
  DebugInfoEndChunk(out, chunk);

  chunk = DebugInfoBeginChunk(out, "INST");
  const size_t namesAt = DebugInfoTable(out, instanceNames.size());
  for (size_t i = 0; i < instanceNames.size(); ++i)
    DebugInfoText(out, namesAt, i, instanceNames[i]);
  DebugInfoEndChunk(out, chunk);

  DebugInfoSet32(out, 4, uint32_t(out.size() - 8));
  return out;
}

}  // namespace gamedata

// The debug information file that lies beside a game file: per code index its line
// record (byte-code offsets and source positions) and its source text, and the names of
// the instance creation codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct DebugCodeSpec {
  int32_t codeIndex = 0;
  std::string source;  // empty: the code has no source text
  // {byte-code offset, position in the source text}, offsets rising; empty: no record.
  std::vector<std::pair<int32_t, int32_t>> lines;
};

// The whole file: "VXDB", the size after the first 8 bytes, then the DBGI chunk (code
// index -> entry number -> record offset, with the records), the SCPT chunk (a count and
// per code index the offset of its zero-terminated source text, with the texts) and the
// INST chunk (a count and the offsets of the names, with the names). Offsets count from
// the start of the file; 0 stands for none.
std::vector<uint8_t> WriteDebugInfo(const std::vector<DebugCodeSpec>& codes,
                                    const std::vector<std::string>& instanceNames = {});

}  // namespace gamedata

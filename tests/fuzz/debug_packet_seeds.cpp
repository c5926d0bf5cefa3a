// Writes seed files for the debugger packet fuzz target into the directory given: one
// packet of each command (after the magic, header size and total), a batch of every
// read command, and a small debug information file, each behind its layer byte.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void SeedU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

void SeedWrite(const std::string& dir, const std::string& name, const std::string& bytes) {
  FILE* f = fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  for (uint32_t command = 0; command <= 22; ++command) {
    // Layer 0; the fuzz target puts magic, header size and total in front: the command
    // word and a little request data follow.
    std::string s(1, '\0');
    SeedU32(s, command);
    SeedU32(s, 1);
    SeedU32(s, 7);
    SeedU32(s, 0xFFFFFFFF);
    SeedWrite(dir, "command_" + std::to_string(command), s);
  }
  // A breakpoint list of two records (address, enabled, condition size and bytes).
  std::string breakpoints(1, '\0');
  SeedU32(breakpoints, 9);
  SeedU32(breakpoints, 0);
  SeedU32(breakpoints, 2);
  for (uint32_t enabled : {1u, 0u}) {
    SeedU32(breakpoints, 0x1000);
    SeedU32(breakpoints, 0);
    SeedU32(breakpoints, enabled);
    SeedU32(breakpoints, 2);
    breakpoints += "\x01\x02";
  }
  SeedWrite(dir, "breakpoints", breakpoints);
  // Well-formed requests of the inspection commands.
  auto request = [&](const std::string& name, uint32_t command,
                     const std::vector<uint32_t>& words) {
    std::string r(1, '\0');
    SeedU32(r, command);
    for (uint32_t w : words) SeedU32(r, w);
    SeedWrite(dir, name, r);
  };
  request("instances", 7, {3, 100000, 100001, 0xFFFFFFFF});
  request("structs", 8, {2, 1, 0, 0, 0});
  request("state_full", 11, {0x7F});
  request("arrays", 12, {1, 1, 0, 0});
  request("data_structures", 13,
          {6, 0, 0, 0xFFFFFFFF, 1, 0, 0, 2, 0, 1, 3, 0, 0, 4, 0, 0, 5, 0, 3});
  request("set_number", 17, {5, 0, 1, 2, 0, 0, 0x40240000});
  std::string text(1, '\0');
  for (uint32_t w : {17u, 0u, 0u, 0u, 0u, 1u, 3u}) SeedU32(text, w);
  text += "abc";
  SeedWrite(dir, "set_text", text);
  request("images", 18, {2, 0, 0, 0, 1});
  std::string batch(1, '\0');
  SeedU32(batch, 19);
  const std::vector<uint32_t> reads = {1, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 2};
  SeedU32(batch, uint32_t(reads.size()));
  for (uint32_t c : reads) {
    SeedU32(batch, c);
    SeedU32(batch, 0);
  }
  SeedWrite(dir, "batch", batch);
  std::string info(1, '\1');
  SeedU32(info, 0x42445856);
  SeedU32(info, 24);
  SeedU32(info, 0x54534E49);
  SeedU32(info, 8);
  SeedU32(info, 1);
  SeedU32(info, 28);
  SeedU32(info, 0x454D414E);
  SeedU32(info, 0);
  SeedWrite(dir, "info", info);
  return 0;
}

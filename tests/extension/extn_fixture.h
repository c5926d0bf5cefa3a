// EXTN chunk bodies from the tests' own Python writer (extn_writer.py), and game files
// that carry one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "support/test_support.h"

namespace kvextn {

// The chunk body described by the JSON text, placed at file offset `base`.
inline std::vector<uint8_t> PythonBody(const std::string& json, uint32_t base) {
  const std::string writer = KV_TEST_EXTLIB_WRITER;
  const std::string directory = writer.substr(0, writer.rfind('/'));
  const std::string program = "import json, sys\nsys.path.insert(0, r'''" + directory +
                              "''')\nimport extn_writer\nsys.stdout.write(extn_writer.write("
                              "json.loads(r'''" +
                              json + "'''), " + std::to_string(base) + ").hex())\n";
  int code = -1;
  const std::string hex = kvtest::RunPython(program, &code);
  EXPECT_EQ(code, 0) << hex;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A game file whose EXTN chunk is the Python writer's body for `json`: `fill` adds the
// rest of the game; the file is built twice so that the body's offsets match where the
// chunk lands.
inline std::vector<uint8_t> GameWithExtensions(
    const std::string& json, const std::function<void(gamedata::GameDataWriter&)>& fill) {
  const std::vector<uint8_t> probe = PythonBody(json, 0);
  auto build = [&](std::vector<uint8_t> body) {
    gamedata::GameDataWriter w;
    fill(w);
    w.AddRawChunk("EXTN", std::move(body));
    return w.Build();
  };
  const std::vector<uint8_t> placed = build(std::vector<uint8_t>(probe.size(), 0));
  const long base = gamedata::FindChunk(placed, "EXTN");
  EXPECT_GT(base, 0);
  std::vector<uint8_t> file = build(PythonBody(json, uint32_t(base)));
  EXPECT_EQ(gamedata::FindChunk(file, "EXTN"), base);
  return file;
}

}  // namespace kvextn

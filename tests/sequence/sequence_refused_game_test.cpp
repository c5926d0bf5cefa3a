// The game executable refuses a file whose sequence or curve chunk is damaged: one line
// on standard error naming the chunk and what was wrong, and exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/sequence_chunks.h"
#include "support/test_support.h"

namespace {

namespace gd = gamedata;

class SequenceChunksRefusedTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1); }

  // The executable's own code (it binds its compiled functions one for one) and the
  // chunks the case adds; what a headless run writes on standard error.
  std::string Run(const std::function<void(gd::GameDataWriter&)>& add, int* code) {
    gd::GameDataWriter w;
    gd::HeaderSpec header;
    header.roomOrder = {0};
    w.SetHeader(header);
    gd::AddInkstandLibrary(w, {});
    add(w);
    const std::vector<uint8_t> file = w.Build();
    const std::string path = dir_.File("damaged.win");
    kvtest::WriteFile(path, std::string(file.begin(), file.end()));
    return kvtest::RunCommand({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", KV_PHILTRONE,
                               "-headless", "-game", path},
                              code);
  }
  static int Lines(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  }

  kvtest::TempDir dir_;
};

TEST_F(SequenceChunksRefusedTest, AnUnknownTrackTypeOrLateCurvesEndTheRunWithOne) {
  struct Case {
    const char* what;
    std::function<void(gd::GameDataWriter&)> add;
    const char* message;
  };
  const Case cases[] = {
      {"unknown type",
       [](gd::GameDataWriter& w) {
         gd::SequenceSpec s{.name = "seq_bad"};
         s.tracks = {{.type = "WobbleTrack"}};
         gd::WriteSequences(w, {s});
       },
       "chunk SEQN"},
      {"curves after sequences",
       [](gd::GameDataWriter& w) {
         gd::SequenceSpec s{.name = "seq_curved"};
         gd::SequenceTrackSpec t{.type = "GroupTrack"};
         t.curves = {{.curve = {}}};
         s.tracks = {t};
         gd::WriteSequences(w, {s});
         gd::WriteAnimCurves(w, {{.name = "ac_late"}});
         w.SetChunkOrder({"SEQN", "ACRV"});
       },
       "chunk ACRV"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string out = Run(c.add, &code);
    EXPECT_EQ(code, 1) << c.what << "\n" << out;
    EXPECT_EQ(Lines(out, "\n"), 1) << c.what << "\n" << out;
    EXPECT_EQ(Lines(out, "Failed to load the game"), 1) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace

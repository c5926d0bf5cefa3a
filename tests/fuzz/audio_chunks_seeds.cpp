// Writes seed files for the audio chunks' fuzz target into the directory given: game
// files with sounds of every kind, audio groups and embedded WAVs, and a group file.
#include <cstdio>
#include <string>

#include "gamedata/audio_chunks.h"
#include "gamedata/game_data_writer.h"

namespace {

void Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  const std::vector<uint8_t> wav =
      gamedata::MakeWav16(gamedata::SineTone(440, 0.01, 8000), 8000, 1);
  {
    gamedata::GameDataWriter w;
    gamedata::WriteSounds(w, {{.name = "a", .audioIndex = 0},
                              {.name = "b", .kind = 102, .audioIndex = 1},
                              {.present = false},
                              {.name = "c", .kind = 100, .fileName = "c.ogg"}});
    gamedata::WriteEmbeddedAudio(w, {wav, wav});
    Write(dir, "sounds.win", w.Build());
  }
  {
    gamedata::GameDataWriter w;
    gamedata::WriteSounds(w, {{.name = "a", .group = 0, .audioIndex = 0},
                              {.name = "b", .group = 1, .audioIndex = 0},
                              {.name = "c", .group = 1, .audioIndex = 1}});
    gamedata::WriteAudioGroups(w, {"audiogroup_default", "music"});
    gamedata::WriteEmbeddedAudio(w, {wav});
    Write(dir, "groups.win", w.Build());
  }
  Write(dir, "audiogroup.dat", gamedata::BuildAudioGroupFile({wav, wav}));
  return 0;
}

// Writes seed files for the sequence chunks' fuzz target into the directory given: game
// files whose rooms list sequences, written by the room writer.
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"

namespace {

void Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  {
    gamedata::GameDataWriter w;
    gamedata::RoomSpec a{.name = "rm_a", .format = 3};
    a.sequences = {0, 1, 2, 3, 7, -1};
    gamedata::RoomSpec b{.name = "rm_b", .format = 3};
    b.sequences = {3};
    gamedata::RoomSpec none{.name = "rm_none", .format = 3};
    gamedata::WriteRooms(w, {a, b, none, {.present = false}});
    Write(argv[1], "rooms.win", w.Build());
  }
  {
    // Layers beside the sequence list.
    gamedata::GameDataWriter w;
    gamedata::RoomSpec r{.name = "rm_layers", .format = 3};
    r.layers = {{.name = "Assets", .id = 9, .type = 3, .depth = 200}};
    r.sequences = {1, 0};
    gamedata::WriteRooms(w, {r});
    Write(argv[1], "rooms_layers.win", w.Build());
  }
  return 0;
}

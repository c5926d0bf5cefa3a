// Writes seed files for the loader fuzz target into the directory given.
#include <cstdio>
#include <string>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

std::vector<uint8_t> Seed(int version, int generation) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec h;
  h.version = uint8_t(version);
  h.runtimeGeneration = generation;
  h.roomOrder = {0, 1};
  if (version < 8) h.roomOrder.clear();
  h.flags = 0x8000;
  w.SetHeader(h);
  int a = w.AddCodeEntry(
      {.name = "kvl_Script_main",
       .code = Words({0x13000000, 0x45000000, 0xa0000000, 0xd9000000, 0, 0x41000000, 1, 2})});
  int b = w.AddCodeEntry({.name = "kvl_Script_b", .code = Words({0x45000000, 0x20000000})});
  w.AddVariable({.name = "score", .scope = -1, .index = 0, .uses = {{a, 4}, {b, 0}}});
  w.AddVariable({.name = "arguments", .scope = -1, .index = -6});
  w.AddFunction({.name = "show_message", .uses = {{a, 12}}});
  if (version >= 15) w.AddCodeLocals({.codeName = "kvl_Script_main", .locals = {{0, "i"}}});
  w.AddGlobalInit(0);
  w.AddGameEnd(1);
  w.AddTexturePageEntry({.texture = 0});
  w.AddTexturePageEntry({.texture = 3});
  w.AddTexture({.flags = 1, .extra = 2, .image = {1, 2, 3, 4, 5}});
  w.AddRawChunk("ROOM", {1, 2, 3, 4});
  w.AddRawChunk("NINE", {1, 2, 3, 4});
  return w.Build();
}

// A room order whose first entry names a room far past the one room the file holds (and
// its second one room before the first): the walk refuses it; a game started from it would
// make a live room of that index.
std::vector<uint8_t> RoomOrderSeed() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec h;
  h.roomOrder = {2147483647, -1, 0};
  w.SetHeader(h);
  w.AddCodeEntry({.name = "kvl_Script_main", .code = Words({0x45000000, 0})});
  gamedata::WriteRooms(w, {{.name = "rm_only"}});
  return w.Build();
}

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& file) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s corpus-dir\n", argv[0]);
    return 2;
  }
  int n = 0;
  for (int version : {7, 10, 14, 15})
    for (int generation : {1, 2}) {
      if (!WriteSeed(std::string(argv[1]) + "/seed" + std::to_string(n++),
                     Seed(version, generation)))
        return 1;
    }
  if (!WriteSeed(std::string(argv[1]) + "/room_order_past_the_rooms", RoomOrderSeed())) return 1;
  return 0;
}

// Seeds of the built-in fuzz target: one input per family (values, strings, arrays,
// structs, data structures, buffers, physics, particles, sequences, layers, sprites,
// surfaces, audio, instances, rooms, JSON, files, drawing, frames between calls), each a
// few calls that make a resource, use it and free it, then use it freed. The writer starts
// the same runner on the same game as the target, so that it finds each call's place in
// the same table.
//
// Usage: builtins_seeds <corpus folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins_fuzz_game.h"
#include "vm/function_registry.h"

namespace {

// One argument as the target decodes it: its kind byte and its bytes.
struct SeedArg {
  std::vector<uint8_t> bytes;
};
SeedArg N(int8_t n) {
  return {{0, uint8_t(n)}};
}
SeedArg Special(uint8_t index) {  // NaN, inf, -inf, -0, 1e300, ...
  return {{1, index}};
}
SeedArg T(uint8_t index) {  // a text of the target's table
  return {{3, index}};
}
SeedArg Raw(const std::string& text) {
  SeedArg a{{4, uint8_t(text.size())}};
  a.bytes.insert(a.bytes.end(), text.begin(), text.end());
  return a;
}
SeedArg Undefined() {
  return {{5}};
}
SeedArg Array(std::vector<SeedArg> items) {
  SeedArg a{{10, uint8_t(items.size())}};
  for (const SeedArg& i : items) a.bytes.insert(a.bytes.end(), i.bytes.begin(), i.bytes.end());
  return a;
}
SeedArg Struct(std::vector<SeedArg> members) {
  SeedArg a{{11, uint8_t(members.size())}};
  for (const SeedArg& m : members) a.bytes.insert(a.bytes.end(), m.bytes.begin(), m.bytes.end());
  return a;
}
SeedArg Result(uint8_t index) {  // the result of the input's call of that number
  return {{13, index}};
}

struct SeedCall {
  const char* name;
  std::vector<SeedArg> args;
  bool frame = false;  // a frame runs after the call
};

struct Seed {
  const char* family;
  std::vector<SeedCall> calls;
};

// The text indices of the target's table used below.
constexpr uint8_t kTextA = 1, kTextInvalid = 2, kTextJson = 14;

const Seed kSeeds[] = {
    {"values", {{"abs", {N(-3)}}, {"floor", {Special(0)}}, {"string", {Special(3)}}}},
    {"strings",
     {{"string_upper", {T(kTextA)}},
      {"string_copy", {T(kTextInvalid), N(1), N(2)}},
      {"string_length", {Raw("\xc3(")}}}},
    {"arrays", {{"array_create", {N(3), N(1)}}, {"array_length", {Result(0)}}}},
    {"structs", {{"variable_struct_get_names", {Struct({N(1), T(kTextA)})}}}},
    {"data_structures",
     {{"ds_list_create", {}},
      {"ds_list_add", {Result(0), N(1)}},
      {"ds_list_destroy", {Result(0)}},
      {"ds_list_size", {Result(0)}},
      {"ds_map_create", {}},
      {"ds_map_add", {Result(4), T(kTextA), Array({N(1), N(2)})}}}},
    {"buffers",
     {{"buffer_create", {N(16), N(1), N(1)}},
      {"buffer_write", {Result(0), N(1), N(5)}},
      {"buffer_delete", {Result(0)}},
      {"buffer_tell", {Result(0)}}}},
    {"physics",
     {{"physics_world_create", {Special(11)}}, {"physics_world_gravity", {N(0), N(10)}}}},
    {"particles",
     {{"part_system_create", {}},
      {"part_type_create", {}},
      {"part_particles_create", {Result(0), N(0), N(0), Result(1), N(3)}},
      {"part_system_destroy", {Result(0)}}}},
    {"sequences", {{"sequence_create", {}}, {"sequence_destroy", {Result(0)}}}},
    {"layers",
     {{"layer_create", {N(0)}}, {"layer_get_depth", {Result(0)}}, {"layer_destroy", {Result(0)}}}},
    {"sprites", {{"sprite_get_width", {N(0)}}, {"sprite_duplicate", {N(1)}}}},
    {"surfaces",
     {{"surface_create", {N(8), N(8)}},
      {"surface_free", {Result(0)}},
      {"surface_get_width", {Result(0)}}}},
    {"audio", {{"audio_play_sound", {N(0), N(0), N(0)}}, {"audio_stop_all", {}}}},
    {"instances",
     {{"instance_create_depth", {N(0), N(0), N(0), N(0)}},
      {"instance_destroy", {Result(0)}},
      {"instance_exists", {Result(0)}}}},
    {"rooms", {{"room_get_name", {N(0)}}, {"room_goto", {N(0)}}}},
    {"json", {{"json_parse", {T(kTextJson)}}, {"json_stringify", {Result(0)}}}},
    {"files",
     {{"file_text_open_write", {Raw("f.txt")}},
      {"file_text_write_string", {Result(0), T(kTextA)}},
      {"file_text_close", {Result(0)}}}},
    {"drawing",
     {{"draw_text", {N(0), N(0), T(kTextA)}}, {"draw_sprite", {N(0), N(0), N(0), N(0)}}}},
    {"undefined", {{"is_undefined", {Undefined()}}}},
    {"frames",
     {{"instance_create_depth", {N(0), N(0), N(0), N(0)}},
      {"instance_destroy", {Result(0)}, true},
      {"instance_exists", {Result(0)}},
      {"surface_create", {N(8), N(8)}, true},
      {"surface_get_width", {Result(3)}},
      {"ds_list_create", {}, true},
      {"ds_list_add", {Result(5), Result(3)}}}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtins_seeds <corpus folder>\n");
    return 2;
  }
  // The runner works in a folder of its own: the corpus folder is named before it starts.
  const std::filesystem::path corpus = std::filesystem::absolute(argv[1]);
  builtins_fuzz::BuiltinsHarness& h = builtins_fuzz::TheHarness();
  if (!h.started) {
    std::fprintf(stderr, "builtins_seeds: the runner did not start\n");
    return 1;
  }
  for (const Seed& seed : kSeeds) {
    std::vector<uint8_t> input;
    for (const SeedCall& call : seed.calls) {
      int index = -1;
      int position = -1;
      for (size_t i = 0; i < h.callable.size(); ++i) {
        const BuiltinFunctionRecord* r = Code_Function_GetRecord(h.callable[i]);
        if (r && std::string(r->name) == call.name) {
          index = h.callable[i];
          position = int(i);
          break;
        }
      }
      if (position < 0) {
        std::fprintf(stderr, "builtins_seeds: no built-in %s, left out of the %s seed\n", call.name,
                     seed.family);
        continue;
      }
      const BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
      input.push_back(uint8_t(position));
      input.push_back(uint8_t(position >> 8));
      // A fixed count is the record's; the seed's arguments are cut or filled to it.
      std::vector<SeedArg> args = call.args;
      if (record->argumentCount >= 0) args.resize(size_t(record->argumentCount), N(0));
      input.push_back(uint8_t(args.size() | (call.frame ? 0xF0 : 0)));
      for (const SeedArg& a : args) input.insert(input.end(), a.bytes.begin(), a.bytes.end());
    }
    const std::filesystem::path file = corpus / (std::string("family-") + seed.family);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(input.data(), 1, input.size(), f) != input.size()) {
      std::fprintf(stderr, "builtins_seeds: cannot write %s\n", file.c_str());
      if (f) std::fclose(f);
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}

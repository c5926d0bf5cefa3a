// Seeds of the built-in fuzz target: one input per family (values, strings, arrays,
// structs, data structures, buffers, physics, particles, sequences, layers, sprites,
// surfaces, audio, instances, rooms, JSON, files, drawing, frames between calls), each a
// few calls that make a resource, use it and free it, then use it freed; and for each
// family whose built-ins take an id, inputs that make one and call every built-in of the
// family with it. The writer starts the same runner on the same game as the target, so
// that it finds each call's place in the same table.
//
// Usage: builtins_seeds <corpus folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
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
SeedArg I32(int32_t v) {  // a 32-bit integer, low half first
  const uint32_t u = uint32_t(v);
  return {{7, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)}};
}

SeedArg DoubleBits(uint64_t bits) {  // a double of those bits, the highest byte first
  SeedArg a{{2}};
  for (int shift = 56; shift >= 0; shift -= 8) a.bytes.push_back(uint8_t(bits >> shift));
  return a;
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
    // A sprite drawn under a world matrix of zero x scale, which has no inverse; the
    // identity is set again for the inputs that follow.
    {"matrix-zero-scale",
     {{"matrix_build", {N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(1), N(1)}},
      {"matrix_set", {N(2), Result(0)}},
      {"draw_sprite", {N(0), N(0), N(10), N(10)}},
      {"matrix_build_identity", {}},
      {"matrix_set", {N(2), Result(3)}}}},
    {"frames",
     {{"instance_create_depth", {N(0), N(0), N(0), N(0)}},
      {"instance_destroy", {Result(0)}, true},
      {"instance_exists", {Result(0)}},
      {"surface_create", {N(8), N(8)}, true},
      {"surface_get_width", {Result(3)}},
      {"ds_list_create", {}, true},
      {"ds_list_add", {Result(5), Result(3)}}}},
    // Sizes past what the target passes on (a grid of 12800 x 512 cells, shuffled: eight
    // swaps a cell), a buffer of 2^29 bytes and a text repeated 2^25 times: each call
    // stays short at the target's bounds.
    {"sizes-past-the-bounds",
     {{"ds_grid_create", {I32(12800), I32(512)}},
      {"ds_grid_shuffle", {Result(0)}},
      {"buffer_create", {I32(1 << 29), N(1), N(1)}},
      {"buffer_fill", {Result(2), N(0), N(1), N(7), I32(1 << 29)}},
      {"string_repeat", {T(kTextA), I32(1 << 25)}},
      {"array_create", {I32(1 << 25), N(1)}},
      {"array_sort", {Result(5), N(1)}}}},
};

// A GIF of one colour, 16 columns by 256 rows, as the bits of the doubles that a buffer
// stores as its little-endian bytes.
constexpr uint64_t kSeedStripGif[] = {0x0010613738464947, 0x0000FF0000810100, 0x0000000000000000,
                                      0x0010000000002C00, 0x0801006908400100, 0x130883C1A0B0481C,
                                      0x1087C3A1B0C85C2A, 0x8BC5A2B1489C4A23, 0xC7A3B1C8DC6A3318,
                                      0xA4B2491C8A43208F, 0xB2C95CAA532893C9, 0x499CCA633097CBA5,
                                      0xDCEA73389BCDA6B3, 0x0A83409FCFA7B3C9, 0x9348A3D1A8B44A1D,
                                      0x50A7D3A9B4CA5D2A, 0xABD5AAB54A9D4AA3, 0x3B001010056AB358};
constexpr uint8_t kSeedBufferF64 = 9;

// That GIF written into a buffer a double at a time, saved, and added as a sprite strip cut
// into 64257 frames, many more than its columns.
std::vector<SeedCall> StripSeedCalls() {
  std::vector<SeedCall> calls = {{"buffer_create", {I32(sizeof kSeedStripGif), N(0), N(1)}}};
  for (uint64_t bits : kSeedStripGif)
    calls.push_back({"buffer_write", {Result(0), N(kSeedBufferF64), DoubleBits(bits)}});
  calls.push_back({"buffer_save", {Result(0), Raw("strip.gif")}});
  calls.push_back({"sprite_add", {Raw("strip.gif"), I32(64257), N(0), N(0), N(0), N(0)}});
  return calls;
}

// The families whose built-ins take the id of something made first: the calls that make
// it (and what it needs) and the arguments that lead each call, the ids made. Every
// built-in named with the prefix gets a call in one of the family's seeds, those that
// end or empty the resource last, so that the fuzzing starts from calls that reach past
// the id checks.
struct IdFamily {
  const char* prefix;
  std::vector<SeedCall> makers;
  std::vector<SeedArg> lead;
};

constexpr int32_t kSeedBufferS16 = 4, kSeedSampleRate = 44100, kSeedSoundBytes = 4096;

const IdFamily kIdFamilies[] = {
    {"buffer_", {{"buffer_create", {N(64), N(1), N(1)}}}, {Result(0)}},
    {"ds_list_", {{"ds_list_create", {}}}, {Result(0)}},
    {"ds_map_", {{"ds_map_create", {}}}, {Result(0)}},
    {"ds_grid_", {{"ds_grid_create", {N(4), N(4)}}}, {Result(0)}},
    {"ds_queue_", {{"ds_queue_create", {}}}, {Result(0)}},
    {"ds_stack_", {{"ds_stack_create", {}}}, {Result(0)}},
    {"ds_priority_", {{"ds_priority_create", {}}}, {Result(0)}},
    {"surface_", {{"surface_create", {N(8), N(8)}}}, {Result(0)}},
    {"audio_",
     {{"buffer_create", {I32(kSeedSoundBytes), N(1), N(1)}},
      {"audio_create_buffer_sound",
       {Result(0), N(kSeedBufferS16), I32(kSeedSampleRate), N(0), I32(kSeedSoundBytes), N(0)}},
      {"audio_play_sound", {Result(1), N(0), N(0)}}},
     {Result(2)}},
    {"audio_emitter_", {{"audio_emitter_create", {}}}, {Result(0)}},
    {"sequence_", {{"sequence_create", {}}}, {Result(0)}},
    {"layer_",
     {{"layer_create", {N(0)}}, {"layer_sprite_create", {Result(0), N(0), N(0), N(0)}}},
     {Result(0), Result(1)}},
    {"part_system_", {{"part_system_create", {}}}, {Result(0)}},
    {"part_type_", {{"part_type_create", {}}}, {Result(0)}},
    {"part_emitter_",
     {{"part_system_create", {}}, {"part_emitter_create", {Result(0)}}},
     {Result(0), Result(1)}},
    {"physics_fixture_", {{"physics_fixture_create", {}}}, {Result(0)}},
    {"camera_", {{"camera_create", {}}}, {Result(0)}},
    {"mp_grid_", {{"mp_grid_create", {N(0), N(0), N(8), N(8), N(16), N(16)}}}, {Result(0)}},
    {"path_", {{"path_add", {}}}, {Result(0)}},
};

// Calls of a family's seed beside its makers.
constexpr size_t kSeedCallsPerInput = 12;

bool EndsTheResource(const std::string& name) {
  for (const char* word : {"destroy", "delete", "free", "clear", "remove", "stop"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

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
  // The place of each built-in in the table the target chooses from.
  std::map<std::string, int> places;
  for (size_t i = 0; i < h.callable.size(); ++i)
    if (const BuiltinFunctionRecord* r = Code_Function_GetRecord(h.callable[i]))
      places.emplace(r->name, int(i));
  auto encode = [&](const std::vector<SeedCall>& calls, const char* family) {
    std::vector<uint8_t> input;
    for (const SeedCall& call : calls) {
      const auto found = places.find(call.name);
      if (found == places.end()) {
        std::fprintf(stderr, "builtins_seeds: no built-in %s, left out of the %s seed\n", call.name,
                     family);
        continue;
      }
      const int position = found->second;
      const BuiltinFunctionRecord* record = Code_Function_GetRecord(h.callable[size_t(position)]);
      input.push_back(uint8_t(position));
      input.push_back(uint8_t(position >> 8));
      // A fixed count is the record's; the seed's arguments are cut or filled to it.
      std::vector<SeedArg> args = call.args;
      if (record->argumentCount >= 0) args.resize(size_t(record->argumentCount), N(0));
      input.push_back(uint8_t(args.size() | (call.frame ? 0xF0 : 0)));
      for (const SeedArg& a : args) input.insert(input.end(), a.bytes.begin(), a.bytes.end());
    }
    return input;
  };
  auto write = [&](const std::string& name, const std::vector<uint8_t>& input) {
    const std::filesystem::path file = corpus / name;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(input.data(), 1, input.size(), f) != input.size()) {
      std::fprintf(stderr, "builtins_seeds: cannot write %s\n", file.c_str());
      if (f) std::fclose(f);
      return false;
    }
    std::fclose(f);
    return true;
  };
  for (const Seed& seed : kSeeds)
    if (!write(std::string("family-") + seed.family, encode(seed.calls, seed.family))) return 1;
  if (!write("family-sprite-strip-more-frames-than-columns",
             encode(StripSeedCalls(), "sprite strip")))
    return 1;
  for (const IdFamily& family : kIdFamilies) {
    std::vector<std::string> names;
    for (const auto& [name, place] : places) {
      bool maker = false;
      for (const SeedCall& m : family.makers) maker = maker || name == m.name;
      if (!maker && name.rfind(family.prefix, 0) == 0) names.push_back(name);
    }
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& n) { return !EndsTheResource(n); });
    for (size_t first = 0, part = 0; first < names.size(); first += kSeedCallsPerInput, ++part) {
      std::vector<SeedCall> calls = family.makers;
      for (size_t i = first; i < names.size() && i < first + kSeedCallsPerInput; ++i) {
        // The ids lead; small numbers follow, two of them where the count is free.
        std::vector<SeedArg> args = family.lead;
        args.push_back(N(1));
        args.push_back(N(1));
        calls.push_back({names[i].c_str(), args});
      }
      const std::string name = std::string("ids-") + family.prefix + std::to_string(part);
      if (!write(name, encode(calls, family.prefix))) return 1;
    }
  }
  return 0;
}

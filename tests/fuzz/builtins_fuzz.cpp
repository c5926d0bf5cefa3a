// Fuzz target of the built-in functions: the runner starts headless, every module's
// families registered, on a small game from the game data writer (a texture page, two
// sprites, an object and a room with one instance). Each input is a sequence of calls of
// registered built-ins, chosen by their index in the table, with argument lists decoded
// from the input: numbers (NaN, the infinities, -0, huge, tiny and negative ones), texts
// (empty, invalid UTF-8, names of the game's resources), undefined, booleans, 32- and
// 64-bit integers, pointers, arrays, structs and the results of earlier calls (the ids of
// resources made, and freed again, by the input). A runtime error a built-in raises ends
// that call normally; a frame runs after the calls, and after any call the input asks it
// for, so that what a call leaves (a destroyed instance, a freed surface, a room change,
// an event) meets the frame's steps before the next call. The built-ins that leave the
// sandbox are left out by the list beside this file (builtins_fuzz_excluded.h); files stay
// in the save area, in a temporary folder, emptied before each input, and texts never
// name a place outside it.
//
// Input: per call, two bytes choosing the built-in, one byte for the argument count (of a
// built-in that takes any number, its low three bits; from 0xF0 up it also asks for a
// frame after the call), then each argument: a kind byte and its bytes.
//
// A runtime error that nothing catches in a frame (a particle that spawns its own type, an
// event of an object the input made) ends the runner's process: the target takes that as
// the end of the input, as it takes a runtime error of a call, and the run goes on with
// the next input.
//
// Its limits (builtins_fuzz.options) leave room for the largest block a script may ask for
// (512 MiB): filling or copying one takes the sanitizers a few seconds and, beside the
// block it replaces, up to twice its size. A call past five seconds or 2 GB is a finding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "builtins_fuzz_game.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "run/runner_state.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/structs.h"

namespace {

using builtins_fuzz::BuiltinsGameOver;
using builtins_fuzz::BuiltinsHarness;
using builtins_fuzz::TheHarness;

class BuiltinsFuzzInput {
 public:
  BuiltinsFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
    return v;
  }
  std::string Bytes(size_t n) {
    std::string s;
    while (n-- && More()) s.push_back(char(Byte()));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A text that names no place outside the working folder: no absolute path, no home
// folder and no step up.
std::string Contained(std::string text) {
  for (size_t p; (p = text.find("..")) != std::string::npos;) text.erase(p, 1);
  while (!text.empty() && (text[0] == '/' || text[0] == '\\' || text[0] == '~')) text.erase(0, 1);
  if (text.size() > 1 && text[1] == ':') text.erase(0, 2);
  return text;
}

constexpr double kSpecialNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      -0.0,
                                      1e300,
                                      -1e300,
                                      2147483648.0,
                                      -2147483649.0,
                                      9007199254740993.0,
                                      4294967296.0,
                                      1e-310,
                                      0.5,
                                      -1,
                                      -2,
                                      1e6,
                                      65535};

constexpr const char* kTexts[] = {
    "",    "a",  "\xff\xfe",      "\xc3",        "\xe2\x82", "0",
    "1e5", "-3", "spr_quad",      "spr_checker", "obj_quad", "rm_first",
    "x",   "y",  "{\"a\":[1,2]}", "[[]]",        "%s%n",     "\xed\xa0\x80"};

// What one call may ask for. The runner takes any size up to its own bounds (512 MiB a
// block, a million particles), and work that goes with the size can be far more than
// filling it: ds_grid_shuffle swaps eight times a cell, so ds_grid_create(12800, 512) and a
// shuffle, eighteen bytes of input, take the sanitizers fifty seconds. The sizes, counts
// and far indices an input passes to the built-ins that make, grow or fill by them are
// held to these, which keep every such call well inside the target's five seconds; the
// runner's own refusals of larger ones are its tests' to check.
constexpr double kBuiltinsFuzzCount = 65536;    // array elements, list places, repeats
constexpr double kBuiltinsFuzzBytes = 1 << 20;  // buffer bytes and offsets
constexpr double kBuiltinsFuzzSide = 256;       // grid columns and rows: 65,536 cells
constexpr double kBuiltinsFuzzPixels = 1024;    // surface sides: 4 MiB
constexpr double kBuiltinsFuzzParticles = 4096;
constexpr double kBuiltinsFuzzSteps = 600;  // physics steps a second (ten a frame), iterations

struct BuiltinsFuzzSizes {
  const char* name;
  std::initializer_list<int> arguments;
  double most;
};
const BuiltinsFuzzSizes kBuiltinsFuzzSizes[] = {
    {"ds_grid_create", {0, 1}, kBuiltinsFuzzSide},
    {"ds_grid_resize", {1, 2}, kBuiltinsFuzzSide},
    {"mp_grid_create", {2, 3}, kBuiltinsFuzzSide},
    {"array_create", {0}, kBuiltinsFuzzCount},
    {"array_resize", {1}, kBuiltinsFuzzCount},
    {"array_set", {1}, kBuiltinsFuzzCount},
    {"array_set_pre", {1}, kBuiltinsFuzzCount},
    {"array_set_post", {1}, kBuiltinsFuzzCount},
    {"array_insert", {1}, kBuiltinsFuzzCount},
    {"array_copy", {1, 3, 4}, kBuiltinsFuzzCount},
    {"ds_list_set", {1}, kBuiltinsFuzzCount},
    {"ds_list_set_pre", {1}, kBuiltinsFuzzCount},
    {"ds_list_set_post", {1}, kBuiltinsFuzzCount},
    {"ds_list_insert", {1}, kBuiltinsFuzzCount},
    {"string_repeat", {1}, kBuiltinsFuzzCount},
    {"string_format", {1, 2}, kBuiltinsFuzzCount},
    {"buffer_create", {0, 2}, kBuiltinsFuzzBytes},
    {"buffer_resize", {1}, kBuiltinsFuzzBytes},
    {"buffer_seek", {2}, kBuiltinsFuzzBytes},
    {"buffer_poke", {1}, kBuiltinsFuzzBytes},
    {"buffer_fill", {1, 4}, kBuiltinsFuzzBytes},
    {"buffer_copy", {1, 2, 4}, kBuiltinsFuzzBytes},
    {"buffer_load_partial", {2, 3, 4}, kBuiltinsFuzzBytes},
    {"buffer_get_surface", {2}, kBuiltinsFuzzBytes},
    {"buffer_set_surface", {2}, kBuiltinsFuzzBytes},
    {"vertex_create_buffer_ext", {0}, kBuiltinsFuzzBytes},
    {"surface_create", {0, 1}, kBuiltinsFuzzPixels},
    {"surface_resize", {1, 2}, kBuiltinsFuzzPixels},
    {"part_particles_create", {4}, kBuiltinsFuzzParticles},
    {"part_particles_create_color", {5}, kBuiltinsFuzzParticles},
    {"part_particles_create_colour", {5}, kBuiltinsFuzzParticles},
    {"part_emitter_burst", {3}, kBuiltinsFuzzParticles},
    {"part_emitter_stream", {3}, kBuiltinsFuzzParticles},
    {"physics_world_update_speed", {0}, kBuiltinsFuzzSteps},
    {"physics_world_update_iterations", {0}, kBuiltinsFuzzSteps},
};

// The argument read as the built-in reads a number, when it is one without a conversion
// that could raise or run code.
bool BuiltinsFuzzNumber(const RValue& v, double* out) {
  switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      *out = v.val;
      return true;
    case KIND_INT32:
      *out = v.v32;
      return true;
    case KIND_INT64:
      *out = double(v.v64);
      return true;
    case KIND_STRING:
      return v.str && v.str->text && String_ParseDouble(v.str->text, out);
    default:
      return false;
  }
}

// Holds the sizes of a call to the built-ins above to their bound, keeping the sign: a
// larger one (an infinity too) becomes the bound, as a real.
void BuiltinsFuzzCapSizes(const char* name, RValue* args, int argc) {
  for (const BuiltinsFuzzSizes& sizes : kBuiltinsFuzzSizes) {
    if (std::strcmp(sizes.name, name) != 0) continue;
    for (int i : sizes.arguments) {
      double d;
      if (i >= argc || !BuiltinsFuzzNumber(args[i], &d) || !(std::fabs(d) > sizes.most)) continue;
      args[i] = RValue(d < 0 ? -sizes.most : sizes.most);
    }
    return;
  }
}

// The calls of one input and what they keep alive: the structs made for arguments are
// members of the collector's root container until the input ends, as the stack of a
// script holds its values; the results are members of a struct held there too, as a
// script keeps what it makes in a variable, so that a frame between calls collects
// nothing the input still holds.
class BuiltinsCalls {
 public:
  BuiltinsCalls() {
    VM_NewStruct(&held_);
    if (held_.Kind() == KIND_OBJECT && held_.obj) {
      GC_AddRootObject(held_.obj);
      rooted_.push_back(held_.obj);
    }
  }
  ~BuiltinsCalls() {
    for (VXObjectBase* object : rooted_) GC_RemoveRootObject(object);
  }

  RValue Decode(BuiltinsFuzzInput& in, int depth) {
    const uint8_t kind = in.Byte();
    switch (kind % 14) {
      case 0:
        return RValue(double(int8_t(in.Byte())));
      case 1:
        return RValue(kSpecialNumbers[in.Byte() % std::size(kSpecialNumbers)]);
      case 2: {
        const uint64_t bits = in.U64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return RValue(d);
      }
      case 3:
        return RValue(kTexts[in.Byte() % std::size(kTexts)]);
      case 4:
        return RValue(Contained(in.Bytes(in.Byte() % 24)).c_str());
      case 5:
        return RValue();  // undefined
      case 6: {
        RValue v;
        v.kind = KIND_BOOL;
        v.val = in.Byte() & 1;
        return v;
      }
      case 7: {
        RValue v;
        v.kind = KIND_INT32;
        v.v32 = int32_t(in.U16() | uint32_t(in.U16()) << 16);
        return v;
      }
      case 8: {
        RValue v;
        v.kind = KIND_INT64;
        v.v64 = int64_t(in.U64());
        return v;
      }
      case 9: {
        RValue v;
        v.kind = KIND_PTR;
        v.ptr = (in.Byte() & 1) ? reinterpret_cast<void*>(-1) : nullptr;
        return v;
      }
      case 10: {
        RValue v;
        RValue_MakeArray(&v);
        const int n = depth < 2 ? in.Byte() % 5 : 0;
        for (int i = 0; i < n; ++i) *RValue_ArrayElementForWrite(&v, i) = Decode(in, depth + 1);
        return v;
      }
      case 11: {
        RValue v;
        VM_NewStruct(&v);
        if (v.Kind() == KIND_OBJECT && v.obj) {
          GC_AddRootObject(v.obj);
          rooted_.push_back(v.obj);
          static const char* const kMembers[] = {"a", "b", "x", "name"};
          const int n = depth < 2 ? in.Byte() % 3 : 0;
          for (int i = 0; i < n; ++i) v.obj->AddValue(kMembers[i], Decode(in, depth + 1), 0);
        }
        return v;
      }
      default:
        // An earlier result: the id of something the input made (or freed since).
        if (results_.empty()) return RValue(double(in.Byte() % 4));
        return results_[in.Byte() % results_.size()];
    }
  }

  // The self of the calls once the room has no instance left.
  CInstance* scratch = nullptr;

  // Calls one built-in; true when the input asks for a frame after it.
  bool Call(BuiltinsFuzzInput& in, const std::vector<int>& callable) {
    const int index = callable[in.U16() % callable.size()];
    BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
    // A built-in of a fixed count gets that many arguments, as the code that calls it is
    // compiled to pass; one of any count checks what it gets.
    const uint8_t count = in.Byte();
    int argc = record->argumentCount >= 0 ? record->argumentCount : count % 8;
    if (argc > 16) argc = 16;
    // Slots past the count hold undefined, as the interpreter's stack holds values there:
    // a built-in that reads an argument it was not given reads one of them.
    std::vector<RValue> args(16);
    for (int i = 0; i < argc; ++i) args[size_t(i)] = Decode(in, 0);
    BuiltinsFuzzCapSizes(record->name, args.data(), argc);
    CInstance* self = g_RunRoom ? g_RunRoom->active.first : nullptr;
    if (!self) self = scratch;
    // Called as the interpreter calls a built-in: the arguments in place on its stack,
    // the record named for the messages of the argument readers.
    RValue result;
    const void* named = VX_CurrentBuiltin;
    VX_CurrentBuiltin = record;
    try {
      if (!builtins_fuzz::NeverCalled(record->name))
        record->routine(result, self, self, argc, args.data());
    } catch (const VMError&) {
      // A runtime error is a normal end of the call.
    } catch (const BuiltinsGameOver&) {
      VX_CurrentBuiltin = named;
      throw;
    }
    VX_CurrentBuiltin = named;
    if (results_.size() < 16) {
      if (held_.Kind() == KIND_OBJECT && held_.obj) {
        const std::string member = "r" + std::to_string(results_.size());
        held_.obj->AddValue(member.c_str(), result, 0);
      }
      results_.push_back(result);
    }
    return count >= 0xF0;
  }

 private:
  RValue held_;
  std::vector<RValue> results_;
  std::vector<VXObjectBase*> rooted_;
};

// Undoes what ending the game by an error leaves for the process that would have ended
// with it: the abort, and the silence the script's handler of such errors asks for.
void BuiltinsForgetEndedGame() {
  g_ErrorsSuppressed = false;
  g_Aborting = 0;
}

}  // namespace

constexpr int kInputsPerGame = 1000;

// The runner starts before the first input, so that what it keeps for the whole run is
// not taken for a leak of that input; small blocks then come from the heap rather than
// the memory manager's pools, so that the sanitizer sees the bounds of each block.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness();
  MemoryManager_SetPoolsEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuiltinsHarness& h = TheHarness();
  if (!h.started || h.callable.empty() || size > 4096) return 0;
  h.ClearSaveArea();
  BuiltinsFuzzInput in(data, size);
  bool over = false;
  try {
    {
      BuiltinsCalls calls;
      calls.scratch = h.scratch;
      for (int n = 0; n < 24 && in.More(); ++n) {
        if (calls.Call(in, h.callable) && (h.runner->Tick(1) == 0 || !h.runner->Running())) break;
      }
    }
    // A frame: room changes, destroyed instances and the collector's step.
    h.runner->Tick(1);
  } catch (const BuiltinsGameOver&) {
    BuiltinsForgetEndedGame();
    over = true;
  }
  // The game starts again after a run of inputs too: what they made and never freed
  // (cameras, instances, buffers) would otherwise pile up over the whole run, and a later
  // input pay for all of it, far past what one input can make.
  if (over || !h.runner->Running() || ++h.inputs >= kInputsPerGame) h.Start();
  return 0;
}

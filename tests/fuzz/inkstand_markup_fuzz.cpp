// Fuzz target of the rich-text markup: arbitrary bytes as an element's text, laid out with
// tags honoured or ignored, in a font whose glyphs are in a map or in an array, wrapped or
// not and paged or not. Every input ends in a model or in a script exception (the
// library's fatal errors and the runtime's conversion errors are exceptions here); the
// model never has more pages than the text has bytes plus one, and the caches are emptied
// and what the input made is collected after every input.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "game/inkstand_markup_test_util.h"
#include "vm/gc.h"
#include "vm/runtime_error.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

struct Harness {
  kvtest::InkstandGame game{
      {{"kvl_GlobalScript_test_registry", inkstand_test::MakeFontRegistry, false, true}}};
  bool started = false;
  Harness() {
    started = game.Start();
    if (!started) return;
    markup_test::InstallStandIns();
    markup_test::AddBlocksFont("map", 7, false);
    markup_test::AddBlocksFont("dense", 8, true);
    // A sprite, a sound and a surface for the tags to find.
    markup_test::g_sprites = {{"spr", 8, 8, 3, 1, 1, 6, 6}, {"big", 4, 4, 70}};
    markup_test::g_sounds = {"snd"};
    markup_test::g_surfaces = {{1, 16, 9, 500}};
    game.SetGlobal("__inkstand_default_font", "map");
    DebugConsole = OutputConsole = TraceConsole = &g_silent;
  }
};

Harness& TheHarness() {
  static Harness harness;  // shut down with the process, releasing what the game loaded
  return harness;
}

}  // namespace

// The game starts before the first input, so that what its start-up keeps for the whole
// run is not taken for a leak of that input. From then on small blocks come from the heap
// rather than the memory manager's pools (which the start-up turns on), so that the
// sanitizer sees the bounds of every block an input allocates.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness();
  MemoryManager_SetPoolsEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  if (!h.started || size < 1 || size > 4096) return 0;
  const uint8_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t bytes = strnlen(text.c_str(), text.size());
  static int serial = 0;
  const std::string id = "fuzz" + std::to_string(serial++);
  RValue model;
  try {
    const RValue element = h.game.Call(kvl_Script_inkstand, text.c_str(), id.c_str());
    const auto set = [&](const char* field, const RValue& value) {
      kvc::Set(element, Code_Variable_Resolve(field), value);
    };
    set("__ignore_command_tags", (options & 1) ? 1 : 0);
    set("starting_font", (options & 2) ? "dense" : "map");
    set("wrap_max_width", (options & 4) ? 160 : -1);
    set("wrap_max_height", (options & 8) ? 50 : -1);
    set("wrap_no_pages", (options & 16) ? 1 : 0);
    set("wrap_per_char", (options & 32) ? 1 : 0);
    if (options & 64) {
      set("line_height_min", 10);
      set("line_height_max", 10);
    }
    const RValue constructor = h.game.GetGlobal("__inkstand_class_model");
    model = kvc::NewWith(h.game.Global(), h.game.Global(), constructor, element, id.c_str());
  } catch (const VXKVLException&) {
    model = RValue();
  }
  if (model.Kind() == KIND_OBJECT) {
    const RValue pages = kvc::Get(model, Code_Variable_Resolve("pages"));
    if (!(RValue_ToReal(&pages) <= double(bytes) + 1)) __builtin_trap();
  }
  h.game.Call(kvl_Script_inkstand_flush_everything);
  markup_test::g_built.clear();
  h.game.ClearLines();
  // The flush leaves the input's elements and models unreachable, but only a collection
  // frees them; the game runs no frames here, so no frame step collects (and gc_collect
  // only asks the next frame step to), and they would pile up input after input.
  model = RValue();
  GC_CollectAll();
  return 0;
}

// The rich-text model generator: one 2,000-character page of plain paragraphs in DejaVu
// Sans 12 (baked as the game's fonts are) wrapped at 160, laid out into a new model each
// iteration. Reports the time per model.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/accessor.h"
#include "core/rvalue.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand_markup_test_util.h"
#include "gamedata/font_baker.h"
#include "support/builtin_call.h"
#include "support/inkstand_fixture.h"
#include "vm/compiled.h"
#include "vm/function_registry.h"
#include "vm/variable_registry.h"

namespace {

RValue& MakeFontRegistry(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_bench_registry", self, result);
  static kvc::Builtin ds_map_create("ds_map_create");
  static kvc::Var registry("__inkstand_font_data");
  kvc::Set(self, registry, kvc::Call(ds_map_create, self, other));
  return result;
}

void UnitTexel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 1.0;
}

struct InkstandRig {
  std::unique_ptr<kvtest::InkstandGame> game;
  RValue element;
  std::string text;
  bool ok = false;

  RValue Builtin(const char* name, std::vector<RValue> args) {
    return kvtest::CallBuiltin(name, std::move(args), game->Global(), game->Global());
  }
  static void Set(const RValue& target, const char* name, const RValue& value) {
    kvc::Set(target, Code_Variable_Resolve(name), value);
  }

  InkstandRig() {
    game = std::make_unique<kvtest::InkstandGame>(std::vector<kvtest::InkstandTestCode>{
        {"kvl_GlobalScript_bench_registry", MakeFontRegistry, false, true}});
    if (!game->Start()) return;
    // Without a device the texel-size queries may be missing; the font's one texture is a
    // plain number here.
    for (const char* name : {"texture_get_texel_width", "texture_get_texel_height"}) {
      int index = -1;
      if (!Code_Function_Find(name, &index) || index < 0) Function_Add(name, UnitTexel, -1);
    }
    kvc::BindNames();
    const gamedata::BakedFont baked =
        gamedata::BakeTrueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, 32, 126);
    const RValue font = kvc::NewWith(game->Global(), game->Global(),
                                     game->GetGlobal("__inkstand_class_font"), "dejavu", "baked");
    const RValue map = Builtin("ds_map_create", {});
    for (const gamedata::BakedGlyph& g : baked.glyphs) {
      const bool space = g.code == 32;
      const std::string ch(1, char(g.code));
      const RValue glyph =
          Builtin("@@NewKVLArray@@",
                  {RValue(ch.c_str()), g.code, space ? g.shift : g.width,
                   space ? baked.lineHeight : g.height, g.offset, 0, g.shift, 1, 0, 0, 1, 1});
      Builtin("ds_map_set", {map, g.code, glyph});
    }
    Set(font, "glyphs_map", map);
    // Plain paragraphs of ordinary words, 2,000 characters.
    const char* words[] = {"the", "apprentice", "counted", "seeds",  "into",
                           "a",   "bowl,",      "while",   "rain",   "drummed",
                           "on",  "shutters",   "and",     "kettle", "hissed."};
    for (int i = 0; text.size() < 2000; ++i) {
      if (i % 60 == 59)
        text += "\n";
      else if (!text.empty() && text.back() != '\n')
        text += " ";
      text += words[i % 15];
    }
    text.resize(2000);
    element = game->Call(kvl_Script_inkstand, text.c_str(), "bench");
    Set(element, "starting_font", "dejavu");
    Set(element, "wrap_max_width", 160);
    ok = true;
  }
};

// One started library for every benchmark of this file.
InkstandRig& SharedRig() {
  static InkstandRig rig;
  return rig;
}

void BM_InkstandGenerateModel(benchmark::State& state) {
  InkstandRig& rig = SharedRig();
  if (!rig.ok) {
    state.SkipWithError("the library did not start");
    return;
  }
  const RValue constructor = rig.game->GetGlobal("__inkstand_class_model");
  int n = 0;
  for (auto _ : state) {
    const std::string name = "bench" + std::to_string(n++);
    RValue model = kvc::NewWith(rig.game->Global(), rig.game->Global(), constructor, rig.element,
                                name.c_str());
    benchmark::DoNotOptimize(model);
    // Let the model go so that its vertex buffers do not pile up.
    kvc::CallMethod(AsInstance(model.obj), AsInstance(model.obj),
                    kvc::Get(model, Code_Variable_Resolve("flush")), 0, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_InkstandGenerateModel)->Unit(benchmark::kMicrosecond);

// ---- Marked-up text
// The same font and width, a 2,000-character page whose words are coloured by colour tags
// every few words, with an alignment change half way and an in-line sprite (static and
// animated) every few lines; the sprite queries answer from a small table.
void BM_InkstandGenerateMarkedUpModel(benchmark::State& state) {
  InkstandRig& rig = SharedRig();
  if (!rig.ok) {
    state.SkipWithError("the library did not start");
    return;
  }
  static RValue element;
  if (element.Kind() == KIND_UNDEFINED) {
    markup_test::InstallStandIns();
    markup_test::g_sprites = {{"icon", 16, 16, 4}};
    const char* words[] = {"[c_red]the[/c]",
                           "apprentice",
                           "[#3060c0]counted[/c]",
                           "seeds",
                           "into",
                           "a",
                           "[c_teal]bowl,[/color]",
                           "while",
                           "rain",
                           "drummed",
                           "[icon,1]",
                           "on",
                           "shutters",
                           "and",
                           "[icon]"};
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) {
      if (i == 150) text += "[fa_center]";
      if (i % 60 == 59)
        text += "\n";
      else if (!text.empty() && text.back() != '\n')
        text += " ";
      text += words[i % 15];
    }
    // Cut at a word's end, so that no tag is left open.
    text.resize(text.rfind(' ', 2000));
    element = rig.game->Call(kvl_Script_inkstand, text.c_str(), "bench markup");
    InkstandRig::Set(element, "starting_font", "dejavu");
    InkstandRig::Set(element, "wrap_max_width", 160);
  }
  const RValue constructor = rig.game->GetGlobal("__inkstand_class_model");
  int n = 0;
  for (auto _ : state) {
    const std::string name = "bench markup" + std::to_string(n++);
    RValue model =
        kvc::NewWith(rig.game->Global(), rig.game->Global(), constructor, element, name.c_str());
    benchmark::DoNotOptimize(model);
    kvc::CallMethod(AsInstance(model.obj), AsInstance(model.obj),
                    kvc::Get(model, Code_Variable_Resolve("flush")), 0, nullptr);
    markup_test::g_built.clear();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_InkstandGenerateMarkedUpModel)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "support/philtrone_screen.h"

#include <string>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_probe.h"
#include "game/program_code.h"
#include "vm/compiled.h"
#include "vm/runtime_error.h"

namespace kvtest {

namespace {
RValue& Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

bool g_realDraw = true;
kvc::Var g_draw("draw"), g_text("text");

RValue& StandInDraw(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  const RValue text = kvc::Get(self, g_text);
  const RValue x = kvc::Arg(argc, args, 0), y = kvc::Arg(argc, args, 1);
  InkstandProbe_Drawn(RValue_GetStringOrEmpty(&text), RValue_ToReal(&x),
                      RValue_ToReal(&y));
  return result;
}

// Gives the element class a draw method when it has none.
void EnsureElementDraw(GameHarness& game) {
  const RValue element = game.CallScript(kvl_Script_inkstand, "");
  try {
    const RValue method = kvc::Get(element, g_draw);
    g_realDraw = method.Kind() == KIND_OBJECT;  // a method value
  } catch (const VXKVLException&) {
    g_realDraw = false;
  }
  if (g_realDraw) return;
  VXObjectBase* statics = kvc::Statics(kvl_Script___inkstand_class_element_CodeId.id);
  kvc::Set(reinterpret_cast<CInstance*>(statics), g_draw, kvc::Method(StandInDraw, nullptr));
}
}  // namespace

void QuietBrewManager(GameHarness& game) {
  // Names the manager's events may have; a name the program lacks is skipped.
  for (const char* name :
       {"kvl_Object_o_BrewManager_Create_0", "kvl_Object_o_BrewManager_Destroy_0",
        "kvl_Object_o_BrewManager_Step_0", "kvl_Object_o_BrewManager_Step_1",
        "kvl_Object_o_BrewManager_Step_2", "kvl_Object_o_BrewManager_Other_5",
        "kvl_Object_o_BrewManager_Draw_0", "kvl_Object_o_BrewManager_Draw_64",
        "kvl_Object_o_BrewManager_PreCreate_0"})
    game.ReplaceCode(name, Nothing);
}

bool StartInBrewRoom(GameHarness& game) {
  if (!game.Start(GameOptions{})) return false;
  // The game's start registers "f_main" with the rich-text library; until that call
  // reaches the library in every build, the stage registers it itself, from the build's
  // folder whatever the working folder.
  if (game.GetGlobal("__inkstand_default_font").Kind() == KIND_UNDEFINED) {
    const RValue directory = game.GetGlobal("__inkstand_font_directory");
    game.SetGlobal("__inkstand_font_directory", "");
    game.CallScript(kvl_Script_inkstand_font_add, "f_main",
                    (std::string(KV_BINARY_DIR) + "/f_main.vx").c_str());
    game.SetGlobal("__inkstand_font_directory", directory);
  }
  EnsureElementDraw(game);
  game.GoToRoom(kPhiltroneBrewRoom);
  game.Frame(2);
  if (game.Room() != kPhiltroneBrewRoom) return false;
  static kvc::Builtin guiSize("display_set_gui_size");
  kvc::Call(guiSize, game.Global(), game.Global(), 480.0, 270.0);
  game.SetGlobal("screen_w", 480.0);
  game.SetGlobal("screen_h", 270.0);
  game.Frame(1);
  return true;
}

bool RichTextDraws() { return g_realDraw; }

CInstance* BrewManager(GameHarness& game) {
  constexpr int kBrewManager = 3;
  std::vector<CInstance*> managers = game.Instances(kBrewManager);
  CInstance* manager = managers.empty() ? game.Create(kBrewManager) : managers[0];
  if (!manager) return nullptr;
  game.SetVar(manager, "tutorial_0", 0.0);
  game.SetVar(manager, "timer_pause", 0.0);
  game.SetVar(manager, "antidode_ready", -4.0);
  return manager;
}

bool DesignFrame::Calibrate() {
  Read();
  int run = 0;
  while (run < width_ && (pixels_[size_t(run)] & 0xFFFFFF) == flat_) ++run;
  scale_ = run / 480.0;
  return run > 0 && run % 480 == 0;
}

void DesignFrame::Read() { pixels_ = game_.ReadFrame(&width_, &height_); }

uint32_t DesignFrame::At(double x, double y) const {
  if (x < 0 || y < 0) return 0;
  const size_t px = size_t((x + 0.5) * scale_), py = size_t((y + 0.5) * scale_);
  return px < size_t(width_) && py < size_t(height_) ? pixels_[py * size_t(width_) + px] : 0;
}

}  // namespace kvtest

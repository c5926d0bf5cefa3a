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

}  // namespace kvtest

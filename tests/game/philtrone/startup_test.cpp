// The game's start: r_init's creation code and init_game on the generated game file, the
// globals it sets, the two managers of the run and every script's global method value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/game_harness.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/script_ref.h"

namespace {

using namespace philtrone;

constexpr int kInitRoom = 2, kSplashRoom = 0, kBrewRoom = 1, kMenuRoom = 3;

// The settings init_game gives the game, in its order.
const struct {
  const char* name;
  double value;
} kSettings[] = {
    {"screen_w", 480},     {"screen_h", 270},       {"current_zoom", 2},   {"max_zoom", 2},
    {"tilesize", 32},      {"version_release", 1},  {"debug", 0},          {"debug_more", 0},
    {"game_speed", 1},     {"game_paused", 0},      {"gl_counter", 0},     {"cauldron_w", 4},
    {"cauldron_h", 4},     {"kCodeOn", 0},          {"kCode", 0},          {"gamepad_axis_h", 0},
    {"gamepad_axis_v", 0}, {"gamepad_axis_max", 3}, {"audio_master", 0.5}, {"audio_sound", 0.5},
    {"audio_music", 0.5},
};

struct CreationSeen {
  int roomOnEntry = -1, roomOnReturn = -1;
  int managersOnEntry = -1;
  bool ran = false;
};
CreationSeen g_creation;
kvtest::GameHarness* g_game = nullptr;

RValue& RecordingCreation(CInstance* self, CInstance* other, RValue& result, int argc,
                          RValue** args) {
  g_creation.ran = true;
  g_creation.roomOnEntry = g_game->Room();
  g_creation.managersOnEntry =
      int(g_game->Instances(kDebugManager).size() + g_game->Instances(kDisplayManager).size());
  kvl_Room_r_init_Create(self, other, result, argc, args);
  g_creation.roomOnReturn = g_game->Room();
  return result;
}

class PhiltroneStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    g_creation = CreationSeen{};
    g_game = &game;
    ASSERT_TRUE(game.ReplaceCode("kvl_Room_r_init_Create", RecordingCreation));
    ASSERT_TRUE(game.Start());
  }
  void TearDown() override { g_game = nullptr; }
  // `maxZoom`: what max_zoom holds, when not the start-up's value.
  void ExpectSettings(double maxZoom = 2) {
    for (const auto& s : kSettings) {
      const RValue v = game.GetGlobal(s.name);
      EXPECT_EQ(v.Kind(), KIND_NUMBER) << s.name;
      EXPECT_EQ(v.val, std::strcmp(s.name, "max_zoom") == 0 ? maxZoom : s.value) << s.name;
    }
  }
  void ExpectOneManagerEach() {
    for (int object : {int(kDebugManager), int(kDisplayManager)}) {
      const std::vector<CInstance*> found = game.Instances(object);
      ASSERT_EQ(found.size(), 1u) << "object " << object;
      EXPECT_EQ(game.Var(found[0], "x").val, 0) << "object " << object;
      EXPECT_EQ(game.Var(found[0], "y").val, 0) << "object " << object;
      EXPECT_EQ(game.Var(found[0], "depth").val, 0) << "object " << object;
    }
  }
  kvtest::GameHarness game;
};

TEST_F(PhiltroneStartUp, TheFirstRoomIsRInitAndTheMoveToRoomZeroWaitsForItsStartToEnd) {
  ASSERT_TRUE(g_creation.ran);
  EXPECT_EQ(g_creation.roomOnEntry, kInitRoom);
  EXPECT_EQ(g_creation.managersOnEntry, 0);
  EXPECT_EQ(g_creation.roomOnReturn, kInitRoom);  // requested, not yet made
  game.Frame(1);
  EXPECT_EQ(game.Room(), kSplashRoom);
}

TEST_F(PhiltroneStartUp, EverySettingHoldsItsValueAsAReal) {
  // The display manager, made after the settings, sets max_zoom from the harness's
  // display: 1920 / 480.
  ExpectSettings(4);
}

TEST_F(PhiltroneStartUp, TheTwoManagersAreMadeOnceAndLastAcrossRooms) {
  ExpectOneManagerEach();
  game.Frame(1);
  for (int room : {kBrewRoom, kMenuRoom}) {
    game.GoToRoom(room);
    game.Frame(1);
    ASSERT_EQ(game.Room(), room);
    ExpectOneManagerEach();
  }
}

TEST_F(PhiltroneStartUp, EveryScriptIsBoundToItsGlobalAsAMethodOfTheGlobalObject) {
  const CompiledCodeDescriptor* code = Program_CompiledCode();
  int scripts = 0;
  for (int i = 0; i < code->functionCount; ++i) {
    const CompiledFunctionEntry& entry = code->functions[i];
    if (std::strncmp(entry.name, "kvl_Script_", 11) != 0) continue;
    const char* name = entry.name + 11;
    // The game's own scripts; the rich-text library's have tests of their own.
    if (std::strstr(name, "inkstand") != nullptr) continue;
    ++scripts;
    const RValue value = game.GetGlobal(name);
    ASSERT_EQ(value.Kind(), KIND_OBJECT) << name;
    ASSERT_EQ(value.obj->objectKind, OBJECT_KIND_METHOD) << name;
    const auto* method = static_cast<const CScriptRef*>(value.obj);
    EXPECT_EQ(method->compiledFunction, entry.function) << name;
    ASSERT_EQ(method->boundSelf.Kind(), KIND_OBJECT) << name;
    EXPECT_EQ(method->boundSelf.obj, GlobalObject) << name;
  }
  EXPECT_GE(scripts, 2);  // init_game and init_enums at least
  // A call through the variable gives what the direct call gives.
  EXPECT_EQ(game.CallScript("approach", nullptr, 3.0, 10.0, 4.0).val,
            game.CallScript(kvl_Script_approach, 3.0, 10.0, 4.0).val);
  EXPECT_EQ(game.CallScript("lerp2", nullptr, 0.0, 0.3, 0.5).val,
            game.CallScript(kvl_Script_lerp2, 0.0, 0.3, 0.5).val);
  EXPECT_EQ(game.CallScript("init_enums", nullptr).Kind(), KIND_UNDEFINED);
}

// The settings come back before the rich-text library refuses the font it already has,
// and the managers that exist are kept.
TEST_F(PhiltroneStartUp, RunningInitGameAgainMakesNoSecondManagerAndPutsEverySettingBack) {
  game.Frame(1);
  for (const auto& s : kSettings) game.SetGlobal(s.name, "changed");
  const std::string error = kvtest::ErrorOf([&] { game.CallScript(kvl_Script_init_game); });
  EXPECT_NE(error.find("\"f_main\" has already been defined"), std::string::npos) << error;
  ExpectSettings();
  ExpectOneManagerEach();
  EXPECT_EQ(game.GetGlobal("__inkstand_default_font").Kind(), KIND_STRING);
}

}  // namespace

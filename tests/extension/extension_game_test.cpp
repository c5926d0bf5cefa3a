// Extensions in a running game: the initialisation function at the first room and after a
// restart, the finalisation function at the end, a missing initialisation function, an
// extension function of id 0 called from byte code, libraries in the game's folder and in
// the save area, and a damaged chunk.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/game_image.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "data/save_area.h"
#include "extension/extension_main.h"
#include "extension/extension_module.h"
#include "extension/extension_records.h"
#include "extension/external_functions.h"
#include "extension/extn_fixture.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/event_dispatch.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "support/bytecode_game.h"
#include "support/output_capture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/instance.h"
#include "vm/interp_asm.h"
#include "vm/runtime_error.h"

namespace {

int g_extGameInits = 0;
int g_extGameFinals = 0;

RValue& ExtGameInit(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  // The temporary instance is self and other, with id 0.
  if (self && self == other && self->id == 0) ++g_extGameInits;
  return result;
}
RValue& ExtGameFinal(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_extGameFinals;
  return result;
}

// Sends every console line to standard error, where a death test looks for it.
struct ExtGameStderr : tagIConsole {
  ExtGameStderr() : debug(DebugConsole), output(OutputConsole) {
    DebugConsole = this;
    OutputConsole = this;
  }
  ~ExtGameStderr() override {
    DebugConsole = debug;
    OutputConsole = output;
  }
  ExtGameStderr(const ExtGameStderr&) = delete;
  ExtGameStderr& operator=(const ExtGameStderr&) = delete;
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
  }
  tagIConsole* debug;
  tagIConsole* output;
};

CompiledFunctionEntry g_extGameFunctions[] = {
    {"kvl_Script_ext_init", ExtGameInit, nullptr},
    {"kvl_Script_ext_final", ExtGameFinal, nullptr},
};

double ExtGameLibraryCalls() {
  const int32_t index = DLL_Define(KV_TEST_EXTLIB, "kvt_calls", 0, 0, nullptr, 0);
  RValue args[1];
  RValue result;
  DLL_Call(index, 0, args, &result);
  return result.val;
}

// One room with one instance of obj_ext, whose create event's byte code calls the
// function "ext_zero" with no arguments; the two compiled scripts; the chunk from `json`.
std::vector<uint8_t> ExtGameFile(const std::string& json) {
  return kvextn::GameWithExtensions(json, [](gamedata::GameDataWriter& w) {
    gamedata::HeaderSpec header;
    header.gameName = "fixture_extensions";
    header.roomOrder = {0};
    w.SetHeader(header);
    w.AddCodeEntry({.name = "kvl_Script_ext_init"});
    w.AddCodeEntry({.name = "kvl_Script_ext_final"});
    kvtest::Assembler as;
    const std::vector<uint8_t> create = as.Assemble("call.i 0 0\npopz.v\nexit.i\n");
    const int code = w.AddCodeEntry({.name = "kvl_Object_obj_ext_Create_0", .code = create});
    w.AddFunction({.name = "ext_zero", .uses = {{code, 4}}});
    gamedata::WriteScripts(w, {{.name = "kvl_Script_ext_init", .code = 0},
                               {.name = "kvl_Script_ext_final", .code = 1}});
    gamedata::ObjectSpec object;
    object.name = "obj_ext";
    object.events = {{.type = 0, .sub = 0, .code = code}};
    gamedata::WriteObjects(w, {object});
    gamedata::RoomSpec room;
    room.name = "rm_ext";
    room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
    gamedata::WriteRooms(w, {room});
  });
}

std::string ExtGamePackage(const std::string& library, const std::string& init,
                           const std::string& final) {
  return R"({"packages": [{"name": "game", "files": [{"name": ")" + library + R"(", "init": )" +
         init + R"(, "final": )" + final +
         R"(, "functions": [{"name": "ext_zero", "id": 0, "ext": "kvt_answer"}]}]}]})";
}

class ExtensionGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    Extension_RegisterModule();
    g_extGameInits = 0;
    g_extGameFinals = 0;
  }
  void TearDown() override {
    Extension_FreePackages();
    Extension_Prepare();
  }
  std::string Write(const std::vector<uint8_t>& file) {
    const std::string path = dir_.File("game.win");
    kvtest::WriteFile(path, std::string(file.begin(), file.end()));
    return path;
  }
  kvtest::TempDir dir_, data_;
};

TEST_F(ExtensionGameTest, InitialisationRunsAtTheFirstRoomAndAfterARestartFinalisationAtTheEnd) {
  const std::string game =
      Write(ExtGameFile(ExtGamePackage(KV_TEST_EXTLIB, R"("ext_init")", R"("ext_final")")));
  const double calls = ExtGameLibraryCalls();
  kvtest::RunnerHarness h(g_extGameFunctions, 2);
  ASSERT_TRUE(h.Start(game));
  EXPECT_EQ(g_extGameInits, 1);
  EXPECT_EQ(g_extGameFinals, 0);
  // The create event's byte code reached extension function 0 (index 500000).
  EXPECT_EQ(ExtGameLibraryCalls(), calls + 1);
  RoomChangeRequest = -200;  // game_restart
  h.Tick(1);
  EXPECT_EQ(g_extGameFinals, 1);
  EXPECT_EQ(g_extGameInits, 2);
  EXPECT_EQ(ExtGameLibraryCalls(), calls + 2);
  h.Finish();
  EXPECT_EQ(g_extGameFinals, 2);
  EXPECT_EQ(g_extGameInits, 2);
}

// The runtime error ends the process with its report, as every unhandled error does.
TEST_F(ExtensionGameTest, AMissingInitialisationFunctionStopsTheStartWithItsError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string game =
      Write(ExtGameFile(ExtGamePackage(KV_TEST_EXTLIB, R"("ext_nowhere")", "null")));
  EXPECT_EXIT(
      {
        ExtGameStderr consoles;
        kvtest::RunnerHarness h(g_extGameFunctions, 2);
        h.Start(game);
        std::fprintf(stderr, "a room started\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Could not locate initialization function ext_nowhere");
}

// While errors are suppressed the step answers false and the later files are not run.
TEST_F(ExtensionGameTest, ASuppressedInitialisationErrorAnswersFalseAndStopsTheFiles) {
  const std::string library = KV_TEST_EXTLIB;
  std::vector<uint8_t> file = ExtGameFile(R"({"packages": [{"name": "game", "files": [
    {"name": ")" + library + R"(", "init": "ext_nowhere"},
    {"name": ")" + library + R"(", "init": "ext_zero",
     "functions": [{"name": "ext_zero", "id": 0, "ext": "kvt_answer"}]}]}]})");
  const long at = gamedata::FindChunk(file, "EXTN");
  ASSERT_GT(at, 0);
  GameImage image;
  image.data = file.data();
  image.length = uint32_t(file.size());
  ASSERT_TRUE(Extension_Load(file.data() + at, LoadU32(file.data() + at - 4), image));
  Extension_Prepare();
  const double calls = ExtGameLibraryCalls();
  {
    VMSuppressedErrors quiet;
    g_ErrorRaisedWhileSuppressed = false;
    EXPECT_FALSE(Extension_CallInitFunctions());
    EXPECT_TRUE(g_ErrorRaisedWhileSuppressed);
  }
  EXPECT_EQ(ExtGameLibraryCalls(), calls);
}

TEST_F(ExtensionGameTest, AnInitialisationFunctionOfThePackageIsCalledById) {
  // "ext_zero" is no script: the package's function of that name runs.
  const std::string game =
      Write(ExtGameFile(ExtGamePackage(KV_TEST_EXTLIB, R"("ext_zero")", "null")));
  const double calls = ExtGameLibraryCalls();
  kvtest::RunnerHarness h(g_extGameFunctions, 2);
  ASSERT_TRUE(h.Start(game));
  // Once for the initialisation, once from the create event.
  EXPECT_EQ(ExtGameLibraryCalls(), calls + 2);
}

// A name that is both a compiled script and a function of the package runs the script; a
// function defined with arguments is called with none, which calls nothing, and the start
// goes on.
TEST_F(ExtensionGameTest, TheScriptOfANameComesFirstAndAFunctionWithArgumentsCallsNothing) {
  const std::string library = KV_TEST_EXTLIB;
  const std::string game = Write(ExtGameFile(R"({"packages": [{"name": "game", "files": [
    {"name": ")" + library + R"(", "init": "ext_init", "functions": [
      {"name": "ext_zero", "id": 0, "ext": "kvt_answer"},
      {"name": "ext_init", "id": 1, "ext": "kvt_answer"}]},
    {"name": ")" + library + R"(", "init": "ext_add", "functions": [
      {"name": "ext_add", "id": 2, "ext": "kvt_add", "types": [2, 2]}]}]}]})"));
  const double calls = ExtGameLibraryCalls();
  kvtest::RunnerHarness h(g_extGameFunctions, 2);
  ASSERT_TRUE(h.Start(game));
  EXPECT_EQ(g_extGameInits, 1);
  // Only the create event's call reached the library.
  EXPECT_EQ(ExtGameLibraryCalls(), calls + 1);
}

std::string g_extGameSaved;

TEST_F(ExtensionGameTest, ALibraryFoundOnlyInTheSaveAreaIsNotLoaded) {
  std::filesystem::copy_file(KV_TEST_EXTLIB, dir_.File("bundled.so"));
  const std::string json = R"({"packages": [{"name": "game", "files": [
    {"name": "saved.so", "functions": [{"name": "ext_zero", "id": 0, "ext": "kvt_answer"}]},
    {"name": "bundled.so", "functions": [{"name": "ext_one", "id": 1, "ext": "kvt_answer"}]}]}]})";
  const std::string game = Write(ExtGameFile(json));
  kvtest::OutputCapture output;
  kvtest::RunnerHarness h(g_extGameFunctions, 2);
  // Once the game is loaded its save area is known: a download lands the library there.
  h.SetAfterLoad([] {
    const std::string save = SaveArea_GetSaveDirectory();
    std::filesystem::create_directories(save);
    std::filesystem::copy_file(KV_TEST_EXTLIB, save + "saved.so",
                               std::filesystem::copy_options::overwrite_existing);
    g_extGameSaved = save + "saved.so";
  });
  ASSERT_TRUE(h.Start(game));
  ASSERT_TRUE(std::filesystem::exists(g_extGameSaved));
  EXPECT_EQ(Extension_SlotIndex(0), -1);
  EXPECT_GE(Extension_SlotIndex(1), 0);
  EXPECT_NE(output.text.find("saved.so failed with error code"), std::string::npos) << output.text;
  RValue result;
  EXPECT_TRUE(Extension_CallFunction(1, 0, nullptr, &result));
  EXPECT_EQ(result.val, 42);
}

// A library function that answers a null text gives the empty text: the create event's
// byte code prints it, prints it joined to "]" and prints whether it equals "".
TEST_F(ExtensionGameTest, ANullTextResultIsTheEmptyTextToPrintJoinAndCompare) {
  const std::string library = KV_TEST_EXTLIB;
  const std::vector<uint8_t> file = kvextn::GameWithExtensions(
      R"({"packages": [{"name": "game", "files": [{"name": ")" + library + R"(",
         "functions": [{"name": "ext_null", "id": 0, "ret": 1, "ext": "kvt_null_text"}]}]}]})",
      [](gamedata::GameDataWriter& w) {
        gamedata::HeaderSpec header;
        header.gameName = "fixture_null_text";
        header.roomOrder = {0};
        w.SetHeader(header);
        kvtest::ByteCodeGame code(w);
        const int create = code.Add("kvl_Object_obj_null_Create_0",
                                    "call.i ext_null 0\n"
                                    "dup.v 0\ncall.i show_debug_message 1\npopz.v\n"
                                    "dup.v 0\npush.s \"]\"\nadd.s.v\n"
                                    "call.i show_debug_message 1\npopz.v\n"
                                    "push.s \"\"\nset.s.v eq\nconv.b.v\n"
                                    "call.i show_debug_message 1\npopz.v\nexit.i\n");
        code.Finish();
        gamedata::ObjectSpec object;
        object.name = "obj_null";
        object.events = {{.type = 0, .sub = 0, .code = create}};
        gamedata::WriteObjects(w, {object});
        gamedata::RoomSpec room;
        room.name = "rm_null";
        room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
        gamedata::WriteRooms(w, {room});
      });
  const std::string game = Write(file);
  kvtest::OutputCapture output;
  kvtest::RunnerHarness h(nullptr, 0);
  ASSERT_TRUE(h.Start(game)) << output.text;
  // The first lines the game printed: the empty text, "]" and true.
  EXPECT_EQ(output.text.rfind("\n]\n1\n", 0), 0u) << output.text;
}

TEST_F(ExtensionGameTest, ADamagedChunkRefusesTheGame) {
  std::vector<uint8_t> file = ExtGameFile(ExtGamePackage(KV_TEST_EXTLIB, "null", "null"));
  const long at = gamedata::FindChunk(file, "EXTN");
  ASSERT_GT(at, 0);
  // The package count runs one word past the chunk.
  const uint32_t length = LoadU32(file.data() + at - 4);
  StoreU32(file.data() + at, (length - 4) / 4 + 1);
  const std::string game = Write(file);
  kvtest::OutputCapture output;
  kvtest::RunnerHarness h(g_extGameFunctions, 2);
  EXPECT_FALSE(h.Start(game));
  EXPECT_TRUE(Extension_Packages.empty());
}

}  // namespace

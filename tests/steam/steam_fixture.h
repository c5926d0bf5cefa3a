// The Steam tests' fixture: the layer pointed at the fake client library, the fake's
// state, the debug console's text, the asynchronous events posted, and temporary save
// and bundle directories.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "platform/dynlib/dynlib.h"
#include "run/async_events.h"
#include "steam/fake/fake_steam.h"
#include "steam/steam_builtins.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_lib.h"
#include "steam/steam_main.h"
#include "support/builtin_call.h"

namespace steamtest {

// Keeps what a console prints while it stands in the console's place.
struct ConsoleCapture : tagIConsole {
  explicit ConsoleCapture(tagIConsole** console) : slot(console), saved(*console) { *slot = this; }
  ~ConsoleCapture() override { *slot = saved; }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  void Output(const char* format, ...) override {
    char buffer[8192];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0) text.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
  }
  bool Has(const std::string& line) const { return text.find(line) != std::string::npos; }
  tagIConsole** slot;
  tagIConsole* saved;
  std::string text;
};

struct EventValue {
  uint32_t kind = KIND_UNDEFINED;
  double number = 0;
  int64_t i64 = 0;
  std::string text;
};
using SteamEvent = std::map<std::string, EventValue>;

// The keys and values of a ds_map.
inline SteamEvent MapValues(int32_t map) {
  SteamEvent e;
  CDS_Map* m = DsMap_Get(map);
  for (auto* n = m ? m->FirstNode() : nullptr; n; n = m->NextNode(n)) {
    EventValue v;
    const RValue& value = n->value->value;
    v.kind = value.Kind();
    if (v.kind == KIND_STRING) v.text = RValue_GetStringOrEmpty(&value);
    if (v.kind == KIND_INT64) v.i64 = value.v64;
    if (v.kind == KIND_NUMBER || v.kind == KIND_INT32 || v.kind == KIND_INT64)
      v.number = kvtest::Num(value);
    e[RValue_GetStringOrEmpty(&n->value->key)] = v;
  }
  return e;
}

// Runs the completion of every complete context (what the pump would fire) and answers
// the maps of those that fire the Steam event, oldest first.
// `inspect` sees each map before it is destroyed with what it holds.
inline std::vector<SteamEvent> TakeSteamEvents(
    const std::function<void(int32_t map)>& inspect = nullptr) {
  std::vector<SteamEvent> events;
  std::vector<HTTP_REQ_CONTEXT*> done;
  for (HTTP_REQ_CONTEXT** link = &AsyncRequestList; *link;) {
    HTTP_REQ_CONTEXT* c = *link;
    if (c->status == kAsyncStatusComplete) {
      *link = c->next;
      done.push_back(c);
    } else {
      link = &c->next;
    }
  }
  for (HTTP_REQ_CONTEXT* c : done) {
    int32_t map = -1;
    const int32_t kind = c->completion ? c->completion(c, c->userData, &map) : 0;
    if (kind == 69 && map >= 0) {
      SteamEvent e = MapValues(map);
      if (inspect) inspect(map);
      events.push_back(e);
      DsMap_DestroyIndex(map);
    } else if (map >= 0)
      DsMap_DestroyIndex(map);
    if (c->cleanup) c->cleanup(c);
    delete c;
  }
  return events;
}

class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::EnsureBuiltins("steam_initialised", [] {
      const uint32_t saved = g_GameHeader.steamAppId;
      g_GameHeader.steamAppId = 0;
      Steam_RegisterBuiltins();
      g_GameHeader.steamAppId = saved;
    });
    Steam_ResetForTests();
    Leaderboard_ResetForTests();
    Steam_SetShutdownPauseForTests(0);
    Async_FreeAll();
    library = DynLib_Open(KV_TEST_STEAM_LIB);
    ASSERT_NE(library, nullptr) << DynLib_Error();
    reinterpret_cast<void (*)()>(DynLib_Symbol(library, "FakeSteam_Reset"))();
    state = reinterpret_cast<FakeSteamState* (*)()>(DynLib_Symbol(library, "FakeSteam_State"))();
    SteamLib_SetPathForTests(KV_TEST_STEAM_LIB);
    g_GameHeader.steamAppId = 480;
    root = std::filesystem::temp_directory_path() /
           ("kv_steam_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "save");
    std::filesystem::create_directories(root / "bundle");
    SaveArea_SetSaveDirectory((root / "save").c_str());
    SaveArea_SetBundleDirectory((root / "bundle").c_str());
  }
  void TearDown() override {
    if (Steam_IsInitialised()) Steam_Shutdown();
    Steam_ResetForTests();
    Async_FreeAll();
    SteamLib_SetPathForTests(nullptr);
    g_GameHeader.steamAppId = 0;
    SaveArea_Reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (library) DynLib_Close(library);
  }
  // Starts the layer on the fake and delivers the statistics (ready unless told not to).
  void Start(bool statsReady = true) {
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
    if (statsReady) {
      state->Queue(1101, UserStatsReceived_t{480, 1});
      Steam_Tick();
    }
  }
  // The SteamAPI_RunCallbacks of one frame.
  void Frame() { Steam_Tick(); }
  void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  void* library = nullptr;
  FakeSteamState* state = nullptr;
  ConsoleCapture debug{&DebugConsole};
  ConsoleCapture output{&OutputConsole};
  std::filesystem::path root;
};

}  // namespace steamtest

// The runner of the built-in fuzz target and of its seed writer: started headless, every
// module's families registered, on a small game from the game data writer (a texture
// page, two sprites, an object and a room with one instance), its save area in a
// temporary folder. Both see one table of built-ins, so the
// seeds' calls are the built-ins they were written for.
#pragma once
#include <unistd.h>  // mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "builtins_fuzz_excluded.h"
#include "core/console.h"
#include "gamedata/first_frame.h"
#include "gamedata/game_data_writer.h"
#include "modules.h"
#include "support/runner_harness.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace builtins_fuzz {

struct SilentConsole : tagIConsole {
  void Output(const char*, ...) override {}
};

// Where the runner would end the process (a script error that nothing caught in a frame,
// which the game's own handler may answer), the game ends instead: the harness starts
// it again, as a user starts a game again that ended on an error.
struct BuiltinsGameOver {
  int code;
};

struct BuiltinsHarness {
  std::string folder;
  std::string game;
  kvtest::RunnerHarness* runner = nullptr;
  std::vector<int> callable;     // built-in indices not left out
  CInstance* scratch = nullptr;  // outside the room, so held as a root for the run
  bool started = false;
  int inputs = 0;  // since the game started

  BuiltinsHarness() {
    // In memory where there is such a folder: every file the runner writes is synced,
    // which on a busy disk can take longer than a call may.
    std::string pattern = std::filesystem::is_directory("/dev/shm")
                              ? "/dev/shm/kv_builtins_fuzz_XXXXXX"
                              : "/tmp/kv_builtins_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder = pattern;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The save area, where the file built-ins write, lies in the temporary folder.
    setenv("XDG_DATA_HOME", (folder + "/save").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    gamedata::GameDataWriter w;
    gamedata::WriteFirstFrameScene(w, {});
    const std::vector<uint8_t> bytes = w.Build();
    game = folder + "/game.win";
    FILE* f = std::fopen(game.c_str(), "wb");
    if (!f) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!written) return;
    static SilentConsole silent;
    DebugConsole = OutputConsole = TraceConsole = &silent;
    g_OptionHeadless = true;
    App_RegisterModules();
    Start();
  }

  ~BuiltinsHarness() {
    delete runner;
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  BuiltinsHarness(const BuiltinsHarness&) = delete;
  BuiltinsHarness& operator=(const BuiltinsHarness&) = delete;

  // Empties the save area of the files earlier inputs wrote (its folders stay, the game's
  // own among them), so that each input meets the same files and no file grows across
  // inputs past what one input can write.
  void ClearSaveArea() {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder + "/save", ec), end;
    std::vector<std::filesystem::path> files;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_directory(ec)) files.push_back(it->path());
    }
    for (const std::filesystem::path& file : files) std::filesystem::remove(file, ec);
  }

  void Start() {
    // What the ended game left behind it that a new process would not have: errors it
    // kept quiet while ending and its handler of unhandled errors.
    g_ErrorsSuppressed = false;
    if (g_UnhandledExceptionHandler.Kind() == KIND_OBJECT && g_UnhandledExceptionHandler.obj)
      GC_RemoveRootObject(g_UnhandledExceptionHandler.obj);
    RValue_Free(&g_UnhandledExceptionHandler);
    delete runner;
    g_RunnerHooks.ExitProcess = [](int code) { throw BuiltinsGameOver{code}; };
    inputs = 0;
    runner = new kvtest::RunnerHarness(nullptr, 0);
    try {
      started = runner->Start(game);
    } catch (const BuiltinsGameOver&) {
      started = false;
    }
    scratch = new CInstance(0, 0, 0, 0, false);
    // Filed with no object, it names none: a deleted object must not leave it pointing
    // at the freed definition.
    scratch->object = nullptr;
    GC_AddRootObject(scratch);
    callable = builtins_fuzz::Callable();
  }
};

inline BuiltinsHarness& TheHarness() {
  static BuiltinsHarness harness;
  return harness;
}

}  // namespace builtins_fuzz

/*
 * Puts recording fakes in place of the registries, the renderer and the consoles, runs the loader
 * over a file and puts the consoles back afterwards. The hooks are plain functions and lambdas
 * without captures, so they reach the test's own FakeRegistry through g_fake, which SetUp points
 * at it and TearDown clears; they may run only between the two. Load makes the two passes in order
 * and stops when the first refuses the file. What went wrong is then read from the loader's first
 * fault together with the text the consoles captured.
 */
#include "loader_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"

namespace kvtest {

FakeRegistry* g_fake = nullptr;

// Appends with no separator of its own, and vsnprintf cuts a single message at 2047 characters.
void CapturingConsole::Output(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  text += buf;
}

namespace {

// Index 3 comes back as 1000003 for scope -6 and as 100003 for other scopes. The name
// "unregistrable" is recorded like the rest and then refused with -1.
int AddName(const char* name, int scope, int index) {
  g_fake->added.push_back({name, scope, index});
  if (std::string(name) == "unregistrable") return -1;
  if (scope == -6) return 1000000 + index;
  return 100000 + index;
}

// Asking twice for a name gives the same number. Builtins keep their own; others get 100000 plus
// their place in resolved, so the first new name is 100000 and the next 100001.
int Resolve(const char* name) {
  auto b = g_fake->builtins.find(name);
  if (b != g_fake->builtins.end()) return b->second;
  for (size_t i = 0; i < g_fake->resolved.size(); ++i)
    if (g_fake->resolved[i] == name) return int(100000 + i);
  g_fake->resolved.push_back(name);
  return int(100000 + g_fake->resolved.size() - 1);
}

}  // namespace

void LoaderTest::SetUp() {
  g_fake = &fake_;
  savedDebug_ = DebugConsole;
  savedOutput_ = OutputConsole;
  savedTrace_ = TraceConsole;
  DebugConsole = &debug_;
  OutputConsole = &output_;
  TraceConsole = &trace_;
  g_GameDataHooks = GameDataHooks{};
  GameDataHooks& h = g_GameDataHooks;
  h.InitKVLFunctions = [] { ++g_fake->initCalls; };
  h.Code_Variable_Init = [](int g, int i) { g_fake->inits.push_back({g, i}); };
  h.Code_Variable_AddName = AddName;
  h.Code_Variable_AddGlobalName = [](const char* n) { g_fake->globalNames.push_back(n); };
  h.Code_Variable_Resolve = Resolve;
  h.Variable_BuiltIn_Find = [](const char* n) {
    auto b = g_fake->builtins.find(n);
    return b == g_fake->builtins.end() ? -1 : b->second;
  };
  h.Code_Function_Find = [](const char* n, int* index) {
    auto f = g_fake->functions.find(n);
    *index = f == g_fake->functions.end() ? -1 : f->second;
    return f != g_fake->functions.end();
  };
  // Makes one line for each record, such as "kvl_Script_main: 0=i"; a dash stands in for a null
  // code name.
  h.Code_Variable_LoadCodeLocals = [](const CodeLocalsRecord* r, int count) {
    for (int i = 0; i < count; ++i) {
      std::string line = std::string(r[i].codeName ? r[i].codeName : "-") + ":";
      for (size_t k = 0; k < r[i].localNames.size(); ++k)
        line += " " + std::to_string(r[i].localIndices[k]) + "=" + r[i].localNames[k];
      g_fake->codeLocals.push_back(line);
    }
  };
  h.ReportLoadError = [](const char* m) { g_fake->loadErrors.push_back(m); };
  h.Room_SetLastInstanceId = [](int id) { g_fake->lastInstanceId = id; };
  h.Room_SetLastTileId = [](int id) { g_fake->lastTileId = id; };
  h.SetGameSpeed = [](double fps) { g_fake->gameSpeed = fps; };
  // The length is recorded before the id is worked out, so the first texture gets 40 and the
  // second 41, which keeps ids apart from small texture indices.
  h.GR_Texture_CreateFromImage = [](const uint8_t*, uint32_t length, int, bool scalable) {
    g_fake->textureLengths.push_back(length);
    g_fake->textureScalable.push_back(scalable);
    return int(40 + g_fake->textureLengths.size() - 1);
  };
  h.Texture_SetExtraWord = [](int id, uint32_t extra) {
    g_fake->textureExtras.push_back({id, extra});
  };
  h.TextureGroups_RemapTextureIds = [](const int* ids, int count) {
    g_fake->remappedGroups.assign(ids, ids + count);
  };
  // The rooms a header's room order names are read: the walk refuses an order whose first
  // room is one the file does not hold.
  GameData_RegisterChunkReader(ChunkTag("ROOM"), Room_Load);
  h.InitAssetTable[kAssetRooms] = Room_Init;
  g_GameHeaderWindowForced = false;
  g_NewerRuntime = false;
  GameData_SetCompiledCode(nullptr);
}

void LoaderTest::TearDown() {
  // The code and string tables point into the test's file, which goes with the test.
  CodeTables_Reset();
  Room_Free();
  // These readers are not held in g_GameDataHooks, so resetting the hooks would leave them
  // registered for the next test.
  for (uint32_t tag : {ChunkTag("ROOM"), ChunkTag("AGRP"), ChunkTag("EMBI")})
    GameData_RegisterChunkReader(tag, nullptr);
  g_GameDataHooks = GameDataHooks{};
  GameData_SetCompiledCode(nullptr);
  DebugConsole = savedDebug_;
  OutputConsole = savedOutput_;
  TraceConsole = savedTrace_;
  // Cleared after the hooks that use it are gone.
  g_fake = nullptr;
}

std::string LoaderTest::Log() const {
  return Faults() + debug_.text + trace_.text;
}

std::string LoaderTest::Faults() const {
  return std::string(GameData_FirstFault()) + "\n" + output_.text;
}

bool LoaderTest::Load(std::vector<uint8_t>& file) {
  // A file the first pass refuses goes no further (the start-up ends there).
  return Code_Load(file.data(), uint32_t(file.size())) &&
         GameData_WalkChunks(file.data(), uint32_t(file.size()));
}

}  // namespace kvtest

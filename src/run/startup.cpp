// The tables made once per game file and the logged start-up steps.
#include "run/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "assets/chunk_walker.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "core/console.h"
#include "core/crc32.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/thread.h"
#include "core/timing.h"
#include "data/highscore.h"
#include "run/command_line.h"
#include "run/global_variables.h"
#include "run/guard.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "run/platform_paths.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "vm/compiled.h"
#include "vm/constants.h"
#include "vm/interp.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/variable_registry.h"

// Carries a failure out of RunnerStartUp, which returns nothing and does its work in a lambda
// whose return ends just the steps. It is set together with g_ExitCode when the window cannot be
// made or Runner_DoTheWork returns false.
bool g_StartUpFailed = false;

namespace {

// The start-up banner prints these as v1.0(999)[r32908].
constexpr int kVersionMajor = 1, kVersionMinor = 0, kVersionBuild = 999, kVersionRevision = 32908;

// The table of 10000 bytes the script runtime keeps for the run.
uint8_t* g_runTable = nullptr;

// Writes the label first, so the log shows which family was being registered if a registrar does
// not come back. The registrars then run in list order; a null one is skipped, leaving the label
// alone in the log.
void RegisterFamily(const char* label, std::initializer_list<void (*)()> registrars) {
  TraceConsole->Output("%s", label);
  for (auto* registrar : registrars) Call(registrar);
}

}  // namespace

// Runs the table steps in a fixed order, part of them directly and part inside Runner_Guarded.
// Runner_InitGlobals comes before the built-in variables that read those globals are registered.
// The result is true on every path that returns.
bool Runner_InitTables() {
  const RunnerSlots& s = g_RunnerSlots;
  // An allocation that cannot be met ends the script that asked for it as a runtime error.
  MemoryManager_SetOutOfMemoryHandler([](const char* text, int) { VM_ThrowErrorText(text); });
  Call(s.RegisterBuiltinImages);
  Runner_Guarded([&] {
    Timing_Init();
    CRC32_InitTable();
    // The block outlives a pass of the outer loop, so it is cleared here to keep input of an
    // earlier game out of the next one.
    memset(g_InputStateBlock, 0, sizeof g_InputStateBlock);
    Support_FindTempDirectory();
    Call(s.SetCirclePrecision, 24);
    VM_InitRegistries();
    VM_InterpInit();
    Code_Constant_RegisterBuiltins();
  });
  Call(s.Window_Init);
  Runner_Guarded([&] {
    Call(s.Particle_Init);
    Runner_InitGlobals();
    BuiltinVariables_RegisterInstance();
    // Divides the built-in variables: the instance ones are registered before this call and the
    // global ones after it, so a new registration must go on the right side.
    Variable_BuiltIn_BeginGlobals();
    BuiltinVariables_RegisterGlobal();
  });
  Call(s.Path_ClearTable);
  Runner_Guarded([] { HighScore_Clear(); });
  Instance_ResetPendingLists();
  Runner_Guarded([&] {
    Call(s.Camera_RegisterFunctions);
    ProcessMessages();
  });
  return true;
}

// Goes through the registrars in the order of the KVLRegistrars fields. A family whose slots are
// null still writes its label, so the trace reads the same whichever modules are present.
void InitKVLFunctions() {
  const KVLRegistrars& r = g_KVLRegistrars;
  RegisterFamily("HighScore..", {r.HighScore});
  RegisterFamily("Game..", {r.Game});
  RegisterFamily("Math..", {r.Math});
  RegisterFamily("Graphic..", {r.Graphic});
  RegisterFamily("Action..", {r.Action});
  RegisterFamily("File..", {r.File});
  RegisterFamily("Resource..", {r.Resource});
  RegisterFamily("Interaction..", {r.Interaction});
  RegisterFamily("3D..", {r.ThreeD});
  RegisterFamily("Particle..", {r.Particle});
  RegisterFamily("Misc..", {r.Misc});
  RegisterFamily("DS..", {r.DS});
  RegisterFamily("Sound..", {r.Sound});
  RegisterFamily("Physics..", {r.Physics});
  RegisterFamily("Gamepad..", {r.Gamepad});
  RegisterFamily("Buffers..", {r.Buffers, r.VertexBuffers});
  RegisterFamily("Networking..", {r.Networking});
  // One label covers four registrars here, so a module absent from this group leaves no sign of
  // its own in the trace.
  RegisterFamily("Shaders..", {r.Shaders, r.VertexFormats, r.Steam, r.PushNotifications});
  // The platform family ends with the pseudo-functions of the language constructs.
  RegisterFamily("Vexo..", {r.Platform, r.LiveTiles, r.Layers, JS_RegisterVMHooks});
  TraceConsole->Output("Fini\n");
}

// Each step logs its name before it runs, so the last line of the trace tells where start-up
// stopped. The steps depend on their order: the game file is read before the window, whose size
// comes from the game header, and the window exists before graphics, input and the splash.
void RunnerStartUp() {
  const RunnerSlots& s = g_RunnerSlots;
  Runner_Guarded([&] {
    TraceConsole->Output("Create Error Form\n");
    Call(s.ErrorForm_Create);
    TraceConsole->Output(
        "\n***************************************\n*     Vexo Games Runner "
        "v%d.%d(%d)[r%d]    *\n***************************************\t \n",
        kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
    MemoryManager_Init();
    RunnerLoadGame();
    g_RunStartTime = int64_t(time(nullptr));
    TraceConsole->Output("Get Resolution\n");
    // First pass over the file image that RunnerLoadGame has brought in.
    if (!Code_Load(g_pGameFileImage, g_GameFileLength)) {
      // Nothing of the game is set up yet: end here, as a missing game file does.
      Runner_ReportRefusedGame();
      VM_ExitProcess(1);
    }
    // The game's name is known now: the save area (also where crash reports go unless
    // the command line names a directory).
    Platform_GetSaveDirectory();
    TraceConsole->Output("Create Window\n");
    // The window module says on standard error why it could not make the window.
    if (s.Window_Create && !g_OptionHeadless &&
        !s.Window_Create(int(g_GameHeader.windowWidth), int(g_GameHeader.windowHeight))) {
      // Reached when the slot was called and returned false. A null slot or headless mode skips
      // the call and start-up goes on without a window.
      g_StartUpFailed = true;
      g_ExitCode = 1;
      return;
    }
    TraceConsole->Output("Init Graphics\n");
    if (s.Runner_InitGraphics && !g_OptionHeadless && !s.Runner_InitGraphics()) return;
    TraceConsole->Output("IO Init\n");
    Call(s.IO_Init);
    TraceConsole->Output("Process Messages\n");
    ProcessMessages();
    TraceConsole->Output("Splash!\n");
    Runner_ShowSplash();
    TraceConsole->Output("Start Frame\n");
    // Headless mode has made no window or graphics, so no frame is started.
    if (!g_OptionHeadless) Call(s.GR_StartFrame);
    TraceConsole->Output("Part Create Textures\n");
    Call(s.Particle_CreateShapeTextures);
    TraceConsole->Output("Debug Init Remote Interface\n");
    Call(s.Debug_InitRemoteInterface);
    TraceConsole->Output("VM Init\n");
    Call(s.VM_Init);
    TraceConsole->Output("Create Load Form\n");
    TraceConsole->Output("Do The Work\n");
    // Loads and prepares the game and runs its first step; whatever that needs from the window,
    // graphics and VM must be set up above.
    if (!Runner_DoTheWork()) {
      g_StartUpFailed = true;
      g_ExitCode = 1;
      return;
    }
    // The count is read after the game data is loaded, when the animation loader has done its
    // work. With the slot null the default 0 skips the report.
    const int spineErrors = Ask(s.Spine_ErrorCount, 0);
    if (spineErrors > 0) {
      const char* last = Ask(s.Spine_LastError, "");
      // The slot may itself return null, which %s must not be given, so an empty text takes its
      // place.
      VM_ThrowError(
          "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for "
          "further errors",
          spineErrors, last ? last : "");
    }
  });
}

// Order matters: the data is loaded, the compiled code's names are bound, the run table is made,
// the game is prepared, and then Run_Start may run. A false result means Run_Start was not
// reached.
bool Runner_DoTheWork() {
  srand(unsigned(time(nullptr)));
  CRC32_InitTable();
  if (!LoadGameData()) {
    Runner_ReportRefusedGame();
    return false;
  }
  // Names the compiled code holds itself, bound now that the tables are complete.
  kvc::BindNames();
  // This runs again for each game file of the outer loop, so a table left from an earlier pass is
  // released before the pointer is replaced. On the first pass the pointer is null.
  KV_FREE(g_runTable);
  g_runTable = static_cast<uint8_t*>(KV_ALLOC_ZERO(10000));
  TraceConsole->Output("PrepareGame()\n");
  // On failure the run table stays allocated until Runner_FreeRunTable or the next call here.
  if (!PrepareGame()) return false;
  TraceConsole->Output("Run_Start\n");
  Call(g_RunnerSlots.Run_Start);
  Call(g_RunnerSlots.Audio_PostSystemStatus);
  return true;
}

// Serves both refusals, the first pass in RunnerStartUp and the full load in Runner_DoTheWork. It
// just reports; ending the process or returning false is left to the caller.
void Runner_ReportRefusedGame() {
  DebugConsole->Output("Failed to load the game\n");
  // The text is dereferenced below, so it must not be null; an empty one means no pass recorded a
  // fault, and the general wording is used.
  const char* fault = GameData_FirstFault();
  fprintf(stderr, "Failed to load the game %s: %s\n", g_GameFilePath ? g_GameFilePath : "",
          *fault ? fault : "the game data file is damaged");
  // The caller may end the process right after this, so the message is pushed out first.
  fflush(stderr);
}

void Runner_FreeRunTable() {
  KV_FREE(g_runTable);
  // Clearing the pointer keeps a second call, or the next Runner_DoTheWork, from freeing the same
  // block twice.
  g_runTable = nullptr;
}

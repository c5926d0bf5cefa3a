// The steps of start-up, the frame and shutdown that belong to modules built after the
// entry point (renderer, window, input, audio, sequences, physics, the debugger link,
// the built-in families and their tables). Each module registers its routines here at
// start-up, before Runner_Main runs the outer loop; a slot left null is skipped and its
// step only writes its log line.
#pragma once
#include <cstdint>

class OptionsReader;
struct WindowEvent;

// The registrars of the built-in families, in the order InitKVLFunctions calls them,
// grouped under the family's trace label.
struct KVLRegistrars {
  void (*HighScore)() = nullptr;          // "HighScore.."
  void (*Game)() = nullptr;               // "Game.."
  void (*Math)() = nullptr;               // "Math.."
  void (*Graphic)() = nullptr;            // "Graphic.."
  void (*Action)() = nullptr;             // "Action.."
  void (*File)() = nullptr;               // "File.."
  void (*Resource)() = nullptr;           // "Resource.."
  void (*Interaction)() = nullptr;        // "Interaction.."
  void (*ThreeD)() = nullptr;             // "3D.."
  void (*Particle)() = nullptr;           // "Particle.."
  void (*Misc)() = nullptr;               // "Misc.."
  void (*DS)() = nullptr;                 // "DS.."
  void (*Sound)() = nullptr;              // "Sound.."
  void (*Physics)() = nullptr;            // "Physics.."
  void (*Gamepad)() = nullptr;            // "Gamepad.."
  void (*Buffers)() = nullptr;            // "Buffers..": buffers,
  void (*VertexBuffers)() = nullptr;      //   then vertex buffers
  void (*Networking)() = nullptr;         // "Networking.."
  void (*Shaders)() = nullptr;            // "Shaders..": shaders,
  void (*VertexFormats)() = nullptr;      //   vertex formats,
  void (*Steam)() = nullptr;              //   Steam,
  void (*PushNotifications)() = nullptr;  //   push notifications
  void (*Platform)() = nullptr;           // "Vexo..": platform built-ins,
  void (*LiveTiles)() = nullptr;          //   live tiles,
  void (*Layers)() = nullptr;             //   layers (the script-runtime hooks come last)
};
extern KVLRegistrars g_KVLRegistrars;

// Every table freed at shutdown, in the order Runner_FreeAll frees them. The tables the
// entry point's own modules keep (constants, built-ins, variable names, the game data)
// are freed directly at their place in the order.
struct RunnerFreeSteps {
  void (*Gestures)() = nullptr;
  void (*PlatformFinalise)() = nullptr;  // achievement cache
  void (*Sockets)() = nullptr;
  void (*Steam)() = nullptr;
  void (*SequenceObjects)() = nullptr;
  void (*HighScores)() = nullptr;
  // built-in constants, the built-in function table
  void (*ValueLayerHook)() = nullptr;
  // variable name tables
  void (*MotionPlanningGrids)() = nullptr;
  void (*Rooms)() = nullptr;
  void (*ObjectModelHash)() = nullptr;
  void (*RunTables)() = nullptr;
  void (*EventObjectLists)() = nullptr;
  void (*Objects)() = nullptr;
  void (*ObjectClasses)() = nullptr;
  void (*ParticleSystems)() = nullptr;
  void (*Sprites)() = nullptr;
  // the support layer
  void (*VertexFormats)() = nullptr;
  void (*DebugOverlay)() = nullptr;
  void (*Backgrounds)() = nullptr;
  void (*Textures)() = nullptr;
  void (*Scripts)() = nullptr;
  // the built-in variable table
  void (*Fonts)() = nullptr;
  void (*TextDrawing)() = nullptr;
  void (*DirectInput)() = nullptr;
  void (*FileHandles)() = nullptr;
  void (*Sequences)() = nullptr;
  void (*Audio)() = nullptr;  // sounds before the game image their data points into
  void (*GameData)() = nullptr;  // the loader's own data (the game image is freed after it)
  void (*Profiler)() = nullptr;
  void (*GraphicsDevice)() = nullptr;
  void (*GameWindow)() = nullptr;
  void (*CollectorDeferredFrees)() = nullptr;
  void (*Buffers)() = nullptr;
  void (*CollectorShutdown)() = nullptr;
  void (*DataStructures)() = nullptr;
  void (*CollectAll)() = nullptr;  // skipped under "-headless"
  void (*CollectorFinalRelease)() = nullptr;
};
extern RunnerFreeSteps g_RunnerFreeSteps;

// The other steps the entry point runs for later modules.
struct RunnerSlots {
  // Runner_InitTables.
  void (*RegisterBuiltinImages)() = nullptr;
  void (*SetCirclePrecision)(int segments) = nullptr;
  void (*Window_Init)() = nullptr;
  void (*Particle_Init)() = nullptr;
  // The built-in variable table: per-instance variables, then (after
  // Variable_BuiltIn_BeginGlobals) the global ones.
  void (*BuiltinVariables_RegisterInstance)() = nullptr;
  void (*BuiltinVariables_RegisterGlobal)() = nullptr;
  void (*Path_ClearTable)() = nullptr;
  void (*HighScore_Clear)() = nullptr;
  void (*PendingLists_Reset)() = nullptr;
  void (*Camera_RegisterFunctions)() = nullptr;

  // RunnerStartUp.
  void (*ErrorForm_Create)() = nullptr;                    // "Create Error Form"
  bool (*Window_Create)(int width, int height) = nullptr;  // "Create Window"
  bool (*Runner_InitGraphics)() = nullptr;                 // "Init Graphics": false stops start-up
  void (*IO_Init)() = nullptr;                             // "IO Init"
  void (*Splash_DrawFrame)(int frame) = nullptr;           // one frame of the splash, -1 releases
  void (*GR_StartFrame)() = nullptr;                       // "Start Frame"
  void (*Particle_CreateShapeTextures)() = nullptr;        // "Part Create Textures"
  void (*Debug_InitRemoteInterface)() = nullptr;           // "Debug Init Remote Interface"
  void (*VM_Init)() = nullptr;                             // "VM Init"
  void (*Window_SetFocus)() = nullptr;
  // The skeletal-animation loader's error count and last error text.
  int (*Spine_ErrorCount)() = nullptr;
  const char* (*Spine_LastError)() = nullptr;

  // RunnerLoadGame and PrepareGame.
  void (*Variable_InitWorkingDirectory)(const char* gamePath) = nullptr;
  // The path in the save area for a game file not found beside its own path (a new
  // memory-manager string).
  char* (*LoadSave_MakeSavePath)(const char* path) = nullptr;
  // The parsed options file, or null when it cannot be read; Close frees it.
  OptionsReader* (*OptionsIni_Open)(const char* path) = nullptr;
  void (*OptionsIni_Apply)(OptionsReader* ini) = nullptr;  // virtual buttons, orientation...
  void (*OptionsIni_Close)(OptionsReader* ini) = nullptr;
  void (*Run_Prepare)() = nullptr;
  bool (*Extension_Prepare)() = nullptr;
  bool (*Script_Prepare)() = nullptr;
  bool (*TimeLine_Prepare)() = nullptr;
  bool (*Object_Prepare)() = nullptr;
  void (*Room_Prepare)() = nullptr;
  void (*Audio_Init)() = nullptr;
  bool (*Sequence_Prepare)() = nullptr;
  void (*Audio_PrepareSounds)() = nullptr;
  void (*RenderState_Push)() = nullptr;

  // Runner_DoTheWork after preparation.
  void (*Run_Start)() = nullptr;
  void (*Audio_PostSystemStatus)() = nullptr;

  // The main loop.
  void (*IO_SetInputState)(const uint32_t* block, int words) = nullptr;
  void (*Run_FrameTick)() = nullptr;
  void (*Run_EndGame)() = nullptr;
  // Records of the window pump other than the quit record: the window procedure.
  void (*WindowProc)(const WindowEvent& event) = nullptr;

  // Shutdown.
  void (*IO_Shutdown)() = nullptr;
  void (*Profiler_Finish)() = nullptr;
  // "-debug": the physics engine's assertion handler.
  void (*Physics_InstallAssertHandler)() = nullptr;
  // Runner_ResetGlobals: the object model's global-object and root pointers, its full
  // collection and its last release.
  void (*ObjectModel_ClearRoots)() = nullptr;
  void (*ObjectModel_Release)() = nullptr;
  // Runner_SetReleaseMode passes the flag on to these tables.
  void (*DataStructures_SetReleaseMode)(bool on) = nullptr;
  void (*VertexBuffers_SetReleaseMode)(bool on) = nullptr;
};
extern RunnerSlots g_RunnerSlots;

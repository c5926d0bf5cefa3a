// The steps of start-up, the frame and shutdown that belong to modules built after the
// entry point (renderer, window, input, audio, sequences, physics, the debugger link,
// the built-in families and their tables). Each module registers its routines here at
// start-up, before Runner_Main runs the outer loop; a slot left null is skipped and its
// step only writes its log line.
#pragma once
#include <cstdint>

class OptionsReader;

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
  // high scores
  // built-in constants, the built-in function table
  void (*ValueLayerHook)() = nullptr;
  // variable name tables, motion-planning grids
  void (*Rooms)() = nullptr;
  void (*ObjectModelHash)() = nullptr;
  // the run's tables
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
  // scripts, the built-in variable table
  void (*Fonts)() = nullptr;
  void (*TextDrawing)() = nullptr;
  void (*DirectInput)() = nullptr;
  // file handles
  void (*Sequences)() = nullptr;
  void (*Audio)() = nullptr;     // sounds before the game image their data points into
  void (*GameData)() = nullptr;  // the loader's own data (the game image is freed after it)
  void (*Profiler)() = nullptr;
  void (*GraphicsDevice)() = nullptr;
  void (*GameWindow)() = nullptr;
  void (*CollectorDeferredFrees)() = nullptr;
  // buffers and requests, the collector's shutdown, data structures
  // A full collection (skipped under "-headless"; also Runner_ResetGlobals's). Filled by
  // run like the two object-model steps below, it stays a slot: a test that resets the
  // globals while its own instances are still alive leaves it empty.
  void (*CollectAll)() = nullptr;
  // the collector's final release
};
extern RunnerFreeSteps g_RunnerFreeSteps;

// The other steps the entry point runs for later modules.
struct RunnerSlots {
  // Runner_InitTables.
  void (*RegisterBuiltinImages)() = nullptr;
  void (*SetCirclePrecision)(int segments) = nullptr;
  void (*Window_Init)() = nullptr;
  void (*Particle_Init)() = nullptr;
  void (*Path_ClearTable)() = nullptr;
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
  // Reads the debug information file beside the game file (debugger link).
  void (*Debug_LoadDebugInfo)(const char* gameFilePath) = nullptr;
  void (*VM_Init)() = nullptr;  // "VM Init"
  void (*Window_SetFocus)() = nullptr;
  // The skeletal-animation loader's error count and last error text.
  int (*Spine_ErrorCount)() = nullptr;
  const char* (*Spine_LastError)() = nullptr;

  // RunnerLoadGame and PrepareGame.
  void (*OptionsIni_Apply)(OptionsReader* ini) = nullptr;  // virtual buttons, orientation...
  bool (*Extension_Prepare)() = nullptr;
  void (*Audio_Init)() = nullptr;
  bool (*Sequence_Prepare)() = nullptr;
  void (*Audio_PrepareSounds)() = nullptr;
  void (*RenderState_Push)() = nullptr;

  // Runner_DoTheWork after preparation. Run fills Run_Start itself; a test runner puts its
  // own first step in front of it.
  void (*Run_Start)() = nullptr;
  void (*Audio_PostSystemStatus)() = nullptr;

  // The main loop.
  void (*IO_SetInputState)(const uint32_t* block, int words) = nullptr;

  // Shutdown.
  void (*IO_Shutdown)() = nullptr;
  void (*Profiler_Finish)() = nullptr;
  // "-debug": the physics engine's assertion handler.
  void (*Physics_InstallAssertHandler)() = nullptr;
  // Runner_ResetGlobals: the object model's global-object and root pointers, its full
  // collection and its last release (run fills them; they stay slots with CollectAll).
  void (*ObjectModel_ClearRoots)() = nullptr;
  void (*ObjectModel_Release)() = nullptr;
  // Runner_SetReleaseMode passes the flag on to these tables.
  void (*DataStructures_SetReleaseMode)(bool on) = nullptr;
  void (*VertexBuffers_SetReleaseMode)(bool on) = nullptr;
};
extern RunnerSlots g_RunnerSlots;

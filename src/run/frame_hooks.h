// Services the main loop, the frame step and room switching take from modules built
// after the game loop (renderer, input, audio, layers and cameras, sequences, physics and
// particles, network, extensions, the debugger link and the profiler) and from the game
// loop's own later modules (collision events, the asynchronous pump, saved games). Each
// module fills its entries at start-up (Runner_FillModuleSlots); while one is null its
// step is skipped or gives the neutral answer noted beside it.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
struct WindowEvent;

struct FrameHooks {
  // ---- Renderer ----
  // The timing method is the default one (null: yes) and vertical-blank waiting has
  // fallen back to sleeping (null: yes, so pacing uses the timer).
  bool (*TimingMethodDefault)() = nullptr;
  bool (*VBlankFellBackToSleep)() = nullptr;
  bool (*VSyncOn)() = nullptr;              // null: off
  float (*DisplayRefreshRate)() = nullptr;  // null: 60
  void (*SetSwapInterval)(int interval) = nullptr;
  void (*DisplayPreReset)() = nullptr;
  void (*ResetDisplay)() = nullptr;            // GR_D3D_ResetDisplay
  void (*StartFrame)() = nullptr;              // GR_D3D_StartFrame
  void (*EndFrame)(bool present) = nullptr;    // GR_D3D_EndFrame
  void (*InvalidateRenderStates)() = nullptr;  // RenderStateBlock::InvalidateAll
  void (*SetDefaultDrawAlpha)() = nullptr;
  void (*SetTextureInterpolation)(bool on) = nullptr;
  void (*RestoreGpuState)() = nullptr;    // pop and push the state pushed at start-up
  void (*ResetDrawDefaults)() = nullptr;  // draw colour and alpha
  void (*ResetRenderStates)() = nullptr;

  // ---- Input and window ----
  void (*IOUpdate)() = nullptr;       // keyboard, mouse, recording and playback
  void (*PlatformStep)() = nullptr;   // the platform layer's per-frame step
  bool (*WindowInFront)() = nullptr;  // null: yes
  void (*DrawVirtualButtons)() = nullptr;
  void (*IOClear)() = nullptr;
  // Every record of the window pump after the game loop's own look at it.
  void (*WindowEvent)(const ::WindowEvent& event) = nullptr;
  void (*FreeVirtualKeys)() = nullptr;
  void (*SetCursor)(int cursor) = nullptr;  // 0 default, -1 none
  void (*GamepadRestartNotice)() = nullptr;
  void (*SizeWindowForRoom)(CRoom* room) = nullptr;
  // The game option that freezes the game while its window is not in front.
  bool (*FreezeWhenUnfocused)() = nullptr;  // null: off
  bool (*ShowCursorOption)() = nullptr;     // null: shown
  bool (*InterpolateOption)() = nullptr;    // null: off

  // ---- Audio ----
  void (*AudioTick)() = nullptr;
  void (*StopAllSounds)() = nullptr;

  // ---- Layers and cameras ----
  void (*MarkCameraPersistent)(int32_t camera, bool persistent) = nullptr;
  void (*RemoveRoomCameras)() = nullptr;           // CCameraManager::RemoveRoomCameras
  void (*CameraBeginRoom)(CRoom* room) = nullptr;  // CCameraManager::BeginRoom
  void (*LayersClearRuntime)(CRoom* room) = nullptr;
  void (*LayersBuildRuntime)(CRoom* room) = nullptr;
  void (*DrawRoom)() = nullptr;
  // Newer runtime: re-files an instance whose depth changed on the matching layer.
  void (*LayersOnDepthChanged)(CInstance* instance) = nullptr;
  // The name of the layer the instance is on, or null when that layer does not exist
  // or was created at run time (a new memory-manager string is not needed: the name is
  // copied at once).
  const char* (*InstanceLayerName)(CInstance* instance) = nullptr;
  // Puts the instance on the room's layer of that name (compared without regard to
  // case), made at the instance's depth when there is none; the instance takes the
  // layer's depth. Null name: no layer (-1).
  void (*PutOnNamedLayer)(CRoom* room, CInstance* instance, const char* name) = nullptr;
  // Removes the layer element the room's instance-element map holds for the id.
  void (*RemoveInstanceElement)(CRoom* room, CInstance* instance) = nullptr;
  // Takes the instance off its layer keeping its recorded layer id.
  void (*TakeOffLayerKeepId)(CRoom* room, CInstance* instance) = nullptr;

  // ---- Sequences ----
  void (*SequencesBeginStep)() = nullptr;
  void (*SequencesUpdate)() = nullptr;
  void (*SequencesStep)() = nullptr;
  void (*SequencesBroadcast)() = nullptr;  // with the sprites' broadcast events
  void (*SequencesEndStep)() = nullptr;
  // Advances an instance whose sprite's frames come from a sequence; false when its
  // sprite is not such a sprite (then the ordinary rule applies).
  bool (*AdvanceSequenceSprite)(CInstance* instance) = nullptr;
  // The sprite's speed for the newer runtime: frames per game frame (kind 1) or per
  // second (kind 0), and the frame count; false when no such sprite.
  bool (*SpriteSpeed)(int32_t sprite, float* speed, int* kind) = nullptr;
  int32_t (*SpriteFrameCount)(int32_t sprite) = nullptr;  // null: 0

  // ---- Physics and particles ----
  // Steps the room's physics world once.
  void (*PhysicsWorldUpdate)(CRoom* room, int32_t speed, bool anyOnPath) = nullptr;
  void (*DestroyPhysicsObject)(CInstance* instance) = nullptr;
  void (*ParticlesUpdateAll)() = nullptr;
  void (*ParticlesRoomEnd)() = nullptr;
  void (*ParticlesRoomStart)(CRoom* room) = nullptr;  // re-creates their layer elements
  void (*ClearEffectParticles)() = nullptr;
  void (*ParticlesRehome)() = nullptr;  // the pending particle systems go to new layers

  // ---- Network, extensions ----
  void (*NetworkStep)() = nullptr;
  void (*SteamStep)() = nullptr;
  bool (*ExtensionsInitialise)() = nullptr;  // null: success
  bool (*ExtensionsFinalise)() = nullptr;    // null: success

  // ---- Debugger link and profiler ----
  void (*MarkerOpen)(const char* name, uint32_t colour) = nullptr;
  void (*MarkerClose)() = nullptr;
  bool (*DebuggerHoldsGame)() = nullptr;  // null: no (the pause flag is also read)
  bool (*FrameWaitingOn)() = nullptr;     // null: on
  bool (*DebuggerWaitsForConnection)() = nullptr;
  bool (*DebugRestartInProgress)() = nullptr;
  void (*DebugTick)() = nullptr;
  void (*DebugRestart)() = nullptr;
  void (*DebugOutputLine)(int kind, const char* line) = nullptr;
  bool (*ProfilerRunning)() = nullptr;
  void (*ProfilerFrameStart)() = nullptr;
  void (*ProfilerFrameEnd)() = nullptr;
  void (*ProfilerBeginStep)() = nullptr;  // around the frame step, while profiling
  void (*ProfilerEndStep)() = nullptr;
  int64_t (*ProfilerOverhead)() = nullptr;  // µs accumulated by the profiler itself
  void (*ProfilerStartCapture)(const char* file, int32_t frames) = nullptr;

  // ---- The game loop's later modules ----
  void (*GameSaveApplyQueued)() = nullptr;               // GameSave_ApplyQueued
  void (*GameSaveLoadFile)(const char* name) = nullptr;  // GameSave_LoadFile
  void (*AsyncProcessRequests)() = nullptr;              // Async_ProcessRequests
  void (*CollisionPerformEvents)() = nullptr;            // Collision_PerformEvents
  // Marks the two cached instance lists of the movement commands for rebuilding.
  void (*MarkInstanceSnapshotsStale)() = nullptr;
};
extern FrameHooks g_FrameHooks;

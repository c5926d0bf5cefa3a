// Saving the whole running game into a buffer or a save-area file, and restoring it.
// A save is written at once; a load is queued and carried out at the start of the next
// frame step, so rooms and instances are never replaced while events run.
//
// The stream, little-endian typed buffer values: the runner globals (beginning with the
// mark 852), the global variables, the cameras, every live room with its instances,
// and the virtual keys. A saved game is outside input: a load first reads and checks
// the whole stream and replaces nothing unless all of it is sound.
#pragma once
#include <cstdint>

class IBuffer;

constexpr int32_t kSaveGameMark = 852;

// False when the index names no buffer; otherwise the five sections at its cursor.
bool GameSave_SaveBuffer(int32_t bufferIndex);
// False when the name is refused or the file could not be written (the old file stays).
bool GameSave_SaveFile(const char* fileName);
// Queues a buffer for the next frame step; false (with a warning) while a loaded file
// waits or when the index names no buffer.
bool GameSave_QueueLoadBuffer(int32_t bufferIndex);
// Reads a save-area (else bundle) file into a buffer of its own and queues it.
void GameSave_LoadFile(const char* fileName);
// The frame-step stage: restores the queued game; false when nothing was queued or the
// stream was refused.
bool GameSave_ApplyQueued();

// The load queue: the buffer index to restore at the next frame step (-1 none), and the
// buffer game_load made, deleted once the load has been applied (-1 none).
extern int32_t QueuedLoadBuffer;
extern int32_t PendingLoadFileBuffer;

// Writes the five sections into a buffer (no table index needed).
void GameSave_Write(IBuffer* buffer);

// Services of later subsystems; each is registered by its subsystem at start-up. While
// a writer is null its section is written in its least form (cameras: a count of 0;
// virtual keys: the mark 852 and a count of 0); while a check is null the section's
// stored layout is checked here; while a reader is null the section is skipped.
struct GameSaveHooks {
  // Cameras (camera manager).
  void (*WriteCameras)(IBuffer* buffer);
  bool (*CheckCameras)(IBuffer* buffer);  // reads past the section, changes nothing
  bool (*ReadCameras)(IBuffer* buffer);
  // Virtual keys (input).
  void (*WriteVirtualKeys)(IBuffer* buffer);
  bool (*CheckVirtualKeys)(IBuffer* buffer);
  bool (*ReadVirtualKeys)(IBuffer* buffer);
  // One saved layer record of a room (layers) and one saved instance record (instance
  // state): read past it, false when it is damaged.
  bool (*CheckLayerRecord)(IBuffer* buffer);
  bool (*CheckInstanceRecord)(IBuffer* buffer);
  // Sizes the window for the restored current room (frame drawing).
  void (*ResizeWindowForRoom)();
  // A line for the debugger link's output list (debugger link).
  void (*DebugOutputLine)(int32_t kind, const char* text);
};
extern GameSaveHooks g_GameSaveHooks;

// Hands game_save, game_load, game_save_buffer and game_load_buffer to the game family.
void GameSave_ProvideGameFunctions();
// Forgets the queue, deleting a file buffer still waiting (new game, tests).
void GameSave_Reset();

// Moving the game between rooms: preparing the run, entering the first room, ending a
// room and starting the next with persistent instances carried across, persistent rooms
// kept alive between visits, restarting and ending the game; and the room and game
// commands that leave a request for the main loop.
#pragma once
#include <cstdint>
#include <string>

class CInstance;

// Sub-events of the other event (type 7) raised here.
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;

// Set at the end of every room start.
extern bool RoomStarted;
// The saved game that request -300 loads (empty: none).
extern std::string PendingSaveGameName;

void Run_Prepare();
void Run_Start();
void Run_BeginMainLoop();
void Run_StartFirstRoom();
void Run_SwitchRoom(int32_t room);
void Run_EndRoom(bool gameEnding);
void Run_StartRoom(int32_t room, bool gameStarting);
void Run_EndGame();
void Run_LoadPendingGame();
// At shutdown: deletes the instances still carried and frees the carry list.
void Run_FreeRunTables();
// The pending room-list changes (activation) applied now.
void Run_ApplyRoomListChanges();

// The carry list between the end of a room and the start of the next.
int32_t Run_CarriedCount();
CInstance* Run_CarriedInstance(int32_t index);
bool Run_IsCarriedOver(int32_t id);

// Registers the room hooks of the carry list and the loop's own slots.
void GameFlow_RegisterHooks();

// game_end's work without an exit code: the game-end scripts once, then request -100.
void Command_GameEnd();
// A new game file: its game-end scripts have not run.
void Command_ResetGameEnd();
// The room and game commands, handed to the game family.
void MainLoop_ProvideGameFunctions();

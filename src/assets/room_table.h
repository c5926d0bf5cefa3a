// The room table (templates built from ROOM), the room names, the room order of the
// header, the live-room table of play copies and the current room.
#pragma once
#include <cstdint>
#include <vector>

class CRoom;
struct GameImage;

extern std::vector<CRoom*> g_RoomTable;
extern std::vector<CRoom*> g_LiveRooms;
extern CRoom* g_RunRoom;

void Room_Init();
bool Room_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool Room_Prepare();
void Room_Free();
void Room_FreeAll();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_GetCount();
int32_t Room_CountExisting();
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* name);
// The room order; an empty order answers -1.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
int32_t Room_Add();
bool Room_Assign(int32_t destination, int32_t source);
int32_t Room_Duplicate(int32_t index);

// The frame counter of the run, zeroed by Room_FreeAll (game loop).
extern void (*g_RoomResetFrameCounter)();
// The made-by-room mark of a camera, cleared for the views of a duplicated room.
extern void (*g_RoomClearCameraRoomMark)(int32_t camera);
// Called after the room chunk's last room: the cameras made from its views set where
// the camera table's free slots begin.
extern void (*g_RoomViewCamerasRead)();

void Room_RegisterFunctions();

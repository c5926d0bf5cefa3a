// The state of the main loop that other modules read: the step counter and the current
// room's index (the room itself is g_RunRoom).
#pragma once
#include <cstdint>

extern int32_t StepCounter;
extern int32_t CurrentRoomIndex;
// fps: the frames counted in the last whole second.
extern int32_t Fps;
// async_load: the map of the asynchronous event being run, -1 outside one; event_data:
// the event-data map of the event being run, -1 outside one.
extern int32_t AsyncLoadMap;
extern int32_t EventDataMap;

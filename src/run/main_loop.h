// The state of the main loop that other modules read, and the frame tick: pacing to the
// target speed, frames per second, one frame, and the room-change request the frame
// left behind.
#pragma once
#include <cstdint>

extern int32_t StepCounter;
// The cursor sprite's image index: the frame step raises it by one each step after the
// frame is drawn; the frame drawing draws that image of the cursor sprite.
extern int32_t g_CursorImageIndex;
extern int32_t CurrentRoomIndex;
// fps: the frames counted in the last whole second.
extern int32_t Fps;
// async_load: the map of the asynchronous event being run, -1 outside one; event_data:
// the event-data map of the event being run, -1 outside one.
extern int32_t AsyncLoadMap;
extern int32_t EventDataMap;

// Frame-tick state (microseconds of the frame clock unless said otherwise).
extern int64_t LastFrameTime;   // when the previous frame's work began
extern int64_t FrameStartTime;  // read at the start of the tick
extern int64_t FrameElapsed;    // FrameStartTime - LastFrameTime, less profiler overhead
extern int64_t SleepTime;       // the wait of this tick
extern int32_t TargetSpeed;     // frames per second used for pacing this tick
extern int64_t SecondStart;
extern int32_t FramesThisSecond;
extern int64_t WallClockSeconds;  // calendar time, seconds
extern uint64_t FrameCounter;     // frames completed since start
// Frames until a pending display reset is carried out (set by the display built-ins).
extern int32_t DisplayResetCountdown;

// The wait of one tick and the swap interval to present with (-1: leave it).
struct FramePacing {
  int64_t sleepTime;
  int32_t swapInterval;
};
// fixedSpeed: a target speed is known (otherwise nothing is waited). useVBlank: the
// default timing method with vertical-blank waiting available, so that a display
// refresh close to a whole multiple (below 5) of the speed paces by presenting instead.
FramePacing FramePacing_Compute(bool fixedSpeed, int32_t targetSpeed, int64_t elapsed,
                                bool useVBlank, bool vsync, float refreshRate);

// One turn of the main loop; returns the target speed (60 when the run ended).
int32_t Run_FrameTick();
// The speed the tick returns: the game clock's (newer runtime), else the room's (at
// least 1), 60 without a room.
int32_t Run_CurrentTargetSpeed();
// Acts on RoomChangeRequest; true when the run ended (-100, -400).
bool Run_HandleRoomChangeRequest();
// The main loop's slot: the tick with its result ignored.
void Run_FrameTickSlot();

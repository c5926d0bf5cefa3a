// One game frame: input, instance bookkeeping, the event stages, motion, collisions,
// drawing, scrolling and a collector step, with the instance-list changes each stage
// left pending applied after it. A room change requested from begin step to end step
// ends the step after that stage.
#pragma once
#include <cstdint>

class CInstance;
struct WindowEvent;

// delta_time: µs between the starts of the last two frame steps.
extern int64_t DeltaTime;
extern int64_t LastStepTime;
// Set by a window resize: the next step sends draw event 65 to every instance.
extern bool ResizePending;
// The data-file integrity test has run (once per process), and whether it failed.
extern bool DataFileTestDone;
extern bool DataFileTestFailed;

void Run_FrameStep();
// The window procedure of the game loop: a resize (not a minimise) sets ResizePending;
// every record then goes on to the window hook of the input layer, when it has one.
void Run_WindowProc(const WindowEvent& event);
// Applies and empties the pending instance-list changes (activation, object, depth,
// particle systems); returns at once when nothing is pending.
void Run_UpdateInstanceLists();
void Run_AdvanceAnimation(CInstance* instance);
// Whether walks of the depth order whose visits show no order may visit in memory order
// instead (on; off makes every walk follow the links, to compare the two).
extern bool Run_MemoryOrderWalks;
// The motion stage; true when it stepped the room's physics world.
bool Run_UpdateMotion(bool anyOnPath);

// An instance's own motion: the coupled speed vector (direction and speed against
// hspeed and vspeed), friction and gravity each step, and following a path with its
// four end actions. Each setter keeps the other half of the vector in step.
#pragma once
#include <cstdint>

class CInstance;

void Motion_ComputeHVSpeed(CInstance* instance);
void Motion_ComputeSpeedDirection(CInstance* instance);
void Motion_SetDirection(CInstance* instance, float direction);
void Motion_SetSpeed(CInstance* instance, float speed);
void Motion_SetHSpeed(CInstance* instance, float hspeed);
void Motion_SetVSpeed(CInstance* instance, float vspeed);
void Motion_SetPosition(CInstance* instance, float x, float y);
void Motion_ApplyFrictionAndGravity(CInstance* instance);

// Path end actions.
enum : int32_t { kPathEndStop = 0, kPathEndRestart = 1, kPathEndContinue = 2, kPathEndReverse = 3 };

// A path index below 0 ends the path; a missing or empty path, or a scale not above 0,
// leaves the instance without one.
void Motion_StartPath(CInstance* instance, int32_t path, float speed, float scale,
                      float orientation, bool relative, int32_t endAction);
// True when the path reached an end this step while moving.
bool Motion_AdvancePath(CInstance* instance);

// How many times a path has been given to an instance so far (Motion_StartPath and
// Motion_SetPathIndex): unchanged since a walk found no instance on a path, none is on one.
uint64_t Motion_PathsGiven();

// Path record setters; each makes the record when missing. The two positions clamp to
// 0..1, the rest store their value as given.
void Motion_SetPathIndex(CInstance* instance, int32_t path);
void Motion_SetPathPosition(CInstance* instance, float position);
void Motion_SetPathPositionPrevious(CInstance* instance, float position);
void Motion_SetPathSpeed(CInstance* instance, float speed);
void Motion_SetPathScale(CInstance* instance, float scale);
void Motion_SetPathOrientation(CInstance* instance, float orientation);
void Motion_SetPathEndAction(CInstance* instance, int32_t action);
void Motion_SetPathXStart(CInstance* instance, float x);
void Motion_SetPathYStart(CInstance* instance, float y);

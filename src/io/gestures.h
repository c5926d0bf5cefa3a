// Touch gestures: the ten mouse/touch devices (button 1 held is a finger on the screen)
// become touches with a short history, and recognisers decide frame by frame between a
// tap, a double tap, a drag with its flick, a pinch and a rotation. What they decide
// reaches scripts as gesture events (event type 13) with a map in event_data. Newer
// game files only.
#pragma once
#include <cstdint>

struct GestureSettings {
  int64_t dragTime = 160000;        // microseconds
  float dragDistance = 0.1f;        // inches per frame
  float flickSpeed = 2.0f;          // inches per second
  int64_t doubleTapTime = 100000;   // microseconds
  float doubleTapDistance = 0.1f;   // inches
  float pinchDistance = 0.1f;       // inches
  float pinchAngleTowards = 45;     // degrees
  float pinchAngleAway = 45;        // degrees
  float pinchOppositionAngle = 45;  // degrees; no built-in sets it
  float rotateAngle = 5;            // degrees
  int64_t rotateTime = 160000;      // microseconds
  bool tapCounting = true;
};
extern GestureSettings g_GestureSettings;

// Once per frame in the mouse-event stage, while the window is visible.
void Gesture_Update();
// At shutdown: the active gestures and the queued events go; the touches stay.
void Gesture_ClearAll();
// The gesture_* built-ins (newer game files only).
void Gesture_RegisterFunctions();

float Gesture_DistanceInches(float dx, float dy);
// The sub-event of a gesture kind (0..12), local or global (64 + kind); -1 otherwise.
int32_t Gesture_EventNumber(int32_t kind, bool global);

// What a test can see of the recognisers.
int32_t Gesture_TouchCount();
int32_t Gesture_ActiveCount();
int32_t Gesture_QueuedEventCount();

// The checks the physics library would make itself, made before each call into it, and
// the handler that turns a failed one into a runtime error.
#pragma once
#include <cstdint>

class b2Body;
class b2Fixture;
class b2Shape;
struct b2Vec2;
class b2World;

// The check hook: the condition and the check's wide text. Null until a handler is
// installed; a failed check then only refuses the operation.
using PhysicsCheckRoutine = void (*)(bool condition, const wchar_t* text);
extern PhysicsCheckRoutine g_PhysicsCheckHook;
// Appended to every check message after one space; empty unless something sets it.
extern char g_PhysicsCheckExtra[256];

void Physics_InstallAssertHandler();
void Physics_AssertHandler(bool condition, const wchar_t* text);

// Passes the check to the hook (which raises the error when installed) and answers the
// condition, so the caller leaves the library alone when it is false.
bool Physics_Check(bool condition, const wchar_t* text);
bool Physics_CheckUnlocked(const b2World* world);
// Whether a number is one the library can work with: finite, and small enough that its
// squares and sums stay finite (a finite anchor of 1e37 metres still makes a joint's
// length infinite, and the world's places not numbers). The finite checks below use it.
constexpr float kPhysicsLargest = 1e18f;
bool Physics_Usable(float value);
bool Physics_CheckFinite(float value);
bool Physics_CheckFinite(float a, float b);
bool Physics_CheckFinite(const float* values, int32_t count);

// The shape as it is about to go onto a body passes the library's checks: finite points, a
// circle with a positive radius, edges and chain links longer than the linear slop, and a
// polygon of at least 3 vertices whose area, found in the library's own steps, is positive.
bool Physics_CheckShape(const b2Shape* shape);

// A change of a body's fixtures or densities, for the inertia check below.
struct PhysicsMassChange {
  const b2Shape* added = nullptr;  // a fixture about to be made, with its density
  float addedDensity = 0.0f;
  const b2Fixture* changed = nullptr;  // a fixture whose density becomes changedDensity
  float changedDensity = 0.0f;
  const b2Fixture* removed = nullptr;  // a fixture about to be destroyed
};
// Whether a dynamic body (type 2) keeps a positive rotational inertia about its centre
// after the change, computed as the library recomputes a body's mass (it asserts on it):
// far from the body's origin a small shape's inertia cancels away. `body` may be null for
// a body not made yet; other types and fixed rotation pass.
bool Physics_CheckInertia(const b2Body* body, int32_t type, bool fixedRotation,
                          const PhysicsMassChange& change);

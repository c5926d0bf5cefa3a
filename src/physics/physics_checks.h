// The checks the physics library would make itself, made before each call into it, and
// the handler that turns a failed one into a runtime error.
#pragma once
#include <cstdint>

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
bool Physics_CheckFinite(float value);
bool Physics_CheckFinite(float a, float b);
bool Physics_CheckFinite(const float* values, int32_t count);

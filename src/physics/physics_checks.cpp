// The physics library's checks made ahead of its calls, and the handler that raises them
// as runtime errors.
#include "physics/physics_checks.h"

#include <box2d/b2_world.h>

#include <cmath>
#include <cstdio>

#include "vm/runtime_error.h"

PhysicsCheckRoutine g_PhysicsCheckHook = nullptr;
char g_PhysicsCheckExtra[256] = {};

void Physics_AssertHandler(bool condition, const wchar_t* text) {
  if (condition) return;
  char message[1024];
  snprintf(message, sizeof message, "%ls %s", text ? text : L"", g_PhysicsCheckExtra);
  VM_ThrowErrorText(message);
}

void Physics_InstallAssertHandler() {
  g_PhysicsCheckHook = Physics_AssertHandler;
  g_PhysicsCheckExtra[0] = '\0';
}

bool Physics_Check(bool condition, const wchar_t* text) {
  if (!condition && g_PhysicsCheckHook) g_PhysicsCheckHook(false, text);
  return condition;
}

bool Physics_CheckUnlocked(const b2World* world) {
  return Physics_Check(!world || !world->IsLocked(), L"IsLocked() == false");
}

bool Physics_CheckFinite(float value) {
  return Physics_Check(std::isfinite(value), L"b2IsValid(value)");
}

bool Physics_CheckFinite(float a, float b) {
  return Physics_Check(std::isfinite(a) && std::isfinite(b), L"b2IsValid(value)");
}

bool Physics_CheckFinite(const float* values, int32_t count) {
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) ok = ok && std::isfinite(values[i]);
  return Physics_Check(ok, L"b2IsValid(value)");
}

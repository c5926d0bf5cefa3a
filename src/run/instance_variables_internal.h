// What the translation units of the instance variables share: the routine records they
// hand to the registration, the check that self is an instance, and the conversions the
// setters apply to an assigned value.
#pragma once
#include <cstdint>

#include "vm/variable_registry.h"

class CInstance;
struct RValue;

struct InstanceVariableRoutines {
  const char* name;
  TBuiltinVariableGetter getter;
  TBuiltinVariableSetter setter;  // null for read-only entries
};

// The phy_* entries.
const InstanceVariableRoutines* InstanceVariables_Physics(int32_t* count);

// Self when it is an instance; null for a struct or other object read through an
// instance variable, whose fields are not an instance's.
CInstance* InstanceVariables_Self(CInstance* self);

// Conversions of an assigned value (numbers first, text through the number conversion).
double IV_Real(const RValue* value);
// To the nearest whole number, halves to even.
int32_t IV_Round(const RValue* value);
// The rounded value is not 0.
bool IV_OnOff(const RValue* value);
// The rounded value is above one half.
bool IV_AboveHalf(const RValue* value);

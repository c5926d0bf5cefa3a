// What the translation units of the global built-in variables share: the value
// conversions of their setters, the slot rule of the indexed variables and the routine
// table each unit contributes to the registration.
#pragma once
#include <cstdint>
#include <string>

#include "vm/variable_registry.h"

struct RValue;

namespace kvglobals {

// One variable's routines; the setter is null for read-only variables.
struct Routines {
  const char* name;
  TBuiltinVariableGetter getter;
  TBuiltinVariableSetter setter;
};

// The routine tables of the units (arguments and special values, game and paths, room,
// backgrounds and views, input and score, time, events and errors).
const Routines* ArgumentRoutines(int* count);
const Routines* GameRoutines(int* count);
const Routines* RoomRoutines(int* count);
const Routines* BackgroundAndViewRoutines(int* count);
const Routines* InputRoutines(int* count);
const Routines* TimeRoutines(int* count);

// Results.
bool SetNumber(RValue* result, double value);
bool SetText(RValue* result, const char* text);  // null gives ""

// Setter conversions: the number form of the value, then nearest with halves to even
// (kept in 32 bits), towards zero, or on when the rounded value is above one half.
double Number(const RValue* value);
int32_t Round(const RValue* value);
bool AboveHalf(const RValue* value);
// The text form of a value (strings as they stand).
char* NewText(const RValue* value);  // memory-manager string

// The slot an indexed variable addresses: no index means slot 0; an explicit index
// outside 0..slots-1 raises "<name> :: variable Index [i] out of range [slots]".
int32_t Slot(const char* name, int32_t arrayIndex, int32_t slots);

// Appends the platform's separator to a directory that does not end in one ('/' or
// '\\'); an empty directory stays empty.
std::string DirectoryText(const char* directory);

}  // namespace kvglobals

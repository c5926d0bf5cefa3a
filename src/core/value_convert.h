// Conversions of values to plain numbers, truth values, pointers and text, the
// argument readers of built-ins, the text parsers they use and the string scratch
// area that holds the text forms of non-string arguments.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

// The record of the built-in now running, set by the built-in registry around each
// call; the record begins with the built-in's name. Null outside built-ins.
extern const void* VX_CurrentBuiltin;

double RValue_ToReal(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
bool RValue_ToBool(const RValue* v);
// A pointer or an unsigned integer; pointers keep all 64 bits.
uintptr_t RValue_ToPtr(const RValue* v);

bool VXGetBool(RValue* args, int i);
float VXGetFloat(RValue* args, int i);
int32_t VXGetInt32(RValue* args, int i);
int64_t VXGetInt64(RValue* args, int i);
intptr_t VXGetPtrOrInt(RValue* args, int i);
double VXGetReal(RValue* args, int i);
const char* VXGetString(RValue* args, int i);
uint32_t VXGetUint32(RValue* args, int i);

bool String_ParseBool(const char* text, bool* out);
bool String_ParseDouble(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
// The object runtime's conversion of a whole text to a number: decimal, hexadecimal
// and the "Infinity" forms, white space around them; NaN for anything else.
double String_ToNumberECMA(const char* text);

// Truncations of doubles toward zero; out-of-range doubles give the most negative value.
int32_t Double_TruncInt32(double d);
int64_t Double_TruncInt64(double d);

// Whole numbers of numbers that come from a game file or a script (pixels of a box, tile
// and grid cells, image indices): never converted out of range, which is undefined.
// Beyond the 32-bit range they saturate at its ends; NaN gives 0. Toward zero, down, and
// to the nearest with halves to the even neighbour.
int32_t Double_SaturateInt32(double d);
int32_t Double_FloorInt32(double d);
int32_t Double_RoundInt32(double d);

void* StringScratch_Alloc(uint32_t n);
void StringScratch_Reset();

// Converts a typed stack slot of the byte-code interpreter into a value; returns the
// address just past the slot.
uint8_t* VM_PopTypedValue(RValue* dest, int slotType, uint8_t* slot);

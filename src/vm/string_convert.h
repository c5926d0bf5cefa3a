// Text-to-number conversions that report their failures as runtime errors, and two
// string utilities of compiled code.
#pragma once
#include <cstdint>

// Each sets *failed and, when `raise` is set, raises "unable to convert string ..." for
// a text that holds no value of the type.
bool VM_StringToBool(const char* text, bool raise, bool* failed);
double VM_StringToDouble(const char* text, bool raise, bool* failed);
int64_t VM_StringToInt64(const char* text, bool raise, bool* failed);

// A memory-manager copy of the text ("string copy"); *length its length (0 for null).
char* VM_StrDupWithLength(const char* text, int32_t* length);
// a then b in a new memory-manager block; one null gives a copy of the other.
char* VM_ConcatStrings(const char* a, const char* b);

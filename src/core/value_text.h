// The text form of values (numbers, strings in and out of containers, arrays with
// their recursion guard, structs through their "toString").
#pragma once
#include <cstdint>

struct RValue;

// Appends the value's text at the cursor of a caller-owned block (cursor, base and
// capacity are updated when the block grows).
void RValue_AppendText(char*& cursor, char*& base, uint32_t& capacity, const RValue* value);
void RValue_AppendCString(char*& cursor, char*& base, uint32_t& capacity, const char* text);
// True while the text of an array or struct is being made (a string in it is written quoted).
bool RValue_AppendingContainer();
// Deletes n characters (UTF-8) from 1-based position p, in place.
void String_DeleteChars(char* text, int32_t p, int32_t n);

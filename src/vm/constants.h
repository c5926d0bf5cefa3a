// The table of named constants: the engine's built-in constants, the platform's, those
// that extensions declare and those of the game's options. Names need not be unique:
// every lookup searches from the newest entry back, so a later entry hides earlier ones.
#pragma once

struct RValue;

void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);
bool Code_Constant_IsValidName(const char* name);
// Trims the text, validates it and adds it with the value 0; shows a message and
// answers false for an invalid name.
bool Code_Constant_AddName(const char* text);
// Adds the constants that the game's options declare; false at the first invalid name.
bool Code_Constant_Prepare();
// The value of the newest entry whose name equals `name` ignoring ASCII letter case.
RValue* Code_Constant_Find(const char* name);
// An asset of that name first, then the newest entry of exactly that name; -1 and
// false when neither exists.
bool Code_Constant_GetValue(const char* name, RValue* value);
int Code_Constant_GetCount();
// Entry `index` in the order of addition; null outside the table.
const char* Code_Constant_GetName(int index);
RValue* Code_Constant_GetValueAt(int index);
void Code_Constant_FreeAll();
void Code_Constant_RegisterBuiltins();

// Frees *out, then stores a copy of `text` without its leading and trailing blank bytes
// (every byte that, read as a signed 8-bit number, is at most 32); null stays null.
void String_TrimCopy(char** out, const char* text);

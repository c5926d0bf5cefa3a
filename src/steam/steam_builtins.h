// The steam_* built-ins and their registrar.
#pragma once

#include <cstdint>

#include "core/builtin_signature.h"

// Starts the Steam layer, then registers every steam_* built-in (whatever the start-up
// gave).
void Steam_RegisterBuiltins();

// Result helpers the built-in families share.
void SteamResult_Number(RValue& result, double value);
void SteamResult_Int64(RValue& result, int64_t value);
void SteamResult_Text(RValue& result, const char* text);

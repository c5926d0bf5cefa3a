// Entry points through which the connectivity layer builds the maps and lists of its
// asynchronous results. The first group runs on the main thread through the
// built-ins (index checks and messages apply); the Locked ones are for request
// threads: they take DsMutex themselves and check nothing.
#pragma once
#include <cstdint>

void DsMap_AddReal(int32_t map, const char* key, double value);
void DsMap_AddInt(int32_t map, const char* key, int32_t value);
void DsMap_AddInt64(int32_t map, const char* key, int64_t value);
void DsMap_AddString(int32_t map, const char* key, const char* value);
void DsMap_AddList(int32_t map, const char* key, int32_t list);
void DsMap_Clear(int32_t map);
void DsList_AddInt64(int32_t list, int64_t value);
void DsList_AddMap(int32_t list, int32_t map);
void DsList_Clear(int32_t list);

bool DsMap_AddStringLocked(int32_t map, const char* key, const char* value);
bool DsMap_AddDoubleLocked(int32_t map, const char* key, double value);

// Readable names of events and keys for error messages. The formatted texts live in
// static buffers that the next call overwrites.
#pragma once
#include <cstdint>

const char* EventType(int32_t type, int32_t number);
const char* KeyName(int32_t key);
const char* MouseEventName(int32_t number);
const char* OtherEventName(int32_t number);
const char* AsyncEventName(int32_t number);

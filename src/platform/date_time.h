// Calendar conversions of the C runtime on 64-bit seconds since 1970-01-01 00:00 UTC, and
// locale-aware formatting that leaves the process locale alone.
//
// Times before 1970 are refused on purpose: the date built-ins treat them as failed
// conversions, although the C library here could convert them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The current time in whole seconds.
int64_t DateTime_Now();

// Takes seconds apart in UTC or in the local timezone (the TZ setting); false for
// negative seconds or a time the C library cannot represent.
bool DateTime_ToUtc(int64_t seconds, struct tm* out);
bool DateTime_ToLocal(int64_t seconds, struct tm* out);

// Seconds of a broken-down time read in UTC or in the local timezone; fields outside
// their ranges are normalised. The local form lets the C library decide on daylight
// saving (whatever tm_isdst holds). -1 when the time cannot be represented (which is
// also the answer for 1969-12-31 23:59:59).
int64_t DateTime_FromUtc(struct tm* fields);
int64_t DateTime_FromLocal(struct tm* fields);

// Re-reads the timezone setting from the environment (TZ); the local conversions
// otherwise keep what they read first.
void DateTime_ReloadTimezone();

// strftime under the user's default locale (a locale object made once from the
// environment, never installed as the process locale). Returns the length written, 0
// when the text does not fit (buffer then holds "").
size_t DateTime_Format(char* buffer, size_t capacity, const char* format, const struct tm* fields);

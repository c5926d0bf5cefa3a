// The date_* built-ins. A date-time is a real number of days since 1899-12-30 00:00, the
// fraction being the time of day (25569 is 1970-01-01 00:00); values made here carry
// half a second more so that truncation lands on the right second.
#pragma once
#include <cstdint>
#include <ctime>

// Local time (true, the start value) or UTC: how dates are taken apart.
extern bool DateTimezoneLocal;

// The current time taken apart in the timezone mode (the current_* variables).
struct tm Date_CurrentTm();

bool Date_IsLeapYear(int32_t year);
// True for a year from 1970 on with a month of 1..12 and a day inside that month.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from the start of the year to (month 1..12, day, hour, minute, second); 0 for a
// negative year.
int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second);

// Seconds since 1970 of a date-time (rounded down to the whole second), and back.
int64_t Date_ToSeconds(double date);
double Date_FromSeconds(int64_t seconds);

// Registers the 43 date built-ins in the family's order.
void Date_RegisterFunctions();

// The date_* built-ins.
#include "run/date_builtins.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/func_internal.h"
#include "core/value_convert.h"
#include "platform/date_time.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

bool DateTimezoneLocal = true;

namespace {

using kvbuiltin::Args;
using kvbuiltin::SetReal;

constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t DaysInMonth(int32_t year, int32_t month) {
  return (month == 2 && Date_IsLeapYear(year)) ? 29 : kMonthDays[month - 1];
}

bool Split(int64_t seconds, bool local, struct tm* out) {
  std::memset(out, 0, sizeof *out);
  return local ? DateTime_ToLocal(seconds, out) : DateTime_ToUtc(seconds, out);
}

// The date taken apart in the timezone mode.
bool SplitDate(double date, struct tm* out) {
  return Split(Date_ToSeconds(date), DateTimezoneLocal, out);
}

// ---- creation ---------------------------------------------------------------------

void F_CurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, Date_FromSeconds(DateTime_Now()));
}

void F_CreateDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 6);
  struct tm fields = {};
  const int32_t year = VXGetInt32(a, 0);
  fields.tm_year = year - 1900 < 0 ? 0 : year - 1900;
  fields.tm_mon = VXGetInt32(a, 1) - 1;
  fields.tm_mday = VXGetInt32(a, 2);
  fields.tm_hour = VXGetInt32(a, 3);
  fields.tm_min = VXGetInt32(a, 4);
  fields.tm_sec = VXGetInt32(a, 5);
  fields.tm_isdst = -1;
  const int64_t seconds =
      DateTimezoneLocal ? DateTime_FromLocal(&fields) : DateTime_FromUtc(&fields);
  // Any time before 1970 is refused, not only the conversion's own -1: those dates
  // could not be taken apart again.
  if (seconds < 0)
    VM_ThrowError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  SetReal(result, Date_FromSeconds(seconds));
}

void F_ValidDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 6);
  const int32_t hour = VXGetInt32(a, 3), minute = VXGetInt32(a, 4), second = VXGetInt32(a, 5);
  const bool valid = Date_IsValidDate(VXGetInt32(a, 2), VXGetInt32(a, 1), VXGetInt32(a, 0)) &&
                     hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                     second <= 59;
  SetReal(result, valid ? 1.0 : 0.0);
}

// ---- shifting (always in UTC) -------------------------------------------------------

template <int tm::*Field, int Scale>
void F_Increment(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  struct tm fields;
  if (!Split(Date_ToSeconds(VXGetReal(a, 0)), false, &fields)) {
    SetReal(result, -1.0);
    return;
  }
  // A shift past the field's integers names no date, as a date that cannot be taken apart.
  const int64_t shifted = int64_t(fields.*Field) + int64_t(Scale) * VXGetInt32(a, 1);
  if (shifted < INT32_MIN || shifted > INT32_MAX) {
    SetReal(result, -1.0);
    return;
  }
  fields.*Field = int(shifted);
  SetReal(result, Date_FromSeconds(DateTime_FromUtc(&fields)));
}

// ---- fields -------------------------------------------------------------------------

enum class Field { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond, kWeekday };

// Seconds into the year of a taken-apart date; a day offset of 1 counts days from 1.
int64_t SecondsIntoYear(const struct tm& t, int dayOffset) {
  return Date_SecondsIntoYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + dayOffset, t.tm_hour,
                              t.tm_min, t.tm_sec);
}

template <Field F>
void F_Get(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  if (!SplitDate(VXGetReal(a, 0), &t)) {
    SetReal(result, -1.0);
    return;
  }
  double value = 0;
  switch (F) {
    case Field::kYear:
      value = t.tm_year + 1900;
      break;
    case Field::kMonth:
      value = t.tm_mon + 1;
      break;
    case Field::kWeek:
      value = double(SecondsIntoYear(t, 1) / 86400 / 7);
      break;
    case Field::kDay:
      value = t.tm_mday;
      break;
    case Field::kHour:
      value = t.tm_hour;
      break;
    case Field::kMinute:
      value = t.tm_min;
      break;
    case Field::kSecond:
      value = t.tm_sec;
      break;
    case Field::kWeekday:
      value = t.tm_wday;
      break;
  }
  SetReal(result, value);
}

// Units since the start of the year (days counted from 1); 0 when the date fails.
template <int64_t Divisor, int DayOffset>
void F_OfYear(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  if (!SplitDate(VXGetReal(a, 0), &t)) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, double(SecondsIntoYear(t, DayOffset) / Divisor));
}

// ---- spans and comparisons ----------------------------------------------------------

// The unit's count per day as the fraction Num / Den (a double template argument is not
// accepted by every compiler we build with); the quotient is the same double.
template <int64_t Num, int64_t Den>
void F_Span(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  constexpr double kFactor = double(Num) / double(Den);
  SetReal(result, std::fabs(VXGetReal(a, 0) - VXGetReal(a, 1)) * kFactor);
}

int Order(double a, double b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

double WholeDays(double date) {
  return double(Double_TruncInt32(date));
}

double DayFraction(double date) {
  return date - std::trunc(date);
}

void F_CompareDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  SetReal(result, Order(VXGetReal(a, 0), VXGetReal(a, 1)));
}

void F_CompareDate(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  SetReal(result, Order(WholeDays(VXGetReal(a, 0)), WholeDays(VXGetReal(a, 1))));
}

void F_CompareTime(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  SetReal(result, Order(DayFraction(VXGetReal(a, 0)), DayFraction(VXGetReal(a, 1))));
}

void F_DateOf(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, WholeDays(VXGetReal(a, 0)));
}

void F_TimeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  SetReal(result, DayFraction(VXGetReal(a, 0)));
}

// ---- text ---------------------------------------------------------------------------

template <char Conversion>
void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  char text[1024];
  const char format[3] = {'%', Conversion, 0};
  if (!SplitDate(VXGetReal(a, 0), &t) || DateTime_Format(text, sizeof text, format, &t) == 0) {
    kvbuiltin::SetString(result, "invalid time");
    return;
  }
  kvbuiltin::SetString(result, text);
}

// ---- calendar -----------------------------------------------------------------------

void F_DaysInMonth(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  SetReal(result, SplitDate(VXGetReal(a, 0), &t) ? DaysInMonth(t.tm_year + 1900, t.tm_mon + 1) : 0);
}

void F_DaysInYear(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  const bool leap = SplitDate(VXGetReal(a, 0), &t) && Date_IsLeapYear(t.tm_year + 1900);
  SetReal(result, leap ? 366 : 365);
}

void F_LeapYear(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t;
  const bool leap = SplitDate(VXGetReal(a, 0), &t) && Date_IsLeapYear(t.tm_year + 1900);
  SetReal(result, leap ? 1 : 0);
}

void F_IsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  struct tm t, now;
  const bool today = SplitDate(VXGetReal(a, 0), &t) &&
                     Split(DateTime_Now(), DateTimezoneLocal, &now) && t.tm_year == now.tm_year &&
                     t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday;
  SetReal(result, today ? 1 : 0);
}

void F_SetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  DateTimezoneLocal = VXGetInt32(a, 0) == 0;
  SetReal(result, 0);
}

void F_GetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, DateTimezoneLocal ? 0 : 1);
}

struct Entry {
  const char* name;
  TBuiltinRoutine routine;
  int argumentCount;
};

const Entry kDateFunctions[] = {
    {"date_current_datetime", F_CurrentDatetime, 0},
    {"date_create_datetime", F_CreateDatetime, 6},
    {"date_valid_datetime", F_ValidDatetime, 6},
    {"date_inc_year", F_Increment<&tm::tm_year, 1>, 2},
    {"date_inc_month", F_Increment<&tm::tm_mon, 1>, 2},
    {"date_inc_week", F_Increment<&tm::tm_mday, 7>, 2},
    {"date_inc_day", F_Increment<&tm::tm_mday, 1>, 2},
    {"date_inc_hour", F_Increment<&tm::tm_hour, 1>, 2},
    {"date_inc_minute", F_Increment<&tm::tm_min, 1>, 2},
    {"date_inc_second", F_Increment<&tm::tm_sec, 1>, 2},
    {"date_get_year", F_Get<Field::kYear>, 1},
    {"date_get_month", F_Get<Field::kMonth>, 1},
    {"date_get_week", F_Get<Field::kWeek>, 1},
    {"date_get_day", F_Get<Field::kDay>, 1},
    {"date_get_hour", F_Get<Field::kHour>, 1},
    {"date_get_minute", F_Get<Field::kMinute>, 1},
    {"date_get_second", F_Get<Field::kSecond>, 1},
    {"date_get_weekday", F_Get<Field::kWeekday>, 1},
    {"date_get_day_of_year", F_OfYear<86400, 1>, 1},
    {"date_get_hour_of_year", F_OfYear<3600, 0>, 1},
    {"date_get_minute_of_year", F_OfYear<60, 0>, 1},
    {"date_get_second_of_year", F_OfYear<1, 0>, 1},
    {"date_year_span", F_Span<4, 1461>, 2},
    {"date_month_span", F_Span<48, 1461>, 2},
    {"date_week_span", F_Span<1, 7>, 2},
    {"date_day_span", F_Span<1, 1>, 2},
    {"date_hour_span", F_Span<24, 1>, 2},
    {"date_minute_span", F_Span<1440, 1>, 2},
    {"date_second_span", F_Span<86400, 1>, 2},
    {"date_compare_datetime", F_CompareDatetime, 2},
    {"date_compare_date", F_CompareDate, 2},
    {"date_compare_time", F_CompareTime, 2},
    {"date_date_of", F_DateOf, 1},
    {"date_time_of", F_TimeOf, 1},
    {"date_datetime_string", F_String<'c'>, 1},
    {"date_date_string", F_String<'x'>, 1},
    {"date_time_string", F_String<'X'>, 1},
    {"date_days_in_month", F_DaysInMonth, 1},
    {"date_days_in_year", F_DaysInYear, 1},
    {"date_leap_year", F_LeapYear, 1},
    {"date_is_today", F_IsToday, 1},
    {"date_set_timezone", F_SetTimezone, 1},
    {"date_get_timezone", F_GetTimezone, 0},
};
static_assert(sizeof kDateFunctions / sizeof kDateFunctions[0] == 43);

}  // namespace

bool Date_IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
  if (year < 0 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  return year >= 1970;
}

int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second) {
  if (year < 0) return 0;
  int64_t days = 0;
  for (int32_t m = 1; m < month && m <= 12; ++m) days += DaysInMonth(year, m);
  return (((days + day - 1) * 24 + hour) * 60 + minute) * 60 + second;
}

int64_t Date_ToSeconds(double date) {
  // Every date converts the same way, with no special case near 1970. Rounding down
  // keeps the half second before 1970 (the value made for second -1) before 1970;
  // out-of-range values and NaN give the most negative count, which nothing accepts.
  return Double_TruncInt64(std::floor((date - kUnixEpochDays) * kSecondsPerDay));
}

double Date_FromSeconds(int64_t seconds) {
  return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays;
}

struct tm Date_CurrentTm() {
  struct tm now;
  Split(DateTime_Now(), DateTimezoneLocal, &now);
  return now;
}

void Date_RegisterFunctions() {
  for (const Entry& e : kDateFunctions) Function_Add(e.name, e.routine, e.argumentCount);
}

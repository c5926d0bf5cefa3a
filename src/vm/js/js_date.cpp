// The Date constructor and Date.prototype: the date arithmetic of ECMA-262 5.1 clause
// 15.9.1, all in UTC (there is no local time zone).
#include "vm/js/js_date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_error.h"
#include "vm/js/js_global.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/js/js_support.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

constexpr double kMsPerDay = 86400000.0;
// Time value of an invalid date. It is 0 until JS_InitDateObject stores a NaN here, so the date
// arithmetic can report invalid input only after that has run.
double g_NaNTime = 0;

double FloorDiv(double a, double b) {
  return std::floor(a / b);
}
// fmod takes the sign of its dividend; adding b brings a negative remainder into the range from 0
// up to b, so -1 modulo 24 is 23.
double FloorMod(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

bool InLeapYear(double t) {
  return JS_Date_DaysInYear(JS_Date_YearFromTime(t)) == 366;
}

// Counts from zero: 1 January is day 0 and 31 December is day 364 or 365.
double DayWithinYear(double t) {
  return std::floor(t / kMsPerDay) - JS_Date_DayFromYear(JS_Date_YearFromTime(t));
}

// Flooring in both steps keeps times before 1970 right: for t = -1 the quotient is -1 and the hour
// 23, the last hour of 31 December 1969. The three helpers below rely on the same rule.
double HourFromTime(double t) {
  return FloorMod(FloorDiv(t, 3600000.0), 24);
}
double MinFromTime(double t) {
  return FloorMod(FloorDiv(t, 60000.0), 60);
}
double SecFromTime(double t) {
  return FloorMod(FloorDiv(t, 1000.0), 60);
}
double MsFromTime(double t) {
  return FloorMod(t, 1000.0);
}

// time() counts whole seconds, so the milliseconds of the current time are 0.
double CurrentTime() {
  return static_cast<double>(time(nullptr)) * 1000.0;
}

// Date.UTC and the constructor with two or more arguments: the components in UTC.
double TimeFromComponents(int argc, RValue* args, bool missingYearIsZero) {
  // Components that are not passed keep these defaults: the day is 1 and the rest 0, so a year and
  // a month alone mean midnight on the first of that month.
  double c[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7 && i < argc; ++i) c[i] = VXGetReal(args, i);
  (void)missingYearIsZero;
  if (!std::isnan(c[0])) {
    const double y = std::trunc(c[0]);
    // Two-digit years belong to the twentieth century: 99 becomes 1999, while 100 stays the year
    // 100. The year is truncated before the test, so 99.5 also gives 1999.
    if (y >= 0 && y <= 99) c[0] = 1900 + y;
  }
  return JS_Date_TimeClip(JS_Date_MakeDate(JS_Date_MakeDay(c[0], c[1], c[2]),
                                           JS_Date_MakeTime(c[3], c[4], c[5], c[6])));
}

void DateCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue date;
  JS_Date_Construct(date, self, other, argc, args);
  F_JS_ToString(&result, &date);
}

void DateConstructHook(RValue& result, VXObjectBase*, CInstance* other, int argc, RValue* args) {
  JS_Date_Construct(result, nullptr, other, argc, args);
}

void Now(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetNumber(&result, CurrentTime());
}

void Utc(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetNumber(&result, TimeFromComponents(argc, args, true));
}

// Reads `count` decimal digits; false (nothing consumed) when they are not all there.
bool ReadDigits(const char*& p, int count, double* out) {
  // Works on its own pointer and moves p only once every digit has been read, so a failed attempt
  // leaves the caller's position alone.
  double v = 0;
  const char* q = p;
  for (int i = 0; i < count; ++i, ++q) {
    if (*q < '0' || *q > '9') return false;
    v = v * 10 + (*q - '0');
  }
  p = q;
  *out = v;
  return true;
}

// The fixed layout of ECMA-262 15.9.1.15, read as far as it fits.
double ParseText(const char* text) {
  double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  double zoneHours = 0, zoneMinutes = 0, sign = 0;
  const char* p = text;
  // Reads a separator and its digits as one unit. If the digits are incomplete, p goes back to the
  // separator and the output keeps its default.
  auto field = [&p](char separator, int digits, double* out) {
    if (*p != separator) return false;
    const char* save = p++;
    if (!ReadDigits(p, digits, out)) {
      p = save;
      return false;
    }
    return true;
  };
  if (!ReadDigits(p, 4, &year)) return 0;
  // The chain stops at the first field that is absent, and the later ones keep their defaults:
  // "2012-03" is 1 March 2012, midnight. A zone offset is looked for only after the milliseconds
  // have been read.
  if (field('-', 2, &month) && field('-', 2, &day) && field('T', 2, &hours) &&
      field(':', 2, &minutes) && field(':', 2, &seconds) && field('.', 3, &ms)) {
    if (*p == '+' || *p == '-') {
      const double s = *p == '+' ? 1 : -1;
      ++p;
      if (ReadDigits(p, 2, &zoneHours)) {
        sign = s;
        if (!field(':', 2, &zoneMinutes)) zoneMinutes = 0;
      }
    }
  }
  // Months are 1 to 12 in the text but 0 to 11 in JS_Date_MakeDay. The zone offset is subtracted
  // to reach UTC: 12:00 at +02:00 is 10:00, and at -02:00 it is 14:00. With no zone, sign is 0 and
  // nothing changes.
  return JS_Date_MakeDate(JS_Date_MakeDay(year, month - 1, day),
                          JS_Date_MakeTime(hours, minutes, seconds, ms)) -
         sign * JS_Date_MakeTime(zoneHours, zoneMinutes, 0, 0);
}

void Parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = argc > 0 ? VXGetString(args, 0) : "";
  SetNumber(&result, ParseText(text ? text : ""));
}

void ToISOString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  const RValue* v = o ? OwnCell(o, "[[PrimitiveValue]]") : nullptr;
  if (!v) return JS_ThrowRangeError("NoMessage");
  const double t = NumberOf(v);
  // Must come before the casts to int below, since converting a NaN or an infinity to int is
  // undefined.
  if (!std::isfinite(t)) return SetString(&result, "Invalid Date");
  char text[1024];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
           static_cast<int>(JS_Date_YearFromTime(t)),
           static_cast<int>(JS_Date_MonthFromTime(t)) + 1,
           static_cast<int>(JS_Date_DateFromTime(t)), static_cast<int>(HourFromTime(t)),
           static_cast<int>(MinFromTime(t)), static_cast<int>(SecFromTime(t)),
           static_cast<int>(MsFromTime(t)));
  SetString(&result, text);
}

}  // namespace

// Days from 1 January 1970 to 1 January of year y: 365 for each year, plus the leap days passed.
// For 1973 this is 365 * 3 + floor(4 / 4) = 1096, the extra day coming from 1972. Years before
// 1970 give negative counts.
double JS_Date_DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double JS_Date_TimeFromYear(double y) {
  return kMsPerDay * JS_Date_DayFromYear(y);
}

double JS_Date_YearFromTime(double t) {
  if (!std::isfinite(t)) return g_NaNTime;
  // Start from the estimate by the mean year and correct it by whole years: at most a
  // step or two whatever the distance from 1970.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (JS_Date_TimeFromYear(y) > t) y -= 1;
  while (JS_Date_TimeFromYear(y + 1) <= t) y += 1;
  // At this point y starts at or before t and y + 1 starts after it, which is what defines the
  // year of t.
  return y;
}

// The order of the tests carries the leap year rule: 1900 passes the test by 4 but fails the one
// by 400 and has 365 days, while 2000 passes all three and has 366.
double JS_Date_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) != 0) return 366;
  if (std::fmod(y, 400) != 0) return 365;
  return 366;
}

double JS_Date_MonthFromTime(double t) {
  const double d = DayWithinYear(t);
  const double leap = InLeapYear(t) ? 1 : 0;
  // Each entry is the first day number after its month. Day 59 is therefore 29 February in a leap
  // year, where the entry for February is 60, and 1 March otherwise.
  const double ends[12] = {31,         59 + leap,  90 + leap,  120 + leap, 151 + leap, 181 + leap,
                           212 + leap, 243 + leap, 273 + leap, 304 + leap, 334 + leap, 365 + leap};
  double start = 0;
  for (int m = 0; m < 12; ++m) {
    if (d >= start && d < ends[m]) return m;
    start = ends[m];
  }
  // Reached when t is not finite: the day number is then NaN and no comparison holds.
  // JS_Date_DateFromTime checks for this value before it indexes its table.
  return -1;
}

double JS_Date_DateFromTime(double t) {
  const double d = DayWithinYear(t);
  const double leap = InLeapYear(t) ? 1 : 0;
  // Each offset is one less than the month's first day number, so days of the month count from 1.
  // Day 59 gives 59 - 30 = 29 in February of a leap year and 59 - 58 = 1 in March of a common one.
  const double offsets[12] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
  const int m = static_cast<int>(JS_Date_MonthFromTime(t));
  if (m < 0) return g_NaNTime;
  return d - offsets[m] - (m >= 2 ? leap : 0);
}

// Components are not limited to their usual ranges; any excess carries over, so 90 minutes add
// 5400000 ms, the same as an hour and a half.
double JS_Date_MakeTime(double h, double m, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms))
    return g_NaNTime;
  return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 +
         std::floor(ms);
}

double JS_Date_MakeDay(double y, double m, double dt) {
  if (!std::isfinite(y) || !std::isfinite(m) || !std::isfinite(dt)) return g_NaNTime;
  // Months outside 0 to 11 carry into the year: month 14 of 2011 is month 2 of 2012, and month -1
  // is December of the year before.
  const double ym = std::floor(y) + std::floor(std::floor(m) / 12);
  const int mn = static_cast<int>(FloorMod(std::floor(m), 12));
  static const double starts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const double leap = mn >= 2 && JS_Date_DaysInYear(ym) == 366 ? 1 : 0;
  // The leap day counts from March on. For 1 March 2012 the part within the year is 59 + 1 + 1 - 1
  // = 60, after 31 days of January and 29 of February. Day 0 gives the last day of the previous
  // month.
  return std::floor(JS_Date_TimeFromYear(ym) / kMsPerDay) + starts[mn] + leap + std::floor(dt) - 1;
}

double JS_Date_MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return g_NaNTime;
  return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t) {
  // The limit is 100,000,000 days of 86,400,000 ms on either side of 1970; a time exactly on it is
  // still valid.
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return g_NaNTime;
  return std::floor(t);
}

// Stores the time as given and applies no range check, so a caller that needs the limit must use
// JS_Date_TimeClip first.
void JS_NewDateObject(RValue& result, double time) {
  VXObjectBase* o = JS_NewStandardObject();
  SetObjectValue(&result, o);
  RootGuard root(o);
  JS_SetPrototype(o, JS_DatePrototype);
  o->className = "Date";
  o->AddNumber("[[PrimitiveValue]]", time, 0);
}

void JS_Date_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double t;
  if (argc == 0) {
    t = CurrentTime();
  } else if (argc == 1) {
    // A single string is parsed as date text; a single value of another kind is read as a time in
    // milliseconds.
    if (args[0].Kind() == KIND_STRING) {
      const char* text = RValue_GetString(&args[0]);
      t = ParseText(text ? text : "");
    } else {
      // Clipped at once, so an out-of-range value is an invalid date.
      t = JS_Date_TimeClip(VXGetReal(args, 0));
    }
  } else {
    t = TimeFromComponents(argc, args, false);
    // If an exception is pending after the components have been read, the object still gets a
    // defined time, 0, and the exception stays pending for the caller.
    if (JS_Exception.pending) t = 0;
  }
  JS_NewDateObject(result, t);
}

void JS_InitDateObject() {
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  // Gives the invalid time the same bit pattern as JS_NaNValue. Copying the bytes avoids a numeric
  // conversion of the integer.
  memcpy(&g_NaNTime, &bits, sizeof g_NaNTime);

  VXObjectBase* proto = JS_NewStandardObject();
  // Rooted before the method functions are created, so the prototype stays reachable while they
  // are allocated.
  GC_AddRootObject(proto);
  JS_DatePrototype = proto;
  proto->className = "Date";
  static const char* const kMethods[] = {
      "toString",
      "toDateString",
      "toTimeString",
      "toLocaleString",
      "toLocaleDateString",
      "toLocaleTimeString",
      "valueOf",
      "getTime",
      "getFullYear",
      "getUTCFullYear",
      "getMonth",
      "getUTCMonth",
      "getDate",
      "getUTCDate",
      "getDay",
      "getUTCDay",
      "getHours",
      "getUTCHours",
      "getMinutes",
      "getUTCMinutes",
      "getSeconds",
      "getUTCSeconds",
      "getMilliseconds",
      "getUTCMilliseconds",
      "getTimezoneOffset",
      "setTime",
      "setMilliseconds",
      "setUTCMilliseconds",
      "setSeconds",
      "setUTCSeconds",
      "setMinutes",
      "setUTCMinutes",
      "setHours",
      "setUTCHours",
      "setDate",
      "setUTCDate",
      "setMonth",
      "setUTCMonth",
      "setFullYear",
      "setUTCFullYear",
      "toUTCString",
      "toISOString",
      "toJSON",
  };
  for (const char* name : kMethods) {
    JS_AddMethod(proto, name,
                 strcmp(name, "toISOString") == 0 ? ToISOString : JS_Global_Unimplemented, 0);
  }
  CScriptRef* constructor = JS_NewBuiltinFunction(DateCall, 7, false);
  // Separates the two uses of Date: construction produces a Date object through this hook, while
  // the plain call goes to DateCall, which converts the new date to a string.
  constructor->constructHook = DateConstructHook;
  constructor->AddObject("now", JS_NewBuiltinFunction(Now, 0, false), 0);
  constructor->AddObject("UTC", JS_NewBuiltinFunction(Utc, 7, false), 0);
  constructor->AddObject("parse", JS_NewBuiltinFunction(Parse, 0, false), 0);
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("Date", constructor, 0);
}

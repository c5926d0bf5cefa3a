// The date built-ins against Python's calendar, time and datetime, in UTC and in a
// timezone with daylight saving.
#include "run/date_builtins.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "misc_call.h"
#include "platform/date_time.h"
#include "support/test_support.h"

namespace {

using kvtest::CallMisc;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

// Calendar fields go through the date built-ins, called by name, and the results are checked
// against rows that a Python program prints or against fixed expectations. PythonCases writes
// kDates into the program's text, Rows turns its output back into numbers, and ExpectRows walks
// both by the same index, so the order of the table ties them together. The tests share one global
// mode, DateTimezoneLocal: SetUtc switches it through the built-in and TearDown puts it back to
// local. A date must be created in the mode its expected values were worked out for.
struct Fields {
  int year, month, day, hour, minute, second;
};

// The cases sit on edges: the first second of 1970, leap days, year ends, and 2038-01-19 03:14:08,
// which is second 2147483648 in UTC, one more than a signed 32-bit count holds. In Berlin, 02:30
// on 28 March 2021 is skipped and 02:30 on 31 October 2021 happens twice. 2100 is no leap year, so
// its 1 March follows 28 February.
const Fields kDates[] = {
    {1970, 1, 1, 0, 0, 0},     {1970, 1, 1, 0, 0, 59},     {1970, 1, 7, 23, 59, 59},
    {1980, 7, 4, 18, 0, 1},    {1999, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 30, 15},
    {2020, 2, 29, 23, 59, 59}, {2021, 1, 31, 8, 0, 0},     {2021, 3, 28, 2, 30, 0},
    {2021, 10, 31, 2, 30, 0},  {2024, 12, 31, 23, 0, 0},   {2038, 1, 19, 3, 14, 8},
    {2100, 3, 1, 6, 7, 8},
};

// Writes a Python list of six-number tuples, such as (1970,1,1,0,0,59). They must be tuples
// because the local-time program appends (0, 0, -1) to each one for mktime. Python accepts the
// comma left after the last entry.
std::string PythonCases() {
  std::string list = "[";
  for (const Fields& f : kDates) {
    list += "(" + std::to_string(f.year) + "," + std::to_string(f.month) + "," +
            std::to_string(f.day) + "," + std::to_string(f.hour) + "," + std::to_string(f.minute) +
            "," + std::to_string(f.second) + "),";
  }
  return list + "]";
}

// Gives one row per output line. Reading stops at the first word that is not a number, so the line
// "refused" becomes an empty row.
std::vector<std::vector<double>> Rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<double> row;
    double v;
    while (in >> v) row.push_back(v);
    // Empty rows are kept too; dropping one would shift every later row onto the wrong case.
    rows.push_back(row);
  }
  return rows;
}

// Field getters in the order the Python program prints them.
const char* const kGetters[] = {
    "date_get_year",         "date_get_month",          "date_get_day",
    "date_get_hour",         "date_get_minute",         "date_get_second",
    "date_get_weekday",      "date_get_day_of_year",    "date_get_week",
    "date_get_hour_of_year", "date_get_minute_of_year", "date_get_second_of_year",
    "date_days_in_month",    "date_days_in_year",       "date_leap_year",
};

// Prints per case: the date-time value, the getters above (taken apart with `split`,
// seconds from `to_secs`), or "refused" for a time before 1970.
const char* kPythonFields = R"(
import calendar, time
def value(secs): return (secs + 0.5) / 86400 + 25569
for c in CASES:
    secs = to_secs(c)
    if secs < 0:
        print('refused')
        continue
    t = split(secs)
    yday = t.tm_yday
    fields = [t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
              (t.tm_wday + 1) % 7, yday, yday // 7, (yday - 1) * 24 + t.tm_hour,
              ((yday - 1) * 24 + t.tm_hour) * 60 + t.tm_min,
              (((yday - 1) * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec,
              calendar.monthrange(t.tm_year, t.tm_mon)[1],
              366 if calendar.isleap(t.tm_year) else 365,
              1 if calendar.isleap(t.tm_year) else 0]
    print(repr(value(secs)), *fields)
)";

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::EnsureMiscFunctions(); }
  // The mode is a global that outlives the test, and TimezoneSwitch expects to start in local
  // time.
  void TearDown() override { DateTimezoneLocal = true; }

  // A nonzero argument selects UTC, which leaves DateTimezoneLocal false.
  static void SetUtc(bool utc) { CallMisc("date_set_timezone", {RValue(utc ? 1 : 0)}); }

  // Reads the fields in the current mode. For a time before 1970 the built-in raises an error
  // instead of answering, so such a call has to be wrapped in ErrorOf.
  static double Create(const Fields& f) {
    return Num(
        CallMisc("date_create_datetime", {RValue(f.year), RValue(f.month), RValue(f.day),
                                          RValue(f.hour), RValue(f.minute), RValue(f.second)}));
  }

  // Each case created in the current mode and taken apart again matches the row; an
  // empty row is a time the creation refuses.
  static void ExpectRows(const std::vector<std::vector<double>>& rows) {
    // A program that printed too few lines ends the check here, before any row is indexed. A
    // failed ASSERT returns from this helper only, and the calling test carries on.
    ASSERT_EQ(rows.size(), std::size(kDates));
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].empty()) {
        EXPECT_EQ(ErrorOf([&] { Create(kDates[i]); }),
                  "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        continue;
      }
      // One date value and the fifteen getters make sixteen numbers. For 1970-01-07 23:59:59 in
      // UTC the value is 25569 + 604799.5 / 86400, the day of the year is 7 and the week is 7 / 7
      // = 1.
      ASSERT_EQ(rows[i].size(), 1 + std::size(kGetters));
      const double date = Create(kDates[i]);
      // The value comes from a division, so a few units of rounding are allowed; the getters
      // answer whole numbers and are compared exactly.
      EXPECT_DOUBLE_EQ(date, rows[i][0]) << "case " << i;
      for (size_t g = 0; g < std::size(kGetters); ++g)
        EXPECT_EQ(Num(CallMisc(kGetters[g], {RValue(date)})), rows[i][g + 1])
            << kGetters[g] << " case " << i;
    }
  }
};

// timegm and gmtime take no account of the machine's timezone, so the expected rows are the same
// everywhere. The earliest case is second 0, so no row is refused here.
TEST_F(DateTest, CreateAndTakeApartInUtcMatchPython) {
  SetUtc(true);
  const std::string program = "CASES = " + PythonCases() +
                              "\nto_secs = lambda c: calendar.timegm(c)"
                              "\nsplit = time.gmtime\n" +
                              kPythonFields;
  // The imports have to come first: "split = time.gmtime" runs before the import line inside
  // kPythonFields is reached.
  const std::string out = kvtest::RunPython("import calendar, time\n" + program);
  ExpectRows(Rows(out));
}

// Python's mktime gets -1 as its daylight flag and so decides by itself whether summer time holds.
// For the skipped and the doubled 02:30 the built-in has to settle on the same second as mktime
// does.
TEST_F(DateTest, CreateAndTakeApartInLocalTimeWithDaylightSavingMatchPython) {
  const char* saved = std::getenv("TZ");
  // The text is copied before setenv, which may invalidate the pointer getenv returned. After that
  // the pointer only tells whether TZ was set at all.
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Follows each change of TZ, here and at the end, so that the date code does not go on with the
  // previous zone.
  DateTime_ReloadTimezone();
  SetUtc(false);
  // Midnight of 1970-01-01 in Berlin is still 1969 in UTC: refused.
  const std::string program = "CASES = " + PythonCases() +
                              "\ntime.tzset()"
                              "\nto_secs = lambda c: int(time.mktime(c + (0, 0, -1)))"
                              "\nsplit = time.localtime\n" +
                              kPythonFields;
  const std::string out = kvtest::RunPython("import calendar, time\n" + program);
  // Berlin is one hour ahead of UTC in January 1970, so the first two cases are seconds -3600 and
  // -3541 and give empty rows. A failure inside ExpectRows still comes back here, and TZ is
  // restored below.
  ExpectRows(Rows(out));
  if (saved) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    // An empty TZ is not the same as none, so a variable that was absent is removed instead of
    // being set to the empty savedTz.
    unsetenv("TZ");
  }
  DateTime_ReloadTimezone();
}

// A shift whose field would pass the integers names no date; the largest shifts a field
// holds still give one.
TEST_F(DateTest, AShiftPastTheFieldsIntegersNamesNoDate) {
  const double date = Create({2020, 6, 15, 12, 0, 0});
  struct Case {
    const char* name;
    double amount;
    bool dated;
  };
  // A week shift is counted in days: -828528342 weeks are -5799698394 days, far below the 32-bit
  // minimum of -2147483648. The date is created at second 0, so adding 2147483647 seconds lands
  // exactly on the largest 32-bit value.
  const Case cases[] = {
      {"date_inc_week", -828528342, false},  {"date_inc_week", 2147483647, false},
      {"date_inc_second", 2147483647, true}, {"date_inc_day", 3650, true},
      {"date_inc_week", -52, true},
  };
  for (const Case& c : cases) {
    const double shifted = Num(CallMisc(c.name, {RValue(date), RValue(c.amount)}));
    // -1 is the answer for no date. The dated cases are only checked for being something else, not
    // for their exact value.
    EXPECT_EQ(shifted != -1.0, c.dated) << c.name << " " << c.amount;
  }
}

TEST_F(DateTest, IncrementsNormaliseInUtcLikePython) {
  struct Step {
    const char* name;
    const char* field;
    int amount;
  };
  // The letter tells the Python side which field to change, and the amount is what the built-in
  // receives in its own unit.
  const Step steps[] = {
      {"date_inc_year", "y", 1},    {"date_inc_year", "y", -3},    {"date_inc_month", "m", 1},
      {"date_inc_month", "m", -13}, {"date_inc_month", "m", 25},   {"date_inc_week", "d", 14},
      {"date_inc_week", "d", -1},   {"date_inc_day", "d", 400},    {"date_inc_day", "d", -3},
      {"date_inc_hour", "h", 25},   {"date_inc_minute", "i", -61}, {"date_inc_second", "s", 86401},
  };
  // The reference carries months into years with floor division: January 1970 less 13 months has m
  // = -12, which gives year 1970 - 2 and month 12, so December 1968. Days are counted on from the
  // first of the month, so 31 January 2021 plus one month is 1 February plus 30 days, 3 March.
  std::string program = R"(
import calendar, time
def value(secs): return (secs + 0.5) / 86400 + 25569
def inc(c, field, k):
    y, m, d, h, i, s = c
    if field == 'y': y += k
    if field == 'm': m += k
    if field == 'd': d += k
    if field == 'h': h += k
    if field == 'i': i += k
    if field == 's': s += k
    y += (m - 1) // 12
    m = (m - 1) % 12 + 1
    return value(calendar.timegm((y, m, 1, 0, 0, 0)) + (d - 1) * 86400 + h * 3600 + i * 60 + s)
)";
  program += "CASES = " + PythonCases() + "\nSTEPS = [";
  for (const Step& s : steps) {
    // Python has no week field here, so 14 weeks are passed as 98 days, while the built-in below
    // still gets 14.
    const int days = std::string(s.name) == "date_inc_week" ? 7 * s.amount : s.amount;
    program += "('" + std::string(s.field) + "'," + std::to_string(days) + "),";
  }
  program += "]\nfor c in CASES:\n    print(*[repr(inc(c, f, k)) for f, k in STEPS])\n";
  const std::vector<std::vector<double>> rows = Rows(kvtest::RunPython(program));
  ASSERT_EQ(rows.size(), std::size(kDates));
  // Increments take the date apart in UTC whatever the mode.
  SetUtc(true);
  std::vector<double> dates;
  for (const Fields& f : kDates) dates.push_back(Create(f));
  // Switched only after all dates are created, since creating them in local time would read the
  // same fields as other moments.
  SetUtc(false);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), std::size(steps));
    for (size_t s = 0; s < std::size(steps); ++s) {
      const double shifted =
          Num(CallMisc(steps[s].name, {RValue(dates[i]), RValue(steps[s].amount)}));
      // A result before 1970 only has to be below 25569 as well, which an answer of -1 also meets;
      // its exact value is not compared.
      if (rows[i][s] < 25569) {
        EXPECT_LT(shifted, 25569) << steps[s].name << " case " << i;
      } else {
        EXPECT_DOUBLE_EQ(shifted, rows[i][s]) << steps[s].name << " case " << i;
      }
    }
  }
}

TEST_F(DateTest, EverySecondOfTheFirstMinuteRoundTripsAndTheSecondBeforeFails) {
  SetUtc(true);
  // Second 60 is included to show the carry: it reads back as minute 1, second 0, while the second
  // of the year stays 60.
  for (int s = 0; s <= 60; ++s) {
    const double date = Create({1970, 1, 1, 0, 0, s});
    EXPECT_EQ(Num(CallMisc("date_get_year", {RValue(date)})), 1970) << s;
    EXPECT_EQ(Num(CallMisc("date_get_minute", {RValue(date)})), s / 60) << s;
    EXPECT_EQ(Num(CallMisc("date_get_second", {RValue(date)})), s % 60) << s;
    EXPECT_EQ(Num(CallMisc("date_get_second_of_year", {RValue(date)})), s) << s;
  }
  const double before =
      Num(CallMisc("date_inc_second", {RValue(Create({1970, 1, 1, 0, 0, 0})), RValue(-1)}));
  // These are the answers for a time the getters cannot take apart. They are not uniform: plain
  // fields give -1, the counts within a year give 0 and date_days_in_year gives 365, so a caller
  // cannot test for -1 alone.
  const std::pair<const char*, double> defaults[] = {
      {"date_get_year", -1},        {"date_get_month", -1},         {"date_get_week", -1},
      {"date_get_day", -1},         {"date_get_hour", -1},          {"date_get_minute", -1},
      {"date_get_second", -1},      {"date_get_weekday", -1},       {"date_get_day_of_year", 0},
      {"date_get_hour_of_year", 0}, {"date_get_minute_of_year", 0}, {"date_get_second_of_year", 0},
      {"date_days_in_month", 0},    {"date_days_in_year", 365},     {"date_leap_year", 0},
      {"date_is_today", 0},
  };
  for (auto [name, expected] : defaults)
    EXPECT_EQ(Num(CallMisc(name, {RValue(before)})), expected) << name;
  // A day later would be 1970-01-01 23:59:59, yet the shift is refused because its starting point
  // lies before 1970.
  EXPECT_EQ(Num(CallMisc("date_inc_day", {RValue(before), RValue(1)})), -1);
  EXPECT_EQ(Str(CallMisc("date_datetime_string", {RValue(before)})), "invalid time");
  EXPECT_EQ(Num(CallMisc("date_get_year", {RValue(20000.0)})), -1);
}

TEST_F(DateTest, CreationRefusesEveryTimeBefore1970) {
  SetUtc(true);
  // Midnight itself is accepted. Its value is 25569 plus half a second, the offset that every
  // created date carries.
  EXPECT_DOUBLE_EQ(Create({1970, 1, 1, 0, 0, 0}), 25569 + 0.5 / 86400);
  const std::string message =
      "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
  // The last entry gets there by carrying: second -2 of 1970 is 23:59:58 on the day before.
  const Fields early[] = {{1969, 12, 31, 23, 59, 59},
                          {1969, 12, 31, 0, 0, 0},
                          {1850, 6, 1, 0, 0, 0},
                          {1970, 1, 1, 0, 0, -2}};
  for (const Fields& f : early) EXPECT_EQ(ErrorOf([&] { Create(f); }), message) << f.year;
}

TEST_F(DateTest, ValidityArithmeticAndComparisons) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expected;
  };
  // The 1969 entry is a real calendar day but still counts as invalid. Comparisons use only the
  // whole or the fractional part, and both keep their sign: -1.25 has the time -0.25, below 0.25,
  // and the date of -3.75 is -3. Spans ignore the order of their arguments: 730.5 days are 2 years
  // of 365.25 days, and 0.25 days are 21600 seconds.
  const Case cases[] = {
      {"date_valid_datetime", {1969, 12, 31, 0, 0, 0}, 0},
      {"date_valid_datetime", {2020, 2, 29, 23, 59, 59}, 1},
      {"date_valid_datetime", {2021, 2, 29, 0, 0, 0}, 0},
      {"date_valid_datetime", {2000, 2, 29, 0, 0, 0}, 1},
      {"date_valid_datetime", {2100, 2, 29, 0, 0, 0}, 0},
      {"date_valid_datetime", {2020, 13, 1, 0, 0, 0}, 0},
      {"date_valid_datetime", {2020, 4, 31, 0, 0, 0}, 0},
      {"date_valid_datetime", {2020, 1, 1, 24, 0, 0}, 0},
      {"date_valid_datetime", {2020, 1, 1, 0, -1, 0}, 0},
      {"date_valid_datetime", {2020, 1, 1, 0, 0, 60}, 0},
      {"date_compare_date", {2.9, 2.1}, 0},
      {"date_compare_date", {1.9, 2.1}, -1},
      {"date_compare_time", {1.25, 2.5}, -1},
      {"date_compare_time", {3.75, 1.5}, 1},
      {"date_compare_time", {-1.25, 1.25}, -1},
      {"date_compare_datetime", {2.5, 2.5}, 0},
      {"date_compare_datetime", {2.6, 2.5}, 1},
      {"date_date_of", {3.75}, 3},
      {"date_date_of", {-3.75}, -3},
      {"date_time_of", {3.75}, 0.75},
      {"date_time_of", {-3.75}, -0.75},
      {"date_year_span", {0.0, 730.5}, 2},
      {"date_month_span", {365.25, 0.0}, 12},
      {"date_week_span", {0.0, 14.0}, 2},
      {"date_day_span", {3.0, 1.0}, 2},
      {"date_hour_span", {0.0, 0.5}, 12},
      {"date_minute_span", {0.0, 0.5}, 720},
      {"date_second_span", {0.0, 0.25}, 21600},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = c.args;
    EXPECT_DOUBLE_EQ(Num(kvtest::CallMiscN(c.name, args)), c.expected) << c.name;
  }
}

TEST_F(DateTest, TimezoneSwitch) {
  EXPECT_EQ(Num(CallMisc("date_get_timezone")), 0);
  EXPECT_EQ(Num(CallMisc("date_set_timezone", {RValue(5)})), 0);
  // The argument 5 reads back as 1, so the setting is kept as a yes or no and not as the number
  // given.
  EXPECT_EQ(Num(CallMisc("date_get_timezone")), 1);
  EXPECT_FALSE(DateTimezoneLocal);
  CallMisc("date_set_timezone", {RValue(0)});
  EXPECT_TRUE(DateTimezoneLocal);
}

TEST_F(DateTest, TodayAndNow) {
  for (bool utc : {true, false}) {
    SetUtc(utc);
    const double now = Num(CallMisc("date_current_datetime"));
    EXPECT_EQ(Num(CallMisc("date_is_today", {RValue(now)})), 1);
    // Two days back is another calendar date even when a day has 25 hours at the end of summer
    // time.
    EXPECT_EQ(Num(CallMisc("date_is_today", {RValue(now - 2)})), 0);
    const struct tm t = Date_CurrentTm();
    EXPECT_EQ(Num(CallMisc("date_get_year", {RValue(now)})), t.tm_year + 1900);
  }
}

TEST_F(DateTest, StringsFollowTheUserLocaleAndLeaveTheProcessLocale) {
  SetUtc(true);
  // setlocale returns a pointer into storage that a later call may overwrite, so the name is
  // copied before the string built-ins run.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const double date = Create({2021, 11, 7, 13, 5, 9});
  const std::string c = Str(CallMisc("date_datetime_string", {RValue(date)}));
  const std::string x = Str(CallMisc("date_date_string", {RValue(date)}));
  const std::string X = Str(CallMisc("date_time_string", {RValue(date)}));
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  // Python takes up the user's locale through the empty name and formats the same moment: second
  // 1636290309 is 2021-11-07 13:05:09 UTC. Each print ends in a newline, which the comparison
  // below adds to every string.
  const std::string expected = kvtest::RunPython(
      "import locale, time\nlocale.setlocale(locale.LC_ALL, '')\n"
      "t = time.gmtime(1636290309)\n"
      "print(time.strftime('%c', t)); print(time.strftime('%x', t)); "
      "print(time.strftime('%X', t))\n");
  EXPECT_EQ(c + "\n" + x + "\n" + X + "\n", expected);
}

// Calls the helpers directly, without the built-ins or the mode. 1 March is 60 days into 2020 and
// 59 into 2021, a negative year gives 0, and a century year is a leap year only when 400 divides
// it.
TEST(DateSupport, SecondsIntoYearAndLeapYears) {
  EXPECT_EQ(Date_SecondsIntoYear(2020, 3, 1, 0, 0, 0), (31 + 29) * 86400);
  EXPECT_EQ(Date_SecondsIntoYear(2021, 3, 1, 0, 0, 0), (31 + 28) * 86400);
  EXPECT_EQ(Date_SecondsIntoYear(2021, 1, 1, 5, 0, 0), 5 * 3600);
  EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 0, 0, 0), 0);
  for (auto [year, leap] : {std::pair{1900, false}, {2000, true}, {2024, true}, {2100, false}})
    EXPECT_EQ(Date_IsLeapYear(year), leap) << year;
}

}  // namespace

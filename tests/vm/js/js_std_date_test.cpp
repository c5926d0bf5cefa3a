// The Date object: the UTC arithmetic against node's Date.UTC and toISOString, the
// parse of the fixed layout, and the time clip of the constructor.
#include <cmath>

#include "js_std_env.h"
#include "vm/js/js_date.h"

namespace {

using jstest::JsStd;

// Builds dates from lists of fields and from single millisecond values, then sets the stored time,
// the result of Date.UTC and the ISO text beside the matching node expressions in one table. The
// second test covers what node is not asked about: defaults, partly readable text, invalid times
// and functions that only throw.
class JsDate : public JsStd {
 protected:
  static double TimeOf(const RValue& date) {
    // The time is read from the internal property because a call to getTime throws here.
    return date.obj->FindValueByName("[[PrimitiveValue]]")->val;
  }
  static std::string Iso(const RValue& date) { return S(Call(date, "toISOString")); }
  static std::string Error(const char* cls, const char* message) {
    return std::string("Unable to find a handler for exception ") + cls + ": " + message + "\n\n";
  }
};

TEST_F(JsDate, ArithmeticAgreesWithNode) {
  struct Case {
    std::vector<double> fields;
  };
  // Months count from 0, and many rows run past a limit: month 12 of 2020 is January 2021, month
  // -1 is December 2019, and 29 February 1900 becomes 1 March, as 1900 is no leap year.
  const Case cases[] = {
      {{2020, 0, 1}},
      {{99, 0}},
      {{2020, 12, 1}},
      {{2020, -1, 1}},
      {{2020, 1, 29}},
      {{2020, 2, 1}},
      {{1969, 11, 31, 23, 59, 59, 999}},
      {{1600, 1, 29, 12}},
      {{2400, 11, 31}},
      {{1900, 1, 29}},
      {{-50, 5, 15, 1, 2, 3, 4}},
      {{2024, 1, 1, 25, -3, 70, 1500}},
      {{275000, 0, 1}},
  };
  std::vector<std::pair<std::string, std::string>> table;
  for (const Case& c : cases) {
    std::vector<RValue> args;
    std::string list;
    for (double f : c.fields) {
      args.push_back(RValue(f));
      if (!list.empty()) list += ",";
      list += S(RValue(f));
    }
    RValue date = New("Date", args);
    // The fields given to the constructor are taken as UTC, so the expression to compare with is
    // Date.UTC and not node's constructor, which uses local time.
    table.push_back({"Date.UTC(" + list + ")", S(RValue(TimeOf(date)))});
    table.push_back({"Date.UTC(" + list + ")", S(Static("Date", "UTC", args))});
    // Outside the years 0 to 9999 ISO text takes a sign and six digits, so those rows compare only
    // the times.
    if (c.fields[0] >= 0 && c.fields[0] < 10000) {
      table.push_back({"new Date(Date.UTC(" + list + ")).toISOString()", Iso(date)});
    }
  }
  for (double t : {0.0, -1.0, 1e12, -1e12, 951782400000.0, 8.64e15}) {
    RValue date = New("Date", {t});
    // The same limit in milliseconds: 2.5e14 falls a little before the year 10000.
    if (std::fabs(t) < 2.5e14)
      table.push_back({"new Date(" + S(RValue(t)) + ").toISOString()", Iso(date)});
    table.push_back({"new Date(" + S(RValue(t)) + ").getTime()", S(RValue(TimeOf(date)))});
  }
  // 8.64e15 is the largest valid time, so one millisecond more has to give NaN.
  table.push_back(
      {"new Date(8.64e15 + 1).getTime()", S(RValue(TimeOf(New("Date", {8.64e15 + 1}))))});
  // The offset is subtracted, which gives 08:20:30.500 UTC.
  table.push_back({"Date.parse('2020-05-17T10:20:30.500+02:00')",
                   S(Static("Date", "parse", {Str("2020-05-17T10:20:30.500+02:00")}))});
  table.push_back({"Date.parse('2020-05-17')", S(Static("Date", "parse", {Str("2020-05-17")}))});
  ExpectNode(table);
}

TEST_F(JsDate, OwnRules) {
  // Without arguments the fields default to 1 January 1900.
  EXPECT_EQ(Static("Date", "UTC").val, Static("Date", "UTC", {1900, 0, 1}).val);
  EXPECT_EQ(Static("Date", "parse", {Str("")}).val, 0);
  // No field can be read from this text, and the result is time 0, not an invalid date.
  EXPECT_EQ(TimeOf(New("Date", {Str("x")})), 0);
  // The fields read so far keep their values.
  EXPECT_EQ(Static("Date", "parse", {Str("2020-05x")}).val,
            Static("Date", "UTC", {2020, 4, 1}).val);
  EXPECT_TRUE(std::isnan(TimeOf(New("Date", {8.64e15 + 1, 0}))));
  // A huge single value is clipped at once to an invalid date.
  EXPECT_TRUE(std::isnan(TimeOf(New("Date", {1e300}))));
  EXPECT_TRUE(std::isnan(JS_Date_YearFromTime(NAN)));
  EXPECT_EQ(JS_Date_YearFromTime(8.64e15), 275760);
  const double now = Static("Date", "now").val;
  // The current time comes in whole seconds, so the next check allows two seconds between separate
  // readings.
  EXPECT_EQ(std::fmod(now, 1000), 0);
  EXPECT_LE(std::fabs(TimeOf(New("Date")) - now), 2000);
  EXPECT_EQ(Thrown([] { Call(New("Date", {0}), "getTime"); }),
            Error("ReferenceError", "unimplemented function"));
  EXPECT_EQ(Thrown([] { CallGlobal("Date"); }), Error("ReferenceError", "unimplemented function"));
  RValue iso = Get(JS_DatePrototype, "toISOString");
  EXPECT_EQ(Thrown([&] {
              RValue r;
              JS_CallMethod(reinterpret_cast<CInstance*>(JS_DatePrototype), &r, &iso, 0, nullptr);
            }),
            Error("RangeError", "NoMessage"));
}

}  // namespace

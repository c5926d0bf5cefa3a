// The Date object of the object layer (ECMA-262 5.1 clause 15.9): time values in UTC,
// the constructor, now, UTC, parse and toISOString.
#pragma once
#include "core/rvalue.h"

class CInstance;

void JS_InitDateObject();
void JS_Date_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewDateObject(RValue& result, double time);

double JS_Date_DayFromYear(double y);
double JS_Date_TimeFromYear(double y);
double JS_Date_YearFromTime(double t);
double JS_Date_DaysInYear(double y);
double JS_Date_MonthFromTime(double t);
double JS_Date_DateFromTime(double t);
double JS_Date_MakeTime(double h, double m, double s, double ms);
double JS_Date_MakeDay(double y, double m, double dt);
double JS_Date_MakeDate(double day, double time);
double JS_Date_TimeClip(double t);

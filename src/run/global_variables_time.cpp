// Frame rates, the clock and the calendar, the event being run, the error state and the
// process-wide graphics values.
#include <ctime>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "core/value_convert.h"
#include "run/date_builtins.h"
#include "run/event_dispatch.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "vm/runtime_error.h"

// Answers script reads of frame rates, time, the running event, the error state and two graphics
// values. Most getters copy a global kept up to date elsewhere, and the calendar ones take the
// date apart anew on each read. Only the error state and the font page size can be written. The
// last error is a reference-counted string shared with script values, so SetErrorLast has to keep
// the counts balanced. TimeRoutines returns the table for registration.
int32_t g_FontTexturePageSize = 1024;

namespace kvglobals {
namespace {

bool GetFps(CInstance*, int, RValue* result) {
  return SetNumber(result, Fps);
}

bool GetFpsReal(CInstance*, int, RValue* result) {
  const auto measured = g_GlobalVariableHooks.MeasuredFrameRate;
  return SetNumber(result, measured ? measured() : 0);
}

bool GetCurrentTime(CInstance*, int, RValue* result) {
  return SetNumber(result, double(Timing_Time() / 1000));
}

// One body serves all the calendar variables. Offset corrects fields that std::tm does not count
// the usual way: tm_year 124 with 1900 gives 2024, and tm_mon 0 with 1 gives January as 1. Each
// read takes the time again, so a minute and a second read in turn may belong to different
// moments.
template <int std::tm::*Field, int Offset>
bool GetCalendar(CInstance*, int, RValue* result) {
  // Taken apart in the date built-ins' timezone mode.
  const std::tm now = Date_CurrentTm();
  return SetNumber(result, now.*Field + Offset);
}

bool GetEventType(CInstance*, int, RValue* result) {
  return SetNumber(result, CurrentEventType);
}

bool GetEventNumber(CInstance*, int, RValue* result) {
  return SetNumber(result, CurrentEventNumber);
}

bool GetEventObject(CInstance*, int, RValue* result) {
  return SetNumber(result, CurrentEventObject);
}

// Compiled handlers are one code each: the action within the event is always the first.
bool GetEventAction(CInstance*, int, RValue* result) {
  return SetNumber(result, 0);
}

bool GetErrorOccurred(CInstance*, int, RValue* result) {
  return SetNumber(result, g_ErrorOccurred ? 1 : 0);
}

bool SetErrorOccurred(CInstance*, int, RValue* value) {
  // Compares the unrounded number, so exactly 0.5 sets the flag and 0.49 clears it.
  g_ErrorOccurred = Number(value) >= 0.5;
  return true;
}

bool GetErrorLast(CInstance*, int, RValue* result) {
  // No error recorded yet reads as the empty string.
  if (!g_LastError) return SetText(result, "");
  RValue_SetStringFromRecord(result, g_LastError);
  return true;
}

bool SetErrorLast(CInstance*, int, RValue* value) {
  // The old string is kept until the new one is in place. If a script assigns the very string
  // already stored, releasing first could drop its last reference. Taking the new reference first
  // moves a count of 1 to 2 and then back to 1.
  RefString* previous = g_LastError;
  if (value->Kind() == KIND_STRING && value->str) {
    // A string value is shared, not copied, so g_LastError needs a reference of its own to outlive
    // the script's value.
    g_LastError = value->str;
    g_LastError->IncRef();
  } else {
    // Other kinds, and a string value without a record, are turned into text. The buffer is freed
    // once the RefString has been built from it.
    char* text = NewText(value);
    g_LastError = new RefString(text);
    MemoryManager_Free(text);
  }
  RefString_Release(previous);
  return true;
}

bool GetApplicationSurface(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunnerGlobals.applicationSurface);
}

bool GetFontTexturePageSize(CInstance*, int, RValue* result) {
  return SetNumber(result, g_FontTexturePageSize);
}

bool SetFontTexturePageSize(CInstance*, int, RValue* value) {
  g_FontTexturePageSize = RValue_ToInt32(value);
  return true;
}

// Weekdays need no offset and run from 0 for Sunday to 6 for Saturday, as in std::tm.
const Routines kTimeRoutines[] = {
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetCalendar<&std::tm::tm_year, 1900>, nullptr},
    {"current_month", GetCalendar<&std::tm::tm_mon, 1>, nullptr},
    {"current_day", GetCalendar<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetCalendar<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GetCalendar<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GetCalendar<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GetCalendar<&std::tm::tm_sec, 0>, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetEventAction, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
};

}  // namespace

// The returned array is static, so the caller must not free it.
const Routines* TimeRoutines(int* count) {
  *count = int(sizeof kTimeRoutines / sizeof kTimeRoutines[0]);
  return kTimeRoutines;
}

}  // namespace kvglobals

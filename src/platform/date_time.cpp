// Calendar conversions on 64-bit seconds since 1970, and the user's locale.
#include "platform/date_time.h"

#include <locale.h>

#include <mutex>

namespace {

// The user's default locale as the environment names it; the "C" locale when the
// environment names one that is not installed.
locale_t UserLocale() {
  static locale_t locale = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  });
  return locale;
}

}  // namespace

int64_t DateTime_Now() {
  return static_cast<int64_t>(time(nullptr));
}

bool DateTime_ToUtc(int64_t seconds, struct tm* out) {
  if (seconds < 0) return false;
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, out) != nullptr;
}

bool DateTime_ToLocal(int64_t seconds, struct tm* out) {
  if (seconds < 0) return false;
  const time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, out) != nullptr;
}

int64_t DateTime_FromUtc(struct tm* fields) {
  return static_cast<int64_t>(timegm(fields));
}

int64_t DateTime_FromLocal(struct tm* fields) {
  return static_cast<int64_t>(mktime(fields));
}

void DateTime_ReloadTimezone() {
  tzset();
}

size_t DateTime_Format(char* buffer, size_t capacity, const char* format, const struct tm* fields) {
  if (capacity == 0) return 0;
  buffer[0] = 0;
  locale_t locale = UserLocale();
  size_t n = locale ? strftime_l(buffer, capacity, format, fields, locale)
                    : strftime(buffer, capacity, format, fields);
  if (n == 0) buffer[0] = 0;
  return n;
}

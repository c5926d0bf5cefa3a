// The platform's read-only facts: the system the game believes it runs on, its version
// and the size of the window's client area.
#include <sys/utsname.h>

#include <cstdio>
#include <string_view>

#include "run/builtin_var_table.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"

namespace kvglobals {
namespace {

// The runner reports the system the game was made for (0), not the machine's own.
constexpr double kOsType = 0;
constexpr double kNoDevice = -1;
constexpr double kNotABrowser = -1;

// The kernel release as major * 65536 + minor; -1 when it cannot be read.
double OsVersion() {
  utsname name{};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1;
  return double(major) * 65536 + minor;
}

bool GetOsType(CInstance*, int, RValue* result) {
  return SetNumber(result, kOsType);
}

bool GetOsDevice(CInstance*, int, RValue* result) {
  return SetNumber(result, kNoDevice);
}

bool GetOsVersion(CInstance*, int, RValue* result) {
  static const double version = OsVersion();
  return SetNumber(result, version);
}

bool GetOsBrowser(CInstance*, int, RValue* result) {
  return SetNumber(result, kNotABrowser);
}

bool GetBrowserWidth(CInstance*, int, RValue* result) {
  const auto width = g_GlobalVariableHooks.WindowClientWidth;
  return SetNumber(result, width ? width() : 0);
}

bool GetBrowserHeight(CInstance*, int, RValue* result) {
  const auto height = g_GlobalVariableHooks.WindowClientHeight;
  return SetNumber(result, height ? height() : 0);
}

const Routines kPlatformRoutines[] = {
    {"os_type", GetOsType, nullptr},
    {"os_device", GetOsDevice, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetOsBrowser, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
};

}  // namespace
}  // namespace kvglobals

void Platform_RegisterVariables() {
  int32_t count = 0;
  const BuiltinVarEntry* order = BuiltinVarTable_Platform(&count);
  for (int32_t i = 0; i < count; ++i) {
    TBuiltinVariableGetter getter = nullptr;
    for (const auto& r : kvglobals::kPlatformRoutines)
      if (std::string_view(r.name) == order[i].name) getter = r.getter;
    Variable_BuiltIn_Add(order[i].name, getter, nullptr);
  }
}

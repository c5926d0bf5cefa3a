// What a game may ask about the machine and system it runs on: the system-information
// map, the user's language and region, the system version, whether the machine is
// online, the game file's configuration, a microsecond timer, the window's focus, and
// switches that are empty on this platform.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/game_header.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "core/value_convert.h"
#include "data/data_hooks.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/d3d_globals.h"
#include "io/platform_builtins.h"
#include "io/platform_family.h"
#include "io/window_state.h"
#include "run/runner_state.h"

namespace {

// Primary language identifiers and their codes, searched from the first row. Khmer
// answers "kh"; 0x2E is listed twice, so Upper Sorbian answers "dsb".
struct LanguageCode {
  // Lower case in every row, as the comparison in LanguageIdOfCode is exact. LocaleLanguage
  // supplies lower case to match.
  const char* code;
  uint16_t id;
};
// Row order matters: both lookups take the first match, so moving one of two rows that share an
// identifier changes the code reported for it.
constexpr LanguageCode kLanguageCodeTable[] = {
    {"af", 0x36},  {"sq", 0x1C},  {"gsw", 0x84}, {"am", 0x5E},  {"ar", 0x01},  {"hy", 0x2B},
    {"as", 0x4D},  {"az", 0x2C},  {"ba", 0x6D},  {"eu", 0x2D},  {"be", 0x23},  {"bn", 0x45},
    {"br", 0x7E},  {"bg", 0x02},  {"ku", 0x92},  {"chr", 0x5C}, {"ca", 0x03},  {"zh", 0x04},
    {"co", 0x83},  {"hr", 0x1A},  {"cs", 0x05},  {"da", 0x06},  {"prs", 0x8C}, {"dv", 0x65},
    {"nl", 0x13},  {"en", 0x09},  {"et", 0x25},  {"fo", 0x38},  {"fil", 0x64}, {"fi", 0x0B},
    {"fr", 0x0C},  {"fy", 0x62},  {"gl", 0x56},  {"ka", 0x37},  {"de", 0x07},  {"el", 0x08},
    {"kl", 0x6F},  {"gu", 0x47},  {"ha", 0x68},  {"haw", 0x75}, {"he", 0x0D},  {"hi", 0x39},
    {"hu", 0x0E},  {"is", 0x0F},  {"ig", 0x70},  {"id", 0x21},  {"iu", 0x5D},  {"ga", 0x3C},
    {"xh", 0x34},  {"zu", 0x35},  {"it", 0x10},  {"ja", 0x11},  {"kn", 0x4B},  {"kk", 0x3F},
    {"kh", 0x53},  {"qut", 0x86}, {"rw", 0x87},  {"kok", 0x57}, {"ko", 0x12},  {"ky", 0x40},
    {"lo", 0x54},  {"lv", 0x26},  {"lt", 0x27},  {"dsb", 0x2E}, {"lb", 0x6E},  {"mk", 0x2F},
    {"ms", 0x3E},  {"ml", 0x4C},  {"mt", 0x3A},  {"mi", 0x81},  {"arn", 0x7A}, {"mr", 0x4E},
    {"moh", 0x7C}, {"mn", 0x50},  {"ne", 0x61},  {"no", 0x14},  {"oc", 0x82},  {"or", 0x48},
    {"ps", 0x63},  {"pl", 0x15},  {"pt", 0x16},  {"ff", 0x67},  {"pa", 0x46},  {"quz", 0x6B},
    {"ro", 0x18},  {"rm", 0x17},  {"ru", 0x19},  {"sah", 0x85}, {"smn", 0x3B}, {"sa", 0x4F},
    {"nso", 0x6C}, {"tn", 0x32},  {"si", 0x5B},  {"sk", 0x1B},  {"sl", 0x24},  {"es", 0x0A},
    {"sw", 0x41},  {"sv", 0x1D},  {"syr", 0x5A}, {"tg", 0x28},  {"tzm", 0x5F}, {"ta", 0x49},
    {"tt", 0x44},  {"te", 0x4A},  {"th", 0x1E},  {"bo", 0x51},  {"ti", 0x73},  {"tr", 0x1F},
    {"tk", 0x42},  {"uk", 0x22},  {"hsb", 0x2E}, {"ur", 0x20},  {"ug", 0x80},  {"uz", 0x43},
    {"ca", 0x03},  {"vi", 0x2A},  {"cy", 0x52},  {"wo", 0x88},  {"ii", 0x78},  {"yo", 0x6A},
};
static_assert(sizeof(kLanguageCodeTable) / sizeof(kLanguageCodeTable[0]) == 120);

// Languages whose system code differs from the table's own: Khmer's ISO code "km", and
// Persian, which the table does not list.
constexpr LanguageCode kSystemCodes[] = {{"km", 0x53}, {"fa", 0x29}};

// Marks a code found in neither table; no row uses this value as its identifier.
constexpr uint16_t kNoLanguage = 0xFFFF;

// Tries the main table first and kSystemCodes only for what is left. "km" is found in the second
// and gives 0x53, which CodeOfLanguageId then turns into "kh".
uint16_t LanguageIdOfCode(const std::string& code) {
  for (const LanguageCode& row : kLanguageCodeTable)
    if (code == row.code) return row.id;
  for (const LanguageCode& row : kSystemCodes)
    if (code == row.code) return row.id;
  return kNoLanguage;
}

// Searches the main table only, so an identifier known just from kSystemCodes has no code here:
// "fa" gives 0x29, and that ends as "--".
const char* CodeOfLanguageId(uint16_t id) {
  for (const LanguageCode& row : kLanguageCodeTable)
    if (row.id == id) return row.code;
  return "--";
}

// The language part of a locale text "ll_TT.codeset@modifier", in lower case.
std::string LocaleLanguage(const char* locale) {
  std::string language;
  // Stops at the first separator of either style, so "pt_BR.UTF-8" and "pt-BR" both give "pt". The
  // cast to unsigned char is needed because tolower is undefined for negative values.
  for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p)
    language += char(std::tolower(static_cast<unsigned char>(*p)));
  return language;
}

// Expects text already lowered by LocaleLanguage: "C.UTF-8" arrives as "c" and counts as neutral,
// as does an empty locale.
bool IsNeutralLocale(const std::string& language) {
  return language.empty() || language == "c" || language == "posix";
}

constexpr int32_t kMachineIdSize = 1024;
constexpr int kUdidLimit = 2047;

// Stores a bare address under a key. The map gets no ownership: the object behind the pointer must
// be kept and released by its usual owner.
void AddPointer(CDS_Map* map, const char* key, const void* pointer) {
  RValue k(key);
  RValue v;
  v.ptr = const_cast<void*>(pointer);
  v.kind = KIND_PTR;
  map->Add(&k, &v);
}

// ---- Built-ins ----------------------------------------------------------------------------

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Both calls come before the lock below, so the machine id hook does not run while this function
  // holds the data structure mutex.
  const int32_t index = Platform_GetVideoAdapterInfo();
  char* id = Platform_GetMachineGuid();
  {
    DsMutexHold hold;
    CDS_Map* map = DsMap_Get(index);
    // The mutex was free between creating the map and this lookup, so the index is resolved again
    // and may turn out to have no map.
    if (map) {
      if (std::strcmp(id, "NOT YET SUPPORTED") != 0) {
        char udid[kUdidLimit + 1];
        std::snprintf(udid, sizeof(udid), "%.*s", kUdidLimit, id);
        map->AddKeyValue("udid", 0, udid);
      }
      // This runner is a 64-bit process.
      map->AddKeyValue("is64bit", 1);
    }
  }
  // The id came from VXStrDup and belongs to this function. It is freed on every path, whether or
  // not the map was found.
  KV_FREE(id);
  // The map is left for the script to destroy; each call creates another.
  result = double(index);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = Platform_GetLanguage();
}

void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) {
  char* region = Platform_GetRegion();
  result = region;
  // Freed only after the assignment above has read it.
  KV_FREE(region);
}

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const std::string& config = g_GameHeader.configName;
  // A game without a named configuration reports "Default" and not an empty string.
  result = config.empty() ? "Default" : config.c_str();
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Registered with no arguments, yet one that is passed is still converted; its value does not
  // change the answer.
  Platform_ConvertArgs(argc, args, "b");
  result = Platform_IsNetworkConnected() ? 1.0 : 0.0;
}

void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // A double holds whole microseconds exactly up to 2 to the power of 53, about 285 years.
  result = double(Timing_Time());
}

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = Window_HasFocus() ? 1.0 : 0.0;
}

// The orientation flags of the game's options, passed again by os_lock_orientation with
// a value below 1 (every orientation allowed: the options file of this platform sets none).
constexpr bool kOrientationOptions[4] = {true, true, true, true};

void F_OsLockOrientation(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  const double n = argc > 0 ? VXGetReal(args, 0) : 0.0;
  // A missing argument counts as 0 and so unlocks all orientations, as does 0.5. From 1 upward the
  // current orientation alone is allowed.
  if (n < 1) {
    const bool* o = kOrientationOptions;
    Window_LockOrientation(o[0], o[1], o[2], o[3]);
    return;
  }
  const int32_t current = Window_GetOrientation();
  Window_LockOrientation(current == 0, current == 1, current == 2, current == 3);
}

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "b");
}

void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 0.0;
}
void F_One(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 1.0;
}
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = -1.0;
}
void F_EmptyString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = "";
}

void F_KvlReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const double x = argc > 0 ? VXGetReal(args, 0) : 0.0;
  // Below 0.5 switches release mode off, and so does a missing argument; 0.5 and above switches it
  // on. Written as a negation, the test also counts NaN as on.
  Runner_SetReleaseMode(!(x < 0.5));
}

}  // namespace

// ---- Platform operations ------------------------------------------------------------------

const char* Platform_UserLocale() {
  // Takes the first variable that is set and not empty, in the order POSIX gives them: LC_ALL
  // overrides LC_MESSAGES, which overrides LANG. The returned text belongs to the environment and
  // must not be freed.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}

// Goes from code to identifier and back, so the answer is always the main table's spelling or
// "--". "hsb_DE" gives 0x2E and comes back as "dsb"; null, "C" and "POSIX" give "en". The pointer
// is to constant text.
const char* Platform_LanguageOfLocale(const char* locale) {
  std::string language = LocaleLanguage(locale ? locale : "");
  if (IsNeutralLocale(language)) language = "en";
  const uint16_t id = LanguageIdOfCode(language);
  return id == kNoLanguage ? "--" : CodeOfLanguageId(id);
}

// Copies what lies between the first underscore and a dot or at sign: "de_AT.UTF-8" gives "AT". A
// null locale or one without an underscore leaves an empty string.
void Platform_RegionOfLocale(const char* locale, char* out, int32_t size) {
  if (size <= 0) return;
  out[0] = '\0';
  const char* underscore = locale ? std::strchr(locale, '_') : nullptr;
  if (!underscore) return;
  int32_t n = 0;
  // The test n + 1 < size keeps one byte for the end mark, so a size of 10 holds at most nine
  // characters and longer regions are cut.
  for (const char* p = underscore + 1; *p && *p != '.' && *p != '@' && n + 1 < size; ++p)
    out[n++] = *p;
  out[n] = '\0';
}

const char* Platform_GetLanguage() {
  return Platform_LanguageOfLocale(Platform_UserLocale());
}

// The caller owns the returned copy and frees it with KV_FREE, even when the region is empty.
char* Platform_GetRegion() {
  char region[10];
  Platform_RegionOfLocale(Platform_UserLocale(), region, int32_t(sizeof(region)));
  return VXStrDup(region);
}

// Looks for an interface that is up, is not loopback and has an IPv4 or IPv6 address. Nothing is
// sent, so true does not prove that the internet can be reached.
bool Platform_IsNetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
    // An entry may come without an address, so ifa_addr is tested before the family is read from
    // it.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = a->ifa_addr->sa_family;
    connected = family == AF_INET || family == AF_INET6;
  }
  // The loop ends through its condition and not by a return, so the list is released on every path
  // that obtained it.
  freeifaddrs(list);
  return connected;
}

char* Platform_GetMachineGuid() {
  char id[kMachineIdSize];
  // The order matters: id is uninitialised until the hook has filled it, so its first byte is read
  // only after the hook exists and has reported success.
  if (!Ds_MachineIdHook || !Ds_MachineIdHook(id, kMachineIdSize) || !id[0])
    return VXStrDup("NOT SUPPORTED");
  return VXStrDup(id);
}

// Creates and fills the map under one hold of the mutex and returns its index, which the caller
// must pass on or destroy.
int32_t Platform_GetVideoAdapterInfo() {
  DsMutexHold hold;
  const int32_t index = DsMap_Create();
  CDS_Map* map = DsMap_Get(index);
  map->AddKeyValue("video_adapter_description", 0,
                   g_AdapterDescription ? g_AdapterDescription : "");
  // The GL driver does not tell these.
  for (const char* key :
       {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
        "video_adapter_revision", "video_adapter_dedicatedvideomemory",
        "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
    map->AddKeyValue(key, 0);
  AddPointer(map, "video_d3d11_device", GR_D3D_Device);
  AddPointer(map, "video_d3d11_context", GR_D3D_Context);
  AddPointer(map, "video_d3d11_swapchain", g_SwapChain);
  return index;
}

// The screen does not turn on this platform: nothing to lock, and the orientation is 0.
void Window_LockOrientation(bool, bool, bool, bool) {}

// With this 0, os_lock_orientation(1) asks for the first orientation alone: true, false, false,
// false.
int32_t Window_GetOrientation() {
  return 0;
}

void Platform_RegisterSystemFunctions() {
  static const PlatformBuiltin kEntries[] = {
      {"os_get_info", F_OsGetInfo, 0},
      {"os_get_language", F_OsGetLanguage, 0},
      {"os_get_region", F_OsGetRegion, 0},
      {"os_get_config", F_OsGetConfig, 0},
      {"Vexo_GetConfig", F_OsGetConfig, 0},
      {"os_is_network_connected", F_OsIsNetworkConnected, 0},
      {"get_timer", F_GetTimer, 0},
      {"Vexo_GetTimer", F_GetTimer, 0},
      {"window_has_focus", F_WindowHasFocus, 0},
      {"os_lock_orientation", F_OsLockOrientation, 1},
      {"os_powersave_enable", F_OsPowersaveEnable, 1},
      {"os_request_permission", F_Zero, 1},
      {"os_check_permission", F_Zero, 1},
      {"code_is_compiled", F_One, 0},
      {"kvl_release_mode", F_KvlReleaseMode, 1},
      {"extension_stubfunc_real", F_Zero, 0},
      {"extension_stubfunc_string", F_EmptyString, 0},
      {"Vexo_GetPlatform", F_Zero, 0},
      {"Vexo_GetDevice", F_MinusOne, 0},
      {"Vexo_GetCPUDetails", F_Zero, 0},
      {"Vexo_GetSessionKey", F_Zero, 0},
  };
  Platform_AddBuiltins(kEntries);
}

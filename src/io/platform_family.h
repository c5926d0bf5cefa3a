// The platform built-in family: the script functions through which a game asks about,
// or uses, the platform it runs on (system queries, URLs, digests, the pause event) and
// the answers for services that only other platforms have (achievements, cloud saving,
// ads, consoles, tiles, push notifications). The family is registered whole so that a
// game written for any platform loads and runs.
#pragma once
#include <cstdint>

class HTTP_REQ_CONTEXT;

// ---- Registration ---------------------------------------------------------------------
// Creates the two queue locks, loads the achievement cache and registers every name of
// the family (the generic stub's names last).
void Platform_RegisterFunctions();
// The six push-notification names.
void InitPushFunctions();
// The live-tile, app-bar, share, settings-charm, search and secondary-tile names.
void LiveTile_RegisterFunctions();
// The operating-system, browser, device and service constants.
void Platform_RegisterConstants();
// Shutdown: writes the achievement cache file.
void Platform_Finalise();
// The system type this runner reports (0: the system the games were made for).
double Platform_GetOSType();
// Fills the runner's registrars, frame step, asynchronous pump and shutdown slots.
void Platform_RegisterModule();

// The display, GUI and device-input names join the family at their place in the order
// through this slot (skipped while null).
extern void (*g_PlatformDisplayRegistrar)();

// ---- Frame step, pause event, queues -------------------------------------------------
void Platform_Tick();
void Platform_RegisterPauseEvent();
bool Platform_IsPaused();
void Platform_ProcessCallbackQueue();
// A platform service that runs scripts through the callback queue hands its ds_queue
// index here (-1: none, the state on this platform).
void Platform_SetCallbackQueue(int32_t queue);

// Achievement requests: kind 1 a score (int32 value word), 2 and 3 progress (float).
void Platform_QueueAchievementRequest(int32_t kind, const char* name, const void* valueWord);
void Platform_LoadAchievementCache();
void Platform_SaveAchievementCache();
void Platform_StepAchievementQueue();
void Platform_InitAchievements();
void Platform_SetAchievementsAvailable(bool available);
// The platform's achievement service reports the request in flight as done; the next
// step removes it (success) or moves it to the tail after a back-off (failure).
void Platform_AchievementRequestDone(bool succeeded);
// 0 idle, 1 request in flight, 2 succeeded, 3 failed, 4 back-off.
int32_t Platform_AchievementQueueState();
int32_t Platform_AchievementQueueCount();
// Kind, name and value word of the record at position i from the head; false past the end.
bool Platform_AchievementQueueAt(int32_t i, int32_t* kind, const char** name, uint32_t* value);
// Empties the queue without touching the cache file (shutdown of tests).
void Platform_ClearAchievementQueue();
// The platform user name the cache file is named after.
const char* Platform_GetUserName();
// The cache file's name in the save area.
const char* Platform_AchievementCacheName();
// Decodes a cache file image into whole records, handing each to `sink`; a record cut
// short at the end of the image is dropped. Answers the number of records handed over.
int32_t Platform_ParseAchievementCache(const uint8_t* data, int32_t size,
                                       void (*sink)(int32_t kind, const char* name, uint32_t value,
                                                    void* user),
                                       void* user);
// The completion routine of a cloud request: fills the event map, answers 67.
int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* data, int32_t* mapIndex);

// ---- System queries -------------------------------------------------------------------
// The language code of a locale text such as "da_DK.UTF-8" ("en" for C and POSIX, "--"
// for a language the table does not know) and its territory ("" when none).
const char* Platform_LanguageOfLocale(const char* locale);
void Platform_RegionOfLocale(const char* locale, char* out, int32_t size);
// The user's locale text (LC_ALL, LC_MESSAGES, LANG, the first one set), "C" when none.
const char* Platform_UserLocale();
const char* Platform_GetLanguage();
// A new memory-manager text.
char* Platform_GetRegion();
bool Platform_IsNetworkConnected();
// A new memory-manager text: the machine identifier, "NOT SUPPORTED" when unknown.
char* Platform_GetMachineGuid();
int32_t Platform_GetVideoAdapterInfo();
void Window_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped,
                            bool portraitFlipped);
int32_t Window_GetOrientation();

// ---- URLs -----------------------------------------------------------------------------
// Opens the URL with the desktop's opener: 0 when it was started, 1 when not.
double Platform_OpenURL(const char* url);
// Backslashes become slashes; runs of slashes shrink to one, two after a colon.
void Platform_NormaliseURLSlashes(char* url);
// The opener program (found on PATH); tests point it elsewhere.
extern const char* g_PlatformURLOpener;

// ---- Digests --------------------------------------------------------------------------
// Writes each code point as one 16-bit unit, or as two (low 16 bits, then the rest) from
// 0x10000 on, and a zero unit; answers the units written without the zero unit. `units`
// holds count + 1 entries, count being Utf8_CountUnicodeUnits.
int32_t Utf8_CountUnicodeUnits(const char* text);
void Utf8_ToUnicodeUnits(const char* text, int32_t count, uint16_t* units);

// ---- Services of other platforms -------------------------------------------------------
void Push_Tick();
bool Platform_ShowImage(const char* file, int32_t options);
bool Platform_ShowVideo(const char* file, int32_t options);
bool Platform_ShowText(const char* file, int32_t options);
int32_t Platform_GetAchievementLoginStatus();

// Each file's share of the family, in the order of registration.
// The two queue locks ("comsachievementcache", "comskvlcallbacks"); the request queue starts empty.
void Platform_CreateLocks();
void Platform_RegisterQueueFunctions();
void Platform_RegisterSystemFunctions();
void Platform_RegisterURLFunctions();
void Platform_RegisterDigestFunctions();
void Platform_RegisterServiceStubs();
void Platform_RegisterGenericStub();

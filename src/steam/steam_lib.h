// The Steam client library: loading it by name, its resolved entry points, the table of
// the interfaces requested from it, and the callback and call-result objects that
// register through those entry points.
#pragma once
#include <cstdint>

#include "steam/steam_api.h"

// The file name the library is loaded by.
extern const char* const kSteamLibraryName;

struct SteamEntryPoints {
  SteamAPI_InitFn Init = nullptr;
  SteamAPI_InitSafeFn InitSafe = nullptr;
  SteamClientFn Client = nullptr;
  SteamAPI_RunCallbacksFn RunCallbacks = nullptr;
  SteamAPI_ShutdownFn Shutdown = nullptr;
  SteamAPI_GetHSteamUserFn GetHSteamUser = nullptr;
  SteamAPI_GetHSteamPipeFn GetHSteamPipe = nullptr;
  SteamAPI_RegisterCallbackFn RegisterCallback = nullptr;
  SteamAPI_UnregisterCallbackFn UnregisterCallback = nullptr;
  SteamAPI_RegisterCallResultFn RegisterCallResult = nullptr;
  SteamAPI_UnregisterCallResultFn UnregisterCallResult = nullptr;
};
extern SteamEntryPoints g_SteamEntryPoints;
// Set when an entry point was missing; never cleared.
extern bool g_SteamFunctionMissing;
// Why start-up failed (a constant text), or null.
extern const char* g_SteamStartupError;

// The interfaces in the order they are kept; those the runner does not call are held as
// plain pointers.
struct SteamInterfaces {
  SteamUserApi* user;
  SteamFriendsApi* friends;
  SteamUtilsApi* utils;
  void* matchmaking;
  SteamUserStatsApi* userStats;
  SteamAppsApi* apps;
  void* matchmakingServers;
  void* networking;
  SteamRemoteStorageApi* remoteStorage;
  SteamScreenshotsApi* screenshots;
  void* http;
  void* unifiedMessages;
  void* controller;
  SteamUGCApi* ugc;
  void* appList;
  void* music;
  void* musicRemote;
  void* htmlSurface;
  void* inventory;
  void* video;
};
// Null until start-up creates the table; kept until the process ends.
extern SteamInterfaces* g_SteamInterfaces;

bool LoadSteamLib();
bool LoadSteamFunctions();
void UnloadSteamLib();
bool SteamLib_IsLoaded();
void SteamInterfaces_Clear(SteamInterfaces* table);
bool SteamInterfaces_Init(SteamInterfaces* table);

// Tests load the library from this exact path instead of searching (null: search again).
void SteamLib_SetPathForTests(const char* path);

// Registration through the resolved entry points (nothing while they are missing).
void SteamLib_RegisterCallback(SteamCallbackBase* callback, int32_t id);
void SteamLib_UnregisterCallback(SteamCallbackBase* callback);
void SteamLib_RegisterCallResult(SteamCallbackBase* callback, SteamCallHandle call);
void SteamLib_UnregisterCallResult(SteamCallbackBase* callback, SteamCallHandle call);

// A callback member: registers itself for its id on construction, unregisters itself on
// destruction when the library marked it registered, and hands each delivered struct to
// the owner's handler.
template <class Owner, class Param>
class SteamCallback final : public SteamCallbackBase {
 public:
  using Handler = void (Owner::*)(Param*);
  SteamCallback(Owner* owner, Handler handler, int32_t id) : m_owner(owner), m_handler(handler) {
    callbackId = id;
    SteamLib_RegisterCallback(this, id);
  }
  ~SteamCallback() override {
    if (callbackFlags & kRegistered) SteamLib_UnregisterCallback(this);
  }
  SteamCallback(const SteamCallback&) = delete;
  SteamCallback& operator=(const SteamCallback&) = delete;
  void Run(void* param) override { (m_owner->*m_handler)(static_cast<Param*>(param)); }
  void Run(void* param, bool, SteamCallHandle) override { Run(param); }
  int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(Param)); }

 private:
  Owner* m_owner;
  Handler m_handler;
};

// A handler that owns itself while its call is pending: it deletes itself once its result
// ran, and those still waiting when the layer shuts down are freed then, since no result
// arrives after that.
class SteamPendingHandler {
 public:
  SteamPendingHandler();
  virtual ~SteamPendingHandler();
  SteamPendingHandler(const SteamPendingHandler&) = delete;
  SteamPendingHandler& operator=(const SteamPendingHandler&) = delete;

 private:
  SteamPendingHandler* m_previous = nullptr;
  SteamPendingHandler* m_next = nullptr;
  friend void SteamPendingHandlers_FreeAll();
};
// Frees every handler still waiting for its result.
void SteamPendingHandlers_FreeAll();

// A call-result member: bound to one call handle at a time. The handler may destroy the
// owner (and so this object): nothing is touched after it ran.
template <class Owner, class Param>
class SteamCallResult final : public SteamCallbackBase {
 public:
  using Handler = void (Owner::*)(Param*, bool ioFailure);
  explicit SteamCallResult(int32_t id) { callbackId = id; }
  ~SteamCallResult() override { Cancel(); }
  SteamCallResult(const SteamCallResult&) = delete;
  SteamCallResult& operator=(const SteamCallResult&) = delete;
  void Set(SteamCallHandle call, Owner* owner, Handler handler) {
    Cancel();
    m_call = call;
    m_owner = owner;
    m_handler = handler;
    if (call != 0) SteamLib_RegisterCallResult(this, call);
  }
  void Cancel() {
    if (m_call != 0) SteamLib_UnregisterCallResult(this, m_call);
    m_call = 0;
  }
  bool IsActive() const { return m_call != 0; }
  void Run(void* param) override { Run(param, false, m_call); }
  void Run(void* param, bool ioFailure, SteamCallHandle call) override {
    if (call != m_call || !m_owner) return;
    m_call = 0;
    (m_owner->*m_handler)(static_cast<Param*>(param), ioFailure);
  }
  int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(Param)); }

 private:
  SteamCallHandle m_call = 0;
  Owner* m_owner = nullptr;
  Handler m_handler = nullptr;
};

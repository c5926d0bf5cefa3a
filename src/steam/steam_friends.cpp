// The Steam friends and overlay built-ins: overlay dialogs, pages and the overlay state,
// and persona names, another user's through the Steam asynchronous event.
#include <cstdint>

#include "core/console.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_map.h"
#include "run/async_events.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_lib.h"
#include "steam/steam_main.h"
#include "steam/steam_services.h"

namespace {

// Opens Steam overlay pages and answers questions about the overlay and persona names.
// Steam_Friends_Init creates a callback object that records whether the overlay is showing, and
// F_SteamIsOverlayActivated reads that flag; the other built-ins ask the Steam interfaces
// directly. A name already known for another user is delivered as an asynchronous event whose id
// matches the number the script got back.
constexpr int32_t kFriendsSteamEvent = 69;

class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks()
      : m_overlay(this, &CSteamFriendsCallbacks::OnGameOverlayActivated,
                  kSteamCallbackOverlayActivated) {}
  void OnGameOverlayActivated(GameOverlayActivated_t* notice) {
    overlayActive = notice->active != 0;
    DebugConsole->Output(overlayActive ? "Steam overlay now active\n"
                                       : "Steam overlay now inactive\n");
  }
  // Declared before m_overlay, so it is set before the callback registers and outlives it on
  // destruction.
  bool overlayActive = false;

 private:
  SteamCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_overlay;
};

CSteamFriendsCallbacks* g_friendsCallbacks = nullptr;

SteamFriendsApi* FriendsInterface() {
  return g_SteamInterfaces ? g_SteamInterfaces->friends : nullptr;
}

}  // namespace

void Steam_Friends_Init() {
  // Deleting first makes a repeated start harmless: one listener exists at a time, and its flag
  // starts as false.
  delete g_friendsCallbacks;
  g_friendsCallbacks = new CSteamFriendsCallbacks();
}

void Steam_Friends_Shutdown() {
  delete g_friendsCallbacks;
  g_friendsCallbacks = nullptr;
}

// The caller must make sure that the friends interface exists, as F_SteamGetUserPersonaName does.
// One request id is taken on either path.
double Steam_RequestUserPersonaName(uint64_t user) {
  SteamFriendsApi* friends = FriendsInterface();
  if (friends->RequestUserInformation(user, true)) return Async_TakeRequestId();
  const int32_t id = Async_TakeRequestId();
  const char* name = friends->GetFriendPersonaName(user);
  const DsMapPair pairs[] = {
      {"id", double(id), nullptr},
      {"event_type", 0, "user_persona_name"},
      {"persona_name", 0, name ? name : ""},
  };
  const int32_t map = DsMap_CreateFromPairs(3, pairs);
  // Added as an integer because the pairs carry doubles, which are exact only up to 2^53:
  // 9007199254740993 would turn into 9007199254740992.
  DsMap_AddInt64(map, "steamid", int64_t(user));
  CreateAsyncEventWithDSMap(map, kFriendsSteamEvent);
  return id;
}

// The kind is read even while Steam is off.
KV_BUILTIN(F_SteamActivateOverlay) {
  static const char* const kDialogs[] = {"Friends",  "Community",         "Players",
                                         "Settings", "OfficialGameGroup", "Achievements"};
  const uint32_t kind = uint32_t(VXGetInt32(args, 0));
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamFriendsApi* friends = FriendsInterface();
  // The unsigned cast lets one test catch both ends: -1 becomes 4294967295, which is above 5. The
  // bound must follow the length of kDialogs.
  if (!friends || kind > 5) return SteamResult_Number(result, 0);
  friends->ActivateGameOverlay(kDialogs[kind]);
  SteamResult_Number(result, 1);
}

KV_BUILTIN(F_SteamActivateOverlayBrowser) {
  SteamFriendsApi* friends = FriendsInterface();
  if (!Steam_IsInitialised() || !friends) return SteamResult_Number(result, 0);
  friends->ActivateGameOverlayToWebPage(VXGetString(args, 0));
  SteamResult_Number(result, 1);
}

KV_BUILTIN(F_SteamActivateOverlayStore) {
  SteamFriendsApi* friends = FriendsInterface();
  if (!Steam_IsInitialised() || !friends) return SteamResult_Number(result, 0);
  friends->ActivateGameOverlayToStore(uint32_t(VXGetInt32(args, 0)), 0);
  SteamResult_Number(result, 1);
}

KV_BUILTIN(F_SteamActivateOverlayUser) {
  SteamFriendsApi* friends = FriendsInterface();
  if (!Steam_IsInitialised() || !friends) return SteamResult_Number(result, 0);
  const char* dialog = VXGetString(args, 0);
  const int64_t user = VXGetInt64(args, 1);
  // The dialog name goes to Steam as the script gave it, without a check against a list.
  friends->ActivateGameOverlayToUser(dialog, SteamId(user));
  SteamResult_Number(result, 1);
}

KV_BUILTIN(F_SteamIsOverlayActivated) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  // Before Steam_Friends_Init has run there is no callback object, and the overlay counts as
  // inactive.
  SteamResult_Number(result, g_friendsCallbacks && g_friendsCallbacks->overlayActive ? 1 : 0);
}

KV_BUILTIN(F_SteamIsOverlayEnabled) {
  if (!Steam_IsInitialised()) return SteamResult_Number(result, -1);
  SteamUtilsApi* utils = g_SteamInterfaces ? g_SteamInterfaces->utils : nullptr;
  SteamResult_Number(result, utils && utils->IsOverlayEnabled() ? 1 : 0);
}

KV_BUILTIN(F_SteamGetPersonaName) {
  if (!Steam_IsInitialised()) return SteamResult_Text(result, "");
  SteamFriendsApi* friends = FriendsInterface();
  // "Unknown" marks a running Steam without a friends interface; an empty text marks Steam being
  // off.
  SteamResult_Text(result, friends ? friends->GetPersonaName() : "Unknown");
}

KV_BUILTIN(F_SteamGetUserPersonaName) {
  if (!Steam_IsInitialised() || !FriendsInterface()) return SteamResult_Number(result, 0);
  SteamResult_Number(result, Steam_RequestUserPersonaName(SteamId(VXGetInt64(args, 0))));
}

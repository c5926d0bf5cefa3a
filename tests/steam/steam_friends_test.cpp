// Steam friends and overlay: the dialogs, the overlay state from its callback, and
// persona names with their event.
#include "steam_fixture.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;
using steamtest::SteamEvent;
using steamtest::SteamTest;
using steamtest::TakeSteamEvents;

TEST_F(SteamTest, OverlayDialogsByKind) {
  Start();
  // The number picks the dialog: 4 opens OfficialGameGroup, while 6 and -1 further down are
  // refused with 0.
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay", {RValue(4)})), 1);
  EXPECT_EQ(state->calls.back(), "ActivateGameOverlay:OfficialGameGroup");
  // The call count is taken before the refused kinds, so the comparison after them shows that
  // neither reached the client.
  const size_t calls = state->calls.size();
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay", {RValue(6)})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay", {RValue(-1)})), 0);
  EXPECT_EQ(state->calls.size(), calls);
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay_browser", {RValue("https://example.org")})), 1);
  EXPECT_EQ(state->calls.back(), "ActivateGameOverlayToWebPage:https://example.org");
  // The app id goes to the client as an unsigned 32-bit number, so -1 wraps to 4294967295.
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay_store", {RValue(-1)})), 1);
  EXPECT_EQ(state->calls.back(), "ActivateGameOverlayToStore:4294967295:0");
  // A user id this large is built as KIND_INT64 because a double cannot hold its low bits.
  // 0x8000000000000005 is negative as int64_t, yet it has to reach the client as the unsigned
  // 9223372036854775813.
  RValue user;
  user.kind = KIND_INT64;
  user.v64 = int64_t(0x8000000000000005ull);
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay_user", {RValue("steamid"), user})), 1);
  EXPECT_EQ(state->calls.back(), "ActivateGameOverlayToUser:steamid:9223372036854775813");
  EXPECT_EQ(Num(CallBuiltin("steam_is_overlay_enabled", {})), 1);
  EXPECT_EQ(Str(CallBuiltin("steam_get_persona_name", {})), "Player One");
}

TEST_F(SteamTest, TheOverlayStateFollowsTheLastCallback) {
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_is_overlay_activated", {})), 0);
  // The built-in answers from what the last delivered callback left behind, so each Queue needs a
  // Frame before the check.
  state->Queue(331, GameOverlayActivated_t{1});
  Frame();
  EXPECT_TRUE(debug.Has("Steam overlay now active\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_is_overlay_activated", {})), 1);
  state->Queue(331, GameOverlayActivated_t{0});
  Frame();
  EXPECT_TRUE(debug.Has("Steam overlay now inactive\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_is_overlay_activated", {})), 0);
}

TEST_F(SteamTest, AKnownPersonaNameArrivesAsAnEventAnUnknownOneDoesNot) {
  state->personas[77] = "Friend";
  state->unknownUsers.insert(78);
  Start();
  // A name the client already has posts its event within the call, with no Frame in between. For
  // user 78 the client is asked to fetch the information instead; that call still gets an id of
  // its own, but no event is waiting afterwards.
  const double known = Num(CallBuiltin("steam_get_user_persona_name", {RValue(77)}));
  const double unknown = Num(CallBuiltin("steam_get_user_persona_name", {RValue(78)}));
  EXPECT_NE(known, unknown);
  EXPECT_EQ(state->calls.back(), "RequestUserInformation:78:1");
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  SteamEvent& e = events[0];
  EXPECT_EQ(e["event_type"].text, "user_persona_name");
  EXPECT_EQ(e["id"].number, known);
  EXPECT_EQ(e["persona_name"].text, "Friend");
  EXPECT_EQ(e["steamid"].kind, uint32_t(KIND_INT64));
  EXPECT_EQ(e["steamid"].i64, 77);
}

TEST_F(SteamTest, WithoutTheFriendsInterfaceThePersonaIsUnknown) {
  state->refuse = "SteamFriends015";
  Start(false);
  EXPECT_EQ(Str(CallBuiltin("steam_get_persona_name", {})), "Unknown");
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay", {RValue(1)})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_activate_overlay_browser", {RValue("x")})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_get_user_persona_name", {RValue(1)})), 0);
  // The overlay kind is read even while Steam is off.
  Steam_Shutdown();
  // Text cannot be read as a kind number, so the call raises an error. Testing first whether Steam
  // is on would give the quiet -1 of a stopped layer instead.
  EXPECT_NE(kvtest::ErrorOf([] { CallBuiltin("steam_activate_overlay", {RValue("x")}); }), "");
}

}  // namespace

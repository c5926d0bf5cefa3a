// Steam statistics and achievements: nothing before the user's statistics arrive, one
// store a frame after writes, notices of other games ignored.
#include "steam_fixture.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using steamtest::SteamTest;

TEST_F(SteamTest, WritesWaitForTheStatisticsAndAreStoredOnceAFrame) {
  Start(false);
  EXPECT_EQ(Num(CallBuiltin("steam_stats_ready", {})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_set_achievement", {RValue("WIN")})), 0);
  // The refusal comes before the client is reached: the call answers 0 and the client records no
  // SetAchievement, so the early write is dropped and the frame that follows has nothing to store.
  EXPECT_EQ(state->Count("SetAchievement"), 0);
  Frame();
  EXPECT_EQ(state->storeCalls, 0);

  state->Queue(1101, UserStatsReceived_t{480, 1});
  Frame();
  EXPECT_TRUE(debug.Has("Received stats and achievements from Steam\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_stats_ready", {})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_set_achievement", {RValue("WIN")})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_get_achievement", {RValue("WIN")})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_clear_achievement", {RValue("WIN")})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_get_achievement", {RValue("WIN")})), 0);
  // Setting and clearing have both taken effect by now, yet no store has been made; the next frame
  // makes a single one for the two writes.
  EXPECT_EQ(state->storeCalls, 0);
  Frame();
  EXPECT_EQ(state->storeCalls, 1);
  EXPECT_TRUE(debug.Has("StoreStats called\n"));
  // A frame without new writes must not store again, so the count stays at 1.
  Frame();
  EXPECT_EQ(state->storeCalls, 1);
}

TEST_F(SteamTest, ARefusedStoreIsTriedAgainNextFrame) {
  Start();
  state->storeAccepts = false;
  CallBuiltin("steam_set_achievement", {RValue("WIN")});
  Frame();
  Frame();
  // storeCalls counts refused attempts too. One write gives a refused store in each of two frames,
  // then an accepted third; the fourth frame adds none because nothing is pending any more.
  EXPECT_EQ(state->storeCalls, 2);
  state->storeAccepts = true;
  Frame();
  Frame();
  EXPECT_EQ(state->storeCalls, 3);
}

TEST_F(SteamTest, NoticesOfAnotherGameChangeNothing) {
  Start(false);
  state->Queue(1101, UserStatsReceived_t{481, 1});
  state->Queue(1102, UserStatsStored_t{481, 1});
  Frame();
  EXPECT_EQ(Num(CallBuiltin("steam_stats_ready", {})), 0);
  EXPECT_FALSE(debug.Has("Received stats"));
  EXPECT_FALSE(debug.Has("StoreStats - success"));
  // These carry the game's own id, 480, so they are handled, but a failing result must not make
  // the statistics ready. A stored notice with result 8 gets the validation message, one with
  // result 3 the general error.
  state->Queue(1101, UserStatsReceived_t{480, 2});
  state->Queue(1102, UserStatsStored_t{480, 8});
  state->Queue(1102, UserStatsStored_t{480, 3});
  Frame();
  EXPECT_TRUE(debug.Has("RequestStats - failed: 2\n"));
  EXPECT_TRUE(debug.Has("StoreStats - some failed to validate\n"));
  EXPECT_TRUE(debug.Has("Error storing stats\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_stats_ready", {})), 0);
}

TEST_F(SteamTest, StatisticsTruncateIntegersAndAnswerZeroForUnknownOnes) {
  state->knownStats = {"kills", "speed"};
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_set_stat_int", {RValue("kills"), RValue(2.9)})), 1);
  EXPECT_EQ(state->statInts["kills"], 2);
  // The negative value tells truncation from flooring: -2.9 becomes -2, where flooring would give
  // -3.
  EXPECT_EQ(Num(CallBuiltin("steam_set_stat_int", {RValue("kills"), RValue(-2.9)})), 1);
  EXPECT_EQ(state->statInts["kills"], -2);
  EXPECT_EQ(Num(CallBuiltin("steam_get_stat_int", {RValue("kills")})), -2);
  EXPECT_EQ(Num(CallBuiltin("steam_set_stat_float", {RValue("speed"), RValue(1.5)})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_get_stat_float", {RValue("speed")})), 1.5);
  EXPECT_EQ(Num(CallBuiltin("steam_get_stat_avg_rate", {RValue("speed")})), 1.5);
  EXPECT_EQ(Num(CallBuiltin("steam_get_stat_float", {RValue("unknown")})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_set_stat_int", {RValue("unknown"), RValue(1)})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_set_stat_avg_rate", {RValue("speed"), RValue(3), RValue(60)})),
            1);
  // The result of the reset built-ins is left alone.
  EXPECT_EQ(CallBuiltin("steam_reset_all_stats_achievements", {}).Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(state->Count("ResetAllStats:1"), 1);
}

TEST_F(SteamTest, ArgumentsAreReadLastToFirst) {
  Start();
  const std::string error = kvtest::ErrorOf([] {
    // Both ends are of the wrong type: a number for the name and a string in third place. Reading
    // from the front would complain about argument 1, so a message with 3 in it shows that the
    // last one was read first.
    CallBuiltin("steam_create_leaderboard", {RValue(1), RValue(0), RValue("x")});
  });
  EXPECT_NE(error, "");
  EXPECT_NE(error.find("3"), std::string::npos) << error;
  EXPECT_EQ(state->Count("FindOrCreateLeaderboard"), 0);
}

TEST_F(SteamTest, UserAppAndLanguageBuiltinsAnswerFromTheClient) {
  // Both ids have their top bit set, to catch signed conversions. The account id is the low half,
  // 0x80000002, which is 2147483650 unsigned but negative as a 32-bit integer; 4000000000 is above
  // the signed limit of 2147483647 in the same way.
  state->steamId = 0x8000000180000002ull;
  state->appId = 4000000000u;
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_is_user_logged_on", {})), 1);
  const RValue id = CallBuiltin("steam_get_user_steam_id", {});
  EXPECT_EQ(id.Kind(), uint32_t(KIND_INT64));
  EXPECT_EQ(uint64_t(id.v64), 0x8000000180000002ull);
  EXPECT_EQ(Num(CallBuiltin("steam_get_user_account_id", {})), 2147483650.0);
  EXPECT_EQ(Num(CallBuiltin("steam_get_app_id", {})), 4000000000.0);
  EXPECT_EQ(kvtest::Str(CallBuiltin("steam_current_game_language", {RValue(0)})), "english");
  EXPECT_EQ(kvtest::Str(CallBuiltin("steam_available_languages", {RValue(0)})), "english,german");
}

}  // namespace

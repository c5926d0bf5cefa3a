// Steam cloud files: writes with their forget and sync calls, reads of empty and missing
// files, local files from the save area before the bundle, shares and quotas.
#include "steam_fixture.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;
using steamtest::SteamTest;

// The third argument of steam_file_write is a byte count: "hello" with 3 must store "hel".
TEST_F(SteamTest, ACloudWriteForgetsWritesAndSyncsEveryPlatform) {
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_file_write", {RValue("a.txt"), RValue("hello"), RValue(3)})), 1);
  EXPECT_EQ(state->cloudFiles["a.txt"], "hel");
  // Comparing just the last three calls pins their order and leaves out whatever Start() recorded.
  // The iterator arithmetic needs at least three recorded calls.
  const std::vector<std::string> tail(state->calls.end() - 3, state->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"FileForget:a.txt", "FileWrite:a.txt:3",
                                            "SetSyncPlatforms:a.txt:4294967295"}));
  // Never past the text, nothing for a negative size.
  EXPECT_EQ(Num(CallBuiltin("steam_file_write", {RValue("b.txt"), RValue("hi"), RValue(50)})), 1);
  EXPECT_EQ(state->cloudFiles["b.txt"], "hi");
  EXPECT_EQ(Num(CallBuiltin("steam_file_write", {RValue("c.txt"), RValue("hi"), RValue(-1)})), 0);
  // count() looks without touching the map; operator[] would insert an empty "c.txt" and so create
  // the file being checked for.
  EXPECT_EQ(state->cloudFiles.count("c.txt"), 0u);
  // A refused write must answer 0 and stop before the sync call.
  state->cloudWriteAccepts = false;
  EXPECT_EQ(Num(CallBuiltin("steam_file_write", {RValue("d.txt"), RValue("x"), RValue(1)})), 0);
  EXPECT_EQ(state->Count("SetSyncPlatforms:d.txt"), 0);
}

TEST_F(SteamTest, ReadingEmptyAndMissingCloudFiles) {
  Start();
  state->cloudFiles["empty"] = "";
  // The explicit length keeps the embedded NUL, giving five bytes. The size builtin must report 5,
  // while the string read back ends at the NUL as "ab".
  state->cloudFiles["full"] = std::string("ab\0cd", 5);
  // Drops what Start() printed, so the exact comparisons below also prove that reading an empty
  // file prints nothing.
  debug.text.clear();
  EXPECT_EQ(Str(CallBuiltin("steam_file_read", {RValue("empty")})), "");
  EXPECT_EQ(debug.text, "");
  EXPECT_EQ(Str(CallBuiltin("steam_file_read", {RValue("full")})), "ab");
  EXPECT_EQ(Str(CallBuiltin("steam_file_read", {RValue("gone")})), "");
  EXPECT_EQ(debug.text, "File read failed: file does not exist\n");
  EXPECT_EQ(Num(CallBuiltin("steam_file_exists", {RValue("full")})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_file_size", {RValue("full")})), 5);
  EXPECT_EQ(Num(CallBuiltin("steam_file_persisted", {RValue("gone")})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_file_delete", {RValue("full")})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_file_delete", {RValue("full")})), 0);
}

TEST_F(SteamTest, ALocalFileIsTakenFromTheSaveAreaFirst) {
  Start();
  // The two copies differ, so the uploaded bytes show which directory was read. "empty.dat" exists
  // only in the bundle, which covers the fallback and a zero-length upload together.
  WriteFile(root / "save" / "slot.dat", "from save");
  WriteFile(root / "bundle" / "slot.dat", "from bundle");
  WriteFile(root / "bundle" / "empty.dat", "");
  EXPECT_EQ(Num(CallBuiltin("steam_file_write_file", {RValue("cloud.dat"), RValue("slot.dat")})),
            1);
  EXPECT_EQ(state->cloudFiles["cloud.dat"], "from save");
  EXPECT_EQ(Num(CallBuiltin("steam_file_write_file", {RValue("e.dat"), RValue("empty.dat")})), 1);
  EXPECT_EQ(state->calls.back(), "SetSyncPlatforms:e.dat:4294967295");
  EXPECT_EQ(state->Count("FileWrite:e.dat:0"), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_file_write_file", {RValue("x.dat"), RValue("none.dat")})), 0);
  EXPECT_TRUE(debug.Has("Failed to find local file none.dat\n"));
}

TEST_F(SteamTest, SharesReportTheirOutcomeOnlyWhenACallStarted) {
  Start();
  state->cloudFiles["s.txt"] = "x";
  EXPECT_EQ(Num(CallBuiltin("steam_file_share", {RValue("s.txt")})), 1);
  EXPECT_TRUE(debug.Has("Uploading s.txt to cloud...\n"));
  // The share's outcome is looked for only after a frame has run the callbacks.
  Frame();
  EXPECT_TRUE(debug.Has("File share success\n"));
  state->shareResult = 9;
  CallBuiltin("steam_file_share", {RValue("s.txt")});
  Frame();
  EXPECT_TRUE(debug.Has("File share failed with error: 9\n"));

  // With zeroCalls set, QueueResult returns handle 0 and queues nothing. The builtin still answers
  // 1, but no outcome line may follow; the text is cleared because earlier outcomes would break
  // the exact comparison.
  state->zeroCalls = true;
  debug.text.clear();
  EXPECT_EQ(Num(CallBuiltin("steam_file_share", {RValue("s.txt")})), 1);
  Frame();
  EXPECT_EQ(debug.text, "Uploading s.txt to cloud...\n");

  EXPECT_EQ(Num(CallBuiltin("steam_file_share", {RValue("new.txt")})), 0);
  EXPECT_TRUE(debug.Has("File share failed: \"new.txt\" does not exist, must write first\n"));
  state->loggedOn = false;
  // "s.txt" exists, so only the logon state can cause this refusal. An unchanged count shows that
  // logon is checked before the file is looked up.
  const int32_t asked = state->Count("FileExists:");
  EXPECT_EQ(Num(CallBuiltin("steam_file_share", {RValue("s.txt")})), 0);
  EXPECT_TRUE(debug.Has("File share failed: must be logged on\n"));
  EXPECT_EQ(state->Count("FileExists:"), asked);
}

TEST_F(SteamTest, QuotasAndCloudSwitches) {
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_get_quota_total", {})), 1000);
  EXPECT_EQ(Num(CallBuiltin("steam_get_quota_free", {})), 400);
  // The state still holds 1000 and 400, so the zeros come from the failed quota query.
  state->quotaAnswers = false;
  EXPECT_EQ(Num(CallBuiltin("steam_get_quota_total", {})), 0);
  EXPECT_EQ(Num(CallBuiltin("steam_get_quota_free", {})), 0);
  // The two expected answers differ, so mixing up the account and app switches would fail here.
  EXPECT_EQ(Num(CallBuiltin("steam_is_cloud_enabled_for_account", {})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_is_cloud_enabled_for_app", {})), 0);
}

}  // namespace

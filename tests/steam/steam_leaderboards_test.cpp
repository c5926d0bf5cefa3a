// Steam leaderboards: finds on first use, queued requests sent newest first once found,
// dropped when the leaderboard is missing, detail data from buffers, and the events with
// the downloaded entries as JSON text.
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "steam_fixture.h"
#include "support/test_support.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using steamtest::SteamEvent;
using steamtest::SteamTest;
using steamtest::TakeSteamEvents;

class SteamLeaderboardTest : public SteamTest {
 protected:
  // Makes the name known to the fake client under this handle. A name that was not entered here is
  // one the find reports as missing.
  void Board(const std::string& name, SteamLeaderboardHandle handle) {
    state->boards[name].handle = handle;
  }
  // The call texts of one kind, in order.
  std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind limited to position 0 can match at the start alone, so this is a starts-with test. The
    // colon in the prefixes keeps calls apart whose names begin alike.
    for (const std::string& c : state->calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// The upload needs two frames: the first delivers the find result and sends the queued score, the
// second delivers the upload result, and that is when the event appears. The id is handed out at
// once, while the request is still queued.
TEST_F(SteamLeaderboardTest, AFirstUploadWaitsForTheFindAndPostsItsEvent) {
  Board("hi", 7);
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score", {RValue("hi"), RValue(50)})), 1);
  EXPECT_EQ(Leaderboard_QueuedCount(), 1);
  EXPECT_EQ(Calls("FindLeaderboard:"), std::vector<std::string>{"FindLeaderboard:hi"});
  Frame();
  EXPECT_TRUE(debug.Has("found leaderboard: hi\n"));
  EXPECT_TRUE(debug.Has("Sending queued LB post: hi, 50 \n"));
  EXPECT_EQ(Leaderboard_QueuedCount(), 0);
  // The score has been sent but not answered yet, so no event may exist at this point.
  EXPECT_TRUE(TakeSteamEvents().empty());
  Frame();
  EXPECT_TRUE(debug.Has("uploaded score 50 to lb hi - score was updated\n"));
  const std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  SteamEvent e = events[0];
  EXPECT_EQ(e["event_type"].text, "leaderboard_upload");
  EXPECT_EQ(e["lb_name"].text, "hi");
  EXPECT_EQ(e["post_id"].number, 1);
  EXPECT_EQ(e["success"].number, 1);
  EXPECT_EQ(e["updated"].number, 1);
  EXPECT_EQ(e["score"].number, 50);
  // Found now: the next upload goes at once.
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score_ext", {RValue("hi"), RValue(60), RValue(1)})), 2);
  // The queue stays empty and the client has the score without another Frame, because the handle
  // is already known.
  EXPECT_EQ(Leaderboard_QueuedCount(), 0);
  // The last argument of 1 asks for a forced update, which reaches the client as method 2.
  EXPECT_EQ(state->lastUploadMethod, 2);
}

// A refused call must not use up an id. The two uploads before the logout get 1 and 2, the refused
// one gets -1, and the next accepted upload gets 3.
TEST_F(SteamLeaderboardTest, UploadIdsCountAcceptedCallsOnly) {
  Board("hi", 7);
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score", {RValue("hi"), RValue(1)})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score", {RValue("hi"), RValue(2)})), 2);
  // Being logged off is checked before anything is queued or sent. The answers differ by kind:
  // uploads and downloads give -1, creating a leaderboard gives 0.
  state->loggedOn = false;
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score", {RValue("hi"), RValue(3)})), -1);
  EXPECT_TRUE(debug.Has("Upload score failed: must be logged on\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_download_scores", {RValue("hi"), RValue(1), RValue(5)})), -1);
  EXPECT_TRUE(debug.Has("Download scores failed: must be logged on\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_create_leaderboard", {RValue("hi"), RValue(1), RValue(1)})), 0);
  EXPECT_TRUE(debug.Has("Create leaderboard failed: must be logged on\n"));
  state->loggedOn = true;
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score", {RValue("hi"), RValue(4)})), 3);
  // A force update that waited in the queue keeps its method.
  EXPECT_EQ(Num(CallBuiltin("steam_upload_score_ext", {RValue("hi"), RValue(9), RValue(1)})), 4);
  // One frame resolves the find and empties the whole queue, newest request first.
  Frame();
  const std::vector<std::string> uploads = Calls("UploadLeaderboardScore:");
  ASSERT_EQ(uploads.size(), 4u);
  // The fields are handle, method, score and number of details. The forced upload of 9 was made
  // last, so it is sent first, still with method 2.
  EXPECT_EQ(uploads[0], "UploadLeaderboardScore:7:2:9:0");
  Frame();
  std::vector<double> ids;
  for (SteamEvent& e : TakeSteamEvents()) ids.push_back(e["post_id"].number);
  // Results come back in sending order, which is not the order of the ids, so the ids are sorted
  // before they are compared. The list 1 to 4 without a gap shows that each accepted upload was
  // answered once.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<double>{1, 2, 3, 4}));
}

// The second request finds a search for "hi" already under way and joins the queue without
// starting another.
TEST_F(SteamLeaderboardTest, TwoDownloadsShareOneFindAndTheLaterGoesFirst) {
  Board("hi", 7);
  Start();
  const double first =
      Num(CallBuiltin("steam_download_scores", {RValue("hi"), RValue(1), RValue(10)}));
  const double second =
      Num(CallBuiltin("steam_download_scores_around_user", {RValue("hi"), RValue(-2), RValue(2)}));
  EXPECT_NE(first, second);
  EXPECT_EQ(Calls("FindLeaderboard:").size(), 1u);
  Frame();
  const std::vector<std::string> downloads = Calls("DownloadLeaderboardEntries:");
  // The fields are handle, request kind, range start and range end. The request around the user is
  // kind 1 with -2 to 2; the plain range is kind 0 with 1 to 10 and goes last because it was made
  // first.
  EXPECT_EQ(downloads, (std::vector<std::string>{"DownloadLeaderboardEntries:7:1:-2:2",
                                                 "DownloadLeaderboardEntries:7:0:1:10"}));
  char line[128];
  // The id in the log line is the one the built-in returned, so the expected text is put together
  // here rather than assuming a fixed number.
  std::snprintf(line, sizeof(line), "Sending queued LB get: hi, %d, 1, -2, 2 \n", int(second));
  EXPECT_TRUE(debug.Has(line)) << debug.text;
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 2u);
  for (SteamEvent& e : events) {
    EXPECT_EQ(e["event_type"].text, "leaderboard_download");
    EXPECT_EQ(e["status"].number, 0);
    EXPECT_EQ(e["lb_name"].text, "hi");
    EXPECT_EQ(e["num_entries"].number, 0);
    // A board without entries still gives a complete JSON object with an empty array, so a script
    // can parse the text without a special case.
    EXPECT_EQ(e["entries"].text, "{\n\"entries\": [\n]}");
  }
  // The board is known by now, so the request is sent within the call. The friends request is kind
  // 2 and carries the range 0 to 0.
  CallBuiltin("steam_download_friends_scores", {RValue("hi")});
  EXPECT_EQ(Calls("DownloadLeaderboardEntries:").back(), "DownloadLeaderboardEntries:7:2:0:0");
}

// When the find reports no such board, both waiting requests leave the queue and the name is
// forgotten. The download is still answered, with status -1, so that a script waiting for its id
// is not left hanging; the upload ends without an event.
TEST_F(SteamLeaderboardTest, AMissingLeaderboardDropsItsRequests) {
  Start();
  const double id =
      Num(CallBuiltin("steam_download_scores", {RValue("nope"), RValue(1), RValue(2)}));
  CallBuiltin("steam_upload_score", {RValue("nope"), RValue(5)});
  EXPECT_EQ(Leaderboard_QueuedCount(), 2);
  Frame();
  EXPECT_TRUE(debug.Has("Failed to find leaderboard \"nope\"\n"));
  EXPECT_EQ(Leaderboard_QueuedCount(), 0);
  EXPECT_EQ(Leaderboard_Count(), 0);
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  SteamEvent& e = events[0];
  EXPECT_EQ(e["event_type"].text, "leaderboard_download");
  EXPECT_EQ(e["id"].number, id);
  EXPECT_EQ(e["status"].number, -1);
  // The keys exist in the failure event too, but as the number 0, even lb_name and entries, which
  // are text on success. The kind is checked as well because the number alone would not tell the
  // two apart.
  for (const char* key : {"lb_name", "num_entries", "entries"}) {
    EXPECT_EQ(e[key].kind, uint32_t(KIND_NUMBER)) << key;
    EXPECT_EQ(e[key].number, 0) << key;
  }
  EXPECT_EQ(Calls("UploadLeaderboardScore:").size(), 0u);
  // The missing name was not kept, so asking again starts a second find.
  CallBuiltin("steam_upload_score", {RValue("nope"), RValue(5)});
  EXPECT_EQ(Calls("FindLeaderboard:").size(), 2u);
}

TEST_F(SteamLeaderboardTest, AFindFailingOnIoIsRetriedAndACreateStartsOnce) {
  Board("hi", 7);
  // Two failures are enough for one each: the create of "new" and the find of "hi" both fail in
  // the first frame and succeed in the second.
  state->findIoFailures = 2;
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_create_leaderboard", {RValue("new"), RValue(2), RValue(3)})), 1);
  // The second create meets one still pending; it answers 1 as well but sends nothing to the
  // client.
  EXPECT_EQ(Num(CallBuiltin("steam_create_leaderboard", {RValue("new"), RValue(2), RValue(3)})), 1);
  EXPECT_EQ(Calls("FindOrCreateLeaderboard:").size(), 1u);
  CallBuiltin("steam_upload_score", {RValue("hi"), RValue(5)});
  Frame();
  EXPECT_TRUE(debug.Has("IO Error finding leaderboard \"new\" - retrying\n"));
  EXPECT_TRUE(debug.Has("IO Error finding leaderboard \"hi\" - retrying\n"));
  // The retry repeats the create with the same sort and display values, 2 and 3, instead of
  // turning into a plain find.
  EXPECT_EQ(Calls("FindOrCreateLeaderboard:"),
            (std::vector<std::string>{"FindOrCreateLeaderboard:new:2:3",
                                      "FindOrCreateLeaderboard:new:2:3"}));
  Frame();
  EXPECT_TRUE(debug.Has("found leaderboard: new\n"));
  EXPECT_TRUE(debug.Has("found leaderboard: hi\n"));
  // The upload stayed queued through the failed find and goes out once when the retry succeeds.
  EXPECT_EQ(Calls("UploadLeaderboardScore:").size(), 1u);
}

TEST_F(SteamLeaderboardTest, DetailDataComesFromTheBufferUpToItsPosition) {
  Board("hi", 7);
  Start();
  SteamLeaderboardHandle handle = 0;
  // The board has to be found before the loop. Otherwise the uploads would wait in the queue and
  // lastUploadDetails would not change within the call.
  Leaderboard_Find("hi", &handle);
  Frame();
  ASSERT_TRUE(Leaderboard_GetHandle("hi", &handle));
  const int32_t index = Buffer_Create(512, buffer_fixed, 1);
  IBuffer* buffer = Buffer_Get(index);
  // Byte i holds i + 1, cut to eight bits, so the value of a detail shows which bytes it was made
  // from.
  for (int32_t i = 0; i < 512; ++i) buffer->data[i] = uint8_t(i + 1);
  // The position decides how much is uploaded, not the buffer's size of 512. Ten bytes round up to
  // 3 four-byte details, 256 bytes fill the maximum of 64, and 300 bytes are cut to those 64 with
  // a message.
  const struct {
    int32_t position;
    size_t count;
    bool truncated;
  } cases[] = {{10, 3, false}, {0, 0, false}, {256, 64, false}, {300, 64, true}};
  for (const auto& c : cases) {
    // The log is emptied each time so that a line from an earlier case cannot satisfy the check.
    debug.text.clear();
    buffer->Seek(buffer_seek_start, c.position);
    CallBuiltin("steam_upload_score_buffer", {RValue("hi"), RValue(1), RValue(index)});
    EXPECT_EQ(state->lastUploadDetails.size(), c.count) << c.position;
    EXPECT_EQ(debug.Has("steam_upload_score_buffer: requested upload of 300 bytes was truncated "
                        "to max of 256 bytes\n"),
              c.truncated);
    if (c.position == 0) {
      EXPECT_EQ(debug.text, "");
    }
  }
  buffer->Seek(buffer_seek_start, 10);
  CallBuiltin("steam_upload_score_buffer_ext", {RValue("hi"), RValue(1), RValue(index), RValue(1)});
  ASSERT_EQ(state->lastUploadDetails.size(), 3u);
  // The third detail begins at byte 8. Bytes 8 and 9 hold 0x09 and 0x0a, and the two bytes beyond
  // the position count as zero, which read little-endian gives 0x00000a09.
  EXPECT_EQ(uint32_t(state->lastUploadDetails[2]), 0x00000a09u);
  EXPECT_EQ(state->lastUploadMethod, 2);
  CallBuiltin("steam_upload_score_buffer", {RValue("hi"), RValue(1), RValue(99)});
  EXPECT_TRUE(debug.Has("buffer index 99 does not exist - no data will be uploaded\n"));
  // The score is uploaded even without its buffer; the three details of the call before must not
  // be sent again.
  EXPECT_TRUE(state->lastUploadDetails.empty());
  Buffer_Free(index);
}

TEST_F(SteamLeaderboardTest, DownloadedEntriesAreAJsonTextThatParses) {
  FakeSteamBoard& board = state->boards["scores"];
  board.handle = 9;
  // There are more entries than one download hands over: ranks run from 1 to 250 and scores fall
  // from 1000, but 100 entries arrive although 250 were asked for.
  for (int32_t i = 0; i < 250; ++i)
    board.entries.push_back({SteamId(1000 + i), i + 1, 1000 - i, {}});
  // Seventy details are more than the 64 that are kept, so the data decodes to 64 * 4 = 256 bytes
  // below. The single detail 1 of the next entry is the bytes 01 00 00 00, in base64 AQAAAA==.
  for (int32_t i = 0; i < 70; ++i) board.entries[0].details.push_back(i);
  board.entries[1].details = {1};
  const std::string longName(128, 'n');
  // Each name tests one hazard for the JSON text: quotes, a backslash, control characters, a long
  // name, and a byte that is not valid UTF-8 beside a valid two-byte character.
  state->personas[1000] = "say \"hi\"";
  state->personas[1001] = "back\\slash";
  state->personas[1002] = "two\nlines\tand\x01";
  state->personas[1003] = longName;
  state->personas[1004] = "bad \xff byte \xc3\xa9";
  Start();
  CallBuiltin("steam_download_scores", {RValue("scores"), RValue(1), RValue(250)});
  Frame();
  Frame();
  EXPECT_TRUE(debug.Has("got scores for lb:scores 100 entries\n"));
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  SteamEvent& e = events[0];
  EXPECT_EQ(e["num_entries"].number, 100);
  const std::string& text = e["entries"].text;
  EXPECT_EQ(
      text.rfind("{\n\"entries\": [\n{ \"name\":\"say \\\"hi\\\"\" , \"score\":1000 , \"rank\":1, "
                 "\"data\":\"",
                 0),
      0u)
      << text.substr(0, 120);
  EXPECT_NE(
      text.find(
          "{ \"name\":\"back\\\\slash\" , \"score\":999 , \"rank\":2, \"data\":\"AQAAAA==\" },\n"),
      std::string::npos);
  // The last entry is followed by a line break without a comma, since JSON allows no trailing
  // comma.
  EXPECT_EQ(text.substr(text.size() - 3), "\n]}");
  // The text goes through a file: it holds quotes of every kind.
  const std::filesystem::path file = root / "entries.json";
  WriteFile(file, text);
  // A real JSON parser judges the text. json.dumps prints non-ASCII characters as escapes, so the
  // output does not depend on the console's encoding, and the last line shows that an entry
  // without details has no data key.
  const std::string out = kvtest::RunPython(
      "import json, base64\n"
      "d = json.load(open('" +
      file.string() +
      "', encoding='utf-8'))\n"
      "e = d['entries']\n"
      "print(len(e))\n"
      "print(len(base64.b64decode(e[0]['data'])))\n"
      "for i in range(5): print(json.dumps(e[i]['name']))\n"
      "print(e[99]['rank'], 'data' in e[99])\n");
  EXPECT_EQ(out,
            "100\n256\n\"say \\\"hi\\\"\"\n\"back\\\\slash\"\n\"two\\nlines\\tand\\u0001\"\n\"" +
                longName + "\"\n\"bad \\ufffd byte \\u00e9\"\n100 False\n");
}

TEST(SteamLeaderboardText, EscapesQuotesControlsAndBadBytes) {
  // Valid UTF-8 passes unchanged, while each byte of a bad sequence is replaced by its own U+FFFD,
  // the bytes EF BF BD. The overlong pair therefore gives two of them and the three-byte surrogate
  // gives three.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\r\n\t\x1f", "\\r\\n\\t\\u001F"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xe2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  for (const auto& c : cases) {
    std::string out;
    Leaderboard_AppendJsonText(&out, c.in.data(), c.in.size());
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace

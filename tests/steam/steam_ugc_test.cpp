// Workshop items, queries and item details, subscriptions, installed items and
// downloads, through the fake client's UGC and remote-storage interfaces.
#include "steam/steam_ugc.h"
#include "core/value_array.h"
#include "data/ds_async.h"
#include "data/ds_list.h"
#include "steam_fixture.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using steamtest::MapValues;
using steamtest::SteamEvent;
using steamtest::SteamTest;
using steamtest::TakeSteamEvents;

// Ids and handles are unsigned 64-bit numbers, which a double would round. The cast keeps all the
// bits, so a value from 2^63 up is negative in v64 and has to be cast back before it is compared.
RValue UgcInt64(uint64_t v) {
  RValue r;
  r.kind = KIND_INT64;
  r.v64 = int64_t(v);
  return r;
}

// Writes the items from index 0 upwards. An empty vector gives an array without elements, which is
// different from a value that is no array at all.
RValue UgcArray(const std::vector<RValue>& items) {
  RValue a;
  RValue_MakeArray(&a);
  for (size_t i = 0; i < items.size(); ++i) *RValue_ArrayElementForWrite(&a, int32_t(i)) = items[i];
  return a;
}

// An item whose numbers lie beyond the signed 32-bit range, so that a conversion through int32_t
// shows up as a negative value. The fields not set here stay zero.
SteamUGCDetails_t UgcDetails() {
  SteamUGCDetails_t d{};
  d.publishedFileId = 0x8000000000000009ull;
  d.result = 1;
  d.creatorAppId = 3000000000u;
  d.consumerAppId = 480;
  // The title fills its field to the last byte, so a reader that looks for a terminator would run
  // on into the next field.
  std::memset(d.title, 'T', sizeof(d.title));  // no terminator
  std::snprintf(d.description, sizeof(d.description), "about");
  d.steamIdOwner = 0x0110000180000002ull;
  d.timeCreated = 0x80000001u;
  d.votesUp = 0xFFFFFFF0u;
  d.score = 0.5f;
  std::snprintf(d.tags, sizeof(d.tags), "a,b");
  std::snprintf(d.url, sizeof(d.url), "https://example.org/item");
  return d;
}

TEST_F(SteamTest, TagsPassTheArraysStringsInOrder) {
  Start();
  const RValue update = UgcInt64(11);
  // The number 2 between the strings is skipped rather than turned into text, and the rest keep
  // their order.
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_tags",
                            {update, UgcArray({RValue("one"), RValue(2), RValue("three")})})),
            1);
  EXPECT_EQ(state->lastTags, (std::vector<std::string>{"one", "three"}));
  // An empty array, an array without strings and a value that is no array are all refused with 0.
  // The client sees none of them, so the count below stays at 1.
  for (const RValue& none : {UgcArray({}), UgcArray({RValue(1), RValue(2)}), RValue("text")})
    EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_tags", {update, none})), 0);
  EXPECT_EQ(state->Count("SetItemTags:"), 1);
}

TEST_F(SteamTest, ContentFoldersAndPreviewsComeFromTheSaveAreaFirst) {
  Start();
  // Both places have a folder of this name, so the logged path shows that the save area wins.
  std::filesystem::create_directories(root / "save" / "mod");
  std::filesystem::create_directories(root / "bundle" / "mod");
  const RValue update = UgcInt64(11);
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_content", {update, RValue("mod")})), 1);
  const std::string saved = (root / "save" / "mod").string();
  EXPECT_TRUE(debug.Has("Found content directory: " + saved + "\n")) << debug.text;
  EXPECT_TRUE(debug.Has("SetItemContent result=1\n"));
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_content", {update, RValue("none")})), 0);
  EXPECT_TRUE(debug.Has("ERROR:failed to find content directory none\n"));
  // The preview exists in the bundle alone, which is searched second; a name found in neither
  // place answers 0.
  WriteFile(root / "bundle" / "p.png", "x");
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_preview", {update, RValue("p.png")})), 1);
  EXPECT_EQ(state->calls.back(), "SetItemPreview:" + (root / "bundle" / "p.png").string());
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_set_item_preview", {update, RValue("q.png")})), 0);
  EXPECT_TRUE(debug.Has("ERROR:failed to find preview file q.png\n"));
}

TEST_F(SteamTest, UpdateProgressFillsTheMapWithItsStatusName) {
  Start();
  const RValue update = UgcInt64(11);
  // The map -1 does not exist, but the update is still looked up and answered with 1, so a script
  // can call this without wanting the details.
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_update_progress", {update, RValue(-1)})), 1);
  const int32_t map = DsMap_Create();
  DsMap_AddReal(map, "old", 1);
  // Status 9 has no name and gives the text "unknown", while the code itself is passed on
  // unchanged. Status 4 further down gives "UploadingPreviewFile".
  state->updateStatus = 9;
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_update_progress", {update, RValue(map)})), 1);
  SteamEvent m = MapValues(map);
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m["status_code"].number, 9);
  EXPECT_EQ(m["status_string"].text, "unknown");
  // The byte count is larger than 32 bits can hold, so it must not be narrowed on its way to the
  // map.
  EXPECT_EQ(m["bytes_processed"].number, 5000000000.0);
  state->updateStatus = 4;
  CallBuiltin("steam_ugc_get_item_update_progress", {update, RValue(map)});
  EXPECT_EQ(MapValues(map)["status_string"].text, "UploadingPreviewFile");
  DsMap_DestroyIndex(map);
}

TEST_F(SteamTest, CreatedAndSubmittedItemsPostTheirEventsEvenAfterIoFailures) {
  Start();
  // The failure hits the next call, which is the create. Its event is still posted, with result 0,
  // so the script learns that its request has ended; the submit after it answers 1.
  state->ioFailNext = true;
  const double create = Num(CallBuiltin("steam_ugc_create_item", {RValue(480), RValue(0)}));
  const double submit =
      Num(CallBuiltin("steam_ugc_submit_item_update", {UgcInt64(12), RValue("first")}));
  EXPECT_EQ(submit, create + 1);
  // Starting an update returns its handle directly as a 64-bit value. It posts no event, which is
  // why two events are expected below and not three.
  const RValue update = CallBuiltin("steam_ugc_start_item_update", {RValue(480), UgcInt64(41)});
  EXPECT_EQ(update.Kind(), uint32_t(KIND_INT64));
  EXPECT_EQ(update.v64, 42);
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_type"].text, "ugc_create_item");
  EXPECT_EQ(events[0]["id"].number, create);
  EXPECT_EQ(events[0]["result"].number, 0);
  EXPECT_EQ(events[0]["legal_agreement_required"].number, 1);
  EXPECT_EQ(uint64_t(events[0]["published_file_id"].i64), 0x8000000000000001ull);
  EXPECT_EQ(events[1]["event_type"].text, "ugc_update_item");
  EXPECT_EQ(events[1]["result"].number, 1);
  // A call Steam did not start never answers.
  state->zeroCalls = true;
  CallBuiltin("steam_ugc_create_item", {RValue(480), RValue(0)});
  // The frame runs so that a result wrongly left waiting would have the chance to show up.
  Frame();
  EXPECT_TRUE(TakeSteamEvents().empty());
}

TEST_F(SteamTest, QueriesFillInThisGameAndThePlayer) {
  // The account id is the lower half of the Steam id: 0x800000FF, or 2147483903. It has its top
  // bit set, so a signed conversion would show as a negative number in the request.
  state->steamId = 0x01100001800000FFull;
  Start();
  // The script gives list, match, sort and page. The player's account, the creator app 0 and this
  // game's app id 480 are filled in, and the page moves to the end.
  const RValue user =
      CallBuiltin("steam_ugc_create_query_user", {RValue(0), RValue(1), RValue(2), RValue(3)});
  EXPECT_EQ(user.Kind(), uint32_t(KIND_INT64));
  EXPECT_EQ(state->calls.back(), "CreateQueryUserUGCRequest:2147483903:0:1:2:0:480:3");
  CallBuiltin("steam_ugc_create_query_all", {RValue(11), RValue(0), RValue(1)});
  EXPECT_EQ(state->calls.back(), "CreateQueryAllUGCRequest:11:0:0:480:1");
  // In the extended form the script names both apps itself. The page is its third argument but the
  // client's last, so 1, 2, 3, 4, 5 arrive as 1:2:4:5:3.
  CallBuiltin("steam_ugc_create_query_all_ex",
              {RValue(1), RValue(2), RValue(3), RValue(4), RValue(5)});
  EXPECT_EQ(state->calls.back(), "CreateQueryAllUGCRequest:1:2:4:5:3");
  // Here the page is the fourth argument and the account the fifth, followed by the two apps, so
  // the client receives 5:1:2:3:6:7:4. Distinct numbers make a swapped pair visible.
  CallBuiltin("steam_ugc_create_query_user_ex",
              {RValue(1), RValue(2), RValue(3), RValue(4), RValue(5), RValue(6), RValue(7)});
  EXPECT_EQ(state->calls.back(), "CreateQueryUserUGCRequest:5:1:2:3:6:7:4");
  // Each option is passed on with its own conversion: the switches become 0 or 1, so a match-any
  // value of 2 arrives as 1, while counts such as 7 and 30 stay as they are.
  const struct {
    const char* builtin;
    RValue value;
    const char* call;
  } options[] = {
      {"steam_ugc_query_add_required_tag", RValue("r"), "AddRequiredTag:r"},
      {"steam_ugc_query_add_excluded_tag", RValue("e"), "AddExcludedTag:e"},
      {"steam_ugc_query_set_cloud_filename_filter", RValue("f"), "SetCloudFileNameFilter:f"},
      {"steam_ugc_query_set_match_any_tag", RValue(2), "SetMatchAnyTag:1"},
      {"steam_ugc_query_set_search_text", RValue("s"), "SetSearchText:s"},
      {"steam_ugc_query_set_ranked_by_trend_days", RValue(7), "SetRankedByTrendDays:7"},
      {"steam_ugc_query_set_return_long_description", RValue(0), "SetReturnLongDescription:0"},
      {"steam_ugc_query_set_return_total_only", RValue(1), "SetReturnTotalOnly:1"},
      {"steam_ugc_query_set_allow_cached_response", RValue(30), "SetAllowCachedResponse:30"},
  };
  for (const auto& o : options) {
    EXPECT_EQ(Num(CallBuiltin(o.builtin, {user, o.value})), 1) << o.builtin;
    EXPECT_EQ(state->calls.back(), o.call);
  }
}

TEST_F(SteamTest, AQueryWithoutResultsHasNoListAndIsReleased) {
  Start();
  // The handle has bits at both ends, so rounding it to a double would lose the final 2 and
  // release the wrong query.
  const RValue query = UgcInt64(0x7000000000000002ull);
  const double id = Num(CallBuiltin("steam_ugc_send_query", {query}));
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  SteamEvent& e = events[0];
  EXPECT_EQ(e["event_type"].text, "ugc_query");
  EXPECT_EQ(e["id"].number, id);
  EXPECT_EQ(e["result"].number, 1);
  EXPECT_EQ(e["num_results"].number, 0);
  EXPECT_EQ(e["total_matching"].number, 4000000000.0);
  EXPECT_EQ(uint64_t(e["ugc_query_handle"].i64), 0x7000000000000002ull);
  EXPECT_EQ(e["cached_data"].number, 1);
  // The key is left out altogether when there are no results, so a script has to test for it
  // before it reads the list.
  EXPECT_EQ(e.count("results_list"), 0u);
  EXPECT_EQ(state->Count("ReleaseQueryUGCRequest:8070450532247928834"), 1);

  // The query fails although an item is ready. The result code decides, not the number of items,
  // so there is no list here either.
  state->queryResult = 16;
  state->queryItems = {UgcDetails()};
  CallBuiltin("steam_ugc_send_query", {query});
  Frame();
  events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["result"].number, 16);
  EXPECT_EQ(events[0].count("results_list"), 0u);
  // One release for each query sent: the handle is given back after a failure just as after a
  // success.
  EXPECT_EQ(state->Count("ReleaseQueryUGCRequest:"), 2);
}

TEST_F(SteamTest, QueryResultsAreItemMapsWithTheirKindsAndTexts) {
  Start();
  SteamUGCDetails_t second = UgcDetails();
  second.publishedFileId = 2;
  state->queryItems = {UgcDetails(), second};
  CallBuiltin("steam_ugc_send_query", {UgcInt64(5)});
  Frame();
  std::vector<SteamEvent> items;
  // The event holds the number of a list, and the list holds the numbers of the item maps. They
  // are followed inside the callback, while the event's map is at hand, because the returned
  // events are copies of the values and not of the nested structures.
  std::vector<SteamEvent> events = TakeSteamEvents([&](int32_t map) {
    CDS_List* list = DsList_Get(int32_t(MapValues(map)["results_list"].number));
    for (int32_t i = 0; list && i < list->Size(); ++i)
      items.push_back(MapValues(int32_t(kvtest::Num(*list->GetAt(i)))));
  });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].count("results_list"), 1u);
  ASSERT_EQ(items.size(), 2u);
  SteamEvent& item = items[0];
  EXPECT_EQ(item.size(), 27u);
  EXPECT_EQ(item["published_file_id"].kind, uint32_t(KIND_INT64));
  EXPECT_EQ(uint64_t(item["published_file_id"].i64), 0x8000000000000009ull);
  // The text stops at the end of the field, 129 characters, although no terminator follows.
  EXPECT_EQ(item["title"].text, std::string(129, 'T'));
  EXPECT_EQ(item["description"].text, "about");
  // The owner's account id is the lower half of the Steam id, 0x80000002, and is given as a signed
  // number: 2147483650 - 4294967296 = -2147483646. The votes, times and app ids that follow stay
  // unsigned.
  EXPECT_EQ(item["account_id_owner"].number, -2147483646.0);
  EXPECT_EQ(item["votes_up"].number, 4294967280.0);
  EXPECT_EQ(item["time_created"].number, 2147483649.0);
  EXPECT_EQ(item["creator_app_id"].number, 3000000000.0);
  EXPECT_EQ(item["score"].number, 0.5);
  EXPECT_EQ(item["steam_id_owner"].kind, uint32_t(KIND_INT64));
  EXPECT_EQ(item["tags"].text, "a,b");
  EXPECT_EQ(item["url"].text, "https://example.org/item");
  EXPECT_EQ(items[1]["published_file_id"].i64, 2);
}

TEST_F(SteamTest, ItemDetailsCarryTheItemKeysOnlyOnSuccess) {
  Start();
  state->itemDetails = UgcDetails();
  // With a result other than 1 the event has 4 keys and leaves out the item's fields, even though
  // the answer carries them. The same item with result 1 gives 30 keys.
  state->itemDetails.result = 9;
  CallBuiltin("steam_ugc_request_item_details", {UgcInt64(9), RValue(60)});
  EXPECT_EQ(state->calls.back(), "RequestUGCDetails:9:60");
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].size(), 4u);
  EXPECT_EQ(events[0]["event_type"].text, "ugc_item_details");
  EXPECT_EQ(events[0]["result"].number, 9);
  state->itemDetails.result = 1;
  CallBuiltin("steam_ugc_request_item_details", {UgcInt64(9), RValue(60)});
  Frame();
  events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].size(), 30u);
  EXPECT_EQ(events[0]["result"].number, 1);
  EXPECT_EQ(events[0]["title"].text, std::string(129, 'T'));
}

TEST_F(SteamTest, ItemCallbacksOfAnotherGamePostNothing) {
  Start();
  // The app id is 481 while this game is 480, so the callbacks must leave neither an event nor a
  // log line. The two kinds differ in layout: subscriptions put the file id first, installations
  // the app id.
  state->Queue(1321, RemoteStoragePublishedFileSubscribed_t{5, 481});
  state->Queue(1322, RemoteStoragePublishedFileUnsubscribed_t{5, 481});
  state->Queue(3405, ItemInstalled_t{481, 5});
  Frame();
  EXPECT_TRUE(TakeSteamEvents().empty());
  EXPECT_FALSE(debug.Has("Steam UGC"));
  // The folder has to be known to the client before the callback arrives, because handling the
  // installation looks it up to allow reading there.
  state->installFolders[0x1234567890ull] = "/srv/workshop/0x1234567890";
  state->Queue(1321, RemoteStoragePublishedFileSubscribed_t{0x8000000000000005ull, 480});
  state->Queue(3405, ItemInstalled_t{480, 0x1234567890ull});
  Frame();
  // The two log lines write the id differently: the subscription in unsigned decimal, the
  // installation in hexadecimal, so 0x1234567890 appears as 1234567890.
  EXPECT_TRUE(debug.Has("Steam UGC - an item was subscribed (9223372036854775813)\n"));
  EXPECT_TRUE(debug.Has("SteamUGC - an item was installed (1234567890)\n"));
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileReadWhitelist, "/srv/workshop/0x1234567890/a"));
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_type"].text, "ugc_item_subscribed");
  EXPECT_EQ(uint64_t(events[0]["published_file_id"].i64), 0x8000000000000005ull);
  // No call by the script started this, so there is no request id to report.
  EXPECT_EQ(events[0].count("id"), 0u);
  EXPECT_EQ(events[1]["event_type"].text, "ugc_item_installed");
}

TEST_F(SteamTest, StartUpWhitelistsSubscribedItemsLegacyOnesByTheirFilesDirectory) {
  // The subscriptions are set before Start because start-up itself goes through them and allows
  // reading from their folders.
  state->subscribed = {5, 6, 7};
  // This state marks item 5 as a legacy item, whose install path names a file. The file's
  // directory, /srv/ws/5, is what gets whitelisted.
  state->itemStates[5] = 2 | 4;
  state->installFolders[5] = "/srv/ws/5/item.bin";
  // The folder of item 6 lies inside the one already allowed for item 5, so it is not added again.
  // Item 7 has no install folder and adds nothing.
  state->installFolders[6] = "/srv/ws/5/inner";
  Start();
  EXPECT_TRUE(debug.Has("Logged in steam user id 76561197960287930\n"));
  EXPECT_TRUE(debug.Has("Found 3 subscribed items\n"));
  EXPECT_TRUE(debug.Has("Adding Workshop Item to whitelist: /srv/ws/5\n"));
  EXPECT_FALSE(debug.Has("/srv/ws/5/inner"));
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileReadWhitelist, "/srv/ws/5/other"));
  EXPECT_FALSE(FileWhitelist_ContainsPrefix(&FileReadWhitelist, "/srv/ws/6"));
}

TEST(SteamUgcWhitelist, OnlyAbsoluteFoldersBelowTheRootWithoutParentSteps) {
  // The rows build on each other and must stay in this order: /a/b is added first, so /a/b/c is
  // already covered and answers false. A legacy path loses its file name, which leaves the bare
  // root for /item.bin and /c/d for /c/d/f.bin. Two dots within a name, as in /a..b, are no parent
  // step, and a backslash counts as a separator.
  const struct {
    const char* folder;
    bool legacy;
    bool added;
  } cases[] = {
      {"", false, false},          {"rel/x", false, false},   {"/", false, false},
      {"//", false, false},        {"/a/../b", false, false}, {"/a/..", false, false},
      {"/item.bin", true, false},  {"/a/b", false, true},     {"/a/b/c", false, false},
      {"/c/d/f.bin", true, true},  {"/a..b/c", false, true},  {"/\\", false, false},
      {"/x\\..\\y", false, false}, {"\\x", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Steam_UGC_WhitelistPath(c.folder, c.legacy), c.added) << c.folder;
  // This is a plain TEST without a fixture to tidy up after it, so the reset is called by hand.
  SaveArea_Reset();
}

TEST_F(SteamTest, SubscribedItemsAndInstallAndDownloadInformation) {
  state->subscribed = {0x8000000000000001ull, 3};
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_num_subscribed_items", {})), 2);
  // A list that does not exist gives 0, not the number of subscriptions, since nothing could be
  // stored.
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_subscribed_items", {RValue(-1)})), 0);
  const int32_t list = DsList_Create();
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_subscribed_items", {RValue(list)})), 2);
  CDS_List* l = DsList_Get(list);
  ASSERT_EQ(l->Size(), 2);
  // The ids are stored as 64-bit values; the first one has its top bit set and would lose its
  // final 1 as a double.
  EXPECT_EQ(l->GetAt(0)->Kind(), uint32_t(KIND_INT64));
  EXPECT_EQ(uint64_t(l->GetAt(0)->v64), 0x8000000000000001ull);
  EXPECT_EQ(l->GetAt(1)->v64, 3);

  state->installFolders[3] = "/srv/items/3";
  // The map is missing, yet the call answers 1 and still allows reading from the folder.
  // Whitelisting therefore does not depend on the script asking for the details.
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_install_info", {UgcInt64(3), RValue(-1)})), 1);
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileReadWhitelist, "/srv/items/3/x"));
  const int32_t map = DsMap_Create();
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_install_info", {UgcInt64(3), RValue(map)})), 1);
  SteamEvent m = MapValues(map);
  EXPECT_EQ(m["folder"].text, "/srv/items/3");
  EXPECT_EQ(m["size_on_disk"].number, 7000000000.0);
  EXPECT_EQ(m["legacy_item"].number, 0);
  // Item 4 is not installed. The map is emptied as well, so the values of item 3 cannot be
  // mistaken for those of item 4.
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_install_info", {UgcInt64(4), RValue(map)})), 0);
  EXPECT_TRUE(MapValues(map).empty());

  state->downloads[3] = {10, 20};
  // The state is a set of bits: 8 shows as needs_update and 32 as is_download_pending, while
  // is_downloading stays 0 because its bit is not set.
  state->itemStates[3] = 8 | 32;
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_update_info", {UgcInt64(3), RValue(map)})), 1);
  m = MapValues(map);
  EXPECT_EQ(m.size(), 7u);
  EXPECT_EQ(m["needs_update"].number, 1);
  EXPECT_EQ(m["is_downloading"].number, 0);
  EXPECT_EQ(m["bytes_total"].number, 20);
  EXPECT_EQ(m["is_download_pending"].number, 1);
  EXPECT_EQ(Num(CallBuiltin("steam_ugc_get_item_update_info", {UgcInt64(4), RValue(map)})), 0);
  EXPECT_TRUE(MapValues(map).empty());
}

TEST_F(SteamTest, SubscribingAndUnsubscribingPostTheirResults) {
  Start();
  const double sub = Num(CallBuiltin("steam_ugc_subscribe_item", {UgcInt64(8)}));
  const double unsub = Num(CallBuiltin("steam_ugc_unsubscribe_item", {UgcInt64(8)}));
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 2u);
  // The events follow the order of the calls. The two results differ, 1 and 2, so an answer given
  // to the wrong request would be noticed.
  EXPECT_EQ(events[0]["event_type"].text, "ugc_subscribe_item");
  EXPECT_EQ(events[0]["id"].number, sub);
  EXPECT_EQ(events[0]["result"].number, 1);
  EXPECT_EQ(events[0]["published_file_id"].i64, 8);
  EXPECT_EQ(events[1]["event_type"].text, "ugc_unsubscribe_item");
  EXPECT_EQ(events[1]["id"].number, unsub);
  EXPECT_EQ(events[1]["result"].number, 2);
}

TEST_F(SteamTest, DownloadsLandInTheSaveAreaAndRefuseNamesLeavingIt) {
  Start();
  // One name climbs out of the save area and the other is absolute. Both are refused before the
  // client is called, which the unchanged call count proves.
  for (const char* bad : {"../escape", "/tmp/kv_steam_absolute"}) {
    const size_t calls = state->calls.size();
    EXPECT_EQ(Num(CallBuiltin("steam_ugc_download", {UgcInt64(77), RValue(bad)})), -1) << bad;
    EXPECT_TRUE(debug.Has(std::string("steam_ugc_download: invalid destination ") + bad + "\n"));
    EXPECT_EQ(state->calls.size(), calls);
  }
  const double id = Num(CallBuiltin("steam_ugc_download", {UgcInt64(77), RValue("dl/item.dat")}));
  // The client receives the full path inside the save area, followed by the priority 0.
  EXPECT_EQ(state->calls.back(),
            "UGCDownloadToLocation:77:" + (root / "save" / "dl" / "item.dat").string() + ":0");
  Frame();
  std::vector<SteamEvent> events = TakeSteamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"].text, "ugc_download");
  EXPECT_EQ(events[0]["id"].number, id);
  // The event gives back the name as the script wrote it, not the full path, so a script can
  // compare it with what it asked for. The item's own file name comes separately.
  EXPECT_EQ(events[0]["dest_filename"].text, "dl/item.dat");
  EXPECT_EQ(events[0]["original_filename"].text, "original.dat");
  EXPECT_EQ(events[0]["ugc_handle"].i64, 77);
}

}  // namespace

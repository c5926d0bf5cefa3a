// Rooms: the ROOM chunk, the room order, the room table's additions and copies, and
// building a play copy with its placed instances.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "asset_fixture.h"
#include "assets/game_image.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::RoomSpec;

// Runs each room test against a game file built in memory. LoadRooms writes the chunks and loads
// them, and the tests then read the result through the global room table with Room_Data(index).
class RoomTest : public kvtest::AssetTest {
 protected:
  // Returns the result of the load instead of asserting it, so the same helper serves rooms that
  // must load and rooms that must be refused. An empty order leaves the header without a room
  // order.
  bool LoadRooms(const std::vector<RoomSpec>& rooms, std::vector<int32_t> order = {},
                 int version = 15, std::vector<gamedata::BackgroundSpec> backgrounds = {}) {
    GameDataWriter w;
    gamedata::HeaderSpec header;
    header.version = uint8_t(version);
    header.roomOrder = std::move(order);
    // New instance ids continue from this one: the first AddInstanceEntry after the load gets
    // 100011.
    header.lastInstanceId = 100010;
    w.SetHeader(header);
    // The two depths differ so that list order can be told from file order: o1 at -5 comes before
    // o0 at 5 in a room's active list.
    gamedata::WriteObjects(w, {{.name = "o0", .depth = 5}, {.name = "o1", .depth = -5}});
    if (!backgrounds.empty()) gamedata::WriteBackgrounds(w, backgrounds);
    gamedata::WriteRooms(w, rooms);
    return LoadFile(w);
  }
};

// Writes nearly every field with a value other than its default, so that a field read from the
// wrong place shows up. The absent room in the middle checks that the rooms after it keep their
// indexes.
TEST_F(RoomTest, RecordRoundTrip) {
  ASSERT_TRUE(LoadRooms(
      {{.name = "rm_a",
        .caption = "Caption",
        .width = 320,
        .height = 200,
        .speed = 60,
        .persistent = true,
        .colour = 0x123456,
        .showColour = false,
        .flags = 5,
        .backgrounds = {{.visible = true, .index = 0, .x = 4, .hspeed = 2, .stretch = true}},
        .views = {{.visible = true, .viewWidth = 320, .portX = 8, .object = 1}},
        .tiles = {{.x = 1, .depth = 7}},
        .physics = true,
        .gravityX = 9.8f,
        .gravityY = -3.5f},
       {.present = false},
       {.name = "rm_c"}},
      {0, 2}, 15, {{.name = "bg"}}))
      << Log();
  CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "rm_a");
  EXPECT_EQ(r->caption, "Caption");
  EXPECT_EQ(r->width, 320);
  EXPECT_EQ(r->speed, 60);
  EXPECT_TRUE(r->persistent);
  EXPECT_EQ(r->colour, 0x123456u);
  EXPECT_FALSE(r->showColour);
  // Flags 5 has bits 0 and 2 set and bit 1 clear. clearDisplay is stored inverted, so its set bit
  // makes it false.
  EXPECT_TRUE(r->viewsEnabled);
  EXPECT_FALSE(r->clearWindow);
  EXPECT_FALSE(r->clearDisplay);  // bit 2 set
  EXPECT_TRUE(r->backgrounds[0]->visible);
  EXPECT_FLOAT_EQ(r->backgrounds[0]->x, 4);
  EXPECT_FLOAT_EQ(r->backgrounds[0]->hspeed, 2);
  EXPECT_FLOAT_EQ(r->backgrounds[0]->xscale, 1.0f);  // stretched over a 0-wide background
  // One background was given, yet the next slot exists and is hidden, so slots can be read without
  // a null check.
  EXPECT_FALSE(r->backgrounds[1]->visible);
  EXPECT_FLOAT_EQ(r->views[0]->viewWidth, 320);
  EXPECT_EQ(r->views[0]->portX, 8);
  EXPECT_EQ(r->views[0]->object, 1);
  // One view was given too. The slot after it is still there, with a border of 32.
  EXPECT_EQ(r->views[1]->hborder, 32);
  EXPECT_TRUE(r->physics);
  // Gravity is kept as an integer cut toward zero: 9.8 becomes 9 and -3.5 becomes -3, where
  // rounding down would give -4.
  EXPECT_EQ(r->gravityX, 9);
  EXPECT_EQ(r->gravityY, -3);
  EXPECT_EQ(r->tileEntries.size(), 1u);
  EXPECT_TRUE(r->instanceEntries.empty());
  EXPECT_EQ(LoadU32(r->record + 48), 0u);  // the empty instance list is forgotten
  // An absent room keeps its place in the table. Index 1 does not exist, rm_c stays at 2, and the
  // count of existing rooms is 2 although the table has three places.
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_TRUE(Room_Exists(2));
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(-1), "<undefined>");
  EXPECT_EQ(Room_FindByName("rm_c"), 2);
  EXPECT_EQ(Room_CountExisting(), 2);
}

// The spec asks for physics, but under header version 5 the loaded room has none.
TEST_F(RoomTest, OlderFilesHaveNoPhysics) {
  ASSERT_TRUE(LoadRooms({{.name = "r", .physics = true}}, {}, 5)) << Log();
  EXPECT_FALSE(Room_Data(0)->physics);
}

// Each refused case damages a single value, and the message has to lead to it: the room's name,
// then the instance or tile id where there is one, then the field. Messages are matched as
// substrings, so some cases leave out the ending.
TEST_F(RoomTest, ANumberThatIsNotFiniteIsRefusedWithTheRoomAndTheField) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    RoomSpec room;
    const char* message;  // "" when the room loads
  };
  const gamedata::RoomInstanceSpec placed{.x = 10, .y = 20, .id = 100005};
  // Starts from an entry that loads and applies one change to it, so a refusal can come from that
  // field alone.
  auto instance = [&](auto change) {
    RoomSpec r{.name = "rm_damaged", .instances = {placed}};
    change(r.instances[0]);
    return r;
  };
  const Case cases[] = {
      {instance([&](auto& i) { i.xscale = nan; }),
       "room rm_damaged: instance 100005: x scale is nan, not a finite number"},
      {instance([&](auto& i) { i.yscale = -inf; }),
       "room rm_damaged: instance 100005: y scale is -inf, not a finite number"},
      {instance([&](auto& i) { i.imageSpeed = inf; }),
       "room rm_damaged: instance 100005: image speed is inf"},
      {instance([&](auto& i) { i.angle = nan; }),
       "room rm_damaged: instance 100005: image angle is nan"},
      {instance([&](auto& i) { i.xscale = 3e38f; }), ""},  // far out but a number
      {RoomSpec{.name = "rm_damaged", .tiles = {{.id = 10000007, .xscale = nan}}},
       "room rm_damaged: tile 10000007: x scale is nan"},
      {RoomSpec{.name = "rm_damaged", .physics = true, .gravityY = nan},
       "room rm_damaged: gravity y is nan, not a finite number"},
      {RoomSpec{.name = "rm_damaged", .physics = true, .physicsScale = inf},
       "room rm_damaged: physics world scale is inf"},
      {RoomSpec{.name = "rm_damaged", .physics = true, .physicsScale = 0},
       "room rm_damaged: physics world scale 0 is not above 0"},
      // Without a world the physics fields are not read as numbers.
      {RoomSpec{.name = "rm_damaged", .physics = false, .gravityX = nan, .physicsScale = 0}, ""},
      // Gravity beyond the integer range is truncated to its end.
      {RoomSpec{.name = "rm_damaged", .physics = true, .gravityX = -1e20f}, ""},
  };
  for (const Case& c : cases) {
    // Text left by the previous case is dropped, since it could otherwise satisfy the search for
    // this case's message.
    output_.text.clear();
    const bool loaded = LoadRooms({c.room});
    // For a room that must load there is no message to look for, so the refusal checks are
    // skipped.
    if (!*c.message) {
      EXPECT_TRUE(loaded) << Log();
      continue;
    }
    EXPECT_FALSE(loaded) << c.message;
    EXPECT_NE(Faults().find(c.message), std::string::npos) << c.message << "\n" << Log();
  }
  // The table above checks that such a room loads; this load looks at the stored value. -1e20 is
  // far below what 32 bits hold, and converting it directly would be undefined in C++, so the
  // result has to be the lowest integer.
  ASSERT_TRUE(LoadRooms({{.name = "r", .physics = true, .gravityX = -1e20f}})) << Log();
  EXPECT_EQ(Room_Data(0)->gravityX, INT32_MIN);
}

// An instance entry refused part way through a room (its offset past the file, a number
// that is none) names what refused it; the entries before it stay read, each with its two
// creation-code slots, and none after it is.
TEST_F(RoomTest, AnInstanceRefusedPartWayKeepsTheEntriesBeforeIt) {
  // pastTheEnd selects the patching of the built file further down. angle goes into the second
  // entry and is a plain 0 when the offset is the damaged part.
  struct Case {
    const char* what;
    bool pastTheEnd;
    float angle;
    const char* message;
  };
  // 4294967040 is 0xFFFFFF00, the offset patched in below, printed as an unsigned number.
  const Case cases[] = {
      {"an offset past the file", true, 0, "the room instance at 4294967040 runs past the end"},
      {"a number that is none", false, std::numeric_limits<float>::quiet_NaN(),
       "room rm_damaged: instance 100006: image angle is nan, not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output_.text.clear();
    // Creation codes are counted across loads. Without this reset the second case would add to the
    // slots of the first, and the count of 2 below would fail.
    Code_FreeCreationCodes();
    // The file is put together here and not by LoadRooms, because its bytes have to be patched
    // between Build and Load.
    GameDataWriter w;
    gamedata::HeaderSpec header;
    header.lastInstanceId = 100010;
    w.SetHeader(header);
    gamedata::WriteObjects(w, {{.name = "o0"}});
    gamedata::WriteRooms(w, {{.name = "rm_damaged",
                              .instances = {{.id = 100005, .creationCode = 3},
                                            {.id = 100006, .angle = c.angle},
                                            {.id = 100007}}}});
    file_ = w.Build();
    if (c.pastTheEnd) {
      // The second entry is found by its id, then its place in the room's list.
      size_t idAt = 0;
      while (idAt + 4 <= file_.size() && LoadI32(file_.data() + idAt) != 100006) idAt += 4;
      ASSERT_LT(idAt + 4, file_.size());
      // The id is the fourth 4-byte field of an entry, so the entry starts 12 bytes before it.
      const uint32_t entry = uint32_t(idAt) - 12;
      bool patched = false;
      // The offset is searched for as a plain word. The scan ends with the first match, so a
      // single word of the file changes.
      for (size_t at = 0; at + 4 <= file_.size() && !patched; at += 4)
        if (LoadU32(file_.data() + at) == entry) {
          StoreU32(file_.data() + at, 0xFFFFFF00u);
          patched = true;
        }
      ASSERT_TRUE(patched);
    }
    EXPECT_FALSE(Load(file_));
    EXPECT_NE(Faults().find(c.message), std::string::npos) << Log();
    // The load failed, but the room is still in the table and can be examined.
    const CRoom* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->instanceEntries.size(), 1u);
    EXPECT_EQ(LoadI32(r->instanceEntries[0] + 12), 100005);
    // Two slots for the one entry that was kept. Had the refused entry taken its slots before its
    // check, the count would be higher.
    EXPECT_EQ(Code_GetCreationCodeCount(), 2);
    // After loading, the fields at 16 and 44 hold slot numbers. The first entry was given creation
    // code 3, so its slot at 16 resolves to code; it was given no pre-creation code, so the slot
    // at 44 resolves to null.
    EXPECT_NE(Code_GetCreationCode(LoadI32(r->instanceEntries[0] + 16)), nullptr);
    EXPECT_EQ(Code_GetCreationCode(LoadI32(r->instanceEntries[0] + 44)), nullptr);
  }
}

// A damaged list whose first entry lies over the list itself: writing that entry's slot
// numbers must not change which entries come after it.
TEST_F(RoomTest, AnEntryLyingOverItsListLeavesTheLaterOffsetsAsTheyWere) {
  GameDataWriter w;
  gamedata::HeaderSpec header;
  header.lastInstanceId = 100010;
  w.SetHeader(header);
  gamedata::WriteObjects(w, {{.name = "o0"}});
  gamedata::WriteRooms(w, {{.name = "rm_overlap",
                            .instances = {{.id = 100005}, {.id = 100006}, {.id = 100007}}}});
  file_ = w.Build();
  // The list is found as the count 3 followed by the offsets of the three entries.
  auto entryOf = [&](int32_t id) {
    for (size_t at = 12; at + 4 <= file_.size(); at += 4)
      if (LoadI32(file_.data() + at) == id) return uint32_t(at - 12);
    return 0u;
  };
  const uint32_t offsets[3] = {entryOf(100005), entryOf(100006), entryOf(100007)};
  size_t listAt = 0;
  // Looking for the count and all three offsets in a row keeps a stray 3 elsewhere in the file
  // from being taken for the list.
  for (size_t at = 0; at + 16 <= file_.size() && !listAt; at += 4)
    if (LoadU32(file_.data() + at) == 3 && LoadU32(file_.data() + at + 4) == offsets[0] &&
        LoadU32(file_.data() + at + 8) == offsets[1] &&
        LoadU32(file_.data() + at + 12) == offsets[2])
      listAt = at;
  ASSERT_NE(listAt, 0u);
  // The first entry's creation-code field is the third entry's offset.
  StoreU32(file_.data() + listAt + 4, uint32_t(listAt + 12 - 16));
  ASSERT_TRUE(Load(file_)) << Log();
  const CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->instanceEntries.size(), 3u);
  // The ids show that the second and third entries were still found through their original
  // offsets.
  EXPECT_EQ(LoadI32(r->instanceEntries[1] + 12), 100006);
  EXPECT_EQ(LoadI32(r->instanceEntries[2] + 12), 100007);
}
TEST_F(RoomTest, MoreBackgroundsOrViewsThanSlotsFailTheLoad) {
  EXPECT_FALSE(
      LoadRooms({{.name = "r", .backgrounds = std::vector<gamedata::RoomBackgroundSpec>(9)}}));
  EXPECT_NE(Faults().find("more than its 8 slots"), std::string::npos) << Log();
  output_.text.clear();
  EXPECT_FALSE(LoadRooms({{.name = "r", .views = std::vector<gamedata::RoomViewSpec>(9)}}));
  EXPECT_NE(Faults().find("9 views"), std::string::npos) << Log();
  // Eight views fill the slots exactly and load, so the limit itself is allowed.
  EXPECT_TRUE(LoadRooms({{.name = "r", .views = std::vector<gamedata::RoomViewSpec>(8)}})) << Log();
}

// The order lists four of the five rooms. Room 2 exists but is not in it, so it has no neighbours.
TEST_F(RoomTest, RoomOrderNavigation) {
  ASSERT_TRUE(LoadRooms(std::vector<RoomSpec>(5, RoomSpec{.name = "r"}), {3, 1, 4, 0})) << Log();
  EXPECT_EQ(Room_First(), 3);
  EXPECT_EQ(Room_Last(), 0);
  // The ends of the order give -1 on their outer side: nothing comes before 3 and nothing after 0.
  // A room outside the order and an invalid index give -1 both ways.
  struct Case {
    int room, next, previous;
  } cases[] = {{3, 1, -1}, {1, 4, 3}, {4, 0, 1}, {0, -1, 4}, {2, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
  }
  // A new room goes to the end of the table, takes its index into its name, and is not put into
  // the room order, so nothing follows it.
  const int added = Room_Add();
  EXPECT_EQ(added, 5);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  EXPECT_EQ(Room_Next(5), -1);
  EXPECT_EQ(Room_Data(5)->speed, 30);
}

// Of the four placed instances two are created. 100002 has no object, and 100004 is reported as
// carried over, so creating it again would double it.
TEST_F(RoomTest, PlayCopyCreatesThePlacedInstances) {
  ASSERT_TRUE(LoadRooms(
      {{.name = "r",
        .instances = {{.x = 10, .y = 20, .object = 0, .id = 100001},
                      {.object = -1, .id = 100002},
                      {.x = 5, .object = 1, .id = 100003, .xscale = 2, .colour = 0x80FFFFFF},
                      {.object = 1, .id = 100004}},
        .tiles = {{.x = 3, .depth = 1, .colour = 0x40102030}}}},
      {0}))
      << Log();
  // Static, so that the lambda below can read it without a capture.
  static int carried = 100004;
  // The hook has to be in place before Assign, which asks it about the placed ids, and is removed
  // right afterwards so that later tests do not see it.
  g_RoomHooks.IsCarriedOver = [](int32_t id) { return id == carried; };
  CRoom copy;
  copy.Assign(Room_Data(0), false, true);
  g_RoomHooks.IsCarriedOver = nullptr;
  // The new ids are listed in file order, while the active list checked next is ordered by depth.
  EXPECT_EQ(copy.newInstanceIds, (std::vector<int32_t>{100001, 100003}));
  ASSERT_EQ(copy.active.count, 2);
  // Depth order: object 1 (-5) first.
  CInstance* first = copy.active.first;
  EXPECT_EQ(first->id, 100003);
  EXPECT_FLOAT_EQ(first->image_xscale, 2);
  // An entry's colour carries alpha in its top byte and the blend colour in the lower 24 bits:
  // 0x80FFFFFF splits into alpha 128 of 255 and blend 0xFFFFFF.
  EXPECT_EQ(first->image_blend, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(first->image_alpha, 128.0f / 255.0f);
  // A scale of 2 and a partial alpha rule out simple drawing. The other instance keeps its
  // defaults and has the flag.
  EXPECT_FALSE(first->instanceFlags & kInstanceSimpleDraw);
  EXPECT_EQ(first->roomNext->id, 100001);
  EXPECT_FLOAT_EQ(first->roomNext->x, 10);
  EXPECT_TRUE(first->roomNext->instanceFlags & kInstanceSimpleDraw);
  // One, not two: the carried-over instance also belongs to object 1 but was not created here.
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 1);
  ASSERT_EQ(copy.tiles.size(), 1u);
  // Tile colours split the same way: 0x40102030 gives alpha 64 of 255 and blend 0x102030.
  EXPECT_EQ(copy.tiles[0].blend, 0x102030u);
  EXPECT_FLOAT_EQ(copy.tiles[0].alpha, 64.0f / 255.0f);
  // The template holds no instances.
  EXPECT_EQ(Room_Data(0)->active.count, 0);
}

TEST_F(RoomTest, InstanceEntriesAndDuplicates) {
  ASSERT_TRUE(LoadRooms({{.name = "r", .instances = {{.object = 0, .id = 100001}}}}, {0})) << Log();
  // The position is cut to integers, so 1.7 is stored as 1, which the duplicate's entry shows
  // further down.
  EXPECT_EQ(Room_Data(0)->AddInstanceEntry(1.7f, 2.2f, 1), 100011);
  EXPECT_EQ(Room_Data(0)->instanceEntries.size(), 2u);
  // An added instance runs no code: neither creation nor pre-creation slot names one.
  EXPECT_EQ(LoadI32(Room_Data(0)->instanceEntries[1] + 16), -1);
  EXPECT_EQ(LoadI32(Room_Data(0)->instanceEntries[1] + 44), -1);
  const int d = Room_Duplicate(0);
  EXPECT_EQ(d, 1);
  EXPECT_STREQ(Room_GetName(1), "__newroom1");
  CRoom* dup = Room_Data(1);
  EXPECT_TRUE(dup->duplicated);
  ASSERT_EQ(dup->instanceEntries.size(), 2u);
  // The duplicate has its own copy of each entry. Shared pointers would tie its entries to the
  // room they came from.
  EXPECT_NE(dup->instanceEntries[0], Room_Data(0)->instanceEntries[0]);
  EXPECT_EQ(LoadI32(dup->instanceEntries[1]), 1);
  EXPECT_EQ(Room_Duplicate(9), -1);
  // The destination comes first and the source second. A source that does not exist returns false.
  EXPECT_TRUE(Room_Assign(0, 1));
  EXPECT_FALSE(Room_Assign(0, 9));
  // Fetched again, since the assignment may have put another object into the slot. The room takes
  // over the entries but keeps its own name.
  CRoom* assigned = Room_Data(0);
  EXPECT_EQ(assigned->active.count, 0);
  EXPECT_EQ(assigned->instanceEntries.size(), 2u);
  EXPECT_EQ(assigned->name, "r");
  // Replacing the source leaves the copy's entries intact.
  EXPECT_TRUE(Room_Assign(1, 0));
  CRoom play;
  play.Assign(Room_Data(0), false, true);
  // The entry added after loading is created alongside the one from the file.
  EXPECT_EQ(play.newInstanceIds, (std::vector<int32_t>{100001, 100011}));
  play.Clear();
  EXPECT_EQ(play.active.count, 0);
  // A position outside the integers goes in as any script number becomes one.
  struct Position {
    float given;
    int32_t stored;
  };
  // -2.9 is cut to -2, and NaN and infinity become 0. -3e9 does not fit 32 bits and wraps:
  // -3000000000 + 4294967296 = 1294967296.
  const Position positions[] = {{-2.9f, -2},
                                {std::nanf(""), 0},
                                {std::numeric_limits<float>::infinity(), 0},
                                {-3e9f, int32_t(uint32_t(int64_t(-3000000000LL)))}};
  for (const Position& p : positions) {
    Room_Data(0)->AddInstanceEntry(p.given, p.given, 1);
    EXPECT_EQ(LoadI32(Room_Data(0)->instanceEntries.back()), p.stored) << p.given;
    EXPECT_EQ(LoadI32(Room_Data(0)->instanceEntries.back() + 4), p.stored) << p.given;
  }
}

TEST_F(RoomTest, DestroyedInstancesArePurgedAndActivationMoves) {
  CRoom room;
  // The third argument is the depth. With depths 3, 1 and 3 the list becomes b, a, c: lower depth
  // first, and equal depths in the order of creation.
  CInstance* a = room.CreateInstance(0, 0, 3, -1);
  CInstance* b = room.CreateInstance(0, 0, 1, -1);
  CInstance* c = room.CreateInstance(0, 0, 3, -1);
  EXPECT_EQ(room.active.first, b);
  EXPECT_EQ(b->roomNext, a);
  EXPECT_EQ(a->roomNext, c);
  a->instanceFlags |= kInstanceDeactivated;
  // Setting the flag alone moves nothing. The instance changes lists when UpdateActiveLists runs,
  // and the same holds on the way back.
  room.UpdateActiveLists();
  EXPECT_EQ(room.deactivated.first, a);
  EXPECT_TRUE(a->instanceFlags & kInstanceInDeactivatedList);
  EXPECT_EQ(room.active.count, 2);
  a->instanceFlags &= ~kInstanceDeactivated;
  room.UpdateActiveLists();
  EXPECT_EQ(room.active.count, 3);
  EXPECT_EQ(b->roomNext, c);  // back in by depth, after the other instance of depth 3
  c->instanceFlags |= kInstanceDestroyed;
  // The destroyed flag was set directly, so the pending count has to be set by hand to match. The
  // purge brings it back to 0.
  g_PendingDestroyCount = 1;
  room.RemoveDestroyedInstances();
  EXPECT_EQ(room.active.count, 2);
  EXPECT_EQ(g_PendingDestroyCount, 0);
}

TEST_F(RoomTest, TilesSortDeepestFirstKeepingEqualOrder) {
  CRoom room;
  for (float d : {1.0f, 5.0f, 1.0f, 3.0f}) {
    RoomTile t;
    t.depth = d;
    room.AddTile(t);
  }
  // The two tiles of depth 1 can be told apart only by id, so their ids are noted before sorting.
  // Depths 1, 5, 1, 3 become 5, 3, 1, 1.
  const int32_t firstId = room.tiles[0].id, thirdId = room.tiles[2].id;
  room.SortTilesByDepth();
  EXPECT_FLOAT_EQ(room.tiles[0].depth, 5);
  EXPECT_FLOAT_EQ(room.tiles[1].depth, 3);
  EXPECT_EQ(room.tiles[2].id, firstId);
  EXPECT_EQ(room.tiles[3].id, thirdId);
  room.backgrounds[2]->hspeed = 1.5f;
  // One scroll step adds the horizontal speed to the position: 0 + 1.5.
  room.ScrollBackgrounds();
  EXPECT_FLOAT_EQ(room.backgrounds[2]->x, 1.5f);
}

}  // namespace

namespace {

// The function registry is global, so these tests empty it before registering and again on
// teardown.
class ResourceFunctionsTest : public kvtest::AssetTest {
 protected:
  // Returns the registry index, or -1 for an unknown name. The scan runs to the end, so of two
  // equal names the later one counts.
  static int Find(const char* name) {
    int index = -1;
    for (int i = 0; i < Code_Function_GetCount(); ++i)
      if (std::string(Code_Function_GetRecord(i)->name) == name) index = i;
    return index;
  }
  void TearDown() override {
    Code_Function_FreeAll();
    kvtest::AssetTest::TearDown();
  }
};

TEST_F(ResourceFunctionsTest, RegistrationOrderAndNewerRuntimeOnes) {
  Code_Function_FreeAll();
  // The flag is read while functions are registered, so it has to be set before
  // Resource_InitFunctions.
  g_NewerRuntime = false;
  Resource_InitFunctions();
  EXPECT_GE(Find("script_execute"), 0);
  EXPECT_GE(Find("path_add"), 0);
  EXPECT_EQ(Find("room_get_camera"), -1);
  // These comparisons pin the order of the groups: scripts, paths, timelines, objects, rooms,
  // assets, tags. A function's index follows from its place in that order.
  EXPECT_LT(Find("script_exists"), Find("path_exists"));
  EXPECT_LT(Find("path_shift"), Find("timeline_exists"));
  EXPECT_LT(Find("timeline_moment_add"), Find("object_exists"));
  EXPECT_LT(Find("object_event_add"), Find("room_exists"));
  EXPECT_LT(Find("room_instance_clear"), Find("asset_get_index"));
  EXPECT_LT(Find("asset_get_type"), Find("tag_get_asset_ids"));
  // Registering again without emptying the registry would leave the functions of the first run in
  // it.
  Code_Function_FreeAll();
  g_NewerRuntime = true;
  Resource_InitFunctions();
  EXPECT_GE(Find("room_get_camera"), 0);
  EXPECT_GE(Find("room_set_viewport"), 0);
  g_NewerRuntime = false;
}

TEST_F(ResourceFunctionsTest, RoomBuiltins) {
  Code_Function_FreeAll();
  g_NewerRuntime = true;
  Resource_InitFunctions();
  // The camera and viewport functions stay registered once the flag is off again.
  g_NewerRuntime = false;
  Room_Add();
  auto call = [](const char* name, std::vector<RValue> args) {
    // A preset of -99 shows whether a routine wrote its result at all.
    RValue result = -99.0;
    Code_Function_GetRecord(Find(name))
        ->routine(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
  };
  call("room_set_viewport", {0.0, 8.0, 1.0, 5.0, 5.0, 5.0, 5.0});  // view 8: nothing
  // After the room and the view come visibility, x, y, width and height, so the height is 7.
  // room_get_viewport returns these five values as an array, with the height at index 4.
  call("room_set_viewport", {0.0, 2.0, 1.0, 4.0, 5.0, 6.0, 7.0});
  EXPECT_EQ(Room_Data(0)->views[2]->portHeight, 7);
  RValue port = call("room_get_viewport", {0.0, 2.0});
  EXPECT_DOUBLE_EQ(RValue_ArrayElementForWrite(&port, 4)->val, 7);
  // Room 3 does not exist, and the answer is -1.
  EXPECT_DOUBLE_EQ(call("room_get_camera", {3.0, 0.0}).val, -1);
  EXPECT_DOUBLE_EQ(call("room_exists", {0.0}).val, 1);
  EXPECT_DOUBLE_EQ(call("room_set_width", {9.0, 5.0}).val, -99);  // untouched result
  // Here the source room is missing, which is an error and not a silent no-op as with
  // room_set_width.
  EXPECT_THROW(call("room_assign", {0.0, 4.0}), VXKVLException);
}

}  // namespace

// Game save and load: the queue, restoring at the next apply, the refusals and the
// checks that keep a damaged stream from changing anything, and the stored bytes read
// by an independent reader.
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/save_area.h"
#include "instance_fixture.h"
#include "run/command_line.h"
#include "run/function_game.h"
#include "run/game_save.h"
#include "run/game_save_internal.h"
#include "run/instance_map.h"
#include "run/main_loop.h"
#include "run/runner_state.h"
#include "support/test_support.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace {

using kvtest::EventTest;

// The prefix keeps the kind in the text, so the number 1 ("n:1.000000") and the string "1" ("s:1")
// never compare equal. A missing cell gets its own text instead of being read through a null
// pointer.
std::string ValueText(const RValue* v) {
  if (!v) return "<none>";
  if (v->Kind() == KIND_STRING) return std::string("s:") + RValue_GetStringOrEmpty(v);
  if (v->Kind() == KIND_NUMBER) return "n:" + std::to_string(v->val);
  return "k:" + std::to_string(v->Kind());
}

// Keeps a null caption apart from an empty one: null gives <null>, an empty text gives two quotes.
// A load that turned one into the other would therefore show up in a GameState comparison.
std::string Caption(const char* c) {
  return c ? std::string("'") + c + "'" : "<null>";
}

// A room slot by value, so that rooms can be compared after their objects were replaced. Tiles are
// compared by number, not by content; an empty slot is a digest with present set to false.
struct RoomDigest {
  bool present;
  std::string caption;
  int width;
  bool persistent;
  size_t tiles;
  bool operator==(const RoomDigest&) const = default;
};

// Everything a load may change, field by field.
struct GameState {
  int gameId, room, request, transition, stepCounter, cursorSprite, lastInstance, lastTile;
  double score, lives, health;
  bool showScore, flag2, showLives, showHealth, drawEvents;
  std::string captionScore, captionLives, captionHealth;
  std::vector<std::string> globals;
  int flagCount, flag3;
  // Addresses, kept for identity: equal vectors mean that no room object was replaced. They may
  // dangle after a load, so compare them but never follow them.
  std::vector<CRoom*> roomObjects;
  std::vector<RoomDigest> rooms;
  CRoom* current;
  bool operator==(const GameState&) const = default;
};

// Takes a snapshot by value, so it stays valid after the globals it was read from change. A field
// added to GameState must be filled here too, or it keeps its zero value and compares equal
// whatever a load does.
GameState Capture() {
  const RunnerGlobals& g = g_RunnerGlobals;
  GameState s{};
  s.gameId = int(g_GameHeader.gameId);
  s.room = CurrentRoomIndex;
  s.request = RoomChangeRequest;
  s.transition = g.transitionKind;
  s.stepCounter = StepCounter;
  s.cursorSprite = g.cursorSprite;
  s.lastInstance = g_RoomLastInstanceId;
  s.lastTile = g_RoomLastTileId;
  s.score = g.score;
  s.lives = g.lives;
  s.health = g.health;
  s.showScore = g.showScore;
  s.flag2 = g.scoreFlag2;
  s.showLives = g.showLives;
  s.showHealth = g.showHealth;
  s.drawEvents = g.drawEvents;
  s.captionScore = Caption(g.captionScore);
  s.captionLives = Caption(g.captionLives);
  s.captionHealth = Caption(g.captionHealth);
  // Walks the ids from kVariableIdUserBase up to the current global count, so a changed count
  // changes the length of the vector as well as its contents.
  for (int i = 0; i < Code_Variable_GetGlobalCount(); ++i)
    s.globals.push_back(ValueText(GlobalObject->GetValueCellIfExists(kVariableIdUserBase + i)));
  s.flagCount = Variable_GetGlobalReferenceCount();
  // One flag stands for the whole table here: number 3 is the one SetState switches.
  s.flag3 = Variable_IsGlobalReference(kVariableIdUserBase + 3);
  // Null slots are recorded too, so index i in both vectors is still room slot i.
  for (CRoom* r : g_LiveRooms) {
    s.roomObjects.push_back(r);
    s.rooms.push_back(r ? RoomDigest{true, r->caption, r->width, r->persistent, r->tiles.size()}
                        : RoomDigest{false, "", 0, false, 0});
  }
  s.current = g_RunRoom;
  return s;
}

// The same state with the room objects left out (a load makes new ones).
GameState Contents(GameState s) {
  // Use this to compare across a successful load. Tests that expect no change compare Capture()
  // directly, which also proves that the room objects are still the same ones.
  s.roomObjects.clear();
  s.current = nullptr;
  return s;
}

// Fixture with one object, two globals and three room slots. SetState fills the game with values
// derived from a seed, SavedBytes and BufferOf move a save between buffer and string, and
// buffersBefore_ is the base for the leak checks.
class GameSaveTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The single object gets index 0, which the instance tests pass to CreateInstance.
    MakeObjects({{"thing"}});
    GameSave_Reset();
    g_GameSaveHooks = GameSaveHooks{};
    SaveArea_Reset();
    SaveArea_RootHooks = SaveAreaRootHooks{};
    SaveArea_SetSaveDirectory(save_.path().c_str());
    SaveArea_SetBundleDirectory(bundle_.path().c_str());
    Runner_InitGlobals();
    // Two globals: the number and the text that SetState writes at kVariableIdUserBase and the id
    // after it.
    Code_Variable_Init(2, 0);
    Variable_InitGlobalReferences();
    // The global object is swapped for one of the test's own; TearDown puts this pointer back.
    savedGlobal_ = GlobalObject;
    GlobalObject = VXObject_Allocate(8, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // The empty middle slot makes every save carry an absent room between two present ones.
    g_LiveRooms = {new CRoom, nullptr, new CRoom};
    CurrentRoomIndex = 0;
    g_RunRoom = g_LiveRooms[0];
    // Counted last, so that buffers made during the setup are part of the base and not taken for
    // leaks.
    buffersBefore_ = Buffer_CountUsed();
  }
  void TearDown() override {
    GameSave_Reset();
    // Cleared before the rooms are deleted, since it points at one of them.
    g_RunRoom = nullptr;
    // Goes through the vector as it is now: after a load it holds the rooms the load made, not
    // those from SetUp. Deleting the null slot does nothing.
    for (CRoom* r : g_LiveRooms) delete r;
    g_LiveRooms.clear();
    CurrentRoomIndex = -1;
    StepCounter = 0;
    g_NewerRuntime = false;
    g_GameHeader.debugByte = 0;
    g_GameSaveHooks = GameSaveHooks{};
    GlobalObject = savedGlobal_;
    Variable_FreeGlobalReferences();
    Code_Variable_Init(0, 0);
    CmdLine_SetString(&g_RunnerGlobals.captionScore, nullptr);
    CmdLine_SetString(&g_RunnerGlobals.captionLives, nullptr);
    CmdLine_SetString(&g_RunnerGlobals.captionHealth, nullptr);
    SaveArea_Reset();
    EventTest::TearDown();
  }

  // Distinct values for everything a save carries.
  void SetState(int seed) {
    // Every on/off value follows the parity of the seed, so an odd and an even seed differ in all
    // of them. Tests save with one parity and overwrite with the other; two seeds of equal parity
    // would hide a flag that was not restored.
    RunnerGlobals& g = g_RunnerGlobals;
    g_GameHeader.gameId = 1000 + seed;
    // Seed 1 leaves a change to room 2 pending, seed 2 leaves -1.
    RoomChangeRequest = seed % 2 ? 2 : -1;
    g.transitionKind = seed;
    g.score = 10 * seed;
    g.showScore = seed % 2;
    g.scoreFlag2 = !(seed % 2);
    CmdLine_SetString(&g.captionScore, ("Score " + std::to_string(seed)).c_str());
    g.lives = seed + 2;
    g.showLives = !(seed % 2);
    CmdLine_SetString(&g.captionLives, ("Lives " + std::to_string(seed)).c_str());
    g.health = 12.5 * seed;
    g.showHealth = seed % 2;
    CmdLine_SetString(&g.captionHealth, ("Health " + std::to_string(seed)).c_str());
    g.cursorSprite = seed + 7;
    StepCounter = 100 + seed;
    g.drawEvents = seed % 2;
    *GlobalObject->GetValueCell(kVariableIdUserBase) = RValue(double(seed));
    *GlobalObject->GetValueCell(kVariableIdUserBase + 1) =
        RValue(("global " + std::to_string(seed)).c_str());
    // Sets the flag for odd seeds and takes it away for even ones.
    Variable_SetGlobalReference(kVariableIdUserBase + 3, seed % 2);
    g_RoomLastInstanceId = 100000 + seed;
    g_RoomLastTileId = 10000000 + seed;
    // Needs slots 0 and 2 to be filled. That also holds after a load, because rooms come back in
    // their own slots.
    g_LiveRooms[0]->caption = "first " + std::to_string(seed);
    g_LiveRooms[0]->width = 300 + seed;
    g_LiveRooms[2]->persistent = seed % 2;
    g_LiveRooms[2]->caption = "kept " + std::to_string(seed);
    // One to three tiles: seed 1 gives 2, seed 2 gives 3, seed 3 gives 1, so neighbouring seeds
    // always differ.
    g_LiveRooms[2]->tiles.assign(size_t(seed % 3 + 1), RoomTile{});
  }

  // The bytes of a save made now.
  std::string SavedBytes() {
    const int32_t index = Buffer_Create(256, buffer_grow, 1);
    EXPECT_TRUE(GameSave_SaveBuffer(index));
    IBuffer* b = Buffer_Get(index);
    // Takes the bytes up to the cursor, not the whole buffer: a growing buffer can be larger than
    // what was written, and the tail is not part of the save.
    std::string bytes(reinterpret_cast<const char*>(b->data), size_t(b->cursor));
    Buffer_Free(index);
    return bytes;
  }
  // The buffer is exactly as long as the string, so a cut stream really ends at the cut. The
  // caller frees it.
  int32_t BufferOf(const std::string& bytes) {
    const int32_t index = Buffer_Create(int32_t(bytes.size()), buffer_fixed, 1);
    // An empty string skips the copy, as there is no byte to write.
    if (!bytes.empty()) memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
    return index;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  kvtest::TempDir save_, bundle_;
  int32_t buffersBefore_ = 0;
  VXObjectBase* savedGlobal_ = nullptr;
};

// Shows that the save is written at once, while the load reads its file at once but changes the
// game at the next GameSave_ApplyQueued.
TEST_F(GameSaveTest, SaveThenLoadInOneStepRestoresTheSaveAtTheNextApply) {
  SetState(1);  // with a room change pending
  const GameState saved = Capture();
  GameSave_SaveFile("slots/one.sav");
  GameSave_LoadFile("slots/one.sav");
  SetState(2);  // later in the same step
  const GameState changed = Capture();
  EXPECT_EQ(Capture(), changed) << "a load waits for the next frame step";
  // The one extra buffer holds the contents of the file until the load is applied.
  EXPECT_EQ(Buffer_CountUsed(), buffersBefore_ + 1);

  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(saved));
  // Seed 1 had set 2 and the later SetState(2) had set -1, so the value can come from nowhere but
  // the save.
  EXPECT_EQ(RoomChangeRequest, 2);  // the pending room change comes back with the game
  // The current room must be pointed at the new object in slot 0; the old pointer would refer to a
  // replaced room.
  EXPECT_EQ(g_RunRoom, g_LiveRooms[0]);
  EXPECT_NE(g_LiveRooms[0], saved.roomObjects[0]);
  EXPECT_EQ(Buffer_CountUsed(), buffersBefore_);  // the file's buffer is gone
  EXPECT_FALSE(GameSave_ApplyQueued());           // nothing queued any more
}

TEST_F(GameSaveTest, ASaveFileIsFoundInTheBundleWhenTheSaveAreaLacksIt) {
  SetState(3);
  const GameState saved = Capture();
  GameSave_SaveFile("b.sav");
  // Moving the file, rather than copying it, makes sure that the save directory no longer has it
  // and the lookup has to go on to the bundle.
  ASSERT_EQ(rename(save_.File("b.sav").c_str(), bundle_.File("b.sav").c_str()), 0);
  SetState(4);
  GameSave_LoadFile("b.sav");
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(saved));
}

// The first queued file wins: b.sav and the script buffer are both turned away, each with a
// warning, which makes the two counted below.
TEST_F(GameSaveTest, ASecondLoadInOneStepIsIgnoredAndLeaksNothing) {
  SetState(1);
  const GameState first = Capture();
  GameSave_SaveFile("a.sav");
  SetState(2);
  GameSave_SaveFile("b.sav");
  GameSave_LoadFile("a.sav");
  GameSave_LoadFile("b.sav");
  // A script buffer cannot jump the queue either.
  const int32_t script = BufferOf(SavedBytes());
  EXPECT_FALSE(GameSave_QueueLoadBuffer(script));
  EXPECT_EQ(
      Count(debug_.text, "WARNING: Load game being ignored due to load game already queued\n"), 2u);
  EXPECT_EQ(Buffer_CountUsed(), buffersBefore_ + 2);  // a.sav's buffer and the script's
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(first));
  // What remains is the script's buffer, which the test made and frees itself.
  EXPECT_EQ(Buffer_CountUsed(), buffersBefore_ + 1);
  Buffer_Free(script);
}

TEST_F(GameSaveTest, AScriptBufferIsReadByIndexAndStaysWithTheScript) {
  SetState(1);
  const GameState saved = Capture();
  const int32_t index = Buffer_Create(64, buffer_grow, 1);
  // The save leaves the cursor at its end, yet the same buffer is queued below without rewinding,
  // so a load has to read from the start whatever the cursor says.
  ASSERT_TRUE(GameSave_SaveBuffer(index));
  SetState(2);
  // A later queue call in the same step replaces an earlier script buffer.
  const int32_t other = BufferOf("junk");
  // Queueing accepts any existing buffer without looking at its bytes. Script buffers replace each
  // other, unlike files, where the first one blocks the rest.
  EXPECT_TRUE(GameSave_QueueLoadBuffer(other));
  EXPECT_TRUE(GameSave_QueueLoadBuffer(index));
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(saved));
  // Applying a script buffer must not free it; a buffer read from a file is freed by the load.
  EXPECT_NE(Buffer_Get(index), nullptr);
  Buffer_Free(index);
  Buffer_Free(other);
}

// The queue holds an index, not the bytes, so the buffer has to be looked up again when the load
// is applied. The deletion is noticed there, before any state changes.
TEST_F(GameSaveTest, ABufferDeletedAfterQueueingFailsTheLoadWithAWarning) {
  SetState(1);
  const int32_t index = BufferOf(SavedBytes());
  ASSERT_TRUE(GameSave_QueueLoadBuffer(index));
  Buffer_Free(index);
  SetState(2);
  const GameState before = Capture();
  EXPECT_FALSE(GameSave_ApplyQueued());
  EXPECT_EQ(Capture(), before);
  EXPECT_NE(debug_.text.find("WARNING: No buffer available for " + std::to_string(index) + "\n"),
            std::string::npos);
}

TEST_F(GameSaveTest, RefusedRequestsWarn) {
  struct Case {
    std::function<void()> act;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {[] { GameSave_LoadFile(nullptr); }, "WARNING: Game load failed, null filename passed\n"},
      {[] { GameSave_LoadFile("nowhere.sav"); },
       "WARNING: Game load failed, nowhere.sav not found\n"},
      {[] { EXPECT_FALSE(GameSave_QueueLoadBuffer(4321)); },
       "WARNING: No buffer available for 4321\n"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the comparison below proves that exactly one warning was written
    // and nothing else.
    debug_.text.clear();
    c.act();
    EXPECT_EQ(debug_.text, c.warning);
    EXPECT_EQ(QueuedLoadBuffer, -1);
    EXPECT_EQ(Buffer_CountUsed(), buffersBefore_);
  }
  EXPECT_FALSE(GameSave_SaveBuffer(4321));
}

// Offsets of the structural fields of a save made in the state SetState(1) leaves.
struct Layout {
  // Byte positions from the start of the stream. They hold for seed 1, because captions and text
  // globals have a length that depends on their content.
  size_t globals, flagCount, cameras, rooms, room0, room0Tiles, virtualKeys, end;
};

TEST_F(GameSaveTest, ADamagedStreamChangesNothing) {
  SetState(1);
  const std::string good = SavedBytes();
  Layout at{};
  {
    // Runs the real section writers into a scratch buffer and reads the cursor after each, so the
    // first offsets follow the writers. In this state the runner globals take 89 bytes, so the
    // globals start at 89.
    const int32_t scratch = Buffer_Create(64, buffer_grow, 1);
    IBuffer* b = Buffer_Get(scratch);
    GameSave_WriteRunnerGlobals(b);
    at.globals = size_t(b->cursor);
    Variable_SerialiseGlobals(b);
    at.cameras = size_t(b->cursor);
    Buffer_Free(scratch);
  }
  // Steps back from the cameras over one 4-byte value per flag and the count itself: with 10000
  // flags that is 40004 bytes.
  at.flagCount = at.cameras - 4 * size_t(Variable_GetGlobalReferenceCount() + 1);
  // The camera count is 0 here, so the section is just its 4-byte count.
  at.rooms = at.cameras + 4;
  // Skips three 4-byte values, the room count and the last instance and tile ids, and then the
  // mark that says slot 0 holds a room.
  at.room0 = at.rooms + 12 + 4;
  const size_t captionBytes = g_LiveRooms[0]->caption.size() + 1;
  // Caption with its terminator, then fields of fixed size up to the tile count. A change to what
  // a room stores before its tiles has to be repeated in this sum.
  at.room0Tiles = at.room0 + captionBytes + 6 * 4 + 1 + (8 * 13 + 1 + 8 * 17) * 4;
  at.end = good.size();
  at.virtualKeys = at.end - 8;

  // Takes the bytes by value, so each case damages its own copy and the good stream stays whole.
  auto put = [](std::string bytes, size_t offset, int32_t value) {
    memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  // Values are little-endian, so a higher offset means a more significant byte: bit 6 of byte 3
  // turns the room count 3 into 1073741827, and bit 3 of byte 2 adds 524288 to the tile count.
  auto flip = [](std::string bytes, size_t offset, int bit) {
    bytes[offset] = char(uint8_t(bytes[offset]) ^ (1u << bit));
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Cuts fall inside a value as well as between sections. The one in the globals, at offset 9,
  // leaves the count, the first kind and a single byte of the first number.
  const std::vector<Case> cases = {
      {"wrong mark", put(good, 0, 853)},
      {"empty", ""},
      {"cut in the mark", good.substr(0, 3)},
      {"cut in the runner globals", good.substr(0, at.globals - 1)},
      {"cut in the globals", good.substr(0, at.globals + 9)},
      {"cut in the cameras", good.substr(0, at.cameras + 2)},
      {"cut in the rooms", good.substr(0, at.room0 + 20)},
      {"cut before the virtual keys", good.substr(0, at.virtualKeys)},
      {"cut in the virtual keys", good.substr(0, at.end - 1)},
      {"flag count too large", put(good, at.flagCount, 0x7FFFFFF0)},
      {"negative flag count", put(good, at.flagCount, -5)},
      {"camera count too large", put(good, at.cameras, 1 << 28)},
      {"room count too large", put(good, at.rooms, 1 << 24)},
      {"negative room count", put(good, at.rooms, -1)},
      {"room count bit flipped", flip(good, at.rooms + 3, 6)},
      {"tile count bit flipped", flip(good, at.room0Tiles + 2, 3)},
      {"instances without a record", put(good, at.virtualKeys - 4, 1)},
      {"layers without a reader", put(good, at.virtualKeys - 12, 1)},
      {"virtual-key mark", put(good, at.virtualKeys, 851)},
  };
  // The live state differs from the one in the stream, so even a partly applied load would be
  // seen.
  SetState(2);
  const GameState before = Capture();
  for (const Case& c : cases) {
    const int32_t index = BufferOf(c.bytes);
    // Queueing succeeds for all of these, the empty one included; the contents are judged when the
    // load is applied.
    ASSERT_TRUE(GameSave_QueueLoadBuffer(index)) << c.what;
    EXPECT_FALSE(GameSave_ApplyQueued()) << c.what;
    EXPECT_EQ(Capture(), before) << c.what;
    Buffer_Free(index);
  }
  // The intact stream still loads.
  const int32_t index = BufferOf(good);
  GameSave_QueueLoadBuffer(index);
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(g_LiveRooms[0]->caption, "first 1");
  Buffer_Free(index);
}

// A different number of globals throws, where a damaged stream just returns false. The exception
// must still leave the game, the queue and the buffer count as they were.
TEST_F(GameSaveTest, AChangedGlobalCountRaisesTheFormatErrorBeforeAnyChange) {
  SetState(1);
  GameSave_SaveFile("g.sav");
  Code_Variable_Init(3, 0);  // a build of the game with one more global
  SetState(2);
  const GameState before = Capture();
  GameSave_LoadFile("g.sav");
  // Stays empty if nothing is thrown, which fails the comparison below.
  std::string message;
  try {
    GameSave_ApplyQueued();
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Save game format has changed");
  EXPECT_EQ(Capture(), before);
  EXPECT_EQ(PendingLoadFileBuffer, -1);
  EXPECT_EQ(Buffer_CountUsed(), buffersBefore_);
}

// Captions are stored as zero-terminated text, so null and empty give the same single byte. The
// load cannot tell them apart and makes both an empty, non-null text.
TEST_F(GameSaveTest, EmptyCaptionsComeBackAsEmptyTexts) {
  SetState(1);
  RunnerGlobals& g = g_RunnerGlobals;
  CmdLine_SetString(&g.captionScore, nullptr);
  CmdLine_SetString(&g.captionLives, "");
  const int32_t index = BufferOf(SavedBytes());
  SetState(2);
  GameSave_QueueLoadBuffer(index);
  ASSERT_TRUE(GameSave_ApplyQueued());
  ASSERT_NE(g.captionScore, nullptr);
  EXPECT_STREQ(g.captionScore, "");
  ASSERT_NE(g.captionLives, nullptr);
  EXPECT_STREQ(g.captionLives, "");
  EXPECT_STREQ(g.captionHealth, "Health 1");
  Buffer_Free(index);
}

TEST_F(GameSaveTest, SaveAndLoadAreReportedToTheDebuggerOfADebuggingBuild) {
  // Static, so that the lambda below can reach it without a capture. It outlives the test body and
  // is therefore emptied before use.
  static std::vector<std::string> lines;
  lines.clear();
  g_GameSaveHooks.DebugOutputLine = [](int32_t kind, const char* text) {
    lines.push_back(std::to_string(kind) + " " + text);
  };
  const int32_t index = Buffer_Create(64, buffer_grow, 1);
  struct Case {
    bool newer;
    uint8_t debugByte;
    std::vector<std::string> lines;
  };
  // Lines are expected in one combination: g_NewerRuntime set and debugByte 0. Changing either one
  // silences both reports.
  const std::vector<Case> cases = {
      {true, 0, {"2 Save game", "2 Load game"}},
      {true, 1, {}},
      {false, 0, {}},
  };
  for (const Case& c : cases) {
    lines.clear();
    g_NewerRuntime = c.newer;
    g_GameHeader.debugByte = c.debugByte;
    GameSave_SaveBuffer(index);
    GameSave_QueueLoadBuffer(index);
    EXPECT_EQ(lines, c.lines);
  }
  // Nothing applies the loads queued above, so the index is taken out of the queue before its
  // buffer is freed.
  QueuedLoadBuffer = -1;
  Buffer_Free(index);
}

// Looks in the instance list of object 0, which is separate from the room's lists: an instance can
// be in its room and not be listed here.
bool Listed(const CInstance* i) {
  for (auto* n = Object_FindByIndex(0)->instances.first; n; n = n->next)
    if (n->item == i) return true;
  return false;
}

// Gives the ids in list order, so comparing with a vector checks membership, order and number at
// once.
std::vector<int32_t> Ids(const RoomInstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.first; i; i = i->roomNext) ids.push_back(i->id);
  return ids;
}

// Instances of the current room, active and deactivated, and of a persistent room left
// earlier come back with their records, filed as they were.
TEST_F(GameSaveTest, RoomsComeBackWithTheirInstances) {
  // Copied so that the test can put the hooks back after VM_InitRegistries.
  const VMServiceHooks savedVm = VM_Hooks;
  VM_InitRegistries();
  const VariableId score = Code_Variable_FindOrAdd("score");
  SetState(1);
  CRoom* current = g_LiveRooms[0];
  CInstance* a = current->CreateInstance(10, 20, 5, 0);
  a->layer = 4;
  a->ExtrasForWrite().alarm[2] = 9;
  *a->FindOrAllocValue(score) = RValue(42.0);
  CInstance* b = current->CreateInstance(30, 40, 1, 0);
  // Deactivates b by hand: out of the active list, flags set, into the deactivated list, out of
  // the object's list. It stays in the id map, which the checks after the load rely on. Unlinking
  // comes first, as an instance must not be in both room lists.
  current->UnlinkInstance(b);
  b->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList;
  current->AppendDeactivated(b);
  b->object->RemoveInstance(b);
  // Left earlier: out of the object lists and the id map, kept in its room.
  CRoom* kept = g_LiveRooms[2];
  // The second room is current just while c is made; slot 0 has to be current again before the
  // save.
  g_RunRoom = kept;
  CInstance* c = kept->CreateInstance(50, 60, 0, 0);
  g_RunRoom = current;
  c->object->RemoveInstance(c);
  InstanceIdMap_Remove(c->id);
  // Destroyed in this step, not yet purged: saved with its room, never taken for live.
  CInstance* d = current->CreateInstance(70, 80, 2, 0);
  // Sets the flag and leaves the instance in the active list, the state between a destroy and the
  // purge.
  d->instanceFlags |= kInstanceFlagDestroyed;
  // The load makes new instances, so afterwards ids are the way to find them; the old pointers
  // must not be used.
  const int32_t ida = a->id, idb = b->id, idc = c->id, idd = d->id;

  const int32_t index = BufferOf(SavedBytes());
  // Changes made after the save: the load has to undo the move and drop the extra instance.
  a->x = 99;
  current->CreateInstance(0, 0, 0, 0);
  ASSERT_TRUE(GameSave_QueueLoadBuffer(index));
  ASSERT_TRUE(GameSave_ApplyQueued());
  Buffer_Free(index);

  std::vector<int32_t> active = Ids(g_RunRoom->active);
  ASSERT_EQ(active.size(), 2u);
  // Where the destroyed instance stands in the active list is left open, so both orders are
  // accepted.
  const bool dFirst = active[0] == idd;
  ASSERT_EQ(active[dFirst ? 1 : 0], ida);
  ASSERT_EQ(active[dFirst ? 0 : 1], idd);
  CInstance* d2 = dFirst ? g_RunRoom->active.first : g_RunRoom->active.first->roomNext;
  EXPECT_TRUE(d2->instanceFlags & kInstanceFlagDestroyed);
  EXPECT_EQ(InstanceIdMap_Find(idd), nullptr);
  EXPECT_FALSE(Listed(d2));
  // Unlinked before it is deleted, or the room's list would keep a pointer to freed memory.
  g_RunRoom->UnlinkInstance(d2);  // what the next purge does
  delete d2;
  ASSERT_EQ(Ids(g_RunRoom->active), std::vector<int32_t>{ida});
  ASSERT_EQ(Ids(g_RunRoom->deactivated), std::vector<int32_t>{idb});
  ASSERT_EQ(Ids(g_LiveRooms[2]->active), std::vector<int32_t>{idc});
  CInstance* a2 = g_RunRoom->active.first;
  CInstance* b2 = g_RunRoom->deactivated.first;
  CInstance* c2 = g_LiveRooms[2]->active.first;
  EXPECT_EQ(a2->x, 10);
  EXPECT_EQ(a2->layer, 4);
  EXPECT_EQ(a2->Extras().alarm[2], 9);
  ASSERT_NE(a2->FindValue(score), nullptr);
  EXPECT_EQ(a2->FindValue(score)->val, 42.0);
  EXPECT_TRUE(b2->instanceFlags & kInstanceFlagDeactivated);
  // Three ways of filing: a is in the id map and the object list, b in the map alone, and c, whose
  // room is not current, in neither.
  EXPECT_EQ(InstanceIdMap_Find(ida), a2);
  EXPECT_EQ(InstanceIdMap_Find(idb), b2);
  EXPECT_EQ(InstanceIdMap_Find(idc), nullptr);
  EXPECT_TRUE(Listed(a2));
  EXPECT_FALSE(Listed(b2));
  EXPECT_FALSE(Listed(c2));
  // Just a counts: b is deactivated, c is in the other room, d was destroyed, and the instance
  // added after the save is gone.
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1);
  VM_Hooks = savedVm;
}

// A record the instance reader would refuse refuses the whole stream up front, so no
// room is half restored.
TEST_F(GameSaveTest, ADamagedInstanceRecordChangesNothing) {
  const VMServiceHooks savedVm = VM_Hooks;
  VM_InitRegistries();
  const VariableId score = Code_Variable_FindOrAdd("score");
  SetState(1);
  CInstance* a = g_LiveRooms[0]->CreateInstance(10, 20, 5, 0);
  *a->FindOrAllocValue(score) = RValue(1.0);
  const std::string good = SavedBytes();
  int32_t id = a->id;
  // The offsets below count from the instance's id. The search runs from the end because the same
  // four bytes can also occur earlier, for instance as the last instance id.
  const size_t record = good.rfind(std::string(reinterpret_cast<const char*>(&id), 4));
  ASSERT_NE(record, std::string::npos);
  auto put = [&](size_t offset, int32_t value) {
    std::string bytes = good;
    memcpy(&bytes[record + offset], &value, 4);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The variable count lies at byte 180 of the record and the first variable's id at 184. The cut
  // at 190 keeps that id and two bytes of what follows it.
  const std::vector<Case> cases = {
      {"no such object", put(8, 77)},
      {"variable count too large", put(45 * 4, 1 << 20)},
      {"no such variable", put(46 * 4, 123456789)},
      {"cut in the variable", good.substr(0, record + 46 * 4 + 6)},
  };
  SetState(2);
  a->x = 99;
  const GameState before = Capture();
  for (const Case& c : cases) {
    const int32_t index = BufferOf(c.bytes);
    GameSave_QueueLoadBuffer(index);
    EXPECT_FALSE(GameSave_ApplyQueued()) << c.what;
    EXPECT_EQ(Capture(), before) << c.what;
    // Capture does not look at instances, so the instance is checked here: the same object, still
    // at the x of 99 set after the save, and still listed once.
    EXPECT_EQ(g_RunRoom->active.first, a) << c.what;
    EXPECT_EQ(a->x, 99) << c.what;
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1) << c.what;
    Buffer_Free(index);
  }
  VM_Hooks = savedVm;
}

// The four commands as the game family registers them, each taking one argument and
// leaving its result alone.
TEST_F(GameSaveTest, TheCommandsHandTheirArgumentOn) {
  Code_Function_FreeAll();
  // The game family is emptied and given the save commands before Function_Game registers it, so
  // the lookups below find what GameSave_ProvideGameFunctions handed over.
  FunctionGame_ClearProvided();
  GameSave_ProvideGameFunctions();
  Function_Game();
  auto call = [](const char* name, RValue argument) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
    EXPECT_EQ(record->argumentCount, 1) << name;
    // A marker value: the routine must leave it alone, so -7 has to come back.
    RValue result(-7.0);
    record->routine(result, nullptr, nullptr, 1, &argument);
    EXPECT_EQ(result.val, -7.0) << name;
  };
  SetState(1);
  const GameState saved = Capture();
  call("game_save", RValue("cmd.sav"));
  const int32_t buffer = Buffer_Create(64, buffer_grow, 1);
  call("game_save_buffer", RValue(double(buffer)));
  SetState(2);
  call("game_load", RValue("cmd.sav"));
  // A file load and a script buffer wait in separate variables: this one here, QueuedLoadBuffer
  // for game_load_buffer below.
  EXPECT_NE(PendingLoadFileBuffer, -1);
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(saved));
  // The first load brought seed 1 back. Without this change the second comparison would pass even
  // if the buffer load did nothing.
  SetState(2);
  call("game_load_buffer", RValue(double(buffer)));
  EXPECT_EQ(QueuedLoadBuffer, buffer);
  EXPECT_TRUE(GameSave_ApplyQueued());
  EXPECT_EQ(Contents(Capture()), Contents(saved));
  Buffer_Free(buffer);
  Code_Function_FreeAll();
  FunctionGame_ClearProvided();
}

// Sections 1 to 4's header as an independent reader sees the file.
TEST_F(GameSaveTest, TheSavedBytesReadBackWithPythonStruct) {
  SetState(1);
  GameSave_SaveFile("py.sav");
  // Reads the stream with fixed little-endian sizes and no padding, without using the game's own
  // reader, so a mistake shared by writer and reader would still show.
  const std::string program = R"(
import struct
data = open(')" + save_.File("py.sav") +
                              R"(', 'rb').read()
pos = 0
def s32():
    global pos
    v, = struct.unpack_from('<i', data, pos); pos += 4; return v
def f64():
    global pos
    v, = struct.unpack_from('<d', data, pos); pos += 8; return v
def text():
    global pos
    end = data.index(b'\0', pos); v = data[pos:end].decode(); pos = end + 1; return v
runner = [s32(), s32(), s32(), s32(), s32(), s32(), s32(), s32(), text(), s32(), s32(), text(),
          f64(), s32(), text(), s32(), s32(), s32()]
count = s32()
values = []
for i in range(count):
    kind = s32()
    values.append(f64() if kind == 0 else text())
flags = [s32() for i in range(s32())]
cameras = s32()
rooms = [s32(), s32(), s32()]
present = s32()
print(repr(runner)); print(repr(values)); print(len(flags), flags[3], sum(flags)); print(cameras)
print(repr(rooms)); print(present)
)";
  // Seed 1 by hand: game id 1000 + 1, score 10, lives 1 + 2, health 12.5, cursor sprite 1 + 7,
  // step counter 100 + 1. Of the 10000 flags, number 3 is set and the sum of 1 shows that no other
  // is. Score and lives print without a decimal point because they are stored as integers, health
  // as a double.
  const std::string expected =
      "[852, 1001, 0, 2, 1, 10, 1, 0, 'Score 1', 3, 0, 'Lives 1', 12.5, 1, 'Health 1', 8, 101, "
      "1]\n"
      "[1.0, 'global 1']\n"
      "10000 1 1\n"
      "0\n"
      "[3, 100001, 10000001]\n"
      "1\n";
  EXPECT_EQ(kvtest::RunPython(program), expected);
}

}  // namespace

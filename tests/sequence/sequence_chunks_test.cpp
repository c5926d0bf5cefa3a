// The animation-curve and sequence chunks read from files the game-data writer makes:
// what each field becomes, the order of lists, event keyframes snapped to the end, tags,
// owned and embedded curves, and damage failing the load cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/runtime_flags.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sequence_chunks.h"
#include "gamedata/sprite_chunk.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_module.h"
#include "sequence_fixture.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"

namespace {

namespace gd = gamedata;

// Each test describes curves, sequences or a sprite as specs, has the writer turn them into a
// file, and checks what the loaders put into the managers. Load does the usual round trip by
// calling the loader for every ACRV or SEQN chunk it meets, so a test can change the chunk order
// in the file to see what the order does. Damage is told from success by GameData_FirstFault,
// which is empty after a good load. Tests that load more than once begin a new pass before each
// further load.
class SequenceChunksTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    GameData_BeginPass();
  }

  // Builds the file and reads its ACRV and SEQN chunks in file order.
  void Load(gd::GameDataWriter& w) {
    // The file is kept in a member because image_ only points at its bytes, and tests go on
    // reading after Load returns.
    file_ = w.Build();
    image_.data = file_.data();
    image_.length = uint32_t(file_.size());
    // Chunks start at byte 8; each is an 8-byte tag and length followed by its data, so the step
    // at the end is 8 plus the length.
    for (uint32_t at = 8; at + 8 <= file_.size();) {
      const uint32_t length = image_.U32(at + 4);
      uint8_t* data = file_.data() + at + 8;
      if (std::memcmp(file_.data() + at, "ACRV", 4) == 0) AnimCurve_Load(data, length, image_);
      if (std::memcmp(file_.data() + at, "SEQN", 4) == 0) Sequence_Load(data, length, image_);
      at += 8 + length;
    }
  }
  static gd::GameDataWriter Writer() {
    gd::GameDataWriter w;
    w.SetHeader(gd::HeaderSpec{});
    return w;
  }
  // Gives the frames in the order the store holds them, so a comparison also checks sorting.
  static std::vector<float> Frames(IKeyframeStore* store) {
    std::vector<float> out;
    for (int32_t i = 0; i < store->keyframeCount; ++i) out.push_back(store->keyframes[i]->frame);
    return out;
  }
  static std::vector<std::string> Names(CSequenceBaseTrack* first) {
    std::vector<std::string> out;
    // A track may have no name, and a std::string must not be built from a null pointer, so null
    // becomes an empty text.
    for (CSequenceBaseTrack* t = first; t; t = t->nextTrack) out.push_back(t->name ? t->name : "");
    return out;
  }

  std::vector<uint8_t> file_;
  GameImage image_;
};

TEST_F(SequenceChunksTest, CurvesTakeTheirPositionsAsIds) {
  gd::GameDataWriter w = Writer();
  // Curve "b" sits in the middle with two channels, the second left at its defaults; "a" and "c"
  // have none. A wrongly sized record would therefore shift what is read after it.
  gd::WriteAnimCurves(
      w, {{.name = "a"},
          {.name = "b",
           .channels =
               {{.name = "x", .type = 2, .iterations = 8, .points = {{0, 1, 2, 3, 4, 5}, {1, 0}}},
                {}}},
          {.name = "c"}});
  Load(w);
  EXPECT_STREQ(GameData_FirstFault(), "");
  ASSERT_EQ(g_AnimCurveManager.curves.count, 3);
  CAnimCurve* b = g_AnimCurveManager.GetCurve(1);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "b");
  EXPECT_EQ(b->id, 1);
  EXPECT_TRUE(b->fromGameData);
  ASSERT_EQ(b->channelCount, 2);
  CAnimCurveChannel* x = b->channels[0];
  EXPECT_STREQ(x->name, "x");
  EXPECT_EQ(x->type, 2);
  EXPECT_EQ(x->iterations, 8);
  ASSERT_EQ(x->pointCount, 2);
  // The point was written as 0, 1, 2, 3, 4, 5: its second number is the value and its last is
  // outHandleY.
  EXPECT_EQ(x->points[0]->value, 1.0f);
  EXPECT_EQ(x->points[0]->outHandleY, 5.0f);
  EXPECT_EQ(b->channels[1]->pointCount, 0);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(2)->channelCount, 0);
  EXPECT_STREQ(x->prototype->className, "AnimationCurveChannelPrototype");
}

TEST_F(SequenceChunksTest, AnEmbeddedCurveOfNoChannelsIsTwoWords) {
  uint8_t words[12] = {};
  // The third word is a marker outside the curve. A cursor that ends at 8 has not consumed it.
  StoreU32(words + 8, 0xDEADBEEFu);
  GameImage image;
  image.data = words;
  image.length = sizeof words;
  SequenceCursor standalone{&image, 0};
  // With false the curve stays out of the manager's table and keeps id -1; with true, below, it
  // takes the first slot, id 0.
  CAnimCurve* loose = AnimCurve_ReadEmbedded(standalone, false);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(standalone.position, 8u);
  EXPECT_EQ(loose->id, -1);
  EXPECT_EQ(loose->channelCount, 0);
  SequenceCursor registered{&image, 0};
  CAnimCurve* named = AnimCurve_ReadEmbedded(registered, true);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->id, 0);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(0), named);
  // A count the bytes left cannot hold stops the cursor and leaves the table as it was.
  StoreU32(words + 4, 1000);
  // The count now claims 1000 channels, with only one 4-byte word left after it.
  SequenceCursor damaged{&image, 0};
  EXPECT_EQ(AnimCurve_ReadEmbedded(damaged, true), nullptr);
  EXPECT_FALSE(damaged.ok());
  // The one curve left is the one registered before the damaged read.
  EXPECT_EQ(g_AnimCurveManager.curves.count, 1);
}

TEST_F(SequenceChunksTest, AMessageTextOfOffsetZeroIsNoText) {
  struct Case {
    const char* what;
    gd::SequenceWord word;
    const char* text;  // null: no text
  };
  // Offset 0 and an empty text are different things: the first reads as a null pointer, the second
  // as a real string of length zero.
  const Case cases[] = {
      {"a text", gd::TextWord("go"), "go"},
      {"offset 0", gd::NoText(), nullptr},
      {"an empty text", gd::TextWord(""), ""},
  };
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "seq_messages", .length = 60};
  // On channel 0, the key's first word is the number of messages, here 3, and one text word per
  // message follows.
  gd::SequenceKeySpec key{0, {gd::Word(int32_t(std::size(cases)))}};
  for (const Case& c : cases) key.words.push_back(c.word);
  s.messageKeyframes = {{.frame = 3, .keys = {key}}};
  gd::WriteSequences(w, {s});
  Load(w);
  EXPECT_STREQ(GameData_FirstFault(), "");
  CSequence* seq = g_SequenceManager.GetSequence(0);
  ASSERT_NE(seq, nullptr);
  auto* entry = seq->messageEventKeyframes->KeyframeAt(0)->channels->Find(0);
  ASSERT_NE(entry, nullptr);
  CMessageEventKey* read = *entry;
  // The message without text still takes its place in the list, so the count stays 3 and later
  // messages keep their index.
  ASSERT_EQ(read->eventCount, int32_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].text) {
      EXPECT_STREQ(read->events[i], cases[i].text);
    } else {
      EXPECT_EQ(read->events[i], nullptr);
    }
  }
}

TEST_F(SequenceChunksTest, EventKeyframesSnapToTheEndAndHaveNoLength) {
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "seq", .length = 60};
  // With a length of 60, 59.9999 is 0.0001 short of the end and snaps to it, while 59.9997 is
  // 0.0003 short and stays. 61 lies past the end and is not pulled back.
  for (float f : {59.9999f, 59.9997f, 60.0f, 61.0f})
    s.messageKeyframes.push_back({.frame = f, .length = 5, .keys = {gd::MessageKey(0, {"go"})}});
  s.momentKeyframes.push_back({.frame = 10, .length = 3, .keys = {gd::MomentKey(2, "fn_moment")}});
  // An ordinary track keyframe with the same length of 5, for comparison: only the event keyframes
  // lose their length.
  gd::SequenceTrackSpec graphic{.type = "GraphicTrack", .name = "g"};
  graphic.keyframes.push_back({.frame = 4, .length = 5, .keys = {gd::IntKey(0, 7)}});
  s.tracks.push_back(graphic);
  gd::WriteSequences(w, {s});
  Load(w);
  EXPECT_STREQ(GameData_FirstFault(), "");
  CSequence* seq = g_SequenceManager.GetSequence(0);
  ASSERT_NE(seq, nullptr);
  EXPECT_TRUE(seq->fromGameData);
  // 59.9999 becomes 60 and then meets the keyframe written at 60, which is dropped.
  EXPECT_EQ(Frames(seq->messageEventKeyframes), (std::vector<float>{59.9997f, 60.0f, 61.0f}));
  EXPECT_EQ(seq->messageEventKeyframes->keyframes[0]->length, 0.0f);
  auto* msg = seq->messageEventKeyframes->KeyframeAt(0)->channels->Find(0);
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ((*msg)->eventCount, 1);
  EXPECT_STREQ((*msg)->events[0], "go");
  // Channels are looked up by number, and this event was written on channel 2.
  auto* moment = seq->momentKeyframes->KeyframeAt(0)->channels->Find(2);
  ASSERT_NE(moment, nullptr);
  EXPECT_STREQ((*moment)->eventName, "fn_moment");
  EXPECT_EQ(seq->momentKeyframes->keyframes[0]->length, 0.0f);
  auto* g = static_cast<CSequenceGraphicTrack*>(seq->firstTrack);
  ASSERT_EQ(g->type, kTrackTypeGraphic);
  EXPECT_EQ(g->Store()->keyframes[0]->length, 5.0f);
  EXPECT_EQ((*g->Store()->KeyframeAt(0)->channels->Find(0))->spriteIndex, 7);
}

TEST_F(SequenceChunksTest, TracksTagsCurvesAndKeysAreRead) {
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "seq", .xorigin = 3, .yorigin = -2};
  gd::SequenceTrackSpec group{.type = "GroupTrack", .name = "A"};
  group.tracks = {{.type = "BoolTrack", .name = "a1"}, {.type = "GroupTrack", .name = "a2"}};
  // Of these two tags only one is kept. Type 5 is dropped, and type 1 is the one that makes
  // IsVisible answer false.
  group.tags = {{.type = 5}, {.type = 1}};
  // Only the third entry keeps the writer's default type name. The other two must be passed over
  // without disturbing what is read after them.
  group.curves = {{.typeName = "AnimCurve"}, {.typeName = ""}, {.curve = {.channels = {{}}}}};
  gd::SequenceTrackSpec bools{.type = "BoolTrack", .name = "B"};
  // 256 is not zero, yet it has to read as false, since its low byte is 0; 1 reads as true. A
  // plain test for non-zero would get the first key wrong.
  bools.keyframes = {{.frame = 0, .keys = {gd::IntKey(0, 256)}},
                     {.frame = 1, .keys = {gd::IntKey(0, 1)}}};
  gd::SequenceTrackSpec real{.type = "RealTrack", .name = "C", .interpolation = 1};
  gd::SequenceKeySpec embedded = gd::RealKey(0, 2.5f);
  // Word 1 set to 1 announces that a curve is stored inside the key.
  embedded.words[1] = gd::Word(1u);
  embedded.embedded = {{.channels = {{.points = {{0, 0}, {1, 1}}}}}};
  real.keyframes = {{.frame = 0, .keys = {gd::RealKey(0, 4.0f, -1)}},
                    {.frame = 5, .keys = {embedded}}};
  s.tracks = {group, bools, real};
  gd::WriteSequences(w, {s});
  Load(w);
  EXPECT_STREQ(GameData_FirstFault(), "");
  CSequence* seq = g_SequenceManager.GetSequence(0);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->xorigin, 3.0f);
  EXPECT_EQ(seq->yorigin, -2.0f);
  // The file lists A, B, C and the loaded list runs the other way, so firstTrack is the last one
  // written. Sub-tracks, checked below, are reversed in the same way.
  EXPECT_EQ(Names(seq->firstTrack), (std::vector<std::string>{"C", "B", "A"}));
  CSequenceBaseTrack* a = seq->lastTrack;
  EXPECT_EQ(Names(a->firstSubTrack), (std::vector<std::string>{"a2", "a1"}));
  EXPECT_EQ(a->firstSubTrack->parentTrack, a);
  ASSERT_NE(a->tags, nullptr);
  EXPECT_EQ(a->tags->count, 1);
  EXPECT_FALSE(a->IsVisible());
  // Only the "KVAnimCurve" entry carries a curve; it joins the curve table.
  ASSERT_EQ(a->ownedCurveCount, 1);
  EXPECT_EQ(a->ownedCurves[0]->channelCount, 1);
  EXPECT_TRUE(g_AnimCurveManager.ContainsCurve(a->ownedCurves[0]));

  auto* b = static_cast<CSequenceBoolTrack*>(seq->firstTrack->nextTrack);
  EXPECT_FALSE((*b->Store()->KeyframeAt(0)->channels->Find(0))->value);
  EXPECT_TRUE((*b->Store()->KeyframeAt(1)->channels->Find(0))->value);
  auto* c = static_cast<CSequenceRealTrack*>(seq->firstTrack);
  EXPECT_EQ(c->interpolation, 1);
  ASSERT_EQ(c->Store()->keyframeCount, 2);
  CRealTrackKey* plain = *c->Store()->KeyframeAt(0)->channels->Find(0);
  EXPECT_EQ(plain->value, 4.0f);
  EXPECT_EQ(plain->embeddedCurve, nullptr);
  CRealTrackKey* curved = *c->Store()->KeyframeAt(1)->channels->Find(0);
  ASSERT_NE(curved->embeddedCurve, nullptr);
  // A curve embedded in a key belongs to that key alone: it has id -1 and is not in the curve
  // table.
  EXPECT_EQ(curved->embeddedCurve->id, -1);
  EXPECT_EQ(curved->embeddedCurve->channels[0]->pointCount, 2);
  // The single entry is the group's owned curve.
  EXPECT_EQ(g_AnimCurveManager.curves.count, 1);
}

TEST_F(SequenceChunksTest, EventFunctionsCountNamedEntriesAndBindKnownOnes) {
  int index = -1;
  // The function is added only when it is not there yet, so running the test again in one process
  // does not add it twice. The lookup that follows then fills index in either case.
  if (!Code_Function_Find("seqchunk_event_script", &index))
    Function_Add("seqchunk_event_script", nullptr, 0);
  ASSERT_TRUE(Code_Function_Find("seqchunk_event_script", &index));
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "seq"};
  // The first entry has a key and a known name, the second a known name but key -1, and the third
  // a key but no name.
  s.eventFunctions = {{3, "seqchunk_event_script"}, {-1, "seqchunk_event_script"}, {4, ""}};
  gd::WriteSequences(w, {s, {.present = false}});
  Load(w);
  CSequence* seq = g_SequenceManager.GetSequence(0);
  ASSERT_NE(seq, nullptr);
  // Both named entries are counted, but only the one with key 3 ends up in the map, so the count
  // and the map size differ on purpose.
  EXPECT_EQ(seq->eventFunctionCount, 2);
  EXPECT_EQ(seq->eventFunctions.count, 1);
  ASSERT_NE(seq->eventFunctions.Find(3), nullptr);
  EXPECT_EQ(*seq->eventFunctions.Find(3), index);
  // An empty slot of the list still gives a sequence with the defaults.
  ASSERT_NE(g_SequenceManager.GetSequence(1), nullptr);
  EXPECT_EQ(g_SequenceManager.GetSequence(1)->name, nullptr);
  EXPECT_EQ(g_SequenceManager.FindIndexByName("seq"), 0);
  EXPECT_EQ(g_SequenceManager.FindIndexByName("none"), -1);
  // Two sequences were loaded, so index 2 is one past the last and has no name.
  EXPECT_EQ(g_SequenceManager.GetName(2), nullptr);
}

TEST_F(SequenceChunksTest, DamageFailsTheLoadAndLeavesNothing) {
  // Every count and offset of a valid file, one past the end (or too large), fails.
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "seq_damaged"};
  gd::SequenceTrackSpec real{.type = "RealTrack", .name = "r"};
  real.keyframes = {{.frame = 0, .keys = {gd::RealKey(0, 1.0f)}}};
  // The owned curve would join the curve table during the load, so a failing load has something to
  // take out again.
  real.curves = {{.curve = {.channels = {{.points = {{0, 0}}}}}}};
  s.tracks = {real};
  s.messageKeyframes = {{.frame = 1, .keys = {gd::MessageKey(0, {"m"})}}};
  gd::WriteSequences(w, {s});
  std::vector<uint8_t> good = w.Build();
  // The SEQN data and its record.
  uint32_t chunk = 0;
  for (uint32_t at = 8; at + 8 <= good.size(); at += 8 + LoadU32(good.data() + at + 4))
    if (std::memcmp(good.data() + at, "SEQN", 4) == 0) chunk = at + 8;
  ASSERT_NE(chunk, 0u);
  // A chunk's length is the word directly before its data.
  const uint32_t length = LoadU32(good.data() + chunk - 4);
  const uint32_t end = chunk + length;
  // Each word of the chunk in turn made huge: a count or an offset that leads outside.
  int failures = 0, words = 0;
  // The sweep starts at the second word of the chunk and damages one word per round.
  for (uint32_t at = chunk + 4; at + 4 <= end; at += 4) {
    // A fresh copy each round keeps the damage to a single word.
    std::vector<uint8_t> bad = good;
    StoreU32(bad.data() + at, 0x7FFFFFF0u);
    GameImage img;
    img.data = bad.data();
    img.length = uint32_t(bad.size());
    GameData_BeginPass();
    Sequence_Load(bad.data() + chunk, length, img);
    ++words;
    if (!std::string(GameData_FirstFault()).empty()) {
      ++failures;
      // The streamed number is the byte offset of the damaged word within the chunk, which tells
      // which field a failure belongs to.
      EXPECT_EQ(g_SequenceManager.sequences.count, 0) << at - chunk;
      EXPECT_EQ(g_AnimCurveManager.curves.count, 0) << at - chunk;
    }
    // Some rounds load without a fault, so the managers are emptied after each one; otherwise the
    // next round would find sequences left over.
    SequenceManagers_FreeAll();
  }
  // Words that are frames, values or flags may take any value; counts and offsets not.
  EXPECT_GT(failures, 8);
  EXPECT_LT(failures, words);
  // Cut short: the record's last word lies past the end of the image.
  GameImage cut;
  cut.data = good.data();
  // The image ends one word early while the chunk length passed in stays the full one, so the
  // fault has to come from the image's bound.
  cut.length = end - 4;
  GameData_BeginPass();
  Sequence_Load(good.data() + chunk, length, cut);
  // The fault text must give the position of the broken record, here the first.
  EXPECT_NE(std::string(GameData_FirstFault()).find("sequence 0 ("), std::string::npos)
      << GameData_FirstFault();
  EXPECT_EQ(g_SequenceManager.sequences.count, 0);
}

TEST_F(SequenceChunksTest, UnknownTypesAndCurvesAfterSequencesAreRefused) {
  {
    gd::GameDataWriter w = Writer();
    gd::SequenceSpec s{.name = "seq"};
    // Without its prefix the type is written as "RealTrack" instead of "KVRealTrack", which the
    // reader does not know.
    s.tracks = {{.type = "RealTrack", .typePrefix = ""}};
    gd::WriteSequences(w, {s});
    Load(w);
    EXPECT_NE(std::string(GameData_FirstFault()).find("Unknown sequence track type"),
              std::string::npos)
        << GameData_FirstFault();
    EXPECT_EQ(g_SequenceManager.sequences.count, 0);
  }
  GameData_BeginPass();
  {
    gd::GameDataWriter w = Writer();
    gd::SequenceSpec s{.name = "seq"};
    gd::SequenceTrackSpec t{.type = "GroupTrack"};
    // The track's own curve goes into the curve table during the sequence load. If the curve chunk
    // came later, its curves could no longer take their positions as ids, because slot 0 would be
    // in use.
    t.curves = {{.curve = {}}};
    s.tracks = {t};
    gd::WriteSequences(w, {s});
    gd::WriteAnimCurves(w, {{.name = "late"}});
    w.SetChunkOrder({"SEQN", "ACRV"});
    Load(w);
    EXPECT_NE(std::string(GameData_FirstFault()).find("animation curves after sequences"),
              std::string::npos)
        << GameData_FirstFault();
    // The refused chunk must not leave its curve behind.
    EXPECT_EQ(g_AnimCurveManager.FindIndexByName("late"), -1);
  }
}

TEST_F(SequenceChunksTest, ASpriteCarriesItsOwnSequence) {
  Sequence_RegisterModule();
  gd::GameDataWriter w = Writer();
  gd::SequenceSpec s{.name = "spr_seq", .xorigin = 3, .yorigin = -2};
  gd::SequenceTrackSpec frames{.type = "SpriteFramesTrack"};
  // Two frames one after the other: the first covers 0 to 2 and the second starts at 2 with length
  // 3.
  frames.keyframes = {{.frame = 0, .length = 2, .keys = {gd::IntKey(0, 0)}},
                      {.frame = 2, .length = 3, .keys = {gd::IntKey(0, 1)}}};
  s.tracks = {frames};
  gd::SpriteSpec sprite{.name = "spr", .version = 2, .kind = 0};
  sprite.sequence = gd::SpriteSequenceWriter(s);
  gd::WriteSprites(w, {sprite});
  file_ = w.Build();
  image_.data = file_.data();
  image_.length = uint32_t(file_.size());
  uint32_t element = 0;
  // The second word of the SPRT data, 12 bytes from the chunk's tag, is the file offset of the
  // first sprite.
  for (uint32_t at = 8; at + 8 <= file_.size(); at += 8 + image_.U32(at + 4))
    if (std::memcmp(file_.data() + at, "SPRT", 4) == 0) element = image_.U32(at + 12);
  ASSERT_NE(element, 0u);
  const bool newer = g_NewerRuntime;
  g_NewerRuntime = true;
  CSprite sp;
  const bool loaded = sp.LoadFromChunk(image_, element, "spr");
  // The flag is put back before the assertion, because a failing ASSERT leaves the test at once
  // and would skip a later restore.
  g_NewerRuntime = newer;
  ASSERT_TRUE(loaded) << GameData_FirstFault();
  ASSERT_NE(sp.sequence, nullptr);
  auto* seq = static_cast<CSequence*>(sp.sequence);
  EXPECT_STREQ(seq->name, "spr_seq");
  // The sequence came from a file, but as part of a sprite it is not marked as game data, unlike
  // those of the SEQN chunk.
  EXPECT_FALSE(seq->fromGameData);
  // The sprite's origin equals the one given to its sequence, 3 and -2.
  EXPECT_EQ(sp.xOrigin, 3);
  EXPECT_EQ(sp.yOrigin, -2);
  // The sprite stays alive through collections while it holds the sequence.
  GC_CollectAll();
  ASSERT_EQ(seq->firstTrack->type, kTrackTypeSpriteFrames);
  EXPECT_EQ(static_cast<CSequenceSpriteFramesTrack*>(seq->firstTrack)->Store()->keyframeCount, 2);
  // Clear must let go of the sequence, so seq is not used after this line.
  sp.Clear();
  EXPECT_EQ(sp.sequence, nullptr);
}

}  // namespace

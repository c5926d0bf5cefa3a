// Skeletal sprites from the game file's sprite chunk (records written by the game-data
// writer), their instance state with events, attachments from sprites and copies, and
// the built-ins over them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "assets/resource_builtins.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gamedata/image_blobs.h"
#include "gamedata/skeleton_record.h"
#include "gfx/console_capture.h"
#include "gfx/d3d_textures.h"
#include "gfx/texture_records.h"
#include "run/event_numbers.h"
#include "run/instance_fixture.h"
#include "run/main_loop.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_fixture.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_chunk_load.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;

// Builds an opaque white page of four bytes per pixel, so side 2 gives 2 * 2 * 4 = 16 bytes. The
// cast comes first so the whole product is computed in size_t.
std::vector<uint8_t> RawPage(uint32_t side) {
  std::vector<uint8_t> px(size_t(side) * side * 4, 0xFF);
  return gamedata::MakeRawBlob(side, side, px.data());
}

// An atlas of `pages` pages, each with one region named px (first page) or pN.
std::string Atlas(int pages) {
  std::string a;
  for (int p = 0; p < pages; ++p) {
    // A blank line is what separates pages in the atlas text, so it goes before each page but the
    // first. Atlas(4) gives page0.png to page3.png with the regions px, p1, p2 and p3.
    if (p) a += "\n";
    a += "page" + std::to_string(p) + ".png\nfilter: Nearest, Nearest\n";
    a += (p == 0 ? std::string("px") : "p" + std::to_string(p)) + "\n  xy: 0, 0\n  size: 2, 2\n";
  }
  return a;
}

// Fixture that starts each test with empty sprite and texture tables and with both consoles
// captured as text. Tests load a chunk with LoadRig, make an instance with RigInstance, then drive
// its skeletal state directly or through CallBuiltin.
class SkeletonSpriteTest : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // Saved before the capture replaces it, so that TearDown can put the former console back.
    savedOutput_ = OutputConsole;
    OutputConsole = &output_;
    DebugConsole = &debugText_;
    Sprite_RegisterModule();
    // The error count adds up over loads, and RecordVersions expects exact values (0, then 1), so
    // each test has to start from zero.
    SkeletonSprite_ResetErrors();
    GR_Texture_FreeAll();
    Sprite_Init();
    // Registers the skeleton built-ins that the tests later call by name.
    kvtest::EnsureBuiltins("skeleton_animation_set", [] {
      SkeletonBuiltins_Register();
      g_GraphicsFamilies.SkeletalAnimation();
    });
    // -1 means no event map is current. The event test checks that the value returns to -1 once
    // the event is over.
    EventDataMap = -1;
    g_InstanceBeingDrawn = nullptr;
  }
  // Instances go before the sprites they show, and sprites before the textures of their pages. The
  // console is put back while output_ still exists, since members are destroyed only after
  // TearDown.
  void TearDown() override {
    g_InstanceBeingDrawn = nullptr;
    room_.FreeActiveInstances();
    Sprite_Init();
    GR_Texture_FreeAll();
    OutputConsole = savedOutput_;
    EventTest::TearDown();
  }

  // Sprite 0: the rig from a record; sprite 1: a 16 x 16 bitmap sprite.
  bool LoadRig(gamedata::SkeletonRecordSpec record, bool withBall = true) {
    gamedata::SpriteSpec rig;
    rig.name = "spr_rig";
    rig.width = rig.height = 20;
    rig.version = 3;
    rig.kind = 2;
    rig.skeletonRecord = gamedata::WriteSkeletonRecord(record);
    // The position in this vector becomes the sprite index. The rig has to stay first, because
    // Rig() reads index 0 and the tests pass 1.0 for the ball.
    std::vector<gamedata::SpriteSpec> sprites = {rig};
    if (withBall) {
      gamedata::SpriteSpec ball;
      ball.name = "spr_ball";
      ball.width = ball.height = 16;
      ball.xOrigin = ball.yOrigin = 8;
      ball.frames = {0};
      sprites.push_back(ball);
    }
    // The chunk goes into a member, so its bytes outlive this call and last as long as the
    // fixture.
    return kvtest::LoadSpriteChunk(sprites, false, &file_);
  }
  // The usual rig for tests that are not about the record format: version 2 with a single 2 x 2
  // page.
  bool LoadRig() {
    return LoadRig({.version = 2,
                    .json = kvtest::RigJson(),
                    .atlas = kvtest::kRigAtlas,
                    .pages = {{2, 2, RawPage(2)}}});
  }
  // Looks the sprite up on each call instead of keeping a pointer, because some tests load again
  // and replace sprite 0. A non-null result only says that a skeleton object exists; whether it
  // holds data is for IsValid() to tell.
  CSkeletonSprite* Rig() { return Sprite_Data(0) ? Sprite_Data(0)->skeleton : nullptr; }

  // An instance of object 0 showing the rig.
  CInstance* RigInstance() {
    // Only the sprite index is set here. Tests call SkeletonInstance_Of or a skeleton built-in
    // before they read inst->skeleton.
    CInstance* inst = Make(0);
    inst->sprite_index = 0;
    return inst;
  }

  std::vector<uint8_t> file_;
  // Messages pile up in these until a test clears them. Checks for an exact text therefore clear
  // first, while the others search with find.
  kvtest::CapturedConsole output_, debugText_;

 private:
  tagIConsole* savedOutput_ = nullptr;
};

// Loads three chunks in a row over the same sprite table and checks after each what became of
// sprite 0.
TEST_F(SkeletonSpriteTest, RecordVersions) {
  // Version 1: one page whose size comes from the header.
  ASSERT_TRUE(LoadRig({.version = 1,
                       .json = kvtest::RigJson(),
                       .atlas = kvtest::kRigAtlas,
                       .pages = {{3, 5, RawPage(2)}}}));
  ASSERT_NE(Rig(), nullptr);
  ASSERT_TRUE(Rig()->IsValid()) << Rig()->LastError();
  // The largest signed 32-bit value takes the place of a real frame count. The length of an
  // animation in frames comes from Sprite_GetAnimationFrameCount instead.
  EXPECT_EQ(Sprite_Data(0)->frameCount, 2147483647);
  ASSERT_EQ(Rig()->GetAtlasPageCount(), 1);
  // 3 and 5 differ from each other and from the 2 x 2 image, so a swapped pair or a size taken
  // from the image would be noticed.
  EXPECT_EQ(Rig()->GetAtlas()->pages[0]->width, 3);
  EXPECT_EQ(Rig()->GetAtlas()->pages[0]->height, 5);

  // Version 2: three page records; a fourth page in the atlas reuses the third image.
  ASSERT_TRUE(LoadRig({.version = 2,
                       .json = kvtest::RigJson(),
                       .atlas = Atlas(4),
                       .pages = {{2, 2, RawPage(2)}, {4, 4, RawPage(4)}, {8, 8, RawPage(8)}}}));
  ASSERT_TRUE(Rig()->IsValid()) << Rig()->LastError();
  ASSERT_EQ(Rig()->GetAtlasPageCount(), 4);
  // The three records have different sides so that a mix-up in page order shows. The last 8 is the
  // fourth page, which has no record of its own.
  const int sides[4] = {2, 4, 8, 8};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Rig()->GetAtlas()->pages[size_t(p)]->width, sides[p]) << p;
    D3DTexture* t = GR_Texture_GetD3DTexture(Rig()->GetAtlasPageTexture(p));
    ASSERT_NE(t, nullptr) << p;
    EXPECT_EQ(t->width, sides[p]) << p;
  }
  // An index past the last page falls back to page 0. With no pages at all the answer is -1, as
  // the version 3 record shows below.
  EXPECT_EQ(Rig()->GetAtlasPageTexture(9), Rig()->GetAtlasPageTexture(0));
  EXPECT_GE(SkeletonSprite_StashCapacity(), 3);
  EXPECT_EQ(SkeletonSprite_ErrorCount(), 0);

  // Version 3: no skeleton data; the loader reports it and start-up sees the count.
  ASSERT_TRUE(LoadRig({.version = 3,
                       .json = kvtest::RigJson(),
                       .atlas = kvtest::kRigAtlas,
                       .pages = {{2, 2, RawPage(2)}}}));
  // The chunk still loads and the sprite still gets a skeleton object, only one without data. Code
  // that uses it must check IsValid() as well as the pointer.
  ASSERT_NE(Rig(), nullptr);
  EXPECT_FALSE(Rig()->IsValid());
  EXPECT_EQ(Rig()->GetAtlasPageTexture(0), -1);
  EXPECT_EQ(Rig()->GetAtlasPageCount(), 0);
  EXPECT_EQ(SkeletonSprite_ErrorCount(), 1);
  EXPECT_NE(output_.text.find(
                "Spine Error Detected: spr_rig - skeleton record version 3 is not supported\n"),
            std::string::npos)
      << output_.text;
  EXPECT_STREQ(SkeletonSprite_LastError(),
               "Spine Error Detected: spr_rig - skeleton record version 3 is not supported\n");
}

// Overwrites one four-byte field at a time in a good record and expects the whole chunk load to
// fail. An unsupported version, in contrast, lets the load succeed and is only reported.
TEST_F(SkeletonSpriteTest, DamagedRecordsAreRefused) {
  // Lengths, counts and sizes that cannot fit the file fail the load.
  std::vector<uint8_t> record = gamedata::WriteSkeletonRecord({.version = 2,
                                                               .json = kvtest::RigJson(),
                                                               .atlas = kvtest::kRigAtlas,
                                                               .pages = {{2, 2, RawPage(2)}}});
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // The offsets follow the record's layout: the JSON length at 4, the atlas length at 8 and the
  // page count at 12, then both texts from 16 on, then the page fields. The width comes right
  // after the texts and the image size 8 bytes later. The JSON length is chosen near the signed
  // limit: 0x7FFFFFF0 + 16 is 0x80000000, which no longer fits a signed 32-bit sum.
  const Case cases[] = {
      {"JSON length", 4, 0x7FFFFFF0u},
      {"atlas length", 8, 0x10000000u},
      {"page count", 12, 0x00FFFFFFu},
      {"page width", 16 + kvtest::RigJson().size() + std::strlen(kvtest::kRigAtlas), 20000},
      {"page image size", 24 + kvtest::RigJson().size() + std::strlen(kvtest::kRigAtlas),
       0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps exactly one field damaged, so a refusal can be put down to
    // that field.
    std::vector<uint8_t> damaged = record;
    std::memcpy(damaged.data() + c.offset, &c.value, 4);
    gamedata::SpriteSpec rig;
    rig.name = "spr_rig";
    rig.version = 3;
    rig.kind = 2;
    rig.skeletonRecord = damaged;
    EXPECT_FALSE(kvtest::LoadSpriteChunk({rig}, false, &file_)) << c.what;
  }
  // Readable texts where scrambled ones belong are not skeleton JSON: reported, not fatal.
  ASSERT_TRUE(LoadRig({.version = 2,
                       .json = kvtest::RigJson(),
                       .atlas = kvtest::kRigAtlas,
                       .pages = {{2, 2, RawPage(2)}},
                       .scramble = false}));
  // The load itself succeeded above, so the failure shows only in the skeleton's state and in the
  // message. Just the message's prefix is compared, which leaves the wording of the reason open.
  EXPECT_FALSE(Rig()->IsValid());
  EXPECT_NE(output_.text.find("Spine Error Detected: spr_rig - "), std::string::npos);
}

// What a layer element wraps at: a skeletal sprite's first animation in frames (one second
// at 15 frames a second here), 1 without skeleton data, a bitmap's frame count, 0 for none.
TEST_F(SkeletonSpriteTest, AnimationFrameCountIsTheFirstAnimationsFrames) {
  ASSERT_TRUE(LoadRig());
  // A process-wide flag, put back at the end of the test. Only EXPECT checks follow, so a failed
  // one does not return early and skip the restore.
  const bool savedNewer = g_NewerRuntime;
  g_NewerRuntime = true;
  CSprite* rig = Sprite_Data(0);
  rig->playbackSpeedType = 0;
  rig->playbackSpeed = 15;
  // One second of animation at 15 frames a second makes 15 frames.
  EXPECT_EQ(Sprite_GetAnimationFrameCount(0), 15);
  EXPECT_EQ(Sprite_GetAnimationFrameCount(1), Sprite_Data(1)->frameCount);
  EXPECT_EQ(Sprite_GetAnimationFrameCount(57), 0);
  CSkeletonSprite* skeleton = rig->skeleton;
  // The skeleton is detached only for the next check and then handed back, so the sprite does not
  // lose it.
  rig->skeleton = nullptr;
  EXPECT_EQ(Sprite_GetAnimationFrameCount(0), 1);
  rig->skeleton = skeleton;
  g_NewerRuntime = savedNewer;
}

// sprite_flush and sprite_prefetch treat a skeletal sprite's atlas pages: the answer stays
// -1, a page without a texture is named, and a sprite without skeleton data is named.
TEST_F(SkeletonSpriteTest, FlushAndPrefetchTreatTheAtlasPages) {
  ASSERT_TRUE(LoadRig());
  // These built-ins belong to the sprite resource family, which SetUp does not register.
  kvtest::EnsureBuiltins("sprite_flush", [] { ::Call(g_ResourceFamilyHooks.Sprites); });
  ASSERT_TRUE(GR_Texture_Exists(Rig()->GetAtlasPageTexture(0)));
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double result;
  };
  RValue list;
  RValue_MakeArray(&list);
  // The rig is the second element, so the _multi calls have to go past the first entry to reach
  // it.
  Array_Resize(list.arr, 2);
  *Array_Entry(list.arr, 0) = RValue(1.0);  // the bitmap sprite, then the rig
  *Array_Entry(list.arr, 1) = RValue(0.0);
  // The bitmap sprite alone answers 0, but one skeletal sprite in the array is enough to make the
  // answer -1. Since -1 also comes back when nothing is wrong, the debug text is what tells a good
  // call from a bad one.
  const Case cases[] = {
      {"sprite_flush", {RValue(0.0)}, -1},   {"sprite_prefetch", {RValue(0.0)}, -1},
      {"sprite_flush_multi", {list}, -1},    {"sprite_prefetch_multi", {list}, -1},
      {"sprite_prefetch", {RValue(1.0)}, 0},
  };
  for (const Case& c : cases) {
    debugText_.text.clear();
    EXPECT_EQ(Num(CallBuiltin(c.name, c.args)), c.result) << c.name;
    EXPECT_EQ(debugText_.text, "") << c.name;
  }
  // The page's texture gone: named for each call.
  GR_Texture_Free(Rig()->GetAtlasPageTexture(0));
  debugText_.text.clear();
  EXPECT_EQ(Num(CallBuiltin("sprite_prefetch", {RValue(0.0)})), -1);
  EXPECT_EQ(debugText_.text,
            "sprite_prefetch: spine sprite atlas texture not valid (sprite id 0)\n");
  debugText_.text.clear();
  // Only the rig is named in the message; the bitmap sprite in the same array adds no text.
  EXPECT_EQ(Num(CallBuiltin("sprite_flush_multi", {list})), -1);
  EXPECT_EQ(debugText_.text,
            "sprite_flush_multi: spine sprite atlas texture not valid (sprite id 0)\n");
  // No skeleton data at all.
  CSkeletonSprite* skeleton = Sprite_Data(0)->skeleton;
  Sprite_Data(0)->skeleton = nullptr;
  debugText_.text.clear();
  EXPECT_EQ(Num(CallBuiltin("sprite_flush", {RValue(0.0)})), -1);
  EXPECT_EQ(debugText_.text, "sprite_flush: spine sprite does not have skeleton (sprite id 0)\n");
  // Put back so that the sprite has its skeleton again when TearDown empties the sprite table.
  Sprite_Data(0)->skeleton = skeleton;
  RValue_Free(&list);
}

TEST_F(SkeletonSpriteTest, DataQueriesListWhatTheRigHolds) {
  ASSERT_TRUE(LoadRig());
  const int32_t list = DsList_Create();
  CDS_List* l = DsList_Get(list);
  Rig()->GetAnimationNames(l);
  // The four are hold0, hold90, turn and evt, which other tests play by name. hold0 comes first,
  // which also makes it the animation an instance starts with.
  ASSERT_EQ(l->Size(), 4);
  EXPECT_STREQ(RValue_GetString(l->GetAt(0)), "hold0");
  l->Clear();
  Rig()->GetSlotData(l);
  ASSERT_EQ(l->Size(), 4);
  // Each list entry is the id of a map describing one slot. Entry 2 is cover, which has no
  // attachment in the setup pose.
  CDS_Map* cover = DsMap_Get(int32_t(RValue_ToReal(l->GetAt(2))));
  ASSERT_NE(cover, nullptr);
  const RValue key("attachment");
  EXPECT_STREQ(RValue_GetString(&cover->FindNode(&key)->value), "(none)");
  // Through the built-ins: a bitmap sprite is refused, a bad list raises.
  EXPECT_EQ(kvtest::ErrorOf([&] {
              CallBuiltin("skeleton_skin_list", {1.0, double(list)});
            }),
            "skeleton_skin_list: Sprite is not a Skeleton");
  EXPECT_EQ(kvtest::ErrorOf([&] {
              CallBuiltin("skeleton_bone_list", {0.0, 99.0});
            }),
            "Data structure with index does not exist.");
  l->Clear();
  // The list is cleared first, so the size below counts only what this call adds: the bones root
  // and child.
  EXPECT_EQ(Num(CallBuiltin("skeleton_bone_list", {0.0, double(list)})), -1.0);
  EXPECT_EQ(l->Size(), 2);
  DsList_DestroyIndex(list);
}

TEST_F(SkeletonSpriteTest, EventKeyPerformsSubEvent59WithItsMap) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj", -1, {{kEvOther, 58}, {kEvOther, 59}}}});
  CInstance* inst = RigInstance();
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  ASSERT_NE(st, nullptr);
  // The handler copies the values out here, because the map is destroyed before Update returns and
  // could not be read afterwards.
  std::map<std::string, std::string> seen;
  int32_t mapSeen = -1;
  actions[{0, kEvOther, 59}] = [&](CInstance*, CInstance*) {
    mapSeen = EventDataMap;
    CDS_Map* m = DsMap_Get(EventDataMap);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 5);
    for (const char* k : {"name", "track", "integer", "float", "string"}) {
      const RValue key(k);
      DsMapElement* e = m->FindNode(&key);
      ASSERT_NE(e, nullptr) << k;
      // Numbers arrive as reals and are stored as text, so the integer 7 is kept as "7.000000".
      // The expected values below go through std::to_string for the same reason.
      seen[k] = e->value.Kind() == KIND_STRING ? RValue_GetString(&e->value)
                                               : std::to_string(RValue_ToReal(&e->value));
    }
  };
  st->SetAnimation("evt");
  // No instance recorded as being drawn: the event is not performed.
  st->Update(20, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_TRUE(seen.empty());
  // Goes back to frame 0 so that the next step to frame 20 passes the event key again. Without it
  // the second Update would have no key to pass.
  st->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  // Drops what was logged so far, so that the indices below count from the next Update.
  log.clear();
  g_InstanceBeingDrawn = inst;
  st->Update(20, 0, 0, 1, 1, 0, inst, nullptr);
  g_InstanceBeingDrawn = nullptr;
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen["name"], "hit");
  EXPECT_EQ(seen["track"], std::to_string(0.0));
  EXPECT_EQ(seen["integer"], std::to_string(7.0));
  EXPECT_EQ(seen["float"], std::to_string(2.5));
  EXPECT_EQ(seen["string"], "boom");
  EXPECT_EQ(EventDataMap, -1);
  EXPECT_EQ(DsMap_Get(mapSeen), nullptr);  // the map is gone
  // The event, then the pose's own sub-event 58.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].number, 59);
  EXPECT_EQ(log[1].number, 58);
  // Posing again unchanged with the instance still performs sub-event 58.
  st->Update(20, 0, 0, 1, 1, 0, inst, nullptr);
  // Staying on frame 20 passes no key, so there is no second 59. The global is already null here,
  // so sub-event 58 depends on the instance passed to Update and not on g_InstanceBeingDrawn.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].number, 58);
}

TEST_F(SkeletonSpriteTest, AttachmentFromASpriteIsMadeOnceWhenSetTwice) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* inst = RigInstance();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Num(CallBuiltin("skeleton_attachment_set", {"cover", 1.0}, inst)), 1.0);
    EXPECT_EQ(Str(CallBuiltin("skeleton_attachment_get", {"cover"}, inst)), "spr_ball");
  }
  // The second call finds the attachment already made for spr_ball and reuses it. A game that sets
  // it every step therefore does not pile up attachments.
  EXPECT_EQ(inst->skeleton->CreatedCount(), 1);
  // A sprite index naming no sprite empties the slot.
  CallBuiltin("skeleton_attachment_set", {"cover", 42.0}, inst);
  EXPECT_EQ(Str(CallBuiltin("skeleton_attachment_get", {"cover"}, inst)), "");
  // A skin's attachment of the name wins over a made one.
  ASSERT_TRUE(inst->skeleton->CreateAttachmentFromSprite("px", Sprite_Data(1), 0, 0, 0, 1, 1, 0,
                                                         0xFFFFFFFF, 1));
  // px now names two things: the region in the rig's skin and the attachment just made from the
  // ball.
  inst->skeleton->SetAttachment("cover", "px", false);
  const skel::Slot* cover = inst->skeleton->GetSkeleton()->FindSlot("cover");
  EXPECT_EQ(cover->attachment->type, skel::AttachmentType::Region);
  // The page name shows which of the two was taken, as the skin's px lies on a page of the rig's
  // atlas.
  EXPECT_NE(static_cast<const skel::RegionAttachment*>(cover->attachment)->region->page->name,
            "spr_ball");
}

TEST_F(SkeletonSpriteTest, AttachmentsRefusedAndWarned) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* inst = RigInstance();
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  // A sprite with a name but no image, so there is nothing to build a region from.
  CSprite bare;
  bare.name = "spr_bare";
  EXPECT_FALSE(st->CreateAttachmentFromSprite("a", &bare, 0, 0, 0, 1, 1, 0, 0xFFFFFFFF, 1));
  EXPECT_NE(output_.text.find("ERROR: Sprite 'spr_bare' is not valid for use as an attachment\n"),
            std::string::npos);
  // A cropped frame still becomes an attachment, with the warning.
  TexturePageEntry* original = Sprite_Data(1)->entries[0];
  // Works on a local copy so that the shared page entry keeps its own values. A crop width of 12
  // is less than the sprite's width of 16.
  TexturePageEntry cropped = *original;
  cropped.cropWidth = 12;
  Sprite_Data(1)->entries[0] = &cropped;
  EXPECT_TRUE(st->CreateAttachmentFromSprite("c", Sprite_Data(1), 0, 0, 0, 1, 1, 0, 0xFFFFFFFF, 1));
  EXPECT_NE(debugText_.text.find(
                "WARNING: Sprite 'spr_ball' is cropped, sprites used by Spine must be uncropped\n"),
            std::string::npos);
  // The sprite must not keep a pointer to the local copy, which ends with this test.
  Sprite_Data(1)->entries[0] = original;
  // The name is a string literal and not the sprite's own memory, so it is taken off before bare
  // is destroyed.
  bare.name = nullptr;
}

TEST_F(SkeletonSpriteTest, BuiltinsAnswerAsSpecified) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* inst = RigInstance();
  // Any value other than 0 would do; it makes the reset below visible.
  inst->image_index = 12;
  EXPECT_EQ(Num(CallBuiltin("skeleton_animation_set", {"nothing"}, inst)), 1.0);
  EXPECT_EQ(inst->image_index, 0.0f);  // reset even for a missing animation
  // The failed set left the current animation alone, so the rig's first one is still playing.
  EXPECT_EQ(Str(CallBuiltin("skeleton_animation_get_ext", {}, inst)), "hold0");
  CallBuiltin("skeleton_animation_set_ext", {"hold90", 1.0}, inst);
  EXPECT_EQ(Str(CallBuiltin("skeleton_animation_get_ext", {1.0}, inst)), "hold90");
  // This is 0xFFFFFFFF as an unsigned number, not -1. An unknown slot gives the same value as an
  // untinted one, so the answer cannot be used to test whether a slot exists.
  EXPECT_EQ(Num(CallBuiltin("skeleton_slot_colour_get", {"body"}, inst)), 4294967295.0);
  EXPECT_EQ(Num(CallBuiltin("skeleton_slot_colour_get", {"nope"}, inst)), 4294967295.0);
  // No events in the animation: {-1}.
  RValue frames = CallBuiltin("skeleton_animation_get_event_frames", {"turn", "hit"}, inst);
  ASSERT_EQ(frames.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(frames.arr), 1);
  EXPECT_EQ(Array_Entry(frames.arr, 0)->val, -1.0);
  // The four-point box polygon named hit: ten elements.
  inst->skeleton->Update(0, 100, 100, 1, 1, 0, nullptr, nullptr);
  RValue bounds = CallBuiltin("skeleton_get_bounds", {0.0}, inst);
  ASSERT_EQ(bounds.Kind(), KIND_ARRAY);
  // The array holds the point count, the name, then x and y for each point: 2 + 4 * 2 = 10.
  // Element 4 is the x of the second point, and the box is 20 wide, so 100 + 20 = 120.
  ASSERT_EQ(Array_Length(bounds.arr), 10);
  EXPECT_EQ(Array_Entry(bounds.arr, 0)->val, 4.0);
  EXPECT_STREQ(RValue_GetString(Array_Entry(bounds.arr, 1)), "hit");
  EXPECT_EQ(Array_Entry(bounds.arr, 4)->val, 120.0);
  RValue none = CallBuiltin("skeleton_get_bounds", {3.0}, inst);
  // An index past the last polygon still gives an array with the count and the name, but with no
  // coordinates.
  ASSERT_EQ(Array_Length(none.arr), 2);
  // Bones: the current values with their world ones, then a setup value changed.
  const int32_t map = DsMap_Create();
  EXPECT_EQ(Num(CallBuiltin("skeleton_bone_state_get", {"child", double(map)}, inst)), 1.0);
  CDS_Map* m = DsMap_Get(map);
  const RValue worldX("worldX"), parent("parent"), x("x");
  ASSERT_NE(m->FindNode(&worldX), nullptr);
  // The rig stands at x 100 and the child lies 10 to the right of the root.
  EXPECT_EQ(m->FindNode(&worldX)->value.val, 110.0);
  EXPECT_STREQ(RValue_GetString(&m->FindNode(&parent)->value), "root");
  // Emptied so that x is the only key handed to the set call, without the values the state query
  // wrote.
  m->Clear();
  m->AddKeyValue("x", 4);
  EXPECT_EQ(Num(CallBuiltin("skeleton_bone_data_set", {"child", double(map)}, inst)), 1.0);
  // The change lands in the setup data held by the sprite, not in this instance's own bone.
  EXPECT_EQ(Rig()->Data()->FindBone("child")->x, 4.0f);
  // An unknown bone and a missing map both answer 0 quietly, while skeleton_bone_list raises an
  // error for a missing list.
  EXPECT_EQ(Num(CallBuiltin("skeleton_bone_data_get", {"nope", double(map)}, inst)), 0.0);
  EXPECT_EQ(Num(CallBuiltin("skeleton_bone_data_get", {"child", 99.0}, inst)), 0.0);
  DsMap_DestroyIndex(map);
  // Without a state: the defaults.
  CInstance* plain = Make(0);
  EXPECT_EQ(Num(CallBuiltin("skeleton_animation_get_frame", {0.0}, plain)), -1.0);
  EXPECT_EQ(CallBuiltin("skeleton_skin_get", {}, plain).Kind(), KIND_STRING);
  EXPECT_EQ(Num(CallBuiltin("skeleton_get_num_bounds", {}, plain)), 0.0);
}

TEST_F(SkeletonSpriteTest, SlotHitsTopmostFirst) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* inst = RigInstance();
  inst->x = 50;
  inst->y = 50;
  CSkeletonInstance* st = SkeletonInstance_Of(inst);
  // cover starts empty. Giving it px puts a second square exactly over the one of body, so the
  // order of the hits can be checked.
  st->SetAttachment("cover", "px", false);
  const int32_t list = DsList_Create();
  // The child's square is at 56..64 x 46..54; the box polygon at 50..70 x 50..70.
  RValue r = CallBuiltin("skeleton_find_slot", {60.0, 52.0, double(list)}, inst);
  EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
  CDS_List* l = DsList_Get(list);
  // The point 60, 52 is inside both squares and inside the box. The slots come back through the
  // list, and the built-in itself returns undefined.
  ASSERT_EQ(l->Size(), 3);
  EXPECT_STREQ(RValue_GetString(l->GetAt(0)), "cover");
  EXPECT_STREQ(RValue_GetString(l->GetAt(1)), "body");
  EXPECT_STREQ(RValue_GetString(l->GetAt(2)), "hitbox");
  // Above the box only the squares; the point attachment never matches.
  CallBuiltin("skeleton_find_slot", {57.0, 47.0, double(list)}, inst);
  // At y 47 the point is above the box, which starts at 50. The size drops from 3 to 2 on the same
  // list, so the call empties the list before filling it.
  ASSERT_EQ(l->Size(), 2);
  EXPECT_STREQ(RValue_GetString(l->GetAt(0)), "cover");
  DsList_DestroyIndex(list);
}

TEST_F(SkeletonSpriteTest, InstanceCopyCopiesThePose) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* src = RigInstance();
  CSkeletonInstance* st = SkeletonInstance_Of(src);
  st->SetAnimation("turn");
  // Frame 15 turns the child by 45 degrees, away from the setup pose, so a newly made state
  // without the copied pose would not match.
  st->Update(15, 30, 40, 1, 1, 0, nullptr, nullptr);
  CInstance* dst = Make(0);
  dst->CopyFrom(src, false);
  ASSERT_NE(dst->skeleton, nullptr);
  // The copy needs a state of its own; a shared pointer would tie both instances to one pose.
  ASSERT_NE(dst->skeleton, src->skeleton);
  const skel::Bone* a = src->skeleton->GetSkeleton()->FindBone("child");
  const skel::Bone* b = dst->skeleton->GetSkeleton()->FindBone("child");
  // The copy was never updated itself, so its rotation and world position can only come from the
  // source's pose.
  EXPECT_NEAR(b->rotation, 45.0f, 1e-4);
  EXPECT_NEAR(b->worldX, a->worldX, 1e-4);
  EXPECT_NEAR(b->worldY, a->worldY, 1e-4);
  EXPECT_NEAR(b->c, a->c, 1e-5);
}

TEST_F(SkeletonSpriteTest, FreeingTheRigDropsTheStatesOfItsInstances) {
  ASSERT_TRUE(LoadRig());
  MakeObjects({{"obj"}});
  CInstance* inst = RigInstance();
  // Makes sure a state exists first, otherwise the null check after the sprites are freed would
  // prove nothing.
  ASSERT_NE(SkeletonInstance_Of(inst), nullptr);
  Sprite_Init();  // every sprite freed: no state may point at the freed data
  EXPECT_EQ(inst->skeleton, nullptr);
  // The instance still has sprite index 0, but no sprite is there any more, so asking again must
  // not build a new state.
  EXPECT_EQ(SkeletonInstance_Of(inst), nullptr);
}

}  // namespace

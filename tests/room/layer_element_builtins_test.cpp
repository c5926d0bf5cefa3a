// The background and sprite element built-ins and the tile-set texture built-ins.
#include <cmath>

#include "assets/sprite_table.h"
#include "gfx/quad_drawing.h"
#include "layer_builtin_fixture.h"
#include "room/layer_builtins_tileset.h"
#include "room/room_module.h"
#include "run/game_clock.h"
#include "run/instance_lists.h"
#include "sprite/sprite.h"

namespace {

using LayerElementBuiltins = layertest::LayerBuiltinFixture;

// Both kinds start with all 32 blend bits set. The sprite getter widens them as unsigned and gives
// 4294967295, while the background getter reads the same bits as signed and gives -1.
TEST_F(LayerElementBuiltins, BlendReadsUnsignedForSpritesAndSignedForBackgrounds) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "art");
  const double s = Num("layer_sprite_create", {Id(l), RValue(1), RValue(2), RValue(3)});
  const double b = Num("layer_background_create", {RValue("art"), RValue(4)});
  EXPECT_EQ(Num("layer_sprite_get_blend", {RValue(s)}), 4294967295.0);
  EXPECT_EQ(Num("layer_background_get_blend", {RValue(b)}), -1);
  Call("layer_sprite_blend", {RValue(s), RValue(0x80FF00)});
  EXPECT_EQ(Num("layer_sprite_get_blend", {RValue(s)}), double(0x80FF00));
}

TEST_F(LayerElementBuiltins, NewElementsStartFromTheirDefaults) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "art");
  const double s = Num("layer_sprite_create", {Id(l), RValue(10.5), RValue(-2.25), RValue(3)});
  const double b = Num("layer_background_create", {Id(l), RValue(4)});
  struct Case {
    const char* getter;
    double element, value;
  };
  const Case cases[] = {
      {"layer_sprite_get_sprite", s, 3},      {"layer_sprite_get_x", s, 10.5},
      {"layer_sprite_get_y", s, -2.25},       {"layer_sprite_get_index", s, 0},
      {"layer_sprite_get_speed", s, 1},       {"layer_sprite_get_xscale", s, 1},
      {"layer_sprite_get_angle", s, 0},       {"layer_sprite_get_alpha", s, 1},
      {"layer_background_get_sprite", b, 4},  {"layer_background_get_visible", b, 1},
      {"layer_background_get_htiled", b, 0},  {"layer_background_get_vtiled", b, 0},
      {"layer_background_get_stretch", b, 0}, {"layer_background_get_xscale", b, 1},
      {"layer_background_get_yscale", b, 1},  {"layer_background_get_alpha", b, 1},
      {"layer_background_get_index", b, 0},   {"layer_background_get_speed", b, 1},
  };
  // Exact equality is enough here, since 10.5, -2.25 and the small whole numbers all have exact
  // binary forms.
  for (const Case& c : cases) EXPECT_EQ(Num(c.getter, {RValue(c.element)}), c.value) << c.getter;
  // The newer element goes first: non-instance elements follow only the active instances.
  EXPECT_EQ(l->elements.first->id, int32_t(b));
  EXPECT_EQ(l->elements.count, 2);
}

// Setters do no range checking: alpha 2, angle 450 and negative scales come back as written. A
// sprite number is cut to a whole one, so 9.8 reads back as 9.
TEST_F(LayerElementBuiltins, SettersStoreUncheckedValuesAndTheGettersReadThem) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "art");
  const double s = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(3)});
  const double b = Num("layer_background_create", {Id(l), RValue(4)});
  // Here value is what the setter is given, read is what the getter must then return, and answer
  // is the setter's own return value. That is -1 throughout except for layer_sprite_index, which
  // answers 0.
  struct Case {
    const char* setter;
    const char* getter;
    double element, value, read, answer;
  };
  // The last two rows write the same field through two names. Their values differ, 6 and then 7,
  // so the second row cannot pass on what the first one stored.
  const Case cases[] = {
      {"layer_sprite_change", "layer_sprite_get_sprite", s, 9.8, 9, -1},
      {"layer_sprite_index", "layer_sprite_get_index", s, 7.5, 7.5, 0},
      {"layer_sprite_speed", "layer_sprite_get_speed", s, -0.5, -0.5, -1},
      {"layer_sprite_xscale", "layer_sprite_get_xscale", s, -2, -2, -1},
      {"layer_sprite_yscale", "layer_sprite_get_yscale", s, 3, 3, -1},
      {"layer_sprite_angle", "layer_sprite_get_angle", s, 450, 450, -1},
      {"layer_sprite_alpha", "layer_sprite_get_alpha", s, 2, 2, -1},
      {"layer_sprite_x", "layer_sprite_get_x", s, 17.25, 17.25, -1},
      {"layer_sprite_y", "layer_sprite_get_y", s, -4, -4, -1},
      {"layer_background_visible", "layer_background_get_visible", b, 0, 0, -1},
      {"layer_background_htiled", "layer_background_get_htiled", b, 1, 1, -1},
      {"layer_background_vtiled", "layer_background_get_vtiled", b, 1, 1, -1},
      {"layer_background_stretch", "layer_background_get_stretch", b, 1, 1, -1},
      {"layer_background_xscale", "layer_background_get_xscale", b, 0.5, 0.5, -1},
      {"layer_background_yscale", "layer_background_get_yscale", b, -1, -1, -1},
      {"layer_background_blend", "layer_background_get_blend", b, 255, 255, -1},
      {"layer_background_alpha", "layer_background_get_alpha", b, 2, 2, -1},
      {"layer_background_index", "layer_background_get_index", b, 99.5, 99.5, -1},
      {"layer_background_speed", "layer_background_get_speed", b, 0.25, 0.25, -1},
      {"layer_background_sprite", "layer_background_get_sprite", b, 6, 6, -1},
      {"layer_background_change", "layer_background_get_sprite", b, 7, 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    EXPECT_EQ(Num(c.setter, {RValue(c.element), RValue(c.value)}), c.answer);
    EXPECT_EQ(Num(c.getter, {RValue(c.element)}), c.read);
    // The other family's element is left as it was and the getter answers -1.
    const double otherKind = c.element == s ? b : s;
    // A setter gives the same answer for the wrong kind of element as for the right one, so its
    // return value does not tell a caller whether anything was stored.
    EXPECT_EQ(Num(c.setter, {RValue(otherKind), RValue(c.value)}), c.answer);
    EXPECT_EQ(Num(c.getter, {RValue(otherKind)}), -1);
    EXPECT_EQ(Num(c.getter, {RValue(12345)}), -1);
  }
  // By now each setter has also been tried on the wrong kind of element, so the fields are read
  // directly. The casts are unchecked and rely on s naming the sprite and b the background.
  const auto* sprite =
      static_cast<CLayerSpriteElement*>(RoomLayers_GetElementByID(&room_, int32_t(s), nullptr));
  const auto* background =
      static_cast<CLayerBackgroundElement*>(RoomLayers_GetElementByID(&room_, int32_t(b), nullptr));
  EXPECT_EQ(sprite->blend, 0xFFFFFFFFu);  // the background blend never reached it
  EXPECT_EQ(background->data->imageIndex, 99.5f);
}

// For a sprite with frame keys, the requested frame is wrapped into the number of keys. The head
// position is then the start of the key it falls in plus the fraction times that key's length. A
// sprite without keys stores the frame as given and has its head at 0.
TEST_F(LayerElementBuiltins, SpriteIndexFollowsAFrameSequence) {
  // A sprite (7) whose frames come from a sequence of four keyframes of 2 frames each.
  g_LayerSpriteFrameHooks.keyCount = [](int32_t sprite) { return sprite == 7 ? 4 : 0; };
  // Key i starts at 2 * i and lasts 2, so the four keys cover positions 0 to 8.
  g_LayerSpriteFrameHooks.key = [](int32_t, int32_t index, float* key, float* length) {
    *key = float(index) * 2;
    *length = 2;
  };
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  const double seq = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(7)});
  const double plain = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(8)});
  struct Case {
    double element, frame, index, head;
  };
  // With four keys, 7.5 wraps to 3.5: key 3 starts at 6, and half of its length 2 puts the head at
  // 7. A frame of -1 wraps to 3, with the head at 6. For 1.25 nothing wraps, and the head is 2 +
  // 0.25 * 2 = 2.5. Sprite 8 has no keys, so 7.5 stays unwrapped.
  for (const Case& c : {Case{seq, 7.5, 3.5, 7}, Case{seq, -1, 3, 6}, Case{seq, 1.25, 1.25, 2.5},
                        Case{plain, 7.5, 7.5, 0}}) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(Num("layer_sprite_index", {RValue(c.element), RValue(c.frame)}), 0);
    auto* e = static_cast<CLayerSpriteElement*>(
        RoomLayers_GetElementByID(&room_, int32_t(c.element), nullptr));
    EXPECT_FLOAT_EQ(e->imageIndex, float(c.index));
    EXPECT_FLOAT_EQ(e->headPosition, float(c.head));
  }
  // The hooks are global, so they are put back to their defaults for the tests that follow.
  g_LayerSpriteFrameHooks = LayerSpriteFrameHooks{};
}

// Either destroy built-in removes an element of either kind. The answer is -1 whether or not
// something was removed, so the element count and the lookups have to show the effect.
TEST_F(LayerElementBuiltins, DestroyRemovesAnyKindAndDropsAnEmptyDynamicLayer) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "art");
  const double s = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(3)});
  EXPECT_EQ(Num("layer_background_destroy", {RValue(s)}), -1);
  EXPECT_EQ(l->elements.count, 0);
  EXPECT_EQ(RoomLayers_GetElementByID(&room_, int32_t(s), nullptr), nullptr);
  EXPECT_EQ(Num("layer_exists", {Id(l)}), 1);  // not dynamic: stays

  CLayer* d = RoomLayers_CreateDynamicLayer(&room_, 40);
  // The id is copied now because destroying the only element takes the dynamic layer with it,
  // after which d must not be read.
  const int32_t dynamicId = d->id;
  const double b = Num("layer_background_create", {Id(d), RValue(1)});
  EXPECT_EQ(Num("layer_sprite_destroy", {RValue(b)}), -1);
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, dynamicId), nullptr);
  EXPECT_EQ(Num("layer_sprite_destroy", {RValue(b)}), -1);  // gone already: nothing
}

// An exists query needs both the layer and the kind to match: the sprite id is not found as a
// background although it sits on the same layer. Layer names compare without regard to case, so
// "sky" finds "Sky".
TEST_F(LayerElementBuiltins, FindingAndTestingElements) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "Sky");
  const double s = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(3)});
  const double b = Num("layer_background_create", {Id(l), RValue(4)});
  struct Case {
    const char* name;
    double element, answer;
  };
  for (const Case& c :
       {Case{"layer_sprite_exists", s, 1}, Case{"layer_sprite_exists", b, 0},
        Case{"layer_background_exists", b, 1}, Case{"layer_background_exists", s, 0},
        Case{"layer_background_exists", 999, 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Num(c.name, {RValue("sky"), RValue(c.element)}), c.answer);
  }
  EXPECT_EQ(Num("layer_sprite_exists", {RValue("nowhere"), RValue(s)}), 0);
  // Script-made elements carry no name, so neither is found by one.
  EXPECT_EQ(Num("layer_background_get_id", {Id(l)}), -1);
  EXPECT_EQ(Num("layer_sprite_get_id", {Id(l), RValue("x")}), -1);
  // Elements from room data do: a background named like its layer, a named sprite.
  auto* named =
      static_cast<CLayerBackgroundElement*>(RoomLayers_NewElement(kLayerElementBackground));
  named->name = "SKY";
  const int32_t namedId = RoomLayers_AddElement(&room_, l, named, false);
  auto* sprite = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  sprite->name = "Sun";
  const int32_t spriteId = RoomLayers_AddElement(&room_, l, sprite, false);
  // The background lookup takes only a layer and finds the background whose name equals that
  // layer's, again ignoring case: "SKY" matches the layer "Sky". The sprite lookup takes the
  // element's name as a second argument.
  EXPECT_EQ(Num("layer_background_get_id", {RValue("Sky")}), namedId);
  EXPECT_EQ(Num("layer_sprite_get_id", {Id(l), RValue("sun")}), spriteId);
  EXPECT_EQ(Num("layer_sprite_get_id", {Id(l), RValue("sky")}), -1);  // a background
  // Both names point at string literals, which must not reach code that frees an element's name.
  named->name = sprite->name = nullptr;                               // not ours to free
}

// A missing layer raises an error whether it is given by name or by id. The texts are compared
// whole, and only the sprite message ends in a newline.
TEST_F(LayerElementBuiltins, CreatorsRaiseForAMissingLayer) {
  EXPECT_EQ(Error("layer_background_create", {RValue("none"), RValue(1)}),
            "layer_background_create() - could not find specified layer in current room");
  EXPECT_EQ(Error("layer_sprite_create", {RValue(404), RValue(0), RValue(0), RValue(1)}),
            "layer_sprite_create() - could not find specified layer in current room\n");
}

// For an unknown tile set the texture and uv built-ins raise the same error, while the name
// built-in answers a placeholder string.
TEST_F(LayerElementBuiltins, TileSetTexturesNeedATileSet) {
  EXPECT_EQ(Error("tileset_get_texture", {RValue(31337)}),
            "Trying to get texture from non-existing background.");
  EXPECT_EQ(Error("tileset_get_uvs", {RValue(-1)}),
            "Trying to get texture from non-existing background.");
  EXPECT_EQ(kvtest::Str(Call("tileset_get_name", {RValue(31337)})), "<undefined>");
  // Without an entry, or with one whose page names no texture, the uvs cover the whole.
  TexturePageEntry orphan{};
  orphan.texturePage = -1;
  // The casts give both items one pointer type, without which the type of the braced list could
  // not be deduced.
  for (const void* entry : {static_cast<const void*>(nullptr), static_cast<const void*>(&orphan)}) {
    RValue uvs;
    TileSet_ReturnEntryUVs(uvs, entry);
    EXPECT_EQ(Numbers(uvs), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  }
}

// The layer step: per-second speeds divide by the game clock's speed (not the room's), one
// wrap correction a frame, and a deactivated instance element stops the elements after it
// on its layer, not those of other layers.
TEST_F(LayerElementBuiltins, LayerStepAdvancesElementsUntilADeactivatedInstance) {
  Room_RegisterModule();
  Sprite_Init();
  const int32_t sprite = Sprite_New();
  // With five frames the index stays below 5, so the 4.5 set further down is two quarter steps
  // away from the wrap.
  Sprite_Data(sprite)->frameCount = 5;
  const double savedFps = g_GameClock.GetFps();
  // The clock and the room get different speeds so that the divisor shows: 10 / 40 moves an
  // element by 0.25 a step, whereas the room's speed would move it by 1.
  g_GameClock.SetFps(40);
  room_.speed = 10;
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "art");
  CLayer* other = RoomLayers_CreateLayer(&room_, 10, "far");
  const double first = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(sprite)});
  const double second = Num("layer_sprite_create", {Id(l), RValue(0), RValue(0), RValue(sprite)});
  CInstance* inst = Instance(100001);
  RoomLayers_AddInstanceToLayer(&room_, l, inst);
  const double far = Num("layer_sprite_create", {Id(other), RValue(0), RValue(0), RValue(sprite)});
  // The instance element leads its layer; both sprite elements come after it.
  ASSERT_EQ(l->elements.first->type, kLayerElementInstance);
  ASSERT_EQ(l->elements.count, 3);
  // The cast is unchecked, so this may be called only with ids of sprite elements.
  auto element = [&](double id) {
    return static_cast<CLayerSpriteElement*>(
        RoomLayers_GetElementByID(&room_, int32_t(id), nullptr));
  };
  for (double id : {first, second, far}) {
    element(id)->speedType = 0;  // frames per second
    element(id)->imageSpeed = 10;
    element(id)->imageIndex = 4.5f;
  }
  room_.StepLayers();  // 10 / 40 a frame: 4.75 each
  for (double id : {first, second, far}) EXPECT_FLOAT_EQ(element(id)->imageIndex, 4.75f) << id;
  // 4.75 + 0.25 reaches the frame count of 5, and taking 5 off once leaves 0. The element on the
  // other layer wraps in the same step.
  room_.StepLayers();  // 5.0 wraps to 0
  EXPECT_FLOAT_EQ(element(first)->imageIndex, 0.0f);

  inst->instanceFlags |= kInstanceFlagDeactivated;
  // The instance element leads its layer, so the walk stops before either sprite and both stay at
  // 0. The other layer's sprite goes from 0 to 0.25.
  room_.StepLayers();
  for (double id : {first, second}) EXPECT_FLOAT_EQ(element(id)->imageIndex, 0.0f) << id;
  EXPECT_FLOAT_EQ(element(far)->imageIndex, 0.25f);  // another layer steps on
  inst->instanceFlags &= ~kInstanceFlagDeactivated;
  // Stepping resumes from the value held, 0 + 0.25, without making up for the step that was
  // missed.
  room_.StepLayers();
  for (double id : {first, second}) EXPECT_FLOAT_EQ(element(id)->imageIndex, 0.25f) << id;

  // The clock and the sprite table are shared between tests, so the old speed is restored and the
  // table is initialised afresh.
  g_GameClock.SetFps(savedFps);
  Sprite_Init();
}

}  // namespace

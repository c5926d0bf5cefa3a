// The background and sprite element built-ins: creating, finding and destroying those
// elements, and setting and reading their fields one at a time. No value is checked or
// clamped: what a script stores is what drawing gets.
#include <cstdint>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"
#include "room/layers.h"
#include "vm/runtime_error.h"

namespace {

// The built-ins check their argument count, put a default answer in the result and only then look
// anything up, so a lookup that finds nothing leaves that default for the script. Creating,
// finding and the existence tests start from a layer argument in the target room, while the field
// built-ins start from an element argument. The field setters and getters are two templates
// stamped out per Field value, which picks the name for the argument check, the kind of element to
// look up and the case run in Write or Read. LayerBuiltins_Elements pairs the script names with
// these functions and is the only way in from outside.
constexpr auto ElementCount = LayerBuiltin_CheckCount;
constexpr auto ElementNumber = LayerBuiltin_SetNumber;

// ---- Creating, finding, destroying ----

// The new element goes on the layer; it is given its run-time state at once when the
// target room is the one running.
double AddToLayer(CRoom* room, CLayer* layer, CLayerElementBase* e) {
  // The return value goes straight back to the script as the new element's id, so a failure value
  // from the add would reach it unchanged.
  return RoomLayers_AddElement(room, layer, e, room == g_RunRoom);
}

KV_BUILTIN(F_LayerBackgroundCreate) {
  (void)self, (void)other;
  ElementCount(argc, 2, "layer_background_create");
  ElementNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l)
    VM_ThrowErrorText("layer_background_create() - could not find specified layer in current room");
  // Converted before anything is allocated, so an error raised by the conversion would leave no
  // unlinked element behind.
  const int32_t sprite = VXGetInt32(args, 1);
  auto* e = static_cast<CLayerBackgroundElement*>(RoomLayers_NewElement(kLayerElementBackground));
  // A background keeps its fields in a separate block, unlike a sprite element, which holds them
  // itself. The block starts as raw memory, so the default value is assigned over it before single
  // fields are set.
  e->data = static_cast<LayerBackgroundData*>(
      MemoryManager_Alloc(sizeof(LayerBackgroundData), __FILE__, __LINE__, true));
  *e->data = LayerBackgroundData();
  // In the background data, index is the sprite and imageIndex is the animation frame. The script
  // name layer_background_index therefore writes imageIndex, and layer_background_sprite writes
  // this one.
  e->data->index = sprite;
  // All 32 bits are set, so layer_background_get_blend on a fresh background gives -1, not
  // 4294967295.
  e->data->blend = 0xFFFFFFFF;
  // Adding comes last because in the running room it sets up run-time state at once, and that must
  // find the data block attached and filled.
  ElementNumber(result, AddToLayer(room, l, e));
}

KV_BUILTIN(F_LayerSpriteCreate) {
  (void)self, (void)other;
  ElementCount(argc, 4, "layer_sprite_create");
  ElementNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* l = Layer_FromArgument(room, args, 0);
  if (!l)
    VM_ThrowErrorText("layer_sprite_create() - could not find specified layer in current room\n");
  const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2);
  const int32_t sprite = VXGetInt32(args, 3);
  auto* e = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  // Sprite, x and y are the only fields set here; scale, blend, alpha and the rest stay as
  // RoomLayers_NewElement left them.
  e->sprite = sprite;
  e->x = x;
  e->y = y;
  ElementNumber(result, AddToLayer(room, l, e));
}

// The flag only chooses the name given to the argument check. Both instantiations look the element
// up by id and remove it the same way.
template <bool kBackground>
KV_BUILTIN(F_LayerElementDestroy) {
  (void)self, (void)other;
  ElementCount(argc, 1, kBackground ? "layer_background_destroy" : "layer_sprite_destroy");
  // This is the final answer too: the script gets -1 whether or not an element was removed.
  ElementNumber(result, -1);
  // Any kind of element goes; its layer goes too when it was a dynamic one now empty.
  RoomLayers_RemoveElementByID(RoomLayers_GetTargetRoom(), VXGetInt32(args, 0), true, false);
}

// Takes a layer and an element id, and answers 1 only when the element is found through that layer
// and has kind kKind.
template <int32_t kKind>
KV_BUILTIN(F_LayerElementExists) {
  (void)self, (void)other;
  ElementCount(
      argc, 2,
      kKind == kLayerElementBackground ? "layer_background_exists" : "layer_sprite_exists");
  ElementNumber(result, 0);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return;
  CLayerElementBase* e = CLayer::FindElementByID(l, VXGetInt32(args, 1));
  // The kind is part of the question: a sprite element's id passed to layer_background_exists
  // gives 0 even though the element is there.
  if (e && e->type == kKind) ElementNumber(result, 1);
}

KV_BUILTIN(F_LayerBackgroundGetId) {
  (void)self, (void)other;
  ElementCount(argc, 1, "layer_background_get_id");
  ElementNumber(result, -1);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return;
  // Backgrounds from the room data carry their layer's name; script-made ones none.
  CLayerElementBase* e = CLayer::FindElementByName(l, l->name);
  // Only the one element the name search returned is tested. If that is of another kind the answer
  // stays -1, and no further search is made.
  if (e && e->type == kLayerElementBackground) ElementNumber(result, e->id);
}

KV_BUILTIN(F_LayerSpriteGetId) {
  (void)self, (void)other;
  ElementCount(argc, 2, "layer_sprite_get_id");
  ElementNumber(result, -1);
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!l) return;
  // Unlike the background lookup, the element name comes from the script, as the second argument.
  CLayerElementBase* e = CLayer::FindElementByName(l, VXGetString(args, 1));
  if (e && e->type == kLayerElementSprite) ElementNumber(result, e->id);
}

// ---- Fields ----

enum Field {
  // The order of these values carries meaning: each one is the row number in kFieldNames, and the
  // background fields must stay together ahead of the sprite fields for IsBackgroundField to work.
  kBackgroundVisible,
  kBackgroundHTiled,
  kBackgroundVTiled,
  kBackgroundXScale,
  kBackgroundYScale,
  kBackgroundStretch,
  kBackgroundBlend,
  kBackgroundAlpha,
  kBackgroundIndex,
  kBackgroundSpeed,
  // The last background field, with value 10. A background field added after it would be taken for
  // a sprite field, and its built-ins would look up the wrong kind of element.
  kBackgroundSprite,
  kSpriteSprite,
  kSpriteIndex,
  kSpriteSpeed,
  kSpriteXScale,
  kSpriteYScale,
  kSpriteAngle,
  kSpriteBlend,
  kSpriteAlpha,
  kSpriteX,
  kSpriteY,
};

// The names passed to the argument check when a field is set or read. They play no part in
// registering the built-ins.
struct FieldNames {
  const char* setter;
  const char* getter;
};
// Rows follow Field exactly: kBackgroundSprite is 10 and picks the layer_background_sprite row,
// kSpriteSprite is 11 and picks layer_sprite_change. Adding a field means adding its row at the
// same position.
constexpr FieldNames kFieldNames[] = {
    {"layer_background_visible", "layer_background_get_visible"},
    {"layer_background_htiled", "layer_background_get_htiled"},
    {"layer_background_vtiled", "layer_background_get_vtiled"},
    {"layer_background_xscale", "layer_background_get_xscale"},
    {"layer_background_yscale", "layer_background_get_yscale"},
    {"layer_background_stretch", "layer_background_get_stretch"},
    {"layer_background_blend", "layer_background_get_blend"},
    {"layer_background_alpha", "layer_background_get_alpha"},
    {"layer_background_index", "layer_background_get_index"},
    {"layer_background_speed", "layer_background_get_speed"},
    {"layer_background_sprite", "layer_background_get_sprite"},
    {"layer_sprite_change", "layer_sprite_get_sprite"},
    {"layer_sprite_index", "layer_sprite_get_index"},
    {"layer_sprite_speed", "layer_sprite_get_speed"},
    {"layer_sprite_xscale", "layer_sprite_get_xscale"},
    {"layer_sprite_yscale", "layer_sprite_get_yscale"},
    {"layer_sprite_angle", "layer_sprite_get_angle"},
    {"layer_sprite_blend", "layer_sprite_get_blend"},
    {"layer_sprite_alpha", "layer_sprite_get_alpha"},
    {"layer_sprite_x", "layer_sprite_get_x"},
    {"layer_sprite_y", "layer_sprite_get_y"},
};

constexpr bool IsBackgroundField(Field f) {
  // For example, kBackgroundSprite (10) passes and kSpriteSprite (11) does not.
  return f <= kBackgroundSprite;
}

// The background data or sprite element that argument 0 names, when of the field's kind.
LayerBackgroundData* BackgroundOf(RValue* args) {
  auto* e = static_cast<CLayerBackgroundElement*>(
      LayerBuiltin_ElementOfKind(args, 0, kLayerElementBackground));
  // Null stands both for no matching element and for a background with no data block, so the
  // callers need a single test.
  return e ? e->data : nullptr;
}
// Sprite fields live in the element itself, so the element is returned directly; a failed lookup
// stays null through the cast.
CLayerSpriteElement* SpriteOf(RValue* args) {
  return static_cast<CLayerSpriteElement*>(
      LayerBuiltin_ElementOfKind(args, 0, kLayerElementSprite));
}

// The caller must pass a non-null pointer for the family f belongs to; the other one is null and
// is not touched by that case. The new value is argument 1, since argument 0 named the element.
void Write(Field f, LayerBackgroundData* b, CLayerSpriteElement* s, RValue* args) {
  switch (f) {
    case kBackgroundVisible:
      b->visible = VXGetBool(args, 1);
      break;
    case kBackgroundHTiled:
      b->htiled = VXGetBool(args, 1);
      break;
    case kBackgroundVTiled:
      b->vtiled = VXGetBool(args, 1);
      break;
    case kBackgroundXScale:
      b->xscale = VXGetFloat(args, 1);
      break;
    case kBackgroundYScale:
      b->yscale = VXGetFloat(args, 1);
      break;
    case kBackgroundStretch:
      b->stretch = VXGetBool(args, 1);
      break;
    case kBackgroundBlend:
      // The signed integer keeps its bits when made unsigned, so -1 from a script is stored as
      // 0xFFFFFFFF.
      b->blend = uint32_t(VXGetInt32(args, 1));
      break;
    case kBackgroundAlpha:
      b->alpha = VXGetFloat(args, 1);
      break;
    case kBackgroundIndex:
      // Stored as a float, so a frame position between two whole frames keeps its fraction.
      b->imageIndex = VXGetFloat(args, 1);
      break;
    case kBackgroundSpeed:
      b->imageSpeed = VXGetFloat(args, 1);
      break;
    case kBackgroundSprite:
      b->index = VXGetInt32(args, 1);
      break;
    case kSpriteSprite:
      s->sprite = VXGetInt32(args, 1);
      break;
    case kSpriteIndex:
      // The one field that is not a plain store: the frame goes through the layer code, whereas a
      // background's frame is written directly.
      RoomLayers_SetSpriteElementFrame(s, VXGetFloat(args, 1));
      break;
    case kSpriteSpeed:
      s->imageSpeed = VXGetFloat(args, 1);
      break;
    case kSpriteXScale:
      s->xscale = VXGetFloat(args, 1);
      break;
    case kSpriteYScale:
      s->yscale = VXGetFloat(args, 1);
      break;
    case kSpriteAngle:
      s->angle = VXGetFloat(args, 1);
      break;
    case kSpriteBlend:
      s->blend = uint32_t(VXGetInt32(args, 1));
      break;
    case kSpriteAlpha:
      s->alpha = VXGetFloat(args, 1);
      break;
    case kSpriteX:
      s->x = VXGetFloat(args, 1);
      break;
    case kSpriteY:
      s->y = VXGetFloat(args, 1);
      break;
  }
}

// The counterpart of Write, with the same rule for b and s. Every field is widened to the double
// that script numbers use, and booleans become 1 or 0.
double Read(Field f, const LayerBackgroundData* b, const CLayerSpriteElement* s) {
  switch (f) {
    case kBackgroundVisible:
      return b->visible ? 1 : 0;
    case kBackgroundHTiled:
      return b->htiled ? 1 : 0;
    case kBackgroundVTiled:
      return b->vtiled ? 1 : 0;
    case kBackgroundXScale:
      return b->xscale;
    case kBackgroundYScale:
      return b->yscale;
    case kBackgroundStretch:
      return b->stretch ? 1 : 0;
    // The two families read the same colour word differently: backgrounds signed,
    // sprites unsigned.
    case kBackgroundBlend:
      return int32_t(b->blend);
    case kBackgroundAlpha:
      return b->alpha;
    case kBackgroundIndex:
      return b->imageIndex;
    case kBackgroundSpeed:
      return b->imageSpeed;
    case kBackgroundSprite:
      return b->index;
    case kSpriteSprite:
      return s->sprite;
    case kSpriteIndex:
      return s->imageIndex;
    case kSpriteSpeed:
      return s->imageSpeed;
    case kSpriteXScale:
      return s->xscale;
    case kSpriteYScale:
      return s->yscale;
    case kSpriteAngle:
      return s->angle;
    case kSpriteBlend:
      // With all 32 bits set this gives 4294967295, where the background case gives -1 for the
      // same bits.
      return s->blend;
    case kSpriteAlpha:
      return s->alpha;
    case kSpriteX:
      return s->x;
    case kSpriteY:
      return s->y;
  }
  // Every Field value returns from the switch, so this is reached only by a number outside the
  // enumeration.
  return -1;
}

// The field is a template argument rather than a run-time one because the table needs a separate
// function with the plain built-in signature for each name.
template <Field kField>
KV_BUILTIN(F_SetField) {
  (void)self, (void)other;
  ElementCount(argc, 2, kFieldNames[kField].setter);
  // Write never touches the result, so this is what the setter returns whether or not the element
  // was found: 0 for layer_sprite_index, -1 for the other setters.
  ElementNumber(result, kField == kSpriteIndex ? 0 : -1);
  // At most one of b and s is non-null, chosen by the field's family, which is what Write relies
  // on.
  LayerBackgroundData* b = IsBackgroundField(kField) ? BackgroundOf(args) : nullptr;
  CLayerSpriteElement* s = IsBackgroundField(kField) ? nullptr : SpriteOf(args);
  if (b || s) Write(kField, b, s, args);
}

template <Field kField>
KV_BUILTIN(F_GetField) {
  (void)self, (void)other;
  ElementCount(argc, 1, kFieldNames[kField].getter);
  // Kept when no element of the right kind is found. A field can hold -1 as well, an xscale for
  // instance, so the number alone does not tell the two apart.
  ElementNumber(result, -1);
  LayerBackgroundData* b = IsBackgroundField(kField) ? BackgroundOf(args) : nullptr;
  CLayerSpriteElement* s = IsBackgroundField(kField) ? nullptr : SpriteOf(args);
  if (b || s) ElementNumber(result, Read(kField, b, s));
}

}  // namespace

LayerBuiltinTable LayerBuiltins_Elements() {
  // Static storage keeps the entries alive after the call returns. Here the template argument ties
  // a name to its field, so the order of rows is free, unlike in kFieldNames. As
  // layer_background_change shares its function with layer_background_sprite, its argument check
  // uses the latter name.
  static const LayerBuiltin kEntries[] = {
      {"layer_background_get_id", F_LayerBackgroundGetId},
      {"layer_background_exists", F_LayerElementExists<kLayerElementBackground>},
      {"layer_background_create", F_LayerBackgroundCreate},
      {"layer_background_destroy", F_LayerElementDestroy<true>},
      {"layer_background_visible", F_SetField<kBackgroundVisible>},
      {"layer_background_htiled", F_SetField<kBackgroundHTiled>},
      {"layer_background_vtiled", F_SetField<kBackgroundVTiled>},
      {"layer_background_xscale", F_SetField<kBackgroundXScale>},
      {"layer_background_yscale", F_SetField<kBackgroundYScale>},
      {"layer_background_stretch", F_SetField<kBackgroundStretch>},
      {"layer_background_blend", F_SetField<kBackgroundBlend>},
      {"layer_background_alpha", F_SetField<kBackgroundAlpha>},
      {"layer_background_index", F_SetField<kBackgroundIndex>},
      {"layer_background_speed", F_SetField<kBackgroundSpeed>},
      // Two names for one built-in.
      {"layer_background_sprite", F_SetField<kBackgroundSprite>},
      {"layer_background_change", F_SetField<kBackgroundSprite>},
      {"layer_background_get_visible", F_GetField<kBackgroundVisible>},
      {"layer_background_get_sprite", F_GetField<kBackgroundSprite>},
      {"layer_background_get_htiled", F_GetField<kBackgroundHTiled>},
      {"layer_background_get_vtiled", F_GetField<kBackgroundVTiled>},
      {"layer_background_get_xscale", F_GetField<kBackgroundXScale>},
      {"layer_background_get_yscale", F_GetField<kBackgroundYScale>},
      {"layer_background_get_stretch", F_GetField<kBackgroundStretch>},
      {"layer_background_get_blend", F_GetField<kBackgroundBlend>},
      {"layer_background_get_alpha", F_GetField<kBackgroundAlpha>},
      {"layer_background_get_index", F_GetField<kBackgroundIndex>},
      {"layer_background_get_speed", F_GetField<kBackgroundSpeed>},
      {"layer_sprite_get_id", F_LayerSpriteGetId},
      {"layer_sprite_exists", F_LayerElementExists<kLayerElementSprite>},
      {"layer_sprite_create", F_LayerSpriteCreate},
      {"layer_sprite_destroy", F_LayerElementDestroy<false>},
      {"layer_sprite_change", F_SetField<kSpriteSprite>},
      {"layer_sprite_index", F_SetField<kSpriteIndex>},
      {"layer_sprite_speed", F_SetField<kSpriteSpeed>},
      {"layer_sprite_xscale", F_SetField<kSpriteXScale>},
      {"layer_sprite_yscale", F_SetField<kSpriteYScale>},
      {"layer_sprite_angle", F_SetField<kSpriteAngle>},
      {"layer_sprite_blend", F_SetField<kSpriteBlend>},
      {"layer_sprite_alpha", F_SetField<kSpriteAlpha>},
      {"layer_sprite_x", F_SetField<kSpriteX>},
      {"layer_sprite_y", F_SetField<kSpriteY>},
      {"layer_sprite_get_sprite", F_GetField<kSpriteSprite>},
      {"layer_sprite_get_index", F_GetField<kSpriteIndex>},
      {"layer_sprite_get_speed", F_GetField<kSpriteSpeed>},
      {"layer_sprite_get_xscale", F_GetField<kSpriteXScale>},
      {"layer_sprite_get_yscale", F_GetField<kSpriteYScale>},
      {"layer_sprite_get_angle", F_GetField<kSpriteAngle>},
      {"layer_sprite_get_blend", F_GetField<kSpriteBlend>},
      {"layer_sprite_get_alpha", F_GetField<kSpriteAlpha>},
      {"layer_sprite_get_x", F_GetField<kSpriteX>},
      {"layer_sprite_get_y", F_GetField<kSpriteY>},
  };
  return LayerBuiltin_Table(kEntries);
}

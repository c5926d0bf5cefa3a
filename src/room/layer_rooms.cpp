// A room's layers built from the game data, copied from a template room, given and
// relieved of their run-time state, and written to and read from a room's saved state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_file.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/buffer_stream.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/instance.h"

namespace {

// Drops the top byte, which holds the alpha. A stored 0x80FFFFFF gives blend 0xFFFFFF here, and
// AlphaOf gives 128 / 255, about 0.5, for the same value.
uint32_t Blend24(uint32_t colour) {
  return colour & 0xFFFFFF;
}
float AlphaOf(uint32_t colour) {
  return float(colour >> 24) / 255.0f;
}

// The cast is unchecked, so `kind` has to be the element type constant that belongs to T.
template <typename T>
T* New(int32_t kind) {
  return static_cast<T*>(RoomLayers_NewElement(kind));
}

// The result is false in every case, so a caller can report the damage and fail in a single return
// statement.
bool Bad(CRoom* room, const uint8_t* where, const char* what) {
  GameData_ReportDamageAt(where, "room %s: %s", room->name.c_str(), what);
  return false;
}

// Nine 4-byte fields: name, id, type, depth, two offsets, two speeds and the visible flag. The
// data particular to the layer's type starts right behind them.
constexpr uint32_t kLayerHeader = 36;

// The f32 fields of a layer record that the layers take for numbers: a damaged file's NaN
// or infinity would reach the conversions to whole pixels and frames.
struct LayerNumberField {
  // Counted in bytes from the record pointer handed to Finite. For background layers that pointer
  // is the data behind the layer header, not the header itself.
  uint32_t offset;
  const char* name;
};
// The empty entry at the end of each of these tables has a null name, which is what stops the loop
// in Finite. A table without it would be read past its end.
constexpr LayerNumberField kLayerFields[] = {
    {16, "x offset"}, {20, "y offset"}, {24, "horizontal speed"}, {28, "vertical speed"}, {}};
constexpr LayerNumberField kLayerBackgroundFields[] = {
    {28, "image index"}, {32, "image speed"}, {}};
constexpr LayerNumberField kLayerTileFields[] = {{36, "x scale"}, {40, "y scale"}, {}};
constexpr LayerNumberField kLayerSpriteFields[] = {
    {16, "x scale"}, {20, "y scale"}, {28, "image speed"}, {36, "image index"}, {40, "angle"}, {}};
constexpr LayerNumberField kLayerSequenceFields[] = {{16, "x scale"},     {20, "y scale"},
                                                     {28, "speed scale"}, {36, "head position"},
                                                     {40, "angle"},       {}};

// One walk over a room's layer records. Building (`make`) makes the layers and elements
// and reports damage naming the room; checking makes nothing, reports nothing and counts
// the elements a build would make. Both take the same steps in the same order, so a
// check passes exactly when a build succeeds.
struct LayerWalk {
  // The walk keeps references and pointers only, so the image must outlive it.
  CRoom* room;
  const GameImage& image;
  bool make;
  // Place hands this to the layer code, so a building walk needs it set before the first element
  // is placed. A checking walk leaves it null because it never reaches Place.
  RoomLayerSet* set = nullptr;  // the room's, when building
  // Raised in both modes, before the `make` test. The total of the checking walk decides how many
  // element ids are set aside, so a new kind of element has to be counted here too, or ids of two
  // rooms would overlap.
  uint64_t elements = 0;

  bool Fail(const uint8_t* where, const char* what) const {
    return make ? Bad(room, where, what) : false;
  }
  // False at the first field of `fields` in `record` that is not a finite number, naming
  // the layer, the element (its kind, null for the layer's own fields, and its name, or
  // its id where the name is null) and the field.
  bool Finite(const uint8_t* record, const LayerNumberField* fields, const char* layer,
              const char* kind, const char* element, int32_t id) const {
    // Stops at the first bad field. NaN and both infinities fail the test, while any finite value
    // passes, zero and negative ones included.
    for (const LayerNumberField* f = fields; f->name; ++f) {
      const float v = LoadF32(record + f->offset);
      if (std::isfinite(v)) continue;
      if (!make) return false;
      // A long layer or element name is cut to fit, since snprintf never writes past the size it
      // is given.
      char what[512];
      if (!kind) {
        std::snprintf(what, sizeof what, "layer %s: %s is %g, not a finite number", layer, f->name,
                      double(v));
      } else if (element) {
        // An empty element name also drops the space before it, so a background reads "layer sky:
        // background: image index is nan, not a finite number".
        std::snprintf(what, sizeof what, "layer %s: %s%s%s: %s is %g, not a finite number", layer,
                      kind, *element ? " " : "", element, f->name, double(v));
      } else {
        std::snprintf(what, sizeof what, "layer %s: %s %d: %s is %g, not a finite number", layer,
                      kind, id, f->name, double(v));
      }
      return Fail(record + f->offset, what);
    }
    return true;
  }
  // The building walk goes through the call that can report the damage, the checking walk through
  // the silent range test. Callers must return on false before they read any field at `at`.
  bool Record(uint32_t at, uint64_t size, const char* what) const {
    return make ? AssetRecord_Check(image, at, size, what) : image.Has(at, size);
  }
  // The entry count of the offset list at `at` (0 for none), read in place; false when
  // the list runs past the file.
  bool List(uint32_t at, uint32_t* count) const {
    *count = 0;
    // The last argument passes the mode on, so that a checking walk stays silent here as well. The
    // count is zeroed first, which makes offset 0 a valid empty list.
    return at == 0 || AssetList_Count(image, at, count, make);
  }
  uint32_t Entry(uint32_t list, uint32_t i) const { return AssetList_Entry(image, list, i); }
  // Adds an element in the active position with the next element id.
  void Place(CLayer* layer, CLayerElementBase* e) const {
    RoomLayers_PlaceBuiltElement(set, layer, e);
  }

  // Sprite and sequence elements share one 44-byte record: name, asset, position, scale,
  // blend, a speed at 28, its type, a frame or head position at 36, and the angle. The
  // fields they share are read here; null when the record or its name is outside the
  // file, when one of its `fields` is not a number, or when only checking.
  template <typename T>
  bool Placed(uint32_t at, int32_t kind, const char* what, const char* layerName,
              const LayerNumberField* fields, T** out) const {
    *out = nullptr;
    // The range test comes before the first load, since the name offset and the number fields are
    // read straight from the image afterwards.
    if (!Record(at, 44, what)) return false;
    const uint8_t* p = image.data + at;
    const char* name = nullptr;
    if (!image.String(LoadU32(p), &name))
      return Fail(p, (std::string(what) + " name runs past the file").c_str());
    // `what` is "layer sprite" or "layer sequence": the element is named by its kind.
    if (!Finite(p, fields, layerName, what + 6, name, 0)) return false;
    // A check ends here with success and a null `*out`, after the same tests as a build. Callers
    // therefore look at `make`, not at the result, to know whether there is an element.
    if (!make) return true;
    // The new element belongs to no layer yet. The asset at 4, the speed at 28 and the position at
    // 36 are left to the caller, because they go to different members for sprites and sequences.
    auto* e = New<T>(kind);
    e->name = name;
    // Positions are stored as whole numbers and the element holds floats, unlike the scales and
    // the angle, which are floats in the record already.
    e->x = float(LoadI32(p + 8));
    e->y = float(LoadI32(p + 12));
    e->xscale = LoadF32(p + 16);
    e->yscale = LoadF32(p + 20);
    const uint32_t c = LoadU32(p + 24);
    e->blend = Blend24(c);
    e->alpha = AlphaOf(c);
    e->speedType = LoadI32(p + 32);
    e->angle = LoadF32(p + 40);
    *out = e;
    return true;
  }

  // `at` points at three list offsets: tiles, sprites and sequences. They are built in that order,
  // and that order also decides which element ids they get, so changing it would change the ids.
  // The first failing list ends the layer.
  bool Assets(CLayer* layer, const char* layerName, uint32_t at) {
    if (!image.Has(at, 12)) return Fail(image.data + at, "layer asset lists run past the file");
    uint32_t count, list = image.U32(at);
    if (!List(list, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t t = Entry(list, i);
      if (!Record(t, 48, "layer tile")) return false;
      // Tile records carry no name, so the message names the tile by the id at offset 32. That id
      // is used for nothing else here; the element gets its own id when it is placed.
      if (!Finite(image.data + t, kLayerTileFields, layerName, "tile", nullptr, image.I32(t + 32)))
        return false;
      ++elements;
      if (!make) continue;
      const uint8_t* p = image.data + t;
      auto* e = New<CLayerTileElement>(kLayerElementTile);
      e->visible = 1;
      e->x = float(LoadI32(p));
      e->y = float(LoadI32(p + 4));
      e->background = LoadI32(p + 8);
      e->left = LoadI32(p + 12);
      e->top = LoadI32(p + 16);
      e->width = LoadI32(p + 20);
      e->height = LoadI32(p + 24);
      e->xscale = LoadF32(p + 36);
      e->yscale = LoadF32(p + 40);
      const uint32_t c = LoadU32(p + 44);
      e->blend = Blend24(c);
      e->alpha = AlphaOf(c);
      Place(layer, e);
    }
    // The && keeps the sequences from being read once a sprite has failed, so the count and the
    // elements made stop at the same point in both modes.
    return PlacedList<CLayerSpriteElement>(layer, image.U32(at + 4), kLayerElementSprite,
                                           "layer sprite", layerName, kLayerSpriteFields,
                                           [](CLayerSpriteElement* e, const uint8_t* p) {
                                             e->sprite = LoadI32(p + 4);
                                             e->imageSpeed = LoadF32(p + 28);
                                             // One stored value starts both members, so the
                                             // sprite's head position begins at its image index.
                                             e->imageIndex = e->headPosition = LoadF32(p + 36);
                                           }) &&
           PlacedList<CLayerSequenceElement>(layer, image.U32(at + 8), kLayerElementSequence,
                                             "layer sequence", layerName, kLayerSequenceFields,
                                             [](CLayerSequenceElement* e, const uint8_t* p) {
                                               // Same offsets as for sprites, but 28 is a speed
                                               // scale and 36 a head position in this kind of
                                               // record.
                                               e->sequence = LoadI32(p + 4);
                                               e->speedScale = LoadF32(p + 28);
                                               e->headPosition = LoadF32(p + 36);
                                             });
  }

  // Every record of a list of sprites or sequences, each finished by `fill` from its
  // record before it is placed.
  template <typename T, typename Fill>
  bool PlacedList(CLayer* layer, uint32_t list, int32_t kind, const char* what,
                  const char* layerName, const LayerNumberField* fields, Fill&& fill) {
    uint32_t count;
    if (!List(list, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t s = Entry(list, i);
      T* e;
      // On a check `e` comes back null, so it must not be touched before the `make` test below.
      if (!Placed(s, kind, what, layerName, fields, &e)) return false;
      ++elements;
      if (!make) continue;
      // Filling has to come before placing, so that the element is complete by the time the layer
      // and the id lookup can reach it.
      fill(e, image.data + s);
      Place(layer, e);
    }
    return true;
  }

  // All tests of the header are done before a layer is made. The type's own data is tested
  // afterwards, when a building walk has already inserted the layer, so a failure there leaves the
  // layer in the room with the elements made so far.
  bool Layer(uint32_t at) {
    if (!Record(at, kLayerHeader, "room layer")) return false;
    const uint8_t* p = image.data + at;
    const char* name = nullptr;
    if (!image.String(LoadU32(p), &name)) return Fail(p, "layer name runs past the file");
    if (!Finite(p, kLayerFields, name, nullptr, nullptr, 0)) return false;
    const int32_t id = LoadI32(p + 4);
    const int32_t type = LoadI32(p + 8);
    CLayer* layer = nullptr;
    if (make) {
      layer = RoomLayers_NewLayerRecord();
      layer->name = name;
      layer->id = id;
      layer->depth = LoadI32(p + 12);
      layer->xoffset = LoadF32(p + 16);
      layer->yoffset = LoadF32(p + 20);
      layer->hspeed = LoadF32(p + 24);
      layer->vspeed = LoadF32(p + 28);
      layer->visible = LoadU32(p + 32) != 0;
      // The layer goes in first so that a damaged record leaves nothing half-owned: the
      // room's layers are torn down with the room.
      RoomLayers_InsertLayer(room, layer);
    }
    // Done by checking walks too, so ids of layers that are not built yet already count towards
    // the floor. RoomLayers_BuildPending relies on this when it puts the floor back.
    if (id > g_LayerIdFloor) g_LayerIdFloor = id;
    const uint32_t data = at + kLayerHeader;
    switch (type) {
      case 1: {
        // Ten 4-byte fields, counted from the end of the layer header.
        if (!image.Has(data, 40)) return Fail(p, "background layer runs past the file");
        if (!Finite(image.data + data, kLayerBackgroundFields, name, "background", "", 0))
          return false;
        ++elements;
        if (!make) break;
        const uint8_t* d = image.data + data;
        auto* e = New<CLayerBackgroundElement>(kLayerElementBackground);
        // The record has no name of its own for the background, so the element shares the layer's
        // name pointer into the image.
        e->name = name;
        auto* b = static_cast<LayerBackgroundData*>(
            MemoryManager_Alloc(sizeof(LayerBackgroundData), __FILE__, __LINE__, true));
        *b = LayerBackgroundData();
        // The record has no scale fields, so xscale and yscale keep the values that the
        // default-constructed LayerBackgroundData gave them above.
        b->visible = LoadU32(d) != 0;
        b->foreground = LoadU32(d + 4) != 0;
        b->index = LoadI32(d + 8);
        b->htiled = LoadU32(d + 12) != 0;
        b->vtiled = LoadU32(d + 16) != 0;
        b->stretch = LoadU32(d + 20) != 0;
        const uint32_t c = LoadU32(d + 24);
        b->blend = Blend24(c);
        b->alpha = AlphaOf(c);
        b->imageIndex = LoadF32(d + 28);
        b->imageSpeed = LoadF32(d + 32);
        b->speedType = LoadI32(d + 36);
        e->data = b;
        Place(layer, e);
        break;
      }
      case 2: {
        if (!image.Has(data, 4)) return Fail(p, "instance layer runs past the file");
        const int32_t count = image.I32(data);
        // The product is made in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
        // and pass the test. The negative case is refused first because the cast would turn it
        // into a huge number.
        if (count < 0 || !image.Has(data + 4, uint64_t(count) * 4))
          return Fail(p, "instance layer's id list runs past the file");
        elements += uint32_t(count);
        if (!make) break;
        // Only the instance id is stored. The instance itself is looked up when the element's
        // run-time data is set up, as it need not exist while rooms load.
        for (int32_t i = 0; i < count; ++i) {
          auto* e = New<CLayerInstanceElement>(kLayerElementInstance);
          e->instanceId = image.I32(data + 4 + uint32_t(i) * 4);
          Place(layer, e);
        }
        break;
      }
      case 3:
        if (!Assets(layer, name, data)) return false;
        break;
      case 4: {
        if (!image.Has(data, 12)) return Fail(p, "tile layer runs past the file");
        const int32_t w = image.I32(data + 4), h = image.I32(data + 8);
        // Both sides are below 2^31, so their product times 4 still fits in 64 bits. In 32 bits,
        // 65536 by 16384 cells would come to 2^32 bytes and wrap to 0.
        if (w < 0 || h < 0 || !image.Has(data + 12, uint64_t(w) * uint64_t(h) * 4))
          return Fail(p, "tile layer's cells run past the file");
        ++elements;
        if (!make) break;
        auto* e = New<CLayerTilemapElement>(kLayerElementTilemap);
        e->name = name;
        e->tileset = image.I32(data);
        e->width = w;
        e->height = h;
        // The cells are used where they lie in the loaded file and are not copied, so the image
        // must stay in memory as long as the element uses them.
        e->tiles = reinterpret_cast<uint32_t*>(image.data + data + 12);
        Place(layer, e);
        break;
      }
      // Any other type passes as a layer without elements; it is not treated as damage.
      default:
        break;
    }
    return true;
  }

  // Every layer of the list at `list` (an offset in the image) in order; false at the
  // first that fails.
  bool Layers(uint32_t list) {
    // In a building walk the layers before a failing one stay in the room, so false does not mean
    // that nothing was added.
    uint32_t count;
    if (!List(list, &count)) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (!Layer(Entry(list, i))) return false;
    return true;
  }
};

// Makes the room's element map, while still empty, large enough for the elements its
// layers make (at most a quarter of the file's size, so that a count from a damaged file
// cannot allocate without bound), so that it does not grow (moving every entry) once per
// doubling.
void ReserveElementMap(RoomLayerSet* set, const GameImage& image, uint64_t elements) {
  CHashMap<int32_t, CLayerElementBase*>& map = set->elementMap;
  // Reset is used below to set the size, so this is limited to a map without entries that could be
  // lost.
  if (map.count != 0) return;
  const uint64_t total = std::min<uint64_t>(elements, image.length / 4);
  // Starts at 1 when the map has no storage, because doubling 0 would never get anywhere. The loop
  // then doubles until the growth limit covers the total or the capacity reaches 2^28.
  int32_t capacity = map.capacity > 0 ? map.capacity : 1;
  while (capacity < (1 << 28) && uint64_t(map.GrowLimitFor(capacity)) < total) capacity <<= 1;
  // A map that is already large enough is left alone.
  if (capacity > map.capacity) map.Reset(capacity);
}

// Readies the set to map `elements` new elements with the ids from `first` on: a run of
// them indexed while the set maps no element, else room in the hash map.
void ReserveElementIds(RoomLayerSet* set, const GameImage& image, int32_t first,
                       uint64_t elements) {
  // The count is clamped, not cut: 2^32 + 5 elements would otherwise turn into a request for 5.
  RoomLayers_ReserveIdRun(set, first, uint32_t(std::min<uint64_t>(elements, UINT32_MAX)));
  // Falls back to the hash map when the set has no id run, or has one that starts at another id.
  if (!set->idRun || set->idRunFirst != first) ReserveElementMap(set, image, elements);
}

}  // namespace

// A missing room or list counts as success with nothing to build. A sound list for a room without
// layers is only noted for RoomLayers_BuildPending; in the other cases it is built here.
bool RoomLayers_BuildFromRoomData(CRoom* room, const uint8_t* layerList, const GameImage& image) {
  if (!room || !layerList) return true;
  if (!RoomLayers_PoolsReady()) RoomLayers_InitPools();
  if (!image.Contains(layerList)) return Bad(room, layerList, "layer list lies outside the file");
  const uint32_t list = uint32_t(layerList - image.data);
  // This walk makes nothing, but it does raise the layer id floor and count the elements, and both
  // results are used below.
  LayerWalk check{room, image, false};
  const bool sound = check.Layers(list);
  if (sound && !room->layers) {
    // Nothing is made until the room's layers are first asked for: the element ids the
    // build takes are set aside now, in the order of the rooms' loading.
    RoomLayerSet* set = RoomLayers_Set(room);
    // Pointers are kept, not a copy of the records, so the file data must stay loaded until the
    // layers are built or destroyed.
    set->pendingList = layerList;
    set->pendingImage = image.data;
    set->pendingImageLength = image.length;
    // With the counter at 100 and 7 elements counted, this room keeps 100 as its first id and the
    // counter moves to 107, where the next room starts. Ids therefore don't depend on which room
    // is built first.
    set->pendingFirstElementId = g_LayerElementIdCounter;
    set->pendingElements = uint32_t(check.elements);
    // Added as unsigned numbers because overflow of a signed int is undefined in C++.
    g_LayerElementIdCounter = int32_t(uint32_t(g_LayerElementIdCounter) + uint32_t(check.elements));
    return true;
  }
  // A damaged list is built as far as it goes, reporting the damage; a room that has
  // layers already takes the new ones at once.
  LayerWalk build{room, image, true};
  // The list is tested before the set is fetched, so an unreadable list leaves the room without a
  // new layer set.
  uint32_t count;
  if (!build.List(list, &count)) return false;
  build.set = RoomLayers_Set(room);
  // For a damaged list the count covers the elements up to the first failure, which is also how
  // far the build gets.
  ReserveElementIds(build.set, image, g_LayerElementIdCounter, check.elements);
  return build.Layers(list);
}

// Makes the layers noted by RoomLayers_BuildFromRoomData. It moves the global id counter back for
// the length of the walk, so no unrelated element may be given an id while it runs.
void RoomLayers_BuildPending(CRoom* room, RoomLayerSet* set) {
  GameImage image;
  image.data = set->pendingImage;
  image.length = set->pendingImageLength;
  const uint32_t list = uint32_t(set->pendingList - image.data);
  // Cleared after the offset was taken from it and before the walk, so the set no longer counts as
  // waiting while layers go into it.
  set->pendingList = nullptr;
  // The ids set aside at load, and the layer id floor as the load left it (the check
  // raised it for these layers already).
  const int32_t counter = g_LayerElementIdCounter, floor = g_LayerIdFloor;
  // In the example of 100 and 7, the counter may stand at 500 by now. It goes back to 100, the
  // walk gives out 100 to 106, and 500 is restored at the end.
  g_LayerElementIdCounter = set->pendingFirstElementId;
  if (!RoomLayers_PoolsReady()) RoomLayers_InitPools();
  ReserveElementIds(set, image, set->pendingFirstElementId, set->pendingElements);
  LayerWalk build{room, image, true, set};
  build.Layers(list);  // checked at load: cannot fail
  // Without this, the next new element would get an id that another room has set aside or already
  // uses.
  g_LayerElementIdCounter = counter;
  g_LayerIdFloor = floor;
}

// ---- Copying ----

namespace {
// A name inside the game file can be shared, as it isn't tied to the source room's layers. Any
// other name gets its own allocation, terminator included, so the two layers don't depend on one
// string. Null stays null.
const char* ShareOrCopy(const char* name) {
  if (!name || GameFile_ContainsPointer(name)) return name;
  const size_t n = std::strlen(name) + 1;
  char* c = static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
  std::memcpy(c, name, n);
  return c;
}

// Gives a new element that is in no layer yet, with the source's id and name pointer, or null when
// there is nothing worth copying. Callers have to skip null.
CLayerElementBase* CopyElement(const CLayerElementBase* from) {
  CLayerElementBase* to = nullptr;
  switch (from->type) {
    case kLayerElementBackground: {
      auto* s = static_cast<const CLayerBackgroundElement*>(from);
      // A background element without data is left out of the copy altogether.
      if (!s->data) return nullptr;
      auto* e = New<CLayerBackgroundElement>(kLayerElementBackground);
      e->data = static_cast<LayerBackgroundData*>(
          MemoryManager_Alloc(sizeof(LayerBackgroundData), __FILE__, __LINE__, false));
      *e->data = *s->data;
      to = e;
      break;
    }
    case kLayerElementInstance: {
      auto* e = New<CLayerInstanceElement>(kLayerElementInstance);
      // Just the id is taken, not the instance pointer, so the copy is linked to its instance when
      // its own run-time data is set up.
      e->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
      to = e;
      break;
    }
    case kLayerElementOldTilemap: {
      auto* s = static_cast<const CLayerOldTilemapElement*>(from);
      // With neither source records nor built blocks there are no tiles to carry over.
      if (!s->sourceTiles && !s->blocks.first) return nullptr;
      auto* e = New<CLayerOldTilemapElement>(kLayerElementOldTilemap);
      if (s->sourceTiles) {
        const uint32_t n = *static_cast<const uint32_t*>(s->sourceTiles);
        // One block: the count, the pointers, then the records they point at.
        const size_t head = 8 + size_t(n) * sizeof(void*);
        // For 2 tiles and 8-byte pointers, `head` is 8 + 16 = 24, the records start at 24 and 72,
        // and the block takes 120 bytes. The pointers start at 8, not 4, which keeps them aligned.
        auto* block = static_cast<uint8_t*>(
            MemoryManager_Alloc(uint32_t(head + size_t(n) * 48), __FILE__, __LINE__, true));
        std::memcpy(block, &n, 4);
        auto* const* src =
            reinterpret_cast<uint8_t* const*>(static_cast<const uint8_t*>(s->sourceTiles) + 8);
        auto** dst = reinterpret_cast<uint8_t**>(block + 8);
        for (uint32_t i = 0; i < n; ++i) {
          // The pointers must lead into the new block. Copying the source's pointers would tie
          // this element to the other room's memory.
          dst[i] = block + head + size_t(i) * 48;
          std::memcpy(dst[i], src[i], 48);
        }
        e->sourceTiles = block;
      }
      e->tileCount = s->tileCount;
      for (const LayerTileBlock* b = s->blocks.first; b; b = b->next) {
        // Whole tile arrays are copied with their counts, so the blocks keep the same division and
        // the same tiles as the source has now.
        LayerTileBlock* nb = RoomLayers_NewTileBlock();
        std::memcpy(nb->tiles, b->tiles, sizeof nb->tiles);
        nb->count = b->count;
        nb->prev = e->blocks.last;
        if (e->blocks.last)
          e->blocks.last->next = nb;
        else
          e->blocks.first = nb;
        e->blocks.last = nb;
        ++e->blocks.count;
      }
      // Marks the copied blocks as the element's run-time data. Without it,
      // RoomLayers_InitElementRuntimeData would build the blocks again from the source records and
      // lose the copied ones.
      if (s->blocks.first) e->runtimeDataReady = 1;
      to = e;
      break;
    }
    case kLayerElementSprite: {
      auto* s = static_cast<const CLayerSpriteElement*>(from);
      auto* e = New<CLayerSpriteElement>(kLayerElementSprite);
      e->sprite = s->sprite;
      e->imageIndex = s->imageIndex;
      // Taken from the image index, not from the source's head position, so both start equal as
      // they do for a sprite built from the file.
      e->headPosition = s->imageIndex;
      e->imageSpeed = s->imageSpeed;
      e->speedType = s->speedType;
      e->xscale = s->xscale;
      e->yscale = s->yscale;
      e->angle = s->angle;
      e->blend = s->blend;
      e->alpha = s->alpha;
      e->x = s->x;
      e->y = s->y;
      to = e;
      break;
    }
    case kLayerElementTilemap: {
      auto* s = static_cast<const CLayerTilemapElement*>(from);
      auto* e = New<CLayerTilemapElement>(kLayerElementTilemap);
      e->tileset = s->tileset;
      e->x = s->x;
      e->y = s->y;
      e->width = s->width;
      e->height = s->height;
      e->frame = s->frame;
      // A negative side counts as 0, so it can't turn into a huge unsigned product. With no cells
      // at all nothing is allocated.
      const uint64_t words =
          uint64_t(s->width > 0 ? s->width : 0) * uint64_t(s->height > 0 ? s->height : 0);
      if (words) {
        // The copy gets its own cells even where the source points into the game file, so the
        // rooms don't share them.
        e->tiles = static_cast<uint32_t*>(
            MemoryManager_Alloc(uint32_t(words * 4), __FILE__, __LINE__, false));
        // A source that has a size but no cells gives a zeroed grid, so the new memory is never
        // read uninitialised.
        if (s->tiles)
          std::memcpy(e->tiles, s->tiles, size_t(words) * 4);
        else
          std::memset(e->tiles, 0, size_t(words) * 4);
      }
      to = e;
      break;
    }
    case kLayerElementParticle: {
      auto* e = New<CLayerParticleElement>(kLayerElementParticle);
      // No particle system is made here; the copy holds the same `system` value as its source.
      e->system = static_cast<const CLayerParticleElement*>(from)->system;
      to = e;
      break;
    }
    case kLayerElementTile: {
      auto* e = New<CLayerTileElement>(kLayerElementTile);
      // The assignment below replaces the base part too, with the source's list links in it.
      // Saving the new element's base and putting it back keeps the copy out of the source's list.
      CLayerElementBase head = *e;
      *e = *static_cast<const CLayerTileElement*>(from);
      static_cast<CLayerElementBase&>(*e) = head;
      to = e;
      break;
    }
    case kLayerElementSequence: {
      auto* s = static_cast<const CLayerSequenceElement*>(from);
      auto* e = New<CLayerSequenceElement>(kLayerElementSequence);
      CLayerElementBase head = *e;
      *e = *s;
      static_cast<CLayerElementBase&>(*e) = head;
      // The copy starts with no changes marked, whatever was marked on the source.
      e->changedMask = 0;
      to = e;
      break;
    }
    default:
      return nullptr;
  }
  // Both rooms then hold elements with equal ids, so an id identifies an element only within its
  // room. The name is a shared pointer, so it must outlive both elements.
  to->id = from->id;
  to->name = from->name;
  return to;
}
}  // namespace

// Replaces all layers of `room`. They are destroyed before the source is looked at, so a source
// without layers leaves the room with none.
void RoomLayers_CopyFromRoom(CRoom* room, CRoom* source) {
  // Copying a room onto itself has to be refused, since the next step would destroy the very
  // layers to be copied.
  if (!room || !source || room == source) return;
  RoomLayers_DestroyAllLayers(room);
  RoomLayerSet* src = RoomLayers_Existing(source);
  if (!src || !src->first) return;
  if (!RoomLayers_PoolsReady()) RoomLayers_InitPools();
  for (CLayer* s = src->first; s; s = s->next) {
    CLayer* layer = RoomLayers_NewLayerRecord();
    layer->id = s->id;
    layer->depth = s->depth;
    layer->xoffset = s->xoffset;
    layer->yoffset = s->yoffset;
    layer->hspeed = s->hspeed;
    layer->vspeed = s->vspeed;
    layer->visible = s->visible;
    layer->shader = s->shader;
    Layer_SetScriptBegin(layer, s->beginScript);
    Layer_SetScriptEnd(layer, s->endScript);
    layer->name = ShareOrCopy(s->name);
    // Elements are added in list order, which keeps their order within the layer. Those for which
    // CopyElement gives null are passed over.
    for (const CLayerElementBase* e = s->elements.first; e; e = e->next) {
      if (CLayerElementBase* c = CopyElement(e)) RoomLayers_InsertElement(room, layer, c, false);
    }
    // Appending in the order of the source's list keeps that order without looking for a place by
    // depth.
    RoomLayers_AppendLayer(room, layer);
  }
}

// Reads room->layers directly and clears the pending list first, so layers that were never built
// are forgotten and not made just to be destroyed.
void RoomLayers_DestroyAllLayers(CRoom* room) {
  // Layers still waiting to be built go without being made.
  auto* set = room ? static_cast<RoomLayerSet*>(room->layers) : nullptr;
  if (!set) return;
  set->pendingList = nullptr;
  // Both loops take the first entry again each time, so they end only because the calls inside
  // unlink it. The elements go before the layer that holds them.
  while (CLayer* layer = set->first) {
    while (CLayerElementBase* e = layer->elements.first)
      RoomLayers_RemoveElement(room, layer, e, false);
    RoomLayers_UnlinkLayer(room, layer);
    RoomLayers_FreeLayerRecord(layer);
  }
  delete set;
  // Must follow the delete, so that later calls see a room without layers and not a dangling set.
  room->layers = nullptr;
}

// ---- Run-time state ----

LayerTileBlockList RoomLayers_NewTileBlockList(int32_t count) {
  LayerTileBlockList list;
  // Rounds up: a count of 0 gives no block, exactly kLayerTilesPerBlock gives one, and one tile
  // more gives two.
  for (int32_t i = 0; i < (count + kLayerTilesPerBlock - 1) / kLayerTilesPerBlock; ++i) {
    LayerTileBlock* b = RoomLayers_NewTileBlock();
    b->prev = list.last;
    if (list.last)
      list.last->next = b;
    else
      list.first = b;
    list.last = b;
    ++list.count;
  }
  return list;
}

namespace {
// Turns the stored 48-byte tile records into tile blocks. Without source records the element ends
// up with no blocks, but it still counts as ready.
void BuildOldTiles(CLayerOldTilemapElement* e) {
  const int32_t n = e->sourceTiles ? int32_t(*static_cast<const uint32_t*>(e->sourceTiles)) : 0;
  e->tileCount = n;
  e->blocks = RoomLayers_NewTileBlockList(n);
  auto* const* src = reinterpret_cast<uint8_t* const*>(static_cast<uint8_t*>(e->sourceTiles) + 8);
  LayerTileBlock* b = e->blocks.first;
  for (int32_t i = 0; i < n && b; ++i) {
    // Moves on at each multiple of the block size. The test for i > 0 keeps tile 0, which is a
    // multiple as well, in the first block.
    if (i > 0 && i % kLayerTilesPerBlock == 0) b = b->next;
    const uint8_t* p = src[i];
    // The block's own count is the write position, so it ends as the number of tiles filled, and
    // only the last block can be partly full.
    LayerTile& t = b->tiles[b->count++];
    t.x = float(LoadI32(p));
    t.y = float(LoadI32(p + 4));
    t.background = LoadI32(p + 8);
    t.left = LoadI32(p + 12);
    t.top = LoadI32(p + 16);
    t.width = LoadI32(p + 20);
    t.height = LoadI32(p + 24);
    t.depth = float(LoadI32(p + 28));
    t.id = LoadI32(p + 32);
    t.xscale = LoadF32(p + 36);
    t.yscale = LoadF32(p + 40);
    const uint32_t c = LoadU32(p + 44);
    t.blend = Blend24(c);
    t.alpha = AlphaOf(c);
    t.visible = 1;
  }
  // Set for an empty list too, so that a later call does not build the blocks a second time.
  e->runtimeDataReady = 1;
}
}  // namespace

void RoomLayers_InitElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* e) {
  // The ready flag makes repeated calls harmless: an element that is set up already is not linked
  // or built again.
  if (!e || e->runtimeDataReady) return;
  switch (e->type) {
    case kLayerElementInstance:
      // The flag is not set here for instances and sequences; that is left to the functions
      // called. Linking may also remove the element, so it must not be used after this call.
      RoomLayers_LinkInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(e));
      break;
    case kLayerElementOldTilemap:
      BuildOldTiles(static_cast<CLayerOldTilemapElement*>(e));
      break;
    case kLayerElementSequence:
      RoomLayers_CreateSequenceInstance(room, static_cast<CLayerSequenceElement*>(e));
      break;
    default:
      e->runtimeDataReady = 1;
      break;
  }
}

void RoomLayers_CleanElementRuntimeData(CRoom* room, CLayerElementBase* e) {
  // Undoes only what RoomLayers_InitElementRuntimeData has done, so an element that was never set
  // up leaves its instance untouched.
  if (!e || !e->runtimeDataReady) return;
  switch (e->type) {
    case kLayerElementInstance: {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      // Found by id and not through the element's pointer, so an instance that has left the map is
      // not touched.
      if (CInstance* inst = InstanceIdMap_Find(ie->instanceId)) {
        inst->instanceFlags &= ~kInstanceFlagOnLayer;
        inst->layer = -1;
      }
      ie->instance = nullptr;
      break;
    }
    case kLayerElementOldTilemap: {
      auto* oe = static_cast<CLayerOldTilemapElement*>(e);
      for (LayerTileBlock* b = oe->blocks.first; b;) {
        // Read before the block is freed, as the block's memory is gone afterwards.
        LayerTileBlock* next = b->next;
        RoomLayers_FreeTileBlock(b);
        b = next;
      }
      // An empty list replaces the freed one, so no pointer to a freed block is left and a later
      // set-up starts afresh.
      oe->blocks = LayerTileBlockList();
      break;
    }
    case kLayerElementSequence:
      RoomLayers_FreeSequenceInstance(room, static_cast<CLayerSequenceElement*>(e));
      break;
    default:
      break;
  }
  // Clears the way for setting the element up again.
  e->runtimeDataReady = 0;
}

// Links the elements that are there first, then files the remaining instances, then orders each
// layer by activation. In another order, instances that an element names could be filed elsewhere
// first.
void RoomLayers_InitRuntimeData(CRoom* room) {
  if (!Room_NewerRuntime()) return;
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (set) {
    for (CLayer* l = set->first; l; l = l->next) {
      // Linking may drop a duplicate instance element of this layer: walk a snapshot.
      std::vector<int32_t> ids;
      // Ids are stored, not pointers, because an element dropped along the way would leave its
      // pointer dangling.
      for (CLayerElementBase* e = l->elements.first; e; e = e->next) ids.push_back(e->id);
      for (int32_t id : ids) {
        CLayer* owner = nullptr;
        CLayerElementBase* e = RoomLayers_GetElementByID(room, id, &owner);
        // The lookup can find nothing or find the element on another layer. Both cases are
        // skipped.
        if (e && owner == l) RoomLayers_InitElementRuntimeData(room, l, e);
      }
    }
  }
  RoomLayers_AddAllInstances(room);
  // Fetched again because filing the instances can give a layer set to a room that had none.
  if ((set = RoomLayers_Existing(room)))
    for (CLayer* l = set->first; l; l = l->next) RoomLayers_MoveDeactivatedToTail(l);
}

void RoomLayers_CleanRuntimeData(CRoom* room) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (set)
    for (CLayer* l = set->first; l; l = l->next)
      for (CLayerElementBase* e = l->elements.first; e; e = e->next)
        RoomLayers_CleanElementRuntimeData(room, e);
  // Done for a room without layers as well, as the script instance does not belong to the set.
  RoomLayers_DropScriptInstance();
}

// ---- Saved state ----

void RoomLayers_WriteLayers(CRoom* room, IBuffer* buffer) {
  // The order and width of the values written below must match ParseLayer exactly, since the data
  // has no field tags. A change on one side needs the same change on the other.
  BufferValueWriter w(buffer);
  RoomLayerSet* set = RoomLayers_Existing(room);
  // A room without layers is saved as a count of 0 and nothing more.
  w.S32(set ? set->count : 0);
  if (!set) return;
  // Turns a layer script value into the whole number that is saved. Anything that isn't a number
  // or boolean becomes -1, and a 64-bit value keeps its low 32 bits.
  auto scriptInt = [](const RValue& v) -> int32_t {
    switch (v.kind & KIND_MASK) {
      case KIND_NUMBER:
      case KIND_BOOL:
        return Double_SaturateInt32(v.val);
      case KIND_INT32:
        return v.v32;
      case KIND_INT64:
        return int32_t(v.v64);
      default:
        return -1;
    }
  };
  for (CLayer* l = set->first; l; l = l->next) {
    w.S32(l->id);
    w.Text(l->name ? l->name : "");
    w.S32(l->depth);
    w.F32(l->xoffset);
    w.F32(l->yoffset);
    w.F32(l->hspeed);
    w.F32(l->vspeed);
    w.S32(l->visible ? 1 : 0);
    w.S32(l->dynamic ? 1 : 0);
    w.S32(scriptInt(l->beginScript));
    w.S32(scriptInt(l->endScript));
    w.S32(l->shader);
    // Groups the elements by type, so every type value must be below 9. Only backgrounds,
    // tilemaps, sprites and tiles are written, and the order between elements of different types
    // is not kept.
    std::vector<CLayerElementBase*> of[9];
    for (CLayerElementBase* e = l->elements.first; e; e = e->next) of[e->type].push_back(e);
    // Counted beforehand because elements without data are skipped below, and the count has to
    // equal the number of records that follow.
    int32_t backgrounds = 0;
    for (auto* e : of[kLayerElementBackground])
      if (static_cast<CLayerBackgroundElement*>(e)->data) ++backgrounds;
    w.S32(backgrounds);
    for (auto* e : of[kLayerElementBackground]) {
      const LayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(e)->data;
      if (!b) continue;
      w.S32(b->visible);
      w.S32(b->foreground);
      w.S32(b->index);
      w.S32(b->htiled);
      w.S32(b->vtiled);
      w.F32(b->xscale);
      w.F32(b->yscale);
      w.S32(b->stretch);
      w.S32(int32_t(b->blend));
      w.F32(b->alpha);
      w.F32(b->imageIndex);
      w.F32(b->imageSpeed);
      w.S32(b->speedType);
    }
    w.S32(int32_t(of[kLayerElementTilemap].size()));
    for (auto* e : of[kLayerElementTilemap]) {
      auto* t = static_cast<CLayerTilemapElement*>(e);
      // A tilemap without cells is saved as 0 by 0, so the reader does not expect cells that were
      // never written.
      const int32_t tw = t->tiles ? t->width : 0, th = t->tiles ? t->height : 0;
      w.S32(t->tileset);
      w.Text(t->name ? t->name : "");
      w.F32(t->x);
      w.F32(t->y);
      w.S32(tw);
      w.S32(th);
      w.F32(t->frame);
      w.U32s(t->tiles, int64_t(tw) * th);
      w.U32(t->mask);
    }
    w.S32(int32_t(of[kLayerElementSprite].size()));
    for (auto* e : of[kLayerElementSprite]) {
      auto* s = static_cast<CLayerSpriteElement*>(e);
      w.S32(s->sprite);
      w.F32(s->imageSpeed);
      w.S32(s->speedType);
      w.F32(s->xscale);
      w.F32(s->yscale);
      w.F32(s->angle);
      w.U32(s->blend);
      w.F32(s->alpha);
      w.F32(s->x);
      w.F32(s->y);
    }
    w.S32(int32_t(of[kLayerElementTile].size()));
    for (auto* e : of[kLayerElementTile]) {
      auto* t = static_cast<CLayerTileElement*>(e);
      w.S32(t->visible);
      w.S32(t->background);
      w.F32(t->x);
      w.F32(t->y);
      w.S32(t->width);
      w.S32(t->height);
      w.F32(t->xscale);
      w.F32(t->yscale);
      w.F32(t->reserved);
      w.U32(t->blend);
      w.F32(t->alpha);
      w.S32(t->left);
      w.S32(t->top);
    }
  }
}

namespace {
// A layer record read in full before anything of it is kept, so that a record cut
// short leaves the room unchanged.
struct SavedLayer {
  // These defaults match a value that was not read: -1 stands for no script, as it does in
  // scriptInt.
  int32_t id = -1;
  std::string name;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true, dynamic = false;
  int32_t begin = -1, end = -1, shader = -1;
  std::vector<LayerBackgroundData> backgrounds;
  struct Tilemap {
    int32_t tileset;
    std::string name;
    float x, y;
    int32_t width, height;
    float frame;
    std::vector<uint32_t> tiles;
    uint32_t mask;
  };
  std::vector<Tilemap> tilemaps;
  // These serve as plain holders of field values. They are never put on a layer; CopyFields moves
  // their values into proper elements.
  std::vector<CLayerSpriteElement> sprites;
  std::vector<CLayerTileElement> tiles;
};

// Reads one layer in the order RoomLayers_WriteLayers writes it and touches no room. False means
// that a count, a size or the data itself was bad, and `out` may then be partly filled.
bool ParseLayer(IBuffer* buffer, SavedLayer* out) {
  BufferValueReader r(buffer);
  out->id = r.S32();
  out->name = r.Text();
  out->depth = r.S32();
  out->x = r.F32();
  out->y = r.F32();
  out->hspeed = r.F32();
  out->vspeed = r.F32();
  out->visible = r.S32() != 0;
  out->dynamic = r.S32() != 0;
  out->begin = r.S32();
  out->end = r.S32();
  out->shader = r.S32();
  int32_t n = r.S32();
  // A background is thirteen 4-byte values. The count is tested before the loop, so a damaged one
  // does not lead to a long run of entries.
  if (!r.Count(n, 13 * 4)) return false;
  for (int32_t i = 0; i < n; ++i) {
    LayerBackgroundData b;
    b.visible = r.S32() != 0;
    b.foreground = r.S32() != 0;
    b.index = r.S32();
    b.htiled = r.S32() != 0;
    b.vtiled = r.S32() != 0;
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.stretch = r.S32() != 0;
    b.blend = uint32_t(r.S32());
    b.alpha = r.F32();
    b.imageIndex = r.F32();
    b.imageSpeed = r.F32();
    b.speedType = r.S32();
    out->backgrounds.push_back(b);
  }
  n = r.S32();
  if (!r.Count(n, 8 * 4)) return false;
  // A tilemap's length varies with its name and cells, so the count test can't vouch for the whole
  // list and the loop also watches the reader.
  for (int32_t i = 0; i < n && r.ok(); ++i) {
    SavedLayer::Tilemap t;
    t.tileset = r.S32();
    t.name = r.Text();
    t.x = r.F32();
    t.y = r.F32();
    t.width = r.S32();
    t.height = r.S32();
    t.frame = r.F32();
    // Each side is tested by itself, because two negative ones would give a plausible product: -2
    // by -3 is 6 cells.
    if (t.width < 0 || t.height < 0) return false;
    const int64_t words = int64_t(t.width) * t.height;
    // Multiplied in 64 bits and limited to INT32_MAX / 4 cells, so the size in bytes still fits an
    // int32_t. This must come before the resize, which allocates that much.
    if (words > INT32_MAX / 4 || !r.Count(int32_t(words), 4)) return false;
    t.tiles.resize(size_t(words));
    for (auto& word : t.tiles) word = r.U32();
    t.mask = r.U32();
    out->tilemaps.push_back(std::move(t));
  }
  n = r.S32();
  if (!r.Count(n, 10 * 4)) return false;
  for (int32_t i = 0; i < n; ++i) {
    CLayerSpriteElement s;
    s.sprite = r.S32();
    s.imageSpeed = r.F32();
    s.speedType = r.S32();
    s.xscale = r.F32();
    s.yscale = r.F32();
    s.angle = r.F32();
    s.blend = r.U32();
    s.alpha = r.F32();
    s.x = r.F32();
    s.y = r.F32();
    out->sprites.push_back(s);
  }
  n = r.S32();
  if (!r.Count(n, 13 * 4)) return false;
  for (int32_t i = 0; i < n; ++i) {
    CLayerTileElement t;
    t.visible = r.S32() != 0;
    t.background = r.S32();
    t.x = r.F32();
    t.y = r.F32();
    t.width = r.S32();
    t.height = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.reserved = r.F32();
    t.blend = r.U32();
    t.alpha = r.F32();
    t.left = r.S32();
    t.top = r.S32();
    out->tiles.push_back(t);
  }
  // Catches a reader that failed anywhere above, including inside the loops that don't look at it
  // themselves.
  return r.ok();
}

// Names read from saved games live for the run: copies of a room share their elements'
// name pointers, so no element owns one.
const char* KeptName(const std::string& name) {
  // A std::set never moves its strings when others are added, so the pointers given out stay
  // valid. Equal names share one entry, so loading the same game again adds nothing.
  static std::set<std::string> kept;
  return kept.insert(name).first->c_str();
}

template <typename T>
void CopyFields(T* to, const T& from) {
  // Keeps the new element's own base part, with its links and type, and takes just the remaining
  // fields from the parsed one.
  CLayerElementBase head = *to;
  *to = from;
  static_cast<CLayerElementBase&>(*to) = head;
}
}  // namespace

// Reads the record and throws the result away, so the buffer moves on past it. To load the layer
// afterwards, the caller has to go back to the record's start.
bool RoomLayers_CheckLayerRecord(IBuffer* buffer) {
  SavedLayer layer;
  return ParseLayer(buffer, &layer);
}

// Parses first and builds second, so false leaves the room as it was.
bool RoomLayers_ReadLayerRecord(CRoom* room, IBuffer* buffer) {
  SavedLayer saved;
  if (!ParseLayer(buffer, &saved)) return false;
  // Without a room the record is still consumed, which leaves the buffer at the next one.
  if (!room) return true;
  if (!RoomLayers_PoolsReady()) RoomLayers_InitPools();
  CLayer* layer = RoomLayers_NewLayerRecord();
  layer->id = saved.id;
  if (!saved.name.empty()) RoomLayers_SetLayerName(layer, saved.name.c_str());
  layer->depth = saved.depth;
  layer->xoffset = saved.x;
  layer->yoffset = saved.y;
  layer->hspeed = saved.hspeed;
  layer->vspeed = saved.vspeed;
  layer->visible = saved.visible;
  layer->dynamic = saved.dynamic;
  // Saved as whole numbers and handed back as doubles, with -1 for a layer that had no script.
  Layer_SetScriptBegin(layer, RValue(double(saved.begin)));
  Layer_SetScriptEnd(layer, RValue(double(saved.end)));
  layer->shader = saved.shader;
  // Asked of the layer after both scripts are stored, so the script instance exists before a layer
  // that needs it enters the room.
  if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) RoomLayers_EnsureScriptInstance();
  RoomLayers_InsertLayer(room, layer);
  // Tells RoomLayers_AddElement whether the layer belongs to the room that is running now.
  const bool live = room == g_RunRoom;
  for (const auto& b : saved.backgrounds) {
    auto* e = New<CLayerBackgroundElement>(kLayerElementBackground);
    e->data = static_cast<LayerBackgroundData*>(
        MemoryManager_Alloc(sizeof(LayerBackgroundData), __FILE__, __LINE__, false));
    *e->data = b;
    RoomLayers_AddElement(room, layer, e, live);
  }
  for (const auto& t : saved.tilemaps) {
    auto* e = New<CLayerTilemapElement>(kLayerElementTilemap);
    e->tileset = t.tileset;
    // The name is owned by the copy made for the element's life in this room.
    e->name = t.name.empty() ? nullptr : KeptName(t.name);
    e->x = t.x;
    e->y = t.y;
    e->width = t.width;
    e->height = t.height;
    e->frame = t.frame;
    e->mask = t.mask;
    // A tilemap saved without cells gets no allocation, and memcpy is not called with an empty
    // source.
    if (!t.tiles.empty()) {
      e->tiles = static_cast<uint32_t*>(
          MemoryManager_Alloc(uint32_t(t.tiles.size() * 4), __FILE__, __LINE__, false));
      std::memcpy(e->tiles, t.tiles.data(), t.tiles.size() * 4);
    }
    RoomLayers_AddElement(room, layer, e, live);
  }
  for (const auto& s : saved.sprites) {
    auto* e = New<CLayerSpriteElement>(kLayerElementSprite);
    // A plain assignment would overwrite the links and type that New set up with those of the
    // parsed holder.
    CopyFields(e, s);
    RoomLayers_AddElement(room, layer, e, live);
  }
  for (const auto& t : saved.tiles) {
    auto* e = New<CLayerTileElement>(kLayerElementTile);
    CopyFields(e, t);
    RoomLayers_AddElement(room, layer, e, live);
  }
  return true;
}

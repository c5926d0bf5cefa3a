// A room record's list of sequences made into the room's "Sequence" layer of sequence
// elements, and the room reader's checks of that list against the game data image.
#include <algorithm>
#include <cstdint>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "room/layers.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"

void CSequenceManager::AddRoomSequenceLayer(CRoom* room, const int32_t* list) {
  if (!room || !list || list[0] < 1) return;
  const int32_t count = list[0];
  CLayer* layer = RoomLayers_CreateLayer(room, 0, "Sequence");
  if (!layer) return;
  RoomLayers_SetMinLayerID(std::max(g_LayerIdFloor, layer->id));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = list[1 + i];
    if (id < 0 || id >= sequences.count || id >= sequences.capacity || !sequences.items[id])
      continue;
    CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
    if (!e) continue;
    e->sequence = id;
    e->sequenceInstance = -1;
    e->x = 0.0f;
    e->y = 0.0f;
    RoomLayers_AddElement(room, layer, e, false);
  }
}

void Sequence_BuildRoomSequences(CRoom* room, const uint8_t* list, const GameImage& image) {
  if (!room || !list) return;
  // The room reader hands over image + offset without checking the offset.
  const uintptr_t base = reinterpret_cast<uintptr_t>(image.data);
  const uintptr_t at = reinterpret_cast<uintptr_t>(list);
  if (at < base || at - base > image.length || !image.Has(uint32_t(at - base), 4)) {
    GameData_ReportDamageAt(list, "room %s: sequence list runs past the file", room->name.c_str());
    return;
  }
  const uint32_t offset = uint32_t(at - base);
  const int32_t count = image.I32(offset);
  if (count < 1) return;
  if (!image.Has(offset + 4, uint64_t(count) * 4)) {
    GameData_ReportDamageAt(list, "room %s: sequence list of %d entries runs past the file",
                            room->name.c_str(), count);
    return;
  }
  if (offset % alignof(int32_t) == 0) {
    g_SequenceManager.AddRoomSequenceLayer(room, reinterpret_cast<const int32_t*>(list));
    return;
  }
  // An unaligned list is copied out before it is read as words.
  int32_t* copy = new int32_t[size_t(count) + 1];
  for (int32_t i = 0; i <= count; ++i) copy[i] = image.I32(offset + 4 * uint32_t(i));
  g_SequenceManager.AddRoomSequenceLayer(room, copy);
  delete[] copy;
}

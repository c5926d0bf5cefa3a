// Fuzz target of the sequence system's game-data readers: the ACRV and SEQN chunks, the
// sequence a SPRT record may carry, and the sequence lists of ROOM records, each handed
// over exactly as the chunk walker and the room and sprite readers hand it over. The input is a
// game file; input that is not one becomes the body of a ROOM chunk inside a well-formed one. The
// image is an exact-size heap block, so any read past its end is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "core/console.h"
#include "fuzz_game_file.h"
#include "room/layers.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_manager.h"
#include "vm/gc.h"

namespace {

fuzzfile::SilentConsole g_silent;

// The objects of a table by slot, to tell afterwards which ones an input added.
template <typename T>
std::vector<T*> SequenceFuzz_Slots(const SequenceSlotTable<T>& table) {
  return std::vector<T*>(table.items, table.items + table.capacity);
}

// Takes out of the table every object that was not in its slot before the input.
template <typename T, typename Free>
void SequenceFuzz_FreeAdded(const SequenceSlotTable<T>& table, const std::vector<T*>& before,
                            Free free) {
  for (int32_t i = 0; i < table.capacity; ++i) {
    T* object = table.items[i];
    if (object && (size_t(i) >= before.size() || before[size_t(i)] != object)) free(object);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  // A few sequences, with a hole, so that listed ids name present, empty and absent slots.
  static const bool made = [] {
    for (int i = 0; i < 4; ++i) g_SequenceManager.NewSequence();
    g_SequenceManager.FreeSequence(g_SequenceManager.GetSequence(2));
    return true;
  }();
  (void)made;
  if (size > (1u << 24)) return 0;
  const std::vector<CSequence*> sequencesBefore = SequenceFuzz_Slots(g_SequenceManager.sequences);
  const std::vector<CAnimCurve*> curvesBefore = SequenceFuzz_Slots(g_AnimCurveManager.curves);
  const fuzzfile::FuzzGameFile file(data, size, "ROOM", true);
  const GameImage& g = file.image;
  uint32_t position = 8;
  ChunkHeader header;
  uint8_t* chunk = nullptr;
  bool damaged = false;
  RoomLayers_InitPools();
  while (GameData_NextChunk(g, &position, &header, &chunk, &damaged)) {
    if (header.tag == ChunkTag("ACRV") || header.tag == ChunkTag("SEQN")) {
      GameData_BeginPass();
      // Both readers either fill the tables or leave them as they were.
      const int32_t sequences = g_SequenceManager.sequences.count;
      const int32_t curves = g_AnimCurveManager.curves.count;
      if (header.tag == ChunkTag("ACRV")) {
        AnimCurve_Load(chunk, header.length, g);
      } else {
        Sequence_Load(chunk, header.length, g);
      }
      if (GameData_FirstFault()[0] && (g_SequenceManager.sequences.count != sequences ||
                                       g_AnimCurveManager.curves.count != curves))
        std::abort();
      continue;
    }
    if (header.tag == ChunkTag("SPRT")) {
      std::vector<uint32_t> records;
      if (!AssetList_Read(ByteRange{chunk, header.length}, 0, &records)) continue;
      // The sequence offset of an extended record, as the sprite reader finds it.
      for (uint32_t at : records) {
        if (at == 0 || !g.Has(at, 15 * 4 + 20) || g.I32(at + 14 * 4) != -1) continue;
        if (g.I32(at + 15 * 4) < 2) continue;
        const uint32_t offset = g.U32(at + 15 * 4 + 16);
        if (!offset || !g.Has(offset, 8)) continue;
        const char* fault = nullptr;
        int32_t x = 0, y = 0;
        if (CSequence* s = Sequence_ReadSpriteSequence(offset, g, &fault, &x, &y)) {
          Sequence_ReleaseSpriteSequence(s);
        } else if (!fault) {
          std::abort();
        }
      }
      continue;
    }
    if (header.tag != ChunkTag("ROOM")) continue;
    GameData_BeginPass();
    std::vector<uint32_t> records;
    if (!AssetList_Read(ByteRange{chunk, header.length}, 0, &records)) continue;
    for (uint32_t at : records) {
      // The room reader's own checks: the record holds the field, the offset is not 0.
      if (at == 0 || !g.Has(at, 96)) continue;
      const uint32_t sequences = g.U32(at + 92);
      if (!sequences) continue;
      CRoom room;
      room.SetName("fuzz");
      Sequence_BuildRoomSequences(&room, g.data + sequences, g);
      if (CLayer* layer = RoomLayers_GetLayerByName(&room, "Sequence")) {
        for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
          auto* s = static_cast<CLayerSequenceElement*>(e);
          if (!g_SequenceManager.GetSequence(s->sequence)) std::abort();
        }
      }
      RoomLayers_DestroyAllLayers(&room);
    }
  }
  RoomLayers_FreePools();
  // The tables are left as the input found them: what it loaded is let go, and the
  // collector frees it (with whatever a refused chunk withdrew), so that inputs do not
  // pile up.
  SequenceFuzz_FreeAdded(g_SequenceManager.sequences, sequencesBefore,
                         [](CSequence* s) { g_SequenceManager.FreeSequence(s); });
  SequenceFuzz_FreeAdded(g_AnimCurveManager.curves, curvesBefore,
                         [](CAnimCurve* c) { g_AnimCurveManager.FreeCurve(c); });
  GC_CollectAll();
  return 0;
}

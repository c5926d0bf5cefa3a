// The room-state stream: a room written to and read from a buffer as typed values.
#include <string>

#include "assets/object.h"
#include "assets/room.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using Writer = BufferValueWriter;
using Reader = BufferValueReader;

}  // namespace

// Writes the room as a flat run of values in a fixed order with no field tags, and that order is
// the format: LoadFromBuffer reads the same values back in the same sequence. A field added,
// dropped or moved here needs the same change there, or every value after it is misread.
void CRoom::SaveToBuffer(IBuffer* buffer) {
  // Either sign of physics is enough to refuse the room, and the test comes before the first value
  // is written.
  if (physicsWorld || physics)
    VM_ThrowError("ERROR: game_save unavailable for rooms using physics");
  Writer w{buffer};
  w.Text(caption);
  w.S32(width);
  w.S32(height);
  w.S32(speed);
  w.Flag(persistent);
  w.U32(colour);
  w.Flag(showColour);
  w.Text(creationCodeName);
  // No count is written for backgrounds or views, since both sides walk all kRoomSlots entries.
  // Each slot must hold an object, because it is dereferenced without a test.
  for (auto& bg : backgrounds) {
    const RoomBackground& g = *bg;
    w.Flag(g.visible);
    w.Flag(g.foreground);
    w.S32(g.index);
    w.F32(g.x);
    w.F32(g.y);
    w.Flag(g.tileHorizontally);
    w.Flag(g.tileVertically);
    w.F32(g.hspeed);
    w.F32(g.vspeed);
    w.F32(g.xscale);
    w.F32(g.yscale);
    w.S32(int32_t(g.blend));
    w.F32(g.alpha);
  }
  w.Flag(viewsEnabled);
  for (auto& view : views) {
    const RoomView& v = *view;
    w.Flag(v.visible);
    // View position and size are stored as whole numbers, so fractions are cut towards zero: a
    // viewX of 10.75 is saved as 10 and loads as 10.0.
    w.S32(int32_t(v.viewX));
    w.S32(int32_t(v.viewY));
    w.S32(int32_t(v.viewWidth));
    w.S32(int32_t(v.viewHeight));
    w.S32(v.portX);
    w.S32(v.portY);
    w.S32(v.portWidth);
    w.S32(v.portHeight);
    w.F32(v.angle);
    w.S32(v.hborder);
    w.S32(v.vborder);
    w.S32(v.hspeed);
    w.S32(v.vspeed);
    w.S32(v.object);
    w.S32(v.extra);
    w.S32(v.camera);
  }
  w.S32(int32_t(tiles.size()));
  for (const RoomTile& t : tiles) {
    w.F32(t.x);
    w.F32(t.y);
    w.S32(t.background);
    w.S32(t.left);
    w.S32(t.top);
    w.S32(t.width);
    w.S32(t.height);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(int32_t(t.blend));
    w.F32(t.alpha);
    w.Flag(t.visible);
  }
  if (g_RoomHooks.WriteLayers) {
    g_RoomHooks.WriteLayers(this, buffer);
  } else {
    // Without a layer subsystem a zero count still fills the place where the loader expects the
    // number of layers.
    w.S32(0);
  }
  // The active list goes first and the deactivated one second; the loader tells them apart by this
  // position alone. The count written must equal the length of the chain walked after it.
  for (RoomInstanceList* list : {&active, &deactivated}) {
    w.S32(list->count);
    for (CInstance* i = list->first; i; i = i->roomNext) Call(g_RoomHooks.SaveInstance, i, buffer);
  }
}

// Scalars, backgrounds and views are overwritten, but tiles and instances are added to what the
// room already holds, so the caller should pass a room without any. With registerInstances false,
// the id map and the layers are left untouched.
bool CRoom::LoadFromBuffer(IBuffer* buffer, bool registerInstances) {
  Reader r{buffer};
  caption = r.Text();
  width = r.S32();
  height = r.S32();
  speed = r.S32();
  persistent = r.Flag();
  colour = r.U32();
  showColour = r.Flag();
  creationCodeName = r.Text();
  for (auto& bg : backgrounds) {
    RoomBackground& g = *bg;
    g.visible = r.Flag();
    g.foreground = r.Flag();
    g.index = r.S32();
    g.x = r.F32();
    g.y = r.F32();
    g.tileHorizontally = r.Flag();
    g.tileVertically = r.Flag();
    g.hspeed = r.F32();
    g.vspeed = r.F32();
    g.xscale = r.F32();
    g.yscale = r.F32();
    g.blend = uint32_t(r.S32());
    g.alpha = r.F32();
  }
  viewsEnabled = r.Flag();
  for (auto& view : views) {
    RoomView& v = *view;
    v.visible = r.Flag();
    v.viewX = float(r.S32());
    v.viewY = float(r.S32());
    v.viewWidth = float(r.S32());
    v.viewHeight = float(r.S32());
    v.portX = r.S32();
    v.portY = r.S32();
    v.portWidth = r.S32();
    v.portHeight = r.S32();
    v.angle = r.F32();
    v.hborder = r.S32();
    v.vborder = r.S32();
    v.hspeed = r.S32();
    v.vspeed = r.S32();
    v.object = r.S32();
    v.extra = r.S32();
    v.camera = r.S32();
  }
  const int32_t tileCount = r.S32();
  // The check on remaining bytes ends the loop when a tile count is larger than the data that
  // follows.
  for (int32_t i = 0; i < tileCount && buffer->Remaining() > 0; ++i) {
    RoomTile t;
    t.x = r.F32();
    t.y = r.F32();
    t.background = r.S32();
    t.left = r.S32();
    t.top = r.S32();
    t.width = r.S32();
    t.height = r.S32();
    t.depth = r.F32();
    const int32_t id = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = uint32_t(r.S32());
    t.alpha = r.F32();
    t.visible = r.Flag();
    // The stored id comes back; loading does not use up tile ids.
    const int32_t index = AddTile(t);
    tiles[size_t(index)].id = id;
    // Takes back the id that AddTile used: with the counter at 100 and a stored id of 57, the tile
    // ends up as 57 and the counter at 100 again.
    --g_RoomLastTileId;
  }
  const int32_t layerCount = r.S32();
  for (int32_t i = 0; i < layerCount && g_RoomHooks.ReadLayer; ++i)
    g_RoomHooks.ReadLayer(this, buffer);
  for (int list = 0; list < 2; ++list) {
    const int32_t count = r.S32();
    for (int32_t i = 0; i < count && g_RoomHooks.LoadInstance; ++i) {
      // The instance starts blank, and LoadInstance fills it from the record.
      auto* inst = new CInstance(0, 0, 0, g_ObjectInternalIndex, false);
      if (!g_RoomHooks.LoadInstance(inst, buffer)) {
        // At this point the instance is in no list and is no collector root, so deleting it is
        // enough. Instances read before it stay in the room.
        delete inst;
        return false;
      }
      if (g_RoomHooks.AddRoot && g_RoomHooks.CollectorOn && g_RoomHooks.CollectorOn())
        g_RoomHooks.AddRoot(inst);
      if (list == 0) {
        InsertInstanceByDepth(inst);
      } else {
        // The flag is set to match the list the instance is about to join.
        inst->instanceFlags |= kInstanceInDeactivatedList;
        AppendDeactivated(inst);
      }
      // An instance saved after its destruction, before the step purged it, stays only in
      // the room's list until that purge: not in its object's lists, the id map or a
      // layer, where it would be taken for a live one.
      if (inst->instanceFlags & kInstanceDestroyed) {
        if (inst->object) inst->object->RemoveInstance(inst);
      } else if (registerInstances) {
        Call(g_RoomHooks.IdMapAdd, inst);
        Call(g_RoomHooks.AddInstanceToLayers, this, inst);
      }
    }
  }
  return true;
}

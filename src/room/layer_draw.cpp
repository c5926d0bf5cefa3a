// Layer drawing: every element kind of a room's layers, deepest first.
#include "room/layer_draw.h"

#include <algorithm>

#include "assets/background.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "gfx/d3d_globals.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "room/frame_draw.h"
#include "room/layers.h"
#include "run/event_dispatch.h"
#include "run/instance_lists.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

// Draws the running room in one of two ways. DrawLayers goes from the deepest layer to the nearest
// and, between a layer's begin and end scripts, sends its elements to the drawing for their kind.
// DrawRoom_DrawOldStyle serves rooms without layers: backgrounds, then instances, tiles and
// particles merged by depth, then foregrounds. Both reach DrawLayer_DrawInstanceBody, where a draw
// event can run script code, so the walks look things up again by id or read the next link before
// drawing. Kinds drawn elsewhere go through g_LayerDrawHooks.
LayerDrawHooks g_LayerDrawHooks;
CInstance* g_DrawingInstance = nullptr;

namespace {

// One masked compare tests three flags: visible must be set while destroyed and deactivated are
// both clear.
constexpr uint32_t kLayerDrawableMask =
    kInstanceFlagVisible | kInstanceFlagDestroyed | kInstanceFlagDeactivated;
// DrawLayer_Instance passes over an instance with this bit set. LayerDrawable does not test it, so
// the walks for rooms without layers ignore it.
constexpr uint32_t kSequenceDrawn = 0x10000;

bool LayerDrawable(const CInstance* i) {
  return (i->instanceFlags & kLayerDrawableMask) == kInstanceFlagVisible;
}

// Whether a tile's room rectangle meets the view area.
bool TileInArea(const int32_t area[4], float x, float y, float w, float h) {
  // A negative scale makes w or h negative, hence the min and max: x 100 with w -32 covers 68 to
  // 100. The area holds left, top, right, bottom, and a tile that only touches an edge counts as
  // inside.
  const float x2 = x + w, y2 = y + h;
  return float(area[2]) >= std::min(x, x2) && float(area[3]) >= std::min(y, y2) &&
         float(area[0]) <= std::max(x, x2) && float(area[1]) <= std::max(y, y2);
}

void DrawTilePart(const int32_t area[4], const CLayer* layer, int32_t background, float x, float y,
                  int32_t left, int32_t top, int32_t width, int32_t height, float xscale,
                  float yscale, uint32_t blend, float alpha) {
  // The background number is used as a sprite index here, and frame 0 of that sprite is the tile
  // sheet.
  if (!Sprite_Exists(background)) return;
  if (!TileInArea(area, x, y, float(width) * xscale, float(height) * yscale)) return;
  Sprite_Data(background)
      ->DrawPart(0, float(left), float(top), float(width), float(height), x + layer->xoffset,
                 y + layer->yoffset, xscale, yscale, blend, alpha);
}

// Fills the whole target with one colour, whatever the view.
void FillTarget(uint32_t blend, float alpha) {
  // The matrices are saved because the fill replaces them with identity, under which corners from
  // -1 to 1 span the whole target.
  Matrix44 world, view, projection, identity;
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, projection);
  Matrix_SetIdentity(identity);
  GR_D3D_SetMatrices(&identity, &identity, &identity);
  g_States.Push();
  g_States.SetRenderState(kRS_CullMode, 0);
  const uint32_t colour = GR_Colour_MakeARGB(blend, alpha);
  D3DTexture* white = GR_Texture_GetD3DTexture(g_WhiteTextureId);
  static const float kCorners[4][4] = {{0, 0, -1, -1}, {0, 1, -1, 1}, {1, 0, 1, -1}, {1, 1, 1, 1}};
  // With a shader wanted, the vertices also carry texture coordinates and the white texture, in 24
  // bytes each. Otherwise 16 bytes of position and colour are enough. The allocation sizes must
  // match the vertex structs.
  if (Shader_GetWanted() && white) {
    auto* v =
        static_cast<BatchTexturedVertex*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, white, 24, 4));
    for (int i = 0; i < 4; ++i)
      v[i] = {kCorners[i][0], kCorners[i][1], colour, kCorners[i][2], kCorners[i][3], 1.0f};
  } else {
    auto* v =
        static_cast<BatchColourVertex*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 16, 4));
    for (int i = 0; i < 4; ++i) v[i] = {kCorners[i][2], kCorners[i][3], 1.0f, colour};
  }
  // The quad must be flushed while the identity matrices and the cull state are still in force;
  // restoring them first would draw it with the room's view.
  GR_VertexBuilder_Flush();
  GR_D3D_SetMatrices(&world, &view, &projection);
  g_States.Pop();
}

}  // namespace

std::vector<int32_t> DrawLayer_SnapshotLayerIds(CRoom* room) {
  std::vector<int32_t> ids;
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return ids;
  ids.reserve(size_t(set->count));
  // The list runs from the lowest depth to the highest, so walking it backwards gives the deepest
  // layer first.
  for (CLayer* l = set->last; l; l = l->prev) ids.push_back(l->id);
  return ids;
}

std::vector<int32_t> DrawLayer_SnapshotElementIds(const CLayer* layer) {
  std::vector<int32_t> ids;
  if (!layer) return ids;
  ids.reserve(size_t(layer->elements.count));
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next) ids.push_back(e->id);
  return ids;
}

void DrawLayer_SetLayerDepth(const CLayer* layer) {
  // The forced depth is written straight to g_DrawDepth and does not pass through GR_SetDrawDepth;
  // layer_force_draw_depth has already limited it to 16000 either way.
  if (g_LayerForceDepth)
    g_DrawDepth = g_LayerForcedDepth;
  else
    GR_SetDrawDepth(float(layer->depth));
}

void Layer_SetShader(const CLayer* layer) {
  if (layer && layer->shader != -1) Shader_Set(layer->shader);
}
void Layer_ResetShader(const CLayer* layer) {
  if (layer && layer->shader != -1) Shader_Reset();
}

void DrawLayer_DrawInstanceBody(CInstance* inst) {
  CObject* object = inst->object;
  if (!object) return;
  // A draw event replaces the default drawing entirely, so an instance whose event draws nothing
  // stays invisible. The instance is not touched again after the event, which may have changed it.
  if (object->HasEvent(8, 0)) {
    g_DrawingInstance = inst;
    Event_Perform(inst, inst, 8, 0);
    g_DrawingInstance = nullptr;
    return;
  }
  if (!Sprite_Exists(inst->sprite_index)) return;
  CSprite* s = Sprite_Data(inst->sprite_index);
  // The flag selects the simpler sprite routine; other instances take the general one.
  if (inst->instanceFlags & kInstanceFlagPlainTransform)
    s->DrawInstanceSimple(inst);
  else
    s->DrawInstance(inst);
}

void DrawLayer_Background(const int32_t area[4], CLayer* layer, CLayerElementBase* element) {
  LayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(element)->data;
  if (!b || !b->visible) return;
  // A background whose index names no sprite is a plain colour fill, not an error.
  if (!Sprite_Exists(b->index)) {
    FillTarget(b->blend, b->alpha);
    return;
  }
  CSprite* s = Sprite_Data(b->index);
  float xs = b->xscale, ys = b->yscale;
  // Stretching replaces the element's own scale with room size over sprite size: a 256 by 256
  // sprite in a 1024 by 768 room gets 4 and 3.
  if (b->stretch && g_RunRoom) {
    xs = float(g_RunRoom->width) / float(s->width);
    ys = float(g_RunRoom->height) / float(s->height);
  }
  const int32_t ox = s->xOrigin, oy = s->yOrigin;
  // Tiling has to start at the sprite's top left corner, so its origin is zeroed for the call. The
  // sprite data is shared, so the origin must be put back afterwards or later draws of the sprite
  // would shift.
  s->xOrigin = 0;
  s->yOrigin = 0;
  // The frame a script set may be any number: as script numbers become integers.
  s->DrawTiled(int32_t(uint32_t(Double_TruncInt64(b->imageIndex))), layer->xoffset, layer->yoffset,
               xs, ys, b->htiled != 0, b->vtiled != 0, float(area[0]), float(area[1]),
               float(area[2] - area[0]), float(area[3] - area[1]), b->blend, b->alpha);
  s->xOrigin = ox;
  s->yOrigin = oy;
}

bool DrawLayer_Instance(const int32_t area[4], CLayer* layer, CLayerElementBase* element) {
  CInstance* inst = static_cast<CLayerInstanceElement*>(element)->instance;
  if (!inst) return false;
  // Sequence-drawn instances are skipped along with hidden, destroyed and deactivated ones, but
  // only deactivation makes the result true.
  if ((inst->instanceFlags & (kLayerDrawableMask | kSequenceDrawn)) == kInstanceFlagVisible) {
    DrawLayer_DrawInstanceBody(inst);
    return false;
  }
  return (inst->instanceFlags & kInstanceFlagDeactivated) != 0;
}

void DrawLayer_OldTiles(const int32_t area[4], CLayer* layer, CLayerElementBase* element) {
  auto* e = static_cast<CLayerOldTilemapElement*>(element);
  // Tiles are stored in linked blocks. The second bound keeps the index inside a block's array
  // even if its count is larger.
  for (LayerTileBlock* block = e->blocks.first; block; block = block->next)
    for (int32_t i = 0; i < block->count && i < kLayerTilesPerBlock; ++i) {
      const LayerTile& t = block->tiles[i];
      if (!t.visible) continue;
      DrawTilePart(area, layer, t.background, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale,
                   t.yscale, t.blend, t.alpha);
    }
}

void DrawLayer_Tile(const int32_t area[4], CLayer* layer, CLayerElementBase* element) {
  auto* t = static_cast<CLayerTileElement*>(element);
  if (!t->visible) return;
  DrawTilePart(area, layer, t->background, t->x, t->y, t->left, t->top, t->width, t->height,
               t->xscale, t->yscale, t->blend, t->alpha);
}

namespace {

// Draws one element; false when the walk of the layer ends here.
bool DrawElement(const int32_t area[4], CLayer* layer, CLayerElementBase* e) {
  switch (e->type) {
    case kLayerElementBackground:
      DrawLayer_Background(area, layer, e);
      break;
    case kLayerElementInstance: {
      CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
      // Deactivated instances come last in a layer's list.
      if (inst && (inst->instanceFlags & kInstanceFlagDeactivated)) return false;
      // The result can be ignored because the deactivated case has already returned above.
      DrawLayer_Instance(area, layer, e);
      break;
    }
    case kLayerElementOldTilemap:
      DrawLayer_OldTiles(area, layer, e);
      break;
    case kLayerElementSprite: {
      // Placed relative to the layer's scroll offset. Unlike tiles, sprite elements are not tested
      // against the view area here.
      auto* s = static_cast<CLayerSpriteElement*>(e);
      if (Sprite_Exists(s->sprite))
        Sprite_Data(s->sprite)->Draw(s->imageIndex, s->x + layer->xoffset, s->y + layer->yoffset,
                                     s->xscale, s->yscale, s->angle, s->blend, s->alpha);
      break;
    }
    case kLayerElementTilemap:
      Call(g_LayerDrawHooks.DrawTilemap, area, layer, e, 0, 0, 0);
      break;
    case kLayerElementParticle:
      Call(g_LayerDrawHooks.ParticleSystemDrawAuto, static_cast<CLayerParticleElement*>(e)->system);
      break;
    case kLayerElementTile:
      DrawLayer_Tile(area, layer, e);
      break;
    case kLayerElementSequence:
      Call(g_LayerDrawHooks.DrawSequence, area, layer, e);
      break;
    default:
      break;
  }
  return true;
}

// Whether any element of the layer can run script code while drawn (an instance with a
// draw event, a sequence): only then can the list change under the walk.
bool MayRunScripts(const CLayer* layer) {
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
    if (e->type == kLayerElementSequence) return true;
    if (e->type != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
    if (inst && inst->object && inst->object->HasEvent(8, 0)) return true;
  }
  return false;
}

}  // namespace

void DrawLayers(const int32_t area[4]) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  for (int32_t id : DrawLayer_SnapshotLayerIds(room)) {
    CLayer* layer = RoomLayers_GetLayerByID(room, id);
    // A layer removed by an earlier layer's script no longer resolves and is skipped. A hidden
    // layer runs neither its begin nor its end script.
    if (!layer || !layer->visible) continue;
    DrawLayer_SetLayerDepth(layer);
    Layer_SetShader(layer);
    // Copied before any script runs, because the layer may be gone when the shader has to be
    // reset.
    const int32_t shader = layer->shader;
    RoomLayers_RunLayerScript(id, layer->beginScript, 8, 0);
    // The begin script may have destroyed this layer, so the old pointer must not be used past
    // this point.
    layer = RoomLayers_GetLayerByID(room, id);
    if (layer) {
      // Checked after the begin script so that elements it added are counted. Layers that cannot
      // run scripts avoid building the id list and looking up each element.
      if (MayRunScripts(layer)) {
        // Draw events may add, move or remove elements: walk the ids as they were.
        for (int32_t elementId : DrawLayer_SnapshotElementIds(layer)) {
          CLayer* owner = nullptr;
          CLayerElementBase* e = RoomLayers_GetElementByID(room, elementId, &owner);
          // An element moved away by an earlier draw event is skipped here. If its new layer is
          // still to come, that layer's own id list will include it.
          if (!e || owner != layer) continue;
          if (!DrawElement(area, layer, e)) break;
          // Refreshing the pointer after each element keeps the owner comparison valid. If the
          // layer is gone, the pointer becomes null and the end script is skipped too.
          if (!(layer = RoomLayers_GetLayerByID(room, id))) break;
        }
      } else {
        for (CLayerElementBase* e = layer->elements.first; e;) {
          CLayerElementBase* next = e->next;
          if (!DrawElement(area, layer, e)) break;
          e = next;
        }
      }
    }
    // Runs while the layer's shader is still set, so whatever the end script draws uses it as
    // well.
    if (layer) RoomLayers_RunLayerScript(id, layer->endScript, 8, 0);
    // The shader set for the layer is reset even when a script removed the layer.
    if (shader != -1) Shader_Reset();
  }
  GR_VertexBuilder_Flush();
}

// ---- Rooms without layers -------------------------------------------------------------

namespace {

// Called once for backgrounds and once for foregrounds, with slot order deciding what covers what.
// The caller must have checked g_RunRoom.
void DrawBackgrounds(const int32_t area[4], bool foreground) {
  CRoom* room = g_RunRoom;
  for (int i = 0; i < kRoomSlots; ++i) {
    const RoomBackground* b = room->backgrounds[i].get();
    if (!b || !b->visible || b->foreground != foreground || !Background_Exists(b->index)) continue;
    Background_Data(b->index)->DrawTiled(
        b->x, b->y, b->xscale, b->yscale, b->tileHorizontally, b->tileVertically, float(area[0]),
        float(area[1]), float(area[2] - area[0]), float(area[3] - area[1]), b->blend, b->alpha);
  }
}

float ParticleMaxDepth() {
  return Ask(g_LayerDrawHooks.ParticleMaxDepth, -1000000000.0f);
}

// The merged walk over instances, (optionally) tiles and particle systems, deepest first.
void MergedWalk(const int32_t area[4], bool withTiles, bool setDepth) {
  // Merges three sources that must each already run from deepest to nearest: the active list, the
  // tile array and the particle depths. Each round draws the deepest candidate, then advances that
  // source alone.
  CRoom* room = g_RunRoom;
  CInstance* inst = room->active.first;
  size_t tile = 0;
  const size_t tiles = withTiles ? room->tiles.size() : 0;
  float particles = ParticleMaxDepth();
  // Capping at 11000 keeps everything in this walk in front of the backgrounds, which are drawn at
  // 12000: a depth of 15000 is set as 11000. Without setDepth the renderer keeps the caller's
  // depth.
  auto depth = [setDepth](float d) {
    if (setDepth) GR_SetDrawDepth(std::min(d, 11000.0f));
  };
  for (;;) {
    while (inst && !LayerDrawable(inst)) inst = inst->roomNext;
    while (tile < tiles && !room->tiles[tile].visible) ++tile;
    // The -1000000000 that stands for no particles falls below this limit, so it ends the particle
    // source.
    const bool particlesLeft = particles > -100000000.0f;
    if (!inst && tile >= tiles && !particlesLeft) break;
    const RoomTile* t = tile < tiles ? &room->tiles[tile] : nullptr;
    // At equal depths instances go first, then particles, then tiles. With an instance at 50 and
    // particles and a tile both at 80, the order is particles, tile, instance.
    if (particlesLeft && (!inst || particles > inst->depth) && (!t || particles >= t->depth)) {
      depth(particles);
      Call(g_LayerDrawHooks.ParticleDrawAtDepth, particles);
      // The next depth must be strictly lower, since everything at this one has just been drawn;
      // the same value again would keep the loop going. Without the hook the particle source ends
      // here.
      particles = g_LayerDrawHooks.ParticleNextDepthBelow
                      ? g_LayerDrawHooks.ParticleNextDepthBelow(particles)
                      : -1000000000.0f;
    } else if (inst && (!t || !(t->depth > inst->depth))) {
      depth(inst->depth);
      // Read before drawing, because the draw event may change the instance's place in the list.
      CInstance* next = inst->roomNext;
      DrawLayer_DrawInstanceBody(inst);
      inst = next;
    } else {
      depth(t->depth);
      // A tile with no background or outside the view draws nothing, but the index still advances
      // below so the walk goes on.
      if (Background_Exists(t->background) &&
          TileInArea(area, t->x, t->y, float(t->width) * t->xscale, float(t->height) * t->yscale))
        Background_Data(t->background)
            ->DrawPart(float(t->left), float(t->top), float(t->width), float(t->height), t->x, t->y,
                       t->xscale, t->yscale, t->blend, t->alpha);
      ++tile;
    }
  }
  GR_VertexBuilder_Flush();
}

}  // namespace

void DrawRoom_DrawByDepth(const int32_t area[4]) {
  MergedWalk(area, true, true);
}

// Leaves out tiles and leaves the renderer's depth as the caller set it, so here only the order of
// drawing follows depth.
void DrawRoom_DrawInstancesAndParticlesByDepth(const int32_t area[4]) {
  MergedWalk(area, false, false);
}

// The plain walk for rooms with neither tiles nor particles. It follows the active list as it
// stands, compares no depths, ignores the area and leaves flushing to others. g_RunRoom must not
// be null.
void DrawRoom_DrawInstancesByDepth(const int32_t area[4]) {
  for (CInstance* inst = g_RunRoom->active.first; inst;) {
    CInstance* next = inst->roomNext;
    if (LayerDrawable(inst)) DrawLayer_DrawInstanceBody(inst);
    inst = next;
  }
}

void DrawRoom_DrawOldStyle(const int32_t area[4]) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // Backgrounds go at 12000 and foregrounds at -12000, with the instances, tiles and particles
  // drawn between the two passes.
  GR_SetDrawDepth(12000);
  DrawBackgrounds(area, false);
  const bool particles = ParticleMaxDepth() > -1000000000.0f;
  // The full walk is also taken when the room has no instances, since particles may still need
  // drawing. The two shorter walks are for rooms without tiles.
  if (!room->tiles.empty() || !room->active.first)
    DrawRoom_DrawByDepth(area);
  else if (particles)
    DrawRoom_DrawInstancesAndParticlesByDepth(area);
  else
    DrawRoom_DrawInstancesByDepth(area);
  GR_SetDrawDepth(-12000);
  DrawBackgrounds(area, true);
  // Leaves a depth beyond the foregrounds' -12000 for whatever is drawn next.
  GR_SetDrawDepth(-13000);
}

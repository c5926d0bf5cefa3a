// Layer drawing: a room's layers deepest first with every element kind, and the old-style
// depth order of rooms without layers (backgrounds, the merged walk of instances, tiles
// and particle systems, foregrounds).
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class CRoom;
struct CLayer;
struct CLayerElementBase;

// Tile maps (tilemap_draw.cpp), drawn by this module.
void Tilemap_Draw(const int32_t area[4], CLayer* layer, CLayerElementBase* element, float x,
                  float y, float depth);

// How each element kind outside this file is drawn: tile maps by this module's own
// drawing, sequences and particle systems by other modules, each filling its entry when
// it registers. While one is null its elements draw nothing.
struct LayerDrawHooks {
  void (*DrawTilemap)(const int32_t area[4], CLayer* layer, CLayerElementBase* element, float x,
                      float y, float depth) = Tilemap_Draw;
  void (*DrawSequence)(const int32_t area[4], CLayer* layer, CLayerElementBase* element) = nullptr;
  void (*ParticleSystemDrawAuto)(int32_t system) = nullptr;
  // The deepest automatically drawn particle system (-1000000000 when none), the next
  // depth below one, and drawing those at a depth.
  float (*ParticleMaxDepth)() = nullptr;
  float (*ParticleNextDepthBelow)(float depth) = nullptr;
  void (*ParticleDrawAtDepth)(float depth) = nullptr;
};
extern LayerDrawHooks g_LayerDrawHooks;

// The instance whose draw event is running (read by sprite drawing), or null.
extern CInstance* g_DrawingInstance;

void DrawLayers(const int32_t area[4]);
void DrawRoom_DrawOldStyle(const int32_t area[4]);
void DrawLayer_Background(const int32_t area[4], CLayer* layer, CLayerElementBase* element);
// True when the element's instance is deactivated.
bool DrawLayer_Instance(const int32_t area[4], CLayer* layer, CLayerElementBase* element);
void DrawLayer_OldTiles(const int32_t area[4], CLayer* layer, CLayerElementBase* element);
void DrawLayer_Tile(const int32_t area[4], CLayer* layer, CLayerElementBase* element);
void DrawRoom_DrawByDepth(const int32_t area[4]);
void DrawRoom_DrawInstancesAndParticlesByDepth(const int32_t area[4]);
void DrawRoom_DrawInstancesByDepth(const int32_t area[4]);
// An instance as a layer or the depth walk draws it: its draw event, else its own sprite.
void DrawLayer_DrawInstanceBody(CInstance* instance);
// The renderer's depth for a layer: the forced depth unclamped when forcing is on.
void DrawLayer_SetLayerDepth(const CLayer* layer);
// Sets and resets the layer's shader when it has one.
void Layer_SetShader(const CLayer* layer);
void Layer_ResetShader(const CLayer* layer);
// Ids of the room's layers from the deepest (the last of the list) to the nearest: a
// layer script may add or remove layers while they are drawn, so walks look each up
// again by id.
std::vector<int32_t> DrawLayer_SnapshotLayerIds(CRoom* room);
// Ids of the layer's elements in order, for the same reason.
std::vector<int32_t> DrawLayer_SnapshotElementIds(const CLayer* layer);

// The particle and effect built-ins: each reads its arguments (the last first, so that
// the highest wrong one is named) and calls one operation of the particle tables.
#include "assets/room.h"
#include "core/builtin_signature.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "physics/particle_system.h"
#include "room/layers.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// A call with fewer arguments than the built-in reads is refused before any is read.
void Need(int argc, int wanted) {
  if (argc >= wanted) return;
  BuiltinFunctionRecord* r = Code_Function_Current();
  VM_ThrowError("%s() - wrong number of arguments", r ? r->name : "part");
}

void Number(RValue& result, double value) {
  RValue_Free(&result);
  result = RValue(value);
}

inline int32_t I(RValue* args, int i) {
  return VXGetInt32(args, i);
}
inline float F(RValue* args, int i) {
  return VXGetFloat(args, i);
}
inline bool B(RValue* args, int i) {
  return VXGetBool(args, i);
}

// A layer argument: a name (case-insensitive) or an id, in the layer-target room.
CLayer* LayerArgument(RValue* args, int i) {
  CRoom* room = RoomLayers_GetTargetRoom();
  if (args[i].Kind() == KIND_STRING) return RoomLayers_GetLayerByName(room, VXGetString(args, i));
  return RoomLayers_GetLayerByID(room, VXGetInt32(args, i));
}

// ---- Types ----

KV_BUILTIN(F_PartTypeCreate) {
  Number(result, ParticleType_Create());
}

KV_BUILTIN(F_PartTypeDestroy) {
  Need(argc, 1);
  ParticleType_Destroy(I(args, 0));
}

KV_BUILTIN(F_PartTypeExists) {
  Need(argc, 1);
  Number(result, ParticleType_Exists(I(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_PartTypeClear) {
  Need(argc, 1);
  ParticleType_Clear(I(args, 0));
}

KV_BUILTIN(F_PartTypeShape) {
  Need(argc, 2);
  const int32_t shape = I(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->shape = shape, t->sprite = -1;
}

KV_BUILTIN(F_PartTypeSprite) {
  Need(argc, 5);
  const bool random = B(args, 4), stretch = B(args, 3), animate = B(args, 2);
  const int32_t sprite = I(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
  }
}

// The four-value setters: min, max, increment, wiggle.
void ReadFour(RValue* args, float out[4]) {
  for (int i = 3; i >= 0; --i) out[i] = F(args, i + 1);
}

KV_BUILTIN(F_PartTypeSize) {
  Need(argc, 5);
  float v[4];
  ReadFour(args, v);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->sizeMin = v[0], t->sizeMax = v[1], t->sizeIncr = v[2], t->sizeWiggle = v[3];
}

KV_BUILTIN(F_PartTypeScale) {
  Need(argc, 3);
  const float ys = F(args, 2), xs = F(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->xscale = xs, t->yscale = ys;
}

KV_BUILTIN(F_PartTypeLife) {
  Need(argc, 3);
  const int32_t max = I(args, 2), min = I(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->lifeMin = min, t->lifeMax = max;
}

KV_BUILTIN(F_PartTypeStep) {
  Need(argc, 3);
  const int32_t type = I(args, 2), count = I(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->stepCount = count, t->stepType = type;
}

KV_BUILTIN(F_PartTypeDeath) {
  Need(argc, 3);
  const int32_t type = I(args, 2), count = I(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->deathCount = count, t->deathType = type;
}

KV_BUILTIN(F_PartTypeSpeed) {
  Need(argc, 5);
  float v[4];
  ReadFour(args, v);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->speedMin = v[0], t->speedMax = v[1], t->speedIncr = v[2], t->speedWiggle = v[3];
}

KV_BUILTIN(F_PartTypeDirection) {
  Need(argc, 5);
  float v[4];
  ReadFour(args, v);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->dirMin = v[0], t->dirMax = v[1], t->dirIncr = v[2], t->dirWiggle = v[3];
}

KV_BUILTIN(F_PartTypeOrientation) {
  Need(argc, 6);
  const bool relative = B(args, 5);
  float v[4];
  ReadFour(args, v);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) {
    t->angMin = v[0], t->angMax = v[1], t->angIncr = v[2], t->angWiggle = v[3];
    t->angRelative = relative;
  }
}

KV_BUILTIN(F_PartTypeGravity) {
  Need(argc, 3);
  const float direction = F(args, 2), amount = F(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->gravity = amount, t->gravityDir = direction;
}

// The colour setters: `n` colour parameters after the type, stored with the mode.
void SetColours(RValue* args, int argc, int n, int32_t mode) {
  Need(argc, n + 1);
  uint32_t c[6];
  for (int i = n - 1; i >= 0; --i) c[i] = uint32_t(I(args, i + 1));
  ParticleType* t = ParticleType_Get(I(args, 0));
  if (!t) return;
  t->colourMode = mode;
  for (int i = 0; i < n; ++i) t->colour[i] = c[i];
}

KV_BUILTIN(F_PartTypeColourMix) {
  SetColours(args, argc, 2, kParticleColourMix);
}
KV_BUILTIN(F_PartTypeColourRGB) {
  SetColours(args, argc, 6, kParticleColourRGB);
}
KV_BUILTIN(F_PartTypeColourHSV) {
  SetColours(args, argc, 6, kParticleColourHSV);
}
KV_BUILTIN(F_PartTypeColour1) {
  SetColours(args, argc, 1, kParticleColourOne);
}
KV_BUILTIN(F_PartTypeColour2) {
  SetColours(args, argc, 2, kParticleColourTwo);
}
KV_BUILTIN(F_PartTypeColour3) {
  SetColours(args, argc, 3, kParticleColourThree);
}

KV_BUILTIN(F_PartTypeAlpha1) {
  Need(argc, 2);
  const float a = F(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->alpha1 = t->alpha2 = t->alpha3 = a;
}

KV_BUILTIN(F_PartTypeAlpha2) {
  Need(argc, 3);
  const float a2 = F(args, 2), a1 = F(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->alpha1 = a1, t->alpha2 = (a1 + a2) / 2, t->alpha3 = a2;
}

KV_BUILTIN(F_PartTypeAlpha3) {
  Need(argc, 4);
  const float a3 = F(args, 3), a2 = F(args, 2), a1 = F(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0)))
    t->alpha1 = a1, t->alpha2 = a2, t->alpha3 = a3;
}

KV_BUILTIN(F_PartTypeBlend) {
  Need(argc, 2);
  const bool additive = B(args, 1);
  if (ParticleType* t = ParticleType_Get(I(args, 0))) t->additive = additive;
}

// ---- Systems ----

KV_BUILTIN(F_PartSystemCreate) {
  Number(result, ParticleSystem_Create(-1, true));
}

KV_BUILTIN(F_PartSystemDestroy) {
  Need(argc, 1);
  ParticleSystem_Destroy(I(args, 0));
}

KV_BUILTIN(F_PartSystemExists) {
  Need(argc, 1);
  Number(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_PartSystemClear) {
  Need(argc, 1);
  ParticleSystem_Clear(I(args, 0), true);
}

KV_BUILTIN(F_PartSystemDrawOrder) {
  Need(argc, 2);
  const bool oldToNew = B(args, 1);
  ParticleSystem_SetDrawOrder(I(args, 0), oldToNew);
}

KV_BUILTIN(F_PartSystemDepth) {
  Need(argc, 2);
  const float depth = F(args, 1);
  ParticleSystem_SetDepth(I(args, 0), depth);
}

KV_BUILTIN(F_PartSystemPosition) {
  Need(argc, 3);
  const float y = F(args, 2), x = F(args, 1);
  ParticleSystem_SetPosition(I(args, 0), x, y);
}

KV_BUILTIN(F_PartSystemAutomaticUpdate) {
  Need(argc, 2);
  const bool on = B(args, 1);
  ParticleSystem_SetAutoUpdate(I(args, 0), on);
}

KV_BUILTIN(F_PartSystemAutomaticDraw) {
  Need(argc, 2);
  const bool on = B(args, 1);
  ParticleSystem_SetAutoDraw(I(args, 0), on);
}

KV_BUILTIN(F_PartSystemUpdate) {
  Need(argc, 1);
  ParticleSystem_Update(I(args, 0));
}

KV_BUILTIN(F_PartSystemDrawit) {
  Need(argc, 1);
  ParticleSystem_Draw(I(args, 0));
}

KV_BUILTIN(F_PartSystemCreateLayer) {
  Need(argc, 1);
  CLayer* layer = LayerArgument(args, 0);
  const bool persistent = argc >= 2 ? B(args, 1) : false;
  Number(result, layer ? ParticleSystem_Create(layer->id, persistent) : -1);
}

KV_BUILTIN(F_PartSystemGetLayer) {
  Need(argc, 1);
  Number(result, ParticleSystem_GetLayer(I(args, 0)));
}

KV_BUILTIN(F_PartSystemLayer) {
  Need(argc, 2);
  CLayer* layer = LayerArgument(args, 1);
  const int32_t system = I(args, 0);
  if (layer) ParticleSystem_SetLayer(system, layer->id);
  Number(result, -1);
}

// ---- Particles ----

KV_BUILTIN(F_PartParticlesCreate) {
  Need(argc, 5);
  const int32_t count = I(args, 4), type = I(args, 3);
  const float y = F(args, 2), x = F(args, 1);
  ParticleSystem_CreateParticles(I(args, 0), x, y, type, count);
}

KV_BUILTIN(F_PartParticlesCreateColour) {
  Need(argc, 6);
  const int32_t count = I(args, 5);
  const uint32_t colour = uint32_t(I(args, 4));
  const int32_t type = I(args, 3);
  const float y = F(args, 2), x = F(args, 1);
  ParticleSystem_CreateParticlesColour(I(args, 0), x, y, type, colour, count);
}

KV_BUILTIN(F_PartParticlesClear) {
  Need(argc, 1);
  ParticleSystem_ClearParticles(I(args, 0));
}

KV_BUILTIN(F_PartParticlesCount) {
  Need(argc, 1);
  Number(result, ParticleSystem_ParticleCount(I(args, 0)));
}

// ---- Emitters ----

KV_BUILTIN(F_PartEmitterCreate) {
  Need(argc, 1);
  Number(result, ParticleEmitter_Create(I(args, 0)));
}

KV_BUILTIN(F_PartEmitterDestroy) {
  Need(argc, 2);
  const int32_t emitter = I(args, 1);
  ParticleEmitter_Destroy(I(args, 0), emitter);
}

KV_BUILTIN(F_PartEmitterDestroyAll) {
  Need(argc, 1);
  ParticleEmitter_FreeAll(I(args, 0));
}

KV_BUILTIN(F_PartEmitterExists) {
  Need(argc, 2);
  const int32_t emitter = I(args, 1);
  Number(result, ParticleEmitter_Exists(I(args, 0), emitter) ? 1 : 0);
}

KV_BUILTIN(F_PartEmitterClear) {
  Need(argc, 2);
  const int32_t emitter = I(args, 1);
  ParticleEmitter_Clear(I(args, 0), emitter);
}

KV_BUILTIN(F_PartEmitterRegion) {
  Need(argc, 8);
  const int32_t distribution = I(args, 7), shape = I(args, 6);
  const float ymax = F(args, 5), ymin = F(args, 4), xmax = F(args, 3), xmin = F(args, 2);
  const int32_t emitter = I(args, 1);
  ParticleEmitter_SetRegion(I(args, 0), emitter, xmin, xmax, ymin, ymax, shape, distribution);
}

KV_BUILTIN(F_PartEmitterBurst) {
  Need(argc, 4);
  const int32_t count = I(args, 3), type = I(args, 2), emitter = I(args, 1);
  ParticleEmitter_Burst(I(args, 0), emitter, type, count);
}

KV_BUILTIN(F_PartEmitterStream) {
  Need(argc, 4);
  const int32_t count = I(args, 3), type = I(args, 2), emitter = I(args, 1);
  ParticleEmitter_SetStream(I(args, 0), emitter, type, count);
}

// ---- Effects ----

void CreateEffect(RValue* args, int argc, bool below) {
  Need(argc, 5);
  const uint32_t colour = uint32_t(I(args, 4));
  const int32_t size = I(args, 3);
  const float y = F(args, 2), x = F(args, 1);
  Effect_Create(below, I(args, 0), x, y, size, colour);
}

KV_BUILTIN(F_EffectCreateBelow) {
  CreateEffect(args, argc, true);
}
KV_BUILTIN(F_EffectCreateAbove) {
  CreateEffect(args, argc, false);
}
KV_BUILTIN(F_EffectClear) {
  Effect_ClearAll();
}

struct ParticleBuiltinEntry {
  const char* name;
  TBuiltinRoutine routine;
  int count;
  bool layersOnly;
};

const ParticleBuiltinEntry kParticleBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0, false},
    {"part_type_destroy", F_PartTypeDestroy, 1, false},
    {"part_type_exists", F_PartTypeExists, 1, false},
    {"part_type_clear", F_PartTypeClear, 1, false},
    {"part_type_shape", F_PartTypeShape, 2, false},
    {"part_type_sprite", F_PartTypeSprite, 5, false},
    {"part_type_size", F_PartTypeSize, 5, false},
    {"part_type_scale", F_PartTypeScale, 3, false},
    {"part_type_life", F_PartTypeLife, 3, false},
    {"part_type_step", F_PartTypeStep, 3, false},
    {"part_type_death", F_PartTypeDeath, 3, false},
    {"part_type_speed", F_PartTypeSpeed, 5, false},
    {"part_type_direction", F_PartTypeDirection, 5, false},
    {"part_type_orientation", F_PartTypeOrientation, 6, false},
    {"part_type_gravity", F_PartTypeGravity, 3, false},
    {"part_type_color_mix", F_PartTypeColourMix, 3, false},
    {"part_type_colour_mix", F_PartTypeColourMix, 3, false},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7, false},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7, false},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7, false},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7, false},
    {"part_type_color1", F_PartTypeColour1, 2, false},
    {"part_type_colour1", F_PartTypeColour1, 2, false},
    {"part_type_color2", F_PartTypeColour2, 3, false},
    {"part_type_colour2", F_PartTypeColour2, 3, false},
    {"part_type_color3", F_PartTypeColour3, 4, false},
    {"part_type_colour3", F_PartTypeColour3, 4, false},
    {"part_type_alpha1", F_PartTypeAlpha1, 2, false},
    {"part_type_alpha2", F_PartTypeAlpha2, 3, false},
    {"part_type_alpha3", F_PartTypeAlpha3, 4, false},
    {"part_type_blend", F_PartTypeBlend, 2, false},
    {"part_system_create", F_PartSystemCreate, 0, false},
    {"part_system_destroy", F_PartSystemDestroy, 1, false},
    {"part_system_exists", F_PartSystemExists, 1, false},
    {"part_system_clear", F_PartSystemClear, 1, false},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2, false},
    {"part_system_depth", F_PartSystemDepth, 2, false},
    {"part_system_position", F_PartSystemPosition, 3, false},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, false},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, false},
    {"part_system_update", F_PartSystemUpdate, 1, false},
    {"part_system_drawit", F_PartSystemDrawit, 1, false},
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, true},
    {"part_system_get_layer", F_PartSystemGetLayer, 1, true},
    {"part_system_layer", F_PartSystemLayer, 2, true},
    {"part_particles_create", F_PartParticlesCreate, 5, false},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6, false},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6, false},
    {"part_particles_clear", F_PartParticlesClear, 1, false},
    {"part_particles_count", F_PartParticlesCount, 1, false},
    {"part_emitter_create", F_PartEmitterCreate, 1, false},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2, false},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1, false},
    {"part_emitter_exists", F_PartEmitterExists, 2, false},
    {"part_emitter_clear", F_PartEmitterClear, 2, false},
    {"part_emitter_region", F_PartEmitterRegion, 8, false},
    {"part_emitter_burst", F_PartEmitterBurst, 4, false},
    {"part_emitter_stream", F_PartEmitterStream, 4, false},
    {"effect_create_below", F_EffectCreateBelow, 5, false},
    {"effect_create_above", F_EffectCreateAbove, 5, false},
    {"effect_clear", F_EffectClear, 0, false},
};
static_assert(sizeof(kParticleBuiltins) / sizeof(kParticleBuiltins[0]) == 61,
              "the particle family has 61 names");

}  // namespace

void Particle_RegisterFunctions() {
  const bool layers = Room_NewerRuntime();
  for (const ParticleBuiltinEntry& e : kParticleBuiltins)
    if (layers || !e.layersOnly) Function_Add(e.name, e.routine, e.count);
}

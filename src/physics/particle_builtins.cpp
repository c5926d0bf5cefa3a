// The particle and effect built-ins: each reads its arguments (the last first, so that
// the highest wrong one is named) and calls one operation of the particle tables.
#include "assets/room.h"
#include "core/builtin_signature.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "physics/builtin_args.h"
#include "physics/particle_system.h"
#include "room/layers.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// A layer argument: a name (case-insensitive) or an id, in the layer-target room.
CLayer* LayerArgument(const PhysicsArgs& a, int i) {
  CRoom* room = RoomLayers_GetTargetRoom();
  // A string is looked up as a name; a value of another kind goes through a.I and is taken as an
  // id. Either lookup may give null, so both callers test the pointer before they use layer->id.
  if (a.v[i].Kind() == KIND_STRING) return RoomLayers_GetLayerByName(room, VXGetString(a.v, i));
  return RoomLayers_GetLayerByID(room, a.I(i));
}

// ---- Types ----

KV_BUILTIN(F_PartTypeCreate) {
  PhysicsArgs_SetNumber(result, ParticleType_Create());
}

// The pattern of most routines here: wrap the raw arguments, state the count with Need, then
// convert and pass on. Keep Need ahead of the first read, since the reads go by position.
KV_BUILTIN(F_PartTypeDestroy) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleType_Destroy(a.I(0));
}

KV_BUILTIN(F_PartTypeExists) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  PhysicsArgs_SetNumber(result, ParticleType_Exists(a.I(0)) ? 1 : 0);
}

KV_BUILTIN(F_PartTypeClear) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleType_Clear(a.I(0));
}

// Gives the type a built-in shape and drops its sprite. The reset to -1 matters because
// ParticleSystem_DrawRange looks at the sprite first and reads shape only when Sprite_Exists says
// no; with an old sprite left in place the new shape would not show.
KV_BUILTIN(F_PartTypeShape) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  // Converted before the type is looked up, so the argument is read even when the type number is
  // unknown. An unknown type is then ignored and nothing is stored.
  const int32_t shape = a.I(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->shape = shape, t->sprite = -1;
}

// Leaves shape as it was, so if the sprite stops existing, drawing falls back to the last shape
// set. In drawing, stretch has an effect only while animate is on.
KV_BUILTIN(F_PartTypeSprite) {
  const PhysicsArgs a{args, argc};
  a.Need(5);
  const bool random = a.B(4), stretch = a.B(3), animate = a.B(2);
  const int32_t sprite = a.I(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
  }
}

// The four-value setters: min, max, increment, wiggle.
void ReadFour(const PhysicsArgs& a, float out[4]) {
  // Takes arguments 4, 3, 2 and 1 in that order, so out[0] is argument 1 (the minimum) and out[3]
  // is argument 4 (the wiggle). Argument 0, the type, is left to the caller, who must also have
  // called Need for at least five.
  for (int i = 3; i >= 0; --i) out[i] = a.F(i + 1);
}

// The four values are converted before the type is looked up, so the fields are written together
// or not at all. F_PartTypeSpeed and F_PartTypeDirection follow the same steps on their own
// fields.
KV_BUILTIN(F_PartTypeSize) {
  const PhysicsArgs a{args, argc};
  a.Need(5);
  float v[4];
  ReadFour(a, v);
  if (ParticleType* t = ParticleType_Get(a.I(0)))
    t->sizeMin = v[0], t->sizeMax = v[1], t->sizeIncr = v[2], t->sizeWiggle = v[3];
}

KV_BUILTIN(F_PartTypeScale) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const float ys = a.F(2), xs = a.F(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->xscale = xs, t->yscale = ys;
}

KV_BUILTIN(F_PartTypeLife) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const int32_t max = a.I(2), min = a.I(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->lifeMin = min, t->lifeMax = max;
}

// The second type is kept as a bare number and not looked up here, so it may name a type that does
// not exist yet or has gone. F_PartTypeDeath stores its pair the same way.
KV_BUILTIN(F_PartTypeStep) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const int32_t type = a.I(2), count = a.I(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->stepCount = count, t->stepType = type;
}

KV_BUILTIN(F_PartTypeDeath) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const int32_t type = a.I(2), count = a.I(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->deathCount = count, t->deathType = type;
}

KV_BUILTIN(F_PartTypeSpeed) {
  const PhysicsArgs a{args, argc};
  a.Need(5);
  float v[4];
  ReadFour(a, v);
  if (ParticleType* t = ParticleType_Get(a.I(0)))
    t->speedMin = v[0], t->speedMax = v[1], t->speedIncr = v[2], t->speedWiggle = v[3];
}

KV_BUILTIN(F_PartTypeDirection) {
  const PhysicsArgs a{args, argc};
  a.Need(5);
  float v[4];
  ReadFour(a, v);
  if (ParticleType* t = ParticleType_Get(a.I(0)))
    t->dirMin = v[0], t->dirMax = v[1], t->dirIncr = v[2], t->dirWiggle = v[3];
}

KV_BUILTIN(F_PartTypeOrientation) {
  const PhysicsArgs a{args, argc};
  a.Need(6);
  // The sixth argument lies past the block that ReadFour takes, so it has to be read before that
  // call to keep the descending order. In drawing, a true value adds the particle's direction to
  // its angle.
  const bool relative = a.B(5);
  float v[4];
  ReadFour(a, v);
  if (ParticleType* t = ParticleType_Get(a.I(0))) {
    t->angMin = v[0], t->angMax = v[1], t->angIncr = v[2], t->angWiggle = v[3];
    t->angRelative = relative;
  }
}

KV_BUILTIN(F_PartTypeGravity) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const float direction = a.F(2), amount = a.F(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->gravity = amount, t->gravityDir = direction;
}

// The colour setters: `n` colour parameters after the type, stored with the mode.
void SetColours(const PhysicsArgs& a, int n, int32_t mode) {
  // The type counts as one argument, so six colour values need seven. n must stay between 1 and 6
  // because c has room for six; the callers below pass 1, 2, 3 or 6.
  a.Need(n + 1);
  uint32_t c[6];
  // With n = 2 this reads argument 2 into c[1], then argument 1 into c[0]; the type follows. The
  // cast keeps a negative number's bit pattern instead of rejecting it.
  for (int i = n - 1; i >= 0; --i) c[i] = uint32_t(a.I(i + 1));
  ParticleType* t = ParticleType_Get(a.I(0));
  if (!t) return;
  // Mode and values are written together, after the reads and the null test, so a type does not
  // end up with a new mode and old values. Entries from n upwards keep what an earlier setter left
  // there.
  t->colourMode = mode;
  for (int i = 0; i < n; ++i) t->colour[i] = c[i];
}

KV_BUILTIN(F_PartTypeColourMix) {
  SetColours(PhysicsArgs{args, argc}, 2, kParticleColourMix);
}
KV_BUILTIN(F_PartTypeColourRGB) {
  SetColours(PhysicsArgs{args, argc}, 6, kParticleColourRGB);
}
KV_BUILTIN(F_PartTypeColourHSV) {
  SetColours(PhysicsArgs{args, argc}, 6, kParticleColourHSV);
}
KV_BUILTIN(F_PartTypeColour1) {
  SetColours(PhysicsArgs{args, argc}, 1, kParticleColourOne);
}
KV_BUILTIN(F_PartTypeColour2) {
  SetColours(PhysicsArgs{args, argc}, 2, kParticleColourTwo);
}
KV_BUILTIN(F_PartTypeColour3) {
  SetColours(PhysicsArgs{args, argc}, 3, kParticleColourThree);
}

KV_BUILTIN(F_PartTypeAlpha1) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const float alpha = a.F(1);
  // One value fills the three alpha fields, so no change of alpha is left over from an earlier
  // setter.
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

KV_BUILTIN(F_PartTypeAlpha2) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const float a2 = a.F(2), a1 = a.F(1);
  // Two values are spread over three fields with the middle one halfway: 1 and 0 are stored as 1,
  // 0.5 and 0.
  if (ParticleType* t = ParticleType_Get(a.I(0)))
    t->alpha1 = a1, t->alpha2 = (a1 + a2) / 2, t->alpha3 = a2;
}

KV_BUILTIN(F_PartTypeAlpha3) {
  const PhysicsArgs a{args, argc};
  a.Need(4);
  const float a3 = a.F(3), a2 = a.F(2), a1 = a.F(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->alpha1 = a1, t->alpha2 = a2, t->alpha3 = a3;
}

KV_BUILTIN(F_PartTypeBlend) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const bool additive = a.B(1);
  if (ParticleType* t = ParticleType_Get(a.I(0))) t->additive = additive;
}

// ---- Systems ----

KV_BUILTIN(F_PartSystemCreate) {
  // The first argument is the layer id, as F_PartSystemCreateLayer shows, and -1 is passed in
  // place of one; the second is the persistent flag, fixed to true here.
  PhysicsArgs_SetNumber(result, ParticleSystem_Create(-1, true));
}

KV_BUILTIN(F_PartSystemDestroy) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleSystem_Destroy(a.I(0));
}

KV_BUILTIN(F_PartSystemExists) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  PhysicsArgs_SetNumber(result, ParticleSystem_Exists(a.I(0)) ? 1 : 0);
}

KV_BUILTIN(F_PartSystemClear) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleSystem_Clear(a.I(0), true);
}

KV_BUILTIN(F_PartSystemDrawOrder) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  // A local, because C++ leaves the evaluation order of call arguments open: with a.B(1) written
  // next to a.I(0) inside the call, either could be read first. The other system and emitter
  // routines depend on their locals in the same way.
  const bool oldToNew = a.B(1);
  ParticleSystem_SetDrawOrder(a.I(0), oldToNew);
}

KV_BUILTIN(F_PartSystemDepth) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const float depth = a.F(1);
  ParticleSystem_SetDepth(a.I(0), depth);
}

KV_BUILTIN(F_PartSystemPosition) {
  const PhysicsArgs a{args, argc};
  a.Need(3);
  const float y = a.F(2), x = a.F(1);
  ParticleSystem_SetPosition(a.I(0), x, y);
}

KV_BUILTIN(F_PartSystemAutomaticUpdate) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const bool on = a.B(1);
  ParticleSystem_SetAutoUpdate(a.I(0), on);
}

KV_BUILTIN(F_PartSystemAutomaticDraw) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const bool on = a.B(1);
  ParticleSystem_SetAutoDraw(a.I(0), on);
}

KV_BUILTIN(F_PartSystemUpdate) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleSystem_Update(a.I(0));
}

KV_BUILTIN(F_PartSystemDrawit) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleSystem_Draw(a.I(0));
}

KV_BUILTIN(F_PartSystemCreateLayer) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  CLayer* layer = LayerArgument(a, 0);
  const bool persistent = a.B(1);
  // An unknown layer gives the script -1 and no system is made.
  PhysicsArgs_SetNumber(result, layer ? ParticleSystem_Create(layer->id, persistent) : -1);
}

KV_BUILTIN(F_PartSystemGetLayer) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  PhysicsArgs_SetNumber(result, ParticleSystem_GetLayer(a.I(0)));
}

// Moves a system to another layer. The layer is argument 1, so LayerArgument runs before the
// system number is read. With an unknown layer the system stays where it is; the result is set to
// -1 in both cases.
KV_BUILTIN(F_PartSystemLayer) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  CLayer* layer = LayerArgument(a, 1);
  const int32_t system = a.I(0);
  if (layer) ParticleSystem_SetLayer(system, layer->id);
  PhysicsArgs_SetNumber(result, -1);
}

// ---- Particles ----

KV_BUILTIN(F_PartParticlesCreate) {
  const PhysicsArgs a{args, argc};
  a.Need(5);
  const int32_t count = a.I(4), type = a.I(3);
  const float y = a.F(2), x = a.F(1);
  ParticleSystem_CreateParticles(a.I(0), x, y, type, count);
}

KV_BUILTIN(F_PartParticlesCreateColour) {
  const PhysicsArgs a{args, argc};
  a.Need(6);
  const int32_t count = a.I(5);
  const uint32_t colour = uint32_t(a.I(4));
  const int32_t type = a.I(3);
  const float y = a.F(2), x = a.F(1);
  ParticleSystem_CreateParticlesColour(a.I(0), x, y, type, colour, count);
}

KV_BUILTIN(F_PartParticlesClear) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleSystem_ClearParticles(a.I(0));
}

KV_BUILTIN(F_PartParticlesCount) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  PhysicsArgs_SetNumber(result, ParticleSystem_ParticleCount(a.I(0)));
}

// ---- Emitters ----

KV_BUILTIN(F_PartEmitterCreate) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  PhysicsArgs_SetNumber(result, ParticleEmitter_Create(a.I(0)));
}

KV_BUILTIN(F_PartEmitterDestroy) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  // An emitter is addressed by two numbers, its system and its own; the same pair leads the
  // arguments of the other routines that work on one emitter.
  const int32_t emitter = a.I(1);
  ParticleEmitter_Destroy(a.I(0), emitter);
}

KV_BUILTIN(F_PartEmitterDestroyAll) {
  const PhysicsArgs a{args, argc};
  a.Need(1);
  ParticleEmitter_FreeAll(a.I(0));
}

KV_BUILTIN(F_PartEmitterExists) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const int32_t emitter = a.I(1);
  PhysicsArgs_SetNumber(result, ParticleEmitter_Exists(a.I(0), emitter) ? 1 : 0);
}

KV_BUILTIN(F_PartEmitterClear) {
  const PhysicsArgs a{args, argc};
  a.Need(2);
  const int32_t emitter = a.I(1);
  ParticleEmitter_Clear(a.I(0), emitter);
}

KV_BUILTIN(F_PartEmitterRegion) {
  const PhysicsArgs a{args, argc};
  a.Need(8);
  // The script order is xmin, xmax, ymin, ymax in arguments 2 to 5, then shape and distribution.
  // The bounds are passed on as given, with no swap here when a minimum exceeds its maximum.
  const int32_t distribution = a.I(7), shape = a.I(6);
  const float ymax = a.F(5), ymin = a.F(4), xmax = a.F(3), xmin = a.F(2);
  const int32_t emitter = a.I(1);
  ParticleEmitter_SetRegion(a.I(0), emitter, xmin, xmax, ymin, ymax, shape, distribution);
}

KV_BUILTIN(F_PartEmitterBurst) {
  const PhysicsArgs a{args, argc};
  a.Need(4);
  const int32_t count = a.I(3), type = a.I(2), emitter = a.I(1);
  ParticleEmitter_Burst(a.I(0), emitter, type, count);
}

KV_BUILTIN(F_PartEmitterStream) {
  const PhysicsArgs a{args, argc};
  a.Need(4);
  const int32_t count = a.I(3), type = a.I(2), emitter = a.I(1);
  ParticleEmitter_SetStream(a.I(0), emitter, type, count);
}

// ---- Effects ----

void CreateEffect(const PhysicsArgs& a, bool below) {
  // Need is called here on behalf of both effect routines, which pass their arguments on unread
  // and differ only in the below flag.
  a.Need(5);
  const uint32_t colour = uint32_t(a.I(4));
  const int32_t size = a.I(3);
  const float y = a.F(2), x = a.F(1);
  Effect_Create(below, a.I(0), x, y, size, colour);
}

KV_BUILTIN(F_EffectCreateBelow) {
  CreateEffect(PhysicsArgs{args, argc}, true);
}
KV_BUILTIN(F_EffectCreateAbove) {
  CreateEffect(PhysicsArgs{args, argc}, false);
}
KV_BUILTIN(F_EffectClear) {
  Effect_ClearAll();
}

// One script name and what it is registered with. Two names may share a routine; that is how the
// color and colour spellings reach the same code. Rows with layersOnly set are registered only
// when Room_NewerRuntime is true.
struct ParticleBuiltinEntry {
  const char* name;
  TBuiltinRoutine routine;
  int count;
  bool layersOnly;
};

// Rows that differ only in spelling must be changed in pairs, or the two spellings would behave
// differently. Seven routines appear twice, so the 61 names lead to 54 routines.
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
// Breaks the build when a row is added or lost without this number being changed as well.
static_assert(sizeof(kParticleBuiltins) / sizeof(kParticleBuiltins[0]) == 61,
              "the particle family has 61 names");

}  // namespace

void Particle_RegisterFunctions() {
  // Asked once for the whole table. When it is false, the three rows with layersOnly set are
  // skipped and 58 names are registered.
  const bool layers = Room_NewerRuntime();
  for (const ParticleBuiltinEntry& e : kParticleBuiltins)
    if (layers || !e.layersOnly) Function_Add(e.name, e.routine, e.count);
}

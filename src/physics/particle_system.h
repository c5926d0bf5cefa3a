// Particle systems, types and emitters: the records, the three script-indexed tables and
// every operation on them (tables, update and spawning, drawing, effects, built-ins).
#pragma once
#include <cstdint>

class CRoom;

struct Particle {
  bool alive;
  // How the motion's direction is held (kParticleDirection...): the update keeps a
  // particle pulled by gravity as a unit vector between steps, and works the angle out
  // from it only when something reads it (Particle_Direction).
  uint8_t directionForm;
  int32_t type;
  int32_t age;
  int32_t life;
  float x, y;
  float speed;
  float direction;
  float angle;
  uint32_t colour;
  float alpha;
  float size;
  int32_t firstImage;
  int32_t wiggleSeed;
  // The unit vector of the direction (cos, sin; y up) where the form holds one.
  float dirX, dirY;
};

enum ParticleDirectionForm : uint8_t {
  kParticleDirectionDegrees = 0,  // `direction` alone
  kParticleDirectionBoth = 1,     // `direction`, and dirX/dirY worked out from it
  kParticleDirectionVector = 2,   // dirX/dirY alone; `direction` is out of date
};

struct ParticleEmitter {
  bool alive;
  int32_t streamCount;
  float xmin, xmax, ymin, ymax;
  int32_t distribution;  // 0 linear, 1 gaussian, 2 inverse gaussian
  int32_t shape;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
  int32_t streamType;
};

struct CParticleSystem {
  int64_t capacity;
  Particle* particles;  // 0..count-1 live, oldest first
  int32_t count;
  int32_t emitterCount;
  ParticleEmitter* emitters;
  bool oldToNew;
  float depth;
  float x, y;
  bool autoUpdate;
  bool autoDraw;
  int32_t layerElement;  // -1 when none
  bool destroyAtRoomEnd;
};

enum ParticleColourMode : int32_t {
  kParticleColourOne = 0,
  kParticleColourTwo = 1,
  kParticleColourThree = 2,
  kParticleColourRGB = 3,
  kParticleColourHSV = 4,
  kParticleColourMix = 5,
};

struct ParticleType {
  int32_t sprite;
  bool animate;
  bool stretch;
  bool randomImage;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncr, sizeWiggle;
  float xscale, yscale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathCount;
  int32_t stepType, stepCount;
  float speedMin, speedMax, speedIncr, speedWiggle;
  float dirMin, dirMax, dirIncr, dirWiggle;
  float gravity, gravityDir;
  float angMin, angMax, angIncr, angWiggle;
  bool angRelative;
  int32_t colourMode;
  uint32_t colour[6];
  float alpha1, alpha2, alpha3;
  bool additive;
};

// The most particles one system holds: a create or burst that would pass it creates
// nothing. A script's count (of a create, a burst or a stream each step) sizes the work
// and the memory of every later step, so the bound is one a frame can still update and
// draw (56 MB of records), not what the array's size could count.
constexpr int64_t kParticleSystemMaxParticles = 1000000;
// How many particles one pass of a system may spawn before the particles spawned later
// in that pass wait for the next update.
constexpr int32_t kParticleSpawnBudget = 100000;

// ---- Systems (particle_system.cpp) -------------------------------------------------------
CParticleSystem* ParticleSystem_Get(int32_t index);  // null when it names nothing
int32_t ParticleSystem_TableSize();
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
bool ParticleSystem_Exists(int32_t index);
void ParticleSystem_Clear(int32_t index, bool resetLayer);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_SetAutoUpdate(int32_t index, bool on);
void ParticleSystem_SetAutoDraw(int32_t index, bool on);
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t index);
void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_ParticleCount(int32_t index);
void ParticleSystem_RecreateLayerElement(int32_t index);
// Moves the elements of the systems whose depth changed (the frame's list update).
void ParticleSystem_ApplyPendingDepthChanges();
int32_t ParticleSystem_PendingDepthChangeCount();
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart(CRoom* room);
void Particle_Init();
void ParticleSystem_Shutdown();
void ParticleSystem_FreeTable();
int32_t ParticleSystem_Count();
uint32_t ParticleEmitter_LiveTotal();

// ---- Types ----
ParticleType* ParticleType_Get(int32_t index);  // null when it names nothing
int32_t ParticleType_Create();
bool ParticleType_Exists(int32_t index);
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
void ParticleType_FreeAll();
int32_t ParticleType_Count();

// ---- Emitters ----
ParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);  // live ones only
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_FreeAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin,
                               float ymax, int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t count);

// ---- Update and spawning (particle_system_update.cpp) ------------------------------------
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type,
                                          uint32_t colour, int32_t count);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count);
void ParticleSystem_Update(int32_t system);
void ParticleSystem_UpdateAll();
float Particle_RandomInDistribution(float min, float max, int32_t distribution);
void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed);
// The particle's direction in degrees, whichever form the update keeps it in.
float Particle_Direction(const Particle& p);
// The triangle wave of a phase in [0, 4): -1 up to 1 and back.
float Particle_Wave(float phase);

// ---- Drawing and shape textures (particle_draw.cpp) --------------------------------------
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
void Particle_InitShapeTextures();
struct D3DTexture;
// The built-in texture of a shape 0..13 (null outside them or before they are made).
D3DTexture* Particle_ShapeTexture(int32_t shape);
void ParticleSystem_Draw(int32_t system);
void ParticleSystem_DrawAuto(int32_t system);
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepthBelow(float depth);
void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step);

// ---- Effects (effects.cpp) ------------------------------------------------------------
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_ClearAll();
void Effect_Init();
float Effect_TimeScale();
// Forgets the effect types (all types were freed); the systems are looked up again.
void Effect_ForgetTypes();
// A destroyed system stops being an effect system, so that its reused index is left alone.
void Effect_ForgetSystem(int32_t index);
int32_t Effect_SystemIndex(bool below);

// ---- Built-ins (particle_builtins.cpp) ---------------------------------------------------
void Particle_RegisterFunctions();

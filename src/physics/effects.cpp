// The twelve ready-made effects: two shared particle systems, 35 shared types configured
// by each call, and the time scale that keeps them looking the same at higher speeds.
#include <cmath>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/random.h"
#include "core/value_convert.h"
#include "physics/particle_system.h"
#include "run/game_clock.h"
#include "run/main_loop.h"

namespace {

// Draws ready-made effects by rewriting shared particle types and then creating particles from
// them in one of two systems, below or above. Effect_Create first makes sure systems and types
// exist, then works out the time scale S and hands over to the recipe for the kind. A recipe sets
// its type's fields before it creates particles, since other calls use the same type with other
// values. The system indices and type table persist between calls, and the forget functions must
// be told when those objects go away.
int32_t g_Below = -1;
int32_t g_Above = -1;
bool g_TypesMade = false;

constexpr int kEffectTypeCount = 35;
// The type index of each of the 35: types take the first free indices, which need not
// follow each other when the game destroyed some.
int32_t g_EffectTypes[kEffectTypeCount];
// The first type of each kind within the 35: explosion has two per size, rain and snow
// one for all sizes.
constexpr int kExplosionTypes = 0, kRingTypes = 6, kEllipseTypes = 9, kFireworkTypes = 12,
              kSmokeTypes = 15, kSmokeUpTypes = 18, kStarTypes = 21, kSparkTypes = 24,
              kFlareTypes = 27, kCloudTypes = 30, kRainType = 33, kSnowType = 34;

// The numbers are stored as they are in a particle type's shape field.
enum Shape : int32_t {
  kLine = 3,
  kStar = 4,
  kRing = 6,
  kFlare = 8,
  kSpark = 9,
  kExplosion = 10,
  kSnow = 13
};

// Lives in steps: n / S rounded to the nearest, halves to even.
int32_t Life(float n, float s) {
  // A life of 25 at S 0.5 becomes 50 steps; with speeds and growth halved, the effect covers the
  // same distance. S is above 0 and at most 1, so the division is sound.
  return Double_RoundInt32(n / s);
}

// Only 0 and 2 are told apart, so 1 and any out-of-range size give the medium value. The three
// choices must have one type, all integers or all floats, to select an overload cleanly.
int32_t Pick(int32_t size, int32_t small, int32_t medium, int32_t large) {
  return size == 0 ? small : size == 2 ? large : medium;
}
float Pick(int32_t size, float small, float medium, float large) {
  return size == 0 ? small : size == 2 ? large : medium;
}

// The recipes test the result for null and draw nothing when their type no longer exists.
ParticleType* Type(int32_t offset) {
  return ParticleType_Get(g_EffectTypes[offset]);
}

void Make(int32_t system, float x, float y, int32_t offset, uint32_t colour, int32_t count) {
  ParticleSystem_CreateParticlesColour(system, x, y, g_EffectTypes[offset], colour, count);
}

void SetLife(ParticleType* t, int32_t min, int32_t max) {
  t->lifeMin = min, t->lifeMax = max;
}
void SetSize(ParticleType* t, float min, float max, float incr) {
  t->sizeMin = min, t->sizeMax = max, t->sizeIncr = incr;
}
void SetAlpha2(ParticleType* t, float a1, float a2) {
  // The middle alpha is the average, which makes a straight fade: 0.6 to 0 passes through 0.3.
  t->alpha1 = a1, t->alpha2 = (a1 + a2) / 2, t->alpha3 = a2;
}
void SetShape(ParticleType* t, int32_t shape) {
  // The sprite is reset with the shape, so a sprite left on the shared type does not carry over
  // into the effect.
  t->shape = shape, t->sprite = -1;
}

void Explosion(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S) {
  // Each size owns a pair of neighbouring types: small uses 0 and 1, medium 2 and 3, large 4 and
  // 5.
  const int32_t k = Pick(size, 0, 1, 2);
  ParticleType* a = Type(kExplosionTypes + 2 * k);
  ParticleType* b = Type(kExplosionTypes + 2 * k + 1);
  // Both types are needed, so a missing one stops the effect before either is changed.
  if (!a || !b) return;
  SetShape(a, kExplosion);
  const float s = Pick(size, 0.1f, 0.3f, 0.4f);
  SetSize(a, s, s, Pick(size, 0.05f, 0.1f, 0.2f) * S);
  a->angMin = 0, a->angMax = 360;
  a->dirMin = 0, a->dirMax = 360;
  const float speed = Pick(size, 2.0f, 4.0f, 7.0f) * S;
  a->speedMin = a->speedMax = speed;
  a->speedIncr = Pick(size, -0.1f, -0.18f, -0.2f) * S;
  SetAlpha2(a, 0.6f, 0);
  SetLife(a, Life(Pick(size, 10.0f, 12.0f, 15.0f), S), Life(Pick(size, 15.0f, 17.0f, 20.0f), S));
  Make(sys, x, y, kExplosionTypes + 2 * k, colour, 20);

  SetShape(b, kExplosion);
  SetSize(b, s, s, Pick(size, 0.1f, 0.2f, 0.4f) * S);
  b->angMin = 0, b->angMax = 360;
  SetAlpha2(b, 0.8f, 0);
  const int32_t life = Life(Pick(size, 15.0f, 17.0f, 20.0f), S);
  SetLife(b, life, life);
  // One larger-growing puff in colour 0, black, joins the 20 coloured ones that fly outwards.
  Make(sys, x, y, kExplosionTypes + 2 * k + 1, 0, 1);
}

void Ring(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S, bool ellipse) {
  const int32_t offset = (ellipse ? kEllipseTypes : kRingTypes) + Pick(size, 0, 1, 2);
  ParticleType* t = Type(offset);
  if (!t) return;
  SetShape(t, kRing);
  SetAlpha2(t, 1, 0);
  const float grow = ellipse ? Pick(size, 0.2f, 0.35f, 0.6f) : Pick(size, 0.15f, 0.25f, 0.4f);
  // Starts at nothing and grows. A medium ring at S 1 gains 0.25 for 13 to 15 steps and ends
  // between 3.25 and 3.75; at S 0.5 it gains 0.125 for 26 to 30 steps and ends the same.
  SetSize(t, 0, 0, grow * S);
  SetLife(t, Life(Pick(size, 10.0f, 13.0f, 18.0f), S), Life(Pick(size, 12.0f, 15.0f, 20.0f), S));
  // Ellipses have types of their own, so this flattening never reaches the rings.
  if (ellipse) t->xscale = 1, t->yscale = 0.5f;
  Make(sys, x, y, offset, colour, 1);
}

void Firework(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S) {
  // The three sizes share the middle type.
  const int32_t offset = kFireworkTypes + 1;
  ParticleType* t = Type(offset);
  if (!t) return;
  SetShape(t, kFlare);
  t->sizeMin = 0.1f, t->sizeMax = 0.2f;
  t->speedMin = 0.5f * S, t->speedMax = Pick(size, 3.0f, 6.0f, 8.0f) * S;
  t->dirMin = 0, t->dirMax = 360;
  SetAlpha2(t, 1, 0.4f);
  SetLife(t, Life(Pick(size, 15.0f, 20.0f, 30.0f), S), Life(Pick(size, 25.0f, 30.0f, 40.0f), S));
  t->gravity = Pick(size, 0.1f, 0.15f, 0.17f) * S;
  // 270 points down the room, so the sparks fall back; rising smoke uses 90.
  t->gravityDir = 270;
  Make(sys, x, y, offset, colour, Pick(size, 75, 150, 250));
}

void Smoke(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S, bool up) {
  const int32_t offset = (up ? kSmokeUpTypes : kSmokeTypes) + Pick(size, 0, 1, 2);
  ParticleType* t = Type(offset);
  if (!t) return;
  SetShape(t, kExplosion);
  // A medium puff at S 1 lives 30 steps and shrinks by 0.3 in that time, from 0.4 to 0.1 at its
  // smallest.
  SetSize(t, Pick(size, 0.2f, 0.4f, 0.4f), Pick(size, 0.4f, 0.7f, 1.0f), -0.01f * S);
  SetAlpha2(t, 0.4f, 0);
  const int32_t life = Life(Pick(size, 25.0f, 30.0f, 50.0f), S);
  SetLife(t, life, life);
  if (up) {
    t->speedMin = Pick(size, 3.0f, 5.0f, 6.0f) * S;
    t->speedMax = Pick(size, 4.0f, 6.0f, 7.0f) * S;
    t->dirMin = t->dirMax = 90;
  }
  // `h` is half of `w`, so subtracting it centres the random square on (x, y): a large cloud of
  // smoke spans about 30 to each side.
  const int32_t w = Pick(size, 10, 30, 60), h = Pick(size, 5, 15, 30);
  const int32_t n = Pick(size, 6, 11, 16);
  for (int32_t k = 0; k < n; ++k) {
    // The vertical offset is drawn before the horizontal one; swapping the two changes the picture
    // a given random seed produces.
    const float j = float(Random_Index(w));
    const float i = float(Random_Index(w));
    Make(sys, x + i - float(h), y + j - float(h), offset, colour, 1);
  }
}

void Star(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S, int32_t base,
          int32_t shape) {
  // Stars, sparks and flares differ in `base` and `shape`, with three types each, one per size.
  const int32_t offset = base + Pick(size, 0, 1, 2);
  ParticleType* t = Type(offset);
  if (!t) return;
  SetShape(t, shape);
  const float s = Pick(size, 0.4f, 0.75f, 1.2f);
  // The small star's range runs downwards, which gives its minimum.
  SetSize(t, s, shape == kStar ? Pick(size, 0.3f, 0.75f, 1.2f) : s,
          Pick(size, -0.02f, -0.03f, -0.04f) * S);
  t->angMin = 0, t->angMax = 360;
  const int32_t life = Life(Pick(size, 20.0f, 25.0f, 30.0f), S);
  SetLife(t, life, life);
  Make(sys, x, y, offset, colour, 1);
}

void Cloud(int32_t sys, float x, float y, int32_t size, uint32_t colour, float S) {
  const int32_t offset = kCloudTypes + Pick(size, 0, 1, 2);
  ParticleType* t = Type(offset);
  if (!t) return;
  SetShape(t, kExplosion);
  const float s = Pick(size, 2.0f, 4.0f, 8.0f);
  SetSize(t, s, s, 0);
  t->xscale = 1, t->yscale = 0.5f;
  // Set by hand because SetAlpha2 would average 0 and 0 to an invisible middle; the cloud fades in
  // to 0.3 and out again.
  t->alpha1 = 0, t->alpha2 = 0.3f, t->alpha3 = 0;
  const int32_t life = Life(100, S);
  SetLife(t, life, life);
  Make(sys, x, y, offset, colour, 1);
}

void Rain(int32_t sys, int32_t size, uint32_t colour, float S) {
  CRoom* room = g_RunRoom;
  ParticleType* t = Type(kRainType);
  // The room gives the height for the lives and the width for the spread, so without a running
  // room nothing falls.
  if (!room || !t) return;
  SetShape(t, kLine);
  t->sizeMin = 0.2f, t->sizeMax = 0.3f;
  t->angMin = t->angMax = 0;
  t->angRelative = true;
  t->speedMin = t->speedMax = 7 * S;
  t->dirMin = t->dirMax = 260;
  t->alpha1 = t->alpha2 = t->alpha3 = 0.4f;
  // At 7 a step, a fifth of the height in steps covers 1.4 heights. A room 768 high gives 154
  // steps and 1078 pixels, and S cancels out.
  const int32_t life = Life(0.2f * float(room->height), S);
  SetLife(t, life, life);
  const int32_t n = Pick(size, 2, 5, 9);
  for (int32_t k = 0; k < n; ++k) {
    // Drops start above the visible top edge, between 30 and 10 pixels over it.
    const float py = float(Random_Real(20)) - 30;
    // The spread reaches 1.2 widths because direction 260 drifts to the left, and drops from
    // beyond the right edge fill that side.
    const float px = float(Random_Real(1)) * 1.2f * float(room->width);
    Make(sys, px, py, kRainType, colour, 1);
  }
}

void Snow(int32_t sys, int32_t size, uint32_t colour, float S) {
  CRoom* room = g_RunRoom;
  ParticleType* t = Type(kSnowType);
  if (!room || !t) return;
  SetShape(t, kSnow);
  t->sizeMin = 0.1f, t->sizeMax = 0.25f;
  t->alpha1 = t->alpha2 = t->alpha3 = 0.6f;
  t->angMin = 0, t->angMax = 360;
  t->speedMin = 2.5f * S, t->speedMax = 3 * S;
  t->dirMin = 240, t->dirMax = 300, t->dirWiggle = 20;
  // At 2.5 to 3 a step, half the height in steps covers 1.25 to 1.5 heights: 384 steps and 960 to
  // 1152 pixels for a room 768 high.
  const int32_t life = Life(0.5f * float(room->height), S);
  SetLife(t, life, life);
  const int32_t n = Pick(size, 1, 3, 7);
  for (int32_t k = 0; k < n; ++k) {
    const float py = float(Random_Real(20)) - 30;
    // Flakes drift to both sides, directions 240 to 300, so the widened spread is shifted 60 to
    // the left to cover both edges.
    const float px = float(Random_Real(1)) * 1.2f * float(room->width) - 60;
    Make(sys, px, py, kSnowType, colour, 1);
  }
}

int32_t MakeSystem(float depthWithLayers, float depthWithout) {
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(s, Room_NewerRuntime() ? depthWithLayers : depthWithout);
  return s;
}

}  // namespace

void Effect_Init() {
  // Existence is tested on every call, so a system that was destroyed is made again by the next
  // effect.
  if (!ParticleSystem_Exists(g_Below)) g_Below = MakeSystem(50, 100000);
  if (!ParticleSystem_Exists(g_Above)) g_Above = MakeSystem(-15000, -100000);
  // Types go by the flag alone: they are made once and again only after Effect_ForgetTypes.
  if (g_TypesMade) return;
  for (int32_t& t : g_EffectTypes) t = ParticleType_Create();
  g_TypesMade = true;
}

void Effect_ForgetTypes() {
  // Destroys nothing; the next Effect_Init fills the whole table with new types.
  g_TypesMade = false;
}

void Effect_ForgetSystem(int32_t index) {
  // Without this, an index later given to another system would pass the existence test and effects
  // would be drawn into that system.
  if (index == g_Below) g_Below = -1;
  if (index == g_Above) g_Above = -1;
}

int32_t Effect_SystemIndex(bool below) {
  return below ? g_Below : g_Above;
}

float Effect_TimeScale() {
  int32_t speed;
  if (Room_NewerRuntime()) {
    speed = Double_SaturateInt32(g_GameClock.GetFps());
  } else {
    if (!g_RunRoom) return 1;
    speed = g_RunRoom->speed;
  }
  const int32_t fps = Fps;
  // Effects are tuned for 30 steps a second, so nothing is scaled at or below that. The test also
  // keeps a zero frame rate out of the division.
  if (speed <= 30 || fps <= 30) return 1;
  const float ratio = float(speed) / float(fps);
  // Uses the wanted speed while the game nearly reaches it, and the real rate when it lags: 60
  // wanted at 60 gives 0.5, while 60 wanted at 40 is a ratio of 1.5 and gives 0.75.
  return ratio < 1.2f ? 30.0f / float(speed) : 30.0f / float(fps);
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  // Has to come before the system index is read, because it may replace that index. It runs even
  // for a kind that is then rejected.
  Effect_Init();
  const int32_t sys = below ? g_Below : g_Above;
  if (kind < 0 || kind > 11) return;
  const float S = Effect_TimeScale();
  switch (kind) {
    case 0:
      Explosion(sys, x, y, size, colour, S);
      break;
    case 1:
      Ring(sys, x, y, size, colour, S, false);
      break;
    case 2:
      Ring(sys, x, y, size, colour, S, true);
      break;
    case 3:
      Firework(sys, x, y, size, colour, S);
      break;
    case 4:
      Smoke(sys, x, y, size, colour, S, false);
      break;
    case 5:
      Smoke(sys, x, y, size, colour, S, true);
      break;
    case 6:
      Star(sys, x, y, size, colour, S, kStarTypes, kStar);
      break;
    case 7:
      Star(sys, x, y, size, colour, S, kSparkTypes, kSpark);
      break;
    case 8:
      Star(sys, x, y, size, colour, S, kFlareTypes, kFlare);
      break;
    case 9:
      Cloud(sys, x, y, size, colour, S);
      break;
    case 10:
      Rain(sys, size, colour, S);
      break;
    case 11:
      Snow(sys, size, colour, S);
      break;
    default:
      break;
  }
}

void Effect_ClearAll() {
  ParticleSystem_ClearParticles(g_Below);
  ParticleSystem_ClearParticles(g_Above);
}

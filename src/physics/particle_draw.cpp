// Drawing particle systems (sprite frames, shape images of the game file, the built-in
// shape textures straight into the vertex batch), the depth walk of rooms without
// layers, and the 14 shape textures with their overrides.
#include <cmath>

#include "assets/sprite_table.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_images.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "gfx/render_state.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "physics/particle_system.h"
#include "sprite/builtin_images.h"
#include "sprite/sprite.h"

namespace {

constexpr int kShapeCount = 14;
// What the two depth queries return when no automatically drawn system qualifies.
constexpr float kNoDepth = -1000000000.0f;

// The index is the shape number stored in a type, and the same index is added to
// kBuiltinImageShapeFirst, so the order here must match both.
const char* const kShapeNames[kShapeCount] = {
    "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};

D3DTexture* g_ShapeTextures[kShapeCount] = {};

// A shape image of the game file: its blob, and once drawn the texture made from it with
// an entry covering the whole image.
struct ShapeOverride {
  const EmbeddedImage* image = nullptr;
  int32_t texture = -1;
  TexturePageEntry entry{};
  // Remembers a blob that could not be used, so it is not tried again for each particle drawn;
  // ForgetOverrides clears it.
  bool failed = false;
};
ShapeOverride g_Overrides[kShapeCount];

void ForgetOverrides() {
  for (ShapeOverride& o : g_Overrides) {
    if (o.texture >= 0 && GR_Texture_Exists(o.texture)) GR_Texture_Free(o.texture);
    o = ShapeOverride{};
  }
}

// The override's entry, its texture made on first use; null when there is no override or
// its blob is not an image.
TexturePageEntry* OverrideEntry(int32_t shape) {
  ShapeOverride& o = g_Overrides[shape];
  if (!o.image || !o.image->image || o.failed) return nullptr;
  if (o.texture >= 0 && GR_Texture_Exists(o.texture)) return &o.entry;
  int32_t w = 0, h = 0;
  // The entry stores sizes as int16_t, hence the limit of 32767; a larger image would not fit. The
  // texture index goes into the same type and gets the same limit below.
  if (!ImageBlob_GetSize(o.image->image, o.image->size, &w, &h) || w <= 0 || h <= 0 || w > 32767 ||
      h > 32767) {
    o.failed = true;
    return nullptr;
  }
  o.texture = GR_Texture_CreateFromImage(o.image->image, o.image->size, false);
  if (o.texture < 0 || o.texture > 32767) {
    o.failed = true;
    return nullptr;
  }
  const auto sw = int16_t(w), sh = int16_t(h);
  o.entry = TexturePageEntry{0, 0, sw, sh, 0, 0, sw, sh, sw, sh, int16_t(o.texture)};
  return &o.entry;
}

}  // namespace

void Particle_CreateShapeTextures() {
  for (int s = 0; s < kShapeCount; ++s)
    if (!g_ShapeTextures[s])
      g_ShapeTextures[s] = EmbeddedImage_CreateTexture(kBuiltinImageShapeFirst + s);
}

// Also forgets the overrides, their images included, so Particle_InitShapeTextures has to run
// again before they can be drawn.
void Particle_FreeShapeTextures() {
  for (D3DTexture*& t : g_ShapeTextures) {
    if (t) GR_D3D_FreeTexture(t);
    t = nullptr;
  }
  ForgetOverrides();
}

D3DTexture* Particle_ShapeTexture(int32_t shape) {
  return shape >= 0 && shape < kShapeCount ? g_ShapeTextures[shape] : nullptr;
}

void Particle_InitShapeTextures() {
  // Without this, OverrideEntry would go on returning the texture made from the previous image.
  ForgetOverrides();
  for (int s = 0; s < kShapeCount; ++s)
    g_Overrides[s].image = EmbeddedImage_FindNoCase(kShapeNames[s]);
}

// Draws the particles from first up to but not including end. The loop stops on equality, so step
// must land exactly on end. Blend mode is taken to be 0 on entry and is set to 0 at the end, also
// for an empty range.
void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step) {
  const CParticleSystem* sys = ParticleSystem_Get(system);
  if (!sys) return;
  if (first == end) {
    GR_SetBlendMode(0);
    return;
  }
  const float ox = sys->x, oy = sys->y;
  bool additive = false;
  for (int32_t i = first; i != end; i += step) {
    const Particle& p = sys->particles[i];
    if (p.life < 1) continue;
    const ParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    CSprite* sprite = nullptr;
    TexturePageEntry* entry = nullptr;
    D3DTexture* texture = nullptr;
    int32_t image = 0;
    if (Sprite_Exists(t->sprite)) {
      sprite = Sprite_Data(t->sprite);
      if (!sprite || sprite->frameCount <= 0) continue;
      image = p.firstImage;
      // Without stretch the image moves on by one per unit of age. With it, the frames are spread
      // over the life: age 30 of 60 with 4 frames adds 2. The life test above keeps the divisor at
      // 1 or more, and the 64-bit product does not overflow.
      if (t->animate) {
        if (!t->stretch)
          image += p.age;
        else
          image += int32_t(int64_t(p.age) * sprite->frameCount / p.life);
      }
    } else {
      if (t->shape < 0 || t->shape >= kShapeCount) continue;
      entry = OverrideEntry(t->shape);
      if (!entry) texture = g_ShapeTextures[t->shape];
      if (!entry && !texture) continue;
    }
    float angle = t->angRelative ? p.angle + Particle_Direction(p) : p.angle;
    // The phase repeats after 16 ages, in quarter steps: age 5 and seed 3 give 11 times 0.25 =
    // 2.75. The size wiggle below adds the seed once and gives 2.0, so the two need not move
    // together.
    if (t->angWiggle != 0)
      angle += t->angWiggle * Particle_Wave(float((p.age + 2 * p.wiggleSeed) % 16) * 0.25f);
    float size = p.size;
    if (t->sizeWiggle != 0)
      size += t->sizeWiggle * Particle_Wave(float((p.age + p.wiggleSeed) % 16) * 0.25f);
    if (t->additive != additive) {
      additive = t->additive;
      GR_SetBlendMode(additive ? 1 : 0);
    }
    const float px = p.x + ox, py = p.y + oy;
    const float sx = t->xscale * size, sy = t->yscale * size;
    if (sprite) {
      sprite->Draw(float(image), px, py, sx, sy, angle, p.colour, p.alpha);
      continue;
    }
    if (entry) {
      // The angle is held in degrees and turned into radians for this call, while sprite->Draw
      // above gets the degrees.
      GR_TPE_Draw(entry, 32, 32, px, py, sx, sy, angle * 0.017453292f, p.colour, p.alpha);
      continue;
    }
    auto* v = static_cast<BatchTexturedVertex*>(
        GR_VertexBuilder_Alloc(kPrimTriangleList, texture, 24, 6));
    if (!v) continue;
    const float cx = std::trunc(px), cy = std::trunc(py);
    const float left = -32 * sx, right = left + 64 * sx;
    const float top = -32 * sy, bottom = top + 64 * sy;
    float corner[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (std::fabs(angle) < 0.0001f) {
      for (auto& c : corner) c[0] += cx, c[1] += cy;
    } else {
      const float a = angle * 0.017453292f, ca = std::cos(a), sa = std::sin(a);
      for (auto& c : corner) {
        const float dx = c[0], dy = c[1];
        // The signs of the sa terms turn the quad counter-clockwise where y points down: at 90
        // degrees the offset (32, 0) becomes (0, -32).
        c[0] = cx + ca * dx + sa * dy;
        c[1] = cy - sa * dx + ca * dy;
      }
    }
    const uint32_t word = GR_Colour_MakeARGB(p.colour, p.alpha);
    const float z = g_DrawDepth;
    // Two triangles, corners 0-1-2 and 2-3-0, so two vertices are copied.
    v[0] = {0, 0, word, corner[0][0], corner[0][1], z};
    v[1] = {1, 0, word, corner[1][0], corner[1][1], z};
    v[2] = {1, 1, word, corner[2][0], corner[2][1], z};
    v[3] = v[2];
    v[4] = {0, 1, word, corner[3][0], corner[3][1], z};
    v[5] = v[0];
  }
  GR_SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t system) {
  const CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  // Backwards, a count of 3 visits 2, 1, 0 and stops at -1. A count of 0 makes first and end both
  // -1, which ParticleSystem_DrawRange treats as empty.
  if (s->oldToNew)
    ParticleSystem_DrawRange(system, 0, s->count, 1);
  else
    ParticleSystem_DrawRange(system, s->count - 1, -1, -1);
}

void ParticleSystem_DrawAuto(int32_t system) {
  const CParticleSystem* s = ParticleSystem_Get(system);
  if (s && s->autoDraw) ParticleSystem_Draw(system);
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < ParticleSystem_TableSize(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->autoDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
  }
}

float ParticleSystem_GetMaxDepth() {
  float best = kNoDepth;
  bool any = false;
  for (int32_t i = 0; i < ParticleSystem_TableSize(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (!s || !s->autoDraw) continue;
    // The any flag lets the first system set best even when its depth lies below kNoDepth.
    if (!any || s->depth > best) best = s->depth;
    any = true;
  }
  return best;
}

// Strictly below, so a walk that feeds each result back in moves on. Depths 100, 50, 50 and -10
// give 50 for 100, -10 for 50 and kNoDepth for -10.
float ParticleSystem_GetNextDepthBelow(float depth) {
  float best = kNoDepth;
  bool any = false;
  for (int32_t i = 0; i < ParticleSystem_TableSize(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (!s || !s->autoDraw || !(s->depth < depth)) continue;
    if (!any || s->depth > best) best = s->depth;
    any = true;
  }
  return best;
}

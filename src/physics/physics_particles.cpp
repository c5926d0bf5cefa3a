// The world's particles in the script's units: single particles, region deletion, the group
// definition and the group table, group readers, flags, data written into buffers, and
// particles drawn with a sprite frame.
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>

#include "assets/sprite_table.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "gfx/draw_state.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "physics/particle_solver.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "sprite/sprite.h"

// Turns script values in pixels and degrees into the solver's metres and radians, and back again
// for the readers. Single particles go straight to the solver, while a group is built up in the
// shared definition: begin it, give it a shape, add any points, then end it, which makes the group
// and puts it in the table. The slot it gets there is the id that the group calls look up. Drawing
// and buffer writing walk the solver's parallel arrays by particle index. Finished quads get their
// vertices through the pointer below.
PhysicsParticleVertexAlloc g_PhysicsParticleVertices = GR_VertexBuilder_Alloc;

namespace {

constexpr float kParticlesPi = 3.1415927f;
constexpr int32_t kMaxPolygonPoints = 8;
// Places of the fill lattice a group may have: beyond this a shape far larger than its
// particles would take the memory of the process.
constexpr double kMaxGroupLattice = 4194304.0;

ParticleColour ColourBytes(int32_t colour, float alpha) {
  ParticleColour c;
  c.r = uint8_t(colour & 0xFF);
  c.g = uint8_t((colour >> 8) & 0xFF);
  c.b = uint8_t((colour >> 16) & 0xFF);
  c.a = uint8_t(Double_SaturateInt32(alpha * 255.0f) & 0xFF);
  return c;
}

// The polygon of a point list, or null (the check raised) when it is not one.
bool SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int32_t count) {
  if (!Physics_Check(count >= 3 && count <= b2_maxPolygonVertices,
                     L"count >= 3 && count <= b2_maxPolygonVertices"))
    return false;
  // Both checks come before Set, because the library only asserts on a bad count or a degenerate
  // outline. When either check fails the shape is left as it was.
  if (!Physics_Check(PhysicsPolygon_Valid(points, count), L"Polygon is degenerate")) return false;
  shape->Set(points, count);
  return true;
}

// Passes each value through a script number. A double holds any 32-bit integer exactly, so flags,
// colour words and categories lose nothing on the way.
void WriteValue(IBuffer* buffer, int32_t type, double value) {
  RValue v(value);
  buffer->Write(type, &v);
}

}  // namespace

// Answers -1 without touching the solver when a coordinate or speed is not finite. Positions and
// speeds are multiplied by the scale: at 0.1 metres a pixel, x = 50 becomes 5 metres. The category
// travels as the particle's user data, which the category filters below compare.
int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy,
                                      int32_t colour, float alpha, int32_t category) {
  const float values[] = {x, y, vx, vy};
  if (!Physics_CheckFinite(values, 4)) return -1;
  ParticleDef def;
  def.flags = flags;
  def.position.Set(x * scale, y * scale);
  def.velocity.Set(vx * scale, vy * scale);
  def.colour = ColourBytes(colour, alpha);
  def.userData = category;
  return particles->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) {
  particles->DestroyParticle(index);
}

int32_t CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  const float values[] = {x, y, halfWidth, halfHeight};
  if (!Physics_CheckFinite(values, 4)) return 0;
  b2PolygonShape box;
  // Negative half sizes count as their absolute values. The box is built about the origin and the
  // transform carries it to (x, y).
  box.SetAsBox(std::fabs(halfWidth * scale), std::fabs(halfHeight * scale));
  const b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  return particles->DestroyParticlesInShape(box, xf);
}

int32_t CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  const float values[] = {x, y, radius};
  if (!Physics_CheckFinite(values, 3)) return 0;
  b2CircleShape circle;
  circle.m_radius = std::fabs(radius * scale);
  const b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  return particles->DestroyParticlesInShape(circle, xf);
}

int32_t CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t count) {
  // The clamp must come before the copy, as v holds only 8 points. A count of zero or less skips
  // the finite check and the loop, and SetPolygon then refuses it.
  if (count > kMaxPolygonPoints) count = kMaxPolygonPoints;
  if (count > 0 && !Physics_CheckFinite(points, 2 * count)) return 0;
  b2Vec2 v[kMaxPolygonPoints];
  for (int32_t i = 0; i < count; ++i) v[i].Set(points[2 * i] * scale, points[2 * i + 1] * scale);
  b2PolygonShape polygon;
  if (!SetPolygon(&polygon, v, count)) return 0;
  // The points are already world positions in metres, so the shape is tested with an identity
  // transform.
  return particles->DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0.0f)));
}

// Fills in everything except the shape, which stays from the last SetParticleGroup call. A value
// that is not finite leaves the whole earlier definition in place.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y,
                                       float angle, float vx, float vy, float angularVelocity,
                                       int32_t colour, float alpha, float strength,
                                       int32_t category) {
  const float values[] = {x, y, angle, vx, vy, angularVelocity, strength};
  if (!Physics_CheckFinite(values, 7)) return;
  ParticleGroupDef& d = *groupDef;
  d.flags = flags;
  d.groupFlags = groupFlags;
  d.position.Set(x * scale, y * scale);
  // Degrees become radians with the sign turned, as SyncInstancesFromBodies does on the way back
  // for bodies: 90 becomes about -1.5708.
  d.angle = -angle * kParticlesPi / 180.0f;
  d.linearVelocity.Set(vx * scale, vy * scale);
  d.angularVelocity = angularVelocity * kParticlesPi / 180.0f;
  d.colour = ColourBytes(colour, alpha);
  d.strength = strength;
  // Lets ReleaseEmptyParticleGroups free the group once its last particle is gone.
  d.destroyAutomatically = true;
  d.userData = category;
}

// The definition owns its shape, so the old one is deleted before it is replaced. The check comes
// first, so a bad radius keeps the old shape.
void CPhysicsWorld::SetParticleGroupCircle(float radius) {
  if (!Physics_CheckFinite(radius)) return;
  delete groupDef->shape;
  auto* c = new b2CircleShape;
  c->m_radius = std::fabs(radius * scale);
  groupDef->shape = c;
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
  if (!Physics_CheckFinite(halfWidth, halfHeight)) return;
  delete groupDef->shape;
  // A zero half size becomes one pixel, since a box without width or height is a degenerate
  // polygon. At a scale of 0.1 that is a half size of 0.1 metres.
  if (halfWidth == 0.0f) halfWidth = 1.0f;
  if (halfHeight == 0.0f) halfHeight = 1.0f;
  auto* box = new b2PolygonShape;
  box->SetAsBox(std::fabs(halfWidth * scale), std::fabs(halfHeight * scale));
  groupDef->shape = box;
}

// Starts an outline without points. AddParticleGroupPoint writes raw vertices into it, and it has
// no hull or normals until EndParticleGroup calls Set.
void CPhysicsWorld::SetParticleGroupPolygon() {
  delete groupDef->shape;
  auto* polygon = new b2PolygonShape;
  polygon->m_count = 0;
  groupDef->shape = polygon;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
  if (!Physics_CheckFinite(x, y)) return;
  const b2Shape* shape = groupDef->shape;
  // A point is dropped when no shape has been started, when the shape is a circle, or when 8
  // points are already held.
  if (!shape || shape->GetType() != b2Shape::e_polygon) return;
  // The definition keeps a pointer to const, but the shape was created non-const by the setters
  // above, so writing through the cast is allowed.
  auto* polygon = const_cast<b2PolygonShape*>(static_cast<const b2PolygonShape*>(shape));
  if (polygon->m_count >= kMaxPolygonPoints) return;
  polygon->m_vertices[polygon->m_count++].Set(x * scale, y * scale);
}

// Finishes the definition and answers the slot of the new group. On a refusal no group is made and
// no slot is taken. The definition and its shape are kept afterwards, so a further call makes
// another group from them.
int32_t CPhysicsWorld::EndParticleGroup() {
  const b2Shape* shape = groupDef->shape;
  if (shape && shape->GetType() == b2Shape::e_polygon) {
    auto* polygon = const_cast<b2PolygonShape*>(static_cast<const b2PolygonShape*>(shape));
    // The points are copied out first because Set rewrites the same vertex array. A box has the
    // polygon type too and passes through here with its four corners.
    b2Vec2 v[kMaxPolygonPoints];
    const int32_t n = polygon->m_count;
    for (int32_t i = 0; i < n; ++i) v[i] = polygon->m_vertices[i];
    if (!SetPolygon(polygon, v, n)) return -1;
  }
  if (shape) {
    b2AABB box;
    shape->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0.0f)), 0);
    // Estimates the lattice from the bounding box at three quarters of a particle diameter per
    // place. With a diameter of 0.1 the stride is 0.075, so a box of 7.5 by 7.5 metres has about
    // 101 * 101 = 10201 places. Doubles keep the product of two large sides from overflowing an
    // integer.
    const double stride = 0.75 * double(particles->Diameter());
    const double places = (double(box.upperBound.x - box.lowerBound.x) / stride + 1.0) *
                          (double(box.upperBound.y - box.lowerBound.y) / stride + 1.0);
    if (!Physics_Check(places <= kMaxGroupLattice, L"The particle group's shape is too large"))
      return -1;
  }
  ParticleGroup* group = particles->CreateParticleGroup(*groupDef);
  // Takes the first empty slot, so the id of a deleted group is given out again.
  int32_t slot = 0;
  while (slot < particleGroupSlots && particleGroups[slot]) ++slot;
  if (slot == particleGroupSlots) {
    // Grows by about half: 0 slots become 1, then 3, 6 and 10. The result is always above the old
    // size, so the slot found is the first new one. The parentheses after new zero the table,
    // which marks the added slots as empty.
    const int32_t grown = ((particleGroupSlots + 1) * 3) / 2;
    auto** table = new ParticleGroup*[size_t(grown)]();
    for (int32_t i = 0; i < particleGroupSlots; ++i) table[i] = particleGroups[i];
    delete[] particleGroups;
    particleGroups = table;
    particleGroupSlots = grown;
  }
  particleGroups[slot] = group;
  return slot;
}

// Answers null both for an id outside the table and for an empty slot. The calls that take a group
// id rely on this instead of checking the range themselves.
ParticleGroup* CPhysicsWorld::FindParticleGroup(int32_t id) const {
  return id >= 0 && id < particleGroupSlots ? particleGroups[id] : nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t id) {
  ParticleGroup* g = FindParticleGroup(id);
  if (!g) return;
  particles->DestroyGroup(g);
  // Emptying the slot stops the id from reaching the destroyed group and frees it for reuse.
  particleGroups[id] = nullptr;
}

// The joined group keeps the id a, and b stops resolving. Equal ids are refused, as a group cannot
// be merged into itself and then dropped from the table.
void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  ParticleGroup* ga = FindParticleGroup(a);
  ParticleGroup* gb = FindParticleGroup(b);
  if (!ga || !gb || ga == gb) return;
  particles->JoinParticleGroups(ga, gb);
  particleGroups[b] = nullptr;
}

// Runs once per unpaused frame, after the steps, so groups emptied during the frame go at its end.
// Their ids may then be given to new groups.
void CPhysicsWorld::ReleaseEmptyParticleGroups() {
  for (int32_t i = 0; i < particleGroupSlots; ++i) {
    ParticleGroup* g = particleGroups[i];
    if (g && g->count == 0 && g->destroyAutomatically) {
      particles->DestroyGroup(g);
      particleGroups[i] = nullptr;
    }
  }
}

// An unknown id reads as 0, the same answer as an empty group gives. The other group readers also
// fall back to zero.
int32_t CPhysicsWorld::GetParticleGroupCount(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? g->count : 0;
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? g->groupFlags : 0;
}

float CPhysicsWorld::GetParticleGroupMass(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? particles->GroupMass(g) : 0.0f;
}

float CPhysicsWorld::GetParticleGroupInertia(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? particles->GroupInertia(g) : 0.0f;
}

float CPhysicsWorld::GetParticleGroupCentre(int32_t id, bool y) const {
  const ParticleGroup* g = FindParticleGroup(id);
  if (!g) return 0.0f;
  const b2Vec2 c = particles->GroupCentre(g);
  return (y ? c.y : c.x) / scale;
}

float CPhysicsWorld::GetParticleGroupVelocity(int32_t id, bool y) const {
  const ParticleGroup* g = FindParticleGroup(id);
  if (!g) return 0.0f;
  const b2Vec2 v = particles->GroupVelocity(g);
  return (y ? v.y : v.x) / scale;
}

float CPhysicsWorld::GetParticleGroupAngularVelocity(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? particles->GroupAngularVelocity(g) * 180.0f / kParticlesPi : 0.0f;
}

// Reads the position stored in the group, whereas GetParticleGroupCentre asks the solver for the
// centre.
float CPhysicsWorld::GetParticleGroupPosition(int32_t id, bool y) const {
  const ParticleGroup* g = FindParticleGroup(id);
  if (!g) return 0.0f;
  return (y ? g->position.y : g->position.x) / scale;
}

float CPhysicsWorld::GetParticleGroupAngle(int32_t id) const {
  const ParticleGroup* g = FindParticleGroup(id);
  return g ? g->angle * 180.0f / kParticlesPi : 0.0f;
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t id, uint32_t flags) {
  if (ParticleGroup* g = FindParticleGroup(id)) particles->SetGroupFlags(g, flags);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index >= 0 && index < particles->Count()) particles->SetFlags(index, flags);
}

// Category 0 selects every particle, whatever its own category.
void CPhysicsWorld::SetParticleFlagsByCategory(int32_t category, uint32_t flags) {
  const std::vector<int32_t>& user = particles->UserData();
  for (int32_t i = 0; i < particles->Count(); ++i)
    if (category == 0 || user[size_t(i)] == category) particles->SetFlags(i, flags);
}

// Writes the particles from first up to but not including end, one after another, with the chosen
// fields in the order of their bits. With dataFlags 10 (2 and 8) each particle gives x, y and a
// colour word. A range outside the live particles writes nothing at all, rather than being cut to
// fit.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first,
                                      int32_t end) {
  const int32_t count = particles->Count();
  if (!buffer || first < 0 || first >= count || end < first || end > count) return;
  const int32_t cursor = buffer->cursor;
  const float k = 1.0f / scale;
  for (int32_t i = first; i < end; ++i) {
    const size_t n = size_t(i);
    if (dataFlags & 1) WriteValue(buffer, buffer_u32, double(particles->Flags()[n]));
    if (dataFlags & 2) {
      WriteValue(buffer, buffer_f32, particles->Positions()[n].x * k);
      WriteValue(buffer, buffer_f32, particles->Positions()[n].y * k);
    }
    if (dataFlags & 4) {
      WriteValue(buffer, buffer_f32, particles->Velocities()[n].x * k);
      WriteValue(buffer, buffer_f32, particles->Velocities()[n].y * k);
    }
    if (dataFlags & 8) {
      const ParticleColour& c = particles->Colours()[n];
      // Red sits above blue here, unlike in the vertex colours of DrawParticles: r 0x11, g 0x22, b
      // 0x33, a 0xFF is written as 0xFF112233, where the vertex gets 0xFF332211.
      const uint32_t word =
          uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
      WriteValue(buffer, buffer_u32, double(word));
    }
    if (dataFlags & 16) WriteValue(buffer, buffer_s32, double(particles->UserData()[n]));
  }
  // Puts the cursor back to where writing began, so a reader starts at the first particle. A
  // second write without a seek overwrites the first.
  buffer->Seek(buffer_seek_start, cursor);
}

void CPhysicsWorld::WriteAllParticleData(IBuffer* buffer, uint32_t dataFlags) {
  WriteParticleData(buffer, dataFlags, 0, particles->Count());
}

// A group's particles lie side by side in the solver's arrays, so a first index and a count
// describe them. An empty group gives an empty range.
void CPhysicsWorld::WriteGroupParticleData(int32_t id, IBuffer* buffer, uint32_t dataFlags) {
  if (const ParticleGroup* g = FindParticleGroup(id))
    WriteParticleData(buffer, dataFlags, g->first, g->first + g->count);
}

void CPhysicsWorld::WriteOneParticleData(int32_t index, IBuffer* buffer, uint32_t dataFlags) {
  WriteParticleData(buffer, dataFlags, index, index + 1);
}

namespace {

// What a particle quad is drawn from: the frame's corners about the particle, its texture
// coordinates and its page.
struct PhysicsParticleFrame {
  float left, right, top, bottom;
  float u0, u1, v0, v1;
  D3DTexture* texture;
};

// Resolves the sprite image once for a whole draw call. Any missing link from sprite to texture
// answers false, and the callers then draw nothing.
bool ParticleFrame(int32_t spriteIndex, int32_t image, PhysicsParticleFrame* out) {
  if (!Sprite_Exists(spriteIndex)) return false;
  const CSprite* sprite = Sprite_Data(spriteIndex);
  if (!sprite || sprite->frameCount <= 0 || !sprite->HasEntries()) return false;
  const TexturePageEntry* e = sprite->EntryAt(sprite->WrapFrame(image));
  if (!e) return false;
  const TextureRecord* page = GR_Texture_Get(e->texturePage);
  if (!page || !page->texture) return false;
  // An entry with a crop size of zero still gets a quad one pixel wide or high.
  const float cropW = e->cropWidth ? float(e->cropWidth) : 1.0f;
  const float cropH = e->cropHeight ? float(e->cropHeight) : 1.0f;
  // Puts the sprite's origin on the particle: with xOffset 2, xOrigin 16 and cropWidth 28 the quad
  // runs from -14 to 14.
  out->left = float(e->xOffset - sprite->xOrigin);
  out->right = out->left + cropW;
  out->top = float(e->yOffset - sprite->yOrigin);
  out->bottom = out->top + cropH;
  out->u0 = float(e->x) * page->texelWidth;
  out->u1 = float(e->x + e->width) * page->texelWidth;
  out->v0 = float(e->y) * page->texelHeight;
  out->v1 = float(e->y + e->height) * page->texelHeight;
  out->texture = page->texture;
  return true;
}

// A particle without flags passes any type mask, since it has no bit to match. One with flags 6
// passes mask 2 but not mask 1. Category 0 lets every category through.
bool Selected(uint32_t flags, uint32_t mask, int32_t category, int32_t particleCategory) {
  return (flags == 0 || (flags & mask) != 0) && (category == 0 || category == particleCategory);
}

// Corners must come in the order top left, top right, bottom right, bottom left to match the
// texture coordinates. The two triangles share a diagonal, so v[3] and v[5] repeat earlier
// vertices. When no vertices are handed out the quad is skipped.
void EmitQuad(const PhysicsParticleFrame& f, const float corner[4][2], uint32_t colour) {
  auto* v = static_cast<BatchTexturedVertex*>(
      g_PhysicsParticleVertices(kPrimTriangleList, f.texture, 24, 6));
  if (!v) return;
  const float z = g_DrawDepth;
  v[0] = {f.u0, f.v0, colour, corner[0][0], corner[0][1], z};
  v[1] = {f.u1, f.v0, colour, corner[1][0], corner[1][1], z};
  v[2] = {f.u1, f.v1, colour, corner[2][0], corner[2][1], z};
  v[3] = v[2];
  v[4] = {f.u0, f.v1, colour, corner[3][0], corner[3][1], z};
  v[5] = v[0];
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite,
                                  int32_t image) {
  PhysicsParticleFrame f;
  if (!ParticleFrame(sprite, image, &f)) return;
  const float k = 1.0f / scale;
  for (int32_t i = 0; i < particles->Count(); ++i) {
    const size_t n = size_t(i);
    if (!Selected(particles->Flags()[n], typeMask, category, particles->UserData()[n])) continue;
    const float px = particles->Positions()[n].x * k, py = particles->Positions()[n].y * k;
    // The quad keeps the sprite's size in pixels. Only the centre is converted from metres, so the
    // particle diameter has no effect on it.
    const float corner[4][2] = {{px + f.left, py + f.top},
                                {px + f.right, py + f.top},
                                {px + f.right, py + f.bottom},
                                {px + f.left, py + f.bottom}};
    const ParticleColour& c = particles->Colours()[n];
    EmitQuad(f, corner,
             uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24);
  }
}

// Gives every selected particle the same colour and alpha from the arguments and ignores the
// particle's own colour.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite,
                                     int32_t image, float xScale, float yScale, float angle,
                                     int32_t colour, float alpha) {
  PhysicsParticleFrame f;
  if (!ParticleFrame(sprite, image, &f)) return;
  const float k = 1.0f / scale;
  float a = alpha * 255.0f;
  // Clamped before the cast, as converting a negative or too large float to an unsigned integer is
  // undefined. An alpha of 0.5 gives 127.
  const uint32_t alphaByte = a >= 255.0f ? 255u : a <= 0.0f ? 0u : uint32_t(a);
  const uint32_t word = (uint32_t(colour) & 0xFFFFFF) | alphaByte << 24;
  // Scaling is done once, about the sprite's origin and before the rotation. A negative scale
  // mirrors the image.
  const float local[4][2] = {{f.left * xScale, f.top * yScale},
                             {f.right * xScale, f.top * yScale},
                             {f.right * xScale, f.bottom * yScale},
                             {f.left * xScale, f.bottom * yScale}};
  // The angle goes straight to cos and sin, so it is in radians here. Below 0.001 the corners are
  // only shifted.
  const bool rotate = std::fabs(angle) >= 0.001f;
  const float ca = std::cos(angle), sa = std::sin(angle);
  for (int32_t i = 0; i < particles->Count(); ++i) {
    const size_t n = size_t(i);
    if (!Selected(particles->Flags()[n], typeMask, category, particles->UserData()[n])) continue;
    const float px = particles->Positions()[n].x * k, py = particles->Positions()[n].y * k;
    float corner[4][2];
    for (int32_t c = 0; c < 4; ++c) {
      const float X = local[c][0], Y = local[c][1];
      // With y pointing down, a positive angle turns the image anticlockwise on the screen: at a
      // quarter turn the corner (10, 0) moves to (0, -10), above the particle.
      corner[c][0] = rotate ? px + X * ca + Y * sa : px + X;
      corner[c][1] = rotate ? py - X * sa + Y * ca : py + Y;
    }
    EmitQuad(f, corner, word);
  }
}

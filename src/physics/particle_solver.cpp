// The particle solver: buffers kept in group order, a uniform grid for neighbours, pressure,
// damping and viscosity between them, rigid groups, and contacts with the world's fixtures.
#include "physics/particle_solver.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>

namespace {

// A particle whose neighbour weights add up to no more than this gets no pressure, so loosely
// packed particles do not push each other apart.
constexpr float kMinWeight = 1.0f;
// The most places a group's fill lattice may have.
constexpr double kMaxLatticePlaces = 4194304.0;
constexpr float kMaxPressure = 0.25f;
// Added to a pair's pressure in ApplyPressure when it joins a solid group to something outside it,
// so the two push apart even where neither is crowded.
constexpr float kEjection = 0.05f;
// Rounds of impulses over a rigid group's contacts, and the share of a penetration taken
// back in one step.
constexpr int32_t kRigidIterations = 8;
constexpr float kRigidPushOut = 0.2f;

// Packs the row into the high half and the column into the low half, so sorting keys sorts by row
// and then by column. Flipping the sign bit makes unsigned order follow signed order: -1 becomes
// 0x7FFFFFFF, just before 0 as 0x80000000. FindPairs and CollideWithFixtures scan rows on this
// basis.
uint64_t CellKey(int32_t ix, int32_t iy) {
  return (uint64_t(uint32_t(iy) ^ 0x80000000u) << 32) | uint64_t(uint32_t(ix) ^ 0x80000000u);
}

// A grid coordinate: far or non-finite places share the outermost cells.
int32_t CellCoord(float v) {
  const float c = std::floor(v);
  // Written as a negated comparison so that NaN, which compares false, lands here too. The limits
  // of 2^30 leave room for steps to neighbouring cells without integer overflow.
  if (!(c > -1073741824.0f)) return -1073741824;
  if (!(c < 1073741824.0f)) return 1073741824;
  return int32_t(c);
}

b2Vec2 ClosestOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b) {
  const b2Vec2 e = b - a;
  const float len2 = b2Dot(e, e);
  if (len2 <= 0.0f) return a;
  const float t = b2Clamp(b2Dot(p - a, e) / len2, 0.0f, 1.0f);
  return a + t * e;
}

// Where a point lies against a shape: the distance from its surface (negative inside) and
// the outward normal there.
struct SurfaceContact {
  float separation;
  b2Vec2 normal;
};

SurfaceContact SegmentContact(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float skin,
                              const b2Vec2& velocity) {
  const b2Vec2 q = ClosestOnSegment(p, a, b);
  b2Vec2 d = p - q;
  const float len = d.Length();
  if (len > b2_epsilon) return {len - skin, (1.0f / len) * d};
  // On the line: the side the particle comes from.
  b2Vec2 n = (b - a).Skew();
  n.Normalize();
  // The normal has to face against the motion; otherwise a particle caught on the line would be
  // pushed out on the far side.
  if (b2Dot(n, velocity) > 0.0f) n = -n;
  return {-skin, n};
}

// Measures a world point against one child of a shape. child matters for chains alone; velocity
// matters for edges and chains, to choose a side when the point lies on the line. The particle's
// own radius is not subtracted: CollideWithFixtures compares the separation with it.
SurfaceContact ShapeContact(const b2Shape* shape, int32_t child, const b2Transform& xf,
                            const b2Vec2& p, const b2Vec2& velocity) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 d = p - b2Mul(xf, c->m_p);
      const float len = d.Length();
      if (len <= b2_epsilon) return {-c->m_radius, b2Vec2(0.0f, -1.0f)};
      return {len - c->m_radius, (1.0f / len) * d};
    }
    case b2Shape::e_edge: {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      return SegmentContact(p, b2Mul(xf, e->m_vertex1), b2Mul(xf, e->m_vertex2), e->m_radius,
                            velocity);
    }
    case b2Shape::e_chain: {
      b2EdgeShape e;
      static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
      return SegmentContact(p, b2Mul(xf, e.m_vertex1), b2Mul(xf, e.m_vertex2), e.m_radius,
                            velocity);
    }
    case b2Shape::e_polygon: {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      const b2Vec2 local = b2MulT(xf, p);
      float best = -b2_maxFloat;
      int32_t face = 0;
      for (int32_t i = 0; i < poly->m_count; ++i) {
        // Inside, the largest of these negative distances marks the nearest face. In a box of
        // half-size 1, the point (0.9, 0) gives -0.1 for the right face and -1.9 for the left, so
        // it leaves to the right.
        const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
        if (s > best) best = s, face = i;
      }
      if (best <= 0.0f) return {best - poly->m_radius, b2Mul(xf.q, poly->m_normals[face])};
      // Outside, a face distance comes out too small near a corner, so the distance is measured to
      // the edges themselves and the normal comes from the closest point.
      float nearest = b2_maxFloat;
      b2Vec2 normal(0.0f, 0.0f);
      for (int32_t i = 0; i < poly->m_count; ++i) {
        const b2Vec2 q =
            ClosestOnSegment(local, poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count]);
        const b2Vec2 d = local - q;
        const float len = d.Length();
        if (len < nearest) {
          nearest = len;
          normal = len > b2_epsilon ? (1.0f / len) * d : poly->m_normals[i];
        }
      }
      return {nearest - poly->m_radius, b2Mul(xf.q, normal)};
    }
    default:
      return {b2_maxFloat, b2Vec2(0.0f, 0.0f)};
  }
}

class FixtureCollector : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> found;
};

}  // namespace

// The solver owns its groups: a ParticleGroup pointer held outside is dead after this, after
// DestroyGroup, and for b after JoinParticleGroups.
ParticleSolver::~ParticleSolver() {
  for (ParticleGroup* g : groupList_) delete g;
}

// One particle stands for a lattice square of the spacing CreateParticleGroup fills with, so a
// filled shape weighs about density times its area. A diameter of 2 gives a stride of 1.5 and, at
// density 1, a mass of 2.25.
float ParticleSolver::ParticleMass() const {
  const float stride = 0.75f * Diameter();
  return density * stride * stride;
}

// Seven arrays share one index, so they must grow, shrink and be reordered together; a new
// per-particle array also belongs in EraseMarked and JoinParticleGroups. The caller updates the
// group's count.
void ParticleSolver::Append(const ParticleDef& def, ParticleGroup* group, const b2Vec2& local) {
  positions_.push_back(def.position);
  velocities_.push_back(def.velocity);
  flags_.push_back(def.flags);
  colours_.push_back(def.colour);
  userData_.push_back(def.userData);
  groups_.push_back(group);
  locals_.push_back(local);
}

// A maxCount of 0 or less means no limit. The returned index can shift when an earlier particle is
// erased or groups are joined, so it is no lasting handle.
int32_t ParticleSolver::CreateParticle(const ParticleDef& def) {
  if (maxCount > 0 && Count() >= maxCount) return -1;
  Append(def, nullptr, b2Vec2(0.0f, 0.0f));
  return Count() - 1;
}

// Compacts the arrays in place and keeps the order of the survivors, so group ranges stay
// unbroken. dead needs an entry for each particle. With dead = {0, 1, 0}, particle 2 moves to slot
// 1 and the size becomes 2. Emptied groups stay in groupList_.
void ParticleSolver::EraseMarked(const std::vector<uint8_t>& dead) {
  size_t to = 0;
  const size_t n = positions_.size();
  for (size_t from = 0; from < n; ++from) {
    if (dead[from]) continue;
    if (to != from) {
      positions_[to] = positions_[from];
      velocities_[to] = velocities_[from];
      flags_[to] = flags_[from];
      colours_[to] = colours_[from];
      userData_[to] = userData_[from];
      groups_[to] = groups_[from];
      locals_[to] = locals_[from];
    }
    ++to;
  }
  positions_.resize(to);
  velocities_.resize(to);
  flags_.resize(to);
  colours_.resize(to);
  userData_.resize(to);
  groups_.resize(to);
  locals_.resize(to);
  // Ranges stay contiguous: recount them in buffer order.
  for (ParticleGroup* g : groupList_) g->count = 0;
  for (size_t i = 0; i < to; ++i) {
    ParticleGroup* g = groups_[i];
    if (!g) continue;
    if (g->count == 0) g->first = int32_t(i);
    ++g->count;
  }
  for (ParticleGroup* g : groupList_)
    if (g->count == 0) g->first = int32_t(to);
}

void ParticleSolver::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  std::vector<uint8_t> dead(positions_.size(), 0);
  dead[size_t(index)] = 1;
  EraseMarked(dead);
}

int32_t ParticleSolver::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  std::vector<uint8_t> dead(positions_.size(), 0);
  int32_t n = 0;
  for (size_t i = 0; i < positions_.size(); ++i)
    if (shape.TestPoint(xf, positions_[i])) dead[i] = 1, ++n;
  if (n) EraseMarked(dead);
  return n;
}

ParticleGroup* ParticleSolver::CreateParticleGroup(const ParticleGroupDef& def) {
  auto* g = new ParticleGroup;
  g->groupFlags = def.groupFlags;
  g->strength = def.strength;
  g->destroyAutomatically = def.destroyAutomatically;
  g->userData = def.userData;
  g->position = def.position;
  g->angle = def.angle;
  g->first = Count();
  groupList_.push_back(g);
  if (def.shape) {
    const double stride = 0.75 * double(Diameter());
    const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    const b2Transform xf(def.position, b2Rot(def.angle));
    const int32_t children = def.shape->GetChildCount();
    for (int32_t c = 0; c < children; ++c) {
      b2AABB box;
      def.shape->ComputeAABB(&box, identity, c);
      // Lattice places counted, not stepped to, so that far shapes end too.
      const double x0 = std::floor(double(box.lowerBound.x) / stride);
      const double y0 = std::floor(double(box.lowerBound.y) / stride);
      // Counts places from the last lattice line at or below the lower bound. Bounds 0.2 to 3.1
      // with stride 1.5 give x0 = 0 and nx = 3, that is 0, 1.5 and 3.
      const double nx = std::ceil(double(box.upperBound.x) / stride - x0);
      const double ny = std::ceil(double(box.upperBound.y) / stride - y0);
      // The negated test also turns away NaN. A child with too many places is skipped, and the
      // group may then be empty.
      if (!(nx >= 0.0 && ny >= 0.0 && nx * ny <= kMaxLatticePlaces)) continue;
      for (int64_t j = 0; j < int64_t(ny); ++j) {
        for (int64_t i = 0; i < int64_t(nx); ++i) {
          const b2Vec2 local(float((x0 + double(i)) * stride), float((y0 + double(j)) * stride));
          if (!def.shape->TestPoint(identity, local)) continue;
          // Leaves the current row; later rows stop here in the same way, so reaching maxCount
          // yields a partly filled group.
          if (maxCount > 0 && Count() >= maxCount) break;
          ParticleDef p;
          p.flags = def.flags;
          p.position = b2Mul(xf, local);
          p.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p.position - def.position);
          p.colour = def.colour;
          p.userData = def.userData;
          Append(p, g, local);
          ++g->count;
        }
      }
    }
  }
  if (g->groupFlags & kParticleGroupRigid) RebaseRigid(g);
  return g;
}

void ParticleSolver::DestroyGroup(ParticleGroup* group) {
  auto it = std::find(groupList_.begin(), groupList_.end(), group);
  if (it == groupList_.end()) return;
  if (group->count > 0) {
    std::vector<uint8_t> dead(positions_.size(), 0);
    for (int32_t i = group->first; i < group->first + group->count; ++i) dead[size_t(i)] = 1;
    EraseMarked(dead);
  }
  groupList_.erase(std::find(groupList_.begin(), groupList_.end(), group));
  delete group;
}

// Moves b's particles into a and deletes b. a keeps its position, angle, strength and user data
// and takes on b's flags in addition to its own. Both must be groups of this solver.
void ParticleSolver::JoinParticleGroups(ParticleGroup* a, ParticleGroup* b) {
  if (!a || !b || a == b) return;
  // The new order: everything but b, with b's particles right after a's.
  const size_t n = positions_.size();
  std::vector<int32_t> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (groups_[i] == b) continue;
    order.push_back(int32_t(i));
    // With the buffer a0 a1 x b0 b1, b's range goes in after index 1 and the order becomes 0, 1,
    // 3, 4, 2.
    const bool lastOfA = groups_[i] == a && (i + 1 == n || groups_[i + 1] != a);
    if (lastOfA)
      for (int32_t k = b->first; k < b->first + b->count; ++k) order.push_back(k);
  }
  if (a->count == 0)
    for (int32_t k = b->first; k < b->first + b->count; ++k) order.push_back(k);
  auto permute = [&order](auto& v) {
    auto copy = v;
    for (size_t i = 0; i < order.size(); ++i) v[i] = copy[size_t(order[i])];
  };
  permute(positions_);
  permute(velocities_);
  permute(flags_);
  permute(colours_);
  permute(userData_);
  permute(groups_);
  permute(locals_);
  // Relabelled after the order was built from the old labels, and before b is deleted, so that no
  // entry points to freed memory.
  for (size_t i = 0; i < n; ++i)
    if (groups_[i] == b) groups_[i] = a;
  a->groupFlags |= b->groupFlags;
  groupList_.erase(std::find(groupList_.begin(), groupList_.end(), b));
  delete b;
  std::vector<uint8_t> none(n, 0);
  EraseMarked(none);  // recounts the ranges
  // b's local positions refer to b's frame, so they are recomputed in a's.
  if (a->groupFlags & kParticleGroupRigid) RebaseRigid(a);
}

void ParticleSolver::SetGroupFlags(ParticleGroup* group, uint32_t flags) {
  const bool wasRigid = group->groupFlags & kParticleGroupRigid;
  group->groupFlags = flags;
  // A group that was not rigid has moved particle by particle, so its stored locals are out of
  // date; one that was already rigid keeps them.
  if (!wasRigid && (flags & kParticleGroupRigid)) RebaseRigid(group);
}

// Takes the present places as the rigid shape: the group's position and angle stay, and the locals
// are worked out from them. Requires first and count to be up to date.
void ParticleSolver::RebaseRigid(ParticleGroup* g) {
  const b2Transform xf(g->position, b2Rot(g->angle));
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    locals_[size_t(i)] = b2MulT(xf, positions_[size_t(i)]);
    sum += locals_[size_t(i)];
  }
  g->localCentre = g->count ? (1.0f / float(g->count)) * sum : b2Vec2(0.0f, 0.0f);
  g->rigidVelocity = GroupVelocity(g);
  g->rigidAngularVelocity = GroupAngularVelocity(g);
}

float ParticleSolver::GroupMass(const ParticleGroup* g) const {
  return float(g->count) * ParticleMass();
}

b2Vec2 ParticleSolver::GroupCentre(const ParticleGroup* g) const {
  if (g->count == 0) return b2Vec2(0.0f, 0.0f);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += positions_[size_t(i)];
  return (1.0f / float(g->count)) * sum;
}

b2Vec2 ParticleSolver::GroupVelocity(const ParticleGroup* g) const {
  if (g->count == 0) return b2Vec2(0.0f, 0.0f);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = g->first; i < g->first + g->count; ++i) sum += velocities_[size_t(i)];
  return (1.0f / float(g->count)) * sum;
}

float ParticleSolver::GroupInertia(const ParticleGroup* g) const {
  const b2Vec2 c = GroupCentre(g);
  float sum = 0.0f;
  for (int32_t i = g->first; i < g->first + g->count; ++i)
    sum += (positions_[size_t(i)] - c).LengthSquared();
  return sum * ParticleMass();
}

// Angular momentum over inertia, both about the centre; the mass of a particle cancels. Two
// particles at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2) give 4 / 2 = 2. One particle, or
// several in one place, has no inertia and gives 0.
float ParticleSolver::GroupAngularVelocity(const ParticleGroup* g) const {
  const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
  float l = 0.0f, inertia = 0.0f;
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    const b2Vec2 r = positions_[size_t(i)] - c;
    l += b2Cross(r, velocities_[size_t(i)] - v);
    inertia += r.LengthSquared();
  }
  return inertia > 0.0f ? l / inertia : 0.0f;
}

// Lists the pairs closer than one diameter. Cells are one diameter wide, so such partners lie in
// the same or an adjoining cell. cells_ stays sorted afterwards for CollideWithFixtures, which
// reuses it in the same step.
void ParticleSolver::FindPairs() {
  pairs_.clear();
  const size_t n = positions_.size();
  const float d = Diameter(), inv = 1.0f / d, d2 = d * d;
  cells_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& p = positions_[i];
    cells_[i] = {CellKey(CellCoord(p.x * inv), CellCoord(p.y * inv)), int32_t(i)};
  }
  std::sort(cells_.begin(), cells_.end());
  auto tryPair = [&](int32_t a, int32_t b) {
    const ParticleGroup* ga = groups_[size_t(a)];
    if (ga && ga == groups_[size_t(b)] && (ga->groupFlags & kParticleGroupRigid)) return;
    if ((flags_[size_t(a)] & kParticleWall) && (flags_[size_t(b)] & kParticleWall)) return;
    const b2Vec2 delta = positions_[size_t(b)] - positions_[size_t(a)];
    const float r2 = delta.LengthSquared();
    if (r2 >= d2) return;
    const float r = std::sqrt(r2);
    // Two particles in one place have no direction between them; the indexes choose opposite
    // sides, so they still separate.
    const b2Vec2 normal = r > b2_epsilon ? (1.0f / r) * delta : b2Vec2(a < b ? 1.0f : -1.0f, 0.0f);
    // The weight falls from 1 at the same place to 0 at one diameter; at half a diameter it is
    // 0.5.
    pairs_.push_back({a, b, 1.0f - r * inv, normal});
  };
  auto lower = [this](uint64_t key) {
    return size_t(std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, int32_t(-1))) -
                  cells_.begin());
  };
  size_t run = 0;
  while (run < n) {
    const uint64_t key = cells_[run].first;
    size_t end = run;
    while (end < n && cells_[end].first == key) ++end;
    const int32_t ix = int32_t(uint32_t(key) ^ 0x80000000u);
    const int32_t iy = int32_t(uint32_t(key >> 32) ^ 0x80000000u);
    // The same cell, the next cell of the row, and three cells of the next row.
    const size_t rightBegin = end;
    size_t rightEnd = end;
    while (rightEnd < n && cells_[rightEnd].first == CellKey(ix + 1, iy)) ++rightEnd;
    // Cells to the left and in the previous row need no visit: their own turn covers this cell,
    // and visiting them here too would list the pair twice.
    const size_t belowBegin = lower(CellKey(ix - 1, iy + 1));
    size_t belowEnd = belowBegin;
    const uint64_t belowLast = CellKey(ix + 1, iy + 1);
    while (belowEnd < n && cells_[belowEnd].first <= belowLast) ++belowEnd;
    for (size_t k = run; k < end; ++k) {
      const int32_t a = cells_[k].second;
      for (size_t m = k + 1; m < end; ++m) tryPair(a, cells_[m].second);
      for (size_t m = rightBegin; m < rightEnd; ++m) tryPair(a, cells_[m].second);
      for (size_t m = belowBegin; m < belowEnd; ++m) tryPair(a, cells_[m].second);
    }
    run = end;
  }
}

void ParticleSolver::ApplyPressure(float dt) {
  const size_t n = positions_.size();
  weights_.assign(n, 0.0f);
  for (const Pair& p : pairs_) {
    weights_[size_t(p.a)] += p.weight;
    weights_[size_t(p.b)] += p.weight;
  }
  for (float& w : weights_)
    w = std::min(pressureStrength * std::max(0.0f, w - kMinWeight), kMaxPressure);
  const float criticalVelocity = Diameter() / dt;
  for (const Pair& p : pairs_) {
    float h = weights_[size_t(p.a)] + weights_[size_t(p.b)];
    const ParticleGroup* ga = groups_[size_t(p.a)];
    const ParticleGroup* gb = groups_[size_t(p.b)];
    if (ga != gb && ((ga && (ga->groupFlags & kParticleGroupSolid)) ||
                     (gb && (gb->groupFlags & kParticleGroupSolid))))
      h += kEjection;
    // Equal and opposite, so momentum is kept. With a diameter of 2, dt 0.02, weight 0.5 and h
    // 0.08, the change is 100 times 0.5 times 0.08 = 4.
    const b2Vec2 f = (criticalVelocity * p.weight * h) * p.normal;
    velocities_[size_t(p.a)] -= f;
    velocities_[size_t(p.b)] += f;
  }
}

void ParticleSolver::ApplyDamping(float dt) {
  const float quadratic = dt / Diameter();
  for (const Pair& p : pairs_) {
    const b2Vec2 dv = velocities_[size_t(p.b)] - velocities_[size_t(p.a)];
    const float vn = b2Dot(dv, p.normal);
    if (vn >= 0.0f) continue;
    // Both particles change by k times vn, so 0.5 removes the whole approach speed and more would
    // throw them back. The quadratic term takes over for fast approaches: at vn = -50 with dt 0.02
    // and diameter 2 it is 0.5.
    const float k = std::min(std::max(damping * p.weight, -vn * quadratic), 0.5f);
    const b2Vec2 f = (k * vn) * p.normal;
    velocities_[size_t(p.a)] += f;
    velocities_[size_t(p.b)] -= f;
  }
}

void ParticleSolver::ApplyViscous() {
  for (const Pair& p : pairs_) {
    const bool va = flags_[size_t(p.a)] & kParticleViscous;
    const bool vb = flags_[size_t(p.b)] & kParticleViscous;
    if (!va && !vb) continue;
    const b2Vec2 f =
        (viscousStrength * p.weight) * (velocities_[size_t(p.b)] - velocities_[size_t(p.a)]);
    if (va) velocities_[size_t(p.a)] += f;
    if (vb) velocities_[size_t(p.b)] -= f;
  }
}

void ParticleSolver::CollideWithFixtures(float dt) {
  const size_t n = positions_.size();
  if (n == 0 || !world_) return;
  float maxSpeed = 0.0f;
  b2AABB all;
  all.lowerBound = all.upperBound = positions_[0];
  for (size_t i = 0; i < n; ++i) {
    all.lowerBound = b2Min(all.lowerBound, positions_[i]);
    all.upperBound = b2Max(all.upperBound, positions_[i]);
    maxSpeed = std::max(maxSpeed, velocities_[i].LengthSquared());
  }
  const float margin = radius + std::sqrt(maxSpeed) * dt;
  all.lowerBound -= b2Vec2(margin, margin);
  all.upperBound += b2Vec2(margin, margin);
  FixtureCollector collector;
  world_->QueryAABB(&collector, all);
  const float mass = ParticleMass();
  for (b2Fixture* fixture : collector.found) {
    b2Body* body = fixture->GetBody();
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = body->GetTransform();
    const bool dynamic = body->GetType() == b2_dynamicBody;
    const float friction = fixture->GetFriction();
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
      b2AABB box;
      shape->ComputeAABB(&box, xf, child);
      box.lowerBound -= b2Vec2(margin, margin);
      box.upperBound += b2Vec2(margin, margin);
      // Tests one particle against this child. p and v are references into the buffers, so a later
      // fixture sees the position and velocity that an earlier one left.
      auto touch = [&](size_t i) {
        b2Vec2& p = positions_[i];
        if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y ||
            p.y > box.upperBound.y || (flags_[i] & kParticleWall))
          return;
        b2Vec2& v = velocities_[i];
        SurfaceContact c = ShapeContact(shape, child, xf, p, v);
        const float reach = radius + v.Length() * dt;
        if (c.separation >= reach) return;
        ParticleGroup* g = groups_[i];
        if (g && (g->groupFlags & kParticleGroupRigid)) {
          // A single member must not be moved by itself, or the group would lose its shape; the
          // contact is kept for SolveRigidContacts.
          rigidContacts_.push_back({int32_t(i), g, c.normal, c.separation, body, friction});
          return;
        }
        // Pushed out at once.
        if (c.separation < radius) {
          p += (radius - c.separation) * c.normal;
          c.separation = radius;
        }
        const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(p);
        const b2Vec2 rel = v - vb;
        const float vn = b2Dot(rel, c.normal);
        // The particle may close the gap within the step but go no further: separation 1.5, radius
        // 1 and dt 0.02 allow -25; when touching, 0.
        const float allowed = std::min(0.0f, -(c.separation - radius) / dt);
        if (vn >= allowed) return;
        const float dvn = allowed - vn;
        b2Vec2 dv = dvn * c.normal;
        const b2Vec2 vt = rel - vn * c.normal;
        const float vtLen = vt.Length();
        // Friction takes off at most friction times dvn and no more than the sliding speed itself,
        // so it can stop sliding but not reverse it.
        if (vtLen > b2_epsilon) dv -= (std::min(vtLen, friction * dvn) / vtLen) * vt;
        v += dv;
        if (dynamic) body->ApplyLinearImpulse(-mass * dv, p, true);
      };
      // The candidates from the grid of this step, rows of cells at a time; a box wider
      // than the particles are many is walked whole.
      const float inv = 1.0f / Diameter();
      const int32_t lx = CellCoord(box.lowerBound.x * inv) - 1;
      const int32_t hx = CellCoord(box.upperBound.x * inv) + 1;
      const int32_t ly = CellCoord(box.lowerBound.y * inv) - 1;
      const int32_t hy = CellCoord(box.upperBound.y * inv) + 1;
      if (cells_.size() != n || int64_t(hy) - int64_t(ly) + 1 > int64_t(n)) {
        for (size_t i = 0; i < n; ++i) touch(i);
        continue;
      }
      for (int32_t iy = ly; iy <= hy; ++iy) {
        const uint64_t last = CellKey(hx, iy);
        auto k = std::lower_bound(cells_.begin(), cells_.end(),
                                  std::make_pair(CellKey(lx, iy), int32_t(-1)));
        for (; k != cells_.end() && k->first <= last; ++k) touch(size_t(k->second));
      }
    }
  }
}

// Runs twice in a step that has rigid groups. With placeParticles false it replaces the members'
// velocities by one rigid motion; with true it also advances the group's angle and position and
// puts the members in place.
void ParticleSolver::SolveRigid(float dt, bool placeParticles) {
  for (ParticleGroup* g : groupList_) {
    if (!(g->groupFlags & kParticleGroupRigid) || g->count == 0) continue;
    const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
    const float w = GroupAngularVelocity(g);
    g->rigidVelocity = v;
    g->rigidAngularVelocity = w;
    if (!placeParticles) {
      for (int32_t i = g->first; i < g->first + g->count; ++i)
        velocities_[size_t(i)] = v + b2Cross(w, positions_[size_t(i)] - c);
      continue;
    }
    g->angle += w * dt;
    const b2Rot q(g->angle);
    const b2Vec2 centre = c + dt * v;
    g->position = centre - b2Mul(q, g->localCentre);
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
      b2Vec2& p = positions_[size_t(i)];
      // Rebuilt from the locals rather than advanced, so rounding errors do not deform the group
      // over many steps.
      p = g->position + b2Mul(q, locals_[size_t(i)]);
      velocities_[size_t(i)] = v + b2Cross(w, p - centre);
    }
  }
}

// Solves the contacts by repeated impulses on a working copy of each touched group's motion; the
// members get their velocities from it at the end. Particle positions stay fixed meanwhile, while
// dynamic bodies are changed at once.
void ParticleSolver::SolveRigidContacts(float dt) {
  if (rigidContacts_.empty()) return;
  struct Motion {
    ParticleGroup* group;
    b2Vec2 centre, velocity;
    float angular, invMass, invInertia;
  };
  std::vector<Motion> motions;
  std::vector<int32_t> motionOf(rigidContacts_.size());
  std::vector<float> normalImpulse(rigidContacts_.size(), 0.0f);
  std::vector<float> tangentImpulse(rigidContacts_.size(), 0.0f);
  const float m = ParticleMass();
  for (size_t k = 0; k < rigidContacts_.size(); ++k) {
    ParticleGroup* g = rigidContacts_[k].group;
    size_t at = 0;
    while (at < motions.size() && motions[at].group != g) ++at;
    if (at == motions.size()) {
      const float inertia = GroupInertia(g);
      motions.push_back({g, GroupCentre(g), GroupVelocity(g), GroupAngularVelocity(g),
                         1.0f / (m * float(g->count)), inertia > 0.0f ? 1.0f / inertia : 0.0f});
    }
    motionOf[k] = int32_t(at);
  }
  // A body's share of the effective mass at a point along a direction.
  auto bodyShare = [](const b2Body* b, const b2Vec2& p, const b2Vec2& d) {
    if (b->GetType() != b2_dynamicBody || b->GetMass() <= 0.0f) return 0.0f;
    const b2Vec2 c = b->GetLocalCenter();
    // Box2D gives the inertia about the body's origin; taking off the mass times the squared
    // distance to the centre of mass gives it about that centre.
    const float inertia = b->GetInertia() - b->GetMass() * b2Dot(c, c);
    const float rd = b2Cross(p - b->GetWorldCenter(), d);
    return 1.0f / b->GetMass() + (inertia > 0.0f ? rd * rd / inertia : 0.0f);
  };
  for (int32_t iteration = 0; iteration < kRigidIterations; ++iteration) {
    for (size_t k = 0; k < rigidContacts_.size(); ++k) {
      const RigidContact& c = rigidContacts_[k];
      Motion& mo = motions[size_t(motionOf[k])];
      const b2Vec2& p = positions_[size_t(c.particle)];
      const b2Vec2 r = p - mo.centre;
      const bool dynamic = c.body->GetType() == b2_dynamicBody;
      // Evaluated anew at both uses, since apply changes the motions: the friction part must see
      // the velocity after the normal impulse.
      auto relative = [&] {
        return mo.velocity + b2Cross(mo.angular, r) - c.body->GetLinearVelocityFromWorldPoint(p);
      };
      auto apply = [&](const b2Vec2& impulse) {
        mo.velocity += mo.invMass * impulse;
        mo.angular += mo.invInertia * b2Cross(r, impulse);
        if (dynamic) c.body->ApplyLinearImpulse(-impulse, p, true);
      };
      // Normal: approach no further than touching; a penetration is taken back in part.
      const float vn = b2Dot(relative(), c.normal);
      const float target = c.separation >= radius ? -(c.separation - radius) / dt
                                                  : kRigidPushOut * (radius - c.separation) / dt;
      const float rn = b2Cross(r, c.normal);
      const float kn = mo.invMass + mo.invInertia * rn * rn + bodyShare(c.body, p, c.normal);
      // The running total is clamped, not the increment: a later round may take back part of an
      // earlier impulse, but the sum never pulls the group towards the surface.
      const float total = std::max(0.0f, normalImpulse[k] + (target - vn) / kn);
      apply((total - normalImpulse[k]) * c.normal);
      normalImpulse[k] = total;
      // Friction, bounded by the normal impulse.
      const b2Vec2 t(-c.normal.y, c.normal.x);
      const float vt = b2Dot(relative(), t);
      const float rt = b2Cross(r, t);
      const float kt = mo.invMass + mo.invInertia * rt * rt + bodyShare(c.body, p, t);
      const float bound = c.friction * normalImpulse[k];
      const float tangent = b2Clamp(tangentImpulse[k] - vt / kt, -bound, bound);
      apply((tangent - tangentImpulse[k]) * t);
      tangentImpulse[k] = tangent;
    }
  }
  for (const Motion& mo : motions) {
    const ParticleGroup* g = mo.group;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
      velocities_[size_t(i)] = mo.velocity + b2Cross(mo.angular, positions_[size_t(i)] - mo.centre);
  }
}

// The order matters: FindPairs supplies the pairs for the three forces and the grid for the
// fixtures, the speed limit comes before the contacts that use the velocities, and positions
// advance last. A dt of 0 or less returns early, which also protects the divisions by dt.
void ParticleSolver::Step(float dt) {
  if (dt <= 0.0f || positions_.empty()) return;
  const size_t n = positions_.size();
  const b2Vec2 gravity = (world_ ? world_->GetGravity() : b2Vec2(0.0f, 0.0f));
  const b2Vec2 dg = (dt * gravityScale) * gravity;
  for (size_t i = 0; i < n; ++i)
    if (!(flags_[i] & kParticleWall)) velocities_[i] += dg;
  FindPairs();
  ApplyPressure(dt);
  ApplyDamping(dt);
  ApplyViscous();
  // The pair forces changed the walls' velocities too; left in place, these would enter the
  // damping and viscosity of the next step.
  for (size_t i = 0; i < n; ++i)
    if (flags_[i] & kParticleWall) velocities_[i].SetZero();
  // A step moves a particle at most one diameter.
  const float limit = Diameter() / dt;
  for (b2Vec2& v : velocities_) {
    const float s = v.Length();
    if (s > limit) v *= limit / s;
  }
  bool anyRigid = false;
  for (const ParticleGroup* g : groupList_)
    if ((g->groupFlags & kParticleGroupRigid) && g->count) anyRigid = true;
  // Emptied before CollideWithFixtures fills it again; old entries would point to groups and
  // bodies that may be gone by now.
  rigidContacts_.clear();
  CollideWithFixtures(dt);
  if (anyRigid) {
    SolveRigid(dt, false);
    SolveRigidContacts(dt);
  }
  for (size_t i = 0; i < n; ++i) {
    const ParticleGroup* g = groups_[i];
    // Walls stay put, and rigid members are placed by SolveRigid below; moving them here as well
    // would shift the group's centre first and advance it twice.
    if ((flags_[i] & kParticleWall) || (g && (g->groupFlags & kParticleGroupRigid))) continue;
    positions_[i] += dt * velocities_[i];
  }
  if (anyRigid) SolveRigid(dt, true);
}

// The contact stack: the listener's pushes during a step, merged per fixture pair and
// frame; the collision events run from it after the step; the contact point lookups of
// the phy_collision_* variables; the full-width collision filter.
#include "physics/physics_contacts.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/instance_lists.h"
#include "vm/instance.h"

// Open addressing from an unordered fixture pair to its record's place on the stack.
// Emptied with the stack; a forgotten fixture turns it off until then, and pushes fall
// back to the walk over the records.
struct PhysicsContactIndex {
  // A pair is stored with the smaller address as low, so either argument order reaches the same
  // slot; a negative record marks a free slot and ends a probe.
  struct Slot {
    const b2Fixture* low;
    const b2Fixture* high;
    int32_t record;
  };
  // The slot count must stay a power of two, because the probes wrap with slots.size() - 1 as a
  // mask.
  std::vector<Slot> slots = std::vector<Slot>(64, Slot{nullptr, nullptr, -1});
  int32_t used = 0;
  bool valid = true;

  static size_t Hash(const b2Fixture* low, const b2Fixture* high) {
    uint64_t h = reinterpret_cast<uintptr_t>(low) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(high) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return size_t(h ^ (h >> 29));
  }
  // Walks from the hashed slot until it meets the pair or a free slot. The walk ends only because
  // Insert keeps at least half of the slots free.
  int32_t Find(const b2Fixture* a, const b2Fixture* b) const {
    const b2Fixture* low = std::min(a, b);
    const b2Fixture* high = std::max(a, b);
    const size_t mask = slots.size() - 1;
    for (size_t i = Hash(low, high) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.record < 0) return -1;
      if (s.low == low && s.high == high) return s.record;
    }
  }
  void Insert(const b2Fixture* a, const b2Fixture* b, int32_t record) {
    // Grows before the table would be more than half full: with 64 slots, the 33rd insert finds 33
    // * 2 = 66 > 64 and doubles to 128.
    if (size_t(used + 1) * 2 > slots.size()) Grow();
    const b2Fixture* low = std::min(a, b);
    const b2Fixture* high = std::max(a, b);
    const size_t mask = slots.size() - 1;
    size_t i = Hash(low, high) & mask;
    while (slots[i].record >= 0) i = (i + 1) & mask;
    slots[i] = Slot{low, high, record};
    ++used;
  }
  // Each pair must be hashed again, since its home slot depends on the mask. The doubled table has
  // room for the old entries, so the nested Insert calls don't grow it again.
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.assign(old.size() * 2, Slot{nullptr, nullptr, -1});
    used = 0;
    for (const Slot& s : old)
      if (s.record >= 0) Insert(s.low, s.high, s.record);
  }
  // Keeps the grown size for later frames and makes lookups by index valid again.
  void Clear() {
    if (used) std::fill(slots.begin(), slots.end(), Slot{nullptr, nullptr, -1});
    used = 0;
    valid = true;
  }
};

PhysicsContactIndex* PhysicsContactIndex_Create() {
  return new PhysicsContactIndex;
}

void PhysicsContactIndex_Delete(PhysicsContactIndex* index) {
  delete index;
}

namespace {

// The fallback walk compares both orders because a record keeps its fixtures in the order they
// were first pushed. A record with an emptied side no longer matches a pair of live fixtures.
int32_t FindRecord(CPhysicsWorld* w, const b2Fixture* a, const b2Fixture* b) {
  if (w->contactIndex->valid) return w->contactIndex->Find(a, b);
  for (int32_t k = 0; k < w->contactCount; ++k) {
    const PhysicsContact& r = w->contacts[k];
    if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) return k;
  }
  return -1;
}

// Copies the values, since the library goes on updating the contact's own manifold. Both points
// are copied even when there are fewer; pointCount in the stored manifold tells readers how many
// count.
void StoreManifold(PhysicsContact& r, int32_t slot, const b2Manifold& m,
                   const b2WorldManifold& wm) {
  r.manifolds[slot] = m;
  PhysicsWorldManifold& out = r.worldManifolds[slot];
  out.normalX = wm.normal.x;
  out.normalY = wm.normal.y;
  out.point1X = wm.points[0].x;
  out.point1Y = wm.points[0].y;
  out.point2X = wm.points[1].x;
  out.point2Y = wm.points[1].y;
}

// The current record when the instance is one of its two bodies' instances.
const PhysicsContact* ContactOf(const CPhysicsWorld* w, const CInstance* inst) {
  // ProcessContacts sets currentContact around its two events. An event can also remove a fixture
  // and so empty one side of the record, after which lookups find nothing.
  const PhysicsContact* r = w ? w->currentContact : nullptr;
  if (!r || !r->fixtureA || !r->fixtureB) return nullptr;
  if (Physics_BodyInstance(r->fixtureA->GetBody()) != inst &&
      Physics_BodyInstance(r->fixtureB->GetBody()) != inst)
    return nullptr;
  return r;
}

// The manifold holding contact point `index` and the point's place within it.
bool FindPoint(const PhysicsContact* r, int32_t index, int32_t* manifold, int32_t* point) {
  if (index < 0) return false;
  int32_t before = 0;
  for (int32_t k = 0; k < r->manifoldCount; ++k) {
    const int32_t n = r->manifolds[k].pointCount;
    if (index < before + n) {
      *manifold = k;
      *point = index - before;
      return true;
    }
    before += n;
  }
  return false;
}

}  // namespace

void PhysicsContactStack::Push(CPhysicsWorld* w, b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  const b2Manifold* m = contact->GetManifold();
  // World points are worked out at once from the current transforms, because the bodies move on
  // before the events run.
  b2WorldManifold wm;
  wm.Initialize(m, a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                b->GetBody()->GetTransform(), b->GetShape()->m_radius);
  const int32_t found = FindRecord(w, a, b);
  if (found >= 0) {
    PhysicsContact& r = w->contacts[found];
    // Past eight manifolds the new one is dropped with a warning; the stored ones stay and the
    // pair still gets its events.
    if (r.manifoldCount >= kPhysicsContactManifolds) {
      DebugConsole->Output("WARNING: Too many manifolds in collision\n");
      return;
    }
    StoreManifold(r, r.manifoldCount++, *m, wm);
    return;
  }
  // Room grows by ten records at a time and the array moves, so a pointer or reference into
  // contacts holds only until the next growth.
  if (w->contactCount >= w->contactCapacity) {
    const int32_t capacity = w->contactCapacity + 10;
    auto* grown = new PhysicsContact[size_t(capacity)];
    std::memcpy(static_cast<void*>(grown), w->contacts,
                size_t(w->contactCount) * sizeof(PhysicsContact));
    delete[] w->contacts;
    w->contacts = grown;
    w->contactCapacity = capacity;
  }
  const int32_t k = w->contactCount++;
  PhysicsContact& r = w->contacts[k];
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  StoreManifold(r, 0, *m, wm);
  // An index that ForgetFixture turned off stays off until Clear, so this record is then found by
  // the walk instead.
  if (w->contactIndex->valid) w->contactIndex->Insert(a, b, k);
}

// Returns a pointer into the array, not a copy: the record lies just past the new count, and the
// next Push may write over it.
PhysicsContact* PhysicsContactStack::Pop(CPhysicsWorld* w) {
  if (w->contactCount <= 0) return nullptr;
  return &w->contacts[--w->contactCount];
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // Sensor contacts are never solved, so PostSolve isn't called for them and the start of the
  // overlap is their one chance to be pushed.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
    PhysicsContactStack::Push(world_, contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  PhysicsContactStack::Push(world_, contact);
}

// Runs the records from last pushed to first and gives each pair two events, one from each side.
// The index is cleared at the end because its record numbers mean nothing once the stack is empty.
void CPhysicsWorld::ProcessContacts() {
  while (PhysicsContact* r = PhysicsContactStack::Pop(this)) {
    if (!r->fixtureA || !r->fixtureB || !r->fixtureA->GetBody() || !r->fixtureB->GetBody())
      continue;
    CInstance* a = Physics_BodyInstance(r->fixtureA->GetBody());
    CInstance* b = Physics_BodyInstance(r->fixtureB->GetBody());
    currentContact = r;
    if (a && b && !(a->instanceFlags & kInstanceFlagDestroyed) &&
        !(b->instanceFlags & kInstanceFlagDestroyed)) {
      // Both object indices are read before the first event, so a script that changes an object
      // there doesn't alter which event the second call performs.
      const int32_t objectA = a->object_index, objectB = b->object_index;
      Event_Perform(a, b, kEvCollision, objectB);
      Event_Perform(b, a, kEvCollision, objectA);
    }
    currentContact = nullptr;
  }
  contactIndex->Clear();
}

void CPhysicsWorld::ForgetFixture(b2Fixture* fixture) {
  if (!fixture) return;
  // Once freed, the fixture's address may be given to a new one, and the index would then match
  // that newcomer to the old record.
  if (contactCount > 0) contactIndex->valid = false;
  for (int32_t k = 0; k < contactCount; ++k) {
    PhysicsContact& r = contacts[k];
    if (r.fixtureA == fixture) r.fixtureA = nullptr;
    if (r.fixtureB == fixture) r.fixtureB = nullptr;
  }
  // The record being processed has already been popped and lies beyond contactCount, so the loop
  // above doesn't reach it.
  if (currentContact) {
    if (currentContact->fixtureA == fixture) currentContact->fixtureA = nullptr;
    if (currentContact->fixtureB == fixture) currentContact->fixtureB = nullptr;
  }
}

int32_t CPhysicsWorld::GetCollisionPointCount(CInstance* inst) {
  const PhysicsContact* r = ContactOf(this, inst);
  if (!r) return 0;
  int32_t n = 0;
  for (int32_t k = 0; k < r->manifoldCount; ++k) n += r->manifolds[k].pointCount;
  return n;
}

// Dividing by scale turns metres into room units: at a scale of 0.1, 3 metres become 30. x and y
// are left alone when it returns false.
bool CPhysicsWorld::GetCollisionPoint(CInstance* inst, int32_t index, float* x, float* y) {
  const PhysicsContact* r = ContactOf(this, inst);
  int32_t m = 0, p = 0;
  if (!r || !FindPoint(r, index, &m, &p)) return false;
  const PhysicsWorldManifold& wm = r->worldManifolds[m];
  *x = (p == 0 ? wm.point1X : wm.point2X) / scale;
  *y = (p == 0 ? wm.point1Y : wm.point2Y) / scale;
  return true;
}

// The normal is a direction, so it isn't divided by scale. Points of the same manifold share one
// normal.
bool CPhysicsWorld::GetCollisionNormal(CInstance* inst, int32_t index, float* x, float* y) {
  const PhysicsContact* r = ContactOf(this, inst);
  int32_t m = 0, p = 0;
  if (!r || !FindPoint(r, index, &m, &p)) return false;
  *x = r->worldManifolds[m].normalX;
  *y = r->worldManifolds[m].normalY;
  return true;
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const PhysicsFixtureFilter* fa = Physics_FixtureFilter(a);
  const PhysicsFixtureFilter* fb = Physics_FixtureFilter(b);
  // A fixture without a filter record meets nothing.
  if (!fa || !fb) return false;
  if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
  // Both directions must pass: a category of 65536 against a mask of 65535 gives 0, so the pair
  // doesn't meet whatever the other mask says.
  return (fa->mask & fb->category) != 0 && (fb->mask & fa->category) != 0;
}

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) {
  PhysicsJoint_Forget(joint);
}

void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture) {
  // The fixture still has its body here, which is how its world is found; the stack must drop the
  // pointer before the library frees the fixture.
  if (CPhysicsWorld* w = Physics_WorldOf(fixture->GetBody()->GetWorld())) w->ForgetFixture(fixture);
  Physics_ReleaseFixtureFilter(fixture);
}

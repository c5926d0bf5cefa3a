// Bodies of instances: binding fixture definitions, the 32 collision categories and the
// filters made from them, forces, per-fixture values, velocities, position, rotation,
// mass, fixture removal, overlap tests and destruction.
#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <vector>

#include "assets/event_lists.h"
#include "assets/object.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// Turns fixture definitions into Box2D bodies and fixtures for instances, and later changes, tests
// and destroys them. BindFixture makes an instance's CPhysicsObject on the first binding and adds
// fixtures to it afterwards; the object hands out integer indices by which its other methods find
// a fixture again. Collision categories live in the world and are copied into a small record hung
// on each bound fixture, so a change of mask has to be pushed out by RefreshCollisionFilters.
// Arguments are checked before the library is called, and structural changes also need a world
// that is not in the middle of a step. Physics_ReleaseInstanceBody ends the life of the object
// that BindFixture allocated.
constexpr float kBodiesPi = 3.1415927f;

// Turns the vector by a radians: (10, 0) with a = -pi/2 gives (0, -10). A zero vector returns
// early as an exact zero without any trigonometry.
b2Vec2 Rotated(float x, float y, float a) {
  if (x == 0.0f && y == 0.0f) return b2Vec2(0.0f, 0.0f);
  const float c = std::cos(a), s = std::sin(a);
  return b2Vec2(x * c - y * s, x * s + y * c);
}

// Replaces a null name, because the result goes to a %s in error messages.
const char* ObjectName(int32_t object) {
  const char* name = Object_GetName(object);
  return name ? name : "<undefined>";
}

// The other object of every collision pair the object takes part in.
std::vector<int32_t> Partners(int32_t object) {
  // A pair of the object with itself is added once, since the second test is an else. The same
  // partner listed in two pairs is added twice, and that counts in the size callers compare.
  std::vector<int32_t> out;
  int32_t count;
  const CollisionPair* pairs = ObjectLists_CollisionPairs(&count);
  for (int32_t k = 0; k < count; ++k) {
    const CollisionPair& p = pairs[k];
    if (p.first == object && p.second != -1) {
      out.push_back(p.second);
    } else if (p.second == object && p.first != -1) {
      out.push_back(p.first);
    }
  }
  return out;
}

// A definition's shape moved to where it goes on a body. Circles, edges and polygons are
// moved as copies: moving the definition's own shape there and back would round its points
// away when the way is long. A chain, made anew from its points at every binding, is moved
// in place and back.
struct PlacedShape {
  // On return, shape points at a translated copy held in this object, or at the definition's own
  // chain. Only the chain case sets inPlace, so the destructor has something to undo there and
  // moves a copy by zero.
  PlacedShape(b2Shape* of, const b2Vec2& by) : shape(of) {
    switch (of->GetType()) {
      case b2Shape::e_circle:
        circle = *static_cast<b2CircleShape*>(of);
        shape = &circle;
        break;
      case b2Shape::e_edge:
        edge = *static_cast<b2EdgeShape*>(of);
        shape = &edge;
        break;
      case b2Shape::e_polygon:
        polygon = *static_cast<b2PolygonShape*>(of);
        shape = &polygon;
        break;
      default:
        inPlace = by;
        break;
    }
    PhysicsShape_Translate(shape, by);
  }
  ~PlacedShape() { PhysicsShape_Translate(shape, -inPlace); }
  // Copying is ruled out because shape may point into the object itself, and a second destructor
  // would move a chain back twice.
  PlacedShape(const PlacedShape&) = delete;
  PlacedShape& operator=(const PlacedShape&) = delete;

  b2CircleShape circle;
  b2EdgeShape edge;
  b2PolygonShape polygon;
  b2Shape* shape;
  b2Vec2 inPlace = b2Vec2(0.0f, 0.0f);
};

// Gives null for a null body, so callers test one pointer.
CPhysicsWorld* OwnerOf(const b2Body* body) {
  return body ? Physics_WorldOf(body->GetWorld()) : nullptr;
}

}  // namespace

// ---- Filter records ------------------------------------------------------------------

PhysicsFixtureFilter* Physics_FixtureFilter(const b2Fixture* fixture) {
  // The record's address is kept as an integer in the fixture's user data; 0 reads back as null.
  // The const is cast away only to reach the user data.
  return reinterpret_cast<PhysicsFixtureFilter*>(
      const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// Frees the record BindFixture allocated. It must run while the fixture still exists, as the
// pointer is stored in it. Zeroing it makes a second call delete null, which does nothing.
void Physics_ReleaseFixtureFilter(b2Fixture* fixture) {
  delete Physics_FixtureFilter(fixture);
  fixture->GetUserData().pointer = 0;
}

// ---- Categories ----------------------------------------------------------------------

int32_t Physics_FindCategoryObject(int32_t object, int32_t partnerCount) {
  // Climbs the parents while each has exactly partnerCount partners, so that relatives can share
  // one of the 32 categories. If an object and its parent have 2 partners and the grandparent has
  // 3, the parent is returned. The guard ends the climb if parent links form a loop.
  int32_t current = object;
  for (int guard = 0; guard < 10000; ++guard) {
    CObject* o = Object_FindByIndex(current);
    if (!o || o->parentIndex < 0 || !Object_Exists(o->parentIndex)) break;
    if (int32_t(Partners(o->parentIndex).size()) != partnerCount) break;
    current = o->parentIndex;
  }
  return current;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t object) {
  // An object that already owns a slot gets it back, so this whole search must finish before a
  // free slot is taken.
  for (int32_t k = 0; k < kPhysicsCategoryCount; ++k)
    if (categories[k].object == object) return k;
  for (int32_t k = 0; k < kPhysicsCategoryCount; ++k) {
    if (categories[k].object != -1) continue;
    // The slot number decides the bit: slot 5 gets 1 << 5 = 32. The mask starts empty and is
    // filled by GetCollisionCategory.
    categories[k] = PhysicsCategory{object, 1u << k, 0};
    return k;
  }
  VM_ThrowError(
      "Unable to assign a collision category for object %s.\nConsider using parenting to "
      "reduce collision overheads where possible.",
      ObjectName(object));
}

int32_t CPhysicsWorld::GetCollisionCategory(int32_t object) {
  const std::vector<int32_t> partners = Partners(object);
  // An object in no collision pair uses up no category, and -1 tells the caller so.
  if (partners.empty()) return -1;
  const int32_t c =
      AssignCollisionCategory(Physics_FindCategoryObject(object, int32_t(partners.size())));
  if (c < 0) return -1;
  for (int32_t p : partners) {
    for (int32_t k = 0; k < kPhysicsCategoryCount; ++k) {
      if (categories[k].object != p) continue;
      // Both masks are changed together, so the pair agrees from either side. If A holds slot 0
      // and B then takes slot 1, B's mask gains 1 and A's gains 2. Partners without a slot yet are
      // passed over; the link is made when their own turn comes.
      categories[c].mask |= categories[k].bit;
      categories[k].mask |= categories[c].bit;
    }
  }
  return c;
}

// Copies the current category bits and masks to fixtures made earlier, whose records may predate a
// newer partner.
void CPhysicsWorld::RefreshCollisionFilters() {
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_BodyInstance(b);
    if (!inst || !inst->physicsObject || inst->physicsObject->category < 0) continue;
    const PhysicsCategory& c = categories[inst->physicsObject->category];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      PhysicsFixtureFilter* filter = Physics_FixtureFilter(f);
      if (!filter) continue;
      // Unchanged fixtures are skipped because Refilter makes the library look at their contacts
      // and broad-phase pairs again.
      if (filter->category == c.bit && filter->mask == c.mask) continue;
      filter->category = c.bit;
      filter->mask = c.mask;
      f->Refilter();
    }
  }
}

// ---- Binding ---------------------------------------------------------------------------

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* def, CInstance* inst, float ox, float oy,
                                   bool keep) {
  if (!def || !inst) return -1;
  // The shape is finalised for this instance before it is fetched, so the test below sees the
  // finished result.
  def->FinaliseShape(inst);
  b2Shape* shape = def->Shape();
  if (!shape) {
    VM_ThrowError("No fixture shape data present for %s\n", ObjectName(inst->object_index));
  }
  const float inputs[] = {ox, oy, inst->x, inst->y, inst->image_angle, def->def->density, scale};
  // The library cannot create bodies or fixtures during a step, so a locked world is refused here.
  // The checks from here to the placement test come before any body or fixture is made, so a
  // refusal leaves none half built.
  if (!Physics_CheckFinite(inputs, 7) || !Physics_CheckUnlocked(world)) return -1;
  if (!Physics_Check(def->def->density >= 0.0f, L"def->density >= 0.0f")) return -1;
  if (!Physics_Check(Physics_Usable(def->def->friction) && Physics_Usable(def->def->restitution),
                     L"b2IsValid(value)"))
    return -1;
  if (!Physics_Check(def->linearDamping >= 0.0f && Physics_Usable(def->linearDamping),
                     L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f") ||
      !Physics_Check(def->angularDamping >= 0.0f && Physics_Usable(def->angularDamping),
                     L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"))
    return -1;
  CPhysicsObject* object = inst->physicsObject;
  if (object && (!object->body || !Physics_CheckUnlocked(object->body->GetWorld()))) return -1;

  const int32_t category = GetCollisionCategory(inst->object_index);
  const uint32_t bits = category >= 0 ? categories[category].bit : 0;
  const uint32_t mask = category >= 0 ? categories[category].mask : 0;
  // Positive density wins: such a definition makes a dynamic body even when it is marked
  // kinematic. The kinematic mark counts only at zero density.
  const b2BodyType type = def->def->density > 0.0f ? b2_dynamicBody
                          : def->kinematic         ? b2_kinematicBody
                                                   : b2_staticBody;
  // The sign is flipped as well as the unit: an image_angle of 90 becomes about -1.571 radians.
  const float a = -inst->image_angle * kBodiesPi / 180.0f;

  b2BodyDef bd;
  b2Vec2 shift;
  if (!object) {
    // Damping, awake state and angle come from the definition only when it creates the body; later
    // bindings to the same body do not apply them.
    bd.type = type;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    bd.linearDamping = def->linearDamping;
    bd.angularDamping = def->angularDamping;
    bd.awake = def->awake;
    bd.angle = a;
    // With keep, the body is moved back by the turned offset and the shape stays put; otherwise
    // the body sits on the instance and the shape is shifted. At scale 0.1, angle 0, instance
    // (100, 50) and offset (10, 0), that is body (9, 5) with no shift, or body (10, 5) with shift
    // (1, 0).
    const b2Vec2 r = keep ? Rotated(ox, oy, a) : b2Vec2(0.0f, 0.0f);
    bd.position.Set((inst->x - r.x) * scale, (inst->y - r.y) * scale);
    shift = keep ? b2Vec2(0.0f, 0.0f) : Rotated(ox * scale, oy * scale, a);
  } else {
    // An existing body cannot be placed anew for one fixture, so the offset goes into the shape
    // whatever keep says.
    shift = Rotated(ox * scale, oy * scale, a);
  }
  b2Body* body = object ? object->body : nullptr;
  // A body that has fixtures keeps its type; one whose fixtures were all removed takes the type of
  // this definition.
  const int32_t bodyType = body && body->GetFixtureList() ? int32_t(body->GetType()) : type;
  const bool fixedRotation = body && body->IsFixedRotation();
  // The shape is checked where it goes, and the body's mass as the library will find it.
  PlacedShape placed(shape, shift);
  shape = placed.shape;
  const bool placeable =
      Physics_Check(body || (Physics_Usable(bd.position.x) && Physics_Usable(bd.position.y) &&
                             Physics_Usable(bd.angle)),
                    L"bd->position.IsValid()") &&
      Physics_CheckShape(shape) &&
      Physics_CheckInertia(body, bodyType, fixedRotation,
                           PhysicsMassChange{shape, def->def->density, nullptr, 0.0f, nullptr});
  if (!placeable) return -1;

  // Works on a copy, so the definition keeps its own shape pointer and user data for the next
  // binding.
  b2FixtureDef fd = *def->def;
  fd.shape = shape;
  fd.userData.pointer =
      reinterpret_cast<uintptr_t>(new PhysicsFixtureFilter{bits, mask, def->groupIndex});
  // The library's own filter stays at its default; the category, mask and group travel in the
  // record above.
  fd.filter = b2Filter();
  const bool made = !object;
  if (made) {
    body = world->CreateBody(&bd);
    object = new CPhysicsObject(body, category, keep ? ox : 0.0f, keep ? oy : 0.0f);
    inst->physicsObject = object;
  } else if (!body->GetFixtureList()) {
    // The type is set before the fixture is added, because the library works out mass according to
    // the body's type.
    body->SetType(type);
  }
  // The library clones the shape here, so moving a chain back when placed is destroyed does not
  // move the fixture.
  b2Fixture* fixture = body->CreateFixture(&fd);
  const int32_t index = object->AddFixture(fixture);
  // Runs after inst->physicsObject is set, since the walk reads the category through it. The new
  // body's category may have added bits to older masks.
  if (made) RefreshCollisionFilters();
  return index;
}

bool CPhysicsWorld::TestOverlap(CInstance* inst, CInstance* other, float x, float y, float angle) {
  if (!inst || !other || !inst->physicsObject || !other->physicsObject) return false;
  const b2Body* a = inst->physicsObject->body;
  const b2Body* b = other->physicsObject->body;
  if (!a || !b || !Physics_CheckFinite(x, y) || !Physics_CheckFinite(angle)) return false;
  // The first body is tested as if it stood at this position and angle, in world units and
  // radians, without being moved. The other is taken where it is.
  const b2Transform xf(b2Vec2(x, y), b2Rot(angle));
  for (const b2Fixture* f = a->GetFixtureList(); f; f = f->GetNext())
    for (const b2Fixture* g = b->GetFixtureList(); g; g = g->GetNext())
      if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, xf, b->GetTransform())) return true;
  return false;
}

// ---- The physics object ----------------------------------------------------------------

CPhysicsObject::CPhysicsObject(b2Body* b, int32_t c, float ox, float oy)
    : body(b),
      offsetX(ox),
      offsetY(oy),
      previousX(b ? b->GetPosition().x : 0.0f),
      previousY(b ? b->GetPosition().y : 0.0f),
      category(c) {}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  // Indices are handed out in rising order and not reused by this method. A number is spent even
  // when the fixture is null or on another body; looking it up then gives null.
  const int32_t index = nextFixtureIndex++;
  if (fixture && fixture->GetBody() == body)
    fixtures_[index & (kBuckets - 1)].push_back({index, fixture});
  return index;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t index) const {
  // A body gone with its world took its fixtures along.
  if (!body) return nullptr;
  // The mask picks a bucket and needs kBuckets to be a power of two: with 16 buckets, index 18
  // would fall in bucket 2. A negative index also gets a valid bucket and simply matches nothing.
  for (const auto& e : fixtures_[index & (kBuckets - 1)])
    if (e.first == index) return e.second;
  return nullptr;
}

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  const float v[] = {x, y, fx, fy};
  // The point is in world coordinates, and the last argument wakes a sleeping body, which would
  // otherwise ignore the force.
  if (body && Physics_CheckFinite(v, 4)) body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  const float v[] = {x, y, ix, iy};
  if (body && Physics_CheckFinite(v, 4))
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  const float v[] = {x, y, fx, fy};
  if (!body || !Physics_CheckFinite(v, 4)) return;
  // The force is only turned, while the point is turned and moved. For a body at (5, 5) turned by
  // 90 degrees, force (1, 0) becomes (0, 1) and point (1, 0) becomes (5, 6).
  body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(x, y)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  const float v[] = {x, y, ix, iy};
  if (!body || !Physics_CheckFinite(v, 4)) return;
  body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(x, y)),
                           true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body && Physics_CheckFinite(impulse)) body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body && Physics_CheckFinite(torque)) body->ApplyTorque(torque, true);
}

float CPhysicsObject::GetDensity(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  // An unknown index reads as 0, the same as a fixture whose density is 0.
  return f ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFriction(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (!f || !Physics_Check(Physics_Usable(value) && value >= 0.0f,
                           L"b2IsValid(density) && density >= 0.0f"))
    return;
  if (!Physics_CheckUnlocked(body->GetWorld())) return;
  if (!Physics_CheckInertia(body, body->GetType(), body->IsFixedRotation(),
                            PhysicsMassChange{nullptr, 0.0f, f, value, nullptr}))
    return;
  f->SetDensity(value);
  // The library's SetDensity leaves the body's mass alone, so it has to be recomputed. This also
  // replaces values set earlier through SetMassData.
  body->ResetMassData();
}

void CPhysicsObject::SetFriction(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  // Contacts that already exist keep the friction they were created with.
  if (f && Physics_CheckFinite(value)) f->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (f && Physics_CheckFinite(value)) f->SetRestitution(value);
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
  b2Fixture* f = FindFixture(index);
  if (!f || !Physics_CheckUnlocked(body->GetWorld())) return false;
  // The library recomputes the mass of what is left.
  if (!Physics_CheckInertia(body, body->GetType(), body->IsFixedRotation(),
                            PhysicsMassChange{nullptr, 0.0f, nullptr, 0.0f, f}))
    return false;
  // The world drops its references and the record is freed while f is still valid; DestroyFixture
  // comes after both.
  if (CPhysicsWorld* w = OwnerOf(body)) w->ForgetFixture(f);
  Physics_ReleaseFixtureFilter(f);
  body->DestroyFixture(f);
  auto& bucket = fixtures_[index & (kBuckets - 1)];
  for (size_t k = 0; k < bucket.size(); ++k) {
    // The entry must go too, or FindFixture would return a destroyed fixture. The body stays even
    // when this was its last fixture.
    if (bucket[k].first != index) continue;
    bucket.erase(bucket.begin() + std::ptrdiff_t(k));
    break;
  }
  return true;
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!body || !Physics_CheckFinite(vx, vy)) return;
  // The library ignores velocity on static bodies, so a non-zero one first turns the body
  // kinematic. A zero velocity leaves it static.
  const bool moving = vx * vx + vy * vy > 0.0f;
  if (moving && body->GetType() == b2_staticBody) {
    if (!Physics_CheckUnlocked(body->GetWorld())) return;
    body->SetType(b2_kinematicBody);
  }
  if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
  body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (!body || !Physics_CheckFinite(degreesPerSecond)) return;
  const float w = degreesPerSecond * kBodiesPi / 180.0f;
  // Unlike a linear velocity, a spin does not change a static body's type.
  if (body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
  body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (!body || !Physics_CheckFinite(x, y) || !Physics_CheckUnlocked(body->GetWorld())) return;
  // Moves the body at once and keeps its angle; the coordinates are world units.
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  if (!body || !Physics_CheckFinite(degrees) || !Physics_CheckUnlocked(body->GetWorld())) return;
  // Degrees become radians without the sign change BindFixture makes: 90 gives about 1.571.
  body->SetTransform(body->GetPosition(), degrees * kBodiesPi / 180.0f);
  body->SetAwake(true);
}

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia) {
  const float v[] = {mass, centreX, centreY, inertia};
  if (!body || !Physics_CheckFinite(v, 4) || !Physics_CheckUnlocked(body->GetWorld())) return;
  if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    // The library keeps the inertia about the centre, which must stay positive.
    const float m = mass > 0.0f ? mass : 1.0f;
    // The given inertia is about the body's origin. Mass 2 with centre (1, 0) and inertia 3 leaves
    // 3 - 2 = 1 and passes; inertia 1.5 leaves -0.5 and is refused. A mass of 0 or less counts as
    // 1, as in the library.
    const float aboutCentre = inertia - m * (centreX * centreX + centreY * centreY);
    if (!Physics_Check(aboutCentre > 0.0f, L"m_I > 0.0f")) return;
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  body->SetMassData(&data);
}

void CPhysicsObject::Destroy() {
  if (body) {
    CPhysicsWorld* w = OwnerOf(body);
    if (w && Physics_CheckUnlocked(w->world)) {
      // Deleting a joint may delete gear joints on it too, so take the ids first.
      std::vector<int32_t> ids;
      for (b2JointEdge* e = body->GetJointList(); e; e = e->next)
        if (CPhysicsJoint* j = PhysicsJoint_FindByB2Joint(e->joint)) ids.push_back(j->id);
      // Joints go before the body, because the library destroys a body's remaining joints with it
      // and the joint records would then point at freed memory.
      for (int32_t id : ids) PhysicsJoint_Delete(w, id);
      w->DestroyBody(this);
    }
    body = nullptr;
  }
  for (auto& bucket : fixtures_) bucket.clear();
}

void Physics_ReleaseInstanceBody(CInstance* inst) {
  if (!inst || !inst->physicsObject) return;
  CPhysicsObject* object = inst->physicsObject;
  // The instance lets go of the object before it is torn down, so nothing reached through the
  // instance sees it half destroyed, and a second call returns early.
  inst->physicsObject = nullptr;
  object->Destroy();
  delete object;
}

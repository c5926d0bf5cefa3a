// The joint table (ids from 1, never reused), the nine joint creations, motors, and the
// values scripts read and write in pixels, degrees and the script's spring terms.
#include "physics/physics_joints.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <vector>

#include "physics/physics_checks.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

namespace {

// Must stay a power of two, because JointBucketOf masks an id with this minus one. With 512, ids 1
// and 513 both land in bucket 1.
constexpr int32_t kJointBuckets = 512;
constexpr float kJointsPi = 3.1415927f;

// Records hang in buckets by the low bits of their id. lastId only grows, while count follows each
// entry in PhysicsJoint_Create and each erase in Remove, so the number of live joints needs no
// walk over the buckets.
struct JointTable {
  std::vector<CPhysicsJoint*> buckets[kJointBuckets];
  int32_t lastId = 0;
  int32_t count = 0;
};

// Kept to the very end: rooms, and their worlds with the joints they delete, may go
// after every other static.
JointTable& JointsTable() {
  static JointTable* table = new JointTable;
  return *table;
}

// The mask gives a valid index for every int32_t, negative ones too: the -1 of a failed creation
// maps to bucket 511, where nothing matches since ids begin at 1.
std::vector<CPhysicsJoint*>& JointBucketOf(int32_t id) {
  return JointsTable().buckets[id & (kJointBuckets - 1)];
}

// Takes the record out of its bucket without freeing it; the caller deletes it afterwards. The id
// is read here, so this has to run while the record is still alive. A record that is not in the
// table leaves the count alone.
void Remove(CPhysicsJoint* joint) {
  std::vector<CPhysicsJoint*>& bucket = JointBucketOf(joint->id);
  for (size_t k = 0; k < bucket.size(); ++k) {
    if (bucket[k] != joint) continue;
    bucket.erase(bucket.begin() + std::ptrdiff_t(k));
    --JointsTable().count;
    return;
  }
}

// The library does not wake bodies when a joint is made, and sleeping bodies are not simulated, so
// a new joint between two resting bodies would otherwise have no effect until something else woke
// them. Both bodies must exist, which CanJoin has checked by then.
void Wake(CPhysicsObject* a, CPhysicsObject* b) {
  a->body->SetAwake(true);
  b->body->SetAwake(true);
}

// Used for motor changes on an existing joint. It wakes both bodies even if the value written
// equals the old one.
void WakeBodies(b2Joint* j) {
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

// The checks every creation shares: two live bodies of this world, not the same one, an
// unlocked world and finite values, also once pixels are turned into metres.
bool CanJoin(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, const float* values,
             int32_t count) {
  // A missing world, object or body is refused quietly; the tests after this one go through the
  // checks. The body pointers are used right below, so this must stay first.
  if (!w || !a || !b || !a->body || !b->body) return false;
  if (!Physics_CheckUnlocked(w->world)) return false;
  if (!Physics_Check(a->body->GetWorld() == w->world && b->body->GetWorld() == w->world,
                     L"bodyA->GetWorld() == bodyB->GetWorld()"))
    return false;
  if (!Physics_Check(a->body != b->body, L"def->bodyA != def->bodyB")) return false;
  bool scaled = true;
  // Every value is multiplied by the scale, including forces, ratios and axes that are later
  // passed on unscaled. A finite value can still overflow here: 1e38 at a scale of 10 passes the
  // limit of a float, about 3.4e38.
  for (int32_t i = 0; i < count; ++i) scaled = scaled && Physics_Usable(values[i] * w->scale);
  // The plain finite check comes first, so a value that was not finite to begin with raises that
  // check and not the one on the scaled values.
  return Physics_CheckFinite(values, count) && Physics_Check(scaled, L"b2IsValid(value)");
}

// Ids begin at 1, so -1 can never be mistaken for a joint.
int32_t Made(CPhysicsJoint* joint) {
  return joint ? joint->id : -1;
}

// The stiffness and damping of a distance or wheel joint's (linear) or a weld joint's
// (angular) spring from the script's frequency and damping ratio. False, with the check
// raised, when they are too large for the library's sums.
bool SpringFits(int32_t kind, const b2Body* a, const b2Body* b, float frequency, float ratio,
                float* stiffness, float* damping) {
  // A weld's spring resists turning and is worked out from the bodies' inertia; the others resist
  // distance and use their mass. For two bodies of mass 2 the effective mass is 1, so frequency 1
  // and ratio 0.5 give a stiffness of about 39.5 and a damping of about 6.28. Frequency 0 gives 0
  // for both.
  if (kind == kPhysicsJointWeld) {
    b2AngularStiffness(*stiffness, *damping, frequency, ratio, a, b);
  } else {
    b2LinearStiffness(*stiffness, *damping, frequency, ratio, a, b);
  }
  // Stiffness grows with the square of the frequency, so finite input is not enough: a frequency
  // of 1e20 squares to 1e40, beyond a float.
  return Physics_Check(Physics_Usable(*stiffness) && Physics_Usable(*damping),
                       L"b2IsValid(stiffness) && b2IsValid(damping)");
}

// Sets the spring from the record's frequency and damping ratio, checked before.
void ApplySpring(CPhysicsJoint* j) {
  b2Joint* joint = j->joint;
  float stiffness = 0.0f, damping = 0.0f;
  // The spring is computed anew from the bodies as they are now, so the record's frequency and
  // damping ratio must be written before this call. If the result does not fit, the library joint
  // keeps the spring it had.
  if (!SpringFits(j->kind, joint->GetBodyA(), joint->GetBodyB(), j->frequency, j->dampingRatio,
                  &stiffness, &damping))
    return;
  // The casts are unchecked and rely on the record's kind alone. A rope matches no branch,
  // although its library joint is a distance joint.
  if (j->kind == kPhysicsJointWeld) {
    static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
  } else if (j->kind == kPhysicsJointDistance) {
    static_cast<b2DistanceJoint*>(joint)->SetStiffness(stiffness);
    static_cast<b2DistanceJoint*>(joint)->SetDamping(damping);
  } else if (j->kind == kPhysicsJointWheel) {
    static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
    static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
  }
}

// Whether the spring of a joint with a new frequency or damping ratio fits.
bool SpringFitsWith(const CPhysicsJoint* j, float frequency, float ratio) {
  // The two results are thrown away; only the verdict counts. PhysicsJoint_SetValue asks here
  // before it touches the record, so a refused value leaves the record and the library joint in
  // agreement.
  float stiffness = 0.0f, damping = 0.0f;
  return SpringFits(j->kind, j->joint->GetBodyA(), j->joint->GetBodyB(), frequency, ratio,
                    &stiffness, &damping);
}

// A distance joint holds one length: its minimum, maximum and rest length move together.
void SetFixedLength(b2DistanceJoint* d, float length) {
  // The library keeps the minimum at or below the maximum by clamping, so the limit that makes
  // room has to move first. Going from 2 to 5, setting the minimum first would leave it at 2;
  // going from 5 to 2, setting the maximum first would leave it at 5.
  if (length > d->GetMaxLength()) {
    d->SetMaxLength(length);
    d->SetMinLength(length);
  } else {
    d->SetMinLength(length);
    d->SetMaxLength(length);
  }
  d->SetLength(length);
}

// The kind is tested before the cast, since only a gear's library joint has the two coupled joints
// to compare with.
bool IsGearOn(const CPhysicsJoint* gear, const b2Joint* joint) {
  if (gear->kind != kPhysicsJointGear) return false;
  auto* g = static_cast<b2GearJoint*>(gear->joint);
  return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

}  // namespace

// The kind has to match the concrete type behind def, because later casts of the library joint
// trust it; a rope is the one kind that comes with a distance joint's definition. Every refusal
// happens before an id is taken, so a failed call leaves the table as it was.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind) {
  if (!world || !def || !Physics_CheckUnlocked(world->world)) return nullptr;
  JointTable& t = JointsTable();
  // The id is raised before use, so the first joint gets 1. The library joint is filled in on the
  // next line.
  auto* record = new CPhysicsJoint{world, nullptr, ++t.lastId, kind};
  record->joint = world->world->CreateJoint(def);
  // This back pointer is how PhysicsJoint_FindByB2Joint gets from a library joint to its record.
  // It is set after creation and replaces whatever user data the definition carried.
  record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
  JointBucketOf(record->id).push_back(record);
  ++t.count;
  return record;
}

// Walks a single bucket and compares full ids, as ids 512 apart share one. Null for 0, negative
// ids and ids already deleted. The pointer is good only until the joint is deleted, so keep the id
// and not the pointer.
CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  for (CPhysicsJoint* j : JointBucketOf(id))
    if (j->id == id) return j;
  return nullptr;
}

// Reads the record straight from the joint's user data without searching the table. The const_cast
// is needed because the library's accessor is not const; nothing is written through it.
CPhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint) {
  if (!joint) return nullptr;
  // Every library joint of ours carries its record.
  return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// The world is taken from the record and the first parameter is not read. False means that the id
// is unknown or that the world is locked, and in both cases nothing has changed.
bool PhysicsJoint_Delete(CPhysicsWorld*, int32_t id) {
  CPhysicsJoint* record = PhysicsJoint_Find(id);
  if (!record) return false;
  CPhysicsWorld* w = record->world;
  if (!Physics_CheckUnlocked(w->world)) return false;
  // A gear joint reads the two joints it couples at every step: it goes first.
  if (record->kind == kPhysicsJointRevolute || record->kind == kPhysicsJointPrismatic) {
    // Ids are gathered first and deleted afterwards, because deleting inside the loop would free
    // the very joint whose GetNext comes next. Other kinds skip the search, as CreateGearJoint
    // accepts only revolute and prismatic joints. The recursion goes one level deep, since a gear
    // is neither of these.
    std::vector<int32_t> gears;
    for (b2Joint* j = w->world->GetJointList(); j; j = j->GetNext()) {
      CPhysicsJoint* other = PhysicsJoint_FindByB2Joint(j);
      if (other && IsGearOn(other, record->joint)) gears.push_back(other->id);
    }
    for (int32_t gear : gears) PhysicsJoint_Delete(w, gear);
  }
  // The order matters from here on: Remove needs the record's id, the user data must be cleared
  // while the library joint still exists, and DestroyJoint reads the joint pointer out of the
  // record, which is therefore freed last.
  Remove(record);
  record->joint->GetUserData().pointer = 0;
  w->world->DestroyJoint(record->joint);
  delete record;
  return true;
}

// Frees only the record and never destroys the library joint. The joint's user data is still read,
// so the call must come before the library releases the joint's memory. A joint without a record
// is ignored.
void PhysicsJoint_Forget(const b2Joint* joint) {
  CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(joint);
  if (!record) return;
  Remove(record);
  delete record;
}

void PhysicsJoint_DeleteWorld(CPhysicsWorld* world) {
  // Works from ids because one deletion can take others with it: if a hinge goes and its gear with
  // it, the gear's id later in the list is simply not found. A collected record pointer would
  // dangle there. The world must not be null, and a locked one refuses each deletion.
  std::vector<int32_t> ids;
  for (b2Joint* j = world->world->GetJointList(); j; j = j->GetNext())
    if (CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(j)) ids.push_back(record->id);
  for (int32_t id : ids) PhysicsJoint_Delete(world, id);
}

int32_t PhysicsJoint_Count() {
  return JointsTable().count;
}

// ---- Creations -----------------------------------------------------------------------

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                           float x2, float y2, bool collide) {
  const float v[] = {x1, y1, x2, y2};
  // The count must match the length of the array, as the pointer does not carry it; the same holds
  // for the other creations.
  if (!CanJoin(this, a, b, v, 4)) return -1;
  // Waking comes after every check, so a refused creation leaves sleeping bodies asleep.
  Wake(a, b);
  b2DistanceJointDef def;
  // Initialize takes world points in metres, turns them into local anchors and measures the length
  // between them. At a scale of 0.1, anchors at x 100 and 300 on one height become 10 and 30, so
  // the joint holds 20 metres.
  def.Initialize(a->body, b->body, b2Vec2(x1 * scale, y1 * scale), b2Vec2(x2 * scale, y2 * scale));
  // Must follow Initialize, which sets def.length. Equal limits make the joint hold that distance
  // both ways, whereas a rope leaves the minimum free.
  def.minLength = def.maxLength = def.length;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointDistance));
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                           float maxForce, float maxTorque, bool collide) {
  const float v[] = {x, y, maxForce, maxTorque};
  if (!CanJoin(this, a, b, v, 4)) return -1;
  // Zero is allowed and means no friction of that sort. Force and torque are not lengths and go to
  // the library unscaled.
  if (!Physics_Check(maxForce >= 0.0f, L"b2IsValid(force) && force >= 0.0f")) return -1;
  if (!Physics_Check(maxTorque >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f")) return -1;
  Wake(a, b);
  b2FrictionJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointFriction));
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1,
                                       int32_t joint2, float ratio) {
  CPhysicsJoint* j1 = PhysicsJoint_Find(joint1);
  CPhysicsJoint* j2 = PhysicsJoint_Find(joint2);
  // Answers false for null too, so an unknown joint id and a joint of the wrong kind are both
  // refused below, without raising a check.
  auto turns = [](const CPhysicsJoint* j) {
    return j && (j->kind == kPhysicsJointRevolute || j->kind == kPhysicsJointPrismatic);
  };
  if (!turns(j1) || !turns(j2)) return -1;
  if (!CanJoin(this, a, b, &ratio, 1)) return -1;
  // The gear turns the second bodies of the two joints, which the library wants dynamic.
  if (!Physics_Check(j1->world == this && j2->world == this,
                     L"bodyA->GetWorld() == bodyB->GetWorld()") ||
      !Physics_Check(j1->joint->GetBodyB()->GetType() == b2_dynamicBody,
                     L"m_bodyA->m_type == b2_dynamicBody") ||
      !Physics_Check(j2->joint->GetBodyB()->GetType() == b2_dynamicBody,
                     L"m_bodyB->m_type == b2_dynamicBody"))
    return -1;
  Wake(a, b);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // The gear joint holds on to these two library joints. IsGearOn compares against them later,
  // when either one is about to be deleted.
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointGear));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                            float axisX, float axisY, float lower, float upper,
                                            bool enableLimit, float maxMotorForce, float motorSpeed,
                                            bool enableMotor, bool collide) {
  const float v[] = {x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed};
  if (!CanJoin(this, a, b, v, 8)) return -1;
  // Compared in metres, as the library receives them: -50 and 100 at a scale of 0.1 become -5 and
  // 10. Equal limits pass. The order is checked even when the limit is switched off, because the
  // limits are stored either way.
  if (!Physics_Check(lower * scale <= upper * scale, L"lower <= upper")) return -1;
  Wake(a, b);
  b2PrismaticJointDef def;
  // The axis is a direction in world space, so it is not scaled.
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower * scale;
  def.upperTranslation = upper * scale;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointPrismatic));
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1,
                                         float gx2, float gy2, float lx1, float ly1, float lx2,
                                         float ly2, float ratio, bool collide) {
  const float v[] = {gx1, gy1, gx2, gy2, lx1, ly1, lx2, ly2, ratio};
  if (!CanJoin(this, a, b, v, 9)) return -1;
  // Turns away zero and negative ratios as well as tiny ones. The pulley keeps lengthA + ratio *
  // lengthB constant, so without a positive ratio the two sides would not pull against each other.
  if (!Physics_Check(ratio > b2_epsilon, L"ratio > b2_epsilon")) return -1;
  const b2Vec2 groundA(gx1 * scale, gy1 * scale), groundB(gx2 * scale, gy2 * scale);
  // The anchors come in each body's own frame, but Initialize expects world points, so they go
  // through the body's present position and angle first. The ground points are already world
  // points and only need the scale.
  const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(lx1, ly1));
  const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(lx2, ly2));
  Wake(a, b);
  b2PulleyJointDef def;
  def.Initialize(a->body, b->body, groundA, groundB, anchorA, anchorB, ratio);
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointPulley));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                           float lower, float upper, bool enableLimit,
                                           float maxMotorTorque, float motorSpeed, bool enableMotor,
                                           bool collide) {
  const float v[] = {x, y, lower, upper, maxMotorTorque, motorSpeed};
  if (!CanJoin(this, a, b, v, 6)) return -1;
  if (!Physics_Check(lower <= upper, L"lower <= upper")) return -1;
  Wake(a, b);
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  // The library reads limits in radians and nothing is converted here, so the caller must pass
  // radians. Fields 19 and 20 of PhysicsJoint_SetValue take degrees instead.
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointRevolute));
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1,
                                       float x2, float y2, float maxLength, bool collide) {
  const float v[] = {x1, y1, x2, y2, maxLength};
  if (!CanJoin(this, a, b, v, 5)) return -1;
  Wake(a, b);
  // A rope: a distance joint that only keeps the bodies from parting further.
  b2DistanceJointDef def;
  // The anchors are made local by hand, as the length comes from maxLength and not from the
  // bodies' present distance.
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x1 * scale, y1 * scale));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x2 * scale, y2 * scale));
  // At a scale of 0.1 a maxLength of 200 becomes 20 metres. With the minimum at 0 and no
  // stiffness, the bodies move freely until they are that far apart.
  def.maxLength = maxLength * scale;
  def.minLength = 0.0f;
  def.length = def.maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return Made(PhysicsJoint_Create(this, &def, kPhysicsJointRope));
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                       float referenceDegrees, float frequency, float dampingRatio,
                                       bool collide) {
  const float v[] = {x, y, referenceDegrees, frequency, dampingRatio};
  if (!CanJoin(this, a, b, v, 5)) return -1;
  float stiffness = 0.0f, damping = 0.0f;
  // Tested before the joint exists, so a spring that does not fit costs no id and leaves no
  // half-made joint behind.
  if (!SpringFits(kPhysicsJointWeld, a->body, b->body, frequency, dampingRatio, &stiffness,
                  &damping))
    return -1;
  Wake(a, b);
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale));
  // Has to come after Initialize, which sets the reference angle from the bodies' present angles.
  // The sign is turned and degrees become radians: 90 gives about -1.571.
  def.referenceAngle = -referenceDegrees * kJointsPi / 180.0f;
  def.collideConnected = collide;
  CPhysicsJoint* j = PhysicsJoint_Create(this, &def, kPhysicsJointWeld);
  if (!j) return -1;
  // The joint is created without a spring, and ApplySpring reads these two fields, so both must be
  // set before it runs.
  j->frequency = frequency;
  j->dampingRatio = dampingRatio;
  ApplySpring(j);
  return j->id;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                        float axisX, float axisY, bool enableMotor,
                                        float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio, bool collide) {
  const float v[] = {x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio};
  if (!CanJoin(this, a, b, v, 8)) return -1;
  float stiffness = 0.0f, damping = 0.0f;
  // The kind passed here selects the spring based on mass. It must be the kind given to
  // PhysicsJoint_Create below, or ApplySpring would compute a different spring from the one
  // tested.
  if (!SpringFits(kPhysicsJointWheel, a->body, b->body, frequency, dampingRatio, &stiffness,
                  &damping))
    return -1;
  Wake(a, b);
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * scale, y * scale), b2Vec2(axisX, axisY));
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* j = PhysicsJoint_Create(this, &def, kPhysicsJointWheel);
  if (!j) return -1;
  j->frequency = frequency;
  j->dampingRatio = dampingRatio;
  // Sets the wheel's spring from the record just filled. The definition leaves it at zero until
  // then.
  ApplySpring(j);
  return j->id;
}

// ---- Motors and values ------------------------------------------------------------------

void PhysicsJoint_EnableMotor(CPhysicsJoint* j, bool on) {
  if (!j) return;
  // Kinds without a motor fall to the default and are left alone, without waking their bodies.
  switch (j->kind) {
    case kPhysicsJointRevolute:
      WakeBodies(j->joint);
      static_cast<b2RevoluteJoint*>(j->joint)->EnableMotor(on);
      break;
    case kPhysicsJointPrismatic:
      WakeBodies(j->joint);
      static_cast<b2PrismaticJoint*>(j->joint)->EnableMotor(on);
      break;
    case kPhysicsJointWheel:
      WakeBodies(j->joint);
      static_cast<b2WheelJoint*>(j->joint)->EnableMotor(on);
      break;
    default:
      break;
  }
}

// The field number selects the value and the joint's kind decides whether it exists. A field the
// kind lacks, an unknown field and a null joint all read as 0, so 0 does not prove that a joint
// has the value.
double PhysicsJoint_GetValue(CPhysicsJoint* j, int32_t field) {
  if (!j) return 0.0;
  b2Joint* joint = j->joint;
  const float s = j->world->scale;
  // A speed of 0 would divide by zero; using 0 instead makes reaction forces and motor torques
  // read as 0.
  const float inv = j->world->updateSpeed != 0 ? 1.0f / float(j->world->updateSpeed) : 0.0f;
  const int32_t kind = j->kind;
  // These casts check nothing, so each may be called only once the kind has been tested.
  auto revolute = [joint] { return static_cast<b2RevoluteJoint*>(joint); };
  auto prismatic = [joint] { return static_cast<b2PrismaticJoint*>(joint); };
  auto wheel = [joint] { return static_cast<b2WheelJoint*>(joint); };
  auto distance = [joint] { return static_cast<b2DistanceJoint*>(joint); };
  auto pulley = [joint] { return static_cast<b2PulleyJoint*>(joint); };
  auto friction = [joint] { return static_cast<b2FrictionJoint*>(joint); };
  auto weld = [joint] { return static_cast<b2WeldJoint*>(joint); };
  const bool spring =
      kind == kPhysicsJointDistance || kind == kPhysicsJointWheel || kind == kPhysicsJointWeld;
  switch (field) {
    case 0:
      // Metres back to pixels: an anchor at 12.5 metres reads as 125 at a scale of 0.1.
      return joint->GetAnchorA().x / s;
    case 1:
      return joint->GetAnchorA().y / s;
    case 2:
      return joint->GetAnchorB().x / s;
    case 3:
      return joint->GetAnchorB().y / s;
    case 4:
      return joint->GetReactionForce(inv).x;
    case 5:
      return joint->GetReactionForce(inv).y;
    case 6:
      return joint->GetReactionTorque(inv);
    case 7:
      if (kind == kPhysicsJointRevolute) return revolute()->GetMotorSpeed();
      if (kind == kPhysicsJointPrismatic) return prismatic()->GetMotorSpeed();
      if (kind == kPhysicsJointWheel) return wheel()->GetMotorSpeed();
      return 0.0;
    case 8:
      if (kind == kPhysicsJointRevolute) return revolute()->GetJointAngle();
      if (kind == kPhysicsJointWeld) return weld()->GetReferenceAngle();
      return 0.0;
    case 9:
      if (kind == kPhysicsJointRevolute) return revolute()->GetMotorTorque(inv);
      if (kind == kPhysicsJointWheel) return wheel()->GetMotorTorque(inv);
      return 0.0;
    case 10:
      if (kind == kPhysicsJointRevolute) return revolute()->GetMaxMotorTorque();
      if (kind == kPhysicsJointWheel) return wheel()->GetMaxMotorTorque();
      return 0.0;
    case 11:
      if (kind == kPhysicsJointPrismatic) return prismatic()->GetJointTranslation() / s;
      if (kind == kPhysicsJointWheel) return wheel()->GetJointTranslation() / s;
      return 0.0;
    case 12:
      if (kind == kPhysicsJointPrismatic) return prismatic()->GetJointSpeed();
      // A wheel's joint speed is how fast the wheel turns.
      if (kind == kPhysicsJointWheel) return wheel()->GetJointAngularSpeed();
      return 0.0;
    case 13:
      return kind == kPhysicsJointPrismatic ? prismatic()->GetMotorForce(inv) : 0.0;
    case 14:
      return kind == kPhysicsJointPrismatic ? prismatic()->GetMaxMotorForce() : 0.0;
    case 15:
      // One field serves two kinds: a distance joint's length and the first side of a pulley. Only
      // the distance joint's can be written.
      if (kind == kPhysicsJointDistance) return distance()->GetLength() / s;
      if (kind == kPhysicsJointPulley) return pulley()->GetLengthA() / s;
      return 0.0;
    case 16:
      return kind == kPhysicsJointPulley ? pulley()->GetLengthB() / s : 0.0;
    case 17:
      return spring ? j->dampingRatio : 0.0;
    case 18:
      return spring ? j->frequency : 0.0;
    case 19:
      // Radians to degrees, the reverse of what PhysicsJoint_SetValue does for the same field.
      return kind == kPhysicsJointRevolute ? revolute()->GetLowerLimit() * 180.0f / kJointsPi : 0.0;
    case 20:
      return kind == kPhysicsJointRevolute ? revolute()->GetUpperLimit() * 180.0f / kJointsPi : 0.0;
    case 21:
      return kind == kPhysicsJointRevolute && revolute()->IsLimitEnabled() ? 1.0 : 0.0;
    case 22:
      return kind == kPhysicsJointRope ? distance()->GetMaxLength() / s : 0.0;
    case 23:
      return kind == kPhysicsJointFriction ? friction()->GetMaxTorque() : 0.0;
    case 24:
      return kind == kPhysicsJointFriction ? friction()->GetMaxForce() : 0.0;
    default:
      return 0.0;
  }
}

// Uses the field numbers of PhysicsJoint_GetValue. Fields without a case here, such as anchors and
// reaction forces, can only be read; writing one does nothing, as does a field the joint's kind
// lacks.
void PhysicsJoint_SetValue(CPhysicsJoint* j, int32_t field, float value) {
  // Lengths are turned into metres: the metres must be finite too.
  if (!j || !Physics_CheckFinite(value) || !Physics_CheckFinite(value * j->world->scale)) return;
  b2Joint* joint = j->joint;
  const float s = j->world->scale;
  const int32_t kind = j->kind;
  auto revolute = [joint] { return static_cast<b2RevoluteJoint*>(joint); };
  auto prismatic = [joint] { return static_cast<b2PrismaticJoint*>(joint); };
  auto wheel = [joint] { return static_cast<b2WheelJoint*>(joint); };
  auto distance = [joint] { return static_cast<b2DistanceJoint*>(joint); };
  auto friction = [joint] { return static_cast<b2FrictionJoint*>(joint); };
  const bool spring =
      kind == kPhysicsJointDistance || kind == kPhysicsJointWheel || kind == kPhysicsJointWeld;
  switch (field) {
    case 7:
      if (kind == kPhysicsJointRevolute) {
        // A sleeping body would not feel the new motor speed, so both are woken first.
        WakeBodies(joint);
        revolute()->SetMotorSpeed(value);
      } else if (kind == kPhysicsJointPrismatic) {
        WakeBodies(joint);
        prismatic()->SetMotorSpeed(value);
      } else if (kind == kPhysicsJointWheel) {
        WakeBodies(joint);
        wheel()->SetMotorSpeed(value);
      }
      break;
    case 10:
      if (kind == kPhysicsJointRevolute) revolute()->SetMaxMotorTorque(value);
      if (kind == kPhysicsJointWheel) wheel()->SetMaxMotorTorque(value);
      break;
    case 14:
      if (kind == kPhysicsJointPrismatic) prismatic()->SetMaxMotorForce(value);
      break;
    case 15:
      if (kind == kPhysicsJointDistance) SetFixedLength(distance(), value * s);
      break;
    case 17:
      if (spring) {
        // The new ratio is tried with the current frequency before it is stored. On refusal the
        // record keeps the old ratio, which is what scripts go on reading.
        if (!SpringFitsWith(j, j->frequency, value)) break;
        j->dampingRatio = value;
        ApplySpring(j);
      }
      break;
    case 18:
      if (spring) {
        if (!SpringFitsWith(j, value, j->dampingRatio)) break;
        j->frequency = value;
        ApplySpring(j);
      }
      break;
    case 19:
    case 20:
      if (kind == kPhysicsJointRevolute) {
        // The library sets both limits at once, so the side not being written is read back. With
        // limits of 0 and 10 degrees, moving to 20 and 30 must write the upper one first: a lower
        // limit of 20 against the old 10 is refused.
        const float lower = field == 19 ? value * kJointsPi / 180.0f : revolute()->GetLowerLimit();
        const float upper = field == 20 ? value * kJointsPi / 180.0f : revolute()->GetUpperLimit();
        if (Physics_Check(lower <= upper, L"lower <= upper")) revolute()->SetLimits(lower, upper);
      }
      break;
    case 21:
      // Scripts pass a number for the flag: anything above 0.5 turns the limit on.
      if (kind == kPhysicsJointRevolute) revolute()->EnableLimit(value > 0.5f);
      break;
    case 22:
      if (kind == kPhysicsJointRope) distance()->SetMaxLength(value * s);
      break;
    case 23:
      // The kind is tested first, so a negative value written to a joint of another kind raises no
      // check.
      if (kind == kPhysicsJointFriction &&
          Physics_Check(value >= 0.0f, L"b2IsValid(torque) && torque >= 0.0f"))
        friction()->SetMaxTorque(value);
      break;
    case 24:
      if (kind == kPhysicsJointFriction &&
          Physics_Check(value >= 0.0f, L"b2IsValid(force) && force >= 0.0f"))
        friction()->SetMaxForce(value);
      break;
    default:
      break;
  }
}

// Joints between the bodies of two instances, kept by id in a process-wide table, with
// their values read and written in the script's units.
#pragma once
#include <cstdint>

class b2Joint;
class CPhysicsWorld;

// The kinds as scripts and the values table know them.
enum PhysicsJointKind : int32_t {
  kPhysicsJointRevolute = 1,
  kPhysicsJointPrismatic = 2,
  kPhysicsJointDistance = 3,
  kPhysicsJointPulley = 4,
  kPhysicsJointGear = 6,
  kPhysicsJointWheel = 7,
  kPhysicsJointWeld = 8,
  kPhysicsJointFriction = 9,
  kPhysicsJointRope = 10,
};

struct CPhysicsJoint {
  CPhysicsWorld* world;
  b2Joint* joint;
  int32_t id;
  // A rope is a distance joint with a free minimum, so the kind is kept here.
  int32_t kind;
  // The spring as the script gave it; the library keeps stiffness and damping instead.
  float frequency = 0.0f;
  float dampingRatio = 0.0f;
};

struct b2JointDef;
// Creates the library joint, takes the next id and enters the record in the table.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint);
// Deletes the record and its library joint (first every gear joint on it).
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
double PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t field);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t field, float value);
// Forgets a record whose library joint is already gone (destroyed with its body).
void PhysicsJoint_Forget(const b2Joint* joint);
// Deletes every record of a world.
void PhysicsJoint_DeleteWorld(CPhysicsWorld* world);
int32_t PhysicsJoint_Count();

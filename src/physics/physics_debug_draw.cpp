// Debug drawing: the library's drawing calls turned into the runner's lines, triangles
// and ellipses, the script flags translated, and one instance's fixtures and joints.
#include "physics/physics_debug_draw.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_world.h>

#include "gfx/primitives.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"

// Turns physics shapes in metres into line, triangle and ellipse calls in pixels, all sent through
// this replaceable table of functions. There are two ways in: the world's DrawDebug selects what
// to show and lets the library call back into CPhysicsDebugRender, while an object's DrawDebug
// walks its own body's fixtures and joints. The callbacks scale by Inverse(); the object version
// is handed its factor. Colour is state shared through setColour, so it must be set before the
// shapes it applies to, and the object version draws in whatever colour is current.
PhysicsDrawOps g_PhysicsDrawOps = {GR_Draw_SetColour, GR_Draw_Line, GR_Draw_Triangle,
                                   GR_Draw_Ellipse};

namespace {

// Truncates and keeps the low 8 bits: 0.5 gives 128, 0.9 gives 230, and 1.0 gives 256, whose low 8
// bits are 0.
uint8_t ChannelByte(float channel) {
  return uint8_t(int32_t(channel * 256.0f) & 0xFF);
}

void SetColour(const b2Color& c) {
  g_PhysicsDrawOps.setColour(PhysicsDebug_Colour(c));
}

}  // namespace

uint32_t PhysicsDebug_Colour(const b2Color& c) {
  return GR_Colour_MakeRGBBytes(ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b));
}

// Pixels per metre: a scale of 0.1 gives 10. Without a world, or with a scale of 0, lengths are
// drawn unscaled rather than divided by zero.
float CPhysicsDebugRender::Inverse() const {
  return world_ && world_->scale != 0.0f ? 1.0f / world_->scale : 1.0f;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float k = Inverse();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The remainder joins the last vertex back to the first, closing the outline.
    const b2Vec2& b = v[(i + 1) % count];
    g_PhysicsDrawOps.line(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float k = Inverse();
  // A fan from vertex 0, which fills the shape properly because the library's polygons are convex.
  // Four vertices give triangles 0-1-2 and 0-2-3; fewer than three draw nothing.
  for (int32 i = 1; i + 1 < count; ++i)
    g_PhysicsDrawOps.triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k,
                              v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  SetColour(colour);
  const float k = Inverse();
  g_PhysicsDrawOps.ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k,
                           (c.y + radius) * k, true);
}

// The axis is ignored, so a filled circle doesn't show its body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&,
                                          const b2Color& colour) {
  SetColour(colour);
  const float k = Inverse();
  g_PhysicsDrawOps.ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k,
                           (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  const float k = Inverse();
  g_PhysicsDrawOps.line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  const float k = Inverse();
  const b2Vec2 p = xf.p;
  // Each axis is drawn 0.4 metres long, which is 4 pixels at a scale of 0.1.
  const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
  const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
  g_PhysicsDrawOps.setColour(255);
  g_PhysicsDrawOps.line(p.x * k, p.y * k, px.x * k, px.y * k);
  g_PhysicsDrawOps.setColour(16711680);
  g_PhysicsDrawOps.line(p.x * k, p.y * k, py.x * k, py.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  // The size is in pixels already.
  SetColour(colour);
  // Only the position is scaled: a size of 5 reaches 2.5 pixels to each side at any scale.
  const float k = Inverse(), h = size * 0.5f;
  g_PhysicsDrawOps.ellipse(p.x * k - h, p.y * k - h, p.x * k + h, p.y * k + h, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint8_t* rgba,
                                        int32_t count) {
  const float k = Inverse();
  for (int32_t i = 0; i < count; ++i) {
    // Without colour bytes the particles keep the colour that was last set.
    if (rgba) {
      const uint8_t* c = rgba + 4 * i;
      // Packs four bytes with the first one lowest: 255, 0, 0, 128 becomes 0x800000FF. The casts
      // come before the shifts because a byte promoted to int could overflow when shifted by 24.
      g_PhysicsDrawOps.setColour(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 |
                                 uint32_t(c[3]) << 24);
    }
    const b2Vec2& p = centres[i];
    g_PhysicsDrawOps.ellipse((p.x - radius) * k, (p.y - radius) * k, (p.x + radius) * k,
                             (p.y + radius) * k, true);
  }
}

// Translates the script's bits one by one, since they aren't the library's own values; 5, for
// example, asks for shapes and centres of mass. Other bits are ignored.
void CPhysicsWorld::DrawDebug(int32_t flags) {
  uint32 bits = 0;
  if (flags & 1) bits |= b2Draw::e_shapeBit;
  if (flags & 2) bits |= b2Draw::e_jointBit;
  if (flags & 4) bits |= b2Draw::e_centerOfMassBit;
  if (flags & 8) bits |= b2Draw::e_aabbBit;
  if (flags & 64) bits |= b2Draw::e_pairBit;
  debugRender->SetFlags(bits);
  world->DebugDraw();
  // Nothing stays selected after the call, so each call shows just what its own flags ask for.
  debugRender->SetFlags(0);
}

// k is the factor from metres to pixels. Edge and chain fixtures aren't drawn here.
void CPhysicsObject::DrawDebug(float k) const {
  if (!body) return;
  const b2Transform& xf = body->GetTransform();
  const b2Vec2 at = body->GetPosition();
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Around the body's position: the circle's own centre within the body is left out.
      const float r = shape->m_radius;
      g_PhysicsDrawOps.ellipse((at.x - r) * k, (at.y - r) * k, (at.x + r) * k, (at.y + r) * k,
                               true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      for (int32_t i = 0; i < p->m_count; ++i) {
        // Vertices are stored relative to the body, so each is rotated and moved into the world
        // before scaling.
        const b2Vec2 a = b2Mul(xf, p->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, p->m_vertices[(i + 1) % p->m_count]);
        g_PhysicsDrawOps.line(a.x * k, a.y * k, b.x * k, b.y * k);
      }
    }
  }
  // A joint is in the lists of both its bodies, so drawing each body in turn draws it twice.
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    const CPhysicsJoint* record = PhysicsJoint_FindByB2Joint(e->joint);
    const b2Joint* j = e->joint;
    // A joint without a record of its own falls back to the library's type number, which is
    // matched against the same constants.
    const int32_t kind = record ? record->kind : int32_t(j->GetType());
    const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
    switch (kind) {
      case kPhysicsJointRevolute:
        // A cross of fixed size: the 2 is added after scaling, so it spans 4 pixels at any scale.
        g_PhysicsDrawOps.line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
        g_PhysicsDrawOps.line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
        break;
      case kPhysicsJointPrismatic:
        // Runs from the first anchor to this body's position, so the line differs with the body
        // being drawn.
        g_PhysicsDrawOps.line(a.x * k, a.y * k, at.x * k, at.y * k);
        break;
      case kPhysicsJointDistance:
        g_PhysicsDrawOps.line(a.x * k, a.y * k, b.x * k, b.y * k);
        break;
      case kPhysicsJointPulley: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        // Picks this body's half of the pulley: its anchor to its own ground anchor. The line
        // between the ground anchors is the same from either body.
        const bool isA = e->joint->GetBodyA() == body;
        const b2Vec2 mine = isA ? a : b, ground = isA ? ga : gb;
        g_PhysicsDrawOps.line(mine.x * k, mine.y * k, ground.x * k, ground.y * k);
        g_PhysicsDrawOps.line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
        break;
      }
      default:
        break;
    }
  }
}

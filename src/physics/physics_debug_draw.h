// Debug drawing of the physics world through the runner's primitives, and of one
// instance's fixtures and joints.
#pragma once
#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

// The four drawing routines debug drawing goes through; the renderer's by default.
struct PhysicsDrawOps {
  void (*setColour)(uint32_t colour);
  void (*line)(float x1, float y1, float x2, float y2);
  void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
  void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
};
extern PhysicsDrawOps g_PhysicsDrawOps;

// A library colour (channels 0 to 1) as the runner's 24-bit colour: each channel times
// 256, truncated, its low 8 bits.
uint32_t PhysicsDebug_Colour(const b2Color& colour);

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis,
                       const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
  // Particles: each in its own colour (RGBA bytes), an outline of the radius.
  void DrawParticles(const b2Vec2* centres, float radius, const uint8_t* rgba, int32_t count);

 private:
  float Inverse() const;
  CPhysicsWorld* world_;
};

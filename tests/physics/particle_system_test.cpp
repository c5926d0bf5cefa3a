// The particle tables: index reuse, defaults and clearing, emitters and their total,
// the stream messages, and systems on room layers across depth and room changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "physics/particle_fixture.h"
#include "room/layers.h"

namespace {

using ParticleSystems = kvtest::ParticleWorldTest;

// With layers on, each system is held by an element on a layer of the current room, and these
// tests follow that element.
class ParticleSystemsWithLayers : public kvtest::ParticleWorldTest {
 protected:
  ParticleSystemsWithLayers() : ParticleWorldTest(true) {}
  // Finds the layer through the system's element in g_RunRoom, so g_RunRoom must already be the
  // room in question. The system must exist; the answer is null when the element is not found.
  CLayer* ParticleLayerOf(int32_t system) {
    CLayer* layer = nullptr;
    RoomLayers_GetElementByID(g_RunRoom, ParticleSystem_Get(system)->layerElement, &layer);
    return layer;
  }
};

TEST_F(ParticleSystems, EmptiedSlotsAreTakenAgainFirst) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ParticleSystem_Create(-1, true), k);
    EXPECT_EQ(ParticleType_Create(), k);
  }
  ParticleSystem_Destroy(1);
  EXPECT_FALSE(ParticleSystem_Exists(1));
  // The freed slot 1 is taken before the table grows, so the creation after it gets 3. A script
  // that keeps the number of a destroyed system can therefore reach a newer one.
  EXPECT_EQ(ParticleSystem_Create(-1, true), 1);
  EXPECT_EQ(ParticleSystem_Create(-1, true), 3);
  ParticleType_Destroy(0);
  EXPECT_FALSE(ParticleType_Exists(0));
  // The count covers live types, not slots: three were made and one destroyed.
  EXPECT_EQ(ParticleType_Count(), 2);
  EXPECT_EQ(ParticleType_Create(), 0);
  EXPECT_EQ(ParticleSystem_Count(), 4);

  // Emitter indices start at 0 in each system, and a system that does not exist answers -1.
  EXPECT_EQ(ParticleEmitter_Create(0), 0);
  EXPECT_EQ(ParticleEmitter_Create(0), 1);
  EXPECT_EQ(ParticleEmitter_Create(7), -1);
  ParticleEmitter_Destroy(0, 0);
  EXPECT_FALSE(ParticleEmitter_Exists(0, 0));
  EXPECT_TRUE(ParticleEmitter_Exists(0, 1));
  EXPECT_EQ(ParticleEmitter_LiveTotal(), 1u);
  EXPECT_EQ(ParticleEmitter_Create(0), 0);
  EXPECT_TRUE(ParticleEmitter_Exists(0, 0));
  EXPECT_EQ(ParticleEmitter_Create(1), 0);
  // The total spans all systems: two made, one destroyed, its slot taken again, and one more in
  // system 1 makes 3. Clearing system 0 then takes off two at once.
  EXPECT_EQ(ParticleEmitter_LiveTotal(), 3u);
  // Clearing a system (or destroying it) takes its live emitters off the total.
  ParticleSystem_Clear(0, false);
  EXPECT_EQ(ParticleEmitter_LiveTotal(), 1u);
  ParticleSystem_Destroy(1);
  EXPECT_EQ(ParticleEmitter_LiveTotal(), 0u);
}

TEST_F(ParticleSystems, ClearingATypeKeepsItsBlendAndTheLastColours) {
  const int32_t t = ParticleType_Create();
  ParticleType* p = ParticleType_Get(t);
  EXPECT_EQ(p->sprite, -1);
  EXPECT_TRUE(p->animate);
  EXPECT_EQ(p->lifeMin, 100);
  EXPECT_EQ(p->gravityDir, 270);
  EXPECT_EQ(p->colour[0], 0xFFFFFFu);
  EXPECT_FALSE(p->additive);
  p->additive = true;
  p->colourMode = kParticleColourRGB;
  // The values 1 to 6 show which entries the clear touches: the first three go back to white,
  // while the last three keep 4, 5 and 6.
  for (int k = 0; k < 6; ++k) p->colour[k] = uint32_t(k + 1);
  p->sizeMin = 5;
  ParticleType_Clear(t);
  EXPECT_TRUE(p->additive);
  EXPECT_EQ(p->colourMode, kParticleColourOne);
  EXPECT_EQ(p->colour[2], 0xFFFFFFu);
  EXPECT_EQ(p->colour[3], 4u);
  EXPECT_EQ(p->colour[5], 6u);
  EXPECT_EQ(p->sizeMin, 1);
}

TEST_F(ParticleSystems, ClearResetsEveryFieldOfTheSystem) {
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_SetPosition(s, 3, 4);
  ParticleSystem_SetDrawOrder(s, false);
  ParticleSystem_SetAutoUpdate(s, false);
  ParticleSystem_SetAutoDraw(s, false);
  ParticleSystem_SetDepth(s, 12);
  ParticleSystem_CreateParticles(s, 0, 0, ParticleType_Create(), 5);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 5);
  ParticleSystem_Clear(s, true);
  const CParticleSystem* p = ParticleSystem_Get(s);
  EXPECT_EQ(p->x, 0);
  EXPECT_EQ(p->y, 0);
  EXPECT_EQ(p->depth, 0);
  EXPECT_TRUE(p->oldToNew && p->autoUpdate && p->autoDraw);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  // A capacity of 0 shows that the particle storage itself is given up, not just the count reset.
  EXPECT_EQ(p->capacity, 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(99), 0);
}

TEST_F(ParticleSystems, StreamSettingChecksOnlyTheEmitterCount) {
  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t e = ParticleEmitter_Create(s);
  ParticleEmitter_SetStream(9, e, 0, 3);
  EXPECT_EQ(console_.text(), "part_emitter_stream :: particle system does not exist!");
  console_.Clear();
  // One emitter exists, so only index 0 is in range; 1 and -1 test both sides. The console text
  // has no separator between messages, hence the two run together below.
  ParticleEmitter_SetStream(s, 1, 0, 3);
  ParticleEmitter_SetStream(s, -1, 0, 3);
  EXPECT_EQ(console_.text(),
            "part_emitter_stream :: specified emitter does not exist"
            "part_emitter_stream :: specified emitter does not exist");
  console_.Clear();
  // A destroyed emitter below the count takes the values silently and never streams.
  ParticleEmitter_Destroy(s, e);
  ParticleEmitter_SetStream(s, e, 0, 3);
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(ParticleSystem_Get(s)->emitters[e].streamCount, 3);
  // Type 0 has to exist here. Otherwise the update could make no particles for lack of a type, and
  // the test would not show that the destroyed emitter is what stops the stream.
  ParticleType_Create();
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

// A walk starts at the greatest depth and asks for the next one strictly below until it gets -1e9,
// the answer for none. System 2, at depth 50, has automatic drawing off and is passed over, so the
// walk is 10, -5, end.
TEST_F(ParticleSystems, TheDepthWalkSeesOnlyAutomaticallyDrawnSystems) {
  EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1e9f);
  const float depths[] = {10, -5, 50};
  for (float d : depths) ParticleSystem_SetDepth(ParticleSystem_Create(-1, true), d);
  ParticleSystem_SetAutoDraw(2, false);
  EXPECT_EQ(ParticleSystem_GetMaxDepth(), 10);
  EXPECT_EQ(ParticleSystem_GetNextDepthBelow(10), -5);
  EXPECT_EQ(ParticleSystem_GetNextDepthBelow(-5), -1e9f);
}

TEST_F(ParticleSystems, WithoutLayersSystemsHaveNoElementsAndSurviveRooms) {
  // Without layers the persistence argument has no effect: the system is asked for as not
  // persistent, yet is not marked for destruction and outlives the room.
  const int32_t s = ParticleSystem_Create(-1, false);
  EXPECT_EQ(ParticleSystem_Get(s)->layerElement, -1);
  EXPECT_FALSE(ParticleSystem_Get(s)->destroyAtRoomEnd);
  ParticleSystem_RoomEnd();
  ParticleSystem_RoomStart(&room_);
  EXPECT_TRUE(ParticleSystem_Exists(s));
  EXPECT_EQ(ParticleSystem_GetLayer(s), -1);
  // Null means the room never even got a layer record, so no particle call created one along the
  // way.
  EXPECT_EQ(RoomLayers_Existing(&room_), nullptr);
}

TEST_F(ParticleSystemsWithLayers, ANewSystemSitsOnARunTimeLayerAtDepthZero) {
  const int32_t s = ParticleSystem_Create(-1, true);
  CLayer* layer = ParticleLayerOf(s);
  ASSERT_NE(layer, nullptr);
  // A dynamic layer is one made at run time because no layer was named; at room changes it is
  // treated differently from a named one.
  EXPECT_TRUE(layer->dynamic);
  EXPECT_EQ(layer->depth, 0);
  EXPECT_EQ(ParticleSystem_GetLayer(s), layer->id);
  CLayerElementBase* e =
      RoomLayers_GetElementByID(g_RunRoom, ParticleSystem_Get(s)->layerElement, nullptr);
  EXPECT_EQ(e->type, kLayerElementParticle);
  EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->system, s);
  // Destroying it removes the element and the emptied run-time layer.
  ParticleSystem_Destroy(s);
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, layer->id), nullptr);
}

TEST_F(ParticleSystemsWithLayers, ASystemOnANamedLayerTakesItsDepth) {
  CLayer* named = RoomLayers_CreateLayer(&room_, 40, "Effects");
  const int32_t s = ParticleSystem_Create(named->id, false);
  EXPECT_EQ(ParticleSystem_GetLayer(s), named->id);
  // The layer's depth wins over the default of 0, and it stays with the system after it leaves the
  // layer.
  EXPECT_EQ(ParticleSystem_Get(s)->depth, 40);
  EXPECT_TRUE(ParticleSystem_Get(s)->destroyAtRoomEnd);
  // A missing layer id is refused before a slot is used, so the count stays at 1.
  EXPECT_EQ(ParticleSystem_Create(named->id + 100, true), -1);
  EXPECT_EQ(ParticleSystem_Count(), 1);
  // Moving it to a missing layer leaves it on a run-time layer at its depth.
  ParticleSystem_SetLayer(s, named->id + 100);
  CLayer* layer = ParticleLayerOf(s);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->dynamic);
  EXPECT_EQ(layer->depth, 40);
  // The script's clear puts it back at depth 0.
  ParticleSystem_Clear(s, true);
  // The clear moves the system at once, with no list update in between, unlike a depth set through
  // ParticleSystem_SetDepth.
  EXPECT_EQ(ParticleLayerOf(s)->depth, 0);
}

TEST_F(ParticleSystemsWithLayers, ANewDepthReachesTheLayersAtTheListUpdate) {
  const int32_t s = ParticleSystem_Create(-1, true);
  const int32_t before = ParticleSystem_GetLayer(s);
  ParticleSystem_SetDepth(s, -7.9f);
  // The repeated call must not queue the system twice: the pending count stays at 1.
  ParticleSystem_SetDepth(s, -7.9f);
  EXPECT_EQ(ParticleSystem_PendingDepthChangeCount(), 1);
  EXPECT_EQ(ParticleSystem_GetLayer(s), before);
  ParticleSystem_ApplyPendingDepthChanges();
  EXPECT_EQ(ParticleSystem_PendingDepthChangeCount(), 0);
  CLayer* layer = ParticleLayerOf(s);
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer->id, before);
  // Layer depths are whole numbers and the fraction is cut toward zero, so -7.9 becomes -7 and not
  // -8.
  EXPECT_EQ(layer->depth, -7);
  EXPECT_TRUE(layer->dynamic);
}

TEST_F(ParticleSystemsWithLayers, PersistentSystemsFollowTheirLayerNameIntoTheNextRoom) {
  CLayer* named = RoomLayers_CreateLayer(&room_, 25, "Sparks");
  // Three systems cover the cases: persistent on a named layer, not persistent on the same layer,
  // and persistent on a run-time layer.
  const int32_t kept = ParticleSystem_Create(named->id, true);
  const int32_t gone = ParticleSystem_Create(named->id, false);
  const int32_t runtime = ParticleSystem_Create(-1, true);
  ParticleSystem_RoomEnd();
  EXPECT_FALSE(ParticleSystem_Exists(gone));
  // A persistent system is taken off its layer at room end and holds no element until the next
  // room start.
  EXPECT_EQ(ParticleSystem_Get(kept)->layerElement, -1);
  EXPECT_EQ(named->elements.count, 0);

  CRoom next;
  // The current room is switched before the room start, because the layer lookups that follow read
  // g_RunRoom.
  g_RunRoom = &next;
  ParticleSystem_RoomStart(&next);
  // The new room has no layer of that name, so one is made with the old depth, 25. It counts as a
  // named layer, not a run-time one, which lets the system be matched by name again later.
  CLayer* arrived = RoomLayers_GetLayerByName(&next, "sparks");
  ASSERT_NE(arrived, nullptr);
  EXPECT_FALSE(arrived->dynamic);
  EXPECT_EQ(arrived->depth, 25);
  EXPECT_EQ(ParticleSystem_GetLayer(kept), arrived->id);
  // A run-time layer has no name to follow, so this system simply gets a new one at its own depth.
  CLayer* other = ParticleLayerOf(runtime);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->dynamic);
  EXPECT_EQ(other->depth, 0);

  // Back in a room that has the layer: the system goes onto it.
  ParticleSystem_RoomEnd();
  g_RunRoom = &room_;
  ParticleSystem_RoomStart(&room_);
  // The named layer stayed in room_ when its systems left, so the same id is found and no second
  // layer is made.
  EXPECT_EQ(ParticleSystem_GetLayer(kept), named->id);
  g_RunRoom = &next;
  // next is a local, so its layers have to go before it does and before TearDown frees the layer
  // pools. g_RunRoom is then turned back to room_ so that it does not point at a room that has
  // ended.
  RoomLayers_DestroyAllLayers(&next);
  g_RunRoom = &room_;
}

}  // namespace

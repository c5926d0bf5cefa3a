// The world's particles in script units: the group table and the kept definition, group
// shapes and readers, data written into buffers (read back by Python's struct), joins and
// region deletion, and drawing filtered by type mask and category.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/sprite_table.h"
#include "data/buffer.h"
#include "gfx/d3d_textures.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "physics/particle_solver.h"
#include "physics/physics_checks.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "sprite/sprite.h"
#include "support/builtin_call.h"
#include "support/test_support.h"

namespace {

// A world of 0.1 metres per pixel whose particles are 0.5 pixels in radius.
class PhysicsParticleWorldTest : public ::testing::Test {
 protected:
  // The radius is set before a test makes its first particle, because the fill spacing and the
  // particle mass both come from it. At 0.05 metres the spacing is 0.75 * 2 * 0.05 = 0.075 metres,
  // which is 0.75 pixels.
  void SetUp() override { world.particles->radius = 0.05f; }
  // A box group of half size h pixels at (x, y).
  int32_t Box(float x, float y, float h, int32_t category = 0, float angle = 0.0f) {
    // Begin, shape, end has to be the order: the end call builds the group from the definition the
    // first two filled in. Its result is the group's slot in the world's table, or -1 when the
    // shape is refused.
    world.BeginParticleGroup(0, 0, x, y, angle, 0, 0, 0, 0xFFFFFF, 1.0f, 1.0f, category);
    world.SetParticleGroupBox(h, h);
    return world.EndParticleGroup();
  }
  // The test framework builds a new fixture for each test, so group ids and particle indices start
  // at 0 in every one.
  CPhysicsWorld world{0.1f, 60};
};

// The sizes seen here, 1, 3 and 6, fit (n + 1) * 3 / 2 in whole numbers, where n is the size of
// the full table: (0 + 1) * 3 / 2 = 1, (1 + 1) * 3 / 2 = 3, (3 + 1) * 3 / 2 = 6. A group that
// finds a free slot leaves the size alone.
TEST_F(PhysicsParticleWorldTest, TheGroupTableGrowsAndReusesItsSlots) {
  EXPECT_EQ(world.particleGroupSlots, 0);
  EXPECT_EQ(Box(0, 0, 2), 0);
  EXPECT_EQ(world.particleGroupSlots, 1);
  EXPECT_EQ(Box(10, 0, 2), 1);
  EXPECT_EQ(world.particleGroupSlots, 3);
  EXPECT_EQ(Box(20, 0, 2), 2);
  EXPECT_EQ(world.particleGroupSlots, 3);
  EXPECT_EQ(Box(30, 0, 2), 3);
  EXPECT_EQ(world.particleGroupSlots, 6);
  world.DeleteParticleGroup(1);
  EXPECT_EQ(world.GetParticleGroupCount(1), 0);
  // Slots 1, 4 and 5 are free at this point, and the lowest of them is handed out. An id therefore
  // names a slot and can come to mean a different group after a deletion.
  EXPECT_EQ(Box(40, 0, 2), 1);
  // Ids that name nothing read 0 and change nothing.
  world.DeleteParticleGroup(17);
  // Slot 5 lies inside the table of six but is empty, while 17 is past its end and -1 is before
  // its start, so the three calls cover three different ways to miss.
  world.JoinParticleGroups(0, 5);
  EXPECT_EQ(world.GetParticleGroupMass(-1), 0.0f);
}

// The world keeps the last shape after a group is ended. Beginning again replaces the placement
// but not the box, so the second group has as many particles as the first and sits at its own
// position.
TEST_F(PhysicsParticleWorldTest, EndingWithoutAShapeReusesTheLastOne) {
  const int32_t a = Box(0, 0, 3);
  world.BeginParticleGroup(0, 0, 50, 50, 0, 0, 0, 0, 0, 1, 1, 0);
  const int32_t b = world.EndParticleGroup();
  // Without this check the comparison below would also pass if both groups were empty.
  ASSERT_GT(world.GetParticleGroupCount(a), 0);
  EXPECT_EQ(world.GetParticleGroupCount(b), world.GetParticleGroupCount(a));
  EXPECT_NEAR(world.GetParticleGroupCentre(b, false), 50.0f, 0.5f);
}

// Only the zero half width is replaced by 1 pixel. The test measures the extent of the particles
// in x to see it, since the definition itself is not read.
TEST_F(PhysicsParticleWorldTest, AHalfExtentOfZeroIsTakenAsOne) {
  world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world.SetParticleGroupBox(0, 5);
  const int32_t g = world.EndParticleGroup();
  const ParticleGroup* group = world.FindParticleGroup(g);
  ASSERT_GT(group->count, 0);
  float lo = 1e9f, hi = -1e9f;
  for (int32_t i = group->first; i < group->first + group->count; ++i) {
    // Positions are held in metres, so each is divided by the scale to compare it in pixels.
    lo = std::min(lo, world.particles->Positions()[size_t(i)].x / world.scale);
    hi = std::max(hi, world.particles->Positions()[size_t(i)].x / world.scale);
  }
  // A box 2 pixels wide, filled at 0.75 pixel spacing.
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  // Two columns of particles would span 0.75 pixels and three span 1.5, so a spread above 1.4
  // proves that three columns fitted into the width.
  EXPECT_GT(hi - lo, 1.4f);
}

// Eight points, 45 degrees apart on a circle of 4 pixels, fill the polygon up to the library's
// limit. The ninth lies at x = 100, so if it were taken the hull would stretch and particles would
// appear beyond x = 4.
TEST_F(PhysicsParticleWorldTest, ANinthPolygonPointIsIgnored) {
  world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world.SetParticleGroupPolygon();
  for (int i = 0; i < 8; ++i) {
    const float a = float(i) * 3.1415927f / 4.0f;
    world.AddParticleGroupPoint(4.0f * std::cos(a), 4.0f * std::sin(a));
  }
  world.AddParticleGroupPoint(100.0f, 0.0f);
  const int32_t g = world.EndParticleGroup();
  // The extra point is dropped without spoiling the shape: the group is still made.
  ASSERT_GE(g, 0);
  const ParticleGroup* group = world.FindParticleGroup(g);
  ASSERT_GT(group->count, 0);
  for (int32_t i = group->first; i < group->first + group->count; ++i)
    EXPECT_LE(world.particles->Positions()[size_t(i)].x / world.scale, 4.0f);
}

TEST_F(PhysicsParticleWorldTest, TooFewPointsOrNonFiniteValuesRaiseTheLibraryCheck) {
  // The hook is global to the process, so it is put back at the end. The checks in between are of
  // the EXPECT kind, which carry on after a failure and so cannot skip the restore.
  const PhysicsCheckRoutine saved = g_PhysicsCheckHook;
  // Without a handler the shape is refused quietly.
  g_PhysicsCheckHook = nullptr;
  world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world.SetParticleGroupPolygon();
  world.AddParticleGroupPoint(0, 0);
  world.AddParticleGroupPoint(5, 0);
  EXPECT_EQ(world.EndParticleGroup(), -1);
  // The array holds x and y in turn and the second argument counts points, not floats: four floats
  // are two points, one fewer than a polygon needs.
  const float two[4] = {0, 0, 5, 0};
  EXPECT_EQ(world.DeleteParticlesInPolygon(two, 2), 0);
  // A point so far out that the library's hull area overflows is refused before it.
  const float far[8] = {120, 80, 134, -78, 1.7014118e38f, -1.7014118e38f, 0, 0};
  EXPECT_EQ(world.DeleteParticlesInPolygon(far, 4), 0);
  const float nan = std::nanf("");
  // A NaN in the position and an infinity in the velocity are both refused, and the count below
  // shows that neither call left a particle behind.
  EXPECT_EQ(world.CreateParticle(0, nan, 0, 0, 0, 0, 1, 0), -1);
  EXPECT_EQ(world.CreateParticle(0, 0, 0, INFINITY, 0, 0, 1, 0), -1);
  EXPECT_EQ(world.particles->Count(), 0);
  // With the handler in place the same refusals become script errors, which ErrorOf catches and
  // returns as text.
  Physics_InstallAssertHandler();
  EXPECT_NE(kvtest::ErrorOf([&] { world.CreateParticle(0, nan, 0, 0, 0, 0, 1, 0); }), "");
  // The refused definition is still held with its two points, so ending it a second time fails the
  // same check again.
  EXPECT_NE(kvtest::ErrorOf([&] { world.EndParticleGroup(); }), "");
  EXPECT_NE(kvtest::ErrorOf([&] { world.DeleteParticlesInPolygon(two, 2); }), "");
  g_PhysicsCheckHook = saved;
}

// A radius of 1e6 pixels is 100000 metres. At a spacing of 0.075 metres the circle would take
// about 5.6e12 particles, so it has to be refused before it is filled. The refusal leaves no
// particle and does not grow the group table.
TEST_F(PhysicsParticleWorldTest, AShapeFarLargerThanItsParticlesIsRefused) {
  const PhysicsCheckRoutine saved = g_PhysicsCheckHook;
  g_PhysicsCheckHook = nullptr;
  world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  world.SetParticleGroupCircle(1e6f);
  EXPECT_EQ(world.EndParticleGroup(), -1);
  EXPECT_EQ(world.particles->Count(), 0);
  EXPECT_EQ(world.particleGroupSlots, 0);
  Physics_InstallAssertHandler();
  EXPECT_NE(kvtest::ErrorOf([&] { world.EndParticleGroup(); }), "");
  g_PhysicsCheckHook = saved;
}

// Making a group and reading its angle do not use the same sign: 30 degrees go in and -30 come
// out. Scripts see this difference, so both ends must not be brought into line by accident.
TEST_F(PhysicsParticleWorldTest, AnglesReadBackWithTheirSignTurned) {
  const int32_t g = Box(10, 20, 2, 0, 30.0f);
  EXPECT_NEAR(world.GetParticleGroupAngle(g), -30.0f, 1e-4f);
  // The flag picks the axis: false reads x and true reads y.
  EXPECT_NEAR(world.GetParticleGroupPosition(g, false), 10.0f, 1e-4f);
  EXPECT_NEAR(world.GetParticleGroupPosition(g, true), 20.0f, 1e-4f);
  const int32_t n = world.GetParticleGroupCount(g);
  // Each particle weighs the square of the spacing, here 0.075 * 0.075 = 0.005625, so the group's
  // mass is that times its count.
  const float stride = 0.75f * 2.0f * world.particles->radius;
  EXPECT_NEAR(world.GetParticleGroupMass(g), float(n) * stride * stride, 1e-5f);
}

// Gives the bytes from `from` up to but not including `to`, two hex digits each. It reads the
// storage directly and so leaves the cursor where the test wants to observe it.
std::string PhysicsParticleHex(const IBuffer& b, int32_t from, int32_t to) {
  std::string out;
  char two[3];
  for (int32_t i = from; i < to; ++i) {
    std::snprintf(two, sizeof two, "%02x", b.data[i]);
    out += two;
  }
  return out;
}

TEST_F(PhysicsParticleWorldTest, DataIsWrittenAfterTheCursorWhichStaysPut) {
  // The coordinates and speeds are all exact in a 32-bit float, so Python prints them back without
  // rounding and the text can be compared whole.
  world.CreateParticle(0, 1.5f, 2.5f, 0, 0, 0x0000FF, 1.0f, 3);
  world.CreateParticle(4, -7.0f, 8.0f, 10, 0, 0x00FF00, 0.5f, 4);
  world.CreateParticle(16, 100.0f, 0.25f, 0, -20, 0xFF0000, 0.0f, 5);
  IBuffer buffer(128, buffer_fixed, 1);
  buffer.Seek(buffer_seek_start, 4);
  // Mask 2 selects the position alone: three particles of two floats take 24 bytes, from the
  // cursor at 4 up to 28.
  world.WriteAllParticleData(&buffer, 2);
  EXPECT_EQ(buffer.cursor, 4);
  const std::string positions =
      kvtest::RunPython("import struct\nprint(struct.unpack('<6f', bytes.fromhex('" +
                        PhysicsParticleHex(buffer, 4, 28) + "')))\n");
  EXPECT_EQ(positions, "(1.5, 2.5, -7.0, 8.0, 100.0, 0.25)\n");
  // Every field of one particle, in order.
  buffer.Seek(buffer_seek_start, 0);
  // Mask 31 sets five bits, one for each field: flags, position, velocity, colour and category.
  // They take 4 + 8 + 8 + 4 + 4 = 28 bytes.
  world.WriteOneParticleData(1, &buffer, 31);
  const std::string all =
      kvtest::RunPython("import struct\nprint(struct.unpack('<IffffIi', bytes.fromhex('" +
                        PhysicsParticleHex(buffer, 0, 28) + "')))\n");
  // The alpha of 0.5 becomes 0.5 * 255 = 127.5, cut down to 127 or 0x7F, and sits in the top byte
  // above the colour 0x00FF00.
  EXPECT_EQ(all, "(4, -7.0, 8.0, 10.0, 0.0, " + std::to_string(0x7F00FF00u) + ", 4)\n");
  // A range outside the particles writes nothing.
  buffer.Seek(buffer_seek_start, 100);
  // With three particles, index 3 is the first one out of range. The earlier writes ended at byte
  // 28, so bytes 100 to 104 would show any write made here.
  world.WriteOneParticleData(3, &buffer, 31);
  EXPECT_EQ(PhysicsParticleHex(buffer, 100, 104), "00000000");
}

TEST_F(PhysicsParticleWorldTest, AJoinedGroupsDataCoversBoth) {
  const int32_t a = Box(0, 0, 2, 1);
  // This loose particle lies between the two groups in the arrays, so their ranges do not touch.
  // The join has to move particles to make one range, and category 9 must not turn up in the
  // joined group's data.
  world.CreateParticle(0, 50, 50, 0, 0, 0, 1, 9);
  const int32_t b = Box(20, 0, 2, 2);
  const int32_t na = world.GetParticleGroupCount(a), nb = world.GetParticleGroupCount(b);
  world.JoinParticleGroups(a, b);
  EXPECT_EQ(world.GetParticleGroupCount(a), na + nb);
  EXPECT_EQ(world.FindParticleGroup(b), nullptr);
  IBuffer buffer(1024, buffer_grow, 1);
  // The write leaves the cursor at 0, so the reads below start at the first category without a
  // seek. Mask 16 writes only the category, 4 bytes a particle.
  world.WriteGroupParticleData(a, &buffer, 16);
  std::vector<int32_t> categories;
  RValue v;
  for (int32_t i = 0; i < na + nb; ++i) {
    buffer.Read(buffer_s32, &v);
    categories.push_back(int32_t(kvtest::Num(v)));
  }
  // The two counts add up to every value read, so no other category can be among them. Their order
  // is left open.
  EXPECT_EQ(std::count(categories.begin(), categories.end(), 1), na);
  EXPECT_EQ(std::count(categories.begin(), categories.end(), 2), nb);
  // Region deletion keeps the group one range.
  const int32_t gone = world.DeleteParticlesInCircle(0, 0, 1.0f);
  EXPECT_GT(gone, 0);
  EXPECT_EQ(world.GetParticleGroupCount(a), na + nb - gone);
  EXPECT_GT(world.DeleteParticlesInBox(20, 0, 0.8f, 0.8f), 0);
  const ParticleGroup* g = world.FindParticleGroup(a);
  // This checks both directions: each index within the range points to the group, and each one
  // outside it, such as the loose particle, does not.
  for (int32_t i = 0; i < world.particles->Count(); ++i)
    EXPECT_EQ(world.particles->Groups()[size_t(i)] == g, i >= g->first && i < g->first + g->count);
  // A group emptied by deletion leaves its slot after the next frame.
  world.DeleteParticlesInBox(0, 0, 100, 100);
  EXPECT_EQ(world.GetParticleGroupCount(a), 0);
  world.ReleaseEmptyParticleGroups();
  EXPECT_EQ(world.FindParticleGroup(a), nullptr);
}

TEST_F(PhysicsParticleWorldTest, FlagsAreSetByIndexAndByCategory) {
  world.CreateParticle(0, 0, 0, 0, 0, 0, 1, 5);
  world.CreateParticle(0, 10, 0, 0, 0, 0, 1, 6);
  world.SetParticleFlagsByCategory(6, kParticleWall);
  EXPECT_EQ(world.particles->Flags()[0], 0u);
  EXPECT_EQ(world.particles->Flags()[1], kParticleWall);
  // Category 0 stands for all categories here: it reaches the first particle although that one was
  // made with category 5.
  world.SetParticleFlagsByCategory(0, kParticleViscous);
  EXPECT_EQ(world.particles->Flags()[0], kParticleViscous);
  // The new flags replace the old ones instead of being added, so the viscous flag is gone
  // afterwards. Index 7 on the next line names no particle and is ignored.
  world.SetParticleFlags(0, 1);
  world.SetParticleFlags(7, 1);
  EXPECT_EQ(world.particles->Flags()[0], 1u);
}

// What the debug renderer drew: colour, then the ellipse's box and outline flag.
std::vector<std::vector<float>> g_PhysicsParticleDebugCalls;

// The drawing calls are swapped for recorders, so the test needs no device. The recorders are
// plain function pointers and cannot capture, which is why the calls go into a global list.
TEST_F(PhysicsParticleWorldTest, TheDebugRendererOutlinesEachParticleInItsColour) {
  world.CreateParticle(0, 10, 20, 0, 0, 0x332211, 0.5f, 0);
  world.CreateParticle(0, -4, 6, 0, 0, 0x0000FF, 1.0f, 0);
  const PhysicsDrawOps saved = g_PhysicsDrawOps;
  g_PhysicsParticleDebugCalls.clear();
  // A float holds whole numbers exactly only up to 24 bits, so the 32-bit colour is stored as two
  // halves of 16 bits.
  g_PhysicsDrawOps.setColour = [](uint32_t c) {
    g_PhysicsParticleDebugCalls.push_back({float(c >> 16), float(c & 0xFFFF)});
  };
  g_PhysicsDrawOps.ellipse = [](float x1, float y1, float x2, float y2, bool outline) {
    g_PhysicsParticleDebugCalls.push_back({x1, y1, x2, y2, outline ? 1.0f : 0.0f});
  };
  static_assert(sizeof(ParticleColour) == 4, "four colour bytes a particle");
  world.debugRender->DrawParticles(
      world.particles->Positions().data(), world.particles->radius,
      reinterpret_cast<const uint8_t*>(world.particles->Colours().data()),
      world.particles->Count());
  // The real calls go back before the first ASSERT, which would leave the test early on a failure.
  g_PhysicsDrawOps = saved;
  ASSERT_EQ(g_PhysicsParticleDebugCalls.size(), 4u);
  // 0x7F332211: alpha 127 on top of the particle's blue, green and red.
  EXPECT_EQ(g_PhysicsParticleDebugCalls[0], (std::vector<float>{0x7F33, 0x2211}));
  const std::vector<float>& e = g_PhysicsParticleDebugCalls[1];
  ASSERT_EQ(e.size(), 5u);
  // The centre (10, 20) less and plus the radius of 0.5 pixels gives the box from (9.5, 19.5) to
  // (10.5, 20.5).
  EXPECT_NEAR(e[0], 9.5f, 1e-4f);
  EXPECT_NEAR(e[1], 19.5f, 1e-4f);
  EXPECT_NEAR(e[2], 10.5f, 1e-4f);
  EXPECT_NEAR(e[3], 20.5f, 1e-4f);
  EXPECT_EQ(e[4], 1.0f);
  EXPECT_EQ(g_PhysicsParticleDebugCalls[2], (std::vector<float>{0xFF00, 0x00FF}));
}

// The draw calls' vertices, recorded.
std::vector<BatchTexturedVertex> g_PhysicsParticleRecorded;

// Stands in for the vertex allocator: it lengthens the record by n and returns the start of the
// new part, which the drawing code then fills. Each quad asks for its own six vertices, so the
// record's size divided by six is the number of quads.
void* PhysicsParticleRecord(int kind, D3DTexture*, int format, int n) {
  EXPECT_EQ(kind, kPrimTriangleList);
  EXPECT_EQ(format, 24);
  EXPECT_EQ(n, 6);
  g_PhysicsParticleRecorded.resize(g_PhysicsParticleRecorded.size() + size_t(n));
  return g_PhysicsParticleRecorded.data() + g_PhysicsParticleRecorded.size() - n;
}

class PhysicsParticleDrawTest : public PhysicsParticleWorldTest {
 protected:
  void SetUp() override {
    PhysicsParticleWorldTest::SetUp();
    texture_ = GR_Texture_CreateFromD3DTexture(GR_D3D_CreateTexture(64, 32, 0, 0, 6), 64, 32);
    ASSERT_GE(texture_, 0);
    // The entry takes 16 by 8 texels at (8, 4) and draws them as 12 by 6 pixels, shifted by (2, 1)
    // within the frame. Source and drawn sizes differ so that mixing them up changes the expected
    // corners.
    entry_ = TexturePageEntry{8, 4, 16, 8, 2, 1, 12, 6, 16, 8, int16_t(texture_)};
    sprite_ = Sprite_New();
    CSprite* s = Sprite_Data(sprite_);
    s->frameCount = 2;
    // Both frames share one entry, so the frame numbers 3 and -1 used below give the same picture
    // whichever frame they come to.
    s->entries = {&entry_, &entry_};
    s->xOrigin = 4;
    s->yOrigin = 2;
    saved_ = g_PhysicsParticleVertices;
    g_PhysicsParticleVertices = PhysicsParticleRecord;
    g_PhysicsParticleRecorded.clear();
    // Room for 100 quads is set aside so that lengthening the record does not move vertices whose
    // address was already handed out. Clearing the vector keeps this room.
    g_PhysicsParticleRecorded.reserve(600);
  }
  void TearDown() override {
    g_PhysicsParticleVertices = saved_;
    // The entries point at entry_, a member of this fixture, so they are taken out before the
    // sprite is deleted.
    Sprite_Data(sprite_)->entries.clear();
    Sprite_Delete(sprite_);
    GR_Texture_Free(texture_);
  }
  int32_t texture_ = -1, sprite_ = -1;
  TexturePageEntry entry_{};
  PhysicsParticleVertexAlloc saved_ = nullptr;
};

// The three particles are plain, wall and viscous. The plain one passes each of these masks, while
// the others need their type bit in it. Category 0 takes all and any other value must match: the
// viscous mask with category 5 leaves only the plain particle.
TEST_F(PhysicsParticleDrawTest, TheMaskAndCategorySelectWhatIsDrawn) {
  world.CreateParticle(0, 10, 20, 0, 0, 0x0000FF, 1.0f, 5);
  world.CreateParticle(kParticleWall, 30, 20, 0, 0, 0x00FF00, 0.5f, 5);
  world.CreateParticle(kParticleViscous, 50, 20, 0, 0, 0xFF0000, 1.0f, 7);
  struct Case {
    uint32_t mask;
    int32_t category;
    size_t quads;
  };
  const Case cases[] = {{kParticleWall, 0, 2},    {kParticleWall | kParticleViscous, 0, 3},
                        {kParticleViscous, 5, 1}, {kParticleViscous, 7, 1},
                        {0xFFFFFFFF, 5, 2},       {0xFFFFFFFF, 8, 0}};
  for (const Case& c : cases) {
    g_PhysicsParticleRecorded.clear();
    world.DrawParticles(c.mask, c.category, sprite_, 3);
    EXPECT_EQ(g_PhysicsParticleRecorded.size(), 6 * c.quads) << c.mask << " " << c.category;
  }
  // The first particle's quad: the frame's crop about the origin, its own colour.
  g_PhysicsParticleRecorded.clear();
  world.DrawParticles(0, 5, sprite_, -1);
  ASSERT_EQ(g_PhysicsParticleRecorded.size(), 6u);
  const BatchTexturedVertex* v = g_PhysicsParticleRecorded.data();
  // The left edge is the particle's 10, plus the crop offset 2, less the origin 4, which is 8. The
  // top is 20 + 1 - 2 = 19, and the drawn size 12 by 6 puts the far corner at (20, 25).
  EXPECT_FLOAT_EQ(v[0].x, 10 + 2 - 4);
  EXPECT_FLOAT_EQ(v[0].y, 20 + 1 - 2);
  EXPECT_FLOAT_EQ(v[2].x, 10 + 2 - 4 + 12);
  EXPECT_FLOAT_EQ(v[2].y, 20 + 1 - 2 + 6);
  EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[2].u, 24.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 12.0f / 32);
  EXPECT_EQ(v[0].colour, 0xFF0000FFu);
  // The quad is two triangles of three vertices. The second starts on the bottom edge and ends on
  // the left edge, so it closes the rectangle with the first.
  EXPECT_EQ(v[5].x, v[0].x);
  EXPECT_EQ(v[3].y, v[2].y);
}

// Scaling comes before turning: (2 - 4) * 2 = -4 and (1 - 2) * 1 = -1. With y pointing down, the
// quarter turn takes (x, y) to (y, -x), so the corner lands at (-1, 4) from the particle.
TEST_F(PhysicsParticleDrawTest, TheExtendedFormScalesTurnsAndColours) {
  world.CreateParticle(0, 100, 100, 0, 0, 0x0000FF, 1.0f, 0);
  world.DrawParticlesExt(0, 0, sprite_, 0, 2.0f, 1.0f, 3.1415927f / 2.0f, 0x123456, 2.0f);
  ASSERT_EQ(g_PhysicsParticleRecorded.size(), 6u);
  const BatchTexturedVertex* v = g_PhysicsParticleRecorded.data();
  // Corner (left, top) = (-4, -1): turned a quarter counter-clockwise on screen.
  EXPECT_NEAR(v[0].x, 100 + -1.0f, 1e-4f);
  EXPECT_NEAR(v[0].y, 100 + 4.0f, 1e-4f);
  // The given colour replaces the particle's own, and the alpha of 2 is held at 255.
  EXPECT_EQ(v[0].colour, 0xFF123456u);
  // No frames drawn from a sprite that is not there.
  g_PhysicsParticleRecorded.clear();
  world.DrawParticlesExt(0, 0, sprite_ + 1000, 0, 1, 1, 0, 0, 1);
  EXPECT_TRUE(g_PhysicsParticleRecorded.empty());
}

}  // namespace

// The particle built-ins as compiled code calls them: registration, argument order and
// kinds, results, and the layers-only names.
#include <gtest/gtest.h>

#include <string>

#include "physics/particle_fixture.h"
#include "physics/particles_module.h"
#include "run/frame_step.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;

// Registration reads g_NewerRuntime and leaves out the layer names when it is false. The flag is
// raised only for the call, so each fixture's own setting still decides how the functions behave.
void ParticleRegisterWithLayers() {
  const bool saved = g_NewerRuntime;
  g_NewerRuntime = true;
  Particle_RegisterFunctions();
  g_NewerRuntime = saved;
}

class ParticleSystemsBuiltins : public kvtest::ParticleWorldTest {
 protected:
  explicit ParticleSystemsBuiltins(bool layers = false) : ParticleWorldTest(layers) {}
  void SetUp() override {
    ParticleWorldTest::SetUp();
    // The name passed is one that only a registration with layers adds, so its presence stands for
    // the full set. A name common to both registrations would not tell them apart.
    kvtest::EnsureBuiltins("part_system_create_layer", ParticleRegisterWithLayers);
  }
};

// Both fixtures register the same full set of names. They differ in g_NewerRuntime while the test
// runs, which decides whether systems sit on room layers.
class ParticleSystemsBuiltinsWithLayers : public ParticleSystemsBuiltins {
 protected:
  ParticleSystemsBuiltinsWithLayers() : ParticleSystemsBuiltins(true) {}
};

TEST_F(ParticleSystemsBuiltins, SixtyOneNamesInOrderWithTheirCounts) {
  const struct {
    const char* name;
    int count;
  } cases[] = {{"part_type_create", 0},
               {"part_type_orientation", 6},
               {"part_type_color_rgb", 7},
               {"part_type_colour3", 4},
               {"part_system_drawit", 1},
               {"part_system_create_layer", 2},
               {"part_particles_create_colour", 6},
               {"part_emitter_region", 8},
               {"effect_clear", 0}};
  int first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Find("part_type_create", &first));
  ASSERT_TRUE(Code_Function_Find("effect_clear", &last));
  // Both ends are included, so a distance of 60 means 61 names. That holds only while the particle
  // functions are registered in one unbroken run.
  EXPECT_EQ(last - first, 60);
  int previous = -1;
  for (const auto& c : cases) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &index)) << c.name;
    // The cases are listed in registration order, so each index must be above the previous one.
    // Moving a registration can fail here even if every count is right.
    EXPECT_GT(index, previous) << c.name;
    previous = index;
    EXPECT_EQ(Code_Function_GetRecord(index)->argumentCount, c.count) << c.name;
  }
  // The two spellings of colour share one routine.
  int color = -1, colour = -1;
  ASSERT_TRUE(Code_Function_Find("part_type_color1", &color));
  ASSERT_TRUE(Code_Function_Find("part_type_colour1", &colour));
  EXPECT_EQ(colour, color + 1);
  EXPECT_EQ(Code_Function_GetRecord(color)->routine, Code_Function_GetRecord(colour)->routine);
}

TEST_F(ParticleSystemsBuiltins, WithoutLayersTheLayerNamesAreMissing) {
  // SetUp has registered the full set, so the table is emptied first. This fixture keeps
  // g_NewerRuntime false, which makes the direct call register without layers.
  Code_Function_FreeAll();
  Particle_RegisterFunctions();
  int index = -1;
  EXPECT_TRUE(Code_Function_Find("part_system_create", &index));
  for (const char* name :
       {"part_system_create_layer", "part_system_get_layer", "part_system_layer"})
    EXPECT_FALSE(Code_Function_Find(name, &index)) << name;
  // The shortened table must not stay behind: emptied, it lacks the name SetUp asks for, so the
  // next test gets the full set.
  Code_Function_FreeAll();
}

TEST_F(ParticleSystemsBuiltins, ResultsAreNumbers) {
  const RValue t = CallBuiltin("part_type_create", {});
  EXPECT_EQ(t.Kind(), uint32_t(KIND_NUMBER));
  CallBuiltin("part_type_destroy", {t});
  // Yes-or-no answers are plain numbers 0 and 1 too, not a boolean kind.
  const RValue exists = CallBuiltin("part_type_exists", {t});
  EXPECT_EQ(exists.Kind(), uint32_t(KIND_NUMBER));
  EXPECT_EQ(Num(exists), 0);
  const RValue t2 = CallBuiltin("part_type_create", {});
  EXPECT_EQ(Num(CallBuiltin("part_type_exists", {t2})), 1);
  // Two alphas are stored as three, with the middle one halfway: (1 + 0) / 2 = 0.5.
  CallBuiltin("part_type_alpha2", {t2, 1.0, 0.0});
  const ParticleType* p = ParticleType_Get(int32_t(Num(t2)));
  EXPECT_EQ(p->alpha1, 1);
  EXPECT_EQ(p->alpha2, 0.5f);
  EXPECT_EQ(p->alpha3, 0);
  CallBuiltin("part_type_sprite", {t2, 3.0, true, false, true});
  // Choosing a shape drops the sprite back to -1, but the random image flag set along with the
  // sprite stays.
  CallBuiltin("part_type_shape", {t2, 4.0});
  EXPECT_EQ(p->sprite, -1);
  EXPECT_EQ(p->shape, 4);
  EXPECT_TRUE(p->randomImage);
  const RValue s = CallBuiltin("part_system_create", {});
  const RValue e = CallBuiltin("part_emitter_create", {s});
  EXPECT_EQ(Num(e), 0);
  CallBuiltin("part_emitter_region", {s, e, 0.0, 10.0, 0.0, 10.0, 1.0, 0.0});
  CallBuiltin("part_emitter_burst", {s, e, t2, 4.0});
  EXPECT_EQ(Num(CallBuiltin("part_particles_count", {s})), 4);
  EXPECT_EQ(Num(CallBuiltin("part_emitter_exists", {s, 5.0})), 0);
  CallBuiltin("part_particles_create_color", {s, 1.0, 2.0, t2, 255.0, 2.0});
  // The burst filled indices 0 to 3, so the two new particles are 4 and 5. Reading the second one
  // checks the colour and the count arguments together.
  EXPECT_EQ(ParticleAt(int32_t(Num(s)), 5).colour, 255u);
  EXPECT_EQ(Num(CallBuiltin("part_particles_count", {99.0})), 0);
  // No result leaves the result undefined.
  EXPECT_EQ(CallBuiltin("part_system_depth", {s, 3.0}).Kind(), uint32_t(KIND_UNDEFINED));
}

TEST_F(ParticleSystemsBuiltins, TheHighestWrongArgumentIsNamed) {
  const RValue t = CallBuiltin("part_type_create", {});
  const std::string error = kvtest::ErrorOf([&] {
    // Arguments are counted from 1, so the two undefined values are 2 and 4, and the message must
    // name 4. The space after the digit in the search keeps a longer number from matching.
    CallBuiltin("part_type_size", {t, RValue(), 1.0, RValue(), 0.0});
  });
  ASSERT_NE(error, "");
  EXPECT_NE(error.find("argument 4 "), std::string::npos) << error;
  const std::string fewer = kvtest::ErrorOf([&] { CallBuiltin("part_type_life", {t}); });
  EXPECT_NE(fewer.find("part_type_life() - wrong number of arguments"), std::string::npos) << fewer;
}

TEST_F(ParticleSystemsBuiltinsWithLayers, LayersByNameOrId) {
  CLayer* named = RoomLayers_CreateLayer(&room_, 15, "Front");
  // An unknown layer name answers -1 and must not leave a system behind.
  const RValue missing = CallBuiltin("part_system_create_layer", {RValue("Nowhere")});
  EXPECT_EQ(Num(missing), -1);
  EXPECT_EQ(ParticleSystem_Count(), 0);
  // Layer names match without regard to case. The second argument, persistence, may be left out,
  // and the system is then destroyed at the room's end.
  const RValue s = CallBuiltin("part_system_create_layer", {RValue("front")});
  ASSERT_GE(Num(s), 0);
  EXPECT_TRUE(ParticleSystem_Get(int32_t(Num(s)))->destroyAtRoomEnd);
  EXPECT_EQ(Num(CallBuiltin("part_system_get_layer", {s})), named->id);
  const RValue kept = CallBuiltin("part_system_create_layer", {double(named->id), true});
  EXPECT_FALSE(ParticleSystem_Get(int32_t(Num(kept)))->destroyAtRoomEnd);
  // Moving answers -1 even when it moves the system.
  CLayer* other = RoomLayers_CreateLayer(&room_, -3, "Back");
  EXPECT_EQ(Num(CallBuiltin("part_system_layer", {s, RValue("BACK")})), -1);
  EXPECT_EQ(Num(CallBuiltin("part_system_get_layer", {s})), other->id);
  // A depth change shows at the frame's next list update.
  Particles_RegisterModule();
  CallBuiltin("part_system_depth", {s, 200.0});
  EXPECT_EQ(Num(CallBuiltin("part_system_get_layer", {s})), other->id);
  Run_UpdateInstanceLists();
  EXPECT_NE(Num(CallBuiltin("part_system_get_layer", {s})), other->id);
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, int32_t(Num(CallBuiltin("part_system_get_layer", {s}))))
                ->depth,
            200);
}

}  // namespace

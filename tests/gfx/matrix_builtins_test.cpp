/*
 * Calls the script functions by name through CallBuiltin and checks their results, their exact
 * error texts and the values that reach g_States and g_Lights. Array and Values convert between
 * vectors of doubles and script arrays, and ErrorOf yields the message of a failing call. Render
 * states and the matrix stack are global, so SetUp puts both back before each test. Several tests
 * also pin down what a refused call leaves unchanged.
 */
#include "gfx/matrix_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "console_capture.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/matrices.h"
#include "gfx/pixel_readback.h"
#include "gfx/real_array.h"
#include "gfx/render_state.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

// The array is sized before it is filled, so that Array_Entry finds a slot for each index. An
// empty list gives an array of length 0.
RValue Array(const std::vector<double>& values) {
  RValue v;
  RValue_MakeArray(&v);
  Array_Resize(v.arr, int64_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) *Array_Entry(v.arr, int32_t(i)) = values[i];
  return v;
}

// Anything but an array gives an empty list, so a builtin that returns the wrong kind fails the
// comparison instead of having its arr read.
std::vector<double> Values(const RValue& v) {
  std::vector<double> out;
  if (v.Kind() != KIND_ARRAY) return out;
  for (int i = 0; i < Array_Length(v.arr); ++i) out.push_back(Num(*Array_Entry(v.arr, i)));
  return out;
}

class MatrixBuiltinsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_NewerRuntime = true;
    kvtest::EnsureBuiltins("gpu_get_state", MatrixGpu_RegisterBuiltins);
  }
  // The runtime flag is global and outlives the suite, so it is switched off again for the tests
  // that run after it.
  static void TearDownTestSuite() { g_NewerRuntime = false; }
  void SetUp() override {
    g_NewerRuntime = true;
    g_States.SetDefaults();
    CallBuiltin("matrix_stack_clear", {});
  }
};

// A result array of numbers is, entry for entry and byte for byte, the array that assigning
// each number to the entries of a new array makes, over whatever the result held before.
TEST_F(MatrixBuiltinsTest, RealArrayResultsHoldTheNumbersAsAssignedEntriesDo) {
  const double inf = std::numeric_limits<double>::infinity();
  // These are the values that a careless copy or comparison would change: negative zero, the
  // infinities, NaN and a number too small for normal precision.
  const std::vector<double> values = {1.5, -0.0, inf, -inf, std::nan(""), 1e-310, -7, 0};
  for (size_t count : {size_t(0), size_t(1), values.size()}) {
    SCOPED_TRACE(count);
    RValue result = Array({9, 9, 9});  // what the result held before is let go
    Graphics_ReturnRealArrayOf(result, int(count), values.data());
    const RValue expected = Array(std::vector<double>(values.begin(), values.begin() + count));
    ASSERT_EQ(result.Kind(), KIND_ARRAY);
    ASSERT_EQ(Array_Length(result.arr), int(count));
    // Bytes are compared because == would not do: NaN differs from itself, and -0.0 equals 0.
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(std::memcmp(Array_Entry(result.arr, int32_t(i)),
                            Array_Entry(expected.arr, int32_t(i)), sizeof(RValue)),
                0)
          << i;
  }
  const RValue m = CallBuiltin("matrix_build_identity", {});
  EXPECT_EQ(Values(m), std::vector<double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(MatrixBuiltinsTest, MatrixBuildRotatesThenScalesAlongTheScreenAxes) {
  const RValue m = CallBuiltin("matrix_build", {0, 0, 0, 0, 0, 90, 2, 1, 1});
  // The script function takes degrees. A turn of 90 sends x to -y and y to x, and only then does
  // the x scale of 2 apply, so (0,1,0) ends at (2,0,0).
  struct Case {
    double x, y, z;
    double want[3];
  } cases[] = {{1, 0, 0, {0, -1, 0}}, {0, 1, 0, {2, 0, 0}}, {0, 0, 1, {0, 0, 1}}};
  for (const Case& c : cases) {
    const std::vector<double> p =
        Values(CallBuiltin("matrix_transform_vertex", {m, c.x, c.y, c.z}));
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[size_t(i)], c.want[i], 1e-6) << c.x << c.y << c.z;
  }
  // With zero angles and unit scales no rounding occurs, so the entries can be compared exactly.
  const std::vector<double> t = Values(CallBuiltin("matrix_build", {10, 20, 30, 0, 0, 0, 1, 1, 1}));
  const std::vector<double> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  EXPECT_EQ(t, want);
  // The last row is added to the point: 1 + 10, 2 + 20 and 3 + 30.
  const std::vector<double> moved =
      Values(CallBuiltin("matrix_transform_vertex", {Array(want), 1, 2, 3}));
  EXPECT_EQ(moved, (std::vector<double>{11, 22, 33}));
}

TEST_F(MatrixBuiltinsTest, MatrixArgumentErrors) {
  const RValue id = CallBuiltin("matrix_build_identity", {});
  const RValue shortArray = Array({1, 2, 3});
  // Each row breaks one rule and leaves the earlier ones satisfied. matrix_multiply, for instance,
  // fails first on its count, then on an argument's type, then on an array's length. Light indexes
  // 8 and -1 lie just outside the range 0 to 7.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {"matrix_build", {1, 2, 3}, "Illegal argument count or type"},
      {"matrix_multiply", {id}, "Illegal argument count expected 2 got 1"},
      {"matrix_multiply", {id, 5}, "Illegal argument type expected array"},
      {"matrix_multiply", {id, shortArray}, "Illegal matrix expected array with 16 elements"},
      {"matrix_transform_vertex", {shortArray, 1, 2, 3}, "Illegal argument type"},
      {"matrix_get", {3}, "Illegal matrix type"},
      {"matrix_set", {-1, id}, "Illegal matrix type"},
      {"matrix_set", {0, shortArray}, "Illegal matrix"},
      {"matrix_build_projection_perspective",
       {0, 480, 1, 100},
       "matrix_build_projection_perspective() - can't have width or height of zero"},
      {"matrix_build_projection_perspective_fov",
       {60, 0, 1, 100},
       "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
      {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
      {"matrix_stack_set", {shortArray}, "matrix_stack_set() - Illegal matrix"},
      {"draw_light_get",
       {},
       "draw_light_get() - wrong number of arguments - should take light index"},
      {"draw_light_get", {8}, "draw_light_get() - light index out of range"},
      {"draw_light_enable",
       {-1, 1},
       "Light index out of range - must be between 0 and 7 (inclusive)"},
  };
  for (Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args); }), c.message) << c.name;
}

TEST_F(MatrixBuiltinsTest, StackHoldsFiftyAndARefusedPushChangesNothing) {
  const RValue scale = CallBuiltin("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2});
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("matrix_stack_push", {5}); }),
            "matrix_stack_push() - argument must be matrix");
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("matrix_stack_push", {Array({1})}); }),
            "matrix_stack_push() - matrix not valid");
  // The two refused pushes above must not have counted, so the stack is still empty.
  EXPECT_EQ(Num(CallBuiltin("matrix_stack_is_empty", {})), 1);
  CallBuiltin("matrix_stack_push", {scale});
  CallBuiltin("matrix_stack_push", {scale});
  // A push multiplies its matrix with the current top instead of just storing it: scale 2 pushed
  // twice leaves 2 x 2 = 4 in the first entry.
  EXPECT_EQ(Values(CallBuiltin("matrix_stack_top", {}))[0], 4);
  // A push without an argument takes a level too. These 48 and the two above fill all 50, so the
  // next one is refused.
  for (int i = 2; i < 50; ++i) CallBuiltin("matrix_stack_push", {});
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("matrix_stack_push", {}); }),
            "matrix_stack_push() - stack is full");
  // Exactly 50 pops empty the stack, which shows that the refused push took no level.
  for (int i = 0; i < 50; ++i) CallBuiltin("matrix_stack_pop", {});
  EXPECT_EQ(Num(CallBuiltin("matrix_stack_is_empty", {})), 1);
  // Setting replaces the current top without adding a level, so the pop that follows is already
  // one too many.
  CallBuiltin("matrix_stack_set", {scale});
  CallBuiltin("matrix_stack_pop", {});  // below the bottom: the identity again
  EXPECT_EQ(Values(CallBuiltin("matrix_stack_top", {})),
            Values(CallBuiltin("matrix_build_identity", {})));
}

TEST_F(MatrixBuiltinsTest, LightMirror) {
  EXPECT_EQ(Num(CallBuiltin("draw_light_get_ambient", {})), 4294967295.0);
  // The direction (0,0,2) is stored at unit length, as (0,0,1) in g_Lights, but draw_light_get
  // answers it negated, as (0,0,-1). The colour 16777215 comes back with an opaque alpha byte,
  // 0xFFFFFFFF.
  CallBuiltin("draw_light_define_direction", {0, 0, 0, 2, 16777215});
  EXPECT_EQ(Values(CallBuiltin("draw_light_get", {0})),
            (std::vector<double>{0, 0, 0, 0, -1, 1, 4294967295.0}));
  EXPECT_FLOAT_EQ(g_Lights[0].vector[2], 1.0f);
  EXPECT_EQ(g_Lights[0].enabled, 0);
  CallBuiltin("draw_light_define_point", {3, 10, 20, 30, 99, 0x0000FF});
  CallBuiltin("draw_light_enable", {3, 1});
  // The entries are the enabled flag, the kind, the position, the range and the colour with full
  // alpha.
  EXPECT_EQ(Values(CallBuiltin("draw_light_get", {3})),
            (std::vector<double>{1, 1, 10, 20, 30, 99, double(0xFF0000FFu)}));
  CallBuiltin("draw_set_lighting", {1});
  EXPECT_EQ(Num(CallBuiltin("draw_get_lighting", {})), 1);
  EXPECT_EQ(g_States.GetRenderState(kRS_Lighting), 1u);
  CallBuiltin("draw_set_lighting", {0});
}

TEST_F(MatrixBuiltinsTest, BlendModesRoundTrip) {
  CallBuiltin("gpu_set_blendmode", {1});
  EXPECT_EQ(Num(CallBuiltin("gpu_get_blendmode", {})), 1);
  CallBuiltin("gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2});
  // Once factors have been set directly, the getter answers -1 and not the mode 1 set earlier.
  EXPECT_EQ(Num(CallBuiltin("gpu_get_blendmode", {})), -1);
  EXPECT_EQ(g_States.GetRenderState(kRS_SeparateAlphaBlend), 1u);
  EXPECT_EQ(Values(CallBuiltin("gpu_get_blendmode_ext_sepalpha", {})),
            (std::vector<double>{5, 6, 2, 2}));
  // The two factors may also come in one array. Setting them this way turns separate alpha
  // blending off again, as the state check below shows.
  CallBuiltin("gpu_set_blendmode_ext", {Array({3, 4})});
  EXPECT_EQ(Values(CallBuiltin("gpu_get_blendmode_ext", {})), (std::vector<double>{3, 4}));
  EXPECT_EQ(g_States.GetRenderState(kRS_SeparateAlphaBlend), 0u);
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("gpu_set_blendmode_ext", {Array({3})}); }),
            "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
}

// A state given as any number is stored as script numbers become integers: truncated,
// its low 32 bits kept (NaN and the infinities give 0).
TEST_F(MatrixBuiltinsTest, AStateGivenAnyNumberKeepsItsLow32Bits) {
  struct Case {
    double given;
    uint32_t stored;
  };
  // 4294967298 is 2^32 + 2, so its low 32 bits are 2, and -1 has all of them set. A double as
  // large as 1e300 is a multiple of 2^32, so it leaves 0.
  const Case cases[] = {{2.9, 2u},
                        {-1, 0xFFFFFFFFu},
                        {4294967298.0, 2u},
                        {std::nan(""), 0u},
                        {std::numeric_limits<double>::infinity(), 0u},
                        {-1e300, 0u}};
  for (const Case& c : cases) {
    CallBuiltin("gpu_set_cullmode", {c.given});
    EXPECT_EQ(g_States.GetRenderState(kRS_CullMode), c.stored) << c.given;
  }
  CallBuiltin("gpu_set_cullmode", {0});
  // So are the factors of a blend mode given in an array.
  CallBuiltin("gpu_set_blendmode_ext", {Array({std::nan(""), 1e300})});
  EXPECT_EQ(Values(CallBuiltin("gpu_get_blendmode_ext", {})), (std::vector<double>{0, 0}));
}

// A screen position that is no number, or past the integers, names no pixel: the read
// answers 0 before it looks at the screen (there is none here).
TEST_F(MatrixBuiltinsTest, AScreenReadAtNoPositionAnswersNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  // Each bad value is paired with a 0, so both coordinates need their own check. 3e9 is finite but
  // lies above 2147483647, the largest 32-bit integer.
  const std::pair<float, float> positions[] = {{std::nanf(""), 0}, {0, std::nanf("")}, {inf, 0},
                                               {0, -inf},          {3e9f, 0},          {0, -3e9f}};
  for (const auto& [x, y] : positions) EXPECT_EQ(GR_ReadScreenPixelAt(x, y), 0u) << x << " " << y;
}

TEST_F(MatrixBuiltinsTest, FogAndColourWriteSetters) {
  CallBuiltin("gpu_set_fog", {1, 0x00FF00, 5, 50});
  // Switching fog off stores only the flag: the colour, start and end of the call before it are
  // still there, not 255, 0 and 100. The colour is kept with an opaque alpha byte.
  CallBuiltin("gpu_set_fog", {0, 255, 0, 100});
  EXPECT_EQ(Values(CallBuiltin("gpu_get_fog", {})),
            (std::vector<double>{0, double(0xFF00FF00u), 5, 50}));
  // The setter answers -1. Red is bit 0 and blue is bit 2 of the stored mask, so it reads 1 + 4 =
  // 5.
  EXPECT_EQ(Num(CallBuiltin("gpu_set_colourwriteenable", {1, 0, 1, 0})), -1);
  EXPECT_EQ(g_States.GetRenderState(kRS_ColourWriteEnable), 5u);
  EXPECT_EQ(Values(CallBuiltin("gpu_get_colorwriteenable", {})), (std::vector<double>{1, 0, 1, 0}));
}

TEST_F(MatrixBuiltinsTest, SamplerSettersAndTheirLimits) {
  kvtest::DebugConsoleCapture console;
  // A value out of range writes a message to the console instead of raising a script error, and
  // the setting keeps its default of 16.
  CallBuiltin("gpu_set_tex_max_aniso", {0});
  EXPECT_EQ(console.text(), "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  EXPECT_EQ(Num(CallBuiltin("gpu_get_tex_max_aniso", {})), 16);
  // Stage 8 is past the last one. The setter answers -1 and the filter getter 0, whereas the
  // minimum mip getter at the end answers -1 for stage 9.
  EXPECT_EQ(Num(CallBuiltin("gpu_set_tex_filter_ext", {8, 1})), -1);
  CallBuiltin("gpu_set_tex_filter", {0});
  EXPECT_EQ(Num(CallBuiltin("gpu_get_tex_filter_ext", {8})), 0);
  // Only stage 3 changes, so the getter without a stage still answers 0.
  CallBuiltin("gpu_set_tex_filter_ext", {3, 1});
  EXPECT_EQ(Num(CallBuiltin("gpu_get_texfilter_ext", {3})), 1);
  EXPECT_EQ(Num(CallBuiltin("gpu_get_texfilter", {})), 0);
  CallBuiltin("gpu_set_tex_repeat", {1});
  EXPECT_EQ(Num(CallBuiltin("gpu_get_tex_repeat", {})), 1);
  // The fraction has to survive the 32-bit state word, so the value cannot be stored as an
  // integer: that would read back as 1.
  CallBuiltin("gpu_set_tex_min_mip_ext", {2, 1.5});
  EXPECT_EQ(Num(CallBuiltin("gpu_get_tex_min_mip_ext", {2})), 1.5);
  EXPECT_EQ(Num(CallBuiltin("gpu_get_tex_min_mip_ext", {9})), -1);
}

// Messages are compared whole, including function names that differ from the name called. Where a
// text contains \x0c the literal is split, because a hex escape takes in all the hex digits after
// it and would swallow the following a.
TEST_F(MatrixBuiltinsTest, ArgumentCountMessagesAsStored) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {"gpu_set_blendenable",
       {},
       "gpu_set_blendenable() - wrong number of parameters (takes a single true\x0c"
       "alse parameter)"},
      {"gpu_set_zwriteenable",
       {1, 2},
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\x0c"
       "alse parameter)"},
      {"gpu_get_zfunc", {1}, "gpu_get_zfunc() - shouldn't take any arguments"},
      {"gpu_get_colourwriteenable",
       {1},
       "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
      {"gpu_get_tex_min_mip_ext",
       {},
       "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
      {"gpu_get_tex_max_aniso", {0}, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
      {"gpu_set_tex_mip_bias_ext",
       {1},
       "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
      {"gpu_set_fog",
       {1, 2},
       "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_alphatestref",
       {},
       "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) "
       "parameter)"},
      {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
      {"gpu_set_state", {12345}, "gpu_set_state() - ds_map index is invalid"},
  };
  for (Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args); }), c.message) << c.name;
}

TEST_F(MatrixBuiltinsTest, StateMapHoldsEveryStateAndReadsBackUnchanged) {
  CallBuiltin("gpu_set_tex_min_mip_ext", {3, 2.5});
  CallBuiltin("gpu_set_fog", {1, 0x123456, 4, 40});
  const int map = int(Num(CallBuiltin("gpu_get_state", {})));
  CDS_Map* m = DsMap_Get(map);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Size(), 18 + 80);
  // A sampler key ends in its stage number. Its value is the plain number 2.5, not the bits of the
  // state word.
  RValue key("mipmip3");
  ASSERT_TRUE(m->Exists(&key));
  EXPECT_EQ(Num(m->FindNode(&key)->value), 2.5);
  RValue fog("fogcolor");
  EXPECT_EQ(Num(m->FindNode(&fog)->value), double(0xFF123456u));

  // The snapshot is taken while the map still matches the states. The two setters below then
  // change some of them, so the comparison can pass only if gpu_set_state really writes the old
  // values back.
  uint32_t before[kRenderStateCount];
  for (int i = 0; i < kRenderStateCount; ++i) before[i] = g_States.GetRenderState(i);
  const uint32_t samplerBefore = g_States.GetSamplerState(3, kSS_MinMip);
  CallBuiltin("gpu_set_blendmode", {3});
  CallBuiltin("gpu_set_tex_min_mip_ext", {3, 0});
  CallBuiltin("gpu_set_state", {map});
  for (int i = 0; i < kRenderStateCount; ++i) EXPECT_EQ(g_States.GetRenderState(i), before[i]) << i;
  EXPECT_EQ(g_States.GetSamplerState(3, kSS_MinMip), samplerBefore);

  // Unknown keys and stages out of range are ignored.
  RValue odd("magfilter9"), junk("nothing"), one(0.0);
  m->Set(&odd, &one);
  m->Set(&junk, &one);
  CallBuiltin("gpu_set_state", {map});
  // Stage 7 still holds 1 although the map has 0 under magfilter9: a stage past the last is
  // dropped, not clamped to the last one.
  EXPECT_EQ(g_States.GetSamplerState(7, kSS_MagFilter), 1u);
  // gpu_get_state makes a new map that belongs to the caller, so the test destroys it.
  DsMap_DestroyIndex(map);
}

}  // namespace

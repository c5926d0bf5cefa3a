// The debugger's render-state and surface records and the image request on the offscreen
// device: 38 words of states, the surface list, and surfaces and textures read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "debug/debug_dumps.h"
#include "debug/debug_reply.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/surface_fixture.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"

namespace {

using kvtest::DebugReplyReader;
using kvtest::DebugRequestBytes;
using kvtest::DebugRun;
using kvtest::DebugWritten;

class DebugStateGpu : public kvtest::SurfaceTest {};

TEST_F(DebugStateGpu, RenderStatesAreThirtyEightWords) {
  const uint32_t savedColour = g_DrawColour, savedAlpha = g_DrawAlpha;
  g_DrawColour = 0xFF123456u;
  g_DrawAlpha = 0x80;
  DebugReplyReader r = DebugWritten([](IBuffer* b) { Debug_WriteRenderStates(b, true); });
  g_DrawColour = savedColour;
  g_DrawAlpha = savedAlpha;
  ASSERT_EQ(r.bytes.size(), 4u + 38 * 4);
  EXPECT_EQ(r.U32(), 38u);
  DebugReplyReader states = DebugWritten([](IBuffer* b) { g_States.WriteRenderStates(b); });
  EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 4, r.bytes.begin() + 4 + 35 * 4), states.bytes);
  r.at += 35 * 4;
  EXPECT_EQ(r.U32(), 0x80123456u);
  EXPECT_EQ(r.U32(), 0x80u);
  EXPECT_EQ(r.U32(), g_ZTestWanted ? 1u : 0u);
  EXPECT_EQ(DebugWritten([](IBuffer* b) { Debug_WriteRenderStates(b, false); }).bytes,
            (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(DebugStateGpu, TheSurfaceListNamesEverySurface) {
  const int32_t a = Surface_Create(4, 4, -1), b = Surface_Create(2, 2, -1);
  ASSERT_GE(b, 0);
  g_RunnerGlobals.applicationSurface = a;
  DebugReplyReader r = DebugWritten([](IBuffer* buffer) { Debug_WriteSurfaces(buffer, true); });
  EXPECT_EQ(r.S32(), GR_Texture_Count());
  EXPECT_EQ(r.S32(), a);
  ASSERT_EQ(r.U32(), 2u);
  std::vector<int32_t> ids = {r.S32(), r.S32()};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{a, b}));
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugStateGpu, TheWalkVisitsSurfacesThatShareABucket) {
  // Ids a and a + 128 fall in one bucket of the 128-bucket table.
  const int32_t a = Surface_Create(1, 1, -1);
  int32_t b = a;
  while (b < a + 128) {
    b = Surface_Create(1, 1, -1);
    ASSERT_GE(b, 0);
    if (b < a + 128) Surface_Free(b, false);
  }
  std::vector<int32_t> walked;
  DebugSurfaceWalk walk;
  Debug_BeginSurfaceWalk(&walk);
  while (SurfaceRecord* s = Debug_NextSurface(&walk)) walked.push_back(s->id);
  EXPECT_EQ(walk.bucket, -1);
  EXPECT_EQ(Debug_NextSurface(&walk), nullptr) << "a finished walk stays finished";
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<int32_t>{a, b}));
}

TEST_F(DebugStateGpu, ImagesAreReadBackAndMissingOnesAreMinusOne) {
  const std::vector<uint32_t> pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u,
                                        0x80FFFFFFu, 0xFF000000u, 0xFF102030u};
  const int32_t id = SurfaceWith(3, 2, pixels);
  const int32_t texture = Surface_GetTexture(id);
  DebugReplyReader r = DebugRun(18, DebugRequestBytes()
                                        .U32(4)
                                        .U32(uint32_t(id + 100))
                                        .U32(0)
                                        .U32(uint32_t(id))
                                        .U32(0)
                                        .U32(99999)
                                        .U32(1)
                                        .U32(uint32_t(texture))
                                        .U32(1));
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.S32(), -1) << "no such surface";
  for (int32_t surface : {id, -1}) {
    EXPECT_EQ(r.S32(), texture);
    EXPECT_EQ(r.S32(), surface);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 2u);
    ASSERT_EQ(r.U32(), 24u);
    std::vector<uint32_t> got(6);
    memcpy(got.data(), r.bytes.data() + r.at, 24);
    r.at += 24;
    EXPECT_EQ(got, pixels);
    if (surface == id) {
      EXPECT_EQ(r.S32(), -1) << "no such texture";
    }
  }
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace

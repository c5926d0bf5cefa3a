// Start-up registration of the graphics built-ins, primitive drawing, vertex formats and
// vertex buffers: fills the runner's slots and hooks they serve (only those still empty).
#include "assets/options.h"
#include "assets/path.h"
#include "core/hook.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "sprite/graphics_builtins.h"
#include "sprite/surface_builtins.h"

namespace {

void SetCirclePrecision(int n) {
  GR_Draw_InitCircleTables(n);
}

void SetReleaseMode(bool on) {
  VertexBuffer_SetCheckedWriters(!on);
}

// The newer runtime starts each game fully opaque.
void SetDefaultDrawAlpha() {
  GR_Draw_SetAlpha(1.0f);
}

void ResetDrawDefaults() {
  g_DrawAlpha = 255;
  g_DrawColour = (g_DefaultDrawColour & 0xFFFFFFu) | 0xFF000000u;
}

void SetDrawColour(uint32_t colour) {
  g_DefaultDrawColour = colour;
  GR_Draw_SetColour(colour);
}

void PathLineStrip(const PathDrawVertex* vertices, int count) {
  GR_Draw_LineStrip16(vertices, count);
}
float PathDepth() {
  return g_DrawDepth;
}
uint32_t PathColour() {
  return g_DrawColour;
}

// The vertex buffers go with the formats they were written in, before the device.
void FreeVertexBuffersAndFormats() {
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}

}  // namespace

void Graphics_RegisterModule() {
  Fill(g_KVLRegistrars.Graphic, Graphics_RegisterBuiltins);
  Fill(g_KVLRegistrars.VertexBuffers, VertexBuffer_RegisterBuiltins);
  Fill(g_KVLRegistrars.VertexFormats, VertexFormat_RegisterBuiltins);
  Fill(g_RunnerSlots.SetCirclePrecision, SetCirclePrecision);
  Fill(g_RunnerSlots.VertexBuffers_SetReleaseMode, SetReleaseMode);
  Fill(g_RunnerFreeSteps.VertexFormats, FreeVertexBuffersAndFormats);
  Fill(g_FrameHooks.SetDefaultDrawAlpha, SetDefaultDrawAlpha);
  Fill(g_FrameHooks.ResetDrawDefaults, ResetDrawDefaults);
  Fill(g_OptionsHooks.SetDrawColour, SetDrawColour);
  Fill(g_PathDrawLineStrip, PathLineStrip);
  Fill(g_PathDrawDepth, PathDepth);
  Fill(g_PathDrawColour, PathColour);
  VertexFormat_InstallLookup();
  VertexBuffer_InstallBufferHook();
  SurfaceBuiltins_RegisterModule();
}

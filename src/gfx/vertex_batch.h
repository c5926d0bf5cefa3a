// The one vertex batch of immediate drawing, its ring of device vertex buffers, the
// built-in shaders and input layouts, and clearing the bound targets.
#pragma once
#include <cstdint>

struct D3DTexture;
struct DeviceVertexBuffer;

// Primitive kinds.
enum PrimitiveKind : int32_t {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

// The texture stage the batch's texture is bound to (the base-texture stage of a game
// shader, else 0).
extern int32_t g_BatchTextureStage;

// Room for n vertices of the format (a stride of 16, 24 or 36 bytes, or a vertex-format id);
// the caller fills them before the next call into the batch.
void* GR_VertexBuilder_Alloc(int kind, D3DTexture* texture, int vertexFormat, int n);
void GR_VertexBuilder_ReturnVertices(int n);
void GR_VertexBuilder_Flush();
int GR_VertexBuilder_GetMaxVertices();
int GR_VertexBuilder_GetMinBufferSize();
// Advances the frame stamp, empties the batch and resets the per-frame counters.
void GR_VertexBuilder_NewFrame();
void GR_VertexBuilder_DrawVertexBuffer(int kind, int vertexCount, uint32_t byteOffset,
                                       int vertexFormat, D3DTexture* texture,
                                       DeviceVertexBuffer* buffer);
bool GR_VertexBuilder_CanDrawDirect(int kind);
bool GR_VertexBuilder_CanDrawWithoutShader(uint32_t usageMask);
void GR_VertexBuilder_CreateDeviceObjects();
void GR_VertexBuilder_ReleaseDeviceObjects();

// Clears the current targets. Flags: 1 colour, 2 depth and stencil.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
int GR_D3D_GetFogMode();

// The one vertex batch of immediate drawing, its ring of device vertex buffers, the
// built-in shaders and input layouts, and clearing the bound targets.
#pragma once
#include <cstdint>
#include <memory>

#include "gfx/device_vertex_buffer.h"

struct D3DTexture;

// The batch's two built-in vertex layouts: a coloured point (16 bytes) and a textured,
// coloured point (24 bytes).
struct BatchColourVertex {
  float x, y, z;
  uint32_t colour;
};
struct BatchTexturedVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(BatchColourVertex) == 16 && sizeof(BatchTexturedVertex) == 24,
              "the batch's vertex layouts");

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
// True (the default): the built-in pixel shaders are the variants compiled without the
// alpha test or fog the render state leaves off. False draws with the one shader that
// tests both at run time (tests compare the two).
extern bool g_BuiltinShaderVariants;

// Room for n vertices of the format (a stride of 16, 24 or 36 bytes, or a vertex-format id);
// the caller fills them before the next call into the batch.
void* GR_VertexBuilder_Alloc(int kind, D3DTexture* texture, int vertexFormat, int n);
// Six 24-byte vertices of a triangle list for `texture` that the caller writes as one quad
// closing on its first corner (A B C, C D A: the third and first repeated exactly). A batch
// made of such quads alone draws them indexed without looking at its vertices.
void* GR_VertexBuilder_AllocQuad(D3DTexture* texture);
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

// ---- Beside the batch -----------------------------------------------------------------

// The batch forgets a texture that is being flushed or freed; its pending vertices then
// draw untextured.
void GR_VertexBuilder_ForgetTexture(D3DTexture* texture);
// The one draw path of the batch and of vertex buffers: input layout and shaders by the
// applied game shader and the vertex data, then the state manager's pending state.
class GpuBuffer;
void GR_VertexBuilder_DrawBuffer(int kind, int vertexCount, uint32_t byteOffset, int vertexFormat,
                                 const std::shared_ptr<GpuBuffer>& buffer);

// A triangle list whose six-vertex groups are quads in one of the corner orders the batch
// indexes, kept on the device as four corners a quad by its owner, so that vertices drawn
// unchanged frame after frame are neither copied again nor sent again. It draws through the
// batch's quad indices, the triangles the batch draws from the same vertices.
struct DeviceQuadBuffer {
  DeviceVertexBuffer vertices;
  int32_t order = 0;         // the corner order; 0 while nothing is made
  int32_t vertexCount = 0;   // of the triangle list, six a quad
  bool opaqueWhite = false;  // 24-byte vertices, every one opaque white
};
// Makes `out` from `count` vertices of the format; false (and `out` empty) when they are not
// quads of one order or the device makes no buffer.
bool GR_VertexBuilder_MakeQuadBuffer(const void* vertices, int count, int vertexFormat,
                                     DeviceQuadBuffer* out);
// Draws it, after what the batch holds, with the texture; false, drawing nothing, when the
// applied game shader tells vertices apart by their number.
bool GR_VertexBuilder_DrawQuadBuffer(const DeviceQuadBuffer& quads, D3DTexture* texture);

// Statistics (the debug overlay shows the draw calls and resets the per-frame counters).
struct VertexBatchStats {
  int64_t verticesThisFrame = 0;
  int64_t maxVerticesPerFrame = 0;
  int32_t largestBatch = 0;
  int32_t allocationsThisFrame = 0;
  int32_t drawCallsThisFrame = 0;
  int32_t ringBuffers = 0;
  int32_t mostBuffersTried = 0;
  int32_t mapFailures = 0;
};
extern VertexBatchStats g_BatchStats;
void GR_VertexBuilder_ResetFrameCounters();

// Vertex formats (ids with bit 24 set) as the batch needs them; the vertex-format table,
// a later module, fills the lookup when it registers. While it is null every id is
// unknown.
struct VertexFormatElement {
  uint32_t usage;       // 1 position, 2 colour, 3 normal, 4 texture coordinate, ...
  uint32_t usageIndex;  // how many earlier elements share the usage
  uint32_t type;        // 1 float1 .. 4 float4, 5 colour, 6 ubyte4
  uint32_t offset;
};
struct VertexFormatInfo {
  int32_t stride = 0;
  uint32_t usageMask = 0;  // bit (1 << usage) per element
  const VertexFormatElement* elements = nullptr;
  int32_t count = 0;
};
extern bool (*g_VertexFormatLookup)(int32_t id, VertexFormatInfo* out);
constexpr int32_t kVertexFormatIdBit = 0x1000000;
// Fills usage indices (counting earlier elements of the same usage) of a format's elements.
void GR_VertexFormat_BuildElements(VertexFormatElement* elements, int count);
// The semantic name of a usage code ("POSITION", ..., "INVALID" for an unknown one).
const char* GR_VertexBuilder_SemanticName(uint32_t usage);

// A vertex shader's inputs as {usage, usage index}, and the per-shader cache of input
// layouts by vertex format.
class GpuVertexShader;
class GpuInputLayout;
struct ShaderInputUsage {
  uint32_t usage;
  uint32_t usageIndex;
};
struct InputLayoutCache;
InputLayoutCache* GR_InputLayoutCache_Create();
void GR_InputLayoutCache_Clear(InputLayoutCache* cache);
void GR_InputLayoutCache_Destroy(InputLayoutCache* cache);
// Null when any argument is missing or no layout can be made (remembered per format).
std::shared_ptr<GpuInputLayout> GR_VertexBuilder_GetInputLayout(int vertexFormat,
                                                                InputLayoutCache* cache,
                                                                const ShaderInputUsage* inputs,
                                                                int inputCount,
                                                                const GpuVertexShader* shader);

// The GLSL source of a built-in pair's vertex or pixel shader (pairs 0 to 3).
const char* GR_VertexBuilder_BuiltinSource(int pair, bool pixel);

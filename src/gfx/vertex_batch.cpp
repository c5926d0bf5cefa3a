// The vertex batch and built-in shaders: to be filled in.
#include "gfx/vertex_batch.h"

int32_t g_BatchTextureStage = 0;

void* GR_VertexBuilder_Alloc(int, D3DTexture*, int, int) { return nullptr; }
void GR_VertexBuilder_ReturnVertices(int) {}
void GR_VertexBuilder_Flush() {}
int GR_VertexBuilder_GetMaxVertices() { return 16384; }
int GR_VertexBuilder_GetMinBufferSize() { return 0x90000; }
void GR_VertexBuilder_NewFrame() {}
void GR_VertexBuilder_DrawVertexBuffer(int, int, uint32_t, int, D3DTexture*, DeviceVertexBuffer*) {}
bool GR_VertexBuilder_CanDrawDirect(int kind) { return kind != kPrimTriangleFan; }
bool GR_VertexBuilder_CanDrawWithoutShader(uint32_t mask) { return (mask & 6) == 6; }
void GR_VertexBuilder_CreateDeviceObjects() {}
void GR_VertexBuilder_ReleaseDeviceObjects() {}

void GR_D3D_Clear(uint32_t, float, uint32_t, uint32_t) {}
int GR_D3D_GetFogMode() { return 1; }

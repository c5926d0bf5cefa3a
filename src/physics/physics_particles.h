// Where particle drawing takes its vertices: the renderer's batch, unless a test records.
#pragma once

struct D3DTexture;

using PhysicsParticleVertexAlloc = void* (*)(int kind, D3DTexture* texture, int vertexFormat,
                                             int n);
extern PhysicsParticleVertexAlloc g_PhysicsParticleVertices;

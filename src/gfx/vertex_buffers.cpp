// Vertex buffers: to be filled in.
#include "gfx/vertex_buffers.h"

void VertexBuffer_ReleaseDeviceBuffers() {}

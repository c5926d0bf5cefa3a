// Vertex buffers built by scripts, with their device buffers.
#pragma once

// Releases every vertex buffer's device buffer (shutdown); records and data stay.
void VertexBuffer_ReleaseDeviceBuffers();

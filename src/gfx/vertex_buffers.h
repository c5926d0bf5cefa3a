// Vertex buffers built by scripts: their table, the writers (a checked body that places
// every element where its format puts it, and an unchecked one that appends in call
// order), freezing into a device buffer, and submitting through the batch.
#pragma once
#include <cstdint>

struct D3DTexture;
struct DeviceQuadBuffer;
struct DeviceVertexBuffer;
struct VertexFormat;
class GpuDevice;

struct VertexBufferRecord {
  uint8_t* data = nullptr;  // memory-manager block; kept while frozen, so that a lost
                            // device's buffer can be made again from it
  uint32_t capacity = 0;
  uint32_t writeOffset = 0;
  uint32_t elementCounter = 0;
  uint32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t writingFormat = -1;
  int32_t committedFormat = -1;
  VertexFormat* format = nullptr;  // between begin and end; null once the format is deleted
  DeviceVertexBuffer* device = nullptr;
  GpuDevice* deviceOwner = nullptr;  // the device the device buffer was made on
  // An unfrozen buffer submitted again unchanged draws from a device copy of its quads,
  // made at that second submit and dropped by any write; `quadsOwner` is the device it was
  // made on. Submits since the last write (counted up to 2), and whether its bytes were
  // found to be no quads.
  DeviceQuadBuffer* quads = nullptr;
  GpuDevice* quadsOwner = nullptr;
  uint8_t unchangedSubmits = 0;
  bool noQuads = false;
};

int32_t VertexBuffer_Create(uint32_t size);
VertexBufferRecord* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_Capacity();
// The cores of vertex_begin and vertex_end (raise their runtime errors).
void VertexBuffer_Begin(int32_t index, int32_t format);
void VertexBuffer_End(int32_t index);
// Unchecked writers for compiled code: values appended in call order.
void VertexBuffer_WritePosition(int32_t index, float x, float y);
void VertexBuffer_WriteTexcoord(int32_t index, float u, float v);
void VertexBuffer_WriteColour(int32_t index, uint32_t colour, float alpha);
// Appends raw bytes as one element (the unchecked writers' core).
void VertexBuffer_AppendElement(VertexBufferRecord* record, const void* bytes, uint32_t size);
// Draws the buffer; the texture may be null. Raises the format messages of vertex_submit.
void VertexBuffer_Submit(VertexBufferRecord* record, int kind, D3DTexture* texture);
// False when no device buffer could be made (the buffer stays unfrozen).
bool VertexBuffer_Freeze(VertexBufferRecord* record);
void VertexBuffer_Destroy(VertexBufferRecord* record);
// Deletes every buffer and empties the table.
void VertexBuffer_FreeAll();
void VertexBuffer_ReleaseDeviceBuffers();
// Buffers being written in a format that is deleted stop writing.
void VertexBuffer_ForgetFormat(const VertexFormat* format);
// true: the checked writer, submit and freeze bodies; false: the unchecked ones.
void VertexBuffer_SetCheckedWriters(bool checked);
void VertexBuffer_RegisterBuiltins();
// Lets the binary buffers read vertex buffers.
void VertexBuffer_InstallBufferHook();

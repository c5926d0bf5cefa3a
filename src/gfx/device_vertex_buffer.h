// A device vertex buffer with its bookkeeping: the batch's ring and the vertex-buffer
// built-ins' device buffers.
#pragma once
#include <cstdint>
#include <memory>

class GpuBuffer;

struct DeviceVertexBuffer {
  DeviceVertexBuffer* next = nullptr;  // the ring only
  uint32_t options = 0;                // 0x2 dynamic (CPU writes through maps)
  std::shared_ptr<GpuBuffer> buffer;
  int32_t vertexFormat = 0;
  int32_t stride = 0;
  uint32_t writeOffset = 0;  // ring use: bytes already used this frame
  uint32_t size = 0;         // bytes
  uint64_t lastUsedFrame = 0;

  // Stride and size from the format and count; creates the buffer. Answers true.
  bool Create(int32_t vertexFormat, int32_t vertexCount, uint32_t options);
  // Writes bytes 0 .. min(bytes, size) of a buffer without the dynamic option.
  void Update(const void* data, uint32_t bytes);
  bool IsValid() const { return true; }
};
constexpr uint32_t kDeviceVertexBufferDynamic = 0x2;

// Bytes per vertex of a format: the stride itself, or the format record's; an unknown id
// writes "Invalid vertex format" to the debug console and answers 1.
int32_t GR_VertexBuilder_StrideOf(int32_t vertexFormat);

// Vertex formats: the ordered element lists of script-built vertex buffers, the table of
// finished formats by id, the format under construction and the format built-ins.
#pragma once
#include <cstdint>

struct VertexFormatElement;

// One element of a format.
struct VertexFormatElementRecord {
  uint32_t offset;  // bytes from the vertex's start
  uint32_t type;    // 1..4 floats, 5 colour, 6 four bytes
  uint32_t usage;   // 1 position, 2 colour, 3 normal, 4 texture coordinate, up to 14
  uint32_t bit;     // 1 << position in the format
};

struct VertexFormat {
  uint32_t id = 0;
  int32_t elementCount = 0;
  VertexFormatElementRecord* elements = nullptr;  // memory-manager block
  VertexFormatElement* deviceElements = nullptr;  // the batch's descriptions, after end
  uint32_t elementMask = 0;
  int32_t stride = 0;
  uint32_t usageMask = 0;
};

constexpr uint32_t kVertexFormatIdBase = 0x1000000u;

// Bytes of an element type (0 for an unknown type).
uint32_t VertexFormat_TypeSize(uint32_t type);
// The record of a finished format, or null; the last answer is cached.
VertexFormat* VertexFormat_Find(uint32_t id);
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit);
void VertexFormat_Delete(uint32_t id);
void VertexFormat_FreeAll();
// The format under construction (null when none).
VertexFormat* VertexFormat_UnderConstruction();
void VertexFormat_RegisterBuiltins();
// Fills the batch's format lookup.
void VertexFormat_InstallLookup();

// Byte layout of a compiled shader blob inside the SHDR chunk, shared by the reader and
// the offline writer. Offsets inside a blob count from the blob's start; 0 = none.
//
//   0  u32 (unused)            4  constant-buffer count   8  variable count
//  12  sampler count          16  fourth-list count      20  input count
//  24  bytecode size          28  constant-buffer list   32  variable list
//  36  sampler list           40  fourth list            44  input list
//  48  bytecode ("GL33" + GLSL 330 source)
#pragma once
#include <cstdint>

namespace shader_blob {

constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kConstantBufferEntry = 20;  // name, slot, -, -, size
constexpr uint32_t kVariableEntry = 32;  // name, buffer, offset, size, type, cols, rows, elems
constexpr uint32_t kSamplerEntry = 12;   // name, bind point, -
constexpr uint32_t kFourthEntry = 12;
constexpr uint32_t kInputEntry = 20;  // semantic name, semantic index, -, -, -

// Variable type codes.
enum TypeCode : uint32_t {
  kTypeOther = 0,
  kTypeBool = 1,
  kTypeInt = 2,
  kTypeFloat = 3,  // scalars and vectors
  kTypeUint = 4,
  kTypeMatrix = 5,  // float matrices
};

}  // namespace shader_blob

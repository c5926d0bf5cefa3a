// The SHDR chunk writer and the offline shader "compiler" behind it: a shader's GLSL 330
// source becomes a blob holding the "GL33"-tagged source and four lists (constant
// buffers, variables, samplers, vertex inputs) laid out by the std140 rules.
//
//   gamedata::WriteShaders(w, {{.name = "sh_tint", .vertex = vs, .pixel = ps}});
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

// What the writer works out from one stage's source.
struct ShaderReflection {
  struct ConstantBuffer {
    std::string name;
    uint32_t slot = 0;  // declaration order among the stage's blocks
    uint32_t size = 0;  // bytes, a multiple of 16
  };
  struct Variable {
    std::string name;
    uint32_t buffer = 0;  // index into constantBuffers
    uint32_t offset = 0, size = 0;
    uint32_t type = 0;  // shader_blob::TypeCode
    uint32_t columns = 1, rows = 1;
    uint32_t elements = 0;  // 0 = not an array
  };
  struct Sampler {
    std::string name;
    uint32_t bindPoint = 0;  // first texture stage (arrays take one per element)
  };
  struct Input {
    std::string semantic;  // from the input's name: position, colour, normal, ...
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
  };
  std::vector<ConstantBuffer> constantBuffers;
  std::vector<Variable> variables;
  std::vector<Sampler> samplers;
  std::vector<Input> inputs;  // vertex stage only, by location
};

// False with `error` set when the source uses what the writer cannot lay out (structs
// in blocks, uniforms outside blocks other than samplers, inputs without a location).
bool ReflectGlsl(const std::string& source, bool vertexStage, ShaderReflection* out,
                 std::string* error);
// The blob of one stage. Throws std::invalid_argument when ReflectGlsl fails.
std::vector<uint8_t> BuildShaderBlob(const std::string& source, bool vertexStage);

struct ShaderSpec {
  bool present = true;
  std::string name = {};
  uint32_t type = 2;                    // type 1 takes matrix uniforms transposed
  std::string vertex = {}, pixel = {};  // GLSL 330 sources; empty = no blob
  // Blob bytes written as given instead of one built from the source (for damaged or
  // foreign blobs, or a compiler message in place of a blob).
  std::optional<std::vector<uint8_t>> vertexBlob = {}, pixelBlob = {};
  std::vector<std::string> attributes = {};
  bool extension = true;
  uint32_t version = 2;
};
void WriteShaders(GameDataWriter& w, const std::vector<ShaderSpec>& shaders);

}  // namespace gamedata

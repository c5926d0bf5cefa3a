// What the vertex batch needs of the game shader the device draws with.
#pragma once
#include <memory>

class GpuInputLayout;
class GpuVertexShader;
class GpuPixelShader;

enum class GameShaderDraw {
  kNone,         // no game shader: the built-in pairs draw
  kReady,        // constant buffers committed; draw with the shaders and layout given
  kNotCompiled,  // the applied shader has no device pair
};
// For the applied game shader: commits its constant buffers and gives its shaders and its
// input layout for the vertex format (null when none can be made).
GameShaderDraw GR_Shader_PrepareDraw(int vertexFormat, std::shared_ptr<GpuInputLayout>* layout,
                                     std::shared_ptr<GpuVertexShader>* vs,
                                     std::shared_ptr<GpuPixelShader>* ps);
// True when the applied game shader's vertex stage reads the number of each vertex.
bool GR_Shader_AppliedReadsVertexId();

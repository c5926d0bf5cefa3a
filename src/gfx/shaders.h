// The game's shaders from the SHDR chunk: the shader table, device pairs, uniforms and
// samplers, and the shader the vertex batch draws with.
#pragma once
#include <cstdint>
#include <memory>

struct Matrix44;
struct GameImage;
class GpuInputLayout;

// One shader of the game file. Names point into the game-file image.
struct ShaderRecord {
  int32_t index = 0;
  const char* name = nullptr;
  int32_t type = 0;
  // Words 2 to 9: six blocks for other targets, then the vertex and pixel blobs.
  const uint8_t* data[8] = {};
  // Bytes from each blob's start to the end of the image (what its offsets may reach).
  uint32_t vertexBlobSpan = 0, pixelBlobSpan = 0;
  struct Block {
    const uint8_t* data;
    uint32_t size;
  };
  Block further[4] = {};
  const uint8_t* furtherData[2] = {};
  // Null when the shader compiled; otherwise an owned message.
  char* errorText = nullptr;
  uint8_t errorStage = 0;  // 0 vertex, 1 pixel
  int32_t attributeCount = 0;
  const char** attributes = nullptr;
  int32_t pair = -1;
  int32_t baseTextureStage = -1;
  // kv_Matrices, kv_Lights_Direction, kv_Lights_PosRange, kv_Lights_Colour,
  // kv_AmbientColour, kv_LightingEnabled.
  int32_t builtinUniforms[6] = {-1, -1, -1, -1, -1, -1};

  const uint8_t* vertexBlob() const { return data[6]; }
  const uint8_t* pixelBlob() const { return data[7]; }
};
constexpr int kShaderUniformMatrices = 0;
constexpr int kShaderUniformLightsDirection = 1;
constexpr int kShaderUniformLightsPosRange = 2;
constexpr int kShaderUniformLightsColour = 3;
constexpr int kShaderUniformAmbientColour = 4;
constexpr int kShaderUniformLightingEnabled = 5;

// The SHDR chunk reader. A record whose offsets, sizes, counts or names fall outside the
// image fails the load, naming the shader.
bool Shader_Load(uint8_t* data, uint32_t length, const GameImage& image);
// Deletes every record (and the pairs' device objects stay until shutdown).
void Shader_FreeAll();
int32_t Shader_GetCount();

// The device pair of a record: its index, or -1 when the vertex shader cannot be made,
// -2 when the pixel shader cannot. Spans bound what the blobs' offsets may reach.
int32_t GR_Shader_CreatePair(const uint8_t* vertexBlob, uint32_t vertexSpan,
                             const uint8_t* pixelBlob, uint32_t pixelSpan);
bool GR_Shader_Compile(ShaderRecord* record);
int32_t GR_Shader_GetUniform(const ShaderRecord* record, const char* name);
int32_t GR_Shader_GetSamplerIndex(const ShaderRecord* record, const char* name);

// Values for the applied shader; false (nothing stored) for a negative or stale handle
// or when no shader with a pair is applied.
bool GR_Shader_SetUniformF(int32_t handle, int n, float a, float b, float c, float d);
bool GR_Shader_SetUniformI(int32_t handle, int n, double a, double b, double c, double d);
bool GR_Shader_SetUniformFArray(int32_t handle, int n, const float* values);
bool GR_Shader_SetUniformIArray(int32_t handle, int n, const int32_t* values);
bool GR_Shader_SetUniformMatrix(int32_t handle, int n, const float* matrices);
bool GR_Shader_SetUniformData(int32_t pair, int32_t handle, const void* data, uint32_t bytes);
void GR_Shader_CommitConstantBuffers(int32_t pair);
std::shared_ptr<GpuInputLayout> GR_Shader_GetInputLayout(int32_t pair, int vertexFormat);
// The CPU copy of a uniform's bytes (for tests and the debugger); null for a bad handle.
const uint8_t* GR_Shader_UniformData(int32_t pair, int32_t handle, uint32_t* size);

// Device loss and shutdown.
void GR_Shader_ReleaseAll();
void GR_Shader_RecreateAll();

// Shader state: the record asked for, the one the device draws with, and whether they
// differ.
void Shader_SetWanted(ShaderRecord* record);
ShaderRecord* Shader_GetWanted();
ShaderRecord* Shader_GetApplied();
bool Shader_Changed();
void Shader_Apply();
// Hands the five device matrix slots to the applied shader's matrix uniform; nothing
// when no shader is applied.
void GR_Shader_SetMatrices(const Matrix44* slots);

// Accessors for other modules.
ShaderRecord* Shader_Get(int index);
bool Shader_IsValid(int index);
int Shader_FindByName(const char* name);
const char* Shader_GetName(int index);

// Direct entry points of compiled game code.
struct RValue;
void Shader_Set(int index);
void Shader_Reset();
void Shader_SetUniformF(int argc, RValue* args);
void Shader_SetUniformI(int argc, RValue* args);

// The shader and texture-stage built-ins.
void Shader_RegisterBuiltins();
// Registers the SHDR reader, the asset lookups, the error heading's hook and the
// built-in registrar; run once at start-up with the renderer's registration.
void Shaders_RegisterModule();

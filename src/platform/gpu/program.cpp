// Linking a vertex and pixel shader pair into a GL program: uniform blocks and samplers
// bound to the slots of their stage, and the reflection the renderer reads.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/core.h"

namespace {

// Links a vertex and a pixel shader into one GL program and caches the outcome for the pair.
// GpuCore::GetProgram looks the pair up by serial numbers, links it, then walks the active uniform
// blocks and the uniforms outside them. It matches each by name to the declarations of one stage,
// gives it a binding or texture unit there and records it in the program's reflection. The helpers
// before it turn GL type codes and names into the form the reflection keeps. A failed pair stays
// cached with its message, so asking again returns null and restores last_error without linking
// anew.
struct TypeInfo {
  GpuScalarType type;
  uint32_t columns, rows;
};

// For vectors, columns is the number of components and rows is 1, so rows > 1 marks a matrix; the
// size computation in GetProgram relies on this. An unknown type returns false and leaves *out
// untouched, which lets the caller preset a fallback.
bool DescribeType(GLenum t, TypeInfo* out) {
  switch (t) {
    case GL_FLOAT:
      *out = {GpuScalarType::kFloat, 1, 1};
      return true;
    case GL_FLOAT_VEC2:
      *out = {GpuScalarType::kFloat, 2, 1};
      return true;
    case GL_FLOAT_VEC3:
      *out = {GpuScalarType::kFloat, 3, 1};
      return true;
    case GL_FLOAT_VEC4:
      *out = {GpuScalarType::kFloat, 4, 1};
      return true;
    case GL_INT:
      *out = {GpuScalarType::kInt, 1, 1};
      return true;
    case GL_INT_VEC2:
      *out = {GpuScalarType::kInt, 2, 1};
      return true;
    case GL_INT_VEC3:
      *out = {GpuScalarType::kInt, 3, 1};
      return true;
    case GL_INT_VEC4:
      *out = {GpuScalarType::kInt, 4, 1};
      return true;
    case GL_UNSIGNED_INT:
      *out = {GpuScalarType::kUint, 1, 1};
      return true;
    case GL_UNSIGNED_INT_VEC2:
      *out = {GpuScalarType::kUint, 2, 1};
      return true;
    case GL_UNSIGNED_INT_VEC3:
      *out = {GpuScalarType::kUint, 3, 1};
      return true;
    case GL_UNSIGNED_INT_VEC4:
      *out = {GpuScalarType::kUint, 4, 1};
      return true;
    case GL_BOOL:
      *out = {GpuScalarType::kBool, 1, 1};
      return true;
    case GL_BOOL_VEC2:
      *out = {GpuScalarType::kBool, 2, 1};
      return true;
    case GL_BOOL_VEC3:
      *out = {GpuScalarType::kBool, 3, 1};
      return true;
    case GL_BOOL_VEC4:
      *out = {GpuScalarType::kBool, 4, 1};
      return true;
    // GL's matCxR has C columns of R rows.
    case GL_FLOAT_MAT2:
      *out = {GpuScalarType::kFloat, 2, 2};
      return true;
    case GL_FLOAT_MAT3:
      *out = {GpuScalarType::kFloat, 3, 3};
      return true;
    case GL_FLOAT_MAT4:
      *out = {GpuScalarType::kFloat, 4, 4};
      return true;
    case GL_FLOAT_MAT2x3:
      *out = {GpuScalarType::kFloat, 2, 3};
      return true;
    case GL_FLOAT_MAT2x4:
      *out = {GpuScalarType::kFloat, 2, 4};
      return true;
    case GL_FLOAT_MAT3x2:
      *out = {GpuScalarType::kFloat, 3, 2};
      return true;
    case GL_FLOAT_MAT3x4:
      *out = {GpuScalarType::kFloat, 3, 4};
      return true;
    case GL_FLOAT_MAT4x2:
      *out = {GpuScalarType::kFloat, 4, 2};
      return true;
    case GL_FLOAT_MAT4x3:
      *out = {GpuScalarType::kFloat, 4, 3};
      return true;
    default:
      return false;
  }
}

// Decides which uniforms may live outside a block: GetProgram fails the pair when this answers
// false for one.
bool IsSamplerGlType(GLenum t) {
  switch (t) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
      return true;
    default:
      return false;
  }
}

// GL reports an array by its first element, so "lights[0]" becomes "lights" with was_array true.
// Only a trailing "[0]" counts: "a[0].b" comes back unchanged with was_array false.
std::string StripArray(const std::string& name, bool* was_array) {
  *was_array = name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0;
  return *was_array ? name.substr(0, name.size() - 3) : name;
}

// The position in declaration order is the slot. A block the linker drops still holds its place,
// so the slots of the others do not depend on what the shader ends up using.
int IndexOfBlock(const GpuStageDeclarations& d, const std::string& name) {
  for (size_t i = 0; i < d.blocks.size(); ++i)
    if (d.blocks[i] == name) return static_cast<int>(i);
  return -1;
}

// The first stage unit of the sampler (array elements follow it), or -1.
int UnitOfSampler(const GpuStageDeclarations& d, const std::string& name) {
  // With "uniform sampler2D a[2], b;" a starts at unit 0 and b at unit 2. Declared counts are
  // added up, so an unused array element still takes its unit.
  int unit = 0;
  for (const auto& s : d.samplers) {
    if (s.name == name) return unit;
    unit += static_cast<int>(s.count);
  }
  return -1;
}

std::string ProgramLog(GLuint p) {
  GLint len = 0;
  gl.glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
  // GL's length includes the terminating zero, which the loop below trims along with trailing
  // newlines.
  std::string log(len > 0 ? len : 0, '\0');
  if (len > 0) gl.glGetProgramInfoLog(p, len, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

}  // namespace

const GpuCore::Program* GpuCore::GetProgram(const GpuVertexShader& vs, const GpuPixelShader& ps) {
  auto key = std::make_pair(vs.serial_, ps.serial_);
  auto found = programs.find(key);
  if (found != programs.end()) {
    // Another call may have changed last_error since this pair failed, so the stored message is
    // put back.
    if (!found->second.ok) last_error = found->second.error;
    return found->second.ok ? &found->second : nullptr;
  }
  // The entry exists from here on, so a failure is remembered as well as a success.
  Program& p = programs[key];
  GLuint prog = gl.glCreateProgram();
  p.name = prog;
  gl.glAttachShader(prog, vs.name_);
  gl.glAttachShader(prog, ps.name_);
  gl.glLinkProgram(prog);
  // A linked program keeps its own executable. Detaching lets GL free the shader objects once they
  // are deleted, even while this program lives on.
  gl.glDetachShader(prog, vs.name_);
  gl.glDetachShader(prog, ps.name_);
  GLint linked = 0;
  gl.glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  // Serves the rule checks below as well as real link errors, so they share one message prefix.
  // The GL program object stays in p.name.
  auto fail = [&](const std::string& why) -> const Program* {
    p.ok = false;
    p.error = "shader pair does not link: " + why;
    last_error = p.error;
    return nullptr;
  };
  if (!linked) return fail(ProgramLog(prog));

  const GpuStageDeclarations& vd = vs.decl_;
  const GpuStageDeclarations& pd = ps.decl_;
  GpuProgramReflection& r = p.reflection;
  for (const auto& in : vs.inputs_) r.inputs.push_back(in);

  // Uniform blocks: the vertex stage's slot s is binding s, the pixel stage's 8 + s.
  GLint block_count = 0;
  gl.glGetProgramiv(prog, GL_ACTIVE_UNIFORM_BLOCKS, &block_count);
  for (GLint b = 0; b < block_count; ++b) {
    char name[256] = {0};
    gl.glGetActiveUniformBlockName(prog, b, sizeof name, nullptr, name);
    int vslot = IndexOfBlock(vd, name), pslot = IndexOfBlock(pd, name);
    // GL merges blocks of the same name into one block with one binding, which could not follow
    // two stages' slots at once.
    if (vslot >= 0 && pslot >= 0)
      return fail(std::string("uniform block ") + name +
                  " is declared in both stages; give each stage's blocks their own names");
    // The name is missing from both lists when, for example, a macro produced it, or when GL
    // reports a block array as "Name[0]".
    if (vslot < 0 && pslot < 0)
      return fail(std::string("uniform block ") + name + " is not declared at file level");
    GpuConstantBufferInfo cb;
    cb.name = name;
    cb.stage = vslot >= 0 ? GpuShaderStage::kVertex : GpuShaderStage::kPixel;
    cb.slot = static_cast<uint32_t>(vslot >= 0 ? vslot : pslot);
    // A vertex slot of 8 would land on binding 8, which belongs to the pixel stage's slot 0.
    if (cb.slot >= static_cast<uint32_t>(kGpuMaxConstantSlots))
      return fail(std::string("uniform block ") + name + " is beyond the stage's 8 slots");
    gl.glUniformBlockBinding(prog, b, cb.stage == GpuShaderStage::kVertex ? cb.slot : 8 + cb.slot);
    GLint size = 0, members = 0;
    gl.glGetActiveUniformBlockiv(prog, b, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    gl.glGetActiveUniformBlockiv(prog, b, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &members);
    cb.size = static_cast<uint32_t>(size);
    std::vector<GLint> idx(members > 0 ? members : 0);
    if (members > 0)
      gl.glGetActiveUniformBlockiv(prog, b, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, idx.data());
    // GL hands the indices out as signed values but takes them back as unsigned ones.
    std::vector<GLuint> uidx(idx.begin(), idx.end());
    std::vector<GLint> offs(members), strides(members), mstrides(members), rowmaj(members);
    if (members > 0) {
      gl.glGetActiveUniformsiv(prog, members, uidx.data(), GL_UNIFORM_OFFSET, offs.data());
      gl.glGetActiveUniformsiv(prog, members, uidx.data(), GL_UNIFORM_ARRAY_STRIDE, strides.data());
      gl.glGetActiveUniformsiv(prog, members, uidx.data(), GL_UNIFORM_MATRIX_STRIDE,
                               mstrides.data());
      gl.glGetActiveUniformsiv(prog, members, uidx.data(), GL_UNIFORM_IS_ROW_MAJOR, rowmaj.data());
    }
    for (GLint m = 0; m < members; ++m) {
      char uname[256] = {0};
      GLint count = 0;
      GLenum type = 0;
      gl.glGetActiveUniform(prog, uidx[m], sizeof uname, nullptr, &count, &type, uname);
      GpuUniformInfo u;
      bool array = false;
      std::string full = StripArray(uname, &array);
      // GL prefixes members with the block name when the block has an instance name: "Camera.view"
      // is stored as "view". Without an instance name there is no prefix to remove.
      std::string prefix = cb.name + ".";
      if (full.compare(0, prefix.size(), prefix) == 0) full = full.substr(prefix.size());
      u.name = full;
      // A type that DescribeType does not know keeps these values and is recorded as kOther.
      TypeInfo ti{GpuScalarType::kOther, 1, 1};
      DescribeType(type, &ti);
      u.type = ti.type;
      u.columns = ti.columns;
      u.rows = ti.rows;
      u.offset = static_cast<uint32_t>(offs[m]);
      // 0 means not an array; an array of length one is recorded as 1.
      u.elements = array ? static_cast<uint32_t>(count) : 0;
      u.array_stride = static_cast<uint32_t>(strides[m]);
      u.matrix_stride = static_cast<uint32_t>(mstrides[m]);
      u.row_major = rowmaj[m] != 0;
      // Bytes from the start of one element to the end of its last component, with 4 bytes per
      // component and no trailing padding. With a matrix stride of 16, a column-major mat4 takes 3
      // * 16 + 16 = 64 and a mat3 takes 2 * 16 + 12 = 44. Row-major storage steps over rows
      // instead, so a mat4x3 takes 2 * 16 + 16 = 48.
      uint32_t element;
      if (ti.rows > 1) {
        element = u.row_major ? (ti.rows - 1) * u.matrix_stride + ti.columns * 4
                              : (ti.columns - 1) * u.matrix_stride + ti.rows * 4;
      } else {
        element = ti.columns * 4;
      }
      // The last array element counts without its padding: a vec3[4] with stride 16 takes 3 * 16 +
      // 12 = 60 bytes.
      u.size = u.elements > 1 ? (u.elements - 1) * u.array_stride + element : element;
      cb.members.push_back(u);
    }
    // GL need not list members in declaration order, so the offsets set it.
    std::sort(cb.members.begin(), cb.members.end(),
              [](const GpuUniformInfo& a, const GpuUniformInfo& b) { return a.offset < b.offset; });
    r.constant_buffers.push_back(std::move(cb));
  }
  std::stable_sort(r.constant_buffers.begin(), r.constant_buffers.end(),
                   [](const GpuConstantBufferInfo& a, const GpuConstantBufferInfo& b) {
                     if (a.stage != b.stage) return a.stage < b.stage;
                     return a.slot < b.slot;
                   });

  // Samplers and loose uniforms.
  GLint uniform_count = 0;
  gl.glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &uniform_count);
  // glUniform1iv writes to the program in use, so this one must be current before the loop.
  // bound_program is updated with it to keep the record of the current program true.
  gl.glUseProgram(prog);
  bound_program = prog;
  for (GLint u = 0; u < uniform_count; ++u) {
    GLuint ui = static_cast<GLuint>(u);
    GLint block = -1;
    gl.glGetActiveUniformsiv(prog, 1, &ui, GL_UNIFORM_BLOCK_INDEX, &block);
    // Members of blocks are already recorded above; uniforms outside blocks report -1.
    if (block >= 0) continue;
    char uname[256] = {0};
    GLint count = 0;
    GLenum type = 0;
    gl.glGetActiveUniform(prog, ui, sizeof uname, nullptr, &count, &type, uname);
    bool array = false;
    std::string name = StripArray(uname, &array);
    // Built-in uniforms are skipped before the type check, which would otherwise fail the pair.
    if (name.compare(0, 3, "gl_") == 0) continue;
    if (!IsSamplerGlType(type))
      return fail("uniform " + name +
                  " is outside any uniform block; only uniform blocks are fed by constant "
                  "buffers");
    int vunit = UnitOfSampler(vd, name), punit = UnitOfSampler(pd, name);
    // A uniform named alike in both stages is a single uniform in GL and cannot hold a different
    // unit for each stage.
    if (vunit >= 0 && punit >= 0) return fail("sampler " + name + " is declared in both stages");
    if (vunit < 0 && punit < 0) return fail("sampler " + name + " is not declared at file level");
    GpuSamplerInfo si;
    si.name = name;
    si.stage = vunit >= 0 ? GpuShaderStage::kVertex : GpuShaderStage::kPixel;
    si.slot = static_cast<uint32_t>(vunit >= 0 ? vunit : punit);
    // Counts the whole array: slot 6 with 3 elements gives 9 and fails. This also keeps the loop
    // below inside units[].
    if (si.slot + count > static_cast<uint32_t>(kGpuMaxTextureStages))
      return fail("sampler " + name + " is beyond the stage's 8 texture stages");
    GLint units[kGpuMaxTextureStages];
    // Pixel samplers use units 0 to 7 and vertex samplers 8 to 15, the reverse of the uniform
    // block bindings. A vertex sampler in slot 2 therefore reads unit 10.
    int base = si.stage == GpuShaderStage::kVertex ? kGpuMaxTextureStages : 0;
    for (GLint e = 0; e < count; ++e) units[e] = base + static_cast<GLint>(si.slot) + e;
    // The name goes in as GL reported it, with any "[0]", and one call sets the units of the whole
    // array.
    gl.glUniform1iv(gl.glGetUniformLocation(prog, uname), count, units);
    r.samplers.push_back(si);
  }
  std::stable_sort(r.samplers.begin(), r.samplers.end(),
                   [](const GpuSamplerInfo& a, const GpuSamplerInfo& b) {
                     if (a.stage != b.stage) return a.stage < b.stage;
                     return a.slot < b.slot;
                   });
  // Reached only after the link and each check on blocks and samplers has passed.
  p.ok = true;
  return &p;
}

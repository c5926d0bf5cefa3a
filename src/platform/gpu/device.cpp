// The device: GL context creation on the window, capabilities, resources and state
// objects, and the device-loss hook.
#include "platform/gpu/device.h"
#include "core/sanitizer.h"
#include "platform/window/display.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/gpu/context.h"
#include "platform/gpu/core.h"
#include "platform/gpu/swap_chain.h"

// Creates the OpenGL 3.3 core context on an SDL window, records in a GpuCore what the driver can
// do, and makes the textures, buffers, shaders, state objects and swap chains used with it.
// GpuDevice::Create has to run first, since it loads the GL entry points and fills the core that
// the device, its context and GL-backed objects then share. The creation methods empty their out
// pointer, refuse on a lost device, check the description and hand the object over only on
// success. State objects are cached by a byte key of their description. Once the device is
// destroyed, `alive` is false and surviving objects make no GL calls.
GpuCounters g_GpuCounters;

namespace {

// Keys of state descriptions: every field appended in order, so equal descriptions (and
// only those) give equal keys whatever the padding between fields holds.
template <typename T>
void KeyAdd(std::string* key, const T& v) {
  // Takes the raw bytes of one field, so floats are compared by bits: 0.0f and -0.0f give two
  // keys. Passing a whole struct instead of its fields would bring its padding into the key.
  key->append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A field added to a description must be appended in its StateKey too. Left out, two descriptions
// that differ only in that field would share a key, and the second caller would get the first
// one's state.
std::string StateKey(const GpuBlendDesc& d) {
  std::string k;
  KeyAdd(&k, d.alpha_to_coverage);
  KeyAdd(&k, d.independent_blend);
  // Every target is keyed, even with independent_blend off, so descriptions that differ only in a
  // later target still give separate objects.
  for (const GpuTargetBlendDesc& t : d.target) {
    KeyAdd(&k, t.blend_enable);
    KeyAdd(&k, t.src_blend);
    KeyAdd(&k, t.dest_blend);
    KeyAdd(&k, t.blend_op);
    KeyAdd(&k, t.src_blend_alpha);
    KeyAdd(&k, t.dest_blend_alpha);
    KeyAdd(&k, t.blend_op_alpha);
    KeyAdd(&k, t.write_mask);
  }
  return k;
}

// The fields have fixed sizes and a fixed order, so no separator is needed between the front face
// and the back face: swapping two different faces changes the key.
void KeyAddFace(std::string* k, const GpuStencilFaceDesc& f) {
  KeyAdd(k, f.fail);
  KeyAdd(k, f.depth_fail);
  KeyAdd(k, f.pass);
  KeyAdd(k, f.func);
}

std::string StateKey(const GpuDepthStencilDesc& d) {
  std::string k;
  KeyAdd(&k, d.depth_enable);
  KeyAdd(&k, d.depth_write);
  KeyAdd(&k, d.depth_func);
  KeyAdd(&k, d.stencil_enable);
  KeyAdd(&k, d.stencil_read_mask);
  KeyAdd(&k, d.stencil_write_mask);
  KeyAddFace(&k, d.front);
  KeyAddFace(&k, d.back);
  return k;
}

std::string StateKey(const GpuRasterizerDesc& d) {
  std::string k;
  KeyAdd(&k, d.fill);
  KeyAdd(&k, d.cull);
  KeyAdd(&k, d.front_counter_clockwise);
  KeyAdd(&k, d.depth_bias);
  KeyAdd(&k, d.depth_bias_clamp);
  KeyAdd(&k, d.slope_scaled_depth_bias);
  KeyAdd(&k, d.depth_clip);
  KeyAdd(&k, d.scissor_enable);
  KeyAdd(&k, d.multisample);
  KeyAdd(&k, d.antialiased_lines);
  return k;
}

// Fields count even where the sampler makes no use of them: with `anisotropic` off, max_anisotropy
// 1 and 16 still give two keys and two GL samplers.
std::string StateKey(const GpuSamplerDesc& d) {
  std::string k;
  KeyAdd(&k, d.min_filter);
  KeyAdd(&k, d.mag_filter);
  KeyAdd(&k, d.mip_filter);
  KeyAdd(&k, d.anisotropic);
  KeyAdd(&k, d.address_u);
  KeyAdd(&k, d.address_v);
  KeyAdd(&k, d.address_w);
  KeyAdd(&k, d.mip_lod_bias);
  KeyAdd(&k, d.max_anisotropy);
  KeyAdd(&k, d.comparison);
  for (float c : d.border_color) KeyAdd(&k, c);
  KeyAdd(&k, d.min_lod);
  KeyAdd(&k, d.max_lod);
  return k;
}

// A game that makes endless distinct descriptions starts the cache afresh past this many.
constexpr size_t kMaxCachedStates = 4096;

// Answers null on a miss. Callers assign the result straight to their out pointer and test it, so
// a miss leaves that pointer null while they build the state.
template <typename State>
std::shared_ptr<State> CachedState(std::map<std::string, std::shared_ptr<State>>& cache,
                                   const std::string& key) {
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : it->second;
}

template <typename State>
void KeepState(std::map<std::string, std::shared_ptr<State>>& cache, std::string key,
               const std::shared_ptr<State>& state) {
  // Clearing drops only the cache's own references: states that callers still hold live on. The
  // same description asked for later then gives a second object, so two equal states need not be
  // the same pointer.
  if (cache.size() >= kMaxCachedStates) cache.clear();
  // emplace does not replace an entry that is already there; the callers come here only after
  // CachedState found none. The counter below therefore counts new objects, not cache hits.
  cache.emplace(std::move(key), state);
  ++g_GpuCounters.states_created;
}

// Counts the levels down to 1 x 1, halving with rounding down and holding each side at 1. 256 x 64
// gives 9 levels, as the longer side decides; 5 x 3 gives 3 (5 x 3, 2 x 1, 1 x 1).
int LevelCount(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    ++n;
  }
  return n;
}

// Compares without regard to case, so "Position" matches "POSITION"; a null name matches nothing.
// The semantic index is not part of the name and is compared separately by CreateInputLayout. The
// casts to unsigned char are needed because toupper is undefined for negative values.
bool SameSemantic(const char* a, const std::string& b) {
  if (!a) return false;
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string ShaderLog(GLuint s) {
  GLint len = 0;
  gl.glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
  // GL's length includes the terminating zero, which therefore lands inside the string and is
  // stripped below together with trailing newlines. A length of 0 gives an empty log.
  std::string log(len > 0 ? len : 0, '\0');
  if (len > 0) gl.glGetShaderInfoLog(s, len, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// Tells int and uint inputs from float ones. CreateVertexShader stores the answer per input, and
// CreateInputLayout holds the vertex element's format against it.
bool IsIntegerAttribType(GLenum t) {
  switch (t) {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_VEC2:
    case GL_UNSIGNED_INT_VEC3:
    case GL_UNSIGNED_INT_VEC4:
      return true;
    default:
      return false;
  }
}

void GLAPIENTRY OnDriverMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                                GLsizei length, const GLchar* message, const void* user) {
  // Shader compiler messages reach the caller through the creation result instead.
  if (type != GL_DEBUG_TYPE_ERROR || source != GL_DEBUG_SOURCE_API) return;
  // `user` is the plain GpuCore pointer registered in GpuDevice::Create; it owns nothing, so the
  // callback has to be taken off before the core goes, which ~GpuDevice does. Synchronous debug
  // output makes this run inside the failing GL call, on its thread, so the counter and text need
  // no lock.
  GpuCore* core = static_cast<GpuCore*>(const_cast<void*>(user));
  ++core->driver_errors;
  // The text belongs to the driver and is only good during the callback, so it is copied. Without
  // a positive length it is read up to its terminating zero.
  core->last_driver_error.assign(message,
                                 length > 0 ? static_cast<size_t>(length) : std::strlen(message));
  DebugConsole->Output("GPU driver error: %s\n", core->last_driver_error.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Object lifetimes: GL names are deleted only while the GL context exists.

GpuTexture2D::~GpuTexture2D() {
  // name_ is 0 for a staging texture, which lives in plain memory. The shared core_ lets a texture
  // that outlives its device still read `alive` and skip the GL call.
  if (core_ && core_->alive && name_) glDeleteTextures(1, &name_);
}
int GpuTexture2D::level_width(int level) const {
  // Each level halves the one above, but no side drops below 1: at level 5 a 64 x 8 texture is 2 x
  // 1, since 8 >> 5 is 0.
  return std::max(desc_.width >> level, 1);
}
int GpuTexture2D::level_height(int level) const {
  return std::max(desc_.height >> level, 1);
}

GpuBuffer::~GpuBuffer() {
  if (!core_ || !core_->alive) return;
  if (name_) gl.glDeleteBuffers(1, &name_);
  // Storage set aside by earlier discards has GL names of its own, so deleting name_ alone would
  // leak it. Deleting a buffer also unmaps it, so persistently mapped storage needs no unmap call
  // first.
  for (const RetiredStorage& r : retired_) gl.glDeleteBuffers(1, &r.name);
}

GpuVertexShader::~GpuVertexShader() {
  if (!core_) return;
  // Programs linked from this shader leave the cache with it. This runs even when the GL context
  // is gone, since ForgetShader then only erases the entries. A shader abandoned halfway through
  // creation has no core_ yet and was never in the cache.
  core_->ForgetShader(serial_);
  if (core_->alive && name_) gl.glDeleteShader(name_);
}

GpuPixelShader::~GpuPixelShader() {
  if (!core_) return;
  core_->ForgetShader(serial_);
  if (core_->alive && name_) gl.glDeleteShader(name_);
}

GpuSamplerState::~GpuSamplerState() {
  if (core_ && core_->alive && name_) gl.glDeleteSamplers(1, &name_);
}

// ---------------------------------------------------------------------------------------
// Creation and capabilities.

namespace {

#if defined(KV_ADDRESS_SANITIZER)
// The leak check of AddressSanitizer runs after the window system has unloaded the GL
// driver, whose leaks then show under no module and match no suppression by name: in
// such a build the driver's libraries stay loaded to the end of the process.
void KeepGlDriverLoaded() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  std::vector<std::string> names;
  // The names are gathered first and opened after the walk, so that dlopen is not called from
  // inside the loader's own iteration. Returning 0 from the callback carries the walk on to the
  // next library.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                     std::strstr(name, "_mesa.so")))
          static_cast<std::vector<std::string>*>(found)->push_back(name);
        return 0;
      },
      &names);
  // RTLD_NOLOAD touches only libraries already in the process, and RTLD_NODELETE pins them there.
  // The returned handles are not needed for that and are not kept.
  for (const std::string& name : names)
    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void KeepGlDriverLoaded() {}
#endif

}  // namespace

GpuResult GpuDevice::Create(SDL_Window* window, const GpuDeviceOptions& options,
                            std::unique_ptr<GpuDevice>* out, std::string* error) {
  out->reset();
  // No core exists yet to keep a last_error, so failures here go to the caller's `error` string,
  // which may be null, and always answer kFail with *out empty.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return GpuResult::kFail;
  };
  if (!window) return fail("no window to create the GPU device on");
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
    return fail("the window was not created with SDL_WINDOW_OPENGL");
  // SDL reads these attributes when it creates the context, so they have to be set before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx)
    return fail(std::string("could not create an OpenGL 3.3 core context: ") + SDL_GetError());
  if (SDL_GL_MakeCurrent(window, ctx) != 0) {
    std::string why = std::string("could not make the OpenGL context current: ") + SDL_GetError();
    // Nothing owns the context until the device is built, so each failure from here on must delete
    // it by hand. SDL_GetError is read first, as the delete could replace its text.
    SDL_GL_DeleteContext(ctx);
    return fail(why);
  }
  const char* missing = nullptr;
  // Needs the context to be current, as made above: the driver's entry points belong to a context.
  // On failure `missing` names what was not found.
  if (!GpuGl_Load(&missing)) {
    SDL_GL_DeleteContext(ctx);
    return fail(std::string("the OpenGL driver lacks ") + missing);
  }
  KeepGlDriverLoaded();

  auto core = std::make_shared<GpuCore>();
  core->window = window;
  core->gl_context = ctx;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Both tests are needed: a loader may return an address for a function the context does not
  // support, and a version says nothing about whether the pointer was loaded. 4.5, 4.6 and 5.0
  // pass by version; 3.3 passes only with the extension.
  bool has_clip = gl.glClipControl && (major > 4 || (major == 4 && minor >= 5) ||
                                       GpuGl_HasExtension("GL_ARB_clip_control"));
  core->clip_control = has_clip && !options.disable_clip_control;
  // Gives clip space a top-left origin and depth 0..1. Without it CreateVertexShader appends an
  // epilogue that does the same in the shader, so the choice must be settled before the first
  // vertex shader is compiled and not change afterwards.
  if (core->clip_control) gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  core->anisotropy = major > 4 || (major == 4 && minor >= 6) ||
                     GpuGl_HasExtension("GL_ARB_texture_filter_anisotropic") ||
                     GpuGl_HasExtension("GL_EXT_texture_filter_anisotropic");
  core->mirror_once = major > 4 || (major == 4 && minor >= 4) ||
                      GpuGl_HasExtension("GL_ARB_texture_mirror_clamp_to_edge");
  // The fence functions are required along with glBufferStorage because a discard reuses old
  // storage only when the marks set by GpuCore::EndFrame show that the driver has finished the
  // frame. Without any one of them, streamed buffers are made as ordinary ones.
  core->persistent_buffers =
      gl.glBufferStorage && gl.glFenceSync && gl.glClientWaitSync && gl.glDeleteSync &&
      !options.disable_persistent_buffers &&
      (major > 4 || (major == 4 && minor >= 4) || GpuGl_HasExtension("GL_ARB_buffer_storage"));
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &core->max_texture_size);
  GLint samples = 1, color = 1, depth = 1, integer = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &color);
  glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depth);
  glGetIntegerv(GL_MAX_INTEGER_SAMPLES, &integer);
  // A multisampled texture has to meet both the general limit and the one for its kind, so the
  // smaller counts: 8 and 4 give 4. CheckMultisampleQualityLevels answers from these two values.
  core->max_color_samples = std::min(samples, color);
  core->max_depth_samples = std::min(samples, depth);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  core->adapter =
      std::string(renderer ? renderer : "unknown") + " (" + (vendor ? vendor : "unknown") + ")";
  // Only this copy is lowered for the search; `adapter` keeps the driver's own spelling. Software
  // rendering is recognised by name alone, so a renderer whose name has none of these words counts
  // as hardware.
  std::string lower = core->adapter;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  core->software =
      lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos ||
      lower.find("swrast") != std::string::npos || lower.find("software") != std::string::npos;

  // A core profile context has no default vertex array, and draws fail without one bound, so this
  // one is bound from the start.
  gl.glGenVertexArrays(1, &core->vertex_array);
  gl.glBindVertexArray(core->vertex_array);
  gl.glGenFramebuffers(1, &core->scratch_read_fbo);
  gl.glGenFramebuffers(1, &core->scratch_draw_fbo);
  gl.glGenSamplers(1, &core->default_sampler);
  {
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &core->zero_buffer_size);
    // The cap keeps the buffer small on drivers that allow huge uniform blocks: a limit of 16384
    // is taken as it is, while one of 2147483647 gives 65536 bytes.
    core->zero_buffer_size = std::min(core->zero_buffer_size, 65536);
    std::vector<uint8_t> zeros(core->zero_buffer_size, 0);
    gl.glGenBuffers(1, &core->zero_buffer);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, core->zero_buffer);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, core->zero_buffer_size, zeros.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  {
    // The sampler a stage uses when none is bound: linear, clamped.
    GLuint s = core->default_sampler;
    gl.glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
  // Rows are taken as tightly packed. With GL's default alignment of 4, a row of three 2-byte
  // pixels (6 bytes) would be read as 8, and each following row would be skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (options.report_driver_errors && gl.glDebugMessageCallback) {
    // Synchronous output makes the driver call back within the GL call at fault, on the same
    // thread. The callback gets a plain pointer to the core, not a share of it.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl.glDebugMessageCallback(OnDriverMessage, core.get());
  }

  std::unique_ptr<GpuDevice> dev(new GpuDevice());
  dev->core_ = core;
  dev->context_.reset(new GpuContext(core));
  *out = std::move(dev);
  return GpuResult::kOk;
}

// Each kind of state has its own map, so the keys need not say what kind they describe. The maps
// hold the objects alive even when no caller does.
struct GpuDevice::StateObjects {
  std::map<std::string, std::shared_ptr<GpuBlendState>> blend;
  std::map<std::string, std::shared_ptr<GpuDepthStencilState>> depth;
  std::map<std::string, std::shared_ptr<GpuRasterizerState>> raster;
  std::map<std::string, std::shared_ptr<GpuSamplerState>> sampler;
};

GpuDevice::GpuDevice() : states_(new StateObjects()) {}

GpuDevice::~GpuDevice() {
  if (!core_) return;
  // The bindings and the cached states go first, while the GL context still exists: objects held
  // only by them can then delete their GL names in their destructors.
  context_.reset();  // drops every binding
  states_.reset();
  if (core_->alive) {
    // Another context may be current, and the deletes below act on whichever one is.
    SDL_GL_MakeCurrent(core_->window, core_->gl_context);
    for (auto& p : core_->programs)
      if (p.second.name) gl.glDeleteProgram(p.second.name);
    core_->programs.clear();
    gl.glDeleteVertexArrays(1, &core_->vertex_array);
    gl.glDeleteFramebuffers(1, &core_->scratch_read_fbo);
    gl.glDeleteFramebuffers(1, &core_->scratch_draw_fbo);
    gl.glDeleteSamplers(1, &core_->default_sampler);
    gl.glDeleteBuffers(1, &core_->zero_buffer);
    for (const auto& mark : core_->frame_marks) gl.glDeleteSync(mark.first);
    core_->frame_marks.clear();
    // The callback holds a plain pointer to the core, so it is taken off before the context and
    // the core go.
    if (gl.glDebugMessageCallback) gl.glDebugMessageCallback(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(core_->gl_context));
  }
  // Objects that callers still hold share this core. Their destructors see the flag and leave GL
  // alone, since their names went with the context.
  core_->alive = false;
}

void GpuDevice::MakeCurrent() {
  // Uses the window the device was created on, whatever windows its swap chains have. Does nothing
  // once the context is gone.
  if (core_->alive)
    SDL_GL_MakeCurrent(core_->window, static_cast<SDL_GLContext>(core_->gl_context));
}

int GpuDevice::max_texture_size() const {
  return core_->max_texture_size;
}
const std::string& GpuDevice::adapter_description() const {
  return core_->adapter;
}
bool GpuDevice::is_software_rasterizer() const {
  return core_->software;
}
bool GpuDevice::has_clip_control() const {
  return core_->clip_control;
}
const std::string& GpuDevice::last_error() const {
  return core_->last_error;
}
int GpuDevice::driver_error_count() const {
  return core_->driver_errors;
}
const std::string& GpuDevice::last_driver_error() const {
  return core_->last_driver_error;
}
GpuResult GpuDevice::removed_reason() const {
  return core_->lost;
}

void GpuDevice::SimulateDeviceLoss(GpuResult reason) {
  // Any reason but a reset, kOk included, becomes removal, so this call cannot bring a lost device
  // back. Only `lost` changes: the GL context stays alive, and destructors still delete their
  // names.
  if (reason != GpuResult::kDeviceReset) reason = GpuResult::kDeviceRemoved;
  core_->lost = reason;
}

GpuResult GpuDevice::GetOutput(int index, GpuOutputInfo* out) const {
  *out = GpuOutputInfo();
  // The window layer's displays, so that one source answers for every display query.
  DisplayInfo info;
  // *out already holds default values here, so a failed call does not leave old data in it. The
  // text goes to last_error; a lost device can still answer, as no GL is involved.
  if (index < 0 || !PlatformDisplay_GetInfo(index, &info))
    return core_->Fail(GpuResult::kNotCurrentlyAvailable, "GetOutput %d: no such display", index);
  const WindowRect& r = info.bounds;
  // The window layer gives a position and a size, the result holds edges: a display at x = 1920
  // that is 2560 wide gets the right edge 4480.
  out->desktop = {r.x, r.y, r.x + r.width, r.y + r.height};
  out->refresh_rate = static_cast<float>(info.refresh_rate);
  return GpuResult::kOk;
}

uint32_t GpuDevice::CheckMultisampleQualityLevels(GpuFormat format, int sample_count) const {
  // One sample needs no multisampling support, so every format with a known pixel size answers 1,
  // vertex-only formats such as kRGB32Float included.
  if (sample_count == 1) return GpuFormatBytesPerPixel(format) ? 1 : 0;
  // A power of two has a single bit set, so 4 & 3 is 0, while 6 & 5 is 4 and is refused. The first
  // test keeps out zero and negative counts.
  if (sample_count < 1 || (sample_count & (sample_count - 1)) != 0) return 0;
  switch (format) {
    case GpuFormat::kRGBA8Unorm:
    case GpuFormat::kB5G6R5Unorm:
    case GpuFormat::kR16Float:
    case GpuFormat::kR32Float:
      // The answer is at most 1, so quality level 0 is the only one there is.
      return sample_count <= core_->max_color_samples ? 1 : 0;
    case GpuFormat::kD24UnormS8Uint:
      return sample_count <= core_->max_depth_samples ? 1 : 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------
// Textures and views.

GpuResult GpuDevice::CreateTexture2D(const GpuTextureDesc& desc_in,
                                     const GpuSubresourceData* initial,
                                     std::shared_ptr<GpuTexture2D>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateTexture2D: %s", GpuResultName(c.unusable_reason()));
  GpuTextureDesc desc = desc_in;
  GpuGlFormat f;
  if (!GpuGl_TextureFormat(desc.format, &f))
    return c.Fail(GpuResult::kInvalidArg, "CreateTexture2D: format %d cannot be a texture",
                  static_cast<int>(desc.format));
  if (desc.width < 1 || desc.height < 1 || desc.width > c.max_texture_size ||
      desc.height > c.max_texture_size)
    return c.Fail(GpuResult::kInvalidArg, "CreateTexture2D: size %d x %d outside 1 .. %d",
                  desc.width, desc.height, c.max_texture_size);
  int full = LevelCount(desc.width, desc.height);
  // Zero, a negative count or one that is too large means the full chain: 256 x 256 with 0 or 20
  // asked for gets 9 levels. The texture keeps the corrected description, so later range checks
  // use the real count.
  if (desc.mip_levels <= 0 || desc.mip_levels > full) desc.mip_levels = full;
  if (desc.sample_count < 1) desc.sample_count = 1;
  bool depth = desc.format == GpuFormat::kD24UnormS8Uint;
  if (depth && (desc.bind_flags & (kGpuBindRenderTarget)))
    return c.Fail(GpuResult::kInvalidArg,
                  "CreateTexture2D: a depth format cannot be a colour target");
  if (!depth && (desc.bind_flags & kGpuBindDepthStencil))
    return c.Fail(GpuResult::kInvalidArg, "CreateTexture2D: only D24S8 can be a depth target");
  if (desc.sample_count > 1) {
    // A multisampled texture has to ask for exactly one level. Zero has become the full chain by
    // now, which is refused for anything larger than 1 x 1.
    if (desc.mip_levels != 1 || desc.usage != GpuUsage::kDefault ||
        CheckMultisampleQualityLevels(desc.format, desc.sample_count) == 0)
      return c.Fail(GpuResult::kInvalidArg,
                    "CreateTexture2D: %d samples are not available for this texture",
                    desc.sample_count);
  }

  auto tex = std::shared_ptr<GpuTexture2D>(new GpuTexture2D());
  tex->core_ = core_;
  tex->desc_ = desc;
  int bpp = f.bytes_per_pixel;
  // A staging texture has no GL name; its levels lie tightly packed one after another in memory_.
  // For 4 x 4 RGBA8 the offsets are 0, 64 and 80, and the total is 84 bytes.
  if (desc.usage == GpuUsage::kStaging) {
    uint32_t total = 0;
    for (int l = 0; l < desc.mip_levels; ++l) {
      tex->level_offset_.push_back(total);
      total += static_cast<uint32_t>(tex->level_width(l) * tex->level_height(l) * bpp);
    }
    tex->memory_.assign(total, 0);
    // `initial` is an array with one entry per level of the corrected count, so a caller who asks
    // for 0 levels must supply entries for the full chain. An entry with null data leaves its
    // level zero.
    if (initial) {
      for (int l = 0; l < desc.mip_levels; ++l) {
        if (!initial[l].data) continue;
        uint32_t row = static_cast<uint32_t>(tex->level_width(l) * bpp);
        // The source pitch may exceed the row, and the padding is not copied. With 4 pixels of 4
        // bytes and a pitch of 32, 16 bytes are taken from every 32.
        uint32_t pitch = initial[l].row_pitch ? initial[l].row_pitch : row;
        for (int y = 0; y < tex->level_height(l); ++y)
          std::memcpy(tex->memory_.data() + tex->level_offset_[l] + y * row,
                      static_cast<const uint8_t*>(initial[l].data) + y * pitch, row);
      }
    }
    *out = tex;
    return GpuResult::kOk;
  }

  glGenTextures(1, &tex->name_);
  // Texture work here goes through unit 31, so the bindings of the other units stay as they are.
  // Unit 31 is left active, so code that binds a texture elsewhere has to select its unit first.
  gl.glActiveTexture(GL_TEXTURE0 + 31);
  if (desc.sample_count > 1) {
    tex->gl_target_ = GL_TEXTURE_2D_MULTISAMPLE;
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, tex->name_);
    // GL takes no pixel data for a multisampled texture, so `initial` is not used here. GL_TRUE
    // asks for fixed sample locations, on which the attachments of one framebuffer have to agree.
    gl.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, desc.sample_count, f.internal_format,
                               desc.width, desc.height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  } else {
    tex->gl_target_ = GL_TEXTURE_2D;
    glBindTexture(GL_TEXTURE_2D, tex->name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default top level is 1000. With a chain that stops short of 1 x 1 the texture would
    // then be incomplete for mipmapped sampling, which the samplers made here use.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.mip_levels - 1);
    for (int l = 0; l < desc.mip_levels; ++l) {
      const void* data = nullptr;
      GLint row_length = 0;
      if (initial && initial[l].data) {
        data = initial[l].data;
        // GL counts the row length in pixels and the caller counts it in bytes: a pitch of 1024 at
        // 4 bytes per pixel gives 256. The pitch has to be a whole number of pixels; 0 stays 0,
        // which GL takes as the level's own width.
        if (initial[l].row_pitch) row_length = static_cast<GLint>(initial[l].row_pitch / bpp);
      }
      glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
      glTexImage2D(GL_TEXTURE_2D, l, f.internal_format, tex->level_width(l), tex->level_height(l),
                   0, f.format, f.type, data);
    }
    // The row length is state of the whole context, so it goes back to 0 or it would skew later
    // uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // On the failures below `tex` is dropped, and its destructor deletes the GL name.
  GLenum err = glGetError();
  if (err == GL_OUT_OF_MEMORY)
    return c.Fail(GpuResult::kOutOfMemory, "CreateTexture2D: out of video memory");
  if (err != GL_NO_ERROR) return c.Fail(GpuResult::kFail, "CreateTexture2D: GL error 0x%x", err);
  *out = tex;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateShaderResourceView(const std::shared_ptr<GpuTexture2D>& texture,
                                              std::shared_ptr<GpuShaderResourceView>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateShaderResourceView: %s",
                  GpuResultName(c.unusable_reason()));
  // Staging textures are refused whatever their flags, as they have no GL texture to sample. The
  // view shares ownership, so the texture lives at least as long as the view.
  if (!texture || !(texture->desc_.bind_flags & kGpuBindShaderResource) ||
      texture->desc_.usage == GpuUsage::kStaging)
    return c.Fail(GpuResult::kInvalidArg,
                  "CreateShaderResourceView: the texture is not bound as a shader resource");
  auto v = std::make_shared<GpuShaderResourceView>();
  v->texture_ = texture;
  *out = v;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateRenderTargetView(const std::shared_ptr<GpuTexture2D>& texture,
                                            std::shared_ptr<GpuRenderTargetView>* out,
                                            int mip_level) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateRenderTargetView: %s",
                  GpuResultName(c.unusable_reason()));
  // The null test comes first because the rest read the texture. Levels run from 0 to mip_levels -
  // 1 of the corrected description, so a texture created with 0 levels can be drawn to at any
  // level of its full chain.
  if (!texture || !(texture->desc_.bind_flags & kGpuBindRenderTarget) || mip_level < 0 ||
      mip_level >= texture->desc_.mip_levels)
    return c.Fail(GpuResult::kInvalidArg,
                  "CreateRenderTargetView: the texture is not bound as a render target");
  auto v = std::make_shared<GpuRenderTargetView>();
  v->texture_ = texture;
  v->level_ = mip_level;
  *out = v;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateDepthStencilView(const std::shared_ptr<GpuTexture2D>& texture,
                                            std::shared_ptr<GpuDepthStencilView>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateDepthStencilView: %s",
                  GpuResultName(c.unusable_reason()));
  // The flag also vouches for the format: CreateTexture2D refuses it on anything but D24S8.
  if (!texture || !(texture->desc_.bind_flags & kGpuBindDepthStencil))
    return c.Fail(GpuResult::kInvalidArg,
                  "CreateDepthStencilView: the texture is not bound as a depth-stencil target");
  auto v = std::make_shared<GpuDepthStencilView>();
  v->texture_ = texture;
  *out = v;
  return GpuResult::kOk;
}

// ---------------------------------------------------------------------------------------
// Buffers.

GpuResult GpuDevice::CreateBuffer(const GpuBufferDesc& desc, const void* initial,
                                  std::shared_ptr<GpuBuffer>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateBuffer: %s", GpuResultName(c.unusable_reason()));
  if (desc.byte_width == 0) return c.Fail(GpuResult::kInvalidArg, "CreateBuffer: size 0");
  auto b = std::shared_ptr<GpuBuffer>(new GpuBuffer());
  b->core_ = core_;
  b->desc_ = desc;
  if (desc.usage == GpuUsage::kStaging) {
    // Staging memory starts as zeros when there is no initial data. The GL buffers below get
    // undefined contents in that case, so their user has to write before reading.
    b->memory_.assign(desc.byte_width, 0);
    if (initial) std::memcpy(b->memory_.data(), initial, desc.byte_width);
    *out = b;
    return GpuResult::kOk;
  }
  // With several flags set the index buffer wins over the constant buffer, and everything else
  // counts as a vertex buffer: index and vertex together give GL_ELEMENT_ARRAY_BUFFER.
  b->gl_target_ = (desc.bind_flags & kGpuBindIndexBuffer)      ? GL_ELEMENT_ARRAY_BUFFER
                  : (desc.bind_flags & kGpuBindConstantBuffer) ? GL_UNIFORM_BUFFER
                                                               : GL_ARRAY_BUFFER;
  // `streamed` takes effect only for a dynamic buffer bound as a vertex buffer and nothing else,
  // on a driver with persistent mapping. Otherwise the buffer is made the ordinary way and the
  // flag is no error.
  if (desc.streamed && desc.usage == GpuUsage::kDynamic &&
      desc.bind_flags == kGpuBindVertexBuffer && c.persistent_buffers) {
    if (!c.MakePersistentStorage(*b, initial))
      return c.Fail(GpuResult::kOutOfMemory, "CreateBuffer: the driver refused the storage");
    *out = b;
    return GpuResult::kOk;
  }
  gl.glGenBuffers(1, &b->name_);
  // The copy-write target leaves the vertex array's index binding alone.
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, b->name_);
  gl.glBufferData(GL_COPY_WRITE_BUFFER, desc.byte_width, initial,
                  desc.usage == GpuUsage::kDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() == GL_OUT_OF_MEMORY)
    return c.Fail(GpuResult::kOutOfMemory, "CreateBuffer: out of memory");
  *out = b;
  return GpuResult::kOk;
}

// ---------------------------------------------------------------------------------------
// Shaders and input layouts.

static GpuResult CompileStage(GpuCore& c, GLenum stage, const std::string& source, const char* what,
                              GLuint* out) {
  GLuint s = gl.glCreateShader(stage);
  const char* text = source.c_str();
  GLint len = static_cast<GLint>(source.size());
  gl.glShaderSource(s, 1, &text, &len);
  gl.glCompileShader(s);
  GLint ok = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  // On failure the log is read before the shader is deleted, as it goes with it, and *out is left
  // alone. On success the caller owns the name and has to delete it.
  if (!ok) {
    std::string log = ShaderLog(s);
    gl.glDeleteShader(s);
    return c.Fail(GpuResult::kInvalidArg, "%s does not compile: %s", what, log.c_str());
  }
  *out = s;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateVertexShader(const void* bytecode, size_t size,
                                        const GpuShaderInput* inputs, int input_count,
                                        std::shared_ptr<GpuVertexShader>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateVertexShader: %s",
                  GpuResultName(c.unusable_reason()));
  std::string source, why;
  if (!GpuShader_SourceFromBytecode(bytecode, size, &source, &why))
    return c.Fail(GpuResult::kInvalidArg, "CreateVertexShader: %s", why.c_str());
  auto vs = std::shared_ptr<GpuVertexShader>(new GpuVertexShader());
  // An entry's place in this list is the location it feeds: entry 2 belongs to the input declared
  // with layout(location = 2). CreateInputLayout keeps the same order.
  for (int i = 0; i < input_count; ++i) {
    if (!inputs[i].semantic)
      return c.Fail(GpuResult::kInvalidArg, "CreateVertexShader: input %d has no semantic", i);
    vs->inputs_.push_back({inputs[i].semantic, inputs[i].semantic_index});
  }
  GpuShader_ScanDeclarations(source, &vs->decl_);
  vs->reads_vertex_id_ = source.find("gl_VertexID") != std::string::npos;
  // This works on the scanned source, not on the linked program, because the linker drops inputs
  // the shader never uses and a wrong location on one of them would go unnoticed. It also runs
  // before any GL object exists, so the returns have nothing to clean up.
  for (const auto& in : vs->decl_.inputs) {
    if (in.location < 0)
      return c.Fail(GpuResult::kInvalidArg,
                    "CreateVertexShader: input %s has no layout(location = i) naming its entry "
                    "in the input list",
                    in.name.c_str());
    if (in.location >= input_count)
      return c.Fail(GpuResult::kInvalidArg,
                    "CreateVertexShader: input %s at location %d has no entry in the shader's "
                    "input list of %d",
                    in.name.c_str(), in.location, input_count);
  }
  // With clip control GL already uses a top-left origin and depth 0..1, so the source is compiled
  // as it stands. Adding the epilogue there too would flip the picture a second time.
  std::string compiled = c.clip_control ? source : GpuShader_AddClipEpilogue(source);
  GLuint name = 0;
  GpuResult r = CompileStage(c, GL_VERTEX_SHADER, compiled, "vertex shader", &name);
  if (GpuFailed(r)) return r;

  // Link the stage alone to read its inputs: each must sit at a location the input list
  // names.
  GLuint prog = gl.glCreateProgram();
  gl.glAttachShader(prog, name);
  gl.glLinkProgram(prog);
  // Detached so that only `vs` holds the shader once this trial program is deleted. The shader
  // object itself is kept for linking with pixel shaders later.
  gl.glDetachShader(prog, name);
  GLint linked = 0;
  gl.glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  // Entries start as float, and an input the linker drops as unused keeps that mark, since the
  // loop below sees only active attributes.
  vs->input_is_integer_.assign(vs->inputs_.size(), 0);
  std::string problem;
  if (linked) {
    GLint count = 0;
    gl.glGetProgramiv(prog, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint a = 0; a < count && problem.empty(); ++a) {
      char aname[256] = {0};
      GLint asize = 0;
      GLenum atype = 0;
      gl.glGetActiveAttrib(prog, a, sizeof aname, nullptr, &asize, &atype, aname);
      // Built-ins such as gl_VertexID can be listed as active attributes but have no location, so
      // without this skip they would be reported as inputs missing from the list.
      if (std::strncmp(aname, "gl_", 3) == 0) continue;
      GLint loc = gl.glGetAttribLocation(prog, aname);
      if (loc < 0 || loc >= static_cast<GLint>(vs->inputs_.size())) {
        problem = std::string("input ") + aname + " at location " + std::to_string(loc) +
                  " has no entry in the shader's input list of " +
                  std::to_string(vs->inputs_.size());
      } else {
        vs->input_is_integer_[loc] = IsIntegerAttribType(atype) ? 1 : 0;
      }
    }
  }
  gl.glDeleteProgram(prog);
  // `vs` does not own the compiled shader yet, so it is deleted by hand here.
  if (!problem.empty()) {
    gl.glDeleteShader(name);
    return c.Fail(GpuResult::kInvalidArg, "CreateVertexShader: %s", problem.c_str());
  }
  // Ownership passes only now: until core_ is set, the destructor of `vs` does nothing. The serial
  // is the key for linked programs; unlike a GL name it is not used again after the shader is
  // deleted, so a stale cache entry cannot match a new shader.
  vs->core_ = core_;
  vs->name_ = name;
  vs->serial_ = c.next_serial++;
  *out = vs;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreatePixelShader(const void* bytecode, size_t size,
                                       std::shared_ptr<GpuPixelShader>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreatePixelShader: %s", GpuResultName(c.unusable_reason()));
  std::string source, why;
  if (!GpuShader_SourceFromBytecode(bytecode, size, &source, &why))
    return c.Fail(GpuResult::kInvalidArg, "CreatePixelShader: %s", why.c_str());
  auto ps = std::shared_ptr<GpuPixelShader>(new GpuPixelShader());
  GpuShader_ScanDeclarations(source, &ps->decl_);
  GLuint name = 0;
  // Pixel shaders are compiled as written, since the clip conventions concern only the vertex
  // stage. On failure CompileStage has already deleted the shader, so the return below leaks
  // nothing.
  GpuResult r = CompileStage(c, GL_FRAGMENT_SHADER, source, "pixel shader", &name);
  if (GpuFailed(r)) return r;
  ps->core_ = core_;
  ps->name_ = name;
  ps->serial_ = c.next_serial++;
  *out = ps;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateInputLayout(const GpuVertexElement* elements, int count,
                                       const GpuVertexShader& shader,
                                       std::shared_ptr<GpuInputLayout>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateInputLayout: %s", GpuResultName(c.unusable_reason()));
  auto layout = std::shared_ptr<GpuInputLayout>(new GpuInputLayout());
  // Walks the shader's inputs, not the elements, so attributes_[i] feeds location i whatever order
  // the elements come in. For inputs TEXCOORD0, POSITION0 and elements POSITION0, COLOR0,
  // TEXCOORD0, it stores the third element and then the first; COLOR0 is left out without an
  // error.
  for (size_t i = 0; i < shader.inputs_.size(); ++i) {
    const GpuVertexShader::Input& in = shader.inputs_[i];
    const GpuVertexElement* match = nullptr;
    // The first element that matches wins; a later duplicate is ignored.
    for (int e = 0; e < count && !match; ++e)
      if (elements[e].semantic_index == in.semantic_index &&
          SameSemantic(elements[e].semantic, in.semantic))
        match = &elements[e];
    if (!match)
      return c.Fail(GpuResult::kInvalidArg,
                    "CreateInputLayout: the shader's input %s%u has no vertex element",
                    in.semantic.c_str(), in.semantic_index);
    switch (match->format) {
      case GpuFormat::kR32Float:
      case GpuFormat::kRG32Float:
      case GpuFormat::kRGB32Float:
      case GpuFormat::kRGBA32Float:
      case GpuFormat::kRGBA8Unorm:
      case GpuFormat::kRGBA8Uint:
        break;
      default:
        return c.Fail(GpuResult::kInvalidArg,
                      "CreateInputLayout: element %s%u has a format vertices cannot use",
                      in.semantic.c_str(), in.semantic_index);
    }
    if (match->input_slot >= static_cast<uint32_t>(kGpuMaxVertexBuffers))
      return c.Fail(GpuResult::kInvalidArg, "CreateInputLayout: input slot %u out of range",
                    match->input_slot);
    bool integer = i < shader.input_is_integer_.size() && shader.input_is_integer_[i];
    // kRGBA8Uint is the one integer format let through above, so it has to meet an integer input
    // and nothing else may: a uvec4 fed by kRGBA8Unorm is refused, and so is a vec4 fed by
    // kRGBA8Uint.
    if (integer != (match->format == GpuFormat::kRGBA8Uint))
      return c.Fail(GpuResult::kInvalidArg,
                    "CreateInputLayout: element %s%u and the shader input differ in integer "
                    "and float type",
                    in.semantic.c_str(), in.semantic_index);
    layout->attributes_.push_back({match->format, match->input_slot, match->byte_offset, integer});
  }
  *out = layout;
  return GpuResult::kOk;
}

GpuResult GpuDevice::ReflectProgram(const GpuVertexShader& vs, const GpuPixelShader& ps,
                                    GpuProgramReflection* out) {
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "ReflectProgram: %s", GpuResultName(c.unusable_reason()));
  // Links the pair on first use and keeps the program in the cache, so asking here also spares a
  // later use of the pair the link. On null, GetProgram has already set last_error, so no text is
  // added.
  const GpuCore::Program* p = c.GetProgram(vs, ps);
  if (!p) return GpuResult::kInvalidArg;
  *out = p->reflection;
  return GpuResult::kOk;
}

// ---------------------------------------------------------------------------------------
// State objects.

GpuResult GpuDevice::CreateBlendState(const GpuBlendDesc& desc,
                                      std::shared_ptr<GpuBlendState>* out) {
  out->reset();
  if (!core_->usable())
    return core_->Fail(core_->unusable_reason(), "CreateBlendState: %s",
                       GpuResultName(core_->unusable_reason()));
  std::string key = StateKey(desc);
  // The assignment is the test: a hit hands out the shared object, a miss leaves *out null. The
  // lost check stands before it, so a lost device refuses even descriptions it has cached.
  if ((*out = CachedState(states_->blend, key))) return GpuResult::kOk;
  auto s = std::shared_ptr<GpuBlendState>(new GpuBlendState());
  // No GL object stands behind a blend, depth-stencil or rasteriser state: it is only the stored
  // description, so creating one makes no GL call.
  s->desc_ = desc;
  KeepState(states_->blend, std::move(key), s);
  *out = s;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc,
                                             std::shared_ptr<GpuDepthStencilState>* out) {
  out->reset();
  if (!core_->usable())
    return core_->Fail(core_->unusable_reason(), "CreateDepthStencilState: %s",
                       GpuResultName(core_->unusable_reason()));
  std::string key = StateKey(desc);
  // Two callers with equal descriptions get the same object, so a state has to be treated as
  // read-only after creation.
  if ((*out = CachedState(states_->depth, key))) return GpuResult::kOk;
  auto s = std::shared_ptr<GpuDepthStencilState>(new GpuDepthStencilState());
  s->desc_ = desc;
  KeepState(states_->depth, std::move(key), s);
  *out = s;
  return GpuResult::kOk;
}

GpuResult GpuDevice::CreateRasterizerState(const GpuRasterizerDesc& desc,
                                           std::shared_ptr<GpuRasterizerState>* out) {
  out->reset();
  if (!core_->usable())
    return core_->Fail(core_->unusable_reason(), "CreateRasterizerState: %s",
                       GpuResultName(core_->unusable_reason()));
  std::string key = StateKey(desc);
  if ((*out = CachedState(states_->raster, key))) return GpuResult::kOk;
  auto s = std::shared_ptr<GpuRasterizerState>(new GpuRasterizerState());
  s->desc_ = desc;
  KeepState(states_->raster, std::move(key), s);
  *out = s;
  return GpuResult::kOk;
}

// Clamp shares the final return with any value outside the enum, so an unexpected mode clamps.
// Mirror-once is mapped here without asking whether the driver has it; CreateSamplerState makes
// that choice.
static GLint AddressMode(GpuAddress a) {
  switch (a) {
    case GpuAddress::kWrap:
      return GL_REPEAT;
    case GpuAddress::kMirror:
      return GL_MIRRORED_REPEAT;
    case GpuAddress::kBorder:
      return GL_CLAMP_TO_BORDER;
    case GpuAddress::kMirrorOnce:
      return GL_MIRROR_CLAMP_TO_EDGE;
    case GpuAddress::kClamp:
      break;
  }
  return GL_CLAMP_TO_EDGE;
}

GpuResult GpuDevice::CreateSamplerState(const GpuSamplerDesc& desc,
                                        std::shared_ptr<GpuSamplerState>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateSamplerState: %s",
                  GpuResultName(c.unusable_reason()));
  std::string key = StateKey(desc);
  if ((*out = CachedState(states_->sampler, key))) return GpuResult::kOk;
  auto s = std::shared_ptr<GpuSamplerState>(new GpuSamplerState());
  s->core_ = core_;
  s->desc_ = desc;
  gl.glGenSamplers(1, &s->name_);
  GLuint n = s->name_;
  // Anisotropic filtering overrides the three separate filters and makes them all linear.
  bool min_linear = desc.anisotropic || desc.min_filter == GpuFilter::kLinear;
  bool mag_linear = desc.anisotropic || desc.mag_filter == GpuFilter::kLinear;
  bool mip_linear = desc.anisotropic || desc.mip_filter == GpuFilter::kLinear;
  // The mode is always one of the mipmapped ones: linear min with nearest mip gives
  // GL_LINEAR_MIPMAP_NEAREST. For a texture with a single level this is harmless, as
  // CreateTexture2D sets its top level to 0.
  GLint min = min_linear ? (mip_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                         : (mip_linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  gl.glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, min);
  gl.glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  // Without mirror-once the sampler falls back to repeated mirroring. Both agree for coordinates
  // from -1 to 1; beyond that the fallback goes on repeating where mirror-once would hold the
  // edge.
  GLint mirror_once = c.mirror_once ? AddressMode(GpuAddress::kMirrorOnce) : GL_MIRRORED_REPEAT;
  auto addr = [&](GpuAddress a) {
    return a == GpuAddress::kMirrorOnce ? mirror_once : AddressMode(a);
  };
  gl.glSamplerParameteri(n, GL_TEXTURE_WRAP_S, addr(desc.address_u));
  gl.glSamplerParameteri(n, GL_TEXTURE_WRAP_T, addr(desc.address_v));
  gl.glSamplerParameteri(n, GL_TEXTURE_WRAP_R, addr(desc.address_w));
  gl.glSamplerParameterf(n, GL_TEXTURE_LOD_BIAS, desc.mip_lod_bias);
  gl.glSamplerParameterf(n, GL_TEXTURE_MIN_LOD, desc.min_lod);
  gl.glSamplerParameterf(n, GL_TEXTURE_MAX_LOD, desc.max_lod);
  gl.glSamplerParameterfv(n, GL_TEXTURE_BORDER_COLOR, desc.border_color);
  // The degree is held to 1..16, so 0 becomes 1 and 64 becomes 16. Without driver support it is
  // left out, and the sampler stays linear in all three filters.
  if (c.anisotropy && desc.anisotropic)
    gl.glSamplerParameterf(n, GL_TEXTURE_MAX_ANISOTROPY,
                           static_cast<float>(std::clamp<uint32_t>(desc.max_anisotropy, 1, 16)));
  glGetError();  // a driver without mirror-once or anisotropy leaves the nearest mode
  // The key comes from what the caller asked for, not from any fallback used, so the same request
  // finds this sampler again.
  KeepState(states_->sampler, std::move(key), s);
  *out = s;
  return GpuResult::kOk;
}

// ---------------------------------------------------------------------------------------

GpuResult GpuDevice::CreateSwapChain(SDL_Window* window, int width, int height,
                                     std::unique_ptr<GpuSwapChain>* out) {
  out->reset();
  GpuCore& c = *core_;
  if (!c.usable())
    return c.Fail(c.unusable_reason(), "CreateSwapChain: %s", GpuResultName(c.unusable_reason()));
  if (!window) return c.Fail(GpuResult::kInvalidArg, "CreateSwapChain: no window");
  std::unique_ptr<GpuSwapChain> sc(new GpuSwapChain());
  sc->core_ = core_;
  // A plain pointer without ownership, unlike the shared core_: the device has to outlive any use
  // of it by the swap chain.
  sc->device_ = this;
  sc->window_ = window;
  // A window may report 0 x 0, for instance while minimised. The size then becomes 1 x 1, the
  // smallest that CreateTexture2D accepts.
  sc->width_ = std::max(width, 1);
  sc->height_ = std::max(height, 1);
  // Takes no arguments and works from the fields set above, so it has to come after them. On
  // failure the half-made swap chain is dropped and *out stays empty.
  GpuResult r = sc->MakeBackBuffer();
  if (GpuFailed(r)) return r;
  *out = std::move(sc);
  return GpuResult::kOk;
}

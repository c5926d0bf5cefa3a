// The plain-GL reference for the drawing benchmarks: the sprite benchmark's 10 000 rotated
// 32 x 32 quads (same positions, angles, seed, texture, alpha blending and point sampling)
// drawn with OpenGL 3.3 calls written for speed -- one orphaned, streamed vertex buffer, a
// static index buffer, the simplest textured shader and one draw call -- into a 1280 x 720
// texture that is blitted into a hidden window of the offscreen driver and swapped with
// swap interval 0, as the device's swap chain presents, with the driver settings video
// start-up asks for (the driver's command thread unless KV_GL_THREAD=0). Its own window and context
// keep the device's GL state untouched. Reports milliseconds per frame as `BM_GlReference/10000`;
// the sprite and room benchmarks call GlReference_MeasureMs to report their ratio to it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_window.h"
#include "gl_reference.h"
#include "placed_sprites.h"
#include "platform/window/video.h"

namespace {

// The few entry points past GL 1.1 that the reference needs, fetched from the driver.
struct RefGl {
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLMAPBUFFERRANGEPROC MapBufferRange;
  PFNGLUNMAPBUFFERPROC UnmapBuffer;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLUNIFORM2FPROC Uniform2f;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
  PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate;
};

// Stores what the driver returns under `name`, null included, and reports whether it was found.
// The caller picks the type through `out`, so the name must match the member it is stored in.
template <typename F>
bool RefLoad(F* out, const char* name) {
  *out = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return *out != nullptr;
}

// Stops at the first name that is not found and leaves the later pointers null, so nothing in `g`
// may be called unless this returned true. It runs with the rig's context current.
bool RefLoadAll(RefGl* g) {
  return RefLoad(&g->GenBuffers, "glGenBuffers") && RefLoad(&g->BindBuffer, "glBindBuffer") &&
         RefLoad(&g->BufferData, "glBufferData") &&
         RefLoad(&g->MapBufferRange, "glMapBufferRange") &&
         RefLoad(&g->UnmapBuffer, "glUnmapBuffer") &&
         RefLoad(&g->GenVertexArrays, "glGenVertexArrays") &&
         RefLoad(&g->BindVertexArray, "glBindVertexArray") &&
         RefLoad(&g->VertexAttribPointer, "glVertexAttribPointer") &&
         RefLoad(&g->EnableVertexAttribArray, "glEnableVertexAttribArray") &&
         RefLoad(&g->CreateShader, "glCreateShader") &&
         RefLoad(&g->ShaderSource, "glShaderSource") &&
         RefLoad(&g->CompileShader, "glCompileShader") &&
         RefLoad(&g->GetShaderiv, "glGetShaderiv") &&
         RefLoad(&g->CreateProgram, "glCreateProgram") &&
         RefLoad(&g->AttachShader, "glAttachShader") &&
         RefLoad(&g->BindAttribLocation, "glBindAttribLocation") &&
         RefLoad(&g->LinkProgram, "glLinkProgram") && RefLoad(&g->GetProgramiv, "glGetProgramiv") &&
         RefLoad(&g->UseProgram, "glUseProgram") &&
         RefLoad(&g->GetUniformLocation, "glGetUniformLocation") &&
         RefLoad(&g->Uniform1i, "glUniform1i") && RefLoad(&g->Uniform2f, "glUniform2f") &&
         RefLoad(&g->GenFramebuffers, "glGenFramebuffers") &&
         RefLoad(&g->BindFramebuffer, "glBindFramebuffer") &&
         RefLoad(&g->FramebufferTexture2D, "glFramebufferTexture2D") &&
         RefLoad(&g->BlitFramebuffer, "glBlitFramebuffer") &&
         RefLoad(&g->BlendFuncSeparate, "glBlendFuncSeparate");
}

// Takes positions in pixels with y down. With the scale that Setup gives, (2 / 1280, -2 / 720),
// pixel (0, 0) lands at clip (-1, 1) and pixel (1280, 720) at (1, -1).
const char* const kRefVertexShader = R"(#version 330 core
uniform vec2 to_clip;
in vec2 in_position;
in vec2 in_texcoord;
out vec2 v_texcoord;
void main() {
  gl_Position = vec4(in_position * to_clip + vec2(-1.0, 1.0), 0.0, 1.0);
  v_texcoord = in_texcoord;
}
)";

const char* const kRefPixelShader = R"(#version 330 core
uniform sampler2D page;
in vec2 v_texcoord;
out vec4 colour;
void main() { colour = texture(page, v_texcoord); }
)";

// Position in pixels, then texture coordinates from 0 to 1: 16 bytes, written straight into the
// mapped buffer. The strides and offsets in Setup must change along with this layout.
struct RefVertex {
  float x, y, u, v;
};

// Sizes the vertex buffer, the index buffer and the list of places alike, so a frame fills the
// buffer exactly.
constexpr int kRefQuads = 10000;

// Holds the context and all that is drawn with it. The constructor makes the context and Setup the
// GL objects; Frame may run only when `ok` is true and this context is current.
struct GlReferenceRig {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  RefGl g{};
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, page = 0, target = 0, fbo = 0;
  std::vector<kvbench::Placed> placed;
  bool ok = false;

  // Returns 0 when the source does not compile, which is no valid shader name, so Setup can test
  // the result directly.
  GLuint Compile(GLenum kind, const char* source) {
    GLuint s = g.CreateShader(kind);
    g.ShaderSource(s, 1, &source, nullptr);
    g.CompileShader(s);
    GLint done = 0;
    g.GetShaderiv(s, GL_COMPILE_STATUS, &done);
    return done ? s : 0;
  }

  GlReferenceRig() {
    // The last argument 0 keeps a driver that the environment already names. It must be set before
    // the video subsystem starts, which is when SDL reads it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The driver settings the device's window gets, its command thread on or off alike,
    // whichever of the two is opened first.
    PlatformVideo_ChooseDriverThread();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // Creating a context also makes it current, so the caller's window and context are noted first
    // and put back at the end; otherwise the device's next GL calls would land in this context.
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
    // SDL reads these attributes when the window and context are created, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window =
        SDL_CreateWindow("gl reference bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         kvbench::kWidth, kvbench::kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) context = SDL_GL_CreateContext(window);
    // Entry points are looked up only once the context is current, and Setup runs only when all of
    // them were found, since it calls them unchecked.
    if (context && SDL_GL_MakeCurrent(window, context) == 0 && RefLoadAll(&g)) ok = Setup();
    if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
  }

  // Leaves bound what Frame relies on but does not set again: the program, the vertex array, the
  // page texture, the blending, the viewport and the framebuffer. False when a shader or the
  // program fails to build.
  bool Setup() {
    SDL_GL_SetSwapInterval(0);
    GLuint vs = Compile(GL_VERTEX_SHADER, kRefVertexShader);
    GLuint ps = Compile(GL_FRAGMENT_SHADER, kRefPixelShader);
    if (!vs || !ps) return false;
    program = g.CreateProgram();
    g.AttachShader(program, vs);
    g.AttachShader(program, ps);
    // Locations bound by name take effect at the next link, so this comes before LinkProgram; 0
    // and 1 are the indices the attribute pointers use below.
    g.BindAttribLocation(program, 0, "in_position");
    g.BindAttribLocation(program, 1, "in_texcoord");
    g.LinkProgram(program);
    GLint linked = 0;
    g.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    g.UseProgram(program);
    // Uniform calls act on the program in use, hence UseProgram first. Unit 0 is the active unit
    // by default, so the texture bound below is the one sampled.
    g.Uniform1i(g.GetUniformLocation(program, "page"), 0);
    g.Uniform2f(g.GetUniformLocation(program, "to_clip"), 2.0f / kvbench::kWidth,
                -2.0f / kvbench::kHeight);

    // The sprite benchmark's 32 x 32 texture, point sampled.
    const std::vector<uint32_t> pixels = kvbench::GradientPixels32();
    glGenTextures(1, &page);
    glBindTexture(GL_TEXTURE_2D, page);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    // The back buffer the frame is drawn into, as the swap chain keeps one.
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kvbench::kWidth, kvbench::kHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The target has one level, while the default minifying filter expects mipmaps; limiting the
    // range to level 0 makes the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Allocating the target replaced the page on unit 0. Without this the shader would sample the
    // very texture it draws into.
    glBindTexture(GL_TEXTURE_2D, page);
    g.GenFramebuffers(1, &fbo);
    g.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

    g.GenVertexArrays(1, &vao);
    // A core context draws only with a vertex array bound. It also records the attribute pointers
    // and the index buffer set below, so Frame need not repeat them.
    g.BindVertexArray(vao);
    g.GenBuffers(1, &vbo);
    g.BindBuffer(GL_ARRAY_BUFFER, vbo);
    g.BufferData(GL_ARRAY_BUFFER, kRefQuads * 4 * sizeof(RefVertex), nullptr, GL_STREAM_DRAW);
    g.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(RefVertex), nullptr);
    g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RefVertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    std::vector<uint32_t> indices(size_t(kRefQuads) * 6);
    // Two triangles share the edge between corners 1 and 2: quad 1 gives 4, 5, 6 and 6, 5, 7. The
    // corners must be written in the order top left, top right, bottom left, bottom right, as
    // Frame does.
    for (uint32_t q = 0; q < kRefQuads; ++q) {
      const uint32_t b = q * 4, at = q * 6;
      indices[at] = b, indices[at + 1] = b + 1, indices[at + 2] = b + 2;
      indices[at + 3] = b + 2, indices[at + 4] = b + 1, indices[at + 5] = b + 3;
    }
    g.GenBuffers(1, &ibo);
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);

    glEnable(GL_BLEND);
    g.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kvbench::kWidth, kvbench::kHeight);
    // The places are drawn once with a fixed seed, so each frame has the same quads and picking
    // them costs no frame time.
    placed = kvbench::RandomPlaces(kRefQuads, 12345);
    return true;
  }

  // Expects `fbo` to be bound on entry, so that the clear and the draw reach the back buffer, and
  // binds it again before it ends.
  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Orphan the buffer's storage and write the frame's quads straight into the new one.
    g.BindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizeiptr bytes = kRefQuads * 4 * sizeof(RefVertex);
    g.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    // Unsynchronized mapping skips the wait for the GPU. That holds only because the storage was
    // just replaced: earlier draws keep reading the old one, while writes into a reused one could
    // change quads still being drawn.
    auto* v = static_cast<RefVertex*>(g.MapBufferRange(
        GL_ARRAY_BUFFER, 0, bytes,
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
    if (!v) return;
    for (const kvbench::Placed& p : placed) {
      const float a = p.angle * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
      const float corner[4][2] = {{-16, -16}, {16, -16}, {-16, 16}, {16, 16}};
      const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int k = 0; k < 4; ++k) {
        // Turns the corner about the quad's centre, counter-clockwise on screen as y points down.
        // At 90 degrees the corner (16, -16) moves to (-16, -16), top right to top left.
        const float dx = corner[k][0], dy = corner[k][1];
        *v++ = {p.x + dx * c + dy * s, p.y - dx * s + dy * c, uv[k][0], uv[k][1]};
      }
    }
    // The buffer may not be drawn from while it is mapped this way, so the unmapping comes before
    // the draw.
    g.UnmapBuffer(GL_ARRAY_BUFFER);
    glDrawElements(GL_TRIANGLES, kRefQuads * 6, GL_UNSIGNED_INT, nullptr);
    // Present: the back buffer blitted upside down into the window, then the swap.
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g.BlitFramebuffer(0, 0, kvbench::kWidth, kvbench::kHeight, 0, kvbench::kHeight, kvbench::kWidth,
                      0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    // The blit left drawing pointed at the window and reading at `fbo`; this sets both to `fbo`
    // for the next frame.
    g.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
};

// One rig serves the benchmark and GlReference_MeasureMs, made on first use and kept until the
// process ends. A failed set-up is not tried again: `ok` stays false for later callers.
GlReferenceRig* RefRig() {
  static GlReferenceRig* rig = new GlReferenceRig;
  return rig;
}

void BM_GlReference(benchmark::State& state) {
  GlReferenceRig& rig = *RefRig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen GL 3.3 context");
    return;
  }
  SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
  SDL_GL_MakeCurrent(rig.window, rig.context);
  kvbench::MeasureFrames(state, 20, [&] { rig.Frame(); });
  if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
}
// The argument only gives the case its name, as the function does not read it; the number of quads
// comes from kRefQuads.
BENCHMARK(BM_GlReference)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

// Returns 0 without writing `cpuMs` when there is no rig or no frame to run, so a caller should
// set its variable beforehand.
double GlReference_MeasureMs(int frames, double* cpuMs) {
  GlReferenceRig& rig = *RefRig();
  if (!rig.ok || frames <= 0) return 0.0;
  SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
  SDL_GL_MakeCurrent(rig.window, rig.context);
  for (int i = 0; i < 10; ++i) rig.Frame();
  double total = 0;
  // Taken after the ten untimed frames and read again after the loop, so it covers the process's
  // other threads too, such as a driver's command thread. 250 ms over 100 frames gives 2.5.
  const double cpuStart = kvbench::ProcessCpuMs();
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    rig.Frame();
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  if (cpuMs) *cpuMs = (kvbench::ProcessCpuMs() - cpuStart) / frames;
  if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
  return total / frames;
}

// State shared by a GpuDevice, its context, its swap chains and every object it made:
// the GL context, the lost flag, the linked-program cache and the format tables. Private
// to the GPU layer.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_api.h"

// GL upload and read-back description of a format.
struct GpuGlFormat {
  GLenum internal_format = 0;
  GLenum format = 0;
  GLenum type = 0;
  int bytes_per_pixel = 0;
};
bool GpuGl_TextureFormat(GpuFormat f, GpuGlFormat* out);

class GpuCore {
 public:
  SDL_Window* window = nullptr;
  void* gl_context = nullptr;  // SDL_GLContext
  bool alive = true;           // false once the GL context is gone
  GpuResult lost = GpuResult::kOk;
  bool clip_control = false;
  bool anisotropy = false;
  bool mirror_once = false;
  bool persistent_buffers = false;  // streamed buffers stay mapped
  int max_texture_size = 2048;
  int max_color_samples = 1;
  int max_depth_samples = 1;
  std::string adapter;
  bool software = false;
  std::string last_error;
  int driver_errors = 0;
  std::string last_driver_error;
  uint64_t next_serial = 1;

  GLuint vertex_array = 0;
  GLuint scratch_read_fbo = 0;
  GLuint scratch_draw_fbo = 0;
  GLuint default_sampler = 0;
  // Zeros, bound for a constant-buffer slot a shader reads and the caller left empty.
  GLuint zero_buffer = 0;
  GLint zero_buffer_size = 0;
  GLuint bound_program = 0;  // what glUseProgram last set

  struct Program {
    GLuint name = 0;
    bool ok = false;
    std::string error;
    GpuProgramReflection reflection;
  };
  // Whether a framebuffer with these attachments is complete, by what is attached
  // (GpuContext::FramebufferComplete).
  std::map<std::vector<int32_t>, bool> framebuffer_complete;
  // Linked programs by (vertex shader serial, pixel shader serial).
  std::map<std::pair<uint64_t, uint64_t>, Program> programs;

  // True while GL calls may be made.
  bool usable() const { return alive && lost == GpuResult::kOk; }
  // Why the device cannot be used: the loss reason, or removal once the context is gone.
  GpuResult unusable_reason() const { return alive ? lost : GpuResult::kDeviceRemoved; }
  // Records the failure text and answers the result.
  GpuResult Fail(GpuResult result, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The linked program of the pair, linking it on first use; null on a link failure
  // (last_error says why).
  const Program* GetProgram(const GpuVertexShader& vs, const GpuPixelShader& ps);
  void ForgetShader(uint64_t serial);
  // Gives a streamed buffer new storage mapped for good (the old one, if any, stays the
  // driver's until queued draws are done with it); false, the buffer without storage, when
  // the driver refuses.
  bool MakePersistentStorage(GpuBuffer& b, const void* initial);
  // A discard of a streamed buffer: storage set aside in a frame the driver has finished
  // when there is one (nothing asked of the driver), else new storage (one round trip).
  bool RenewPersistentStorage(GpuBuffer& b);
  // After each present: marks the end of the frame for the driver and learns which marked
  // frames it has finished.
  void EndFrame();

  // Presents so far, and how many frames from the first the driver has finished, as far as
  // the marks at their ends tell.
  uint64_t frames_presented = 0;
  uint64_t frames_finished = 0;
  std::deque<std::pair<GLsync, uint64_t>> frame_marks;  // (fence, frame), oldest first
};

// Scans one stage's source for its uniform blocks and samplers in declaration order.
void GpuShader_ScanDeclarations(const std::string& source, GpuStageDeclarations* out);
// Splits "GL33" + source into the source; false with a message when the tag is missing.
bool GpuShader_SourceFromBytecode(const void* bytecode, size_t size, std::string* source,
                                  std::string* error);
// The vertex stage as compiled on drivers without clip control: main renamed and an
// epilogue that flips y and maps depth from 0..1 to GL's -1..1.
std::string GpuShader_AddClipEpilogue(const std::string& source);

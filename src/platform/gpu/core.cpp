// The shared core: failure text, format tables and the result names.
#include "platform/gpu/core.h"

#include <cstdarg>
#include <cstdio>

const char* GpuResultName(GpuResult r) {
  switch (r) {
    case GpuResult::kOk:
      return "ok";
    case GpuResult::kFail:
      return "failed";
    case GpuResult::kInvalidArg:
      return "invalid argument";
    case GpuResult::kOutOfMemory:
      return "out of memory";
    case GpuResult::kUnsupported:
      return "unsupported";
    case GpuResult::kNotCurrentlyAvailable:
      return "not currently available";
    case GpuResult::kDeviceRemoved:
      return "device removed";
    case GpuResult::kDeviceReset:
      return "device reset";
  }
  return "unknown";
}

int GpuFormatBytesPerPixel(GpuFormat f) {
  switch (f) {
    case GpuFormat::kRGBA8Unorm:
    case GpuFormat::kRGBA8Uint:
    case GpuFormat::kR32Float:
    case GpuFormat::kD24UnormS8Uint:
      return 4;
    case GpuFormat::kB5G6R5Unorm:
    case GpuFormat::kR16Float:
      return 2;
    case GpuFormat::kRG32Float:
      return 8;
    case GpuFormat::kRGB32Float:
      return 12;
    case GpuFormat::kRGBA32Float:
      return 16;
    case GpuFormat::kUnknown:
      break;
  }
  return 0;
}

bool GpuGl_TextureFormat(GpuFormat f, GpuGlFormat* out) {
  switch (f) {
    case GpuFormat::kRGBA8Unorm:
      *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
      return true;
    // GL's 5_6_5 packs its first component (red) in the top bits: the same 16-bit word.
    case GpuFormat::kB5G6R5Unorm:
      *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
      return true;
    case GpuFormat::kR16Float:
      *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
      return true;
    case GpuFormat::kR32Float:
      *out = {GL_R32F, GL_RED, GL_FLOAT, 4};
      return true;
    case GpuFormat::kD24UnormS8Uint:
      *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4};
      return true;
    default:
      return false;
  }
}

GpuResult GpuCore::Fail(GpuResult result, const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  last_error = buf;
  return result;
}

void GpuCore::ForgetShader(uint64_t serial) {
  for (auto it = programs.begin(); it != programs.end();) {
    if (it->first.first == serial || it->first.second == serial) {
      if (alive && it->second.name) gl.glDeleteProgram(it->second.name);
      if (bound_program == it->second.name) bound_program = 0;
      it = programs.erase(it);
    } else {
      ++it;
    }
  }
}

bool GpuCore::MakePersistentStorage(GpuBuffer& b, const void* initial) {
  // Deleting the old name leaves its storage to the draws queued on it.
  if (b.name_) gl.glDeleteBuffers(1, &b.name_);
  b.name_ = 0;
  b.persistent_ = nullptr;
  const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  gl.glGenBuffers(1, &b.name_);
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, b.name_);
  // Dynamic storage keeps in-place updates (UpdateSubresource) open to it.
  gl.glBufferStorage(GL_COPY_WRITE_BUFFER, b.desc_.byte_width, initial,
                     access | GL_DYNAMIC_STORAGE_BIT);
  b.persistent_ = static_cast<uint8_t*>(
      gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, b.desc_.byte_width, access));
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (!b.persistent_) {
    gl.glDeleteBuffers(1, &b.name_);
    b.name_ = 0;
    return false;
  }
  return true;
}

bool GpuCore::RenewPersistentStorage(GpuBuffer& b) {
  // Enough for a buffer discarded a few times a frame while the driver is a frame behind.
  constexpr size_t kMaxSetAside = 6;
  for (size_t i = 0; i < b.retired_.size(); ++i) {
    GpuBuffer::RetiredStorage& r = b.retired_[i];
    if (r.frame >= frames_finished) continue;
    std::swap(r.name, b.name_);
    std::swap(r.data, b.persistent_);
    r.frame = frames_presented;
    return true;
  }
  if (b.retired_.size() >= kMaxSetAside) {
    // The oldest goes back to the driver, which frees it once queued draws are done.
    gl.glDeleteBuffers(1, &b.retired_.front().name);
    b.retired_.erase(b.retired_.begin());
  }
  b.retired_.push_back({b.name_, b.persistent_, frames_presented});
  b.name_ = 0;
  ++g_GpuCounters.blocking_calls;  // mapping the new storage
  return MakePersistentStorage(b, nullptr);
}

void GpuCore::EndFrame() {
  // Every frame is marked, not only those that set storage aside: a driver that queues the
  // calls for a thread of its own waits for that thread here, so it never runs frames
  // behind (a mark made only now and then would wait for all of them at once).
  if (persistent_buffers) {
    ++g_GpuCounters.blocking_calls;
    frame_marks.emplace_back(gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), frames_presented);
  }
  ++frames_presented;
  // A mark is looked at once a frame has passed since it was made: by then it is mostly
  // reached, and one question a present is enough.
  while (!frame_marks.empty() && frame_marks.front().second + 2 <= frames_presented) {
    ++g_GpuCounters.blocking_calls;
    const GLenum r = gl.glClientWaitSync(frame_marks.front().first, 0, 0);
    if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) break;
    frames_finished = frame_marks.front().second + 1;
    gl.glDeleteSync(frame_marks.front().first);
    frame_marks.pop_front();
  }
}

// The built-in families the rich-text library needs in a run without a drawing device:
// show_error (its errors), vertex formats (its start-up), the shaders (their records and
// uniform handles exist without a device, the handles then -1) and vertex buffers (its
// pages). Registered while the object lives; the shader records and vertex buffers, which
// no device shutdown frees here, are freed when it ends.
#pragma once

namespace kvtest {

class DevicelessLibraryModules {
 public:
  DevicelessLibraryModules();
  ~DevicelessLibraryModules();
  DevicelessLibraryModules(const DevicelessLibraryModules&) = delete;
  DevicelessLibraryModules& operator=(const DevicelessLibraryModules&) = delete;

 private:
  void (*interaction_)();
  void (*shaders_)();
  void (*vertexFormats_)();
  void (*vertexBuffers_)();
};

}  // namespace kvtest

// The built-in families a run without a drawing device registers: those the rich-text
// library needs (show_error for its errors, vertex formats for its start-up, the shaders,
// whose records and uniform handles exist without a device, the handles then -1, and
// vertex buffers for its pages), and the families the game's managers call, which answer
// without a device: sound and gamepads (no sound plays, no pad is there), the display
// and window (the display is the platform's first one, a window size is only recorded),
// surfaces (the application surface's new size is only marked pending) and cameras. So
// the game's objects call them as they do in play. Registered while the object lives;
// the shader records and vertex buffers, which no device shutdown frees here, are freed
// when it ends.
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
  void (*sound_)();
  void (*gamepad_)();
  void (*cameras_)();
  void (*shaders_)();
  void (*vertexFormats_)();
  void (*vertexBuffers_)();
};

}  // namespace kvtest

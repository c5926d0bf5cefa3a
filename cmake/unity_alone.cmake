# Library sources that the unity build (-DKV_UNITY=ON) compiles on their own: each
# defines a file-local name that an earlier file of its batch also defines, and either
# the name is a one-letter helper or the file is being reworked elsewhere. Any other
# clash is mended by naming the file-local helper after its file.
set(KV_UNITY_ALONE_FILES
  io/input.cpp
  io/platform_system.cpp
  sequence/sequence_keyframe_properties.cpp
  sprite/graphics_shape_builtins.cpp
  sprite/nineslice.cpp
  sprite/surface_builtins.cpp
  sprite/text_builtins.cpp
  vm/runtime_hooks.cpp
  vm/with_statement.cpp
)

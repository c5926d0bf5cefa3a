# Library sources that the unity build (-DKV_UNITY=ON) compiles on their own: each
# defines a file-local name that another file of its batch also defines, or leaves a
# macro a later one uses (found by tools/unity_check.py, which tools/test.sh runs on each
# unity build), and either the name is a short common helper name or the file is being
# reworked elsewhere. Any other clash is mended by naming the file-local helper after its
# file.
set(KV_UNITY_ALONE_FILES
  audio/ogg_audio.cpp
  game/inkstand/__inkstand_class_element.cpp
  game/inkstand/__inkstand_class_element_draw.cpp
  game/inkstand/inkstand_colour.cpp
  game/inkstand/inkstand_font_add_msdf.cpp
  game/inkstand/inkstand_font_combine.cpp
  game/inkstand/inkstand_font_names.cpp
  game/inkstand/inkstand_typewriter_names.cpp
  gfx/texture_groups.cpp
  io/dialog.cpp
  io/input.cpp
  io/platform_queue.cpp
  io/platform_system.cpp
  physics/physics_fixture.cpp
  platform/gamepad/xinput_view.cpp
  room/room_module.cpp
  run/instance_lists.cpp
  sequence/sequence_curve_properties.cpp
  sequence/sequence_object_properties.cpp
  sequence/sequence_keyframe_properties.cpp
  sprite/graphics_shape_builtins.cpp
  sprite/nineslice.cpp
  sprite/png_decode.cpp
  sprite/skeleton/skeleton_json.cpp
  sprite/skeleton_builtins.cpp
  sprite/sprite_module.cpp
  sprite/surface_builtins.cpp
  sprite/text_builtins.cpp
  vm/js/js_string.cpp
  vm/runtime_hooks.cpp
  vm/vm_init.cpp
  vm/with_statement.cpp
)

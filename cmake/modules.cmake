# Sources are collected per module folder so that adding a file needs no
# CMake edit. A module's tests live in tests/<module>/ and are split by their
# file name into executables labelled for CTest:
#   *_gpu_test.cpp   -> label gpu  (needs the offscreen GL context)
#   *_slow_test.cpp  -> label slow (kept out of the default run)
#   *_test.cpp       -> label unit
function(kv_collect_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# kv_unity_batches(<target> <size> [ALONE <file>...]): compiles the target's C++ sources in
# unity batches of up to <size> files, in path order, where only files with the same
# namespace-scope `using namespace` lines (at the start of a line, the same set in any
# order) share a batch: such a line reaches every later file of its batch, and a later
# file's line can make an earlier file's names meet the namespace's. The ALONE files
# (paths relative to the target's folder), generated sources, those marked
# SKIP_UNITY_BUILD_INCLUSION and those added to the target after this call are compiled on
# their own. tools/unity_check.py checks the batches this leaves: no two files of one
# batch may share a file-local name, a test, a type, nor a macro one leaves defined.
function(kv_unity_batches target size)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ALONE")
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(alone "")
  foreach(f ${arg_ALONE})
    list(APPEND alone ${dir}/${f})
  endforeach()
  set(files "")
  foreach(f ${srcs})
    if(NOT f MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${f})
      set(f ${dir}/${f})
    endif()
    get_source_file_property(skip ${f} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${f} TARGET_DIRECTORY ${target} GENERATED)
    if(skip OR generated OR f IN_LIST alone)
      continue()
    endif()
    list(APPEND files ${f})
  endforeach()
  list(SORT files)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^using namespace [A-Za-z_0-9:]+")
    string(REGEX MATCHALL "namespace [A-Za-z_0-9:]+" names "${lines}")
    list(REMOVE_DUPLICATES names)
    list(SORT names)
    string(MAKE_C_IDENTIFIER "${target}_${names}" key)
    if(NOT DEFINED kv_count_${key})
      set(kv_count_${key} 0)
    endif()
    math(EXPR batch "${kv_count_${key}} / ${size}")
    math(EXPR kv_count_${key} "${kv_count_${key}} + 1")
    set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

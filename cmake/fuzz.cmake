# libFuzzer targets: tests/fuzz/<name>_fuzz.cpp, each with an optional seed writer
# tests/fuzz/<name>_seeds.cpp. Needs clang; tools/fuzz.sh configures build-fuzz/ with
#   CC=clang CXX=clang++ cmake -DKV_FUZZ=ON -DKV_SANITIZE=ON
option(KV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Coverage feedback from the code under test.
  foreach(lib kelvane kv_gamedata)
    if(TARGET ${lib})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
  file(GLOB KV_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
  foreach(src ${KV_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE kelvane)
    # Targets that lay text out in, or call the built-ins of, a started game use the tests'
    # game harness.
    if(name MATCHES "^(inkstand|builtins)_" AND TARGET kv_test_support)
      target_link_libraries(${name} PRIVATE kv_test_support)
    endif()
    # A target may build its fixture game with the game data writer.
    if(TARGET kv_gamedata)
      target_link_libraries(${name} PRIVATE kv_gamedata)
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    string(REGEX REPLACE "_fuzz$" "_seeds" seeds ${name})
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${seeds}.cpp)
      add_executable(${seeds} ${CMAKE_SOURCE_DIR}/tests/fuzz/${seeds}.cpp)
      target_link_libraries(${seeds} PRIVATE kv_gamedata)
      # The built-ins' seed writer starts the target's runner to find its calls' places.
      if(name MATCHES "^builtins_" AND TARGET kv_test_support)
        target_link_libraries(${seeds} PRIVATE kv_test_support)
      endif()
      # A seed writer is test code, run once a fuzz run: compiled as the test programs'
      # own code is (tests/CMakeLists.txt), in half the time the optimised compile took.
      target_compile_options(${seeds} PRIVATE ${kv_test_code_flags})
    endif()
    # The graphics readers' seeds are cut from the build's own game data file.
    if(seeds STREQUAL "graphics_chunks_seeds" AND TARGET philtrone_data)
      add_dependencies(${seeds} philtrone_data)
      target_compile_definitions(${seeds} PRIVATE
        KV_GRAPHICS_SEED_GAME="${CMAKE_BINARY_DIR}/data.win")
    endif()
  endforeach()
endif()

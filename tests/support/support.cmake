# The tests' shared fixtures as a library: linked by every test program, and by the
# benchmarks that start the game or the rich-text library in the tests' harness, so it is
# defined wherever either is built (a measuring build without the tests included).
find_package(GTest REQUIRED)
get_filename_component(KV_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
kv_collect_sources(KV_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR})
add_library(kv_test_support STATIC ${KV_TEST_SUPPORT})
target_include_directories(kv_test_support PUBLIC ${KV_TESTS_DIR})
target_link_libraries(kv_test_support PUBLIC kv_app_modules kelvane GTest::gtest GTest::gmock)
if(TARGET kv_gamedata)
  target_link_libraries(kv_test_support PUBLIC kv_gamedata)
endif()
target_compile_definitions(kv_test_support PUBLIC
  KV_TEST_PYTHON="/usr/bin/python3"
  KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KV_BINARY_DIR="${CMAKE_BINARY_DIR}")

#!/usr/bin/env bash
# Builds the vm tests with ThreadSanitizer in build-tsan/ and runs the collector tests,
# whose frees go to the collector's thread. Usage: tools/tsan.sh [extra gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-'Collector*:MainThreadCollector*:Frees/*:CollectorThread*:SlicedWalk*:BatchWithoutThread*'}
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DKV_TSAN=ON -DKV_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build build-tsan --parallel "${KV_JOBS:-$(nproc)}" --target test_vm test_vm_slow
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
build-tsan/tests/test_vm --gtest_filter="$filter"
build-tsan/tests/test_vm_slow --gtest_filter='Frees/*'
# Then the memory manager's tests under the same sanitizer: its thread caches, blocks
# freed on other threads than took them, and string counts released on several threads.
cmake --build build-tsan --parallel "${KV_JOBS:-$(nproc)}" --target test_core
build-tsan/tests/test_core --gtest_filter='MemoryThreads.*:MemoryManager*:CBucket*'
# Then the audio tests: the Ogg thread plays and streams beside the main thread's ticks,
# both under the context lock and through the frame time the tick records.
cmake --build build-tsan --parallel "${KV_JOBS:-$(nproc)}" --target test_audio
build-tsan/tests/test_audio
# Then the network tests: the HTTP workers store a request's status and counts while the
# frame's pump reads them, and the server tests run the network pump on a thread of its own.
cmake --build build-tsan --parallel "${KV_JOBS:-$(nproc)}" --target test_net
build-tsan/tests/test_net

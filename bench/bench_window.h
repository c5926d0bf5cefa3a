// What the drawing benchmarks share: a hidden window of the offscreen driver with the
// device on it (swap interval 0), and the timed loop that reports milliseconds per frame.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "platform/gpu/device.h"
#include "platform/window/video.h"
#include "platform/window/window.h"

namespace kvbench {

constexpr int kWidth = 1280, kHeight = 720;

// The 32 x 32 picture every drawing benchmark and the plain-GL reference draw: red
// across, green down, opaque.
inline std::vector<uint32_t> GradientPixels32() {
  std::vector<uint32_t> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      pixels[size_t(y * 32 + x)] = 0xFF000000u | uint32_t(x * 8) | uint32_t(y * 8) << 8;
  return pixels;
}

// Opens the hidden kWidth x kHeight window and the device on it, unless another benchmark
// of this program made the device already (then `window` stays empty and the device is
// shared). False when there is no device to draw with.
inline bool OpenBenchWindow(const char* caption, std::unique_ptr<PlatformWindow>* window) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (GR_D3D_Device) return true;
  if (!PlatformVideo_Init()) return false;
  WindowCreateParams params;
  params.caption = caption;
  params.width = kWidth;
  params.height = kHeight;
  params.visible = false;
  *window = PlatformWindow::Create(params);
  g_DisplayWidth = kWidth;
  g_DisplayHeight = kHeight;
  g_VSync = false;
  g_SwapIntervalN = 0;
  return *window && GR_D3D_Init(window->get(), kWidth, kHeight, 0);
}

// CPU time of every thread of this process, the driver's rasteriser threads with the rest,
// in milliseconds: the work a frame costs, less swayed than its wall time by other load.
inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Minor page faults so far of the driver's command threads (those whose name holds ":gl"):
// fresh memory the driver faults in while it bins the frames, serially before they draw.
inline long DriverThreadFaults() {
  long faults = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream commFile(task.path() / "comm");
    std::string comm;
    std::getline(commFile, comm);
    if (comm.find(":gl") == std::string::npos) continue;
    std::ifstream statFile(task.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)),
                           std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, parent, group, session, terminal, its group, flags, minflt.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 0; i < 8 && fields >> field; ++i) {
    }
    faults += std::strtol(field.c_str(), nullptr, 10);
  }
  return faults;
}

// Draws `warmUp` untimed frames, then one timed frame per benchmark iteration, and
// reports the mean as the "ms_per_frame" counter, the process's CPU time per frame as
// "process_cpu_ms_per_frame", with the GPU layer's blocking calls and state objects made
// per frame, and the page faults of the driver's command thread per frame.
template <typename DrawFrame>
void MeasureFrames(benchmark::State& state, int warmUp, DrawFrame&& drawFrame) {
  for (int i = 0; i < warmUp; ++i) drawFrame();
  const GpuCounters before = g_GpuCounters;
  double total = 0;
  int64_t frames = 0;
  const double cpuStart = ProcessCpuMs();
  const long faultsStart = DriverThreadFaults();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    drawFrame();
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++frames;
  }
  const double cpu = ProcessCpuMs() - cpuStart;
  const long faults = DriverThreadFaults() - faultsStart;
  state.counters["ms_per_frame"] = frames ? total / double(frames) : 0.0;
  state.counters["process_cpu_ms_per_frame"] = frames ? cpu / double(frames) : 0.0;
  // Driver calls that may wait for the GPU, and state objects made, per timed frame.
  const double n = frames ? double(frames) : 1.0;
  state.counters["blocking_calls_per_frame"] =
      double(g_GpuCounters.blocking_calls - before.blocking_calls) / n;
  state.counters["states_created_per_frame"] =
      double(g_GpuCounters.states_created - before.states_created) / n;
  state.counters["draws_per_frame"] = double(g_GpuCounters.draws - before.draws) / n;
  state.counters["indexed_draws_per_frame"] =
      double(g_GpuCounters.indexed_draws - before.indexed_draws) / n;
  state.counters["target_switches_per_frame"] =
      double(g_GpuCounters.target_switches - before.target_switches) / n;
  state.counters["driver_thread_faults_per_frame"] = double(faults) / n;
}

}  // namespace kvbench

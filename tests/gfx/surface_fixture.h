// The renderer started on a hidden window with the frame open on the screen target, the
// surface built-ins registered, and the save area in a fresh temporary folder; helpers to
// fill a surface with known pixels, read it back, and run Python's image library.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "data/save_area.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/pixel_readback.h"
#include "gfx/surfaces.h"
#include "gfx/vertex_batch.h"
#include "io/game_window.h"
#include "platform/window/window.h"
#include "run/runner_state.h"
#include "sprite/surface_builtins.h"
#include "support/builtin_call.h"
#include "support/renderer_fixture.h"

namespace kvtest {

class SurfaceTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    g_NewerRuntime = false;
    savedAppSurface_ = g_RunnerGlobals.applicationSurface;
    g_RunnerGlobals.applicationSurface = kApplicationSurfaceNone;
    // The screen is this window's, as the game window's is in the runner: what asks for
    // the window's client area (screen_save_part clips to it) asks this one, even where an
    // earlier test of the program registered the window module for a game since ended.
    savedGameWindow_ = g_GameWindow;
    g_GameWindow = window();
    GR_D3D_BeginFrame();
    SurfaceBuiltins_RegisterModule();
    EnsureBuiltins("surface_create", Surface_RegisterBuiltins);
    char pattern[] = "/tmp/kv_surfaces_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    savedRoots_ = SaveArea_RootHooks;
    SaveArea_RootHooks = {nullptr, nullptr, nullptr};
    SaveArea_SetSaveDirectory(dir_.c_str());
    SaveArea_RegisterHooks();
  }
  void TearDown() override {
    while (Surface_StackDepth() > 0) Surface_PopTarget();
    Surface_FreeAll();
    GR_D3D_FinishFrame();
    SaveArea_RootHooks = savedRoots_;
    g_RunnerGlobals.applicationSurface = savedAppSurface_;
    g_GameWindow = savedGameWindow_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    RendererTest::TearDown();
  }

  // A new surface whose pixels are the given RGBA words (row by row).
  int32_t SurfaceWith(int width, int height, const std::vector<uint32_t>& pixels) {
    const int32_t id = Surface_Create(width, height, -1);
    EXPECT_GE(id, 0);
    GR_D3D_WriteTexturePixels(reinterpret_cast<const uint8_t*>(pixels.data()),
                              Surface_GetD3DTexture(id), 0, 0, width, height);
    return id;
  }
  // The surface's pixels as RGBA words, rows top first.
  std::vector<uint32_t> Pixels(int32_t id) {
    SurfaceRecord* s = Surface_Get(id);
    std::vector<uint32_t> out(size_t(s->width) * size_t(s->height));
    uint8_t* block = GR_D3D_ReadTexturePixels(Surface_GetD3DTexture(id), 0, 0, s->width, s->height);
    if (!block) return {};
    std::memcpy(out.data(), block, out.size() * 4);
    KV_FREE(block);
    return out;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  std::string dir_;

 private:
  SaveAreaRootHooks savedRoots_{};
  int32_t savedAppSurface_ = 0;
  PlatformWindow* savedGameWindow_ = nullptr;
};

// Runs the Python program with the file as its argument; its standard output.
inline std::string RunPython(const std::string& program, const std::string& file) {
  char script[] = "/tmp/kv_pyXXXXXX";
  const int fd = mkstemp(script);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  std::fputs(program.c_str(), f);
  std::fclose(f);
  const std::string command = std::string(KV_TEST_PYTHON) + " " + script + " '" + file + "'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  unlink(script);
  return out;
}

// A PNG's or GIF frame's pixels as RGBA words in hex, one per line, read by PIL.
inline std::vector<uint32_t> PilPixels(const std::string& file, const std::string& mode = "RGBA") {
  const std::string program =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('" + mode +
      "')\nprint(im.size[0], im.size[1])\n"
      "for p in im.getdata():\n"
      "  p = p if isinstance(p, tuple) else (p,)\n"
      "  p = tuple(p) + (255,) * (4 - len(p))\n"
      "  print('%08x' % (p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24))\n";
  std::string out = RunPython(program, file);
  std::vector<uint32_t> pixels;
  size_t at = out.find('\n');
  if (at == std::string::npos) return pixels;
  while (at + 1 < out.size()) {
    const size_t next = out.find('\n', at + 1);
    pixels.push_back(uint32_t(std::stoul(out.substr(at + 1, next - at - 1), nullptr, 16)));
    if (next == std::string::npos) break;
    at = next;
  }
  return pixels;
}

inline std::string PilSize(const std::string& file) {
  return RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.size[0], "
      "im.size[1])\n",
      file);
}

}  // namespace kvtest

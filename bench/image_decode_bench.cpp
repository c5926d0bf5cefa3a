// PNG decoding: the built-in 1920 x 1080 splash and a 2048 x 2048 texture page, each beside
// PIL decoding the same file (Debian's python3-pil). Counters: ms per decode here and in
// PIL, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gamedata/image_blobs.h"
#include "sprite/builtin_images.h"
#include "sprite/image_decode.h"

namespace {

// Times ReadPNG on two in-memory PNG files and sets the result beside PIL's time for the same
// bytes. Each benchmark builds its file once in a static, since the library may call the function
// several times, then passes it to Decode. After the timed loop, Decode asks PilMs for the
// reference, which runs Python once per name and remembers the answer.
std::vector<uint8_t> Splash() {
  EmbeddedImage_RegisterBuiltin();
  const uint8_t* data;
  uint32_t size;
  EmbeddedImage_Get(kBuiltinImageSplash, &data, &size);
  return std::vector<uint8_t>(data, data + size);
}

// A page of sprites: soft gradients with flat and noisy patches, as packed art looks.
std::vector<uint8_t> Page() {
  const int n = 2048;
  std::vector<uint8_t> rgba(size_t(n) * n * 4);
  // A fixed seed gives the same page, and so the same decoding work, in every run.
  uint32_t seed = 1;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &rgba[(size_t(y) * n + x) * 4];
      // Blocks of 256 x 256 are noisy where block column plus row divides by 3: x = 300, y = 600
      // is block (1, 2), so noisy.
      const bool noisy = ((x / 256) + (y / 256)) % 3 == 0;
      seed = seed * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      const uint8_t noise = noisy ? uint8_t(seed >> 24) : 0;
      p[0] = uint8_t(x / 8 + noise / 4);
      p[1] = uint8_t(y / 8);
      p[2] = uint8_t((x + y) / 16);
      // Every second 64-pixel column is opaque; the others ramp alpha from 0 to 252.
      p[3] = ((x / 64) % 2) ? 255 : uint8_t(x % 64 * 4);
    }
  return gamedata::MakePngBlob(n, n, rgba.data(), 6);
}

// PIL's ms per decode of the file, measured once per file.
double PilMs(const std::vector<uint8_t>& png, const char* name) {
  static std::map<std::string, double> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string path = std::string("/tmp/kv_bench_") + name + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  // Image.open alone only reads the header, so load() is needed to make PIL decode. The total of
  // ten runs in seconds becomes ms per run: 0.5 s gives 50.
  const std::string command =
      "/usr/bin/python3 -c \"import timeit\nfrom PIL import Image\n"
      "n=10\nprint(timeit.timeit(lambda: Image.open('" +
      path + "').load(), number=n)/n*1000)\"";
  double ms = -1;
  if (FILE* p = popen(command.c_str(), "r")) {
    // A missing Python or PIL prints no number, so the result stays at -1.
    if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    pclose(p);
  }
  // Removal must follow pclose, which waits until Python has finished with the file.
  std::remove(path.c_str());
  cache[name] = ms;
  return ms;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& png, const char* name) {
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int32_t w, h;
    uint8_t* pixels = ReadPNG(png.data(), uint32_t(png.size()), &w, &h, false);
    benchmark::DoNotOptimize(pixels);
    ReadPNG_FreeState(pixels);
    // The time includes freeing the pixels as well as decoding them.
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  const double ms = runs ? total / double(runs) : 0;
  const double pil = PilMs(png, name);
  state.counters["ms"] = ms;
  state.counters["pil_ms"] = pil;
  // Without a PIL time the ratio is left out; below 1 means ReadPNG is faster.
  if (pil > 0) state.counters["ratio_to_pil"] = ms / pil;
}

void BM_DecodeSplash(benchmark::State& state) {
  static const std::vector<uint8_t> png = Splash();
  Decode(state, png, "splash");
}
BENCHMARK(BM_DecodeSplash)->Unit(benchmark::kMillisecond);

void BM_DecodePage2048(benchmark::State& state) {
  static const std::vector<uint8_t> png = Page();
  Decode(state, png, "page2048");
}
BENCHMARK(BM_DecodePage2048)->Unit(benchmark::kMillisecond);

}  // namespace

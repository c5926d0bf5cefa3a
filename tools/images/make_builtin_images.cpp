// Makes the runner's built-in images at build time and writes them as a C++ source:
// the image table (entry count, {size, offset} pairs, then the blobs), and the glyph
// table of the debug font.
//
//   make_builtin_images <DejaVuSansMono.ttf> <DejaVuSans-Bold.ttf> <output.cpp>
//
// Entries: 0 a soft glow; 1 to 14 the particle shapes in shape order (pixel, disk,
// square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke,
// snow), "RAW " 64 x 64; 15 the 256 x 128 debug font, "RAW "; 16 a further particle
// glow as a 64 x 64 PNG; 17 the 1920 x 1080 splash as a PNG.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/image_blobs.h"

namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgba;
  Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
};

double Clamp01(double v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// A white 64 x 64 shape whose alpha is `coverage` at each pixel centre, averaged over
// 4 x 4 samples so that edges are smooth.
Image Shape(const std::function<double(double, double)>& coverage) {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // -1 .. 1 across the image.
          const double u = (x + (sx + 0.5) / 4) / 32.0 - 1, v = (y + (sy + 0.5) / 4) / 32.0 - 1;
          sum += Clamp01(coverage(u, v));
        }
      uint8_t* p = img.At(x, y);
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::lround(sum / 16 * 255));
    }
  return img;
}

// Deterministic value noise in 0 .. 1.
double Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double u, double v, int seed) {
  const double fx = std::floor(u), fy = std::floor(v);
  const double tx = u - fx, ty = v - fy;
  const int ix = int(fx), iy = int(fy);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
double Fractal(double u, double v, int seed) {
  double sum = 0, amp = 0.5, f = 3;
  for (int o = 0; o < 4; ++o, amp /= 2, f *= 2) sum += amp * Noise(u * f, v * f, seed + o);
  return sum / 0.9375;
}

double Star(double u, double v, int points, double inner, double outer) {
  const double r = std::hypot(u, v);
  const double a = std::atan2(v, u) + M_PI / 2;
  const double sector = 2 * M_PI / points;
  double t = std::fmod(std::fabs(std::fmod(a, sector) + sector), sector) / sector;  // 0 .. 1
  t = std::fabs(t - 0.5) * 2;  // 1 at the tips, 0 between
  const double edge = inner + (outer - inner) * t;
  return (edge - r) * 32;
}

std::vector<Image> ParticleShapes() {
  std::vector<Image> shapes;
  auto radial = [](double u, double v) { return std::hypot(u, v); };
  shapes.push_back(Shape([](double u, double v) {  // pixel
    return std::max(std::fabs(u), std::fabs(v)) < 0.125 ? 1.0 : 0.0;
  }));
  shapes.push_back(Shape([&](double u, double v) { return (0.9 - radial(u, v)) * 32; }));  // disk
  shapes.push_back(Shape([](double u, double v) {                                          // square
    return (0.9 - std::max(std::fabs(u), std::fabs(v))) * 32;
  }));
  shapes.push_back(Shape([](double u, double v) {  // line
    return (0.09 - std::fabs(v)) * 32 * Clamp01((0.95 - std::fabs(u)) * 8);
  }));
  shapes.push_back(Shape([](double u, double v) { return Star(u, v, 5, 0.38, 0.95); }));  // star
  shapes.push_back(Shape([&](double u, double v) {                                        // circle
    return (0.06 - std::fabs(radial(u, v) - 0.85)) * 32;
  }));
  shapes.push_back(Shape([&](double u, double v) {  // ring
    const double d = radial(u, v) - 0.65;
    return std::exp(-d * d / 0.02);
  }));
  shapes.push_back(Shape([&](double u, double v) {  // sphere
    const double r = radial(u, v);
    return r < 1 ? 1 - r * r : 0;
  }));
  shapes.push_back(Shape([&](double u, double v) {  // flare
    const double r = radial(u, v);
    const double rays = std::exp(-std::fabs(u) * 30) + std::exp(-std::fabs(v) * 30);
    return std::exp(-r * r * 12) + 0.6 * rays * Clamp01(1 - r);
  }));
  shapes.push_back(Shape([&](double u, double v) {  // spark
    const double r = radial(u, v);
    const double a = std::atan2(v, u);
    const double rays = std::pow(std::fabs(std::cos(a * 4)), 40);
    return (rays + std::exp(-r * r * 40)) * Clamp01(1 - r);
  }));
  shapes.push_back(Shape([&](double u, double v) {  // explosion
    const double r = radial(u, v);
    const double edge = 0.55 + 0.35 * Fractal(std::atan2(v, u) * 1.2, r * 0.3, 11);
    return (edge - r) * 6 * (0.6 + 0.4 * Fractal(u, v, 17));
  }));
  shapes.push_back(Shape([&](double u, double v) {  // cloud
    const double r = radial(u, v);
    return Clamp01(1.2 - r * 1.3) * (0.35 + 0.9 * Fractal(u, v, 23));
  }));
  shapes.push_back(Shape([&](double u, double v) {  // smoke
    const double r = radial(u, v);
    return std::exp(-r * r * 3) * (0.25 + 0.75 * Fractal(u * 0.7, v * 0.7, 31));
  }));
  shapes.push_back(Shape([&](double u, double v) {  // snow: six arms with side twigs
    const double r = radial(u, v);
    double best = 0;
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3;
      const double along = u * std::cos(a) + v * std::sin(a);
      const double across = -u * std::sin(a) + v * std::cos(a);
      if (along > 0 && along < 0.9) best = std::max(best, (0.06 - std::fabs(across)) * 32);
      for (double at : {0.45, 0.7}) {
        const double du = along - at;
        for (double side : {1.0, -1.0}) {
          const double t = du * std::cos(M_PI / 3) + across * side * std::sin(M_PI / 3);
          const double off = -du * std::sin(M_PI / 3) + across * side * std::cos(M_PI / 3);
          if (t > 0 && t < 0.22) best = std::max(best, (0.05 - std::fabs(off)) * 32);
        }
      }
    }
    return best * Clamp01((1 - r) * 8);
  }));
  return shapes;
}

Image Glow() {
  return Shape([](double u, double v) {
    const double r2 = u * u + v * v;
    return std::exp(-r2 * 4) * Clamp01((1 - std::sqrt(r2)) * 6);
  });
}

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeType(const std::string& path) {
    if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType could not start");
    if (FT_New_Face(library, path.c_str(), 0, &face))
      throw std::runtime_error("cannot open " + path);
  }
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Draws the rendered glyph slot's coverage into `img` (white, alpha = coverage, kept at
// the larger value where glyphs touch), the pen at (x, baseline).
void Blit(Image& img, FT_GlyphSlot slot, int x, int baseline, const uint8_t colour[3]) {
  const FT_Bitmap& bm = slot->bitmap;
  for (unsigned row = 0; row < bm.rows; ++row)
    for (unsigned col = 0; col < bm.width; ++col) {
      const int px = x + slot->bitmap_left + int(col), py = baseline - slot->bitmap_top + int(row);
      if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
      const uint8_t a = bm.buffer[row * bm.pitch + col];
      uint8_t* p = img.At(px, py);
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
      p[3] = std::max(p[3], a);
    }
}

// The 256 x 128 debug font and its glyph table: 4 bytes {x, y, width, height} for each
// character from 32 to 136. Cells are 13 high on rows 15 apart from y 2; narrow marks
// take 7-pixel cells and the rest 11. The space is an empty cell at x 255; the first row
// starts at x 7 with "!", the second at x 0 with "0".
Image DebugFont(const std::string& fontPath, std::vector<uint8_t>* glyphs) {
  Image img(256, 128);
  FreeType ft(fontPath);
  FT_Set_Pixel_Sizes(ft.face, 14, 12);
  const uint8_t white[3] = {255, 255, 255};
  glyphs->assign(105 * 4, 0);
  auto setGlyph = [&](int c, int x, int y, int w) {
    uint8_t* g = &(*glyphs)[size_t(c - 32) * 4];
    g[0] = uint8_t(x);
    g[1] = uint8_t(y);
    g[2] = uint8_t(w);
    g[3] = 13;
  };
  setGlyph(32, 255, 2, 7);
  int x = 7, row = 0;
  for (int c = 33; c <= 136; ++c) {
    if (c == '0' && x != 0) {
      x = 0;
      ++row;
    }
    const bool known = c < 127 && FT_Load_Char(ft.face, FT_ULong(c), FT_LOAD_RENDER) == 0;
    int inkWidth = known ? int(ft.face->glyph->bitmap.width) : 9;
    const int cell = inkWidth <= 3 ? 7 : 11;
    if (x + cell > 256) {
      x = 0;
      ++row;
    }
    const int top = 2 + 15 * row;
    if (top + 13 > 128) throw std::runtime_error("the debug font does not fit its image");
    setGlyph(c, x, top, cell);
    if (known) {
      const int advance = int(ft.face->glyph->advance.x >> 6);
      Blit(img, ft.face->glyph, x + (cell - advance) / 2, top + 10, white);
    } else {
      // Characters past the printable range show as a hollow box.
      for (int yy = top + 2; yy < top + 11; ++yy)
        for (int xx = x + 2; xx < x + cell - 2; ++xx)
          if (yy == top + 2 || yy == top + 10 || xx == x + 2 || xx == x + cell - 3) {
            uint8_t* p = img.At(xx, yy);
            p[0] = p[1] = p[2] = 255;
            p[3] = 255;
          }
    }
    x += cell;
  }
  // Every pixel is white; alpha carries the glyphs.
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = 255;
  return img;
}

// A dark violet field with soft rings and the engine's name in the middle.
Image Splash(const std::string& boldPath) {
  const int w = 1920, h = 1080;
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / h, dy = (y - h / 2.0) / h;
      const double r = std::hypot(dx, dy);
      const double ring = 0.5 + 0.5 * std::cos(r * 40);
      const double fade = std::exp(-r * r * 3);
      uint8_t* p = img.At(x, y);
      // Quantised so that the field compresses well.
      const int shade = int(std::lround((18 + 26 * fade + 10 * ring * fade) / 2)) * 2;
      p[0] = uint8_t(shade + 8);
      p[1] = uint8_t(shade / 2 + 4);
      p[2] = uint8_t(shade + 24);
      p[3] = 255;
    }
  FreeType ft(boldPath);
  FT_Set_Pixel_Sizes(ft.face, 0, 150);
  const char* text = "Kelvane";
  int width = 0;
  for (const char* c = text; *c; ++c)
    if (!FT_Load_Char(ft.face, FT_ULong(*c), FT_LOAD_DEFAULT))
      width += int(ft.face->glyph->advance.x >> 6);
  int pen = (w - width) / 2;
  const uint8_t gold[3] = {236, 200, 120};
  Image layer(w, h);
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(ft.face, FT_ULong(*c), FT_LOAD_RENDER)) continue;
    Blit(layer, ft.face->glyph, pen, h / 2 + 50, gold);
    pen += int(ft.face->glyph->advance.x >> 6);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* t = layer.At(x, y);
      if (!t[3]) continue;
      uint8_t* p = img.At(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((t[c] * t[3] + p[c] * (255 - t[3])) / 255);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <mono font> <bold font> <output.cpp>\n", argv[0]);
    return 2;
  }
  try {
    std::vector<std::vector<uint8_t>> blobs;
    const Image glow = Glow();
    blobs.push_back(gamedata::MakeRawBlob(64, 64, glow.rgba.data()));
    for (const Image& shape : ParticleShapes())
      blobs.push_back(gamedata::MakeRawBlob(64, 64, shape.rgba.data()));
    std::vector<uint8_t> glyphs;
    const Image font = DebugFont(argv[1], &glyphs);
    blobs.push_back(gamedata::MakeRawBlob(256, 128, font.rgba.data()));
    Image soft = Shape([](double u, double v) { return std::exp(-(u * u + v * v) * 9); });
    blobs.push_back(gamedata::MakePngBlob(64, 64, soft.rgba.data()));
    const Image splash = Splash(argv[2]);
    blobs.push_back(gamedata::MakePngBlob(1920, 1080, splash.rgba.data()));
    if (blobs.size() != 18) throw std::runtime_error("the table needs 18 entries");

    std::vector<uint8_t> table;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(blobs.size()));
    uint32_t offset = uint32_t(4 + blobs.size() * 8);
    for (const auto& b : blobs) {
      put(uint32_t(b.size()));
      put(offset);
      offset += uint32_t((b.size() + 3) / 4 * 4);
    }
    for (const auto& b : blobs) {
      table.insert(table.end(), b.begin(), b.end());
      while (table.size() % 4) table.push_back(0);
    }

    const std::string tmp = std::string(argv[3]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary);
      out << "// Generated by tools/images/make_builtin_images.cpp; do not edit.\n"
             "#include <cstdint>\n\n"
             "extern const uint32_t kBuiltinImageTableSize;\n"
             "extern const uint8_t kBuiltinImageTable[];\n"
             "extern const uint8_t kDebugFontGlyphs[420];\n\n";
      out << "const uint32_t kBuiltinImageTableSize = " << table.size() << ";\n";
      auto array = [&](const char* name, const std::vector<uint8_t>& bytes, const char* size) {
        out << "alignas(16) const uint8_t " << name << "[" << size << "] = {\n";
        for (size_t i = 0; i < bytes.size(); ++i) {
          out << unsigned(bytes[i]) << ',';
          if (i % 32 == 31) out << '\n';
        }
        out << "};\n";
      };
      array("kBuiltinImageTable", table, std::to_string(table.size()).c_str());
      array("kDebugFontGlyphs", glyphs, "420");
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[3]) != 0)
      throw std::runtime_error("cannot rename to " + std::string(argv[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_builtin_images: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Writes seed files for the image decoder fuzz target into the directory given: one
// small image of each kind, behind the byte that picks its decoder.
#include <cstdio>  // jpeglib.h needs FILE
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gamedata/image_blobs.h"

namespace {

void Write(const std::string& dir, const std::string& name, uint8_t kind,
           const std::vector<uint8_t>& file) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fputc(kind, f);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> Jpeg(int components) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 9;
  c.image_height = 7;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(9 * size_t(components));
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 23);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  free(out);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::vector<uint8_t> rgba(5 * 3 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 17);
  Write(dir, "png", 0, gamedata::MakePngBlob(5, 3, rgba.data()));
  Write(dir, "png_scaled", 1, gamedata::MakePngBlob(5, 3, rgba.data()));
  // A 3 x 2 screen with a 2 x 1 frame, a 2-entry table and a transparent index.
  Write(dir, "gif", 2, {'G', 'I', 'F', '8', '9',  'a',  3, 0, 2, 0,    0x80, 0, 0,    1, 2,
                        3,   4,   5,   6,   0x21, 0xF9, 4, 1, 0, 0,    1,    0, 0x2C, 1, 0,
                        0,   0,   2,   0,   1,    0,    0, 2, 2, 0x44, 0x01, 0, 0x3B});
  Write(dir, "jpeg_grey", 3, Jpeg(1));
  Write(dir, "jpeg_rgb", 3, Jpeg(3));
  Write(dir, "jpeg_cmyk", 3, Jpeg(4));
  // A 2 x 2 24-bit BMP with padded rows.
  std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0,  54, 0, 0, 0, 40, 0,  0, 0, 2,
                              0,   0,   0,  2, 0, 0, 0, 1, 0, 24, 0,  0, 0, 0, 0,  16, 0, 0, 0};
  bmp.resize(54, 0);
  for (int i = 0; i < 16; ++i) bmp.push_back(uint8_t(i * 15));
  Write(dir, "bmp", 4, bmp);
  return 0;
}

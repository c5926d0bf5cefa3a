// JPEG decoding through libjpeg from memory. Library errors come back here by a long
// jump; everything is freed before the runtime error is raised.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "sprite/image_decode.h"
#include "vm/runtime_error.h"

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  longjmp(error->back, 1);
}

// Warnings (a corrupt marker, a truncated file) are not errors: decoding goes on.
void EmitMessage(j_common_ptr, int) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The data is handed over whole; asking for more means the file was cut short, and the
// library is given an end-of-image marker so that it finishes what it has.
boolean FillInputBuffer(j_decompress_ptr info) {
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  if (size_t(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
  } else {
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
  }
}

constexpr uint32_t kJpegMaxSide = 16384;

struct JpegDecode {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_source_mgr source;
  uint8_t* row = nullptr;
  uint8_t* pixels = nullptr;
};

// 255 x 255 products divided by 255, rounded.
inline uint8_t MulDiv255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// Decodes into d; false with d.error.message set on a library error, or with an empty
// message when the header cannot be read. No C++ object with a destructor lives in this
// frame, since the long jump may leave it.
bool Decode(JpegDecode& d, const void* data, uint32_t size, int32_t* width, int32_t* height) {
  if (setjmp(d.error.back)) return false;
  jpeg_create_decompress(&d.info);
  d.source.init_source = InitSource;
  d.source.fill_input_buffer = FillInputBuffer;
  d.source.skip_input_data = SkipInputData;
  d.source.resync_to_restart = jpeg_resync_to_restart;
  d.source.term_source = TermSource;
  d.source.next_input_byte = static_cast<const JOCTET*>(data);
  d.source.bytes_in_buffer = size;
  d.info.src = &d.source;
  int header;
  do {
    header = jpeg_read_header(&d.info, FALSE);
  } while (header == JPEG_HEADER_TABLES_ONLY);
  if (header != JPEG_HEADER_OK) return false;
  // Four-channel images come out as CMYK (the library turns YCCK into it).
  if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK)
    d.info.out_color_space = JCS_CMYK;
  if (d.info.image_width > kJpegMaxSide || d.info.image_height > kJpegMaxSide ||
      uint64_t(d.info.image_width) * d.info.image_height > kImageMaxPixels) {
    std::snprintf(d.error.message, sizeof d.error.message, "image of %u x %u is too large",
                  d.info.image_width, d.info.image_height);
    return false;
  }
  jpeg_start_decompress(&d.info);
  const uint32_t w = d.info.output_width, h = d.info.output_height;
  const int components = d.info.output_components;
  d.pixels = static_cast<uint8_t*>(KV_ALLOC_ZERO(uint64_t(w) * h * 4));
  d.row = static_cast<uint8_t*>(KV_ALLOC(uint64_t(w) * uint32_t(components)));
  if (!d.pixels || !d.row) return false;
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = d.info.saw_Adobe_marker;
  while (d.info.output_scanline < h) {
    const uint32_t y = d.info.output_scanline;
    JSAMPROW rows[1] = {d.row};
    if (jpeg_read_scanlines(&d.info, rows, 1) != 1) break;
    uint8_t* out = d.pixels + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* in = d.row + size_t(x) * uint32_t(components);
      uint8_t* p = out + x * 4;
      if (components == 1) {
        p[0] = p[1] = p[2] = in[0];
        p[3] = 0xFF;
      } else if (components == 3) {
        p[0] = in[0];
        p[1] = in[1];
        p[2] = in[2];
        p[3] = 0xFF;
      } else if (components == 4) {
        // Ink to light: each channel is what cyan, magenta or yellow and black let
        // through.
        const uint32_t k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) p[c] = MulDiv255(inverted ? in[c] : 255u - in[c], k);
        p[3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(&d.info);
  *width = int32_t(w);
  *height = int32_t(h);
  return true;
}

}  // namespace

uint8_t* JPEG_DecodeFromMemory(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  if (!data || size == 0) return nullptr;
  auto* d = new JpegDecode();
  d->info.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = ErrorExit;
  d->error.manager.emit_message = EmitMessage;
  d->error.message[0] = 0;
  const bool ok = Decode(*d, data, size, width, height);
  jpeg_destroy_decompress(&d->info);
  KV_FREE(d->row);
  uint8_t* pixels = d->pixels;
  std::string message = d->error.message;
  delete d;
  if (ok) return pixels;
  KV_FREE(pixels);
  *width = 0;
  *height = 0;
  if (message.empty()) return nullptr;
  VM_ThrowError("JPEG decoding failed: %s", message.c_str());
}

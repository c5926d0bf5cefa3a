// Moving pixels between the GPU and memory.
#include "gfx/pixel_readback.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/file_atomic.h"
#include "data/save_area.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/frame.h"
#include "gfx/matrices.h"
#include "gfx/quad_drawing.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"

// Moves RGBA8 pixels between GPU textures and memory, and writes pixel arrays to PNG files. Reads
// of a texture or of the current screen share one path: flush queued vertices, find the GPU
// texture, clip the rectangle, copy it into a staging texture, map that, and copy its rows into a
// buffer that the receiver must release with KV_FREE. Writes clip in the same way but upload
// straight to the texture. The function pointer below is optional; when set, it turns a position
// into window pixels for the single-pixel read.
bool (*g_ScreenPixelFromRoom)(float x, float y, int* windowX, int* windowY) = nullptr;

namespace {

// The part of a requested rectangle that lies inside a width x height image: the first
// skipX columns and skipY rows of the request are outside, copyW x copyH inside.
struct Clip {
  // x and y are positions in the image, while skipX and skipY are offsets into the caller's
  // rectangle, so the two pairs must not be mixed.
  int x, y, skipX, skipY, copyW, copyH;
};

// Works in 64 bits so that negating or subtracting extreme coordinates cannot overflow. For x =
// -3, w = 10 and texW = 5, sx becomes 3 and cw 7, then cw is cut to 5: the result is x 0, skipX 3,
// copyW 5. Returns false, leaving c untouched, when nothing overlaps.
bool ClipRect(int x, int y, int w, int h, int texW, int texH, Clip* c) {
  int64_t sx = 0, sy = 0, cx = x, cy = y, cw = w, ch = h;
  if (cx < 0) {
    sx = -cx;
    cw += cx;
    cx = 0;
  }
  if (cy < 0) {
    sy = -cy;
    ch += cy;
    cy = 0;
  }
  cw = std::min<int64_t>(cw, int64_t(texW) - cx);
  ch = std::min<int64_t>(ch, int64_t(texH) - cy);
  if (cw <= 0 || ch <= 0) return false;
  *c = {int(cx), int(cy), int(sx), int(sy), int(cw), int(ch)};
  return true;
}

// The limit applies to the requested rectangle at four bytes a pixel, before clipping, because
// that is the size ReadGpuTexture allocates.
bool SizeAllowed(int w, int h) {
  return w > 0 && h > 0 && int64_t(w) * int64_t(h) * 4 <= kReadBackMaxBytes;
}

// Reads the rectangle of an RGBA8 one-sample texture into a new zeroed buffer through a
// staging texture of the clipped size.
uint8_t* ReadGpuTexture(GpuTexture2D& source, int x, int y, int w, int h) {
  if (!SizeAllowed(w, h) || !GR_D3D_Device || !GR_D3D_Context) return nullptr;
  // CopySubresourceRegion does not convert formats or resolve samples, so the source has to match
  // the staging texture made below.
  if (source.desc().format != GpuFormat::kRGBA8Unorm || source.desc().sample_count > 1)
    return nullptr;
  Clip c;
  if (!ClipRect(x, y, w, h, source.desc().width, source.desc().height, &c)) return nullptr;
  GpuTextureDesc d;
  d.width = c.copyW;
  d.height = c.copyH;
  d.mip_levels = 1;
  d.format = GpuFormat::kRGBA8Unorm;
  d.sample_count = 1;
  d.usage = GpuUsage::kStaging;
  d.bind_flags = 0;
  d.cpu_access = kGpuCpuRead;
  std::shared_ptr<GpuTexture2D> staging;
  GpuResult r = GR_D3D_Device->CreateTexture2D(d, nullptr, &staging);
  if (GpuFailed(r)) {
    GR_D3D_CHECK(r, "GR_D3D_Device->CreateTexture2D");
    return nullptr;
  }
  // The right and bottom edges are exclusive, hence position plus size.
  GpuBox box;
  box.left = uint32_t(c.x);
  box.top = uint32_t(c.y);
  box.right = uint32_t(c.x + c.copyW);
  box.bottom = uint32_t(c.y + c.copyH);
  r = GR_D3D_Context->CopySubresourceRegion(*staging, 0, 0, 0, source, 0, &box);
  if (GpuFailed(r)) {
    GR_D3D_CHECK(r, "GR_D3D_Context->CopySubresourceRegion");
    return nullptr;
  }
  GpuMapped m;
  r = GR_D3D_Context->Map(*staging, 0, GpuMapMode::kRead, &m);
  if (GpuFailed(r) || !m.data) {
    GR_D3D_CHECK(GpuFailed(r) ? r : GpuResult::kFail, "GR_D3D_Context->Map");
    return nullptr;
  }
  // The buffer has the full requested size, not the clipped one, so the caller can index it by its
  // own width; pixels outside the texture stay zero.
  uint8_t* out = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(w) * size_t(h) * 4));
  const size_t row = size_t(w) * 4;
  // Rows are copied one at a time because the mapped row pitch may be larger than the pixel data.
  // With w = 4, skipX = 1 and skipY = 2, the first row lands at byte 16 * 2 + 4 = 36.
  for (int i = 0; i < c.copyH; ++i)
    std::memcpy(out + row * size_t(c.skipY + i) + size_t(c.skipX) * 4,
                static_cast<const uint8_t*>(m.data) + size_t(m.row_pitch) * size_t(i),
                size_t(c.copyW) * 4);
  GR_D3D_Context->Unmap(*staging, 0);
  return out;
}

// The texture a read of the device texture sees: its drawing resolved when multisampled.
GpuTexture2D* ReadableTexture(D3DTexture* texture) {
  if (!texture) return nullptr;
  GR_D3D_EnsureTexture(texture, true, -1);
  // The pointer is borrowed: the texture's device data keeps ownership, so callers use it at once
  // and do not store it.
  return texture->device && texture->device->texture ? texture->device->texture.get() : nullptr;
}

// The screen here means the ScreenRenderTarget while one is set, and the back buffer otherwise.
GpuTexture2D* ScreenGpuTexture() {
  if (ScreenRenderTarget) return ReadableTexture(ScreenRenderTarget);
  return GR_D3D_ReadableBackBuffer();
}

}  // namespace

uint8_t* GR_D3D_ReadTexturePixels(D3DTexture* texture, int x, int y, int width, int height) {
  // Queued vertices must reach the GPU first, or the read would miss drawing already requested.
  GR_VertexBuilder_Flush();
  GpuTexture2D* source = ReadableTexture(texture);
  return source ? ReadGpuTexture(*source, x, y, width, height) : nullptr;
}

uint8_t* GR_D3D_ReadTexturePixelsEntry(D3DTexture* texture, int x, int y, int width, int height) {
  return GR_D3D_ReadTexturePixels(texture, x, y, width, height);
}

// Leaves both outputs untouched when it returns false. Only the size is wanted, so no flush is
// needed.
bool GR_D3D_GetScreenSize(int* width, int* height) {
  GpuTexture2D* t = GR_D3D_Device ? ScreenGpuTexture() : nullptr;
  if (!t) return false;
  *width = t->desc().width;
  *height = t->desc().height;
  return true;
}

uint8_t* GR_D3D_ReadScreenPixelsBlock(int x, int y, int width, int height) {
  if (!GR_D3D_Device) return nullptr;
  GR_VertexBuilder_Flush();
  GpuTexture2D* source = ScreenGpuTexture();
  return source ? ReadGpuTexture(*source, x, y, width, height) : nullptr;
}

// out must hold width * height values. Parts of the rectangle off the screen are written as zero,
// and on failure out is not touched.
bool GR_D3D_ReadScreenPixels(int x, int y, int width, int height, uint32_t* out) {
  uint8_t* block = GR_D3D_ReadScreenPixelsBlock(x, y, width, height);
  if (!block) return false;
  std::memcpy(out, block, size_t(width) * size_t(height) * 4);
  KV_FREE(block);
  return true;
}

// pixels holds width * height tightly packed RGBA8 pixels. Whatever falls outside the texture is
// dropped, and a null argument, refused size or other texture format makes the call do nothing.
void GR_D3D_WriteTexturePixels(const uint8_t* pixels, D3DTexture* texture, int x, int y, int width,
                               int height) {
  if (!pixels || !texture || !GR_D3D_Context || !SizeAllowed(width, height)) return;
  GR_VertexBuilder_Flush();
  GR_D3D_EnsureTexture(texture, true, -1);
  if (!texture->device || !texture->device->texture) return;
  GpuTexture2D& t = *texture->device->texture;
  if (t.desc().format != GpuFormat::kRGBA8Unorm) return;
  Clip c;
  if (!ClipRect(x, y, width, height, t.desc().width, t.desc().height, &c)) return;
  const size_t row = size_t(width) * 4;
  // Nothing was clipped, so the source rows are used whole and one upload covers the rectangle.
  if (c.skipX == 0 && c.skipY == 0 && c.copyW == width && c.copyH == height) {
    GpuBox box;
    box.left = uint32_t(x);
    box.top = uint32_t(y);
    box.right = uint32_t(x + width);
    box.bottom = uint32_t(y + height);
    GR_D3D_Context->UpdateSubresource(t, 0, &box, pixels, uint32_t(row));
    return;
  }
  // A clipped rectangle goes up in boxes one row high, each starting at its first visible pixel.
  // With x = -2 and width = 8, each 32-byte source row is read from byte 8.
  for (int i = 0; i < c.copyH; ++i) {
    GpuBox box;
    box.left = uint32_t(c.x);
    box.top = uint32_t(c.y + i);
    box.right = uint32_t(c.x + c.copyW);
    box.bottom = uint32_t(c.y + i + 1);
    GR_D3D_Context->UpdateSubresource(
        t, 0, &box, pixels + row * size_t(c.skipY + i) + size_t(c.skipX) * 4, uint32_t(row));
  }
}

// Draws part of source, unscaled, as a quad in the pixel coordinates of destination. Only the
// destination's size is used here; the function itself binds no render target.
void GR_D3D_CopyToSurface(D3DTexture* destination, int x, int y, D3DTexture* source, int sourceX,
                          int sourceY, int width, int height) {
  // The source size divides the texture coordinates below, so it must not be zero.
  if (!destination || !source || source->width < 1 || source->height < 1) return;
  // Vertices queued earlier belong to the old transforms and must be drawn before these change.
  GR_VertexBuilder_Flush();
  Matrix44 saved[kMatrixSlotCount];
  for (int i = 0; i < kMatrixSlotCount; ++i) GR_D3D_GetMatrix(i, saved[i]);
  // A copy rather than a reference, since the viewport call below replaces the current one.
  const IntRect viewport = g_DeviceViewport;
  // A copy lands where it is asked to, whatever world transform the game has set.
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  GR_SetRectViewProjection(0, 0, float(destination->width), float(destination->height), 0);
  GR_D3D_SetViewport(0, 0, destination->width, destination->height);
  const float sw = float(source->width), sh = float(source->height);
  const float x1 = float(x), y1 = float(y), x2 = float(x + width), y2 = float(y + height);
  // Corners run from top left through top right and bottom right to bottom left. Texture
  // coordinates are fractions of the source: sourceX = 16 and width = 32 in a 64-wide source give
  // 0.25 to 0.75.
  GR_Texture_DrawQuad(source, x1, y1, x2, y1, x2, y2, x1, y2, float(sourceX) / sw,
                      float(sourceY) / sh, float(sourceX + width) / sw,
                      float(sourceY + height) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                      0xFFFFFFFFu);
  // The quad has to be drawn before the saved matrices and viewport return, or it would be placed
  // by them.
  GR_VertexBuilder_Flush();
  GR_D3D_SetMatrices(&saved[kMatrixWorld], &saved[kMatrixView], &saved[kMatrixProjection]);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

// ---- PNG files -------------------------------------------------------------------------

namespace {

// libpng requires that an error handler never returns; the jump lands at the setjmp most recently
// made in EncodePng.
void PngError(png_structp png, png_const_charp message) {
  DebugConsole->Output("libpng error: %s\n", message ? message : "");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message) {
  DebugConsole->Output("libpng warning: %s\n", message ? message : "");
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<AtomicFileWriter*>(png_get_io_ptr(png));
  // A failed write is raised as a libpng error, so it ends encoding through PngError like any
  // other failure.
  if (!writer->Write(data, length)) png_error(png, "the file could not be written");
}

// Deliberately empty, yet still passed to libpng: with a null flush function it would use its
// default, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// The libpng steps between set-up and the end of the file; each failing step is named.
// Kept apart from write_png_file so that no object with a destructor lives in the frame
// that libpng's errors jump back into.
bool EncodePng(png_structp png, png_infop info, AtomicFileWriter* writer, png_bytep* rows,
               int width, int height) {
  // setjmp returns zero when first called and non-zero when PngError jumps back. Each later setjmp
  // replaces this target, so the message names the step that was running.
  if (setjmp(png_jmpbuf(png))) {
    DebugConsole->Output("[write_png_file] Error during init_io\n");
    return false;
  }
  png_set_write_fn(png, writer, PngWrite, PngFlush);

  if (setjmp(png_jmpbuf(png))) {
    DebugConsole->Output("[write_png_file] Error during writing header\n");
    return false;
  }
  // Eight bits in each of four channels matches the row pointers, which are width * 4 bytes apart.
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  if (setjmp(png_jmpbuf(png))) {
    DebugConsole->Output("[write_png_file] Error during writing bytes");
    return false;
  }
  png_write_image(png, rows);

  if (setjmp(png_jmpbuf(png))) {
    DebugConsole->Output("[write_png_file] Error during end of write");
    return false;
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// Expects tightly packed RGBA rows, top row first, and returns true only if the finished file was
// also committed.
bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height) {
  if (!fileName || !pixels || width < 1 || height < 1) return false;
  char path[kSavePathSize];
  path[0] = '\0';
  LoadSave_MakeSavePath(path, kSavePathSize, fileName);
  if (path[0] == '\0') return false;
  // Written beside the final name and renamed over it only once libpng has finished, so a
  // failure leaves no partial file behind.
  AtomicFileWriter writer(path);
  if (!writer.Ok()) return false;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) {
    DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng takes one pointer per row. For a width of 100, row 2 starts at byte 800.
  png_bytep* rows = static_cast<png_bytep*>(KV_ALLOC(sizeof(png_bytep) * size_t(height)));
  for (int i = 0; i < height; ++i)
    rows[i] = const_cast<png_bytep>(pixels) + size_t(i) * size_t(width) * 4;
  const bool encoded = EncodePng(png, info, &writer, rows, width, height);
  // EncodePng returns normally even after a libpng error, so the rows and the libpng structures
  // are released on both outcomes.
  KV_FREE(rows);
  png_destroy_write_struct(&png, &info);
  if (!encoded) {
    writer.Abort();
    return false;
  }
  return writer.Commit();
}

uint32_t GR_ReadScreenPixelAt(float x, float y) {
  // NaN and positions past the integers, which a script may give, name no pixel.
  if (!(std::fabs(x) < 2147483648.0f && std::fabs(y) < 2147483648.0f)) return 0;
  // Conversion drops the fraction towards zero, so 12.9 gives 12 and -0.5 gives 0.
  int wx = int(x), wy = int(y);
  // The hook may replace both coordinates; if it returns false, the result is 0. Without a hook
  // the position is used as window pixels directly.
  if (g_ScreenPixelFromRoom && !g_ScreenPixelFromRoom(x, y, &wx, &wy)) return 0;
  return GR_D3D_GetScreenPixel(wx, wy);
}

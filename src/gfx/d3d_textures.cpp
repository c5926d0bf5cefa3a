// Device textures: lazy device objects from a "RAW " blob, a PNG blob or a pixel buffer,
// generated mip levels, multisampled render targets with depth, the render-target levels,
// the pixel-shader texture stages, and the white and screen textures.
#include "gfx/d3d_textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/game_file.h"
#include "assets/resource_builtins.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/frame.h"
#include "gfx/png_hook.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "vm/runtime_error.h"

// Keeps a linked list of texture records whose device objects are made on demand from a source
// image or a pixel buffer. Binding a stage or a target goes through GR_D3D_EnsureTexture, which
// calls SetupD3DTexture when the device record is missing or has the wrong mip state, so a flush
// can drop device objects and the next use builds them again. Drawing into a multisampled target
// marks it unresolved, and binding it as a texture resolves it. Applying render targets also takes
// them off the texture stages, because both sets of bindings describe the same device context.
bool (*g_GfxDecodePng)(const void*, uint32_t, bool, uint8_t**, int*, int*) = nullptr;
void (*g_GfxFreePng)(uint8_t*) = nullptr;
bool (*g_GfxReadPngHeader)(const void*, uint32_t, int*, int*) = nullptr;
bool (*g_GfxIsBuiltInImage)(const void*) = nullptr;

D3DTexture* WhiteTexture = nullptr;
D3DTexture* ScreenRenderTarget = nullptr;
RenderTargetLevel g_RenderTargetLevels[kRenderTargetLevels];
int32_t g_RenderTargetLevel = 0;
D3DTexture* g_StageTextures[8] = {};
int32_t g_TextureBindsThisFrame = 0;

namespace {

// Tags are compared with the first four bytes read as a little-endian word, so the bytes 89 50 4E
// 47 of a PNG signature read as 0x474E5089.
constexpr uint32_t kRawTag = 0x20574152;  // "RAW "
constexpr uint32_t kPngTag = 0x474E5089;
// Device textures are refused above this size on a side, whatever the device offers.
constexpr int kHardTextureLimit = 16384;

// Holds the smallest step until GR_D3D_SetMaxTextureSize has run, so textures created earlier are
// rounded and capped at 2048.
int g_MaxTextureSize = 2048;
D3DTexture* g_TextureList = nullptr;

uint32_t FirstWord(const void* blob, uint32_t size) {
  // Zero matches neither tag, so a null or very short blob is simply not recognised.
  if (!blob || size < 4) return 0;
  uint32_t v;
  std::memcpy(&v, blob, 4);
  return v;
}

bool IsRawBlob(const void* blob, uint32_t size) {
  return size >= 16 && FirstWord(blob, size) == kRawTag;
}

bool IsPngBlob(const void* blob, uint32_t size) {
  return FirstWord(blob, size) == kPngTag;
}

// The caller must have checked IsRawBlob first, which guarantees the 16 header bytes: tag, width,
// height and pixel format, four bytes each. The copies avoid any demand on the blob's alignment.
void RawHeader(const void* blob, uint32_t* w, uint32_t* h, uint32_t* format) {
  const uint8_t* p = static_cast<const uint8_t*>(blob);
  std::memcpy(w, p + 4, 4);
  std::memcpy(h, p + 8, 4);
  std::memcpy(format, p + 12, 4);
}

void Link(D3DTexture* t) {
  t->next = g_TextureList;
  g_TextureList = t;
}

void Unlink(D3DTexture* t) {
  // Walks the links rather than the records, so removing the head needs no special case. A texture
  // that is not in the list changes nothing.
  for (D3DTexture** p = &g_TextureList; *p; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      return;
    }
  }
}

bool IsColourTargetOfAnyLevel(const D3DTexture* t) {
  // Only levels up to the current one count. Entries above it are leftovers of popped levels and
  // are overwritten by the next push.
  for (int l = 0; l <= g_RenderTargetLevel && l < kRenderTargetLevels; ++l)
    for (D3DTexture* c : g_RenderTargetLevels[l].colour)
      if (c == t) return true;
  return false;
}

// Tells GR_D3D_FreeTexture whether the source image is its to free. Images inside the game file or
// built into the program belong to others; without the built-in hook, whatever lies outside the
// game file counts as owned.
bool OwnsSourceImage(const D3DTexture* t) {
  if (!t->sourceImage) return false;
  if (GameFile_ContainsPointer(t->sourceImage)) return false;
  if (g_GfxIsBuiltInImage && g_GfxIsBuiltInImage(t->sourceImage)) return false;
  return true;
}

// Whether the record's mip state differs from what the mip mode asks for.
bool NeedsRecreate(const D3DTexture* t, int mipMode) {
  const D3DDeviceTexture* d = t->device;
  if (!d) return true;
  // Render targets are never mip capable and never have mips, so no mode asks for them to be made
  // again and their drawing survives a change of mip mode.
  bool capable = (d->flags & kDevTexMipCapable) != 0;
  bool mips = (d->flags & kDevTexHasMips) != 0;
  bool marked = (t->flags & kD3DTexFlagMarkedForMips) != 0;
  switch (mipMode) {
    case 1:
      return capable && !mips;
    case 0:
      return mips;
    case 2:
      return (marked && capable && !mips) || (!marked && mips);
    default:
      // Other modes, such as the -1 used for targets and the white texture, accept the device
      // record as it is.
      return false;
  }
}

// Averages 8-bit channels of 2 or 4 texels, rounding down.
void MakeLevel(const uint8_t* src, int pw, int ph, uint8_t* dst, int w, int h) {
  // Each texel averages a 2 x 2 block of the level above. An odd last column or row is left out: a
  // 5 x 3 level gives 2 x 1 from its first four columns and two rows. Channels 255, 0, 0, 0
  // average to 63.
  if (pw > 1 && ph > 1) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const uint8_t* a = src + ((2 * y) * pw + 2 * x) * 4 + c;
          const uint8_t* b = a + pw * 4;
          dst[(y * w + x) * 4 + c] = uint8_t((a[0] + a[4] + b[0] + b[4]) / 4);
        }
    return;
  }
  // One side is already 1: pairs along the other side.
  int n = w * h;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c)
      dst[i * 4 + c] = uint8_t((src[2 * i * 4 + c] + src[(2 * i + 1) * 4 + c]) / 2);
}

void LogTextureLine(const D3DTexture* t, bool unpacked) {
  if (unpacked)
    Texture_LogUnpacked(t->textureId, t->width, t->height);
  else
    Texture_LogFlushed(t->textureId, t->width, t->height);
}

}  // namespace

GpuFormat GR_D3D_FormatOf(int code) {
  switch (code) {
    case 6:
      return GpuFormat::kRGBA8Unorm;
    case 9:
      return GpuFormat::kR16Float;
    case 10:
      return GpuFormat::kR32Float;
    case 11:
      return GpuFormat::kB5G6R5Unorm;
    default:  // the block-compressed codes 1 to 5 have no format on this device
      return GpuFormat::kUnknown;
  }
}

int GR_D3D_BytesPerPixel(GpuFormat f) {
  switch (f) {
    case GpuFormat::kRGBA8Unorm:
    case GpuFormat::kR32Float:
      return 4;
    case GpuFormat::kB5G6R5Unorm:
    case GpuFormat::kR16Float:
      return 2;
    default:
      return 1;
  }
}

// ---- Sizes -------------------------------------------------------------------------

void GR_D3D_SetMaxTextureSize() {
  // Without a device the size counts as 0, which selects the 2048 step.
  int size = GR_D3D_Device ? GR_D3D_Device->max_texture_size() : 0;
  // The device's largest size stands in for its feature level's.
  if (size >= 16384)
    g_MaxTextureSize = 16384;
  else if (size >= 8192)
    g_MaxTextureSize = 8192;
  else if (size >= 4096)
    g_MaxTextureSize = 4096;
  else
    g_MaxTextureSize = 2048;
}

int GR_D3D_GetMaxTextureSize() {
  return g_MaxTextureSize;
}

int GR_D3D_RoundTextureSize(int n) {
  // Finds the next power of two within the limit: 300 gives 512, 256 stays 256, and 3000 gives
  // 2048 when the limit is 2048. Zero and negative sizes give 1.
  int p = 1;
  while (p < n && p < g_MaxTextureSize) p <<= 1;
  return std::min(p, g_MaxTextureSize);
}

// ---- Creation ----------------------------------------------------------------------

D3DTexture* GR_D3D_CreateTexture(int width, int height, int mipCap, uint32_t options, int format) {
  D3DTexture* t = new D3DTexture();
  t->format = format;
  t->mipCap = mipCap;
  if (options & kD3DTexMarkedForMips) t->flags |= kD3DTexFlagMarkedForMips;
  if (options & kD3DTexKeepOnFlush) t->flags |= kD3DTexFlagKeep;
  if (width > 0 && height > 0) {
    // A render target keeps its exact size and gets no pixel buffer. SetupD3DTexture relies on
    // this: a record with neither source image nor pixels is treated as a render target.
    if (options & kD3DTexRenderTarget) {
      t->width = width;
      t->height = height;
      t->mipCap = 0;
      if (options & kD3DTexWantsDepth) t->flags |= kD3DTexFlagDepth;
    } else {
      t->width = GR_D3D_RoundTextureSize(width);
      t->height = GR_D3D_RoundTextureSize(height);
      t->pixels = static_cast<uint8_t*>(KV_ALLOC(uint64_t(t->width) * t->height * 4 + 16));
    }
  }
  Link(t);
  return t;
}

D3DTexture* GR_D3D_CreateTextureFromPixels(const void* pixels, int width, int height,
                                           D3DTextureReport* report) {
  D3DTexture* t = GR_D3D_CreateTexture(width, height, 0, 0, 6);
  GR_D3D_UpdateTexture(t, width, height, pixels);
  // The report carries the rounded size, which callers need to scale texture coordinates: 100 x 60
  // pixels are reported as 128 x 64.
  if (report) *report = {t->width, t->height, 32, 6};
  return t;
}

void GR_D3D_ReadPNGHeader(D3DTexture* t) {
  int w = 0, h = 0;
  if (g_GfxReadPngHeader && g_GfxReadPngHeader(t->sourceImage, t->sourceSize, &w, &h) && w > 0 &&
      h > 0) {
    t->width = w;
    t->height = h;
    t->format = 6;
    return;
  }
  DebugConsole->Output("an error occured");
  t->width = 1;
  t->height = 1;
}

// The record keeps the blob's address and does not copy it, so the blob must outlive the texture.
// GR_D3D_FreeTexture later frees a blob that OwnsSourceImage claims, so it must then come from the
// memory manager. A blob with neither tag gives null and no record.
D3DTexture* GR_D3D_CreateTextureFromImage(const void* blob, uint32_t size, D3DTextureReport* report,
                                          bool scalable) {
  if (IsRawBlob(blob, size)) {
    uint32_t w, h, pf;
    RawHeader(blob, &w, &h, &pf);
    D3DTexture* t = new D3DTexture();
    t->width = int32_t(w);
    t->height = int32_t(h);
    // Pixel format 1 is stored as 16 bits per pixel and becomes code 11; other values are taken as
    // 32-bit pixels, code 6.
    t->format = pf == 1 ? 11 : 6;
    t->sourceImage = static_cast<const uint8_t*>(blob);
    t->sourceSize = size;
    Link(t);
    if (report) *report = {t->width, t->height, pf == 1 ? 16 : 32, t->format};
    return t;
  }
  if (IsPngBlob(blob, size)) {
    D3DTexture* t = new D3DTexture();
    t->sourceImage = static_cast<const uint8_t*>(blob);
    t->sourceSize = size;
    if (!scalable) t->flags |= kD3DTexFlagNotScalable;
    // Only the size is read here. The pixels are decoded when SetupD3DTexture first needs them,
    // and again after each flush.
    GR_D3D_ReadPNGHeader(t);
    t->format = 6;
    Link(t);
    if (report) *report = {t->width, t->height, 32, 6};
    return t;
  }
  return nullptr;
}

// ---- Pixels ------------------------------------------------------------------------

bool GR_D3D_UpdateTexture(D3DTexture* t, int w, int h, const void* pixels) {
  if (!t || !t->pixels || !pixels) return true;
  const int W = t->width, H = t->height;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return true;
  const uint32_t* src = static_cast<const uint32_t*>(pixels);
  uint32_t* dst = reinterpret_cast<uint32_t*>(t->pixels);
  // The source rows are w pixels long and the buffer's rows W, and the smaller extent is copied. A
  // source larger than the buffer is cropped.
  const int cw = std::min(w, W), ch = std::min(h, H);
  for (int y = 0; y < ch; ++y) {
    std::memcpy(dst + size_t(y) * W, src + size_t(y) * w, size_t(cw) * 4);
    // Repeats the last column once beyond the image, so that filtering at the right edge blends
    // with the same colour and not with stale padding. For 100 x 60 in 128 x 64, column 100 copies
    // column 99.
    if (w < W) dst[size_t(y) * W + w] = src[size_t(y) * w + w - 1];
  }
  if (h < H) {
    // The last row is repeated in the same way below the image, and the next line fills the corner
    // where both borders meet.
    std::memcpy(dst + size_t(h) * W, src + size_t(h - 1) * w, size_t(cw) * 4);
    if (w < W) dst[size_t(h) * W + w] = src[size_t(h - 1) * w + w - 1];
  }
  if (t->device && t->device->texture && GR_D3D_Context)
    GR_D3D_Context->UpdateSubresource(*t->device->texture, 0, nullptr, t->pixels, uint32_t(W) * 4);
  return true;
}

// Uploads a rectangle that the caller has already written to the pixel buffer. False means that
// there is no record or buffer; an empty rectangle, or a texture with no device object yet, counts
// as success.
bool GR_D3D_UpdateTextureRegion(D3DTexture* t, int x, int y, int w, int h) {
  if (!t || !t->pixels) return false;
  if (!t->device || !t->device->texture || !GR_D3D_Context) return true;
  const int W = t->width, H = t->height;
  int left = std::max(x, 0), top = std::max(y, 0);
  // The 64-bit sum keeps x + w from overflowing before it is clipped. With x = -8 and w = 32 the
  // rectangle covers columns 0 to 23.
  int right = int(std::min<int64_t>(int64_t(x) + w, W));
  int bottom = int(std::min<int64_t>(int64_t(y) + h, H));
  if (right <= left || bottom <= top) return true;
  const int rw = right - left, rh = bottom - top;
  // The rows are packed tightly, so the pitch passed to the upload is the rectangle's width times
  // 4 and not the texture's.
  std::vector<uint8_t> block(size_t(rw) * rh * 4);
  for (int r = 0; r < rh; ++r)
    std::memcpy(block.data() + size_t(r) * rw * 4, t->pixels + (size_t(top + r) * W + left) * 4,
                size_t(rw) * 4);
  GpuBox box;
  box.left = uint32_t(left);
  box.top = uint32_t(top);
  box.right = uint32_t(right);
  box.bottom = uint32_t(bottom);
  GR_D3D_Context->UpdateSubresource(*t->device->texture, 0, &box, block.data(), uint32_t(rw) * 4);
  return true;
}

// ---- Device objects ----------------------------------------------------------------

void SetupD3DTexture(D3DTexture* t, int mipMode) {
  // Leaves the record without device objects when there is no device. Callers therefore have to
  // test the device pointer again after GR_D3D_EnsureTexture.
  if (!t || !GR_D3D_Device || !GR_D3D_Context) return;
  // 1. Where the pixels come from.
  const uint8_t* pixels = nullptr;
  uint8_t* decoded = nullptr;
  int width = t->width, height = t->height;
  bool renderTarget = false;
  if (t->sourceImage) {
    if (IsRawBlob(t->sourceImage, t->sourceSize)) {
      uint32_t w, h, pf;
      RawHeader(t->sourceImage, &w, &h, &pf);
      // The subtraction of 16 that follows cannot wrap, because IsRawBlob has accepted only blobs
      // of at least 16 bytes.
      uint64_t need = uint64_t(w) * h * (pf == 1 ? 2 : 4);
      // Limits the unsigned size before the conversion, so that a width of 0xFFFFFFFF becomes a
      // huge positive number and is refused below, rather than turning into -1.
      width = int32_t(std::min<uint32_t>(w, 0x7FFFFFFF));
      height = int32_t(std::min<uint32_t>(h, 0x7FFFFFFF));
      // A header that claims more pixels than the blob holds gives none.
      if (need <= uint64_t(t->sourceSize) - 16) pixels = t->sourceImage + 16;
    } else if (IsPngBlob(t->sourceImage, t->sourceSize)) {
      int w = 0, h = 0;
      // If decoding is not possible, the size from the header stays and no pixels are set. The
      // texture is then created without an upload, and it is not taken for a render target because
      // it has a source image.
      if (g_GfxDecodePng &&
          g_GfxDecodePng(t->sourceImage, t->sourceSize, !(t->flags & kD3DTexFlagNotScalable),
                         &decoded, &w, &h) &&
          decoded) {
        pixels = decoded;
        width = w;
        height = h;
      }
    }
  } else if (t->pixels) {
    pixels = t->pixels;
  } else {
    renderTarget = true;
  }
  // The pixel pointer may point into the decoded image, so this runs on every way out from here
  // on, and only after the uploads and mips that read from it.
  auto releaseDecoded = [&] {
    if (decoded && g_GfxFreePng) g_GfxFreePng(decoded);
    decoded = nullptr;
  };
  if (width <= 0 || height <= 0) {
    releaseDecoded();
    return;
  }

  // 2. Refused sizes: one message box per texture, later uses only the console.
  if (width > kHardTextureLimit || height > kHardTextureLimit) {
    char text[256];
    snprintf(text, sizeof text,
             "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger "
             "than the maximum allowable dimension (%d)\n",
             t->width, t->height, kHardTextureLimit);
    // The mark sits on the texture record and not on the device record, so a flush does not bring
    // the message box back.
    if (!t->oversizeReported) {
      t->oversizeReported = true;
      Support_ShowMessage(text);
    } else {
      DebugConsole->Output("%s", text);
    }
    releaseDecoded();
    return;
  }

  // 3-6. Format, mip capability, levels, description.
  const GpuFormat format = GR_D3D_FormatOf(t->format);
  const int bpp = GR_D3D_BytesPerPixel(format);
  D3DDeviceTexture* d = static_cast<D3DDeviceTexture*>(KV_ALLOC_ZERO(sizeof(D3DDeviceTexture)));
  // The zeroed block comes from the memory manager, but its shared pointers need real
  // construction. GR_D3D_ReleaseTexture mirrors this with an explicit destructor call before the
  // free.
  new (d) D3DDeviceTexture();
  if (bpp == 4 && !renderTarget && pixels) d->flags |= kDevTexMipCapable;
  int levels = 1;
  if ((d->flags & kDevTexMipCapable) &&
      (mipMode == 1 || (mipMode == 2 && (t->flags & kD3DTexFlagMarkedForMips)))) {
    // Counts halvings of the longer side down to 1, plus level 0: 256 x 64 gives 9 levels. A
    // positive mip cap is the number of levels below level 0, so a cap of 3 leaves 4.
    int m = std::max(width, height);
    levels = 1;
    while (m > 1) {
      m /= 2;
      ++levels;
    }
    if (t->mipCap > 0 && t->mipCap + 1 <= levels) levels = t->mipCap + 1;
  }
  // This is a reference into the device record, so the bind flag added below for a plain render
  // target is kept with it too.
  GpuTextureDesc& desc = d->desc;
  desc.width = width;
  desc.height = height;
  desc.mip_levels = levels;
  desc.format = format;
  desc.sample_count = 1;
  desc.usage = GpuUsage::kDefault;
  desc.bind_flags = kGpuBindShaderResource;
  desc.cpu_access = 0;

  // 7. Multisampled render targets resolve into the texture.
  const int samples = g_MultisampleLevel;
  bool multisampled = false;
  if (renderTarget) {
    // Falls back to a target with one sample when the device does not support this count for the
    // format, or when the multisampled texture could not be made.
    if (samples > 0 && GR_D3D_Device->CheckMultisampleQualityLevels(format, samples) >= 1) {
      GpuTextureDesc ms = desc;
      ms.sample_count = samples;
      ms.bind_flags = kGpuBindRenderTarget;
      GR_D3D_CHECK(GR_D3D_Device->CreateTexture2D(ms, nullptr, &d->multisampled),
                   "GR_D3D_Device->CreateTexture2D");
      if (d->multisampled) {
        d->flags |= kDevTexMultisampled;
        multisampled = true;
      }
    }
    // With a multisampled twin the twin is drawn to and this texture only receives the resolve;
    // otherwise this texture has to be the target itself.
    if (!multisampled) desc.bind_flags |= kGpuBindRenderTarget;
  }

  // 8. The texture and its level 0.
  GR_D3D_CHECK(GR_D3D_Device->CreateTexture2D(desc, nullptr, &d->texture),
               "GR_D3D_Device->CreateTexture2D");
  if (d->texture && pixels) {
    GpuBox box;
    box.right = uint32_t(width);
    box.bottom = uint32_t(height);
    GR_D3D_Context->UpdateSubresource(*d->texture, 0, &box, pixels, uint32_t(width * bpp));
  }

  // 9. Generated mips, from the pixels down.
  if (d->texture && levels > 1) {
    // Level 1 is the largest generated level, so buffers of its size serve for all smaller ones.
    size_t scratch = size_t(std::max(width / 2, 1)) * std::max(height / 2, 1) * 4;
    std::vector<uint8_t> a(scratch), b(scratch);
    const uint8_t* prev = pixels;
    int pw = width, ph = height;
    std::vector<uint8_t>* out = &a;
    for (int level = 1; level < levels; ++level) {
      int w = std::max(pw / 2, 1), h = std::max(ph / 2, 1);
      MakeLevel(prev, pw, ph, out->data(), w, h);
      GpuBox box;
      box.right = uint32_t(w);
      box.bottom = uint32_t(h);
      GR_D3D_Context->UpdateSubresource(*d->texture, level, &box, out->data(), uint32_t(w) * 4);
      prev = out->data();
      // The level just written is the source of the next, so the two buffers take turns; a single
      // one would be overwritten while it is being read.
      out = out == &a ? &b : &a;
      pw = w;
      ph = h;
      if (w == 1 && h == 1) break;
    }
    d->flags |= kDevTexHasMips;
  }

  // 10. The shader-resource view over every level.
  if (d->texture)
    GR_D3D_CHECK(GR_D3D_Device->CreateShaderResourceView(d->texture, &d->view),
                 "GR_D3D_Device->CreateShaderResourceView");

  // 11. Render-target view and depth.
  if (renderTarget) {
    const auto& rtTexture = multisampled ? d->multisampled : d->texture;
    if (rtTexture)
      GR_D3D_CHECK(GR_D3D_Device->CreateRenderTargetView(rtTexture, &d->target),
                   "GR_D3D_Device->CreateRenderTargetView");
    if ((t->flags & kD3DTexFlagDepth) == kD3DTexFlagDepth) {
      GpuTextureDesc dd = desc;
      dd.format = GpuFormat::kD24UnormS8Uint;
      dd.bind_flags = kGpuBindDepthStencil;
      dd.mip_levels = 1;
      // Colour and depth are bound together and need the same number of samples, so the depth
      // buffer follows the multisampled twin.
      if (multisampled) {
        if (GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat::kD24UnormS8Uint, samples) >= 1)
          dd.sample_count = samples;
      }
      GR_D3D_CHECK(GR_D3D_Device->CreateTexture2D(dd, nullptr, &d->depth),
                   "GR_D3D_Device->CreateTexture2D");
      if (d->depth)
        GR_D3D_CHECK(GR_D3D_Device->CreateDepthStencilView(d->depth, &d->depthView),
                     "GR_D3D_Device->CreateDepthStencilView");
    }
  }

  // 12. Keep it.
  t->device = d;
  releaseDecoded();
  // Pairs each unpacked line in the log with one flushed line, which GR_D3D_ReleaseTexture writes
  // when it clears the flag.
  if (!(t->flags & kD3DTexFlagResident)) {
    t->flags |= kD3DTexFlagResident;
    LogTextureLine(t, true);
  }
}

// Brings the device objects up to date before use. Pass resolve when the texture is about to be
// sampled, and leave it off when it is about to be drawn to, since the result would be out of date
// at once.
void GR_D3D_EnsureTexture(D3DTexture* t, bool resolve, int mipMode) {
  if (!t) return;
  if (!t->device || NeedsRecreate(t, mipMode)) {
    GR_D3D_ReleaseTexture(t);
    SetupD3DTexture(t, mipMode);
  }
  D3DDeviceTexture* d = t->device;
  if (resolve && d &&
      (d->flags & (kDevTexUnresolved | kDevTexMultisampled)) ==
          (kDevTexUnresolved | kDevTexMultisampled)) {
    if (GR_D3D_Context && d->texture && d->multisampled)
      GR_D3D_Context->ResolveSubresource(*d->texture, *d->multisampled);
    // Cleared so that repeated bindings do not resolve again; GR_D3D_ApplyRenderTargets sets it
    // when the texture next becomes a target.
    d->flags &= ~kDevTexUnresolved;
  }
}

void GR_D3D_ReleaseTexture(D3DTexture* t) {
  if (!t || !t->device) return;
  if (t->flags & kD3DTexFlagResident) {
    t->flags &= ~kD3DTexFlagResident;
    LogTextureLine(t, false);
  }
  t->device->~D3DDeviceTexture();
  MemoryManager_Free(t->device);
  t->device = nullptr;
}

// Drops the device objects but keeps the record, its source image and its pixels, so the texture
// can be built again. A render target has no such source, and its drawing is lost.
void GR_D3D_FlushTexture(D3DTexture* t) {
  if (!t) return;
  GR_VertexBuilder_ForgetTexture(t);
  GR_D3D_UnbindTargetTexture(t);
  GR_D3D_ReleaseTexture(t);
}

void GR_D3D_FlushAllTextures(bool force) {
  // Flushing does not unlink the record, so following its next pointer afterwards is valid.
  for (D3DTexture* t = g_TextureList; t; t = t->next)
    if (force || !(t->flags & kD3DTexFlagKeep)) GR_D3D_FlushTexture(t);
}

void GR_D3D_PrefetchTexture(D3DTexture* t) {
  if (!t) return;
  GR_D3D_EnsureTexture(t, true, int(g_States.GetSamplerState(0, kSS_MipEnable)));
}

void GR_D3D_PreloadTexture(D3DTexture*) {}
void GR_D3D_SetTexturePriority(D3DTexture*, int) {}

bool GR_D3D_FreeTexture(D3DTexture* t) {
  if (!t) return true;
  GR_VertexBuilder_ForgetTexture(t);
  // The error is raised before any device object or memory is released. The screen target is
  // exempt because the renderer itself replaces it while it may still be bound.
  if (t != ScreenRenderTarget && IsColourTargetOfAnyLevel(t))
    VM_ThrowErrorText(
        "Cannot free this surface - call surface_reset_target before calling surface_free\n");
  // Target levels and stages must let go of the texture before the delete, as both hold plain
  // pointers to it.
  GR_D3D_UnbindTargetTexture(t);
  for (int s = 0; s < 8; ++s)
    if (g_StageTextures[s] == t) GR_D3D_SetTextureStage(s, nullptr, false);
  GR_D3D_ReleaseTexture(t);
  if (OwnsSourceImage(t)) MemoryManager_Free(const_cast<uint8_t*>(t->sourceImage));
  if (t->pixels) MemoryManager_Free(t->pixels);
  Unlink(t);
  // Clears the shared pointers too, so that later stage bindings do not use a deleted white
  // texture.
  if (WhiteTexture == t) WhiteTexture = nullptr;
  if (ScreenRenderTarget == t) ScreenRenderTarget = nullptr;
  delete t;
  return true;
}

// ---- Screen textures ---------------------------------------------------------------

void GR_D3D_CreateWhiteTexture() {
  // Only the pixel buffer is filled here; the device object follows at the first binding that
  // falls back to white.
  WhiteTexture = GR_D3D_CreateTexture(16, 16, 1, 0, 6);
  std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
  GR_D3D_UpdateTexture(WhiteTexture, 16, 16, white.data());
}

void GR_D3D_CreateScreenRenderTarget() {
  ScreenRenderTarget =
      GR_D3D_CreateTexture(std::max(g_DisplayWidth, 1), std::max(g_DisplayHeight, 1), 0,
                           kD3DTexRenderTarget | kD3DTexKeepOnFlush, 6);
  // Made at once rather than at first use; mode -1 leaves the mip state out of the decision.
  GR_D3D_EnsureTexture(ScreenRenderTarget, true, -1);
}

void GR_D3D_ResizeScreenRenderTarget() {
  GR_D3D_SettleBackBuffer();
  if (ScreenRenderTarget) GR_D3D_FreeTexture(ScreenRenderTarget);
  ScreenRenderTarget = nullptr;
  GR_D3D_CreateScreenRenderTarget();
}

void GR_D3D_ReleaseScreenTargets() {
  GR_D3D_ForgetBackBufferCopy();
  if (WhiteTexture) GR_D3D_FreeTexture(WhiteTexture);
  if (ScreenRenderTarget) GR_D3D_FreeTexture(ScreenRenderTarget);
  WhiteTexture = nullptr;
  ScreenRenderTarget = nullptr;
}

void GR_D3D_RecreateScreenTargets() {
  GR_D3D_ReleaseScreenTargets();
  GR_D3D_CreateWhiteTexture();
  GR_D3D_CreateScreenRenderTarget();
}

// ---- Render-target levels ----------------------------------------------------------

bool GR_D3D_SetRenderTarget(int slot, D3DTexture* t) {
  // Batched vertices belong to the old target, so they are drawn before the binding changes.
  GR_VertexBuilder_Flush();
  if (slot < 0 || slot > 3) return false;
  RenderTargetLevel& level = g_RenderTargetLevels[g_RenderTargetLevel];
  level.colour[slot] = t;
  // Slot 0 also supplies the depth buffer, so clearing slot 0 drops the depth buffer as well.
  // Slots 1 to 3 leave it alone.
  if (slot == 0) level.depth = t;
  GR_D3D_ApplyRenderTargets();
  return true;
}

bool GR_D3D_PushRenderTargets() {
  // Level 0 is the base, so eight pushes succeed and a ninth returns false without changing
  // anything.
  if (g_RenderTargetLevel >= kRenderTargetLevels - 1) return false;
  ++g_RenderTargetLevel;
  // The new level starts as a copy, so the device bindings are still right and nothing needs to be
  // flushed or applied.
  g_RenderTargetLevels[g_RenderTargetLevel] = g_RenderTargetLevels[g_RenderTargetLevel - 1];
  return true;
}

bool GR_D3D_PopRenderTargets() {
  GR_VertexBuilder_Flush();
  // A pop at the base level stays there, but still flushes and applies the targets again.
  if (g_RenderTargetLevel > 0) --g_RenderTargetLevel;
  GR_D3D_ApplyRenderTargets();
  return true;
}

void GR_D3D_ApplyRenderTargets() {
  if (g_RenderTargetLevel < 0 || !GR_D3D_Context) return;
  RenderTargetLevel& level = g_RenderTargetLevels[g_RenderTargetLevel];
  std::shared_ptr<GpuRenderTargetView> views[4];
  bool any = false;
  for (int s = 0; s < 4; ++s) {
    D3DTexture* t = level.colour[s];
    if (!t) continue;
    // Not resolved here, since more drawing follows; the unresolved flag is set just below
    // instead.
    GR_D3D_EnsureTexture(t, false, -1);
    if (t->device) {
      if (t->device->flags & kDevTexMultisampled) t->device->flags |= kDevTexUnresolved;
      views[s] = t->device->target;
      any |= views[s] != nullptr;
    }
    // A texture cannot be read and drawn to at the same time, so stages that hold it fall back to
    // white. This comes before the targets are bound.
    for (int stage = 0; stage < 8; ++stage)
      if (g_StageTextures[stage] == t) GR_D3D_SetTextureStage(stage, nullptr, true);
  }
  std::shared_ptr<GpuDepthStencilView> depth;
  if (level.depth) {
    GR_D3D_EnsureTexture(level.depth, false, -1);
    if (level.depth->device) depth = level.depth->device->depthView;
  }
  // The back buffer is used only when no colour target has a view and there is no depth view
  // either; depth alone is enough to keep the level's own targets.
  if (!any && !depth) {
    // Drawing into the back buffer draws over the frame a present left in it.
    GR_D3D_SettleBackBuffer();
    std::shared_ptr<GpuRenderTargetView> back[4] = {g_BackBufferView, nullptr, nullptr, nullptr};
    GR_D3D_Context->SetRenderTargets(4, back, nullptr);
  } else {
    GR_D3D_Context->SetRenderTargets(4, views, depth);
  }
}

// Changes only the records of the active levels. The device keeps its current binding until
// GR_D3D_ApplyRenderTargets runs again.
void GR_D3D_UnbindTargetTexture(D3DTexture* t) {
  if (!t) return;
  for (int l = 0; l <= g_RenderTargetLevel && l < kRenderTargetLevels; ++l) {
    for (D3DTexture*& c : g_RenderTargetLevels[l].colour)
      if (c == t) c = nullptr;
    if (g_RenderTargetLevels[l].depth == t) g_RenderTargetLevels[l].depth = nullptr;
  }
}

// ---- Texture stages ----------------------------------------------------------------

void GR_D3D_SetTexture(int stage, D3DTexture* t) {
  GR_D3D_SetTextureStage(stage, t, false);
}

void GR_D3D_SetTextureStage(int stage, D3DTexture* t, bool force) {
  if (stage < 0 || stage > 7) return;
  if (!force) {
    // Skips the device call when the stage already holds this texture. Force gets past this test
    // and the target checks below.
    if (g_StageTextures[stage] == t) return;
    if (g_RenderTargetLevel > 0 && t) {
      const RenderTargetLevel& level = g_RenderTargetLevels[g_RenderTargetLevel];
      if (level.depth == t) {
        DebugConsole->Output(
            "Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      for (D3DTexture* c : level.colour)
        if (c == t) {
          DebugConsole->Output(
              "Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
    }
  }
  if (!GR_D3D_Device || !GR_D3D_Context) return;
  // A stage going from empty to textured needs its sampler state sent again, so its bit is marked:
  // stage 2 marks kSG_Sampler0 shifted left by 2.
  if (!g_StageTextures[stage] && t) StateManager_MarkDirty(kSG_Sampler0 << stage);
  g_StageTextures[stage] = t;
  std::shared_ptr<GpuShaderResourceView> view;
  if (t) {
    // Resolves pending multisampled drawing before the shader reads it, and lets this stage's mip
    // setting decide whether the texture is made again.
    GR_D3D_EnsureTexture(t, true, int(g_States.GetSamplerState(stage, kSS_MipEnable)));
    if (t->device) {
      view = t->device->view;
    } else {
      // Recording the stage as empty lets the next call with the same texture try again, instead
      // of stopping at the equality test.
      g_StageTextures[stage] = nullptr;
      if (WhiteTexture) {
        GR_D3D_EnsureTexture(WhiteTexture, true, -1);
        if (WhiteTexture->device) view = WhiteTexture->device->view;
      }
    }
  } else if (WhiteTexture) {
    GR_D3D_EnsureTexture(WhiteTexture, true, -1);
    if (WhiteTexture->device) view = WhiteTexture->device->view;
  }
  GR_D3D_Context->SetShaderResources(GpuShaderStage::kPixel, stage, 1, &view);
  ++g_TextureBindsThisFrame;
}

void GR_D3D_ResetTextureStages() {
  // The white view is fetched once for all eight stages. The device bindings are written whatever
  // the records say, which brings both back into step; without a context only the records are
  // cleared.
  std::shared_ptr<GpuShaderResourceView> view;
  if (WhiteTexture) {
    GR_D3D_EnsureTexture(WhiteTexture, true, -1);
    if (WhiteTexture->device) view = WhiteTexture->device->view;
  }
  for (int s = 0; s < 8; ++s) {
    g_StageTextures[s] = nullptr;
    if (GR_D3D_Context) GR_D3D_Context->SetShaderResources(GpuShaderStage::kPixel, s, 1, &view);
  }
}

// TBitmap, BitmapLoader and CBitmap32 with its image passes.
#include "sprite/bitmap.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/stream.h"

namespace {

// Read byte by byte, lowest first, so neither the alignment of the address nor the byte order of
// the machine matters. The bytes 28 00 00 00 in hex give 40.
uint32_t RdU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t RdU16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
void WrU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void WrU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Header offsets within a data block (a BMP file less its two-byte signature).
constexpr uint32_t kFileSize = 0;
// These are the usual BMP offsets less two: the pixel offset stands at byte 10 of a file and at 8
// here.
constexpr uint32_t kPixelOffset = 8;
// The information header starts here, and its first field is its own size. The colour table of a
// palette image begins at 12 plus that size.
constexpr uint32_t kInfoSize = 12;
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 20;
constexpr uint32_t kPlanes = 24;
constexpr uint32_t kBitCount = 26;
constexpr uint32_t kCompression = 28;
constexpr uint32_t kColoursUsed = 44;

// The largest side accepted from a header: keeps every size computation in range.
constexpr int64_t kMaxSide = 1 << 15;

// The reverse of Bitmap_FormatFromBitCount. In both, anything not listed counts as 32 bits.
int32_t BitCountOfFormat(int32_t format) {
  switch (format) {
    case kBitmap1Bit:
      return 1;
    case kBitmap4Bit:
      return 4;
    case kBitmap8Bit:
      return 8;
    case kBitmap15Bit:
      return 15;
    case kBitmap16Bit:
      return 16;
    case kBitmap24Bit:
      return 24;
    default:
      return 32;
  }
}

// Fills in only the fields named here and leaves the other header bytes as they are. The pixel
// offset it stores counts from the start of the block, while the one in a file counts the
// signature too.
void WriteHeader(uint8_t* block, uint32_t size, int32_t width, int32_t height, int32_t bits) {
  WrU32(block + kFileSize, size);
  WrU32(block + kPixelOffset, kBitmapHeaderSize);
  WrU32(block + kInfoSize, 40);
  WrU32(block + kWidth, uint32_t(width));
  WrU32(block + kHeight, uint32_t(height));
  WrU16(block + kPlanes, 1);
  WrU16(block + kBitCount, uint16_t(bits));
  WrU32(block + kCompression, 0);
}

}  // namespace

// Rows in a block are packed, without the padding to four bytes that BMP files use: five 24-bit
// pixels take 15 bytes here and 16 in a file.
int32_t Bitmap_FormatStride(int32_t format, int32_t width) {
  switch (format) {
    case kBitmap1Bit:
      return width / 8;
    case kBitmap4Bit:
      return width / 2;
    case kBitmap8Bit:
      return width;
    case kBitmap15Bit:
    case kBitmap16Bit:
      return width * 2;
    case kBitmap24Bit:
      return width * 3;
    default:
      return width * 4;
  }
}

int32_t Bitmap_FormatFromBitCount(int32_t bits) {
  switch (bits) {
    case 1:
      return kBitmap1Bit;
    case 4:
      return kBitmap4Bit;
    case 8:
      return kBitmap8Bit;
    case 15:
      return kBitmap15Bit;
    case 16:
      return kBitmap16Bit;
    case 24:
      return kBitmap24Bit;
    default:
      return kBitmap32Bit;
  }
}

// Gives a zeroed 32-bit block with its header written, or null; the size is stored only on
// success. A side of zero is accepted and gives a block that is all header.
uint8_t* Bitmap_NewBlock32(int32_t width, int32_t height, uint32_t* size) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const uint64_t total = kBitmapHeaderSize + uint64_t(width) * uint64_t(height) * 4;
  // Still needed after the side check: 32768 by 32768 pixels pass that one but would take 4 GiB.
  if (total > 0x7FFFFFFF) return nullptr;
  auto* block = static_cast<uint8_t*>(KV_ALLOC_ZERO(total));
  if (!block) return nullptr;
  WriteHeader(block, uint32_t(total), width, height, 32);
  if (size) *size = uint32_t(total);
  return block;
}

// ---------------------------------------------------------------------------------------
// TBitmap

TBitmap::~TBitmap() {
  KV_FREE(m_data);
}

void TBitmap::SetWidth(int32_t width) {
  m_width = width;
  Changed();
  Recompute();
}

void TBitmap::SetHeight(int32_t height) {
  m_height = height;
  Changed();
  Recompute();
}

void TBitmap::SetPixelFormat(int32_t format) {
  m_format = format;
  Changed();
  Recompute();
}

// Lets go of the pixels only. Width, height and format are not cleared here, so GetScanLine can
// make a fresh block from them.
void TBitmap::FreeImage() {
  KV_FREE(m_data);
  m_data = nullptr;
  m_pixels = nullptr;
  m_dataSize = 0;
  Changed();
}

// Creates the block on first use from the current width, height and format, so those have to be
// set beforehand. The return value is the start of the pixels whichever row was asked for; the
// row's own address comes back through rowAddress. The row number is not checked, so callers keep
// it within the height.
uint8_t* TBitmap::GetScanLine(int32_t row, uint8_t** rowAddress, int32_t* stride) {
  if (!m_data) {
    if (m_width < 0 || m_height < 0 || m_stride < 0 || m_height > kMaxSide || m_width > kMaxSide)
      return nullptr;
    const uint64_t total = kBitmapHeaderSize + uint64_t(m_stride) * uint64_t(m_height);
    m_data = static_cast<uint8_t*>(KV_ALLOC_ZERO(total));
    if (!m_data) return nullptr;
    // The size words are filled too, so that a copy of this block reads back the same
    // image.
    WriteHeader(m_data, uint32_t(total), m_width, m_height, BitCountOfFormat(m_format));
    m_dataSize = uint32_t(total);
    m_pixels = m_data + kBitmapHeaderSize;
  }
  // Widened before the multiplication, since a stride times a row can pass the range of 32 bits:
  // 131072 times 32767 is over four thousand million.
  if (rowAddress) *rowAddress = m_pixels + intptr_t(m_stride) * row;
  if (stride) *stride = m_stride;
  return m_pixels;
}

// Takes over the block and reads the image's shape from its header. It neither frees a block
// already held nor checks the new one, so callers release the old one and run BlockFits first.
void TBitmap::TakeBlock(uint8_t* block, uint32_t size) {
  m_data = block;
  m_dataSize = size;
  m_pixels = block + RdU32(block + kPixelOffset);
  m_width = int32_t(RdU32(block + kWidth));
  m_height = int32_t(RdU32(block + kHeight));
  m_format = Bitmap_FormatFromBitCount(RdU16(block + kBitCount));
  Recompute();
}

namespace {

// True when a block built by this system holds the image its header describes.
bool BlockFits(const uint8_t* block, uint32_t size, int32_t format) {
  // The size is tested first because the reads below need a full header.
  if (!block || size < kBitmapHeaderSize) return false;
  const int64_t width = int32_t(RdU32(block + kWidth));
  const int64_t height = int32_t(RdU32(block + kHeight));
  const uint32_t offset = RdU32(block + kPixelOffset);
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  if (offset < kBitmapHeaderSize || offset > size) return false;
  // The sides are known to be within range by now, so neither the narrowing nor the products can
  // overflow. A 10 by 10 image at 32 bits needs the pixel offset plus 400 bytes.
  const int64_t stride = Bitmap_FormatStride(format, int32_t(width));
  return uint64_t(offset) + uint64_t(stride) * uint64_t(height) <= size;
}

}  // namespace

void TBitmap::Assign(IBitmap* other) {
  KV_FREE(m_data);
  m_data = nullptr;
  m_pixels = nullptr;
  m_dataSize = 0;
  auto* source = dynamic_cast<TBitmap*>(other);
  if (other) {
    // Taken through the interface, so the sides are carried over even if the other bitmap is not a
    // TBitmap or its pixels cannot be copied.
    m_width = other->GetWidth();
    m_height = other->GetHeight();
  }
  if (source && source->m_data) {
    // Derived from the block's header, as TakeBlock does, so that the check and the copy agree on
    // the stride.
    const int32_t format = Bitmap_FormatFromBitCount(RdU16(source->m_data + kBitCount));
    if (BlockFits(source->m_data, source->m_dataSize, format)) {
      auto* copy = static_cast<uint8_t*>(KV_ALLOC(source->m_dataSize));
      if (copy) {
        std::memcpy(copy, source->m_data, source->m_dataSize);
        TakeBlock(copy, source->m_dataSize);
      }
    }
  } else if (source) {
    // The source has no pixels yet, so only its format is carried over and the block is left to be
    // made when first asked for.
    m_format = source->m_format;
    Recompute();
  }
  Changed();
}

// Owns the block from the call on, whether it is accepted or not, so the caller must not free it.
// It has to come from the KV allocator, because it is released with KV_FREE.
void TBitmap::Attach(uint8_t* block, uint32_t size) {
  KV_FREE(m_data);
  m_data = nullptr;
  m_pixels = nullptr;
  m_dataSize = 0;
  // Checked as a 32-bit image whatever bit count its header names, because the format is set to 32
  // bits below.
  if (!BlockFits(block, size, kBitmap32Bit)) {
    // Owned from here on: a block that does not hold its image is dropped.
    KV_FREE(block);
    Changed();
    return;
  }
  m_data = block;
  m_dataSize = size;
  m_pixels = block + RdU32(block + kPixelOffset);
  m_width = int32_t(RdU32(block + kWidth));
  m_height = int32_t(RdU32(block + kHeight));
  m_format = kBitmap32Bit;
  m_stride = m_width * 4;
  Changed();
}

// Replaces the image with one read from a BMP in the stream. Rows end up top first and packed,
// with red before blue, and 8-bit images are expanded to 32 bits through their palette.
void TBitmap::LoadFromStream(CStream* stream) {
  if (!stream || stream->m_position >= stream->m_size) return;
  const int64_t start = stream->m_position;
  uint8_t signature[2] = {0, 0};
  // Data without the "BM" signature leaves the current image alone. Once past this line the old
  // image is gone, so any later refusal leaves the bitmap without pixels.
  if (stream->ReadBuffer(signature, 2) != 2 || signature[0] != 0x42 || signature[1] != 0x4D) return;
  FreeImage();

  // The file less its signature: the header offsets below count from here.
  const uint8_t* file = stream->m_data + start + 2;
  const uint64_t fileLength = uint64_t(stream->m_size - start - 2);
  // The rest of the stream counts as the image: the position goes to the end whether or not
  // loading succeeds.
  stream->m_position = stream->m_size;
  if (fileLength < kBitmapHeaderSize) return;
  const uint32_t infoSize = RdU32(file + kInfoSize);
  // Summed in 64 bits, since a header size near the 32-bit maximum would wrap around and pass the
  // test.
  if (infoSize < 40 || uint64_t(12) + infoSize > fileLength) return;
  const int64_t width = int32_t(RdU32(file + kWidth));
  int64_t height = int32_t(RdU32(file + kHeight));
  // A negative height marks rows stored top first.
  const bool topDown = height < 0;
  // Held in 64 bits so that even the lowest 32-bit value can be negated; the side check below then
  // refuses it.
  if (topDown) height = -height;
  const int32_t bits = RdU16(file + kBitCount);
  const uint32_t compression = RdU32(file + kCompression);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  // Only plain rows are accepted, or compression 3 with 32 bits, whose pixels are laid out the
  // same way. The channel masks such a file can carry are not read.
  if (compression != 0 && !(compression == 3 && bits == 32)) return;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  // The pixel offset counts from the start of the file, signature included.
  const uint64_t pixelOffset = RdU32(file + kPixelOffset);
  // Pixels may not start inside the headers. With the common header of 40 bytes the smallest
  // offset accepted is 54.
  if (pixelOffset < 2 + uint64_t(12) + infoSize) return;
  const uint64_t pixelStart = pixelOffset - 2;
  // File rows are padded to whole 32-bit words: five pixels at 24 bits are 120 bits, which round
  // up to 16 bytes.
  const uint64_t fileStride = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
  // Guarantees that every row lies within the data. The row loop below does no checks of its own
  // and relies on this.
  if (pixelStart + fileStride * uint64_t(height) > fileLength) return;

  // An 8-bit image becomes 32-bit because the block keeps no palette; the other depths stay as
  // they are.
  const int32_t format = bits == 8 ? int32_t(kBitmap32Bit) : Bitmap_FormatFromBitCount(bits);
  const int32_t outBits = bits == 8 ? 32 : bits;
  const uint64_t outStride = uint64_t(Bitmap_FormatStride(format, int32_t(width)));
  const uint64_t total = kBitmapHeaderSize + outStride * uint64_t(height);
  if (total > 0x7FFFFFFF) return;
  auto* block = static_cast<uint8_t*>(KV_ALLOC_ZERO(total));
  if (!block) return;
  // Copies the file's header to keep the fields WriteHeader does not set, then overwrites size,
  // offset, sides, depth and compression with those of the new block. The copied height may have
  // been negative; the new one is not.
  std::memcpy(block, file, kBitmapHeaderSize);
  WriteHeader(block, uint32_t(total), int32_t(width), int32_t(height), outBits);

  // The colour table of a palette image follows the information header.
  const uint8_t* palette = file + 12 + infoSize;
  uint64_t paletteCount = 0;
  if (bits == 8) {
    paletteCount = RdU32(file + kColoursUsed);
    // Zero in the header stands for a full table of 256 colours.
    if (paletteCount == 0 || paletteCount > 256) paletteCount = 256;
    // The table cannot run past the start of the pixels. With pixelStart 1076 and a 40-byte
    // header, 1076 - 52 leaves 1024 bytes, which is 256 entries.
    const uint64_t available = (pixelStart - (12 + uint64_t(infoSize))) / 4;
    if (paletteCount > available) paletteCount = available;
  }

  uint8_t* out = block + kBitmapHeaderSize;
  for (int64_t k = 0; k < height; ++k) {
    // Rows are stored bottom first unless the height said otherwise.
    const int64_t fileRow = topDown ? k : height - 1 - k;
    const uint8_t* in = file + pixelStart + uint64_t(fileRow) * fileStride;
    uint8_t* row = out + uint64_t(k) * outStride;
    if (bits == 8) {
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t index = in[x];
        uint8_t* p = row + x * 4;
        // Alpha is set before the palette lookup, so an index past the table gives opaque black,
        // the colour bytes being zero from the allocation.
        p[3] = 0xFF;
        if (index < paletteCount) {
          const uint8_t* entry = palette + index * 4;  // blue, green, red, reserved
          // The table stores blue first and the block stores red first, so the outer two bytes
          // trade places. The fourth byte of an entry is not used.
          p[0] = entry[2];
          p[1] = entry[1];
          p[2] = entry[0];
        }
      }
    } else if (bits == 24 || bits == 32) {
      // The same swap of red and blue serves both depths; only 32-bit pixels have a fourth byte,
      // and it is copied unchanged.
      const int64_t step = bits / 8;
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t* s = in + x * step;
        uint8_t* p = row + x * step;
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
        if (step == 4) p[3] = s[3];
      }
    } else {
      // Depths 1, 4 and 16 are copied as stored. The packed stride is never longer than the padded
      // one, so the copy stays within the file's row.
      std::memcpy(row, in, size_t(outStride));
    }
  }
  // The members are set only now that the block is complete, so no early return above leaves them
  // half changed.
  m_data = block;
  m_dataSize = uint32_t(total);
  m_pixels = out;
  m_width = int32_t(width);
  m_height = int32_t(height);
  m_format = format;
  Recompute();
  Changed();
}

// ---------------------------------------------------------------------------------------
// BitmapLoader

BitmapLoader::BitmapLoader(const void* pixels, int32_t width, int32_t height) {
  // The frame count becomes 1 only once a block exists, which is how BitmapLoader_Create notices a
  // failed allocation or a bad size. Null pixels give a blank, fully transparent frame.
  m_data = Bitmap_NewBlock32(width, height, &m_dataSize);
  if (!m_data) return;
  if (pixels) std::memcpy(m_data + kBitmapHeaderSize, pixels, size_t(width) * size_t(height) * 4);
  m_frameCount = 1;
}

BitmapLoader::~BitmapLoader() {
  KV_FREE(m_data);
}

// Every call makes a new bitmap with its own copy of the block, so changing one frame touches
// neither the loader nor other frames. The copy passes to the bitmap through Attach and must not
// be freed here.
IBitmap* BitmapLoader::GetFrame(int32_t index) {
  if (index < 0 || index >= m_frameCount || !m_data) return nullptr;
  auto* copy = static_cast<uint8_t*>(KV_ALLOC(m_dataSize));
  if (!copy) return nullptr;
  std::memcpy(copy, m_data, m_dataSize);
  auto* bitmap = new TBitmap();
  bitmap->Attach(copy, m_dataSize);
  return bitmap;
}

// A constructor cannot return failure, so the frame count is checked afterwards and an empty
// loader is turned into null.
IBitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height) {
  auto* loader = new BitmapLoader(pixels, width, height);
  if (loader->GetFrameCount() == 0) {
    delete loader;
    return nullptr;
  }
  return loader;
}

// ---------------------------------------------------------------------------------------
// CBitmap32

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  // Sides below 1 are raised to 1, so this constructor never makes an empty image. One that is too
  // large stays invalid.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (!Allocate(width, height, false)) return;
  // Memory R, G, B, A: the colour word's own byte order with an opaque alpha.
  const uint32_t word = 0xFF000000u | (colour & 0xFFFFFFu);
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) m_buffer.pixels[i] = word;
}

CBitmap32::CBitmap32(const CBitmap32& other) {
  Assign(other);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  CreateFrom(bitmap, removeBackground, smooth, keepAlpha);
}

CBitmap32::~CBitmap32() {
  Release();
}

// Leaves width and height alone; callers that need them changed do so themselves.
void CBitmap32::Release() {
  KV_FREE(m_buffer.pixels);
  m_buffer.pixels = nullptr;
  m_buffer.byteSize = 0;
  m_valid = 0;
}

// On failure the bitmap is invalid and 0 by 0. Without clear the pixels hold whatever the
// allocator returned, so the caller has to write every one.
bool CBitmap32::Allocate(int32_t width, int32_t height, bool clear) {
  Release();
  m_width = 0;
  m_height = 0;
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > 0x7FFFFFFF) return false;
  // An image without pixels still gets four bytes, so that it has a buffer and counts as valid.
  m_buffer.pixels = static_cast<uint32_t*>(clear ? KV_ALLOC_ZERO(bytes ? bytes : 4)
                                                 : KV_ALLOC(bytes ? bytes : 4));
  if (!m_buffer.pixels) return false;
  m_width = width;
  m_height = height;
  m_buffer.byteSize = int32_t(bytes);
  m_valid = 1;
  return true;
}

// Takes ownership of the pixels, which must come from the KV allocator because Release frees them.
// With null pixels the size is kept but the bitmap stays invalid.
void CBitmap32::Adopt(uint32_t* pixels, int32_t width, int32_t height) {
  Release();
  m_width = width;
  m_height = height;
  if (!pixels) return;
  m_buffer.pixels = pixels;
  m_buffer.byteSize = width * height * 4;
  m_valid = 1;
}

// Smoothing happens only together with background removal, and after it, because it works outwards
// from the transparent pixels that removal creates.
void CBitmap32::ApplyFlags(bool removeBackground, bool smooth) {
  if (!removeBackground) return;
  RemoveBackground();
  if (smooth) Smooth();
}

// Accepts 24-bit and 32-bit bitmaps and makes every pixel opaque, dropping any alpha the source
// has. For other formats the result is left invalid.
void CBitmap32::CreateFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  Release();
  if (!bitmap) return;
  const int32_t format = bitmap->GetPixelFormat();
  if (format != kBitmap24Bit && format != kBitmap32Bit) return;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  uint8_t* first = nullptr;
  int32_t stride = 0;
  // Row 0 gives the base address and the stride, and all further rows are reached from these two.
  if (!bitmap->GetScanLine(0, &first, &stride) || !Allocate(width, height, false)) {
    Release();
    return;
  }
  const int32_t step = format == kBitmap24Bit ? 3 : 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = first + intptr_t(stride) * y;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + x * step;
      // The first byte goes to the lowest bits: the bytes 1, 2, 3 become 0xFF030201.
      At(x, y) = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  bitmap->ReleaseScanLine();
  ApplyFlags(removeBackground, smooth);
}

// Keeps the source's alpha, so it accepts only the 32-bit format.
void CBitmap32::CreateFromBitmapAlpha(IBitmap* bitmap, bool removeBackground, bool smooth) {
  Release();
  if (!bitmap || bitmap->GetPixelFormat() != kBitmap32Bit) return;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  uint8_t* first = nullptr;
  int32_t stride = 0;
  if (!bitmap->GetScanLine(0, &first, &stride) || !Allocate(width, height, false)) {
    Release();
    return;
  }
  // Copied row by row because the stride belongs to the source and may differ from the packed rows
  // here.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&At(0, y), first + intptr_t(stride) * y, size_t(width) * 4);
  bitmap->ReleaseScanLine();
  ApplyFlags(removeBackground, smooth);
}

void CBitmap32::CreateFrom(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  if (keepAlpha)
    CreateFromBitmapAlpha(bitmap, removeBackground, smooth);
  else
    CreateFromBitmap(bitmap, removeBackground, smooth);
}

void CBitmap32::CreatePart(const CBitmap32& source, int32_t x, int32_t y, int32_t width,
                           int32_t height) {
  Release();
  // The rectangle must lie wholly inside the source; nothing is clipped, and a bad one leaves this
  // bitmap invalid. The sums are made in 64 bits so that a large x plus width cannot wrap around
  // and pass.
  if (!source.IsValid() || x < 0 || y < 0 || width < 0 || height < 0 ||
      int64_t(x) + width > source.m_width || int64_t(y) + height > source.m_height)
    return;
  if (!Allocate(width, height, false)) return;
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&At(0, row), source.m_buffer.pixels + size_t(y + row) * size_t(source.m_width) + x,
                size_t(width) * 4);
}

void CBitmap32::Assign(const CBitmap32& other) {
  if (&other == this) return;
  Release();
  // Set before the validity test, so copying an invalid bitmap still carries over its size.
  m_width = other.m_width;
  m_height = other.m_height;
  if (!other.IsValid() || !Allocate(other.m_width, other.m_height, false)) return;
  std::memcpy(m_buffer.pixels, other.m_buffer.pixels, size_t(m_buffer.byteSize));
}

// Right and bottom are inclusive. An invalid or empty image gives all zeros.
BitmapBoundingBox CBitmap32::GetBoundingBox() const {
  if (!IsValid() || m_width == 0 || m_height == 0) return {0, 0, 0, 0};
  // Starts inside out so that the first pixel with any alpha sets all four sides. If there is none
  // it stays so: a blank 8 by 8 image returns 7, 7, 0, 0.
  BitmapBoundingBox box{m_width - 1, m_height - 1, 0, 0};
  for (int32_t y = 0; y < m_height; ++y) {
    const uint32_t* row = m_buffer.pixels + size_t(y) * size_t(m_width);
    for (int32_t x = 0; x < m_width; ++x) {
      if ((row[x] >> 24) == 0) continue;
      if (x < box.left) box.left = x;
      if (y < box.top) box.top = y;
      if (x > box.right) box.right = x;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}

// Returns a new bitmap that the caller owns, or null for an invalid image.
TBitmap* CBitmap32::ToTBitmap() const {
  if (!IsValid()) return nullptr;
  auto* bitmap = new TBitmap();
  // Format and sides must be set before the first GetScanLine, which allocates the block from
  // them.
  bitmap->SetPixelFormat(kBitmap32Bit);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!bitmap->GetScanLine(y, &row, &stride)) break;
    std::memcpy(row, m_buffer.pixels + size_t(y) * size_t(m_width), size_t(m_width) * 4);
  }
  bitmap->ReleaseScanLine();
  return bitmap;
}

// Takes the bottom left pixel as the background colour and makes every pixel of that colour
// transparent, wherever it lies in the image. Alpha is ignored in the comparison.
void CBitmap32::RemoveBackground() {
  if (!IsValid() || m_width == 0 || m_height == 0) return;
  const uint32_t key = At(0, m_height - 1) & 0xFFFFFFu;
  const size_t count = size_t(m_width) * size_t(m_height);
  for (size_t i = 0; i < count; ++i)
    if ((m_buffer.pixels[i] & 0xFFFFFFu) == key) m_buffer.pixels[i] &= 0xFFFFFFu;
  // Cleared pixels still carry the background colour, so those next to visible ones are
  // recoloured.
  BleedEdges();
}

// Gives each transparent pixel the colour of a neighbour that has some alpha, tried in the order
// left, right, above, below. Filtered drawing then mixes that colour in at the edges and not the
// removed background.
void CBitmap32::BleedEdges() {
  if (!IsValid()) return;
  static constexpr int kDx[4] = {-1, 1, 0, 0};
  static constexpr int kDy[4] = {0, 0, -1, 1};
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      uint32_t& p = At(x, y);
      if ((p >> 24) != 0) continue;
      for (int n = 0; n < 4; ++n) {
        const int32_t nx = x + kDx[n], ny = y + kDy[n];
        if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
        const uint32_t q = At(nx, ny);
        if ((q >> 24) == 0) continue;
        // Alpha stays zero, so a recoloured pixel is never itself a source and the colour spreads
        // by one pixel only.
        p = q & 0xFFFFFFu;
        break;
      }
    }
  }
}

// Softens edges: every transparent pixel takes 32 off the alpha of each of its eight neighbours
// that has at least that much. The losses add up, so an opaque pixel beside three transparent ones
// falls from 255 to 159.
void CBitmap32::Smooth() {
  if (!IsValid()) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if ((At(x, y) >> 24) != 0) continue;
      for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
        for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
          if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
          uint32_t& q = At(nx, ny);
          const uint32_t alpha = q >> 24;
          // Without the test a small alpha would wrap around to a large one. A fully opaque pixel
          // ends no lower than 31: seven steps take it there and the eighth is skipped.
          if (alpha >= 32) q = (q & 0xFFFFFFu) | (alpha - 32) << 24;
        }
      }
    }
  }
}

// Uses the other image as a mask over the area both share; pixels outside it keep their alpha.
void CBitmap32::AlphaFromBrightness(const CBitmap32& other) {
  if (!IsValid() || !other.IsValid()) return;
  const int32_t width = m_width < other.m_width ? m_width : other.m_width;
  const int32_t height = m_height < other.m_height ? m_height : other.m_height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t o = other.m_buffer.pixels[size_t(y) * size_t(other.m_width) + x];
      const uint32_t brightness = ((o & 0xFF) + (o >> 8 & 0xFF) + (o >> 16 & 0xFF)) / 3;
      uint32_t& p = At(x, y);
      const uint32_t alpha = p >> 24;
      // Alpha is only ever lowered. A mask pixel with channels 64, 128 and 255 has brightness 149,
      // which brings alpha 255 down to 149 but leaves 100 as it is.
      if (brightness < alpha) p = (p & 0xFFFFFFu) | brightness << 24;
    }
  }
}

// Picks the nearest source pixel without blending. The result is built in a new buffer, so a bad
// size or a failed allocation leaves the image unchanged.
void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!IsValid() || (width == m_width && height == m_height)) return;
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  auto* pixels = static_cast<uint32_t*>(KV_ALLOC_ZERO(bytes ? bytes : 4));
  if (!pixels) return;
  for (int32_t y = 0; y < height; ++y) {
    // Rounds down, so the source row stays below the old height. Going from four rows to two reads
    // rows 0 and 2; from two to four it reads 0, 0, 1, 1.
    const int64_t sy = int64_t(m_height) * y / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t(m_width) * x / width;
      pixels[size_t(y) * size_t(width) + x] =
          m_buffer.pixels[size_t(sy) * size_t(m_width) + size_t(sx)];
    }
  }
  // The old pixels are the source of the loop above, so they can be freed only here.
  KV_FREE(m_buffer.pixels);
  m_buffer.pixels = pixels;
  m_width = width;
  m_height = height;
  m_buffer.byteSize = int32_t(bytes);
}

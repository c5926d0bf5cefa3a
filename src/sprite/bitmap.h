// The two bitmap types that carry pixels between the decoders, sprites, surfaces and the
// texture table.
//
// `TBitmap` (behind `IBitmap`) is a device-independent image whose data block starts with
// a 52-byte header laid out like a BMP file's headers without the signature; the pixels
// follow at the header's pixel offset (counted from the block start). Pixel memory is
// R, G, B (, A) everywhere: a BMP file's B, G, R bytes are swapped when it is read.
//
// `CBitmap32` is the plain 32-bit image that sprites keep per frame; its pixel words are
// 0xAABBGGRR, so that memory reads R, G, B, A like the colour word and the textures.
#pragma once
#include <cstddef>
#include <cstdint>

class CStream;

// Pixel formats of a TBitmap.
enum BitmapFormat : int32_t {
  kBitmap1Bit = 1,
  kBitmap4Bit = 2,
  kBitmap8Bit = 3,
  kBitmap15Bit = 4,
  kBitmap16Bit = 5,
  kBitmap24Bit = 6,
  kBitmap32Bit = 7,
};

// Row stride in bytes of a format at a width (no padding; divisions truncate).
int32_t Bitmap_FormatStride(int32_t format, int32_t width);
// The format of a header bit count (anything unknown is 32-bit).
int32_t Bitmap_FormatFromBitCount(int32_t bits);

constexpr uint32_t kBitmapHeaderSize = 52;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file from the stream's position. A stream at its end, without the
  // signature or whose headers do not fit the stream leaves the bitmap empty.
  virtual void LoadFromStream(CStream* stream) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual int32_t GetPixelFormat() = 0;
  // The address of `row` and the stride; makes a zeroed block when there is none.
  // Returns the first row's address.
  virtual uint8_t* GetScanLine(int32_t row, uint8_t** rowAddress, int32_t* stride) = 0;
  virtual void ReleaseScanLine() = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual uint32_t GetFlags() = 0;
  // Takes ownership of a block built by this system (pixel offset from its start).
  virtual void Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void LoadFromStream(CStream* stream) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() override { return m_width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() override { return m_height; }
  void SetPixelFormat(int32_t format) override;
  int32_t GetPixelFormat() override { return m_format; }
  uint8_t* GetScanLine(int32_t row, uint8_t** rowAddress, int32_t* stride) override;
  void ReleaseScanLine() override {}
  void Assign(IBitmap* other) override;
  void FreeImage() override;
  uint32_t GetFlags() override { return m_flags; }
  void Attach(uint8_t* block, uint32_t size) override;

  uint8_t* Data() const { return m_data; }
  uint8_t* Pixels() const { return m_pixels; }
  uint32_t DataSize() const { return m_dataSize; }
  int32_t Stride() const { return m_stride; }
  int32_t ChangeCount() const { return m_changes; }

 private:
  void Changed() { ++m_changes; }
  void Recompute() { m_stride = Bitmap_FormatStride(m_format, m_width); }
  // Takes a block whose header is already checked against its size.
  void TakeBlock(uint8_t* block, uint32_t size);

  uint8_t* m_data = nullptr;
  uint32_t m_flags = 0;
  uint8_t* m_pixels = nullptr;
  uint32_t m_dataSize = 0;
  int32_t m_format = kBitmap32Bit;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_stride = 0;
  int32_t m_changes = -1;
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  // True when the frames are separate pictures, false when the single picture is to be
  // cut into frames by the caller.
  virtual bool IsAnimation() = 0;
  virtual int32_t GetFrameCount() = 0;
  // A new bitmap owned by the caller, or null for an index not below the frame count.
  virtual IBitmap* GetFrame(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  BitmapLoader(const void* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;

  bool IsAnimation() override { return false; }
  int32_t GetFrameCount() override { return m_frameCount; }
  IBitmap* GetFrame(int32_t index) override;

 private:
  uint8_t* m_data = nullptr;
  uint32_t m_dataSize = 0;
  int32_t m_frameCount = 0;
};

// A loader over width x height 32-bit pixels (copied); null for a bad size.
IBitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height);

// A new data block of a 32-bit image: the header (pixel offset 52) and zeroed pixels.
uint8_t* Bitmap_NewBlock32(int32_t width, int32_t height, uint32_t* size);

struct BitmapBoundingBox {
  int32_t left, top, right, bottom;
};

class CBitmap32 {
 public:
  // The {byte size, pixels} pair the texture table and sprites read.
  struct Buffer {
    int32_t byteSize;
    uint32_t* pixels;
  };

  CBitmap32() = default;
  // At least 1 x 1, every pixel the colour (red in the low byte), opaque.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  CBitmap32(const CBitmap32& other);
  // A bitmap from another: 24- or 32-bit sources; alpha 255 unless `keepAlpha` (32-bit
  // sources only). Then the background-removal and smoothing passes when asked for.
  CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32&) = delete;

  void CreateFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  void CreateFromBitmapAlpha(IBitmap* bitmap, bool removeBackground, bool smooth);
  void CreateFrom(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  // The rectangle of `source`; invalid unless it lies within a valid source.
  void CreatePart(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
  void Assign(const CBitmap32& other);
  // Takes over width x height pixels allocated through the memory manager.
  void Adopt(uint32_t* pixels, int32_t width, int32_t height);

  BitmapBoundingBox GetBoundingBox() const;
  // A new 32-bit TBitmap holding the same pixel bytes; null when not valid.
  TBitmap* ToTBitmap() const;
  void RemoveBackground();
  void BleedEdges();
  void Smooth();
  void AlphaFromBrightness(const CBitmap32& other);
  void Resize(int32_t width, int32_t height);

  bool IsValid() const { return m_valid != 0; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  Buffer* GetBuffer() { return &m_buffer; }
  uint32_t* Pixels() const { return m_buffer.pixels; }
  uint32_t& At(int32_t x, int32_t y) {
    return m_buffer.pixels[size_t(y) * size_t(m_width) + size_t(x)];
  }

 private:
  void Release();
  bool Allocate(int32_t width, int32_t height, bool clear);
  void ApplyFlags(bool removeBackground, bool smooth);

  uint8_t m_valid = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  Buffer m_buffer{0, nullptr};
};

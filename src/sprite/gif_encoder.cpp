// Animated GIFs recorded from surfaces.
#include "sprite/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/pixel_readback.h"
#include "gfx/surfaces.h"
#include "run/misc_builtins.h"
#include "vm/runtime_error.h"

// ---- The 3-3-2 colour cube --------------------------------------------------------------

int Gif_CubeIndex(uint32_t colour) {
  // Red sits in the low byte and blue in the third. The colour 0x0080FF has red 255, green 128 and
  // blue 0, giving levels 7, 4 and 0 and so index 7 * 32 + 4 * 4 + 0 = 240.
  const int r = int((colour & 255u) * 8 / 256), g = int(((colour >> 8) & 255u) * 8 / 256),
            b = int(((colour >> 16) & 255u) * 4 / 256);
  return r * 32 + g * 4 + b;
}

// Answers the middle of the cell, so a colour does not survive the round trip exactly: index 240
// comes back as 239, 143, 31, and index 0 as 15, 15, 31 instead of black.
void Gif_CubeColour(int index, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const int r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
  *red = uint8_t(std::floor((r + 0.5) * 255.0 / 8.0));
  *green = uint8_t(std::floor((g + 0.5) * 255.0 / 8.0));
  *blue = uint8_t(std::floor((b + 0.5) * 255.0 / 4.0));
}

// ---- The quantiser ----------------------------------------------------------------------

namespace {

constexpr int kNetSize = 256;
// Strides for walking the pixels while learning. The largest is also the minimum pixel count, so
// one step moves at most one full length past the current position.
constexpr int kPrime1 = 499, kPrime2 = 491, kPrime3 = 487, kPrime4 = 503;
constexpr int kMinPixels = kPrime4;

}  // namespace

GifQuantiser::GifQuantiser(int sampleFactor) {
  if (sampleFactor < 1 || sampleFactor > 30) VM_ThrowErrorText("Sample must be 1..30");
  sampleFactor_ = sampleFactor;
}

GifQuantiser::~GifQuantiser() {
  KV_FREE(pixels_);
}

// Copies the pixels, so the caller may release its own, and resets the network. Must run before
// Process. A 20 x 20 frame, 400 pixels, is refused because it is below 503.
void GifQuantiser::SetPixels(const uint32_t* pixels, int count) {
  if (count < kMinPixels) VM_ThrowErrorText("Gif too small");
  KV_FREE(pixels_);
  pixels_ = static_cast<uint32_t*>(KV_ALLOC(size_t(count) * 4));
  std::memcpy(pixels_, pixels, size_t(count) * 4);
  pixelCount_ = count;
  // Entries 0 and 1 hold black and white for good; entry 2 takes the first sample (the
  // background); the rest start as a grey ramp.
  for (int c = 0; c < 3; ++c) {
    network_[0][c] = 0.0;
    network_[1][c] = 255.0;
    network_[2][c] = 0.0;
  }
  for (int i = reserved_; i < kNetSize; ++i)
    for (int c = 0; c < 3; ++c) network_[i][c] = (i - reserved_) * 255.0 / freeEntries_;
  // Equal frequencies and zero biases make the first contest a plain nearest-colour search.
  for (int i = 0; i < kNetSize; ++i) {
    frequency_[i] = 1.0 / kNetSize;
    bias_[i] = 0.0;
  }
}

// The order matters: BuildIndex sorts the table that BuildColourMap rounds from the trained
// network, and Lookup relies on both.
void GifQuantiser::Process() {
  Learn();
  BuildColourMap();
  BuildIndex();
}

// Exact comparison of doubles works here because samples are whole numbers, as are the black,
// white and background values stored in the fixed entries.
int GifQuantiser::SpecialFind(double b, double g, double r) const {
  for (int i = 0; i < reserved_; ++i)
    if (network_[i][0] == b && network_[i][1] == g && network_[i][2] == r) return i;
  return -1;
}

// Finds two winners. The entry truly nearest to the sample is charged for winning, while the entry
// nearest after subtracting its bias is returned for training. Entries that seldom win build up
// bias and so get their turn, which keeps a few common colours from claiming the whole network.
int GifQuantiser::Contest(double b, double g, double r) {
  double bestDistance = 1.7976931348623157e308, bestBiasedDistance = bestDistance;
  int best = -1, bestBiased = -1;
  for (int i = reserved_; i < kNetSize; ++i) {
    const double* n = network_[i];
    double distance = std::fabs(n[0] - b);
    distance += std::fabs(n[1] - g);
    distance += std::fabs(n[2] - r);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    const double biased = distance - bias_[i];
    if (biased < bestBiasedDistance) {
      bestBiasedDistance = biased;
      bestBiased = i;
    }
    // Each free entry's frequency decays a little and its bias grows in proportion; the nearest
    // entry then gets beta_ back and loses betaGamma_ of bias.
    frequency_[i] -= beta_ * frequency_[i];
    bias_[i] += betaGamma_ * frequency_[i];
  }
  frequency_[best] += beta_;
  bias_[best] -= betaGamma_;
  return bestBiased;
}

// Moves one entry the fraction alpha of the way to the sample: a component of 100 with a sample of
// 200 and alpha 0.25 becomes 125. Alpha 1 lands on the sample.
void GifQuantiser::AlterSingle(double alpha, int i, double b, double g, double r) {
  double* n = network_[i];
  n[0] -= alpha * (n[0] - b);
  n[1] -= alpha * (n[1] - g);
  n[2] -= alpha * (n[2] - r);
}

void GifQuantiser::AlterNeighbours(double alpha, int radius, int i, double b, double g, double r) {
  // Both bounds are exclusive. Stopping at reserved_ - 1 keeps the fixed entries from being moved.
  const int low = std::max(i - radius, reserved_ - 1);
  const int high = std::min(i + radius, kNetSize);
  int up = i + 1, down = i - 1, q = 0;
  const int squared = radius * radius;
  while (up < high || down > low) {
    // The pull weakens with distance from i. For radius 4 the three neighbours on each side get
    // 16/16, 15/16 and 12/16 of alpha. The radius must not be 0, which the caller checks.
    const double a = (alpha * double(squared - q * q)) / double(squared);
    ++q;
    if (up < high) AlterSingle(a, up++, b, g, r);
    if (down > low) AlterSingle(a, down--, b, g, r);
  }
}

void GifQuantiser::Learn() {
  const int samples = pixelCount_ / sampleFactor_;
  int delta = samples / learningCycles_;
  // At least 1, since the loop below takes a remainder by delta.
  if (delta < 1) delta = 1;
  int alpha = initialAlpha_;
  int biasedRadius = initialBiasedRadius_;
  // The radius is kept scaled up by radiusBiasShift_ bits so that it can shrink by fractions. A
  // radius of 1 would reach no neighbour, so it counts as 0.
  int radius = biasedRadius >> radiusBiasShift_;
  if (radius <= 1) radius = 0;
  // A larger divisor makes alpha fall more slowly: 30 for a sample factor of 1, 33 for 10, 39 for
  // 30.
  const int alphaDecrement = 30 + (sampleFactor_ - 1) / 3;
  int step;
  // A prime that does not divide the pixel count visits each pixel once before repeating. With
  // 1000 pixels the step is 499 and the positions run 0, 499, 998, 497, so samples are spread over
  // the image.
  if (pixelCount_ % kPrime1 != 0)
    step = kPrime1;
  else if (pixelCount_ % kPrime2 != 0)
    step = kPrime2;
  else if (pixelCount_ % kPrime3 != 0)
    step = kPrime3;
  else
    step = kPrime4;

  int position = 0;
  for (int i = 0; i < samples;) {
    const uint32_t p = pixels_[position];
    const double b = double((p >> 16) & 255u), g = double((p >> 8) & 255u), r = double(p & 255u);
    // The first pixel becomes the background entry before the search, so the search can match it
    // exactly and leave it untrained.
    if (i == 0) {
      network_[background_][0] = b;
      network_[background_][1] = g;
      network_[background_][2] = r;
    }
    int j = SpecialFind(b, g, r);
    if (j < 0) j = Contest(b, g, r);
    // A sample equal to a fixed entry trains nothing, so colours already represented exactly use
    // up no free entries.
    if (j >= reserved_) {
      const double a = double(alpha) / double(initialAlpha_);
      AlterSingle(a, j, b, g, r);
      if (radius > 0) AlterNeighbours(a, radius, j, b, g, r);
    }
    position += step;
    while (position >= pixelCount_) position -= pixelCount_;
    ++i;
    // After each delta samples the learning rate and radius shrink, so early samples arrange the
    // network broadly and later ones fine-tune single entries.
    if (i % delta == 0) {
      alpha -= alpha / alphaDecrement;
      biasedRadius -= biasedRadius / radiusDecrement_;
      radius = biasedRadius >> radiusBiasShift_;
      if (radius <= 1) radius = 0;
    }
  }
}

void GifQuantiser::BuildColourMap() {
  for (int i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Rounds to the nearest whole value, 127.5 becoming 128, and then clamps to a byte's range.
      int v = int(std::trunc(network_[i][c] + 0.5));
      colourMap_[i][c] = std::clamp(v, 0, 255);
    }
    // The fourth slot records the entry's place in the network, which the sort by green would
    // otherwise lose.
    colourMap_[i][3] = i;
  }
}

// Selection sort of the colour map by green, noting for each green value where Lookup should
// start. If places 10 to 13 have green 40 and place 14 has 44, then 40 starts at (10 + 14) >> 1 =
// 12, and 41 to 43 start at 14.
void GifQuantiser::BuildIndex() {
  int previous = 0, start = 0;
  for (int i = 0; i < kNetSize; ++i) {
    int smallest = i, smallestGreen = colourMap_[i][1];
    for (int j = i + 1; j < kNetSize; ++j)
      if (colourMap_[j][1] < smallestGreen) {
        smallest = j;
        smallestGreen = colourMap_[j][1];
      }
    if (smallest != i)
      for (int c = 0; c < 4; ++c) std::swap(colourMap_[i][c], colourMap_[smallest][c]);
    if (smallestGreen != previous) {
      indexByGreen_[previous] = (start + i) >> 1;
      for (int g = previous + 1; g < smallestGreen; ++g) indexByGreen_[g] = i;
      previous = smallestGreen;
      start = i;
    }
  }
  // The loop closes a run only when a greater green follows, so the last run and the greens above
  // it are filled in here.
  indexByGreen_[previous] = (start + lastEntry_) >> 1;
  for (int g = previous + 1; g < 256; ++g) indexByGreen_[g] = lastEntry_;
}

// Answers the place in the sorted map of the entry with the smallest sum of component differences.
// It walks outwards from the green index in both directions. The sum is at most 765, below the
// starting 1000, so a match is found.
int GifQuantiser::Lookup(int b, int g, int r) const {
  int bestDistance = 1000, best = -1;
  int up = indexByGreen_[std::clamp(g, 0, 255)], down = up - 1;
  while (up < kNetSize || down >= 0) {
    if (up < kNetSize) {
      const int* p = colourMap_[up];
      int distance = p[1] - g;
      // The green difference alone is a lower bound on the distance and grows along the sorted
      // map, so this direction can end: with a best of 12, an entry 13 greener stops it.
      if (distance >= bestDistance) {
        up = kNetSize;
      } else {
        ++up;
        // The starting place is the middle of a run or a neighbouring green, so the difference may
        // be negative.
        if (distance < 0) distance = -distance;
        distance += std::abs(p[0] - b);
        if (distance < bestDistance) {
          distance += std::abs(p[2] - r);
          if (distance < bestDistance) {
            bestDistance = distance;
            best = up - 1;
          }
        }
      }
    }
    if (down >= 0) {
      const int* p = colourMap_[down];
      int distance = g - p[1];
      if (distance >= bestDistance) {
        down = -1;
      } else {
        --down;
        if (distance < 0) distance = -distance;
        distance += std::abs(p[0] - b);
        if (distance < bestDistance) {
          distance += std::abs(p[2] - r);
          if (distance < bestDistance) {
            bestDistance = distance;
            best = down + 1;
          }
        }
      }
    }
  }
  return best;
}

// Takes the same sorted place that Lookup answers, and turns the stored blue, green, red order
// round. Call it after Process.
void GifQuantiser::MapEntry(int i, uint8_t* red, uint8_t* green, uint8_t* blue) const {
  *red = uint8_t(colourMap_[i][2]);
  *green = uint8_t(colourMap_[i][1]);
  *blue = uint8_t(colourMap_[i][0]);
}

// ---- The encoder ------------------------------------------------------------------------

namespace {

// One open recording. The encoder writes into the numbered buffer, which outlives the record when
// Finish hands it on.
struct GifRecord {
  GifFileType* encoder = nullptr;
  int32_t buffer = -1;
  int width = 0, height = 0;
  int background = 0;
};

// A handle is an index into this table; a null slot is free and will be reused.
std::vector<GifRecord*> g_Gifs;

GifRecord* Find(int32_t handle) {
  return handle >= 0 && size_t(handle) < g_Gifs.size() ? g_Gifs[size_t(handle)] : nullptr;
}

// Doubles the table when it is full: with two recordings open it grows to 4 and answers 2. The
// slot stays null until Gif_Open fills it, so a failed open has nothing to undo.
int32_t TakeHandle() {
  for (size_t i = 0; i < g_Gifs.size(); ++i)
    if (!g_Gifs[i]) return int32_t(i);
  const size_t first = g_Gifs.size();
  g_Gifs.resize(first == 0 ? 1 : first * 2, nullptr);
  return int32_t(first);
}

ColorMapObject* CubeMap() {
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    Gif_CubeColour(i, &colours[i].Red, &colours[i].Green, &colours[i].Blue);
  // giflib copies the colours, so the local array may go out of scope.
  return GifMakeMapObject(256, colours);
}

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

struct BlockDeleter {
  void operator()(void* p) const { KV_FREE(p); }
};

// Loops for ever, then the frame's delay; giflib writes each block as it is given.
bool PutFrameExtensions(GifFileType* gif, int delay) {
  static const GifByteType kApplication[11] = {'N', 'E', 'T', 'S', 'C', 'A',
                                               'P', 'E', '2', '.', '0'};
  // A sub-block number of 1, then a 16-bit repeat count whose zero means no limit.
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR)
    return false;
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  // The delay is in hundredths of a second and stored in 16 bits: -5 becomes 0 and 70000 becomes
  // 65535.
  gcb.DelayTime = std::clamp(delay, 0, 65535);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType bytes[4];
  const size_t length = EGifGCBToExtension(&gcb, bytes);
  return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), bytes) != GIF_ERROR;
}

// Closes the encoder (writing the trailer) and empties the slot; the buffer's index.
int32_t Finish(int32_t handle) {
  // The handle must already have been found, as there is no null check here. Closing comes before
  // the buffer is used because the trailer still passes through the write callback.
  GifRecord* g = Find(handle);
  int error = 0;
  EGifCloseFile(g->encoder, &error);
  const int32_t buffer = g->buffer;
  delete g;
  g_Gifs[size_t(handle)] = nullptr;
  return buffer;
}

// ---- Built-ins ----------------------------------------------------------------------------

void F_GifOpen(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc < 2) VM_ThrowErrorText("gif_open: must specify dimensions for gif");
  const int width = VXGetInt32(a, 0), height = VXGetInt32(a, 1);
  if (!Gif_SizeAllowed(width, height))
    VM_ThrowError(
        "gif_open: a gif of %d x %d pixels is not allowed (each side 1 to 65535, "
        "at most %lld pixels)",
        width, height, static_cast<long long>(kGifMaxPixels));
  const int background = argc >= 3 ? Gif_CubeIndex(uint32_t(VXGetInt32(a, 2))) : 0;
  r = double(Gif_Open(width, height, background));
}

void F_GifAddSurface(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  const int32_t handle = VXGetInt32(a, 0), surface = VXGetInt32(a, 1);
  const int delay = VXGetInt32(a, 2);
  // The offsets count only as a pair: with four arguments the x offset is ignored too.
  const int x = argc >= 5 ? VXGetInt32(a, 3) : 0, y = argc >= 5 ? VXGetInt32(a, 4) : 0;
  const int quality = argc >= 6 ? VXGetInt32(a, 5) : -1;
  r = double(Gif_AddSurface(handle, surface, delay, x, y, quality));
}

void F_GifSave(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  const int32_t handle = VXGetInt32(a, 0);
  const char* name = VXGetString(a, 1);
  r = double(Gif_Save(handle, name));
}

void F_GifSaveBuffer(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  r = double(Gif_SaveBuffer(VXGetInt32(a, 0)));
}

}  // namespace

// UserData carries the buffer's number itself, not a pointer to anything. Answering fewer bytes
// than asked tells giflib that the write failed.
int Gif_WriteCallback(GifFileType* encoder, const uint8_t* bytes, int count) {
  IBuffer* b = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(encoder->UserData)));
  if (!b || count < 0) return 0;
  return b->WriteBlock(buffer_u8, bytes, count) == kBufferOk ? count : 0;
}

bool Gif_SizeAllowed(int width, int height) {
  // The screen size is stored in 16 bits; the frame buffers (four bytes a pixel when the
  // colours are quantised) must stay far inside an int count.
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return false;
  // Multiplied in 64 bits, since 65535 x 65535 does not fit in a 32-bit int.
  return int64_t(width) * int64_t(height) <= kGifMaxPixels;
}

int32_t Gif_Open(int width, int height, int backgroundIndex) {
  if (!Gif_SizeAllowed(width, height)) return -1;
  const int32_t handle = TakeHandle();
  const int32_t buffer = Buffer_Create(16384, buffer_grow, 1);
  int error = 0;
  GifFileType* gif = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), Gif_WriteCallback, &error);
  if (!gif) {
    Buffer_Free(buffer);
    return -1;
  }
  // Selects the GIF89 header, which the extension blocks of each frame need. It must precede the
  // screen descriptor, because that call writes the header.
  EGifSetGifVersion(gif, true);
  MapPtr cube(CubeMap());
  if (EGifPutScreenDesc(gif, width, height, 8, backgroundIndex, cube.get()) == GIF_ERROR) {
    // Closed before the buffer is freed, since closing may still write through the callback.
    EGifCloseFile(gif, &error);
    Buffer_Free(buffer);
    return -1;
  }
  GifRecord* g = new GifRecord();
  g->encoder = gif;
  g->buffer = buffer;
  g->width = width;
  g->height = height;
  g->background = backgroundIndex;
  g_Gifs[size_t(handle)] = g;
  return handle;
}

// Appends one frame the size of the recording, taken from the surface at the given offset. Answers
// -1, with nothing written, when the handle, surface or texture is not found.
int32_t Gif_AddSurface(int32_t handle, int32_t surface, int delay, int xOffset, int yOffset,
                       int quality) {
  GifRecord* g = Find(handle);
  SurfaceRecord* s = Surface_Get(surface);
  D3DTexture* texture = Surface_GetD3DTexture(surface);
  if (!g || !s || !texture) return -1;
  const int w = g->width, h = g->height;
  const size_t count = size_t(w) * size_t(h);
  std::unique_ptr<uint8_t, BlockDeleter> block(
      GR_D3D_ReadTexturePixels(texture, 0, 0, s->width, s->height));
  // Reads the surface pixel under a frame position, leaving `out` untouched when it lies outside
  // or the readback gave nothing. The sums are 64-bit so that large offsets cannot overflow.
  auto surfacePixel = [&](int c, int r, uint32_t* out) {
    const int64_t sx = int64_t(xOffset) + c, sy = int64_t(yOffset) + r;
    if (!block || sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return false;
    std::memcpy(out, block.get() + (size_t(sy) * size_t(s->width) + size_t(sx)) * 4, 4);
    return true;
  };

  std::vector<GifByteType> raster(count, GifByteType(g->background));
  MapPtr local;
  // Quality 0 maps straight to the cube. `local` stays null, so the frame uses the global table
  // written by Gif_Open, and uncovered pixels keep the background index.
  if (quality == 0) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        uint32_t p;
        if (surfacePixel(c, r, &p))
          raster[size_t(r) * size_t(w) + size_t(c)] = GifByteType(Gif_CubeIndex(p));
      }
  } else {
    // Quality 1 samples one pixel in 30, 3 samples each pixel, and other values, including the
    // default -1, one in 10.
    const int sample = quality == 1 ? 30 : quality == 3 ? 1 : 10;
    // Outside the surface a frame is black with no alpha.
    std::vector<uint32_t> frame(count, 0u);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) surfacePixel(c, r, &frame[size_t(r) * size_t(w) + size_t(c)]);
    GifQuantiser q(sample);
    q.SetPixels(frame.data(), int(std::min<size_t>(count, 0x7FFFFFFF)));
    q.Process();
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
      q.MapEntry(i, &colours[i].Red, &colours[i].Green, &colours[i].Blue);
    local.reset(GifMakeMapObject(256, colours));
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = frame[i];
      raster[i] = GifByteType(q.Lookup(int((p >> 16) & 255u), int((p >> 8) & 255u), int(p & 255u)));
    }
  }

  GifFileType* gif = g->encoder;
  // The graphics control block applies to the image that follows it, so the extensions go first,
  // then the descriptor, then the indices, passed as one run of w * h.
  if (!PutFrameExtensions(gif, delay) ||
      EGifPutImageDesc(gif, 0, 0, w, h, false, local.get()) == GIF_ERROR ||
      EGifPutLine(gif, raster.data(), int(count)) == GIF_ERROR)
    return -1;
  return 0;
}

// Ends the recording whether or not the file is written: the handle is freed and the buffer
// released even when fileName is null.
int32_t Gif_Save(int32_t handle, const char* fileName) {
  if (!Find(handle)) return -1;
  const int32_t buffer = Finish(handle);
  IBuffer* b = Buffer_Get(buffer);
  const bool saved = b && fileName && b->Save(fileName, 0, -1);
  Buffer_Free(buffer);
  // A file that did not reach the disk is not reported as written.
  return saved ? 0 : -1;
}

// Ends the recording and passes the buffer to the caller, who must now free it.
int32_t Gif_SaveBuffer(int32_t handle) {
  if (!Find(handle)) return -1;
  return Finish(handle);
}

int32_t Gif_OpenCount() {
  int32_t n = 0;
  // Counts filled slots, as the table's size includes free ones.
  for (GifRecord* g : g_Gifs) n += g != nullptr;
  return n;
}

void Gif_RegisterHooks() {
  MiscHooks& h = g_MiscHooks;
  Fill(h.gifOpen, F_GifOpen);
  Fill(h.gifAddSurface, F_GifAddSurface);
  Fill(h.gifSave, F_GifSave);
  Fill(h.gifSaveBuffer, F_GifSaveBuffer);
}

// Animated GIFs recorded from surfaces: gif_open starts an image, gif_add_surface appends a
// frame read back from a surface, gif_save and gif_save_buffer finish it into a file or a
// buffer. Frames are reduced to 256 colours by a fixed 3-3-2 colour cube or by
// GifQuantiser, a self-organising colour network. giflib writes the container into a grow
// buffer as frames arrive.
#pragma once
#include <cstdint>

struct GifFileType;

// ---- The 3-3-2 colour cube --------------------------------------------------------------

// Index r x 32 + g x 4 + b of a colour (24-bit, red in the low byte).
int Gif_CubeIndex(uint32_t colour);
// The cube entry's red, green and blue.
void Gif_CubeColour(int index, uint8_t* red, uint8_t* green, uint8_t* blue);

// ---- The quantiser ----------------------------------------------------------------------

class GifQuantiser {
 public:
  // A sample factor outside 1..30 raises "Sample must be 1..30".
  explicit GifQuantiser(int sampleFactor);
  ~GifQuantiser();
  GifQuantiser(const GifQuantiser&) = delete;
  GifQuantiser& operator=(const GifQuantiser&) = delete;

  // Copies the pixels (32-bit words, red in the low byte); fewer than 503 raise
  // "Gif too small". Then sets the network up.
  void SetPixels(const uint32_t* pixels, int count);
  // Learns, builds the colour map and sorts it with its index by green.
  void Process();
  // The sorted colour map entry closest to the colour (its position in the map).
  int Lookup(int blue, int green, int red) const;
  // Entry i of the sorted colour map.
  void MapEntry(int i, uint8_t* red, uint8_t* green, uint8_t* blue) const;

 private:
  void Learn();
  void BuildColourMap();
  void BuildIndex();
  int SpecialFind(double b, double g, double r) const;
  int Contest(double b, double g, double r);
  void AlterSingle(double alpha, int i, double b, double g, double r);
  void AlterNeighbours(double alpha, int radius, int i, double b, double g, double r);

  int learningCycles_ = 100;
  int reserved_ = 3;
  int background_ = 2;
  int freeEntries_ = 253;
  int lastEntry_ = 255;
  int initialRadius_ = 32;
  int radiusBiasShift_ = 6;
  int radiusBias_ = 64;
  int initialBiasedRadius_ = 2048;
  int radiusDecrement_ = 30;
  int alphaBiasShift_ = 10;
  int initialAlpha_ = 1024;
  double gamma_ = 1024.0;
  double beta_ = 1.0 / 1024.0;
  double betaGamma_ = 1.0;
  double network_[256][3] = {};
  int colourMap_[256][4] = {};
  int indexByGreen_[256] = {};
  double bias_[256] = {};
  double frequency_[256] = {};
  uint32_t* pixels_ = nullptr;
  int pixelCount_ = 0;
  int sampleFactor_ = 10;
};

// ---- The encoder ------------------------------------------------------------------------

// Appends the bytes giflib gives to the buffer whose index is the encoder's user data;
// answers the count written (0 when the buffer is gone).
int Gif_WriteCallback(GifFileType* encoder, const uint8_t* bytes, int count);

// The largest GIF in pixels (8192 x 8192): each side is 1 to 65535 and the frame buffers of
// a GIF this size (a quarter of a gigabyte when quantised) stay far inside an int count.
inline constexpr int64_t kGifMaxPixels = int64_t(8192) * 8192;
bool Gif_SizeAllowed(int width, int height);

// The built-ins' cores. A handle, or -1 when the encoder cannot be made or its size is not
// allowed (gif_open raises a runtime error naming the size instead).
int32_t Gif_Open(int width, int height, int backgroundIndex);
// 0 when added, -1 for an unknown handle or surface. Quality 0 uses the cube; 1, 2 and 3
// quantise with sample factors 30, 10 and 1; any other value with 10.
int32_t Gif_AddSurface(int32_t handle, int32_t surface, int delay, int xOffset, int yOffset,
                       int quality);
// 0 after writing the file, -1 for an unknown handle.
int32_t Gif_Save(int32_t handle, const char* fileName);
// The index of the buffer holding the finished GIF, -1 for an unknown handle.
int32_t Gif_SaveBuffer(int32_t handle);
// GIFs open now.
int32_t Gif_OpenCount();

// Fills the GIF built-ins' hooks of the miscellaneous family.
void Gif_RegisterHooks();

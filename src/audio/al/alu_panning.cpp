// The speaker layouts of the output formats and the 512-step panning table.
#include <cmath>

#include "audio/al/alc_device.h"
#include "audio/al/alu.h"

namespace kval {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// channel is a column of the panning table, not an output slot; degrees counts from straight
// ahead, positive to the right.
struct Speaker {
  int channel;
  float degrees;
};

// count is one above speakerCount where there is a low-frequency output, which has no direction
// and so no Speaker entry. order names the channel carried by each interleaved output slot.
struct Layout {
  int count;  // outputs
  int speakerCount;
  Speaker speakers[8];
  int order[8];
};

const Layout kMono = {1, 1, {{kFrontCentre, 0}}, {kFrontCentre}};
const Layout kStereo = {2, 2, {{kFrontLeft, -90}, {kFrontRight, 90}}, {kFrontLeft, kFrontRight}};
const Layout kQuad = {4,
                      4,
                      {{kBackLeft, -135}, {kFrontLeft, -45}, {kFrontRight, 45}, {kBackRight, 135}},
                      {kFrontLeft, kFrontRight, kBackLeft, kBackRight}};
const Layout k51 = {
    6,
    5,
    {{kBackLeft, -110}, {kFrontLeft, -30}, {kFrontCentre, 0}, {kFrontRight, 30}, {kBackRight, 110}},
    {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight}};
const Layout k61 = {
    7,
    6,
    {{kSideLeft, -90},
     {kFrontLeft, -30},
     {kFrontCentre, 0},
     {kFrontRight, 30},
     {kSideRight, 90},
     {kBackCentre, 180}},
    {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kSideLeft, kSideRight, kBackCentre}};
const Layout k71 = {8,
                    7,
                    {{kBackLeft, -150},
                     {kSideLeft, -90},
                     {kFrontLeft, -30},
                     {kFrontCentre, 0},
                     {kFrontRight, 30},
                     {kSideRight, 90},
                     {kBackRight, 150}},
                    {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kSideLeft, kSideRight,
                     kBackLeft, kBackRight}};

const Layout& LayoutFor(int format) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32:
      return kMono;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
      return kQuad;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32:
      return k51;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32:
      return k61;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32:
      return k71;
    // Stereo formats land here, together with every format not listed above.
    default:
      return kStereo;
  }
}

// The configuration the layout could be overridden from; this runner has none, so every
// look-up answers its default.
const char* GetConfigValue(const char* /*block*/, const char* /*key*/, const char* def) {
  return def;
}
bool GetConfigValueBool(const char* /*block*/, const char* /*key*/, bool def) {
  return def;
}

// Fills both arrays in ascending order of angle, in radians. aluInitPanning depends on that order:
// it searches neighbouring pairs and takes the first and last entries as the two sides of the gap
// behind.
int SetSpeakerArrangement(const Layout& layout, int* channels, float* angles) {
  int n = layout.speakerCount;
  for (int i = 0; i < n; ++i) {
    channels[i] = layout.speakers[i].channel;
    angles[i] = layout.speakers[i].degrees * kPi / 180.0f;
  }
  (void)GetConfigValue(nullptr, "layout", "");
  // Selection sort by angle; among equal angles the earlier speaker stays first.
  for (int i = 0; i < n - 1; ++i) {
    int min = i;
    for (int j = i + 1; j < n; ++j)
      if (angles[j] < angles[min]) min = j;
    if (min != i) {
      std::swap(angles[i], angles[min]);
      std::swap(channels[i], channels[min]);
    }
  }
  return n;
}

}  // namespace

// Within each quarter of 128 positions tan(angle) = k / (128 - k), the inverse of the index
// CalcSourceParams computes. Results run from -pi to just under pi: 64 gives atan(64 / 64) = 45
// degrees, 320 gives 45 - 180 = -135.
float aluLUTpos2Angle(int p) {
  if (p < 128) return std::atan((float)p / (float)(128 - p));
  if (p < 256) return std::atan((float)(p - 128) / (float)(256 - p)) + kPi / 2.0f;
  if (p < 384) return std::atan((float)(p - 256) / (float)(384 - p)) - kPi;
  return std::atan((float)(p - 384) / (float)(512 - p)) - kPi / 2.0f;
}

void aluInitPanning(ALCdevice_struct* device) {
  const Layout& layout = LayoutFor(device->format);
  int channels[8];
  float angles[8];
  const int n = SetSpeakerArrangement(layout, channels, angles);
  (void)GetConfigValueBool(nullptr, "stereodup", false);
  (void)GetConfigValueBool(nullptr, "scalemix", false);
  for (int p = 0; p < 512; ++p) {
    float* row = device->panning[p];
    for (int i = 0; i < kMaxOutputs; ++i) row[i] = 0.0f;
    // A lone speaker has no neighbour to fade to; the wrap below would write its cosine and then
    // its sine into the same column.
    if (n == 1) {
      row[channels[0]] = 1.0f;
      continue;
    }
    float theta = aluLUTpos2Angle(p);
    bool done = false;
    for (int i = 0; i + 1 < n; ++i) {
      if (angles[i] <= theta && theta < angles[i + 1]) {
        // s runs from 0 at one speaker to pi/2 at the next, so the squared weights add up to 1. In
        // 5.1, position 64 (45 degrees) lies between 30 and 110: s = 15 * 90 / 80 = 16.9 degrees,
        // weights about 0.96 and 0.29.
        float s = (theta - angles[i]) * (kPi / 2.0f) / (angles[i + 1] - angles[i]);
        row[channels[i]] = std::cos(s);
        row[channels[i + 1]] = std::sin(s);
        done = true;
        break;
      }
    }
    if (!done) {
      // The gap from the last speaker round to the first. In stereo, position 256 turns from -180
      // into 180 degrees, s = 90 * 90 / 180 = 45, and both sides get 0.71.
      if (theta < angles[0]) theta += 2.0f * kPi;
      float s = (theta - angles[n - 1]) * (kPi / 2.0f) / (angles[0] + 2.0f * kPi - angles[n - 1]);
      row[channels[n - 1]] = std::cos(s);
      row[channels[0]] = std::sin(s);
    }
  }
  device->outputCount = layout.count;
  // Links output slots to the table's channel columns; slots past count map to themselves.
  for (int i = 0; i < kMaxOutputs; ++i)
    device->speakerOrder[i] = i < layout.count ? layout.order[i] : i;
}

}  // namespace kval

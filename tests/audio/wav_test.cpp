// WAV images from Python's wave module and sox, and variants with their chunks moved:
// which load, with what format, and which are refused without leaving a buffer behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "audio/al_fixture.h"
#include "audio/sound_hardware.h"
#include "support/test_support.h"

using namespace kval;

namespace {

// Feeds WAV images to the loader and checks both what it accepts and what a refusal leaves behind.
// A Python script writes the images once into a folder shared by the suite and prints format tags,
// which confirm that the images are of the intended kinds. Accepted images become buffers that
// point into the caller's memory, so an image has to outlive its buffer.
class WavTest : public kvaudiotest::ALContextTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir();
    // Starts at -1 so that a command that never set the code cannot pass for a success.
    int code = -1;
    tags_ = kvtest::RunCommand(
        {KV_TEST_PYTHON, std::string(KV_SOURCE_DIR) + "/tests/audio/wav_fixtures.py", dir_->path()},
        &code);
    ASSERT_EQ(code, 0) << tags_;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static kvtest::TempDir* dir_;
  static std::string tags_;
};

kvtest::TempDir* WavTest::dir_ = nullptr;
std::string WavTest::tags_;

TEST_F(WavTest, ImagesLoadOrAreRefused) {
  EXPECT_EQ(tags_, "3 1 1\n")
      << "sox writes float as tag 3; wave writes 24-bit and 3 channels as PCM";
  struct Case {
    const char* file;
    bool loads;
    int channels, bits, frequency, size;
  };
  // Sizes are in bytes of sample data: 1103 frames of two 8-bit channels give 2206. Refused images
  // have zeros, which are never compared.
  const Case cases[] = {
      {"pcm16.wav", true, 1, 16, 22050, 2000},    {"sox8.wav", true, 2, 8, 11025, 2 * 1103},
      {"list_odd.wav", true, 1, 16, 22050, 2000}, {"fmt18.wav", true, 1, 16, 22050, 2000},
      {"data_first.wav", false, 0, 0, 0, 0},      {"float.wav", false, 0, 0, 0, 0},
      {"pcm24.wav", false, 0, 0, 0, 0},           {"three.wav", false, 0, 0, 0, 0},
      {"fmt14.wav", false, 0, 0, 0, 0},           {"short_data.wav", false, 0, 0, 0, 0},
      {"no_data.wav", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string image = kvtest::ReadFile(dir_->File(c.file));
    ASSERT_FALSE(image.empty());
    // Buffer names are handed out in sequence, so a buffer left by a refused load would have the
    // name probe + 1.
    ALuint probe = NewBuffer();
    ALuint buffer = alutCreateBufferFromFileImage(image.data(), (ALsizei)image.size());
    // Holds for refused images too: the loader must not leave an AL error for the next caller to
    // find.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    if (!c.loads) {
      EXPECT_EQ(buffer, 0u);
      EXPECT_FALSE(alIsBuffer(probe + 1)) << "no buffer is left behind";
      continue;
    }
    ASSERT_NE(buffer, 0u);
    ALint v = 0;
    alGetBufferi(buffer, AL_CHANNELS, &v);
    EXPECT_EQ(v, c.channels);
    alGetBufferi(buffer, AL_BITS, &v);
    EXPECT_EQ(v, c.bits);
    alGetBufferi(buffer, AL_FREQUENCY, &v);
    EXPECT_EQ(v, c.frequency);
    alGetBufferi(buffer, AL_SIZE, &v);
    EXPECT_EQ(v, c.size);
    // The buffer points into the image: the samples are not copied.
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(image.data());
    const ALbuffer* record = Buffer(buffer);
    EXPECT_GE(record->data, begin);
    EXPECT_LE(record->data + record->size, begin + image.size());
    EXPECT_EQ(record->flags & ALbuffer::kOwnsData, 0u);
    // Deleted before the image goes out of scope at the end of this round, since the buffer still
    // points into it.
    alDeleteBuffers(1, &buffer);
  }
}

TEST_F(WavTest, EveryPrefixOfAValidImageIsRefusedWithoutReadingPastIt) {
  std::string image = kvtest::ReadFile(dir_->File("list_odd.wav"));
  // Stops one byte short of the full image, the one length that would load.
  for (size_t n = 0; n < image.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the end is caught by ASan.
    std::string prefix = image.substr(0, n);
    // Zero bytes still get a one-byte block, so the loader receives a real pointer with length 0.
    std::unique_ptr<char[]> exact(new char[n ? n : 1]);
    memcpy(exact.get(), prefix.data(), n);
    ASSERT_EQ(alutCreateBufferFromFileImage(exact.get(), (ALsizei)n), 0u) << n;
  }
  // Four bytes are needed and three are there, so the read fails and must leave the output
  // untouched.
  WavCursor cursor{reinterpret_cast<const uint8_t*>("\x01\x02\x03"), 3, 0};
  uint32_t value = 7;
  EXPECT_FALSE(Wav_ReadU32(&cursor, &value));
  EXPECT_EQ(value, 7u);
}

TEST_F(WavTest, PcmBuffersOfEachAcceptedFormat) {
  static const uint8_t samples[8] = {};
  struct Row {
    int channels, bits;
    ALenum format;
  };
  // The 8 bytes are whole frames in each row, even for two 32-bit channels, where they make
  // exactly one. The last row is therefore refused for its bit depth, not its size; format 0 marks
  // it.
  const Row rows[] = {{1, 8, AL_FORMAT_MONO8},
                      {1, 16, AL_FORMAT_MONO16},
                      {2, 8, AL_FORMAT_STEREO8},
                      {2, 16, AL_FORMAT_STEREO16},
                      {2, 32, 0}};
  for (const Row& r : rows) {
    ALuint b = alutCreateBufferFromPCM(samples, 8, r.channels, r.bits, 44100.9f);
    if (r.format == 0) {
      EXPECT_EQ(b, 0u);
      continue;
    }
    ASSERT_NE(b, 0u);
    EXPECT_EQ(Buffer(b)->format, r.format);
    EXPECT_EQ(Buffer(b)->frequency, 44100) << "the rate is truncated";
  }
  // A stereo 16-bit frame takes 4 bytes, so 3 bytes cannot hold one.
  EXPECT_EQ(alutCreateBufferFromPCM(samples, 3, 2, 16, 44100.0f), 0u) << "not whole frames";
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the failure's error was read by the loader";
}

}  // namespace

// Decoding at load and the in-memory callbacks, against sox's and ogginfo's reading of
// files oggenc made.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "audio/al/al_types.h"
#include "audio/al_fixture.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_fixture.h"
#include "audio/ogg_log.h"
#include "core/memory_manager.h"
#include "data/save_area.h"

using namespace kval;
using namespace kvoggtest;

namespace {

// Checks decoding from both ends: whole files through DecompressOgg and GetSoundInfo, and the
// memory callbacks and file opener one call at a time. The suite makes one mono and one stereo
// file for its tests to share, and each expected value comes from the tools' account of those
// files. SetUp clears the save area's root hooks and TearDown puts them back, so look-ups go
// through the folders a test sets. The callback tests need no sound context and so run outside the
// fixture.
class OggDecodeTest : public kvaudiotest::ALContextTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir();
    mono_ = new OggFile(MakeOgg(*dir_, "mono", 22050, 1, 1.3, "440"));
    stereo_ = new OggFile(MakeOgg(*dir_, "stereo", 44100, 2, 2.0, "330"));
  }
  static void TearDownTestSuite() {
    delete mono_;
    delete stereo_;
    delete dir_;
  }
  // A runner started by an earlier test in this process leaves its game and save folders
  // as the roots, which would hide the bundle folder these tests set.
  void SetUp() override {
    ALContextTest::SetUp();
    savedRoots_ = SaveArea_RootHooks;
    // The old hooks are saved above first, since TearDown has nothing else to restore them from.
    SaveArea_RootHooks = {nullptr, nullptr, nullptr};
  }
  void TearDown() override {
    SaveArea_RootHooks = savedRoots_;
    ALContextTest::TearDown();
  }
  SaveAreaRootHooks savedRoots_ = {nullptr, nullptr, nullptr};
  static kvtest::TempDir* dir_;
  static OggFile* mono_;
  static OggFile* stereo_;
};

kvtest::TempDir* OggDecodeTest::dir_ = nullptr;
OggFile* OggDecodeTest::mono_ = nullptr;
OggFile* OggDecodeTest::stereo_ = nullptr;

TEST_F(OggDecodeTest, DecodesWholeFilesAsTheirPeersReadThem) {
  for (const OggFile* f : {mono_, stereo_}) {
    SCOPED_TRACE(f->path);
    ASSERT_GT(f->frames, 0);
    AudioSound sound;
    UseBytes(&sound, f->bytes, "tone");
    ConsoleCapture console;
    const ALuint name = g_OggAudio.DecompressOgg(&sound);
    ASSERT_NE(name, 0u) << console.text;
    EXPECT_TRUE(console.Has("Decoding ogg tone ...\n"));
    EXPECT_FALSE(console.Has("unexpected")) << console.text;
    const ALbuffer* b = Buffer(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->format, f->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    EXPECT_EQ(b->frequency, f->rate);
    // Two bytes a sample: 1.3 s of mono at 22050 is 28665 frames and 57330 bytes, and 2 s of
    // stereo at 44100 is 88200 frames and 352800 bytes.
    EXPECT_EQ(b->size, (int32_t)(f->frames * f->channels * 2));
    ASSERT_EQ(f->samples.size(), (size_t)(f->frames * f->channels));
    const auto* pcm = reinterpret_cast<const int16_t*>(b->data);
    int worst = 0;
    for (size_t i = 0; i < f->samples.size(); ++i)
      worst = std::max(worst, std::abs((int)pcm[i] - (int)f->samples[i]));
    // Two decoders may round the same sample differently, so a difference of up to 2 steps out of
    // 32768 passes.
    EXPECT_LE(worst, 2);
    alBufferOwnsData(name);
    alDeleteBuffers(1, &name);
  }
}

TEST_F(OggDecodeTest, RefusesDataThatIsNoWholeStream) {
  std::string noise(6000, '\0');
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : noise) c = (char)(random() & 0xFF);
  // Cut inside the set-up headers: the stream cannot be opened at all.
  const std::string half = stereo_->bytes.substr(0, 3000);
  // The cast gives both list items one type. Without it a plain pointer and a const pointer would
  // stop the list's type from being deduced.
  for (const std::string* bytes : {(const std::string*)&noise, &half}) {
    AudioSound sound;
    UseBytes(&sound, *bytes, "broken");
    ConsoleCapture console;
    EXPECT_EQ(g_OggAudio.DecompressOgg(&sound), 0u);
    EXPECT_TRUE(console.Has("Decoding ogg broken ...\n"));
    EXPECT_TRUE(console.Has(" opening ogg stream for broken\n")) << console.text;
  }
  // A sound with no data at all gives buffer name 0, like the broken ones.
  AudioSound empty;
  EXPECT_EQ(g_OggAudio.DecompressOgg(&empty), 0u);
}

TEST_F(OggDecodeTest, StreamInfoOfMemoryAndBundleSounds) {
  AudioSound memory;
  UseBytes(&memory, mono_->bytes, "tone");
  g_OggAudio.GetSoundInfo(&memory);
  EXPECT_EQ(memory.sampleRate, 22050);
  EXPECT_EQ(memory.channels, 1);
  EXPECT_EQ(memory.totalFrames, mono_->frames);
  // 28665 frames at 22050 a second make 1.3 s.
  EXPECT_NEAR(memory.length, (double)mono_->frames / 22050.0, 1e-4);

  // A streamed sound named by an absolute path in a place the bundle cannot reach is not
  // found, and says so.
  AudioSound streamed;
  streamed.streamed = 1;
  streamed.fileName = const_cast<char*>("no_such_file_anywhere.ogg");
  ConsoleCapture console;
  g_OggAudio.GetSoundInfo(&streamed);
  EXPECT_EQ(streamed.resolvedPath, nullptr);
  EXPECT_TRUE(console.Has("can't find file for no_such_file_anywhere.ogg at ")) << console.text;
}

TEST(OggMemSeekTest, SeeksInsideTheDataOnly) {
  static const uint8_t data[100] = {};
  AudioSound sound;
  sound.compressedData = const_cast<uint8_t*>(data);
  sound.compressedSize = 100;
  SOggChannel ch;
  ch.sound = &sound;
  // Each row starts at from and must end at position. In a refused seek the two are equal, as a
  // failure may not move the reader.
  struct Case {
    uint32_t from;
    int64_t offset;
    int whence;
    int result;
    uint32_t position;
  };
  // The size is 100 and the end itself is a legal place: from 40, an offset of 60 would just fit
  // but 61 gives 101 and is refused, as is -101 from the end. Whence 7 is none of the three known
  // kinds. The low 32 bits of 1 << 40 are zero, so a target cut to 32 bits before the range check
  // would pass as a seek to the start.
  const Case cases[] = {
      {40, 0, SEEK_SET, 0, 0},     {40, -10, SEEK_SET, -1, 40},
      {40, 150, SEEK_SET, -1, 40}, {40, 0, SEEK_CUR, 0, 40},
      {40, -10, SEEK_CUR, 0, 30},  {40, 61, SEEK_CUR, -1, 40},
      {40, 0, SEEK_END, 0, 100},   {40, -10, SEEK_END, 0, 90},
      {40, 1, SEEK_END, -1, 40},   {40, -101, SEEK_END, -1, 40},
      {40, 0, 7, -1, 40},          {40, (int64_t)1 << 40, SEEK_SET, -1, 40},
  };
  for (const Case& c : cases) {
    ch.readPosition = c.from;
    EXPECT_EQ(OggMem_Seek(&ch, c.offset, c.whence), c.result)
        << "offset " << c.offset << " whence " << c.whence;
    EXPECT_EQ(ch.readPosition, c.position) << "offset " << c.offset << " whence " << c.whence;
    EXPECT_EQ(OggMem_Tell(&ch), (long)ch.readPosition);
  }
  ch.sound = nullptr;  // nothing for the destructor to close
}

TEST(OggMemReadTest, CopiesWhatIsLeftAndNoMore) {
  uint8_t data[10];
  for (int i = 0; i < 10; ++i) data[i] = (uint8_t)i;
  AudioSound sound;
  sound.compressedData = data;
  sound.compressedSize = 10;
  SOggChannel ch;
  ch.sound = &sound;
  uint8_t out[16] = {};
  // The result counts bytes, not items as fread does: 3 items of 2 give 6.
  EXPECT_EQ(OggMem_Read(out, 2, 3, &ch), 6u);
  EXPECT_EQ(out[5], 5);
  // 16 are asked for but only bytes 6 to 9 are left, so 4 come back and the first of them is 6.
  EXPECT_EQ(OggMem_Read(out, 1, 16, &ch), 4u);
  EXPECT_EQ(out[0], 6);
  // At the end a read gives 0, which vorbisfile takes as the end of the file.
  EXPECT_EQ(OggMem_Read(out, 1, 16, &ch), 0u);
  ch.readPosition = 0;
  // The count must still be held to the 10 bytes left, which fit in the 16 of out.
  EXPECT_EQ(OggMem_Read(out, SIZE_MAX / 2, 4, &ch), 10u);  // a product that overflows
}

}  // namespace

namespace {

TEST_F(OggDecodeTest, OpensFilesAndSaysWhyOneDoesNotOpen) {
  const std::string garbage = dir_->File("garbage.ogg");
  kvtest::WriteFile(garbage, std::string(5000, 'g'));
  struct Case {
    std::string path;
    int result;
    std::string line;
  };
  // A file that is absent and one that is no Ogg stream fail with different codes and different
  // lines, while a good open leaves the log empty. OV_ENOTVORBIS is the -132 in the last line.
  const Case cases[] = {
      {mono_->path, 0, ""},
      {dir_->File("absent.ogg"), OV_EREAD,
       "Could not open Ogg file " + dir_->File("absent.ogg") + "\n"},
      {garbage, OV_ENOTVORBIS, "ov_open error -132\n"},
  };
  for (const Case& c : cases) {
    // A new log for each case keeps one case's line out of the next.
    OggLog log;
    OggVorbis_File file;
    EXPECT_EQ(Ogg_OpenFile(&file, c.path.c_str(), &log), c.result) << c.path;
    EXPECT_EQ(std::string(log.text), c.line);
    if (c.result == 0) {
      EXPECT_EQ(ov_pcm_total(&file, -1), mono_->frames);
      ov_clear(&file);  // closes the file the stream owns
    }
  }
}

}  // namespace

namespace {

TEST_F(OggDecodeTest, AStreamedSoundIsFoundInTheBundleOnce) {
  // Both folders are the same one here, so the test doesn't tell which of them the sound was found
  // through.
  SaveArea_SetBundleDirectory(dir_->path().c_str());
  SaveArea_SetSaveDirectory(dir_->path().c_str());
  AudioSound sound;
  sound.streamed = 1;
  sound.fileName = const_cast<char*>("stereo.ogg");
  g_OggAudio.GetSoundInfo(&sound);
  ASSERT_NE(sound.resolvedPath, nullptr);
  EXPECT_EQ(std::string(sound.resolvedPath), stereo_->path);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sampleRate, 44100);
  EXPECT_EQ(sound.totalFrames, stereo_->frames);
  // The pointer is kept, not the text, because a second look-up would give an equal path in a new
  // block.
  char* kept = sound.resolvedPath;
  g_OggAudio.GetSoundInfo(&sound);
  EXPECT_EQ(sound.resolvedPath, kept);  // worked out once
  MemoryManager_Free(sound.resolvedPath);
  // TearDown restores only the root hooks, so the folders set above must be cleared here.
  SaveArea_Reset();
}

}  // namespace

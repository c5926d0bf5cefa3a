// Loading sounds: the kind table, the chunk fields the reader keeps and ignores, names,
// the id bands of the look-ups, and entries that lie outside the file.
#include "audio/audio_manager_fixture.h"

using namespace kvaudiotest;

namespace {

using gamedata::SoundSpec;

TEST_F(AudioManagerTest, KindsSetTheStreamedCompressedAndDecodedFlags) {
  struct Case {
    int32_t kind;
    uint8_t streamed, compressed, decoded;
  };
  const Case cases[] = {{100, 1, 1, 0}, {57, 1, 1, 0},  {1, 1, 1, 0}, {101, 0, 0, 0},
                        {102, 0, 1, 0}, {103, 0, 0, 1}, {0, 0, 0, 0}, {-3, 0, 0, 0},
                        {104, 0, 0, 0}, {999, 0, 0, 0}};
  std::vector<SoundSpec> sounds;
  for (const Case& c : cases)
    sounds.push_back({.name = "k" + std::to_string(c.kind), .kind = c.kind});
  Load(sounds, {});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const AudioSound* s = Audio_GetSound(int32_t(i));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->streamed, cases[i].streamed);
    EXPECT_EQ(s->compressed, cases[i].compressed);
    EXPECT_EQ(s->decodedAtLoad, cases[i].decoded);
    EXPECT_EQ(Audio_GetType(int32_t(i)), cases[i].streamed ? 1 : 0);
  }
}

TEST_F(AudioManagerTest, TheEntryKeepsVolumeGroupAndFileButNotPitch) {
  Load({{.name = "snd_a",
         .fileName = "a.wav",
         .volume = 0.25f,
         .pitch = 3.5f,
         .group = 4,
         .audioIndex = 7}},
       {}, nullptr, false);
  const AudioSound* s = Audio_GetSound(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->gain, 0.25f);
  EXPECT_EQ(s->pitch, 1.0f) << "the pitch word is not read";
  EXPECT_STREQ(s->fileName, "a.wav");
  EXPECT_EQ(s->audioIndex, 7);
  EXPECT_EQ(s->length, -1.0f);
  EXPECT_EQ(s->audioGroup, 0) << "without an AGRP chunk every sound is in group 0";
  EXPECT_STREQ(Audio_GetSoundName(0), "snd_a");
}

TEST_F(AudioManagerTest, EmptyEntriesAndNamesByIndex) {
  Load({{.name = "snd_x"}, {.present = false}, {.name = "snd_x"}, {.name = "snd_y"}}, {});
  EXPECT_EQ(Audio_GetSoundCount(), 4);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetSoundIndex("snd_x"), 2) << "the later of two equal names";
  EXPECT_EQ(Audio_GetSoundIndex("snd_y"), 3);
  EXPECT_EQ(Audio_GetSoundIndex("snd_z"), -1);
  EXPECT_STREQ(Audio_GetName(3), "snd_y");
  EXPECT_STREQ(Audio_GetName(1), "<undefined>");
  EXPECT_STREQ(Audio_GetName(100000), "<undefined>");
  EXPECT_STREQ(Audio_GetName(400123), "<undefined>") << "no such voice";
}

TEST_F(AudioManagerTest, ExistenceFollowsTheIdBands) {
  Load({{.name = "snd_a"}, {.present = false}}, {});
  const std::pair<int32_t, bool> cases[] = {
      {0, true},      {1, false},      {2, false},
      {-1, false},    {100000, false},  // buffer sound ids never exist
      {200003, true},                   // every play-queue id does, made or not
      {300000, true}, {399999, true},  {400001, false}};
  for (auto [id, exists] : cases) EXPECT_EQ(Audio_SoundExists(id), exists) << id;
}

TEST_F(AudioManagerTest, NoAudioAnswersNeutralValues) {
  Load({{.name = "snd_a", .kind = 100}}, {});
  g_AudioEnabled = false;  // "-noaudio"
  EXPECT_EQ(Audio_GetType(0), -1);
  EXPECT_STREQ(Audio_GetName(0), "<undefined>");
  EXPECT_FALSE(Audio_SoundExists(0));
  EXPECT_FALSE(Audio_SoundExists(200000));
  EXPECT_EQ(Audio_PlaySoundPlain(0, 1, 0), -1);
  EXPECT_EQ(Audio_CreateEmitter(), -1);
  EXPECT_EQ(Audio_GetSoundLength(0), -1.0f);
  EXPECT_EQ(Audio_GetSoundIndex("snd_a"), 0) << "names stay valid for scripts";
}

TEST_F(AudioManagerTest, WavEntriesBecomeBuffersAndRefusedOnesStayWithout) {
  std::vector<uint8_t> wav = SoxWav({"0.1", "sine", "440"});
  std::vector<uint8_t> refused = wav;
  refused[20] = 3;  // format tag 3 (float) is refused
  Load({{.name = "ok", .audioIndex = 0},
        {.name = "bad", .audioIndex = 1},
        {.name = "past", .audioIndex = 5},
        {.name = "none", .audioIndex = 2}},
       {wav, refused, {}});
  EXPECT_NE(Audio_GetSound(0)->alBuffer, 0u);
  EXPECT_NE(Audio_GetSound(1)->audioData, nullptr);
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0u);
  EXPECT_EQ(Audio_GetSound(2)->audioData, nullptr) << "an index beyond the table";
  EXPECT_EQ(Audio_GetSound(3)->audioData, nullptr) << "an entry offset of 0";
}

// Words of the chunks that point outside the file leave the sound empty or without
// data; nothing is read past the image.
TEST_F(AudioManagerTest, OffsetsOutsideTheFileAreRefused) {
  const std::vector<uint8_t> wav = SoxWav({"0.05", "sine", "440"});
  Load({{.name = "a", .audioIndex = 0}, {.name = "b", .audioIndex = 1}}, {wav, wav}, nullptr,
       false);
  // The AUDO entry of sound 1 gets a size word far past the end of the file.
  const uint8_t* entry = Audio_GetSound(1)->audioData;
  ASSERT_NE(entry, nullptr);
  StoreU32(file_.data() + (entry - file_.data()), 0x7FFFFFF0u);
  // The SOND offset of sound 0 points past the end.
  uint32_t pos = 8;
  while (LoadU32(file_.data() + pos) != ChunkTag("SOND"))
    pos += 8 + LoadU32(file_.data() + pos + 4);
  StoreU32(file_.data() + pos + 12, uint32_t(file_.size()) - 8);
  ReadChunks();
  Audio_PrepareSounds();
  EXPECT_EQ(Audio_GetSound(0), nullptr);
  ASSERT_NE(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_GetSound(1)->audioData, nullptr);
  EXPECT_TRUE(console_.Has("lies outside"));
}

TEST_F(AudioManagerTest, ErrorsAreWrittenWithTheirContext) {
  kval::alSetError(context_, kval::AL_INVALID_VALUE);
  EXPECT_EQ(Audio_CheckALError("here"), kval::AL_INVALID_VALUE);
  kval::alSetError(context_, kval::AL_INVALID_NAME);
  Audio_CheckALError(nullptr);
  EXPECT_EQ(Audio_CheckALError("again"), 0);
  EXPECT_EQ(console_.text, "OpenAL error: 40963 (here)\nOpenAL error: 40961\n");
}

}  // namespace

namespace {

// A game file read again in the same process (another game) starts from its own sounds
// and groups: no group of the earlier file survives.
TEST_F(AudioManagerTest, ReadingAFileAgainForgetsTheEarlierGroups) {
  const std::vector<std::string> groups = {"audiogroup_default", "grp_music"};
  Load({{.name = "a", .group = 1}, {.name = "b"}}, {}, &groups);
  EXPECT_EQ(g_AudioGroups.Count(), 2);
  EXPECT_EQ(Audio_GetSound(0)->audioGroup, 1);
  Load({{.name = "c", .group = 1}}, {});
  EXPECT_EQ(g_AudioGroups.Count(), 0);
  EXPECT_EQ(Audio_GetSoundCount(), 1);
  EXPECT_EQ(Audio_GetSound(0)->audioGroup, 0);
  EXPECT_EQ(Audio_GetSoundIndex("a"), -1);
}

}  // namespace

// The decoding threads' streaming, driven cycle by cycle against the mixer rendering
// block by block (no threads, a fake mixer clock): what reaches the mixer is compared
// with the whole-file decode.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/al_fixture.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_fixture.h"
#include "audio/ogg_sync_thread.h"
#include "audio/ogg_thread.h"
#include "core/timing.h"

using namespace kval;
using namespace kvoggtest;

namespace {

// Plays sounds through the streaming engine with no threads: a test gives commands, runs a
// thread's or group's Cycle by hand, then renders frames and compares them with the whole-file
// decode. Commands such as play and seek wait until a Cycle takes them, so the order of calls
// decides what is heard. The mixer clock stands at 0, which makes each run repeat exactly. The
// comparisons are sample for sample, which works because the device has the files' own rate and
// the sources are flat. The later tests do the same for sync groups, where several sounds are
// mixed into one source.
int64_t OggStreamFakeClock() {
  return 0;
}

// A global, because the engine's callback is a plain function that carries no test object. SetUp
// empties it for each test.
std::vector<AudioVoice*> g_finished;
void RecordFinished(AudioVoice* v) {
  g_finished.push_back(v);
}

class OggEngineTest : public kvaudiotest::ALContextTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempDir();
    // The tone sweeps from 300 to 900 Hz, so a block played twice, skipped or out of order doesn't
    // match the reference as it might with a steady tone.
    long_ = new OggFile(MakeOgg(*dir_, "long", 44100, 2, 3.0, "300-900"));
    short_ = new OggFile(MakeOgg(*dir_, "short", 44100, 2, 0.05, "500"));
    other_ = new OggFile(MakeOgg(*dir_, "other", 44100, 2, 1.0, "700"));
  }
  static void TearDownTestSuite() {
    delete long_;
    delete short_;
    delete other_;
    delete dir_;
  }
  void SetUp() override {
    ALContextTest::SetUp();
    // This must come before Init, or the engine would start real threads that race with the cycles
    // run by hand.
    g_OggRunThreads = false;
    g_MixerClock = OggStreamFakeClock;
    aluSetLastMixTime(0);
    g_AudioFrameTime = 0;
    device_.format = AL_FORMAT_STEREO_FLOAT32;
    // The same rate as the test files, so no resampling changes the values.
    device_.frequency = 44100;
    aluInitPanning(&device_);
    context_->device = &device_;
    alGenSources(8, sources_);
    for (ALuint s : sources_) alSourcei(s, AL_FLAT_SOURCE, 1);
    // Four threads share eight channels, two each. Channel 0 belongs to thread 0, the one the
    // channel tests cycle.
    engine_.Init(4, 8, sources_);
    g_finished.clear();
  }
  void TearDown() override {
    // The engine uses the context's sources, so it quits before the base class takes the context
    // down.
    engine_.Quit();
    g_OggRunThreads = true;
    g_MixerClock = Timing_Time;
    ALContextTest::TearDown();
  }
  // The whole decode of a file, as DecompressOgg makes it.
  std::vector<int16_t> Decode(const OggFile& f) {
    AudioSound s;
    UseBytes(&s, f.bytes, "reference");
    ConsoleCapture quiet;
    const ALuint name = engine_.DecompressOgg(&s);
    EXPECT_NE(name, 0u);
    const ALbuffer* b = Buffer(name);
    std::vector<int16_t> out;
    if (b) {
      const auto* p = reinterpret_cast<const int16_t*>(b->data);
      // The samples are copied out because the buffer is deleted below. Size is in bytes, two to a
      // value.
      out.assign(p, p + b->size / 2);
    }
    alBufferOwnsData(name);
    alDeleteBuffers(1, &name);
    return out;
  }
  // Renders frames stereo frames, appended to out as 16-bit values.
  void Mix(int frames, std::vector<int16_t>* out) {
    std::vector<float> block((size_t)frames * 2);
    ALCdevice_Render(&device_, block.data(), frames);
    // With no out the render only moves playback on. Scaling by 32768 brings the floats back to
    // the 16-bit values they came from without loss.
    if (out)
      for (float v : block) out->push_back((int16_t)std::lround(v * 32768.0f));
  }
  // Cycles thread 0 and mixes a block at a time until the channel is done.
  std::vector<int16_t> PlayOut(SOggChannel* ch, int maxBlocks) {
    std::vector<int16_t> out;
    for (int i = 0; i < maxBlocks && ch->IsActive(); ++i) {
      engine_.Thread(0)->Cycle();
      Mix(1024, &out);
    }
    return out;
  }
  // The group number -1 stands for no sync group, here and in PlaySound.
  SOggChannel* Channel0() { return engine_.FindChannel(0, -1); }
  ALint SourceInt(ALenum what, int i = 0) {
    // Stays -1 if the query writes nothing, so a failed call can't pass for a real 0.
    ALint v = -1;
    alGetSourcei(sources_[i], what, &v);
    return v;
  }
  static void Streamed(AudioSound* s, const OggFile& f) {
    s->fileName = const_cast<char*>("music");
    s->streamed = 1;
    // Setting the path here spares the bundle search. It is borrowed from f, which must outlive
    // the sound.
    s->resolvedPath = const_cast<char*>(f.path.c_str());
  }

  static kvtest::TempDir* dir_;
  static OggFile* long_;
  static OggFile* short_;
  static OggFile* other_;
  ALCdevice_struct device_;
  ALuint sources_[8] = {};
  COggAudio engine_;
};

kvtest::TempDir* OggEngineTest::dir_ = nullptr;
OggFile* OggEngineTest::long_ = nullptr;
OggFile* OggEngineTest::short_ = nullptr;
OggFile* OggEngineTest::other_ = nullptr;

// The first n values of got equal want from frame `from` on (stereo).
::testing::AssertionResult SameFrames(const std::vector<int16_t>& got, size_t gotFrom,
                                      const std::vector<int16_t>& want, size_t wantFrom,
                                      size_t frames) {
  for (size_t i = 0; i < frames * 2; ++i) {
    // Running out of either side is a failure, so output that is too short can't pass.
    if (gotFrom * 2 + i >= got.size() || wantFrom * 2 + i >= want.size())
      return ::testing::AssertionFailure() << "ran out at value " << i;
    if (got[gotFrom * 2 + i] != want[wantFrom * 2 + i])
      return ::testing::AssertionFailure()
             << "value " << i << ": " << got[gotFrom * 2 + i] << " != " << want[wantFrom * 2 + i];
  }
  return ::testing::AssertionSuccess();
}

TEST(OggAudioInitTest, ChannelCountIsAWholeNumberOfThreadChannels) {
  COggAudio engine;
  // Channels are dealt out evenly and the rest dropped: 130 / 4 is 32 each, 128 in all, and 6 / 4
  // is 1 each, 4 in all.
  engine.Init(4, 130);
  EXPECT_EQ(engine.ChannelCount(), 128);
  EXPECT_EQ(engine.ThreadCount(), 4);
  engine.Init(4, 6);
  EXPECT_EQ(engine.ChannelCount(), 4);
}

TEST_F(OggEngineTest, StreamsAFileThroughBothHalvesInOrder) {
  const std::vector<int16_t> want = Decode(*long_);
  ASSERT_EQ(want.size(), (size_t)long_->frames * 2);
  AudioSound sound;
  Streamed(&sound, *long_);
  EXPECT_EQ(engine_.PlaySound(0, &sound, false, 0.0f, 1, -1), 0);
  SOggChannel* ch = Channel0();
  ASSERT_NE(ch, nullptr);
  // The command is still pending, as no cycle has run yet.
  EXPECT_EQ(ch->command, kOggPlay);
  // 3 s are 132300 frames, about 130 blocks, so 400 leaves ample room.
  const std::vector<int16_t> got = PlayOut(ch, 400);
  EXPECT_FALSE(ch->IsActive());
  EXPECT_EQ(ch->state, kOggIdle);
  EXPECT_TRUE(SameFrames(got, 0, want, 0, (size_t)long_->frames));
  // The voice of the finished channel is finished by the tick.
  AudioVoice voice;
  // The voice still counts as active though its channel has ended. The tick has to notice this and
  // report it.
  voice.active = 1;
  voice.ogg = 1;
  AudioVoice* voices[1] = {&voice};
  engine_.voiceFinished = RecordFinished;
  engine_.Tick(voices, 1);
  ASSERT_EQ(g_finished.size(), 1u);
  EXPECT_EQ(g_finished[0], &voice);
}

TEST_F(OggEngineTest, APlayWithAStartSeeksBeforeTheFirstFill) {
  const std::vector<int16_t> want = Decode(*long_);
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, true, 2.5f, 1, -1);
  SOggChannel* ch = Channel0();
  EXPECT_EQ(ch->command, kOggPlay | kOggLoop | kOggSeek);
  EXPECT_FLOAT_EQ(ch->pendingSeek, 2.5f);
  // One cycle takes the whole command: it seeks first, then fills, so no frame from the start of
  // the file gets queued.
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(ch->seekMs, 2500);
  std::vector<int16_t> got;
  Mix(4096, &got);
  // 2.5 s at 44100 is frame 110250.
  EXPECT_TRUE(SameFrames(got, 0, want, 110250, 4096));
}

TEST_F(OggEngineTest, AStreamShorterThanAHalf) {
  const std::vector<int16_t> want = Decode(*short_);
  const size_t frames = (size_t)short_->frames;
  // 0.05 s are 2205 frames or 8820 bytes, against 16384 in a half. The end thus comes inside the
  // first fill, the case tested here.
  ASSERT_LT(frames * 4, (size_t)SOggChannel::kHalfBytes);
  AudioSound sound;
  UseBytes(&sound, short_->bytes, "blip");

  // Without loop one buffer is queued and the channel ends after it.
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 1);
  std::vector<int16_t> got = PlayOut(Channel0(), 20);
  EXPECT_FALSE(Channel0()->IsActive());
  EXPECT_TRUE(SameFrames(got, 0, want, 0, frames));

  // With loop the rewinds fill both halves with the sound again and again.
  engine_.PlaySound(0, &sound, true, 0.0f, 1, -1);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 2);
  got.clear();
  Mix(8192, &got);
  // The repeats start at frames 0, 2205, 4410 and 6615, and the last is cut to 1577 frames by the
  // end of the render. The border between the halves at 4096 falls inside the second repeat, so
  // the sound must also carry on across it.
  for (size_t f = 0; f < 8192; f += frames)
    EXPECT_TRUE(SameFrames(got, f, want, 0, std::min(frames, 8192 - f))) << "frame " << f;
  EXPECT_TRUE(Channel0()->IsActive());
}

TEST_F(OggEngineTest, AStopReplacingAPendingPlayStartsNothing) {
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Stop(0);
  // The stop takes the place of the pending play rather than being added to it, so the cycle finds
  // nothing to start.
  EXPECT_EQ(Channel0()->command, kOggStop);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(Channel0()->state, kOggIdle);
  EXPECT_FALSE(Channel0()->IsActive());
  // A source that had been started and stopped would read AL_STOPPED.
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 0);
}

TEST_F(OggEngineTest, APauseRightAfterPlayKeepsItSilentUntilResumed) {
  const std::vector<int16_t> want = Decode(*long_);
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Pause(0);
  // A pause, unlike a stop, is added to the pending play.
  EXPECT_EQ(Channel0()->command, kOggPlay | kOggPaused);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PAUSED);
  // Both halves are filled even while paused, so a resume has data at once.
  EXPECT_EQ(SourceInt(AL_BUFFERS_QUEUED), 2);
  std::vector<int16_t> got;
  Mix(2048, &got);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t v) { return v == 0; }));
  engine_.Resume(0);
  // No cycle is needed between the resume and this check: it acts on the source directly.
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);
  got.clear();
  Mix(2048, &got);
  // The silent 2048 frames used up nothing, as the sound begins at its frame 0.
  EXPECT_TRUE(SameFrames(got, 0, want, 0, 2048));

  // A resume before the thread took the play lets it start playing.
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Thread(0)->Cycle();
  // The sound is playing by now, so it is stopped and the stop taken by a cycle, to give the next
  // play an idle channel.
  engine_.Stop(0);
  engine_.Thread(0)->Cycle();
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Pause(0);
  engine_.Resume(0);
  // The resume takes the paused flag off again and leaves the play pending.
  EXPECT_EQ(Channel0()->command, kOggPlay);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggEngineTest, AnUnderrunRecoversAndGoesOnWithTheNextBlock) {
  const std::vector<int16_t> want = Decode(*long_);
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Thread(0)->Cycle();
  std::vector<int16_t> got;
  Mix(8192 + 1000, &got);  // both halves and more: the source runs dry
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_STOPPED);
  engine_.Thread(0)->Cycle();
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);
  // Both halves were played to the end before the source stopped, and both are counted, which
  // keeps the track position right.
  EXPECT_EQ(Channel0()->buffersPlayed.load(), 2);
  got.clear();
  Mix(4096, &got);
  // The sound goes on at frame 8192. The 1000 frames of silence delay it but skip none of it.
  EXPECT_TRUE(SameFrames(got, 0, want, 8192, 4096));
}

TEST_F(OggEngineTest, ASeekWhilePlayingRestartsFromThereAndKeepsAPause) {
  const std::vector<int16_t> want = Decode(*long_);
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  engine_.Thread(0)->Cycle();
  // Stops inside the first half, so the seek has to drop queued data that is partly played.
  Mix(3000, nullptr);
  engine_.Seek(0, 1.0f);
  EXPECT_EQ(Channel0()->command, kOggSeek);
  engine_.Thread(0)->Cycle();
  // The count starts again because it is measured from the place sought, not from the start of the
  // file.
  EXPECT_EQ(Channel0()->buffersPlayed.load(), 0);
  std::vector<int16_t> got;
  Mix(4096, &got);
  EXPECT_TRUE(SameFrames(got, 0, want, 44100, 4096));

  engine_.Pause(0);
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PAUSED);
  engine_.Seek(0, 2.0f);
  engine_.Thread(0)->Cycle();
  // The seek rebuilds the queue, yet the source must not start by itself.
  EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PAUSED);
  engine_.Resume(0);
  got.clear();
  Mix(4096, &got);
  // 2 s at 44100 is frame 88200.
  EXPECT_TRUE(SameFrames(got, 0, want, 88200, 4096));
}

TEST_F(OggEngineTest, TrackPositionAccountsForTheMixedTime) {
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  engine_.PlaySound(0, &sound, false, 0.0f, 1, -1);
  const int block = 1024;
  // Whole blocks only: 65 of them make 66560 frames, 410 past the 1.5 s mark and so within the one
  // block allowed below.
  for (int mixed = 0; mixed < 66150; mixed += block) {
    engine_.Thread(0)->Cycle();
    Mix(block, nullptr);
  }
  const int framesPerHalf = SOggChannel::kHalfBytes / 4;
  // Halves played and taken back, plus those played but still queued, plus the place in the
  // current one. For 66560 frames that is 16 halves of 4096 and 1024 more.
  const int64_t frames =
      (int64_t)(Channel0()->buffersPlayed + SourceInt(AL_BUFFERS_PROCESSED)) * framesPerHalf +
      SourceInt(AL_SAMPLE_OFFSET);
  EXPECT_NEAR((double)frames, 66150.0, block);
}

TEST_F(OggEngineTest, ChannelsOutsideTheEngineAndMissingFilesPlayNothing) {
  COggAudio small;
  // Six channels over four threads come down to four, so 3 is the last valid channel and 4 and 5
  // are refused although six were asked for.
  small.Init(4, 6, sources_);
  AudioSound sound;
  UseBytes(&sound, long_->bytes, "music");
  EXPECT_EQ(small.PlaySound(4, &sound, false, 0.0f, 1, -1), -1);
  EXPECT_EQ(small.PlaySound(5, &sound, false, 0.0f, 1, -1), -1);
  EXPECT_EQ(small.PlaySound(-1, &sound, false, 0.0f, 1, -1), -1);
  EXPECT_EQ(small.PlaySound(3, &sound, false, 0.0f, 1, -1), 0);
  small.Quit();

  AudioSound missing;
  missing.streamed = 1;
  missing.fileName = const_cast<char*>("gone");
  ConsoleCapture console;
  EXPECT_EQ(engine_.PlaySound(1, &missing, false, 0.0f, 1, -1), -1);
  EXPECT_TRUE(console.Has("COggAudio::PlaySound- could not find audio file for sound gone\n"));

  // A thread whose channels would reach past the sources is not started.
  COggThread thread;
  // A thread's channels lie one thread count apart: thread 1 of 4 would need sources 1 and 5, but
  // 5 sources end at index 4. Thread 0 needs 0 and 4, which just fit.
  EXPECT_FALSE(thread.Start(1, 4, 2, sources_, 5));
  EXPECT_TRUE(thread.Start(0, 4, 2, sources_, 5));
}

// ---- Sync groups ---------------------------------------------------------------------

// The group mix of the two decodes over values [from, from + n): each slot's gain ramps
// from its previous gain across the block.
void GroupBlock(const std::vector<int16_t>& a, float ga0, float ga1, const std::vector<int16_t>& b,
                float gb0, float gb1, size_t from, size_t n, std::vector<int16_t>* out) {
  for (size_t i = 0; i < n; ++i) {
    auto mix = [&](const std::vector<int16_t>& s, float g0, float g1, float acc) {
      // Past its end a sound counts as silence, so a shorter one doesn't cut the group off.
      const float sample = from + i < s.size() ? (float)s[from + i] : 0.0f;
      // The gain moves with each value, left and right alike, and ends just short of g1. From 0.5
      // to 0.25 it is 0.375 halfway through.
      const float g = ((float)i / (float)n) * (g1 - g0) + g0;
      // Each slot's sum is cut to a whole number and limited before the next is added, so the
      // order of the slots can change the result.
      return std::clamp(std::trunc(g * sample + acc), -32767.0f, 32767.0f);
    };
    out->push_back((int16_t)mix(b, gb0, gb1, mix(a, ga0, ga1, 0.0f)));
  }
}

TEST_F(OggEngineTest, ASyncGroupKeepsItsSoundsSampleAligned) {
  const std::vector<int16_t> a = Decode(*long_), b = Decode(*other_);
  AudioSound sa, sb;
  UseBytes(&sa, long_->bytes, "a");
  Streamed(&sb, *other_);
  sb.gain = 0.5f;
  const int32_t group = engine_.CreateSyncGroup(false);
  ASSERT_GE(group, 0);
  // In a group a play gives back its channel number, where a play outside one gives 0.
  EXPECT_EQ(engine_.PlaySound(2, &sa, false, 0.0f, 1, group), 2);
  EXPECT_EQ(engine_.PlaySound(3, &sb, false, 0.0f, 1, group), 3);
  // Slots fill in the order of the plays, whatever the channel: channel 3 came second and has slot
  // 1.
  EXPECT_EQ(engine_.FindChannel(3, group), &engine_.Group(group)->channels[1]);
  engine_.PlaySyncGroup(group);
  EXPECT_TRUE(engine_.IsSyncGroupPlaying(group));
  COggSyncThread* g = engine_.Group(group);
  bool sleep = true;
  // The first cycle mixes blocks 0 and 1, both at the gains of this moment.
  g->Cycle(&sleep);
  ALint queued = 0;
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 2);

  const size_t half = SOggChannel::kHalfBytes / 2;  // values per block
  std::vector<int16_t> got, want;
  Mix(4096, &got);  // block 0 played
  sb.gain = 0.25f;  // block 2 ramps down to it
  // Each pass refills the one block the last render freed. The gain set above can therefore first
  // show in block 2, as block 1 was already queued.
  for (int i = 0; i < 3; ++i) {
    g->Cycle(&sleep);
    Mix(4096, &got);
  }
  GroupBlock(a, 1, 1, b, 0.5f, 0.5f, 0, half, &want);
  GroupBlock(a, 1, 1, b, 0.5f, 0.5f, half, half, &want);
  GroupBlock(a, 1, 1, b, 0.5f, 0.25f, 2 * half, half, &want);
  // The ramp ended with block 2, so this block holds 0.25 throughout.
  GroupBlock(a, 1, 1, b, 0.25f, 0.25f, 3 * half, half, &want);
  EXPECT_TRUE(SameFrames(got, 0, want, 0, 4 * 4096));
  EXPECT_NEAR(engine_.GetSyncGroupTrackPosition(group), 4.0 * 4096 / 44100, 1e-3);

  // A play while playing changes nothing and says so through the tick.
  engine_.PlaySyncGroup(group);
  g->Cycle(&sleep);
  EXPECT_FALSE(sleep);
  ConsoleCapture console;
  // The cycle only logs its message and the tick prints it, which is why the capture may start
  // after the cycle.
  engine_.Tick(nullptr, 0);
  EXPECT_TRUE(console.Has("(0): OggSyncThread already playing, ignoring new play request\n"))
      << console.text;
  engine_.StopSyncGroup(group);
  EXPECT_FALSE(engine_.IsSyncGroupPlaying(group));
  // The group stops counting as playing at once, but its queue is emptied by the next cycle.
  g->Cycle(&sleep);
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 0);
  engine_.DestroySyncGroup(group);
  EXPECT_EQ(engine_.Group(group), nullptr);
}

TEST_F(OggEngineTest, AGroupRecoversFromAnUnderrunInStepAndPauses) {
  const std::vector<int16_t> a = Decode(*long_);
  AudioSound sa;
  UseBytes(&sa, long_->bytes, "a");
  const int32_t group = engine_.CreateSyncGroup(true);
  engine_.PlaySound(0, &sa, false, 0.0f, 1, group);
  engine_.PlaySyncGroup(group);
  COggSyncThread* g = engine_.Group(group);
  bool sleep;
  g->Cycle(&sleep);
  Mix(8192 + 500, nullptr);  // both blocks and more: the group's source runs dry
  g->Cycle(&sleep);
  // One restart puts the group back in play, with both used blocks refilled.
  EXPECT_EQ(g->restarts.load(), 1);
  ALint state = 0;
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  std::vector<int16_t> got;
  Mix(4096, &got);
  EXPECT_TRUE(SameFrames(got, 0, a, 8192, 4096));  // the block after the last one played

  engine_.PauseSyncGroup(group);
  // The group's state is read only after a cycle, here and after the resume, since its thread
  // carries out the request.
  g->Cycle(&sleep);
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PAUSED);
  engine_.ResumeSyncGroup(group);
  g->Cycle(&sleep);
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
}

TEST_F(OggEngineTest, AFullGroupTakesNoMoreSounds) {
  AudioSound sound;
  UseBytes(&sound, short_->bytes, "s");
  const int32_t group = engine_.CreateSyncGroup(true);
  // Channel numbers repeat after 8, as a group's slots don't depend on them.
  for (int i = 0; i < COggSyncThread::kSlots; ++i)
    ASSERT_EQ(engine_.PlaySound(i % 8, &sound, false, 0.0f, 1, group), i % 8);
  ConsoleCapture console;
  EXPECT_EQ(engine_.PlaySound(0, &sound, false, 0.0f, 1, group), -1);
  EXPECT_TRUE(console.Has("Too many sounds added to sync group, not adding this one.\n"));
  // The refused sound must not move nextSlot past the end of the slots.
  EXPECT_EQ(engine_.Group(group)->nextSlot, COggSyncThread::kSlots);
}

TEST_F(OggEngineTest, AGroupWhoseFileIsMissingIsDeletedByTheTick) {
  AudioSound sound;
  sound.fileName = const_cast<char*>("lost");
  sound.streamed = 1;
  // With the path already set no search takes place, so the missing file shows only when the cycle
  // opens it.
  sound.resolvedPath = const_cast<char*>("/nonexistent/lost.ogg");
  const int32_t group = engine_.CreateSyncGroup(false);
  engine_.PlaySound(0, &sound, false, 0.0f, 1, group);
  engine_.PlaySyncGroup(group);
  bool sleep;
  engine_.Group(group)->Cycle(&sleep);
  // The cycle only marks the group as failed. It still exists until the tick, which deletes it and
  // prints the log.
  EXPECT_TRUE(engine_.Group(group)->IsFailed());
  ConsoleCapture console;
  engine_.Tick(nullptr, 0);
  EXPECT_EQ(engine_.Group(group), nullptr);
  EXPECT_TRUE(console.Has("Could not open Ogg file /nonexistent/lost.ogg\n")) << console.text;
  EXPECT_TRUE(console.Has("failed to open stream file!"));
  // A group that no longer exists has position -1, which no playing group can have.
  EXPECT_FLOAT_EQ(engine_.GetSyncGroupTrackPosition(group), -1.0f);
}

}  // namespace

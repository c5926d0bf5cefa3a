// Sounds made at run time: buffer sounds over a data buffer's own bytes, play queues and
// their playback events, streams from the save area, and what happens to a playing
// buffer sound when its data buffer moves or shrinks.
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/al/al_lock.h"
#include "audio/audio_buffer_sound.h"
#include "audio/audio_manager_fixture.h"
#include "audio/audio_module.h"
#include "data/buffer.h"
#include "data/buffer_relocation.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "run/async_events.h"
#include "support/builtin_call.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// Exercises sounds made while the program runs: sounds over the bytes of a data buffer, queues of
// such parts, and streams read from files. A test fills a buffer, makes and plays a sound, then
// alternates Mix, which renders output, with Tick, which does the manager's upkeep; finished or
// drained queue parts are read back from the shared AsyncRequestList as a kind and a map. The
// fixture installs two hooks, one telling the audio side that a buffer's block has moved, shrunk
// or gone, the other letting the tick process queues. The buffer's refCount links both sides: a
// buffer sound or queued part holds one reference until it is freed, played, drained or cut off.
struct Event {
  int32_t kind;
  int32_t map;
};

double AudioRuntimeSoundsMapNumber(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  // A missing map or key yields -12345, which cannot be mistaken for a 0 or 1 such as
  // queue_shutdown holds.
  if (!m) return -12345;
  RValue k(key);
  const DsMapElement* e = m->FindNode(&k);
  return e ? kvtest::Num(e->value) : -12345;
}

// The events posted so far, in posting order.
std::vector<Event> PostedEvents() {
  std::vector<Event> out;
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) {
    int32_t map = -1;
    // Entries without a completion are kept with kind -1, so a count of the result covers the
    // whole list. Nothing is removed by reading it.
    const int32_t kind = c->completion ? c->completion(c, c->userData, &map) : -1;
    out.push_back({kind, map});
  }
  return out;
}

// 16-bit mono samples of a sine.
std::vector<int16_t> Sine(int count, double frequency, double amplitude = 0.5) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  // The amplitude must not exceed 1, or the rounded value would leave the 16-bit range.
  for (int i = 0; i < count; ++i)
    s[size_t(i)] =
        int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / 44100)));
  return s;
}

class RuntimeSoundTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    Async_FreeAll();
    // Sounds read the buffer's own bytes, so without this hook a reallocation would leave them
    // pointing at the old block.
    g_BufferRelocationHook = Audio_BufferRelocated;
    g_AudioQueueHooks.ProcessQueueBuffers = Audio_ProcessQueueBuffers;
  }
  void TearDown() override {
    // Audio shuts down while the data buffers and both hooks are still there, because its sounds
    // refer to those bytes. Events are dropped after that, so any posted by the shutdown go too.
    Audio_Shutdown();
    Async_FreeAll();
    Buffer_FreeAll();
    g_BufferRelocationHook = nullptr;
    g_AudioQueueHooks.ProcessQueueBuffers = nullptr;
    AudioManagerTest::TearDown();
  }
  // A buffer of the kind holding the bytes as its used part.
  int32_t BufferOf(const void* bytes, int32_t length, int32_t kind = buffer_fixed) {
    const int32_t index = Buffer_Create(length, kind, 1);
    IBuffer* b = Buffer_Get(index);
    // WriteBlock marks the bytes as used and leaves the cursor at the end. Creating a buffer alone
    // is not enough: one that was never written counts as empty and is refused as a sound.
    EXPECT_EQ(b->WriteBlock(buffer_u8, bytes, length), kBufferOk);
    return index;
  }
  int32_t SamplesBuffer(const std::vector<int16_t>& s, int32_t kind = buffer_fixed) {
    return BufferOf(s.data(), int32_t(s.size() * 2), kind);
  }
  // The left channel of `frames` frames mixed in blocks of 441, ticking between them.
  std::vector<float> MixLeft(int frames) {
    std::vector<float> left;
    // Ticking after each block of 441 frames, a hundredth of a second, lets finished queue parts
    // be handled while the sound goes on.
    while (int(left.size()) < frames) {
      const std::vector<float> block = Mix(441);
      // Mix returns interleaved stereo, so the even positions are the left channel.
      for (size_t i = 0; i < block.size(); i += 2) left.push_back(block[i]);
      Tick();
    }
    // Whole blocks are mixed, then the surplus is cut: 6515 frames take 15 blocks or 6615 frames,
    // and the last 100 are lost. A second call continues without a gap only if the first asked for
    // a multiple of 441.
    left.resize(size_t(frames));
    return left;
  }
  // The output is the input scaled by one factor (the mono pan), sample for sample.
  static void ExpectScaledCopy(const std::vector<float>& out, const std::vector<int16_t>& in) {
    ASSERT_GE(out.size(), in.size());
    // The loudest input sample sets the factor, as there an output error distorts it least. The
    // input needs at least one non-zero sample, or the division below has no meaning.
    size_t probe = 0;
    for (size_t i = 0; i < in.size(); ++i)
      if (std::abs(in[i]) > std::abs(in[probe])) probe = i;
    const double k = out[probe] / (in[probe] / 32768.0);
    // Without this bound a silent output would pass as a copy scaled by 0.
    ASSERT_GT(k, 0.3);
    for (size_t i = 0; i < in.size(); ++i)
      ASSERT_NEAR(out[i], k * in[i] / 32768.0, 2e-4) << "sample " << i;
  }
  std::string Line() const { return console_.text; }
  // The output holds a stretch of the file's decode by oggdec, scaled by one factor,
  // within a few steps of 16 bits (two decoders).
  static void ExpectDecodeOf(const std::string& ogg, const std::vector<float>& out) {
    kvtest::TempDir dir;
    int code = -1;
    // Needs oggdec at this path; it writes headerless samples, which are read below as 16-bit
    // values.
    kvtest::RunCommand({"/usr/bin/oggdec", "-Q", "-R", "-o", dir.File("d.raw"), ogg}, &code);
    ASSERT_EQ(code, 0);
    const std::string raw = kvtest::ReadFile(dir.File("d.raw"));
    std::vector<int16_t> ref(raw.size() / 2);
    std::memcpy(ref.data(), raw.data(), ref.size() * 2);
    // The stream may begin with silence while its queue fills, so the comparison starts at the
    // first non-zero sample.
    size_t start = 0;
    while (start < out.size() && out[start] == 0.0f) ++start;
    const size_t n = 8000;
    ASSERT_GT(out.size(), start + n + 8) << "the stream is heard";
    double bestError = 1e9, bestK = 0;
    // Skipping zeros can also drop the first samples of the tone itself, so 64 starting points in
    // the reference are tried and the best one is kept.
    for (size_t r = 0; r < 64; ++r) {
      double num = 0, den = 0;
      for (size_t i = 0; i < n; ++i) {
        num += double(out[start + i]) * ref[r + i];
        den += double(ref[r + i]) * ref[r + i];
      }
      // This is the least-squares factor between output and reference. The fit is then judged by
      // its worst single sample, so one gap cannot be averaged away.
      const double k = den > 0 ? num / den : 0;
      double worst = 0;
      for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(out[start + i] - k * ref[r + i]));
      if (worst < bestError) bestError = worst, bestK = k;
    }
    // The reference is left in 16-bit steps, so bestK is the output of one step. Times 32768 it is
    // the gain at full scale, and 4 * bestK is four steps.
    ASSERT_GT(bestK * 32768, 0.3);
    EXPECT_LT(bestError, 4 * bestK) << "within four steps of the decode, gap-free";
  }
};

TEST_F(RuntimeSoundTest, LengthRateAndRegionFollowTheArguments) {
  std::vector<int16_t> second(44100 * 2, 100);  // one second of 16-bit stereo
  const int32_t buffer = SamplesBuffer(second);
  struct Case {
    int32_t rate, offset, length, channels;
    int32_t expectRate;
    float expectLength;
  };
  // The buffer holds 88200 samples or 176400 bytes. A second takes rate * 4 bytes in stereo and
  // rate * 2 in mono, so at 44100 Hz the same bytes last 1 s or 2 s. A length of 0 means
  // everything after the offset: 176400 - 1000 = 175400. Rates are kept within 1000 to 48000.
  const Case cases[] = {
      {44100, 0, 0, 1, 44100, 1.0f},                  // the whole buffer, stereo
      {500, 0, 0, 1, 1000, 176400 / 4000.0f},         // rate clamped up
      {96000, 0, 0, 1, 48000, 176400 / 192000.0f},    // and down
      {44100, -10, 0, 0, 44100, 2.0f},                // negative offset: the whole used part, mono
      {44100, 1000, 0, 2, 44100, 175400 / 88200.0f},  // three-dimensional plays mono
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const int32_t id =
        Audio_CreateBufferSound(buffer, buffer_s16, c.rate, c.offset, c.length, c.channels);
    ASSERT_GE(id, kBufferSoundBase);
    const AudioSound* s = Audio_GetSound(id);
    EXPECT_EQ(s->sampleRate, c.expectRate);
    EXPECT_NEAR(s->length, c.expectLength, 1e-5);
    EXPECT_EQ(s->channels, c.channels == 1 ? 2 : 1);
    // The AL buffer must carry the clamped rate too, or playback would not match the stored
    // length.
    ALint frequency = 0;
    alGetBufferi(s->alBuffer, AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, c.expectRate);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  }
  // Five creates and five frees leave no reference behind.
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
}

TEST_F(RuntimeSoundTest, RefusedRegionsAnswerMinusOneWithTheirLine) {
  const std::vector<int16_t> samples(32, 7);
  const int32_t buffer = SamplesBuffer(samples);
  // Created but never written, so its used part is 0 although its size is 16. The expected line
  // names it as buffer 1, which relies on it being the second buffer made.
  const int32_t empty = Buffer_Create(16, buffer_fixed, 1);
  // The buffer holds 32 samples, 64 bytes. A length of 6 is no whole number of 4-byte stereo
  // frames, and offset 60 plus length 8 ends at 68, past the end.
  struct Case {
    int32_t buffer, offset, length, channels;
    const char* line;
  } cases[] = {
      {buffer, 0, 6, 1,
       "audio_create_buffer_sound: can't create buffer from this data - please check the "
       "parameters"},
      // 2^31 - 8 + 16 wraps a 32-bit sum past the check.
      {buffer, INT32_MAX - 7, 16, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset "
       "2147483640 length 16"},
      {buffer, 60, 8, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 60 "
       "length 8"},
      {77, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
      {empty, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n"},
  };
  for (const Case& c : cases) {
    console_.text.clear();
    EXPECT_EQ(Audio_CreateBufferSound(c.buffer, buffer_s16, 44100, c.offset, c.length, c.channels),
              -1);
    EXPECT_TRUE(console_.Has(c.line)) << Line();
  }
  // A refused call must not keep a reference, or the script could never delete the buffer.
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
  for (AudioSound* s : g_Audio.bufferSounds) EXPECT_EQ(s, nullptr) << "no half-made sound";
}

TEST_F(RuntimeSoundTest, WrongFormatsAndChannelKindsAreRuntimeErrors) {
  const std::vector<int16_t> samples(32, 7);
  const int32_t buffer = SamplesBuffer(samples);
  // A bad region answers -1 and prints a line, but a wrong format or channel kind raises a runtime
  // error, whose text ErrorOf returns.
  EXPECT_EQ(kvtest::ErrorOf([&] { Audio_CreateBufferSound(buffer, 2, 44100, 0, 0, 0); }),
            "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
  EXPECT_EQ(kvtest::ErrorOf([&] { Audio_CreateBufferSound(buffer, 4, 44100, 0, 0, 3); }),
            "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
  EXPECT_EQ(kvtest::ErrorOf([&] { Audio_CreatePlayQueue(2, 44100, 0); }),
            "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
  EXPECT_EQ(kvtest::ErrorOf([&] { Audio_CreatePlayQueue(1, 44100, -1); }),
            "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
}

TEST_F(RuntimeSoundTest, AUsedBufferCannotBeDeletedUntilItsSoundIsFreed) {
  kvtest::EnsureBuiltins("buffer_delete", Buffer_RegisterFunctions);
  const std::vector<int16_t> samples(64, 7);
  const int32_t buffer = SamplesBuffer(samples);
  const int32_t id = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 0, 0, 0);
  ASSERT_GE(id, 0);
  // The reference check belongs to the buffer_delete builtin. Buffer_Free, called directly in a
  // later test, frees the block whatever the count.
  EXPECT_EQ(kvtest::ErrorOf([&] { kvtest::CallBuiltin("buffer_delete", {RValue(buffer)}); }),
            "Cannot delete buffer, it's in use by 1 others");
  EXPECT_NE(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  // A second free finds nothing and answers 0, so the reference is not given back twice.
  EXPECT_EQ(Audio_FreeBufferSound(id), 0);
  EXPECT_EQ(kvtest::ErrorOf([&] { kvtest::CallBuiltin("buffer_delete", {RValue(buffer)}); }), "");
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(RuntimeSoundTest, LaterWritesIntoTheRegionAreHeard) {
  std::vector<int16_t> samples(4410, 0);
  const int32_t buffer = SamplesBuffer(samples);
  const int32_t id = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 0, 0, 0);
  // The tone is written only after the sound was made over zeros. Had the sound copied its
  // samples, the output would be silent.
  const std::vector<int16_t> tone = Sine(4410, 441);
  std::memcpy(Buffer_Get(buffer)->data, tone.data(), tone.size() * 2);
  ASSERT_GT(Audio_PlaySoundPlain(id, 1, 0), 0);
  ExpectScaledCopy(MixLeft(4410), tone);
}

TEST_F(RuntimeSoundTest, AGrowBufferWrittenPastItsEndKeepsPlayingTheSameSamples) {
  const std::vector<int16_t> tone = Sine(8820, 441);
  const int32_t buffer = SamplesBuffer(tone, buffer_grow);
  IBuffer* b = Buffer_Get(buffer);
  // The used part fills the block completely, so the next write has to grow it.
  ASSERT_EQ(b->size, int32_t(tone.size() * 2));
  // An offset of 200 bytes skips 100 samples, hence the 100 in the lengths and ranges below.
  const int32_t id = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 200, 0, 0);
  ASSERT_GT(Audio_PlaySoundPlain(id, 1, 0), 0);
  // 2205 frames are exactly five blocks, so no mixed frame is lost between this part and the rest.
  std::vector<float> out = MixLeft(2205);
  const uint8_t* before = b->data;
  const uint8_t extra[4] = {1, 2, 3, 4};
  ASSERT_EQ(b->WriteBlock(buffer_u8, extra, 4), kBufferOk);  // the cursor sits at the end
  ASSERT_NE(b->data, before) << "the block moved";
  {
    // The context's buffer table is read under its lock, and the scope ends before mixing goes on.
    ContextLock lock;
    const ALbuffer* al = LookupBuffer(context_, Audio_GetSound(id)->alBuffer);
    EXPECT_EQ(al->data, b->data + 200) << "re-pointed to the same offset";
  }
  // What is left of the tone: 8820 - 100 skipped - 2205 already heard = 6515 samples.
  const std::vector<float> rest = MixLeft(8820 - 100 - 2205);
  out.insert(out.end(), rest.begin(), rest.end());
  ExpectScaledCopy(out, std::vector<int16_t>(tone.begin() + 100, tone.end()));
}

TEST_F(RuntimeSoundTest, AResizeThatCutsTheRegionOffStopsItsVoiceAndFreesTheBuffer) {
  kvtest::EnsureBuiltins("buffer_delete", Buffer_RegisterFunctions);
  const std::vector<int16_t> tone = Sine(8820, 441);
  const int32_t buffer = SamplesBuffer(tone, buffer_grow);
  // The first sound covers bytes 0 to 1000, the second runs from byte 4000 to the end. The resize
  // to 2000 below falls between them, so one region survives whole and the other is gone.
  const int32_t kept = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 0, 1000, 0);
  const int32_t cut = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 4000, 0, 0);
  const int32_t voice = Audio_PlaySoundPlain(cut, 1, 0);
  ASSERT_GT(voice, 0);
  Mix(441);
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 2);
  kvtest::CallBuiltin("buffer_resize", {RValue(buffer), RValue(2000)});
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 1) << "the cut sound lets go of the buffer";
  {
    ContextLock lock;
    // The cut sound gets a null pointer instead of a stale one, while the other follows the block
    // to wherever it lies now.
    EXPECT_EQ(LookupBuffer(context_, Audio_GetSound(cut)->alBuffer)->data, nullptr);
    EXPECT_EQ(LookupBuffer(context_, Audio_GetSound(kept)->alBuffer)->data,
              Buffer_Get(buffer)->data);
  }
  // Mixes once more after the cut, so that a source still reading the old region would be caught
  // here.
  Mix(441);
  // The cut sound still exists and the script still has to free it, but its reference was already
  // given back by the resize.
  EXPECT_EQ(Audio_FreeBufferSound(cut), 1);
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 1) << "freed once, not twice";
}

// An event's attached buffer is deleted after the event whatever its count says; a sound
// a script made from it must not go on reading the freed block.
TEST_F(RuntimeSoundTest, ADeletedBufferTakesItsPlayingSoundsOffItsBytes) {
  const std::vector<int16_t> tone = Sine(8820, 441);
  const int32_t buffer = SamplesBuffer(tone);
  const int32_t plain = Audio_CreateBufferSound(buffer, buffer_s16, 44100, 0, 0, 0);
  const int32_t voice = Audio_PlaySoundPlain(plain, 1, 0);
  const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 44100, 0);
  // 4000 bytes are 2000 samples. Only 441 frames are mixed before the buffer goes, so this part is
  // still unfinished then.
  ASSERT_GT(Audio_QueueSound(queue, buffer, 0, 4000), 0);
  ASSERT_GT(Audio_PlaySoundPlain(queue, 1, 0), 0);
  Mix(441);
  // Called directly because buffer_delete would refuse while references are held. The relocation
  // hook has to detach both the plain sound and the queued part.
  Buffer_Free(buffer);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(Audio_IsPlaying(queue));
  {
    ContextLock lock;
    EXPECT_EQ(LookupBuffer(context_, Audio_GetSound(plain)->alBuffer)->data, nullptr);
  }
  const std::vector<float> after = Mix(441);
  for (float v : after) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(Audio_FreeBufferSound(plain), 1);
  const std::vector<Event> events = PostedEvents();
  // Only the queue reports; the plain sound stops without an event. The shutdown flag is 1 because
  // the part was drained, not played to its end.
  ASSERT_EQ(events.size(), 1u) << "the queued part is drained";
  EXPECT_EQ(AudioRuntimeSoundsMapNumber(events[0].map, "queue_shutdown"), 1);
}

TEST_F(RuntimeSoundTest, AQueuePlaysItsPartsBackToBackAndReportsEachInOrder) {
  // The parts differ in pitch and loudness, so a wrong order or a skipped part would fail the
  // sample comparison.
  const std::vector<int16_t> parts[3] = {Sine(2205, 441), Sine(2205, 882, 0.3),
                                         Sine(2205, 220.5, 0.7)};
  int32_t buffers[3];
  for (int i = 0; i < 3; ++i) buffers[i] = SamplesBuffer(parts[i]);
  const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 44100, 0);
  EXPECT_EQ(queue, kPlayQueueBase);
  EXPECT_TRUE(console_.Has("create queue 200000\n"));
  int32_t voiceId = -1;
  for (int i = 0; i < 3; ++i) {
    // Offset 0 and length 0 queue the whole used part of the buffer.
    const int32_t v = Audio_QueueSound(queue, buffers[i], 0, 0);
    ASSERT_GT(v, kVoiceIdBase);
    if (i > 0) {
      EXPECT_EQ(v, voiceId) << "one voice for the whole queue";
    }
    voiceId = v;
  }
  ALint model = -1;
  // The queue was made with channels 0, which is mono, so distance must not affect its source.
  alGetSourcei(Audio_SourceOf(Audio_FindVoiceForSound(queue)), AL_DISTANCE_MODEL, &model);
  EXPECT_EQ(model, AL_NONE);
  Mix(441);
  EXPECT_TRUE(PostedEvents().empty()) << "queueing does not start playback";
  ASSERT_GT(Audio_PlaySoundPlain(queue, 1, 0), 0);
  // A queue has a single voice for all its parts, so it cannot be played a second time while that
  // voice runs.
  EXPECT_EQ(Audio_PlaySoundPlain(queue, 1, 0), -1) << "the queue's voice is playing";
  std::vector<int16_t> joined;
  for (const auto& p : parts) joined.insert(joined.end(), p.begin(), p.end());
  // The extra 441 frames carry the voice past the end of the last part, so that it too is finished
  // and reported.
  ExpectScaledCopy(MixLeft(int(joined.size()) + 441), joined);
  Tick();
  const std::vector<Event> events = PostedEvents();
  ASSERT_EQ(events.size(), 3u);
  // One event comes for each part, in the order of queueing. queue_shutdown is 0 because the parts
  // were played out and the queue still exists.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].kind, 74);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(events[i].map, "queue_id"), queue);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(events[i].map, "buffer_id"), buffers[i]);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(events[i].map, "queue_shutdown"), 0);
    EXPECT_EQ(Buffer_Get(buffers[i])->refCount, 0) << "a played part frees its sound";
  }
}

TEST_F(RuntimeSoundTest, FreeingAQueueDrainsItsUnplayedParts) {
  const std::vector<int16_t> part = Sine(2205, 441);
  const int32_t buffer = SamplesBuffer(part);
  // Made first, so it takes id 200000 and the queue under test becomes 200001, the number in the
  // message expected below.
  const int32_t other = Audio_CreatePlayQueue(buffer_u8, 8000, 1);
  const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 44100, 0);
  // Three regions of one buffer, at bytes 0, 1000 and 2000. Each part holds a reference of its
  // own, which makes the count 3.
  for (int i = 0; i < 3; ++i) ASSERT_GT(Audio_QueueSound(queue, buffer, i * 1000, 1000), 0);
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 3);
  // The queue was never played, yet freeing it still reports each part, so a script learns that it
  // may let go of the buffer. Flag 1 tells these events from those of parts that were played.
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
  const std::vector<Event> events = PostedEvents();
  ASSERT_EQ(events.size(), 3u);
  for (const Event& e : events) {
    EXPECT_EQ(e.kind, 74);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(e.map, "queue_id"), queue);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(e.map, "buffer_id"), buffer);
    EXPECT_EQ(AudioRuntimeSoundsMapNumber(e.map, "queue_shutdown"), 1);
  }
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
  console_.text.clear();
  EXPECT_EQ(Audio_QueueSound(queue, buffer, 0, 0), -1);
  EXPECT_EQ(Line(), "audio_queue_buffer_sound : Invalid queue id: 200001\n");
  EXPECT_EQ(Audio_FreePlayQueue(other), 1);
}

TEST_F(RuntimeSoundTest, StreamsComeFromTheSaveAreaAndGoOnceNothingPlaysThem) {
  kvtest::TempDir save;
  SaveArea_SetSaveDirectory(save.path().c_str());
  const std::vector<uint8_t> ogg = OggTone({"1", "sine", "440"});
  kvtest::WriteFile(save.File("tune.ogg"), std::string(ogg.begin(), ogg.end()));
  const int32_t id = Audio_CreateStream("tune.ogg");
  EXPECT_EQ(id, kStreamBase);
  EXPECT_TRUE(console_.Has("create stream 300000\n"));
  const AudioSound* s = Audio_GetSound(id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->streamed, 1);
  // The path is resolved when the stream is created and kept in full on the sound.
  EXPECT_EQ(std::string(s->resolvedPath), save.File("tune.ogg"));

  const int32_t voice = Audio_PlaySoundPlain(id, 1, 0);
  ASSERT_GT(voice, 0);
  // Mixed in real time, so that the engine's threads keep its queue filled.
  std::vector<float> out;
  // Twelve blocks of 2205 frames are 0.6 s of sound, mixed over at least 12 * 45 = 540 ms. That
  // leaves ample room for the 8000 samples ExpectDecodeOf compares after any silence at the start.
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    Tick();
    const std::vector<float> block = Mix(2205);
    for (size_t j = 0; j < block.size(); j += 2) out.push_back(block[j]);
  }
  ExpectDecodeOf(save.File("tune.ogg"), out);

  console_.text.clear();
  // An id below the stream base is refused with a line. The next one, 300005, lies above the base
  // but names no stream, and is refused as well.
  EXPECT_EQ(Audio_DestroyStream(299999), -1);
  EXPECT_EQ(Line(), "audio_destroy_stream : Invalid stream id: 299999\n");
  EXPECT_EQ(Audio_DestroyStream(300005), -1);
  // The one-second tone is still playing here. Destroying it makes the id invalid at once, but its
  // slot stays occupied until the channel has stopped and a tick collects it.
  EXPECT_EQ(Audio_DestroyStream(id), 1);
  EXPECT_EQ(Audio_GetSound(id), nullptr);
  // Bounded at 200 turns, so a stream that is never released fails the check below and does not
  // hang the test.
  for (int i = 0; i < 200 && g_Audio.streams[0]; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Mix(441);
    Tick();
  }
  EXPECT_EQ(g_Audio.streams[0], nullptr) << "freed once its channel stopped";

  console_.text.clear();
  EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
  EXPECT_EQ(Line(), "audio_create_stream : could not file file 'missing.ogg'\n");

  // The save area comes first, then the bundle.
  kvtest::TempDir bundle;
  SaveArea_SetBundleDirectory(bundle.path().c_str());
  // The content is no valid ogg data, which is enough here: creating a stream finds the file but
  // does not decode it.
  kvtest::WriteFile(bundle.File("tune.ogg"), "x");
  kvtest::WriteFile(bundle.File("other.ogg"), "x");
  // This name exists in both directories and the save area's file must win; the other name exists
  // only in the bundle.
  const int32_t fromSave = Audio_CreateStream("tune.ogg");
  const int32_t fromBundle = Audio_CreateStream("other.ogg");
  EXPECT_EQ(fromSave, kStreamBase) << "the freed slot is taken again";
  EXPECT_EQ(std::string(Audio_GetSound(fromSave)->resolvedPath), save.File("tune.ogg"));
  EXPECT_EQ(std::string(Audio_GetSound(fromBundle)->resolvedPath), bundle.File("other.ogg"));
  SaveArea_SetBundleDirectory("");
  SaveArea_SetSaveDirectory("");
}

}  // namespace

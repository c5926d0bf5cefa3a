// The context, source and buffer calls: their checks, errors and state changes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/al_fixture.h"
#include "core/memory_manager.h"

using namespace kval;
using kvaudiotest::ALContextTest;

namespace {

// Drives the source, buffer and listener calls against the fixture's context and checks the
// returned values, the error word and the records behind the names. A table of short cases covers
// single calls, each on a new source and buffer; the longer tests follow one object through
// playing, queueing, deletion and reuse. Reading the error word also resets it, so the order of
// queries and alGetError calls matters throughout. Buffers point at this sample array without
// copying it, so it has to outlive them.
int16_t g_samples[4800];

struct EdgeCase {
  const char* what;
  // Runs against a fresh source s with a filled mono 16-bit buffer b; returns the value
  // the case checks.
  std::function<double(ALuint s, ALuint b)> run;
  double expected;
  // The loop reads this after run returns, so a case that has to read the error earlier puts it
  // back with alSetError.
  ALenum error;  // the error word right after
};

}  // namespace

TEST_F(ALContextTest, EdgeCasesOfTheEntryPoints) {
  const std::vector<EdgeCase> cases = {
      {"pitch 0 is stored as 0.001",
       [](ALuint s, ALuint) {
         alSourcef(s, AL_PITCH, 0.0f);
         float v;
         // Drops any error the setter left, so this case checks only the stored pitch.
         alGetError();
         alGetSourcef(s, AL_PITCH, &v);
         return (double)v;
       },
       0.001f, AL_NO_ERROR},
      {"pitch -1 is refused and the pitch kept",
       [](ALuint s, ALuint) {
         alSourcef(s, AL_PITCH, -1.0f);
         // Takes the refusal out before the query and restores it afterwards; without the restore
         // the loop would find AL_NO_ERROR.
         ALenum e = alGetError();
         float v;
         alGetSourcef(s, AL_PITCH, &v);
         alSetError(nullptr, e);
         return (double)v;
       },
       1.0, AL_INVALID_VALUE},
      {"NaN gain is refused",
       [](ALuint s, ALuint) {
         // NaN makes every ordered comparison false, so a bare test for a gain below 0 would let
         // it through.
         alSourcef(s, AL_GAIN, NAN);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"gain answers the applied gain until mixed",
       [](ALuint s, ALuint) {
         alSourcef(s, AL_GAIN, 0.5f);
         float v;
         // Nothing has been mixed since the set, so the query still gives 1.0 and not the 0.5 just
         // asked for.
         alGetSourcef(s, AL_GAIN, &v);
         return (double)v;
       },
       1.0, AL_NO_ERROR},
      {"a buffer cannot be set on a playing source",
       [](ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, (ALint)b);
         alSourcePlay(s);
         // Even detaching with 0 is refused while the source plays; the query then answers 1, the
         // buffer still being attached.
         alSourcei(s, AL_BUFFER, 0);
         ALenum e = alGetError();
         ALint v;
         alGetSourcei(s, AL_BUFFER, &v);
         alSetError(nullptr, e);
         return (double)v;
       },
       1.0, AL_INVALID_VALUE},
      {"unqueueing more than queued unqueues nothing",
       [](ALuint s, ALuint) {
         ALuint q[2];
         alGenBuffers(2, q);
         alSourceQueueBuffers(s, 2, q);
         ALuint out[3] = {};
         // Asking for 3 with 2 queued fails as a whole: the two are not handed out, and the count
         // stays 2.
         alSourceUnqueueBuffers(s, 3, out);
         ALenum e = alGetError();
         ALint n;
         alGetSourcei(s, AL_BUFFERS_QUEUED, &n);
         alSetError(nullptr, e);
         return (double)n;
       },
       2.0, AL_INVALID_VALUE},
      {"stereo 16-bit data of 6 bytes is not whole frames",
       [](ALuint, ALuint) {
         ALuint b2;
         alGenBuffers(1, &b2);
         // A stereo 16-bit frame takes 4 bytes, so 6 bytes would be one and a half frames.
         alBufferData(b2, AL_FORMAT_STEREO16, g_samples, 6, 48000);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"format 0x1203 is unknown",
       [](ALuint, ALuint) {
         ALuint b2;
         alGenBuffers(1, &b2);
         // Eight bytes would be a plausible size, so the refusal comes from the format alone.
         alBufferData(b2, 0x1203, g_samples, 8, 48000);
         return 0.0;
       },
       0.0, AL_INVALID_ENUM},
      {"a missing buffer is an invalid name",
       [](ALuint, ALuint) {
         alBufferData(999, AL_FORMAT_MONO16, g_samples, 8, 48000);
         return 0.0;
       },
       0.0, AL_INVALID_NAME},
      {"float buffers have 32 bits",
       [](ALuint, ALuint) {
         ALuint b2;
         alGenBuffers(1, &b2);
         alBufferData(b2, AL_FORMAT_MONO_FLOAT32, g_samples, 16, 48000);
         ALint v;
         alGetBufferi(b2, AL_BITS, &v);
         return (double)v;
       },
       32.0, AL_NO_ERROR},
      {"double buffers have 64 bits",
       [](ALuint, ALuint) {
         ALuint b2;
         alGenBuffers(1, &b2);
         // 32 bytes make two stereo frames of 16 bytes, so the size passes the whole-frame check.
         alBufferData(b2, AL_FORMAT_STEREO_DOUBLE_EXT, g_samples, 32, 48000);
         ALint v;
         alGetBufferi(b2, AL_BITS, &v);
         return (double)v;
       },
       64.0, AL_NO_ERROR},
      {"the buffer query answers 1, not the name",
       [](ALuint s, ALuint) {
         ALuint more[3];
         // Names count upwards, so the third of these cannot be 1; an answer of 1 therefore cannot
         // be the buffer's name.
         alGenBuffers(3, more);
         alBufferData(more[2], AL_FORMAT_MONO16, g_samples, 8, 48000);
         alSourcei(s, AL_BUFFER, (ALint)more[2]);
         ALint v;
         alGetSourcei(s, AL_BUFFER, &v);
         return (double)v;
       },
       1.0, AL_NO_ERROR},
      {"an unknown source is an invalid name for queries",
       [](ALuint, ALuint) {
         // Preset to show that a failed query leaves the output untouched.
         ALint v = 7;
         alGetSourcei(12345, AL_SOURCE_STATE, &v);
         return (double)v;
       },
       7.0, AL_INVALID_NAME},
      {"a null out pointer is an invalid value",
       [](ALuint s, ALuint) {
         alGetSourcei(s, AL_SOURCE_STATE, nullptr);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"source parameters outside the ranges are unknown enums",
       [](ALuint s, ALuint) {
         alSourcef(s, 0xC001, 1.0f);
         return 0.0;
       },
       0.0, AL_INVALID_ENUM},
      {"looping takes 0 or 1 only",
       [](ALuint s, ALuint) {
         // Any other number is an error; it is not taken as "true".
         alSourcei(s, AL_LOOPING, 2);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"a cone angle above 360 is refused",
       [](ALuint s, ALuint) {
         alSourcef(s, AL_CONE_OUTER_ANGLE, 361.0f);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"a sample offset is readable while playing",
       [](ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, (ALint)b);
         alSourcePlay(s);
         // The source is playing but no mix runs before the query, so the offset reads back
         // exactly.
         alSourcef(s, AL_SAMPLE_OFFSET, 1200.0f);
         ALint v;
         alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
         return (double)v;
       },
       1200.0, AL_NO_ERROR},
      {"an offset past the end is clamped to the last frame",
       [](ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, (ALint)b);
         alSourcePlay(s);
         // 60 seconds at 48000 Hz is 2,880,000 frames, but the buffer holds 4800, so the offset
         // lands on frame 4799.
         alSourcef(s, AL_SEC_OFFSET, 60.0f);
         ALint v;
         alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
         return (double)v;
       },
       4799.0, AL_NO_ERROR},
      {"the seconds offset divides by the buffer's rate",
       [](ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, (ALint)b);
         // Pausing a source that has not played still makes it paused, and a paused source reports
         // its offset: 2400 / 48000 = 0.05 seconds.
         alSourcePause(s);
         alSourcef(s, AL_SAMPLE_OFFSET, 2400.0f);
         float v;
         alGetSourcef(s, AL_SEC_OFFSET, &v);
         return (double)v;
       },
       0.05, AL_NO_ERROR},
      {"offsets read 0 while stopped",
       [](ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, (ALint)b);
         // The source has not been played. The set raises no error, but the offset reads 0 in this
         // state.
         alSourcef(s, AL_SAMPLE_OFFSET, 100.0f);
         ALint v;
         alGetSourcei(s, AL_SAMPLE_OFFSET, &v);
         return (double)v;
       },
       0.0, AL_NO_ERROR},
      {"a distance model outside the list is refused",
       [](ALuint, ALuint) {
         alDistanceModel(0xD007);
         return 0.0;
       },
       0.0, AL_INVALID_VALUE},
      {"negative listener gain is refused",
       [](ALuint, ALuint) {
         alListenerf(AL_GAIN, -0.5f);
         return (double)AL_GetCurrentContext()->listener.gain;
       },
       1.0, AL_INVALID_VALUE},
      {"listener orientation takes at then up",
       [](ALuint, ALuint) {
         const float v[6] = {1, 0, 0, 0, 0, 1};
         alListenerfv(AL_ORIENTATION, v);
         const ALlistener& l = AL_GetCurrentContext()->listener;
         // The weights show which vector took which values: at x = 1 and up z = 1 give 11, while
         // the two swapped would give 0.
         return (double)(l.at[0] + 10 * l.up[2]);
       },
       11.0, AL_NO_ERROR},
      {"the listener takes no direction",
       [](ALuint, ALuint) {
         alListener3f(AL_DIRECTION, 0, 0, 0);
         return 0.0;
       },
       0.0, AL_INVALID_ENUM},
      {"the maximum distance reads as the largest integer",
       [](ALuint s, ALuint) {
         ALint v;
         // The integer query answers the top of the int range for the untouched distance; a double
         // holds that number exactly, so the comparison loses nothing.
         alGetSourcei(s, AL_MAX_DISTANCE, &v);
         return (double)v;
       },
       2147483647.0, AL_NO_ERROR},
  };
  // From i = 4682 the product passes 32767 and the cast wraps to negative values. That does no
  // harm here, as the tests use the array's address and size and not its contents.
  for (size_t i = 0; i < 4800; ++i) g_samples[i] = (int16_t)(i * 7);
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ALuint s = NewSource();
    ALuint b = NewBuffer();
    alBufferData(b, AL_FORMAT_MONO16, g_samples, sizeof g_samples, 48000);
    // Stops at once if the setup failed, so that its error is not taken for the case's own.
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    double value = c.run(s, b);
    EXPECT_EQ(alGetError(), c.error);
    // The tolerance absorbs float rounding, as in 0.05 read through a float.
    EXPECT_NEAR(value, c.expected, 1e-6);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "a second read answers no error";
    // Stop has to come before the detach, since a playing source refuses a change of buffer.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
}

TEST_F(ALContextTest, DeletedSourcesComeBackWithTheirNameAndParameters) {
  ALuint names[3];
  alGenSources(3, names);
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[2], 3u);
  alSourcef(names[1], AL_GAIN, 0.25f);
  alSourcePause(names[1]);
  // Deletion makes the name invalid but keeps the record, which the next generated source takes
  // over together with its old name.
  alDeleteSources(1, &names[1]);
  ALint state = 0;
  alGetSourcei(names[1], AL_SOURCE_STATE, &state);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  ALuint reused = NewSource();
  EXPECT_EQ(reused, names[1]);
  // Nothing is reset on reuse: the gain of 0.25 and the paused state carry over, so code that
  // generates a source cannot count on default parameters.
  EXPECT_EQ(Source(reused)->gain, 0.25f);
  alGetSourcei(reused, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PAUSED);
  EXPECT_EQ(NewSource(), 4u) << "a new record takes the next name";
  // The list keeps creation order with the reused record at its tail.
  std::vector<ALuint> order;
  for (ALsource* s = context_->sourceHead; s; s = s->next) order.push_back(s->name);
  // Deleting 2 leaves 1, 3; reusing it appends it, and the new source 4 follows.
  EXPECT_EQ(order, (std::vector<ALuint>{1, 3, 2, 4}));
}

TEST_F(ALContextTest, PlayPauseStopKeepOrResetThePosition) {
  ALuint s = NewSource(), b = NewBuffer();
  alBufferData(b, AL_FORMAT_MONO16, g_samples, sizeof g_samples, 48000);
  alSourcei(s, AL_BUFFER, (ALint)b);
  g_AudioFrameTime = 123456;
  // The mask is taken over by the source when it starts to play, as the check of listenerMask
  // shows.
  alSetPlayMask(4);
  alSourcePlay(s);
  ALsource* src = Source(s);
  EXPECT_EQ(src->playTime, 123456);
  EXPECT_EQ(src->listenerMask, 4u);
  EXPECT_EQ(src->firstMix, 1);
  // Written straight into the record in place of mixing, so that resuming and restarting can be
  // told apart.
  src->position_frames = 77;
  alSourcePause(s);
  alSourcePlay(s);
  EXPECT_EQ(src->position_frames, 77u) << "resumed from the kept position";
  alSourceStop(s);
  alSourcePlay(s);
  EXPECT_EQ(src->position_frames, 0u) << "a stopped source restarts";
  // The frame time is a global that outlives this test, so it is put back to 0 and the mask to 1.
  alSetPlayMask(1);
  g_AudioFrameTime = 0;
}

TEST_F(ALContextTest, QueuesLinkBuffersAndCountThem) {
  ALuint s = NewSource();
  ALuint q[3];
  alGenBuffers(3, q);
  // The 0 and the unknown name 777 are skipped without an error, so only two of the four are
  // queued.
  const ALuint withZero[4] = {q[0], 0, q[1], 777};
  alSourceQueueBuffers(s, 4, withZero);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  ALsource* src = Source(s);
  EXPECT_EQ(src->buffersQueued, 2);
  EXPECT_EQ(src->buffer, Buffer(q[0])) << "the queue head becomes the current buffer";
  // The link lies in the buffer itself, so a buffer can be in only one queue at a time; that is
  // why the attempts below to queue one twice are refused.
  EXPECT_EQ(Buffer(q[0])->queueNext, Buffer(q[1]));
  // A buffer already queued (here or on another source) cannot be queued again.
  ALuint other = NewSource();
  alSourceQueueBuffers(other, 1, &q[1]);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Source(other)->buffersQueued, 0);
  // The same rule holds within one call: the second mention of a buffer makes the call fail.
  const ALuint twice[2] = {q[2], q[2]};
  alSourceQueueBuffers(other, 2, twice);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  ALuint out[2] = {};
  alSourceUnqueueBuffers(s, 1, out);
  EXPECT_EQ(out[0], q[0]);
  // The next queued buffer does not become current here: buffer is null while queueHead already
  // points at it. Code reading the record has to expect that pair.
  EXPECT_EQ(src->buffer, nullptr) << "the unqueued current buffer is cleared";
  EXPECT_EQ(src->buffersQueued, 1);
  EXPECT_EQ(src->queueHead, Buffer(q[1]));
  alSourceQueueBuffers(other, 1, &q[0]);
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "an unqueued buffer can be queued again";
}

TEST_F(ALContextTest, BuffersInUseAreNeitherRefilledNorFreedUntilReleased) {
  ALuint s = NewSource(), b = NewBuffer();
  alBufferData(b, AL_FORMAT_MONO16, g_samples, sizeof g_samples, 48000);
  alSourcei(s, AL_BUFFER, (ALint)b);
  ALbuffer* record = Buffer(b);
  EXPECT_EQ(record->inUse, 1);
  // Refilling is refused while a source holds the buffer, and the old size of 9600 bytes stays.
  alBufferData(b, AL_FORMAT_MONO16, g_samples, 16, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(record->size, (int)sizeof g_samples);
  // Deleting it takes its name at once; the record lives on for the source.
  alDeleteBuffers(1, &b);
  EXPECT_FALSE(alIsBuffer(b));
  // The source keeps pointing at the record, not the name, so deletion has to wait for the source
  // to let go.
  EXPECT_EQ(Source(s)->buffer, record);
  EXPECT_EQ(record->data, reinterpret_cast<const uint8_t*>(g_samples));
  alSourcei(s, AL_BUFFER, 0);  // frees it (ASan reports a use after this)
  EXPECT_EQ(Source(s)->buffer, nullptr);

  ALuint q = NewBuffer();
  alSourceQueueBuffers(s, 1, &q);
  // Queueing counts as use just like attaching does, and unqueueing ends it, after which new data
  // is accepted.
  EXPECT_EQ(Buffer(q)->inUse, 1);
  ALuint out = 0;
  alSourceUnqueueBuffers(s, 1, &out);
  EXPECT_EQ(Buffer(q)->inUse, 0);
  alBufferData(q, AL_FORMAT_MONO16, g_samples, 16, 48000);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALContextTest, BuffersTakeDataWithoutCopyingAndMayOwnIt) {
  ALuint b = NewBuffer();
  EXPECT_STREQ(Buffer(b)->label, "test");
  auto* owned = static_cast<int16_t*>(KV_ALLOC(64));
  alBufferData(b, AL_FORMAT_STEREO16, owned, 64, 22050);
  // Hands the block over: from here the buffer frees it on deletion, so the test must not free it
  // too. Buffers over g_samples skip this call, as that array is not heap memory.
  alBufferOwnsData(b);
  alBufferDebugName(b, "footstep");
  ALbuffer* record = Buffer(b);
  EXPECT_EQ(record->data, reinterpret_cast<uint8_t*>(owned));
  // The loop end is in frames: 64 bytes / (2 channels * 2 bytes) = 16.
  EXPECT_EQ(record->loopEnd, 16);
  EXPECT_EQ(record->frameSize, 4);
  EXPECT_STREQ(record->label, "footstep");
  ALint v = 0;
  alGetBufferi(b, AL_CHANNELS, &v);
  EXPECT_EQ(v, 2);
  alGetBufferi(b, AL_FREQUENCY, &v);
  EXPECT_EQ(v, 22050);
  alGetBufferi(b, AL_SIZE, &v);
  EXPECT_EQ(v, 64);
  alDeleteBuffers(1, &b);  // frees the owned data (ASan reports a leak otherwise)
  EXPECT_FALSE(alIsBuffer(b));
  // Unlike source names, which return with their record, a deleted buffer's name stays invalid and
  // the next buffer gets the following number.
  EXPECT_EQ(NewBuffer(), b + 1) << "buffer names are never reused";
  EXPECT_FALSE(alIsBuffer(0));
}

TEST(ALFormats, BytesAndChannelsOfEveryKnownFormat) {
  struct Row {
    ALenum format;
    int bytes, channels;
  };
  // The byte count is per sample of one channel, so a frame is the product of both columns: 0x120F
  // gives 4 * 7 = 28 bytes. Unknown formats give 0 for both, so a caller has to check before
  // dividing by a frame size.
  const Row rows[] = {{0x1100, 1, 1},  {0x1101, 2, 1},  {0x1102, 1, 2},  {0x1103, 2, 2},
                      {0x1204, 1, 4},  {0x1205, 2, 4},  {0x1206, 4, 4},  {0x120A, 1, 6},
                      {0x120B, 2, 6},  {0x120C, 4, 6},  {0x120D, 1, 7},  {0x120E, 2, 7},
                      {0x120F, 4, 7},  {0x1210, 1, 8},  {0x1211, 2, 8},  {0x1212, 4, 8},
                      {0x10004, 1, 4}, {0x10005, 2, 4}, {0x10010, 4, 1}, {0x10011, 4, 2},
                      {0x10012, 8, 1}, {0x10013, 8, 2}, {0x1203, 0, 0},  {0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(aluBytesFromFormat(r.format), r.bytes) << std::hex << r.format;
    EXPECT_EQ(aluChannelsFromFormat(r.format), r.channels) << std::hex << r.format;
  }
}

TEST(ALNoContext, CallsDoNothingWithoutACurrentContext) {
  // This test has no fixture, so it clears the current context itself and does not depend on what
  // ran before.
  alcMakeContextCurrent(nullptr);
  ALuint names[2] = {0, 0};
  alGenSources(2, names);
  EXPECT_EQ(names[0], 0u);
  EXPECT_FALSE(alIsBuffer(1));
  alSourcePlay(1);
  alSetPlayMask(2);
  // The calls above are ignored without leaving an error, so a caller cannot learn from alGetError
  // that there is no context.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

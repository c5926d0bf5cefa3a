// The mixer against single-precision numpy versions of its formulas, and its block
// behaviour: loaders, ramps, start offsets, conversion and the end of the data.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <cstdarg>
#include <functional>
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/al_fixture.h"
#include "core/console.h"
#include "core/timing.h"
#include "support/test_support.h"

using namespace kval;

namespace {

// Hands a request to the Python reference through a file and turns each line it prints into a row
// of numbers. A failed run is only recorded, since gtest's ASSERT can't be used in a function that
// returns a value; callers therefore check the row count before indexing.
std::vector<std::vector<double>> RunReference(const std::string& request) {
  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("request.txt"), request);
  int code = -1;
  std::string out = kvtest::RunCommand(
      {KV_TEST_PYTHON, std::string(KV_SOURCE_DIR) + "/tests/audio/mixer_reference.py",
       dir.File("request.txt")},
      &code);
  EXPECT_EQ(code, 0) << out;
  std::vector<std::vector<double>> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    std::vector<double> row;
    double v;
    while (values >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// A plain variable is enough, as these tests call the mixer on their own thread.
int64_t g_fakeNow = 0;
int64_t MixerFakeClock() {
  return g_fakeNow;
}

struct MixerCapturingConsole : tagIConsole {
  void Output(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

// Calls the mixer directly on a bare device struct, with no output thread, so each test decides
// when a block is rendered and how long it is.
class MixerTest : public kvaudiotest::ALContextTest {
 protected:
  void SetUp() override {
    ALContextTest::SetUp();
    // The clock, the last mix time and the frame time all start at 0, so a play starts on the
    // first frame of the next block. A gap between the last two would delay it, as
    // APlayAfterTheLastMixStartsInsideTheBlock shows.
    g_MixerClock = MixerFakeClock;
    g_fakeNow = 0;
    aluSetLastMixTime(0);
    g_AudioFrameTime = 0;
    UseFormat(AL_FORMAT_STEREO_FLOAT32);
    context_->device = &device_;
  }
  void TearDown() override {
    // The clock and the last mix time are globals that outlive the fixture, so they are put back
    // for later tests.
    g_MixerClock = Timing_Time;
    aluSetLastMixTime(0);
    ALContextTest::TearDown();
  }
  // aluInitPanning derives the output count, the speaker order and the gain tables from the
  // format, so it has to run again after each change of format.
  void UseFormat(ALenum format) {
    device_.format = format;
    device_.frequency = 48000;
    aluInitPanning(&device_);
  }
  // A playing source over a buffer of the given samples.
  template <typename T>
  ALuint Play(const std::vector<T>& samples, ALenum format, int frequency, bool looping) {
    ALuint s = NewSource(), b = NewBuffer();
    // The size in bytes comes from T, so T must be the sample type that the format names.
    alBufferData(b, format, samples.data(), (ALsizei)(samples.size() * sizeof(T)), frequency);
    alSourcei(s, AL_BUFFER, (ALint)b);
    alSourcei(s, AL_LOOPING, looping ? 1 : 0);
    alSourcePlay(s);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    return s;
  }
  std::vector<float> Mix(int frames) {
    // Filled with -99, which no test expects, so any place the mixer fails to write stands out.
    // Silence has to be written as real zeros.
    std::vector<float> out((size_t)frames * device_.outputCount, -99.0f);
    aluMixData(&device_, out.data(), frames);
    // Moves the sources on by the block just mixed, hence the same frame count; this step also
    // ends sources whose data has run out.
    aluAdvanceSources(&device_, frames);
    return out;
  }

  ALCdevice_struct device_;
};

// Compares 512 directions by 9 speaker columns for each layout. The reference prints a table as
// one flat row, so direction p and speaker ch sit at p * 9 + ch.
TEST_F(MixerTest, PanningTablesOfAllSixLayoutsMatchTheReference) {
  const std::pair<const char*, ALenum> layouts[] = {
      {"mono", AL_FORMAT_MONO16}, {"stereo", AL_FORMAT_STEREO_FLOAT32}, {"quad", AL_FORMAT_QUAD16},
      {"5.1", AL_FORMAT_51CHN32}, {"6.1", AL_FORMAT_61CHN16},           {"7.1", AL_FORMAT_71CHN32}};
  // The request is a Python literal, where the trailing commas left by the loop are allowed.
  std::string request = "{'what': 'tables', 'layouts': [";
  for (auto& l : layouts) request += std::string("'") + l.first + "',";
  request += "]}";
  auto rows = RunReference(request);
  ASSERT_EQ(rows.size(), 6u);
  const int outputs[] = {1, 2, 4, 6, 7, 8};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(layouts[i].first);
    UseFormat(layouts[i].second);
    EXPECT_EQ(device_.outputCount, outputs[i]);
    ASSERT_EQ(rows[i].size(), 512u * 9u);
    double worst = 0;
    for (int p = 0; p < 512; ++p)
      for (int ch = 0; ch < 9; ++ch)
        worst = std::max(worst, std::fabs(device_.panning[p][ch] - rows[i][p * 9 + ch]));
    EXPECT_LT(worst, 2e-6);
  }
  UseFormat(AL_FORMAT_51CHN32);
  const int order51[] = {kFrontLeft,    kFrontRight, kFrontCentre,
                         kLowFrequency, kBackLeft,   kBackRight};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(device_.speakerOrder[i], order51[i]);
  // The 512 entries cover a full turn, so 128 is a quarter, pi/2. From the half turn on angles are
  // negative: 256 gives -pi, not pi, and 384 gives -pi/2.
  EXPECT_NEAR(aluLUTpos2Angle(128), M_PI / 2, 1e-6);
  EXPECT_NEAR(aluLUTpos2Angle(384), -M_PI / 2, 1e-6);
  EXPECT_NEAR(aluLUTpos2Angle(256), -M_PI, 1e-6);
}

TEST_F(MixerTest, SourceGainsMatchTheReference) {
  struct Case {
    const char* layout;
    ALenum format;
    // Must describe the same scene as the set function beside it, so change both together. The
    // model numbers are the values of the AL constants, 0xD004 being AL_LINEAR_DISTANCE_CLAMPED.
    std::string python;  // the reference's description
    std::function<void(ALuint)> set;
  };
  const std::vector<Case> cases = {
      {"centred mono on stereo", AL_FORMAT_STEREO_FLOAT32, "'pos': [0, 0, 0]", [](ALuint) {}},
      {"10 to the right", AL_FORMAT_STEREO_FLOAT32, "'pos': [10, 0, 0]",
       [](ALuint s) { alSource3f(s, AL_POSITION, 10, 0, 0); }},
      {"behind on the left, linear clamped", AL_FORMAT_51CHN32,
       "'pos': [-3, 1, 4], 'model': 0xD004, 'ref': 2, 'max': 20, 'rolloff': 0.5",
       [](ALuint s) {
         alSource3f(s, AL_POSITION, -3, 1, 4);
         alSourcei(s, AL_DISTANCE_MODEL, AL_LINEAR_DISTANCE_CLAMPED);
         alSourcef(s, AL_REFERENCE_DISTANCE, 2);
         alSourcef(s, AL_MAX_DISTANCE, 20);
         alSourcef(s, AL_ROLLOFF_FACTOR, 0.5f);
       }},
      {"exponent model, cone and gain limits", AL_FORMAT_QUAD32,
       "'pos': [5, 0, -5], 'model': 0xD005, 'rolloff': 1.5, 'dir': [0, 0, 1], 'inner': 30, "
       "'outer': 200, 'outergain': 0.2, 'gain': 0.8, 'mingain': 0.01, 'maxgain': 0.9",
       [](ALuint s) {
         alSource3f(s, AL_POSITION, 5, 0, -5);
         alSourcei(s, AL_DISTANCE_MODEL, AL_EXPONENT_DISTANCE);
         alSourcef(s, AL_ROLLOFF_FACTOR, 1.5f);
         alSource3f(s, AL_DIRECTION, 0, 0, 1);
         alSourcef(s, AL_CONE_INNER_ANGLE, 30);
         alSourcef(s, AL_CONE_OUTER_ANGLE, 200);
         alSourcef(s, AL_CONE_OUTER_GAIN, 0.2f);
         alSourcef(s, AL_GAIN, 0.8f);
         alSourcef(s, AL_MIN_GAIN, 0.01f);
         alSourcef(s, AL_MAX_GAIN, 0.9f);
       }},
      {"moving source and listener, turned listener", AL_FORMAT_71CHN32,
       "'pos': [2, 0, 3], 'vel': [-30, 0, 0], 'lvel': [0, 0, 12], 'lpos': [1, 0, 1], "
       "'at': [1, 0, 0], 'up': [0, 1, 0], 'model': 0xD001, 'lgain': 0.5, 'doppler': 0.5",
       [](ALuint s) {
         alSource3f(s, AL_POSITION, 2, 0, 3);
         alSource3f(s, AL_VELOCITY, -30, 0, 0);
         alListener3f(AL_VELOCITY, 0, 0, 12);
         alListener3f(AL_POSITION, 1, 0, 1);
         // The first three numbers are the facing direction, the last three the up vector, as 'at'
         // and 'up' in the Python text.
         const float o[6] = {1, 0, 0, 0, 1, 0};
         alListenerfv(AL_ORIENTATION, o);
         alSourcei(s, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE);
         alListenerf(AL_GAIN, 0.5f);
         alSourcef(s, AL_DOPPLER_FACTOR, 0.5f);
       }},
  };
  std::string request = "{'what': 'gains', 'cases': [";
  // Runs parallel to the cases and their formats; a new case needs its layout name at the same
  // position.
  const char* names[] = {"stereo", "stereo", "5.1", "quad", "7.1"};
  for (size_t i = 0; i < cases.size(); ++i)
    request += std::string("{'layout': '") + names[i] + "', " + cases[i].python + "},";
  request += "]}";
  auto rows = RunReference(request);
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].layout);
    UseFormat(cases[i].format);
    // The last case changes the listener, which belongs to the context and not to the source, so
    // it goes back to its defaults before each case.
    context_->listener = ALlistener();
    ALuint s = NewSource();
    cases[i].set(s);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    float gains[9], pitch;
    CalcSourceParams(Source(s), context_, &device_, Source(s)->gain, gains, &pitch);
    // Nine speaker gains, then the pitch.
    ASSERT_EQ(rows[i].size(), 10u);
    for (int o = 0; o < 9; ++o) EXPECT_NEAR(gains[o], rows[i][o], 2e-6) << "output " << o;
    EXPECT_NEAR(pitch, rows[i][9], 2e-6);
  }
  // The two cases the reference shares with the plain numbers.
  EXPECT_NEAR(rows[0][0], M_SQRT1_2, 1e-6);
  EXPECT_NEAR(rows[0][1], M_SQRT1_2, 1e-6);
  EXPECT_NEAR(rows[1][0], 0.0, 1e-6);
  EXPECT_NEAR(rows[1][1], 0.1, 1e-6);
  UseFormat(AL_FORMAT_STEREO_FLOAT32);
  EXPECT_NEAR(device_.panning[128][kFrontRight], 1.0, 1e-6);
}

TEST_F(MixerTest, ALoopingBufferInterpolatesAcrossItsEndOnlyAfterAMove) {
  std::vector<int16_t> samples(100);
  for (int i = 0; i < 100; ++i) samples[i] = (int16_t)(i * 100);
  // Breaks the ramp at frame 0, so that blending across the loop can't be confused with any other
  // pair.
  samples[0] = 3000;
  ALuint s = Play(samples, AL_FORMAT_MONO16, 48000, true);
  ALsource* src = Source(s);
  // The loader is called without a mix around it, so pitch and position are written straight into
  // the source. A fraction of 8192 is half of the 16384 that make one frame.
  src->resamplePitch = 1.0f;
  src->position_frames = 98;
  src->position_fraction = 8192;
  float out[4];
  ASSERT_EQ(Resample_Mono16(out, 4, src->buffer, src, &device_), 4);
  const float k = 1.0f / 32768.0f;
  // In sample units the three results are 9850, 6450 and 1550.
  EXPECT_FLOAT_EQ(out[0], (0.5f * 9800 + 0.5f * 9900) * k);
  EXPECT_FLOAT_EQ(out[1], (0.5f * 9900 + 0.5f * 3000) * k) << "moved onto 99: partner is frame 0";
  EXPECT_FLOAT_EQ(out[2], (0.5f * 3000 + 0.5f * 100) * k);
  src->position_frames = 99;
  ASSERT_EQ(Resample_Mono16(out, 1, src->buffer, src, &device_), 1);
  EXPECT_FLOAT_EQ(out[0], 9900 * k) << "a block starting on 99 pairs it with itself";
}

TEST_F(MixerTest, ResamplingSteps) {
  // Steps are source frames per output frame in units of 1/16384. 2 * 24000 / 48000 is one whole
  // frame, 16384; 44100 / 48000 gives 15052.8, truncated to 15052.
  EXPECT_EQ(aluResampleStep(1.0f, 2.0f, 24000, 48000), 16384u);
  EXPECT_EQ(aluResampleStep(1.0f, 1.0f, 44100, 48000), 15052u);
  // The limit of 2^23 is 512 source frames per output frame.
  EXPECT_EQ(aluResampleStep(1e30f, 1.0f, 48000, 48000), 1u << 23) << "clamped, not wrapped";
  EXPECT_EQ(aluResampleStep(NAN, 1.0f, 48000, 48000), 0u);
  // Pitch 2 on a 24000 Hz buffer reads one source frame per output frame.
  std::vector<int16_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = (int16_t)(i * 256);
  ALuint s = Play(ramp, AL_FORMAT_MONO16, 24000, false);
  alSourcef(s, AL_PITCH, 2.0f);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  auto out = Mix(8);
  // Even places in the interleaved output are the left channel.
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i * 2], i * 256 / 32768.0f);
  EXPECT_EQ(Source(s)->position_frames, 8u);
}

// The loaders' rule worked frame by frame: the sample at the position and its partner
// (the next frame inside the buffer, frame 0's loop start after a move onto the last
// frame of a looping buffer, else the frame itself), then the 14-bit advance.
std::vector<float> MixerFrameByFrame(const std::vector<int16_t>& samples, bool looping,
                                     uint32_t pos, uint32_t frac, uint32_t step, int frames) {
  std::vector<float> out;
  const uint32_t end = (uint32_t)samples.size();
  // Set once the position has advanced within this block. It separates arriving on the last frame,
  // which pairs with frame 0 in a loop, from starting there, which pairs the frame with itself.
  bool moved = false;
  const auto value = [&](uint32_t i) { return (float)samples[i] * (1.0f / 32768.0f); };
  while ((int)out.size() < frames) {
    if (pos >= end) {
      // Data that ends early gives fewer frames than asked for, and the loader's return value must
      // equal that shorter length.
      if (!looping) break;
      pos %= end;
    }
    const uint32_t partner = pos + 1 < end ? pos + 1 : (looping && moved ? 0 : pos);
    const float t = (float)frac * (1.0f / 16384.0f);
    out.push_back((1.0f - t) * value(pos) + t * value(partner));
    frac += step;
    // Whole frames carry over from the fraction. From 9001, a step of 15052 makes 24053: one frame
    // on, with 7669 left. A step above 16384 can move several frames at once.
    pos += frac >> 14;
    frac &= 0x3FFF;
    moved = true;
    if (pos >= end && !looping) break;
  }
  return out;
}

TEST_F(MixerTest, AVoiceOfAnyPitchGetsTheFrameByFrameInterpolationToTheBit) {
  // Pitch 1 from 44.1 kHz, a lower and a higher pitch (the long-step path), the same
  // rate, a pitch of exactly two frames; starts on odd fractions, close to the end, and
  // blocks that cross a loop.
  std::vector<int16_t> samples(3001);
  // A sine plus a seven-step sawtooth makes neighbouring samples differ unevenly, so a wrong
  // partner shows. The sum stays within 14700 either way and fits in 16 bits.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (int16_t)(12000.0 * std::sin(0.037 * (double)i) + (double)(i % 7) * 900 - 2700);
  // The start at 2990 is the case that runs out: the 11 frames left give 12 outputs at 0.91875
  // frames each, although 64 are asked for.
  const struct {
    int frequency;
    float pitch;
    uint32_t pos, frac;
    int frames;
    bool looping;
  } cases[] = {
      {44100, 1.0f, 0, 0, 1024, false},       {44100, 1.0f, 17, 9001, 1024, false},
      {44100, 0.5f, 3, 1, 777, false},        {48000, 1.0f, 5, 0, 512, false},
      {44100, 1.7f, 0, 123, 1024, false},     {24000, 2.0f, 1, 0, 300, false},
      {44100, 1.0f, 2400, 16000, 1024, true}, {44100, 1.3f, 2900, 5, 1024, true},
      {44100, 1.0f, 2990, 77, 64, false},     {22050, 0.25f, 2999, 3, 100, true},
  };
  for (const auto& c : cases) {
    const ALuint s = Play(samples, AL_FORMAT_MONO16, c.frequency, c.looping);
    ALsource* src = Source(s);
    alSourcef(s, AL_PITCH, c.pitch);
    // Must equal the first argument of aluResampleStep below, or the expected and the actual steps
    // would differ.
    src->resamplePitch = 1.0f;
    src->position_frames = c.pos;
    src->position_fraction = c.frac;
    const uint32_t step = aluResampleStep(1.0f, c.pitch, c.frequency, device_.frequency);
    const std::vector<float> want =
        MixerFrameByFrame(samples, c.looping, c.pos, c.frac, step, c.frames);
    std::vector<float> got((size_t)c.frames, -99.0f);
    const int produced = Resample_Mono16(got.data(), c.frames, src->buffer, src, &device_);
    ASSERT_EQ(produced, (int)want.size()) << c.frequency << " Hz at pitch " << c.pitch;
    // Compared exactly, not within a tolerance, so even a rewrite of the blend that rounds
    // differently in the last bit fails here.
    for (int i = 0; i < produced; ++i)
      ASSERT_EQ(got[(size_t)i], want[(size_t)i])
          << "frame " << i << " of " << c.frequency << " Hz at pitch " << c.pitch;
    alSourceStop(s);
  }
}

TEST_F(MixerTest, StereoSpreadOverSixOutputs) {
  const float scratch[] = {1.0f, 0.5f};  // one stereo frame: left 1, right 0.5
  float gains[9] = {1, 1, 1, 1, 1, 1, 0, 0, 0};
  // The applied gains equal the target gains, so no fade hides the spreading weights.
  float applied[9] = {1, 1, 1, 1, 1, 1, 0, 0, 0};
  float out[6] = {};
  aluMix(2, scratch, 6, out, applied, gains, 0, 0, 1);
  // Outputs 0 and 4 take the left channel, 1 and 5 the right. Outputs 2 and 3 take half of each:
  // 0.5 * 1 + 0.5 * 0.5 = 0.75.
  const float expected[6] = {1.0f, 0.5f, 0.75f, 0.75f, 1.0f, 0.5f};
  for (int o = 0; o < 6; ++o) EXPECT_FLOAT_EQ(out[o], expected[o]) << o;
  struct Row {
    int outputs, channel, output;
    float weight;
  };
  // A single output takes half of each channel, so two full channels don't add up to double.
  // Counts of 3 and 7 have no stereo spread and get 0.
  const Row rows[] = {{1, 0, 0, 0.5f}, {1, 1, 0, 0.5f}, {2, 1, 1, 1}, {2, 1, 0, 0},
                      {4, 0, 2, 1},    {4, 1, 2, 0},    {8, 0, 6, 1}, {8, 1, 7, 1},
                      {8, 1, 3, 0.5f}, {3, 0, 0, 0},    {7, 0, 0, 0}, {6, 1, 4, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(aluStereoSpread(r.outputs, r.channel, r.output), r.weight)
        << r.outputs << " " << r.channel << " " << r.output;
}

TEST_F(MixerTest, AGainChangeFadesLinearlyOverTheNextBlock) {
  std::vector<float> ones(4800, 1.0f);
  ALuint s = Play(ones, AL_FORMAT_MONO_FLOAT32, 48000, true);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
  const int n = 512;
  auto first = Mix(n);
  // The first mix has no earlier gain to fade from and starts at its target.
  for (int i = 0; i < n * 2; ++i) ASSERT_FLOAT_EQ(first[i], 1.0f) << "no ramp on the first mix";
  alSourcef(s, AL_GAIN, 0.0f);
  auto fade = Mix(n);
  for (int i = 0; i < n; ++i) {
    // Frame 0 still has the old gain, and frame 511 is at 1/512. The target itself is reached only
    // with the next block.
    EXPECT_NEAR(fade[i * 2], 1.0 - (double)i / n, 1e-5) << i;
    EXPECT_EQ(fade[i * 2], fade[i * 2 + 1]);
  }
  auto after = Mix(n);
  for (float v : after) ASSERT_EQ(v, 0.0f) << "gains of 0.001 or less add nothing";
}

TEST_F(MixerTest, BothChannelsOfAStereoSourceRampFromThePreviousGains) {
  std::vector<float> frames(2 * 4800);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 2) ? 0.5f : 1.0f;
  ALuint s = Play(frames, AL_FORMAT_STEREO_FLOAT32, 48000, true);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  const int n = 256;
  // This block makes full gain the previous one, from which the next block fades.
  Mix(n);
  alSourcef(s, AL_GAIN, 0.5f);
  auto out = Mix(n);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f) << "the right channel starts from the old gain too";
  // On the last frame the gain has fallen by 255/256 of the way from 1 to 0.5, so the right
  // channel is just 0.25/256 above its final 0.25.
  EXPECT_NEAR(out[(n - 1) * 2 + 1], 0.25 + 0.25 / n, 1e-5);
}

TEST_F(MixerTest, AFlatSourceGetsExactlyTheListenerGain) {
  ALuint s = NewSource();
  alSourcei(s, AL_FLAT_SOURCE, 1);
  alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
  // A position that would change gain and panning for an ordinary source; here it must make no
  // difference. Outputs that stereo doesn't have stay at 0.
  alSource3f(s, AL_POSITION, 40, 3, -2);
  alListenerf(AL_GAIN, 0.7f);
  float gains[9], pitch = 0;
  CalcSourceParams(Source(s), context_, &device_, 1.0f, gains, &pitch);
  EXPECT_EQ(gains[0], 0.7f);
  EXPECT_EQ(gains[1], 0.7f);
  EXPECT_EQ(gains[2], 0.0f);
  EXPECT_EQ(pitch, 1.0f);
}

TEST_F(MixerTest, APlayAfterTheLastMixStartsInsideTheBlock) {
  std::vector<float> ones(48000, 1.0f);
  aluSetLastMixTime(1000000);
  // Set before the play, because the start offset comes from its distance to the last mix: 5000
  // microseconds at 48000 Hz are 240 frames. The block then has 1600 - 240 = 1360 frames left for
  // the source.
  g_AudioFrameTime = 1005000;  // 5 ms later
  ALuint s = Play(ones, AL_FORMAT_MONO_FLOAT32, 48000, false);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  g_fakeNow = 1033333;
  std::vector<float> out(1600 * 2, 0.0f);
  // Mixing and advancing are called separately, so that framesMixed can be read in between.
  aluMixData(&device_, out.data(), 1600);
  EXPECT_EQ(Source(s)->framesMixed, 1360);
  for (int i = 0; i < 240; ++i) ASSERT_EQ(out[i * 2], 0.0f) << i;
  for (int i = 240; i < 1600; ++i) ASSERT_EQ(out[i * 2], 1.0f) << i;
  aluAdvanceSources(&device_, 1600);
  EXPECT_EQ(Source(s)->position_frames, 1360u);
  // The mix stores the clock's time as the new reference for later plays.
  EXPECT_EQ(aluLastMixTime(), 1033333);
}

TEST_F(MixerTest, SixteenBitOutputIsClampedAndTruncated) {
  UseFormat(AL_FORMAT_STEREO16);
  const std::vector<float> values = {2.0f, -2.0f, 0.5f, -0.50001f};
  ALuint s = Play(values, AL_FORMAT_MONO_FLOAT32, 48000, false);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  int16_t out[8];
  aluMixData(&device_, out, 4);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2], -32768);
  // 0.5 * 32768 is 16384 exactly. -0.50001 gives about -16384.3, which truncation towards zero
  // makes -16384, where rounding down would give -16385.
  EXPECT_EQ(out[4], 16384);
  EXPECT_EQ(out[6], -16384);
}

TEST_F(MixerTest, DataEndingInsideABlockStopsTheSourceAndQueuesAdvance) {
  // 100 frames at 0.25 and 50 at 0.5, so the change of level marks where the second buffer takes
  // over, and 50 of the 200 mixed frames are left silent.
  std::vector<int16_t> a(100, 8192), b(50, 16384);
  ALuint s = NewSource();
  ALuint q[2];
  alGenBuffers(2, q);
  alBufferData(q[0], AL_FORMAT_MONO16, a.data(), 200, 48000);
  alBufferData(q[1], AL_FORMAT_MONO16, b.data(), 100, 48000);
  alSourceQueueBuffers(s, 2, q);
  alSourcei(s, AL_FLAT_SOURCE, 1);
  alSourcePlay(s);
  auto out = Mix(200);
  EXPECT_FLOAT_EQ(out[99 * 2], 0.25f) << "the last frame of the first buffer";
  EXPECT_FLOAT_EQ(out[100 * 2], 0.5f) << "the queue continues";
  EXPECT_FLOAT_EQ(out[149 * 2], 0.5f);
  EXPECT_EQ(out[150 * 2], 0.0f) << "silent after the data";
  ALsource* src = Source(s);
  EXPECT_EQ(src->state, AL_STOPPED);
  EXPECT_EQ(src->buffer, nullptr);
  EXPECT_EQ(src->buffersProcessed, 1);
  EXPECT_EQ(src->position_frames, 0u);
}

TEST_F(MixerTest, FormatsWithoutALoaderAreSkippedWithAMessage) {
  std::vector<double> doubles(64, 0.5);
  // The buffer accepts the format and the play succeeds; only the mixer has no loader for 8-byte
  // samples. It reports this and still writes a silent block.
  ALuint s = Play(doubles, AL_FORMAT_MONO_DOUBLE_EXT, 48000, false);
  (void)s;
  MixerCapturingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  auto out = Mix(16);
  DebugConsole = saved;
  EXPECT_EQ(console.text, "no mixing function for 1 source channels 8 source bytes\n");
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

// Uses no fixture, because a fixture would make a context current. Without one the mixer doesn't
// even write silence: the 3s stay in place.
TEST(MixerNoContext, BlocksAreLeftUnchangedWithoutAContext) {
  alcMakeContextCurrent(nullptr);
  ALCdevice_struct device;
  aluInitPanning(&device);
  float out[4] = {3, 3, 3, 3};
  aluMixData(&device, out, 2);
  aluAdvanceSources(&device, 2);
  for (float v : out) EXPECT_EQ(v, 3.0f);
}

}  // namespace

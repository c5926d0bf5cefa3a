// The audio overlay's table of sources, read from the texts and rectangles it queues:
// which sources get a row, the row colours by state, the columns and the queue bars.
#include "audio/audio_debug_overlay.h"
#include "audio/audio_buffer_sound.h"
#include "audio/audio_manager_fixture.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "run/async_events.h"

using namespace kvaudiotest;
using namespace kval;

namespace {

// One recorded drawing call. Rectangles have an empty string in what; texts have a width of 0,
// because the text callback is given none.
struct Drawn {
  bool text;
  float x, y, width;
  uint32_t colour;
  std::string what;
};
// Global because the recording callbacks capture nothing and so cannot reach the fixture. It keeps
// the order of drawing, which the tests rely on when they index into it.
std::vector<Drawn> g_audio_debug_overlay_drawn;

class AudioOverlayTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    Async_FreeAll();
    saved_ = g_AudioOverlayOps;
    // The height is dropped, since no test looks at it.
    g_AudioOverlayOps.drawRect = [](float x, float y, float w, float, uint32_t colour) {
      g_audio_debug_overlay_drawn.push_back({false, x, y, w, colour, ""});
    };
    g_AudioOverlayOps.drawTextOutlined = [](float x, float y, uint32_t, uint32_t colour,
                                            const char* text) {
      g_audio_debug_overlay_drawn.push_back({true, x, y, 0, colour, text});
    };
    // A fixed 8 units per character makes the columns predictable: "MMM" is 24 wide, "MMMMM" 40
    // and "MMMMMMMM" 64.
    g_AudioOverlayOps.textWidth = [](const char* text) { return 8.0f * float(strlen(text)); };
    // Puts the headings at 100 and 114, the first source row at 128 and a second one, if there
    // were any, at 142.
    g_AudioOverlayOps.lineHeight = [] { return 14.0f; };
    g_audio_debug_overlay_drawn.clear();
  }
  void TearDown() override {
    g_AudioOverlayOps = saved_;
    // Audio is shut down while the buffers still exist, because the queue test ends with a queue
    // still playing from one.
    Audio_Shutdown();
    Async_FreeAll();
    Buffer_FreeAll();
    AudioManagerTest::TearDown();
  }
  // The texts of the row at y, left to right.
  std::vector<Drawn> Row(float y) {
    // Comparing floats exactly works here because the rows lie at whole numbers. Left to right is
    // simply the order in which the overlay draws a row.
    std::vector<Drawn> row;
    for (const Drawn& d : g_audio_debug_overlay_drawn)
      if (d.text && d.y == y) row.push_back(d);
    return row;
  }
  AudioOverlayOps saved_;
};

TEST_F(AudioOverlayTest, OnlyPlayedSourcesHaveRowsColouredByTheirState) {
  LoadWavs({SoxWav({"1", "sine", "440"})});
  Audio_DrawDebugOverlay();
  ASSERT_EQ(g_audio_debug_overlay_drawn.size(), 2u)
      << "128 sources never played: the two headings only";
  EXPECT_EQ(g_audio_debug_overlay_drawn[0].what, "Audio Debug!");
  EXPECT_EQ(g_audio_debug_overlay_drawn[0].y, 100);
  EXPECT_EQ(g_audio_debug_overlay_drawn[1].what, "Active Sources");
  EXPECT_EQ(g_audio_debug_overlay_drawn[1].y, 114);

  const int32_t id = Audio_PlaySoundPlain(0, 1, 0);
  const AudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  // Taken while the voice still owns its source. The row must keep showing this number after the
  // stop, when the voice no longer has it.
  const std::string source = std::to_string(Audio_SourceOf(voice));
  Mix(441);
  struct Case {
    const char* step;
    uint32_t colour;
  } cases[] = {{"playing", 0xFFFFFFFFu}, {"paused", 0xFF00FFFFu}, {"stopped", 0xFF0000FFu}};
  // The steps build on each other and must run in this order: the voice is paused, then resumed so
  // that it can be stopped, and the ticks let the stop finish.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    if (std::string(c.step) == "paused") Audio_PauseSound(id);
    if (std::string(c.step) == "stopped") {
      Audio_ResumeSound(id);
      Audio_StopSound(id);
      Tick(3);
    }
    g_audio_debug_overlay_drawn.clear();
    Audio_DrawDebugOverlay();
    const std::vector<Drawn> row = Row(128);
    ASSERT_EQ(row.size(), 7u);
    for (const Drawn& d : row) EXPECT_EQ(d.colour, c.colour) << d.what;
    EXPECT_EQ(row[0].what, source);
    EXPECT_EQ(row[0].x, 10);
    EXPECT_EQ(row[1].x, 34);   // one "MMM" on
    // 10 + 4 * 24 + 40 = 146, and two columns of 64 further on is 274.
    EXPECT_EQ(row[5].x, 146);  // four "MMM" and a "MMMMM"
    EXPECT_EQ(row[6].x, 274);  // and two "MMMMMMMM"
    EXPECT_EQ(row[6].what.size(), 8u) << "the play position in eight hex digits";
    EXPECT_TRUE(Row(142).empty()) << "one row only";
  }
  // The list still holds the drawing of the last step, the stopped one.
  const std::vector<Drawn> row = Row(128);
  EXPECT_EQ(row[1].what, "-1") << "a stopped voice no longer owns its source";
  EXPECT_EQ(row[5].what, "none      ");
}

TEST_F(AudioOverlayTest, AQueueShowsABarPerPartWithAMarkerOnTheCurrentOne) {
  // With one channel of 16-bit samples, 8820 bytes are 4410 frames, so each queued half lasts 2205
  // frames and the 441 mixed below are one fifth of it.
  std::vector<uint8_t> bytes(8820, 0);
  const int32_t buffer = Buffer_Create(int32_t(bytes.size()), buffer_fixed, 1);
  Buffer_Get(buffer)->WriteBlock(buffer_u8, bytes.data(), int32_t(bytes.size()));
  const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 44100, 0);
  ASSERT_GT(Audio_QueueSound(queue, buffer, 0, 4410), 0);
  ASSERT_GT(Audio_QueueSound(queue, buffer, 4410, 4410), 0);
  ASSERT_GT(Audio_PlaySoundPlain(queue, 1, 0), 0);
  Mix(441);  // a fifth of the first part
  Audio_DrawDebugOverlay();
  std::vector<Drawn> rects;
  for (const Drawn& d : g_audio_debug_overlay_drawn)
    if (!d.text) rects.push_back(d);
  ASSERT_EQ(rects.size(), 3u);
  // The bars begin where the last column ends: 274 plus eight hex digits of 8 units is 338.
  EXPECT_EQ(rects[0].x, 338);
  EXPECT_EQ(rects[0].width, 100);
  EXPECT_EQ(rects[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(rects[1].width, 1) << "the marker follows the first bar";
  EXPECT_EQ(rects[1].colour, 0xFFFF0000u);
  // One fifth of a bar 100 wide is 20, with a tolerance of one unit for rounding.
  EXPECT_NEAR(rects[1].x, 338 + 20, 1.0);
  // 338 + 100 for the first bar, then a gap of 5.
  EXPECT_EQ(rects[2].x, 443);
  const std::vector<Drawn> row = Row(128);
  // The seven usual columns plus one name for each of the two queued parts.
  ASSERT_EQ(row.size(), 9u);
  EXPECT_EQ(row[3].what, "2") << "queued parts";
  EXPECT_EQ(row[7].x, 378) << "the part's name inside its bar";
  EXPECT_EQ(row[7].colour, 0xFFFF0000u);
}

}  // namespace

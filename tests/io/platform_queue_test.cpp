// The platform step with the pause event, the achievement request queue and its cache
// file, the achievement and cloud built-ins, the cloud completion and the callback queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/ds_queues.h"
#include "data/ds_tables.h"
#include "io/game_window.h"
#include "io/input.h"
#include "io/platform_family.h"
#include "io/window_state.h"
#include "platform/window/window_event.h"
#include "platform_fixture.h"
#include "run/async_events.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

// Drives the platform layer by hand, mostly one Platform_Tick at a time, and checks the queue
// contents, the queue's state number, the cache file and the console text after chosen steps. The
// achievement queue, its availability flag and the callback queue outlive a test, so the fixture
// puts them back after each one. Tests fill the achievement queue from a cache image built with
// Record or through Platform_QueueAchievementRequest. The cloud and callback queue tests make
// their own calls and need no step.
std::string Record(uint32_t kind, const std::string& name, uint32_t value) {
  std::string r;
  for (int i = 0; i < 4; ++i) r += char(kind >> (8 * i));
  r += name;
  r += '\0';
  // Low byte first, as for the kind: 1234 is 0x04D2 and is stored as D2 04 00 00. The record has
  // no length field, so the zero byte after the name is what tells where the value begins.
  for (int i = 0; i < 4; ++i) r += char(value >> (8 * i));
  return r;
}

// Gives the bits of the float, not its converted value: 50.0f becomes 0x42480000. The queue and
// the file carry a plain 32-bit word, so float amounts have to be compared in this form.
uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Holds the name as a std::string, so == compares text rather than pointers and a snapshot stays
// usable after the queue changes.
struct Queued {
  int32_t kind;
  std::string name;
  uint32_t value;
  bool operator==(const Queued& o) const {
    return kind == o.kind && name == o.name && value == o.value;
  }
};

std::vector<Queued> QueueContents() {
  std::vector<Queued> out;
  int32_t kind;
  const char* name;
  uint32_t value;
  // Relies on Platform_AchievementQueueAt returning false for the first index past the last entry.
  for (int32_t i = 0; Platform_AchievementQueueAt(i, &kind, &name, &value); ++i)
    out.push_back({kind, name, value});
  return out;
}

class PlatformQueueTest : public ::testing::Test {
 protected:
  // The queue is cleared again after registration so that a test starts empty whatever registering
  // does to it. The console text is cleared last, because lines_ is already collecting while this
  // runs.
  void SetUp() override {
    Platform_ClearAchievementQueue();
    EnsurePlatformFamily();
    Platform_ClearAchievementQueue();
    Platform_SetAchievementsAvailable(false);
    lines_.Clear();
  }
  // Runs even when an ASSERT leaves a test early, so no entry, flag or callback queue index
  // reaches the next test.
  void TearDown() override {
    Platform_ClearAchievementQueue();
    Platform_SetAchievementsAvailable(false);
    Platform_SetCallbackQueue(-1);
  }
  ConsoleLines lines_;
};

TEST_F(PlatformQueueTest, FocusLostToAnotherProgramPausesForOneStep) {
  IO_Reset();
  WindowState_Reset();
  WindowEvent lost;
  lost.kind = WindowEventKind::kFocusLost;
  Window_Proc(lost);

  // One focus loss is used up over two steps: the first sets os_is_paused to 1, the second returns
  // it to 0, and the third prints nothing. The text is cleared between steps so that each
  // comparison sees the lines of one step only.
  Platform_Tick();
  EXPECT_EQ(Num(CallBuiltin("os_is_paused", {})), 1);
  EXPECT_EQ(lines_.text(), "Pause event has been registered for this frame\n");
  lines_.Clear();
  Platform_Tick();
  EXPECT_EQ(Num(CallBuiltin("os_is_paused", {})), 0);
  EXPECT_EQ(lines_.text(), "Pause event has been unregistered\n");
  lines_.Clear();
  Platform_Tick();
  EXPECT_EQ(lines_.text(), "");
  IO_Reset();
  WindowState_Reset();
}

TEST_F(PlatformQueueTest, CacheFileRecordsQueueInOrderAndAreWrittenBackWhole) {
  ScratchAreas areas;
  const std::string file = areas.SaveFile("playerachievementcache.dat");
  EXPECT_STREQ(Platform_AchievementCacheName(), "playerachievementcache.dat");
  // Each record takes 9 bytes plus its name, so this image is 14 + 14 + 9 = 37 bytes. The third
  // record shows that an empty name is kept as a record and does not end the reading.
  const std::string image = Record(1, "board", 1234) + Record(2, "first", FloatWord(50.0f)) +
                            Record(3, "", FloatWord(-1.5f));
  WriteFile(file, image);

  Platform_LoadAchievementCache();
  const std::vector<Queued> expected = {
      {1, "board", 1234}, {2, "first", FloatWord(50.0f)}, {3, "", FloatWord(-1.5f)}};
  EXPECT_EQ(QueueContents(), expected);
  EXPECT_EQ(ReadFile(file), image);

  // Nothing sends them here: the steps keep them, and shutdown writes them again.
  for (int i = 0; i < 5; ++i) Platform_Tick();
  // With the file gone, the matching contents below can only come from Platform_Finalise.
  std::remove(file.c_str());
  Platform_Finalise();
  EXPECT_EQ(ReadFile(file), image);

  // A second load finds the queue full and reads nothing.
  Platform_LoadAchievementCache();
  // Reading the file again on top of the queue would give 6 entries here.
  EXPECT_EQ(Platform_AchievementQueueCount(), 3);

  // An empty queue writes nothing: the last file stays.
  Platform_ClearAchievementQueue();
  Platform_Finalise();
  EXPECT_EQ(ReadFile(file), image);
}

TEST_F(PlatformQueueTest, CutRecordsAtTheEndAreDropped) {
  const std::string whole = Record(1, "a", 7) + Record(2, "bc", 8);
  const std::string full = Record(3, "tail", 9);
  struct Case {
    const char* what;
    std::string image;
    size_t records;
  };
  // The last record is 13 bytes long, and the cuts fall in each of its parts: 3 bytes end inside
  // the kind, 6 leave "ta" with no zero byte, and 12 leave three of the value's four bytes.
  const std::vector<Case> cases = {
      {"kind cut", whole + full.substr(0, 3), 2},
      {"name without its end", whole + full.substr(0, 6), 2},
      {"value cut", whole + full.substr(0, full.size() - 1), 2},
      {"whole", whole + full, 3},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<Queued> got;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // reaches it through the user argument.
    const int32_t n = Platform_ParseAchievementCache(
        reinterpret_cast<const uint8_t*>(c.image.data()), int32_t(c.image.size()),
        [](int32_t kind, const char* name, uint32_t value, void* user) {
          static_cast<std::vector<Queued>*>(user)->push_back({kind, name, value});
        },
        &got);
    EXPECT_EQ(size_t(n), c.records) << c.what;
    ASSERT_EQ(got.size(), c.records) << c.what;
    // The second record is compared as well, since a count alone would not show a damaged name or
    // value. The empty image has no such entry to index.
    if (c.records >= 2) {
      EXPECT_EQ(got[1], (Queued{2, "bc", 8})) << c.what;
    }
  }
}

TEST_F(PlatformQueueTest, TheQueueStopsTakingRequestsPastItsLimit) {
  // A save area that cannot be written: every rewrite fails quickly and is ignored.
  SaveArea_SetSaveDirectory("/proc/no-such-place");
  const uint32_t word = 1;
  // The request that finds 2048 entries is still taken and the one that finds 2049 is not, so 2050
  // calls leave 2049. Requests queued directly are kept even while achievements are unavailable.
  for (int i = 0; i < 2050; ++i) Platform_QueueAchievementRequest(1, "s", &word);
  EXPECT_EQ(Platform_AchievementQueueCount(), 2049);
  SaveArea_Reset();
}

TEST_F(PlatformQueueTest, UnknownKindAtTheHeadIsRemovedAndBacksOff) {
  SaveArea_SetSaveDirectory("/proc/no-such-place");
  const uint32_t word = 0;
  Platform_QueueAchievementRequest(7, "odd", &word);
  Platform_QueueAchievementRequest(1, "score", &word);
  Platform_SetAchievementsAvailable(true);
  Platform_Tick();
  EXPECT_EQ(Platform_AchievementQueueCount(), 1);
  EXPECT_EQ(Platform_AchievementQueueState(), 4);
  // The back-off outlasts 600 further steps and ends on the 601st, which only returns the state to
  // 0. Handing over the next request takes one more step.
  for (int i = 0; i < 600; ++i) Platform_Tick();
  EXPECT_EQ(Platform_AchievementQueueState(), 4);
  Platform_Tick();
  EXPECT_EQ(Platform_AchievementQueueState(), 0);
  Platform_Tick();  // the score is handed over and waits for its answer
  EXPECT_EQ(Platform_AchievementQueueState(), 1);
  // The answer is reported between steps, and the step after it acts on it. After a failure the
  // request stays queued, so the count is still 1.
  Platform_AchievementRequestDone(false);
  Platform_Tick();  // a failure moves it to the tail and backs off
  EXPECT_EQ(Platform_AchievementQueueState(), 4);
  EXPECT_EQ(Platform_AchievementQueueCount(), 1);
  // These steps wait out the second back-off, and the single step after them hands the score over
  // again. The successful answer then removes it on the following step, with no back-off.
  for (int i = 0; i < 601; ++i) Platform_Tick();
  Platform_Tick();
  Platform_AchievementRequestDone(true);
  Platform_Tick();
  EXPECT_EQ(Platform_AchievementQueueCount(), 0);
  EXPECT_EQ(Platform_AchievementQueueState(), 0);
  SaveArea_Reset();
}

TEST_F(PlatformQueueTest, AchievementArgumentsAreChecked) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;  // "" none
  };
  // achievement_post needs the string first and the number second, while cloud_string_save accepts
  // one string in either place and fails only when both arguments are numbers.
  const std::vector<Case> cases = {
      {"achievement_post", {RValue("a"), 50.0}, ""},
      {"achievement_post", {50.0, RValue("a")}, "Illegal argument type"},
      {"achievement_post", {RValue("a")}, "Illegal argument count"},
      {"achievement_increment", {RValue("a"), RValue("b")}, "Illegal argument type"},
      {"achievement_post_score", {RValue("board"), 3.0}, ""},
      {"Vexo_PostScore", {RValue("board"), 3.0, 4.0}, "Illegal argument count"},
      {"cloud_string_save", {RValue("text"), 5.0}, ""},
      {"cloud_string_save", {5.0, RValue("text")}, ""},
      {"cloud_string_save", {5.0, 6.0}, "Illegal argument type"},
      {"cloud_file_save", {RValue("x")}, "Illegal argument count"},
      {"cloud_file_save", {1.0, 2.0}, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    RValue out;
    const std::string error = ErrorOf([&] { out = CallBuiltin(c.name, c.args); });
    // An empty expectation needs an exact comparison: HasSubstr("") matches any text and would let
    // an unexpected error pass.
    if (*c.error)
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    else
      EXPECT_EQ(error, "") << c.name;
  }
  // Nothing was queued: achievements are not available here.
  EXPECT_EQ(Platform_AchievementQueueCount(), 0);
  EXPECT_EQ(Num(CallBuiltin("achievement_post", {RValue("a"), 50.0})), 0);
  EXPECT_EQ(Num(CallBuiltin("achievement_event", {RValue("e")})), 0);
  EXPECT_THAT(lines_.text(), HasSubstr("Calling F_Vexo_AchievementEvent\n"));
}

TEST_F(PlatformQueueTest, CloudRequestsTakeIdsOfTheirOwn) {
  ScratchAreas areas;
  const double a = Num(CallBuiltin("cloud_synchronise", {}));
  const double b = Num(CallBuiltin("cloud_synchronise", {}));
  EXPECT_EQ(b, a + 1);
  const double c = Num(CallBuiltin("cloud_string_save", {RValue("t"), RValue("d")}));
  EXPECT_EQ(c, b + 1);
  // An event posted afterwards does not share the cloud request's id.
  HTTP_REQ_CONTEXT* next = CreateAsyncEventWithDSMap(DsMap_Create(), 70);
  // The ids so far run a, a + 1, a + 2, so the event gets a + 3. The id is read before
  // Async_FreeAll, after which next must not be used.
  EXPECT_EQ(next->id, c + 1);
  Async_FreeAll();

  EXPECT_EQ(Num(CallBuiltin("cloud_file_save", {RValue("missing.txt"), RValue("d")})), 0);
  EXPECT_THAT(lines_.text(), HasSubstr("ERROR!!! :: Failed to open file: missing.txt\n"));
  WriteFile(areas.SaveFile("saved.txt"), "contents");
  // Only an increase is required: the event has already taken c + 1, and the test leaves open
  // whether the failed save used an id.
  EXPECT_GT(Num(CallBuiltin("cloud_file_save", {RValue("saved.txt"), RValue("d")})), c);
}

TEST_F(PlatformQueueTest, CloudCompletionMapsFollowTheStatus) {
  struct Case {
    int32_t status;
    const char* errorString;  // null: the number 0
    const char* resultString;
    const char* description;
  };
  const std::vector<Case> cases = {
      {-1, "result", nullptr, nullptr},
      {0, nullptr, "result", "desc"},
      {1, nullptr, nullptr, "desc"},
  };
  for (const Case& c : cases) {
    auto* request = new HTTP_REQ_CONTEXT("cloud", 10, CloudFuncAsync, nullptr, nullptr, true);
    // The ten bytes fill the buffer with no terminator, and sizeDownloaded = 4 splits them into
    // "desc" and "result". The first part becomes the description unless the status is -1; the
    // second becomes errorString for -1, resultString for 0, and is left out for 1.
    std::memcpy(request->buffer, "descresult", 10);
    request->sizeDownloaded = 4;
    request->status = c.status;
    int32_t map = -1;
    EXPECT_EQ(CloudFuncAsync(request, nullptr, &map), 67);
    // The # prefix keeps the number 0 apart from a string "0", and a missing key gets its own
    // text, so an absent entry cannot pass for a zero one. The map must still exist while this
    // reads it.
    auto text = [&](const char* key) -> std::string {
      const RValue* v = MapEntry(map, key);
      if (!v) return "<missing>";
      return v->Kind() == KIND_STRING ? Str(*v) : "#" + std::to_string(int(Num(*v)));
    };
    EXPECT_EQ(text("id"), "#" + std::to_string(request->id));
    EXPECT_EQ(text("status"), "#" + std::to_string(c.status));
    EXPECT_EQ(text("errorString"), c.errorString ? c.errorString : "#0") << c.status;
    EXPECT_EQ(text("resultString"), c.resultString ? c.resultString : "#0") << c.status;
    EXPECT_EQ(text("description"), c.description ? c.description : "#0") << c.status;
    DsMap_DestroyIndex(map);
    Async_FreeAll();
  }
  EXPECT_THAT(lines_.text(),
              HasSubstr("CloudFuncAsync. nDownloadBufferSize: 10. nDownloadOffset: 4. Buffer: "
                        "descresult.\n"));
}

TEST_F(PlatformQueueTest, CallbackQueueDropsWhatIsNotAScript) {
  Platform_ProcessCallbackQueue();  // no queue: nothing
  const int32_t queue = DsQueue_Create();
  int32_t slots = 0;
  void** table = DsQueueTable_Get(&slots);
  ASSERT_LT(queue, slots);
  auto* q = static_cast<CDS_Queue*>(table[queue]);
  // Neither a string nor a negative number is taken as a script. One call must remove both, so the
  // first bad entry may not block the second.
  RValue text("not a script"), negative(-3.0);
  q->Enqueue(&text);
  q->Enqueue(&negative);
  Platform_SetCallbackQueue(queue);
  Platform_ProcessCallbackQueue();
  EXPECT_EQ(DsQueue_Size(queue), 0);
  // The index is withdrawn before the queue is deleted, and the slot is then set to null so that
  // the table keeps no pointer to freed memory.
  Platform_SetCallbackQueue(-1);
  delete q;
  table[queue] = nullptr;
}

}  // namespace
}  // namespace kvtest

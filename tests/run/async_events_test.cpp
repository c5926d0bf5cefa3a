// The asynchronous-event pump: posted events, progress events, the run mark, the
// buffers module's save/load requests and a producer on another thread.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "instance_fixture.h"
#include "run/async_events.h"
#include "run/event_numbers.h"
#include "run/main_loop.h"
#include "support/test_support.h"

namespace {

using kvtest::EventTest;

// The buffers module's own queue, taken before any test connects the request list.
int32_t (*const kLocalSubmit)(ASYNC_SAVE_LOAD_REQ_CONTEXT*) = AsyncGroup_SubmitHook;

// What a handler saw: the event and async_load's entries.
struct Seen {
  int number;
  int map;
  std::string detail;
};

double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return -999;
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  return e ? RValue_ToReal(&e->value) : -998;
}

std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return "<no map>";
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  const char* s = e ? RValue_GetString(&e->value) : nullptr;
  return s ? s : "<not text>";
}

int32_t MapWith(double value) {
  const DsMapPair pair{"value", value, nullptr};
  return DsMap_CreateFromPairs(1, &pair);
}

class AsyncPumpTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Async_FreeAll();
    g_AsyncEventHooks = AsyncEventHooks{};
    MakeObjects(
        {{"listener", -1, {{kEvOther, 62}, {kEvOther, 63}, {kEvOther, 70}, {kEvOther, 72}}}});
    for (int n : {62, 63, 70, 72})
      actions[{0, kEvOther, n}] = [this](CInstance*, CInstance*) {
        seen.push_back({CurrentEventNumber, AsyncLoadMap,
                        CurrentEventNumber == 62 ? MapText(AsyncLoadMap, "url") : ""});
      };
    Make(0);
  }
  void TearDown() override {
    Async_FreeAll();
    g_AsyncEventHooks = AsyncEventHooks{};
    EventTest::TearDown();
  }
  int ListLength() {
    int n = 0;
    for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) ++n;
    return n;
  }
  std::vector<int> Numbers() {
    std::vector<int> out;
    for (const Seen& s : seen) out.push_back(s.number);
    return out;
  }
  std::vector<Seen> seen;
};

TEST_F(AsyncPumpTest, PostedEventsFireInOrderWithTheirMapsThenTheMapsGo) {
  const int32_t first = MapWith(1), second = MapWith(2);
  CreateAsyncEventWithDSMap(first, 70);
  CreateAsyncEventWithDSMap(second, 63);
  EXPECT_EQ(AsyncLoadMap, -1);
  Async_ProcessRequests();
  ASSERT_EQ(Numbers(), (std::vector<int>{70, 63}));
  EXPECT_EQ(seen[0].map, first);
  EXPECT_EQ(seen[1].map, second);
  EXPECT_EQ(AsyncLoadMap, -1);
  EXPECT_FALSE(DsMapTable.Holds(first));
  EXPECT_FALSE(DsMapTable.Holds(second));
  EXPECT_EQ(ListLength(), 0);
  // The posted event's own context map went with it as well.
  EXPECT_EQ(DsMap_CountLive(), 0);
}

TEST_F(AsyncPumpTest, KindsOutsideTheAsyncRangeFireNothingAndLeaveNoMap) {
  for (int kind : {59, 65, 76, 80}) {
    const int32_t map = MapWith(kind);
    CreateAsyncEventWithDSMap(map, kind);
    Async_ProcessRequests();
    EXPECT_TRUE(seen.empty()) << kind;
    EXPECT_FALSE(DsMapTable.Holds(map)) << kind;
  }
  EXPECT_EQ(ListLength(), 0);
  EXPECT_EQ(DsMap_CountLive(), 0);
}

TEST_F(AsyncPumpTest, APostedBufferIsFreedAfterItsEvent) {
  const int32_t buffer = Buffer_Create(16, buffer_grow, 1);
  CreateAsyncEventWithDSMapAndBuffer(MapWith(0), buffer, 70);
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{70}));
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

// A context in progress ahead of completed ones: one progress event per frame, however
// often the walk starts over, and async_load is -1 between contexts.
TEST_F(AsyncPumpTest, AnInProgressContextGetsOneProgressEventPerFrame) {
  static int frameCalls;
  static std::vector<int> loadBetween;
  frameCalls = 0;
  loadBetween.clear();
  auto* http = new HTTP_REQ_CONTEXT("http://example.invalid/a", 8, Async_MakeHttpResultMap, nullptr,
                                    nullptr, true);
  http->status = kAsyncStatusInProgress;
  http->sizeDownloaded = 5;
  http->perFrame = [](HTTP_REQ_CONTEXT*) {
    ++frameCalls;
    loadBetween.push_back(AsyncLoadMap);
  };
  CreateAsyncEventWithDSMap(MapWith(1), 70);
  CreateAsyncEventWithDSMap(MapWith(2), 70);
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{62, 70, 70}));
  EXPECT_EQ(frameCalls, 1);
  EXPECT_EQ(seen[0].detail, "http://example.invalid/a");
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{62, 70, 70, 62}));
  EXPECT_EQ(frameCalls, 2);
  EXPECT_EQ(loadBetween, (std::vector<int>{-1, -1}));
  EXPECT_EQ(ListLength(), 1);
  // Complete: one last event, then the context is gone.
  http->status = kAsyncStatusComplete;
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{62, 70, 70, 62, 62}));
  EXPECT_EQ(ListLength(), 0);
  EXPECT_EQ(DsMap_CountLive(), 0);
}

TEST_F(AsyncPumpTest, TheProgressMapDescribesTheContext) {
  auto* http = new HTTP_REQ_CONTEXT("u", 0, Async_MakeHttpResultMap, nullptr, nullptr, true);
  http->contentLength = 100;
  http->sizeDownloaded = 40;
  int32_t map = -1;
  EXPECT_EQ(Async_MakeHttpResultMap(http, nullptr, &map), 62);
  EXPECT_EQ(MapNumber(map, "id"), http->id);
  EXPECT_EQ(MapNumber(map, "status"), 1);
  EXPECT_EQ(MapText(map, "url"), "u");
  EXPECT_EQ(MapNumber(map, "contentLength"), 100);
  EXPECT_EQ(MapNumber(map, "sizeDownloaded"), 40);
  DsMap_DestroyIndex(map);
  // Contexts number themselves one after another; a created buffer is all 0xFF.
  auto* next = new HTTP_REQ_CONTEXT(nullptr, 3, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(next->id, http->id + 1);
  EXPECT_EQ(AsyncRequestList, next);  // not appended: at the head
  EXPECT_EQ(next->buffer[0], 0xFF);
  EXPECT_EQ(next->buffer[2], 0xFF);
}

// The list's order after appends, head links and the ways a context leaves it: the end
// the next append links to is always the list's real last context.
TEST_F(AsyncPumpTest, AppendsLinkAfterTheRealLastContextWhateverLeftTheList) {
  // Steps: 'a' appends a context, 'h' links one at the head (both named by the letter
  // after: "aX"), 'u' takes X off with Async_Unlink and deletes it, 'w' takes X off as a
  // producer walking the list itself would and deletes it, 'p' marks X complete and runs
  // the pump, 'F' frees the whole list.
  const struct {
    const char* steps;
    const char* order;
  } cases[] = {
      {"aAaBhCaD", "CABD"}, {"hAaB", "AB"},     {"aAaBuBaC", "AC"},        {"aAaBuAaC", "BC"},
      {"aAuAaB", "B"},      {"aAaBwBaC", "AC"}, {"hAwAaB", "B"},           {"aAaBaCpCaD", "ABD"},
      {"aAaBpBpAaC", "C"},  {"aAaBFaC", "C"},   {"hAhBaCuCaDpDaE", "BAE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    Async_FreeAll();
    std::map<char, HTTP_REQ_CONTEXT*> made;
    for (const char* s = c.steps; *s; s += *s == 'F' ? 1 : 2) {
      const char name[2] = {s[1], 0};
      switch (*s) {
        case 'a':
        case 'h':
          made[s[1]] = new HTTP_REQ_CONTEXT(name, 0, nullptr, nullptr, nullptr, *s == 'a');
          break;
        case 'u':
          Async_Unlink(made[s[1]]);
          delete made[s[1]];
          break;
        case 'w':
          HttpMutex_Lock();
          for (HTTP_REQ_CONTEXT** link = &AsyncRequestList; *link; link = &(*link)->next)
            if (*link == made[s[1]]) {
              *link = made[s[1]]->next;
              break;
            }
          HttpMutex_Unlock();
          delete made[s[1]];
          break;
        case 'p':
          made[s[1]]->status = kAsyncStatusComplete;
          Async_ProcessRequests();
          break;
        case 'F':
          Async_FreeAll();
          break;
      }
    }
    std::string order;
    for (HTTP_REQ_CONTEXT* ctx = AsyncRequestList; ctx; ctx = ctx->next) order += ctx->name;
    EXPECT_EQ(order, c.order);
  }
}

// The list changed under the walk where it stands: an in-progress context deleted by its
// own progress event, the one before a complete context; and a context linked at the head
// by the per-frame step of the complete head context. Each complete context fires once,
// and the list keeps exactly the others.
TEST_F(AsyncPumpTest, AListChangedUnderTheWalkLeavesItSound) {
  static HTTP_REQ_CONTEXT* doomed;
  auto* pending = new HTTP_REQ_CONTEXT("pending", 0, nullptr, nullptr, nullptr, true);
  doomed = new HTTP_REQ_CONTEXT("doomed", 0, Async_MakeHttpResultMap, nullptr, nullptr, true);
  doomed->status = kAsyncStatusInProgress;
  CreateAsyncEventWithDSMap(MapWith(1), 70);
  actions[{0, kEvOther, 62}] = [this](CInstance*, CInstance*) {
    seen.push_back({62, AsyncLoadMap, MapText(AsyncLoadMap, "url")});
    Async_Unlink(doomed);
    delete doomed;
  };
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{62, 70}));
  EXPECT_EQ(AsyncRequestList, pending);
  EXPECT_EQ(ListLength(), 1);

  Async_FreeAll();
  seen.clear();
  HTTP_REQ_CONTEXT* posted = CreateAsyncEventWithDSMap(MapWith(2), 70);
  posted->perFrame = [](HTTP_REQ_CONTEXT*) {
    new HTTP_REQ_CONTEXT("head", 0, nullptr, nullptr, nullptr, false);
  };
  Async_ProcessRequests();
  EXPECT_EQ(Numbers(), (std::vector<int>{70}));
  ASSERT_EQ(ListLength(), 1);
  EXPECT_STREQ(AsyncRequestList->name, "head");
  // The new head is the list's last context too: an append goes after it.
  CreateAsyncEventWithDSMap(MapWith(3), 63);
  EXPECT_EQ(ListLength(), 2);
  EXPECT_STREQ(AsyncRequestList->name, "head");
}

TEST_F(AsyncPumpTest, InactiveAndPendingContextsStay) {
  auto* pending = new HTTP_REQ_CONTEXT(nullptr, 0, Async_MakeHttpResultMap, nullptr, nullptr, true);
  auto* off = new HTTP_REQ_CONTEXT(nullptr, 0, Async_MakeHttpResultMap, nullptr, nullptr, true);
  off->status = kAsyncStatusComplete;
  off->active = 0;
  Async_ProcessRequests();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(ListLength(), 2);
  EXPECT_EQ(AsyncRequestList, pending);
}

TEST_F(AsyncPumpTest, AnInstanceCreatedByAnAsyncHandlerWaitsForTheNextPass) {
  actions[{0, kEvOther, 70}] = [this](CInstance*, CInstance*) {
    seen.push_back({70, AsyncLoadMap, ""});
    if (seen.size() == 1) Make(0);
  };
  CreateAsyncEventWithDSMap(MapWith(0), 70);
  Async_ProcessRequests();
  EXPECT_EQ(seen.size(), 1u);
  CreateAsyncEventWithDSMap(MapWith(0), 70);
  Async_ProcessRequests();
  EXPECT_EQ(seen.size(), 3u);  // both instances now
}

TEST_F(AsyncPumpTest, ProducerHooksRunFirstAndSequencesBeforeInstances) {
  static std::vector<std::string> order;
  order.clear();
  g_AsyncEventHooks.PushTick = [] { order.push_back("push"); };
  g_AsyncEventHooks.ProcessCallbackQueue = [] { order.push_back("platform"); };
  g_AsyncEventHooks.HttpPollThreads = [] { order.push_back("http"); };
  g_AsyncEventHooks.SequencesPerformEvent = [](int32_t type, int32_t number) {
    order.push_back("sequences " + std::to_string(type) + "," + std::to_string(number));
  };
  actions[{0, kEvOther, 70}] = [](CInstance*, CInstance*) { order.push_back("instance"); };
  CreateAsyncEventWithDSMap(MapWith(0), 70);
  Async_ProcessRequests();
  EXPECT_EQ(order,
            (std::vector<std::string>{"push", "platform", "http", "sequences 7,70", "instance"}));
}

TEST_F(AsyncPumpTest, BufferSaveAndLoadRequestsFireTheirEvent) {
  kvtest::TempDir save, bundle;
  SaveArea_Reset();
  SaveArea_SetSaveDirectory(save.path().c_str());
  SaveArea_SetBundleDirectory(bundle.path().c_str());
  SaveArea_RegisterHooks();
  // A request made before the list is connected keeps the id it was given.
  AsyncGroup_SubmitHook = kLocalSubmit;
  auto* early = new AsyncGroupEntry{nullptr, -1, VXStrDup("missing.bin"), nullptr, -1, 0};
  const int32_t buffer = Buffer_Create(4, buffer_grow, 1);
  early->buffer = buffer;
  Buffer_Get(buffer)->refCount = 1;
  const int32_t earlyId = AsyncGroup_Start(0, early, "default", false);
  Async_RegisterHooks();

  auto* entry = new AsyncGroupEntry{nullptr, -1, VXStrDup("out.bin"), nullptr, 3, 0};
  entry->data = static_cast<uint8_t*>(KV_ALLOC(3));
  memcpy(entry->data, "abc", 3);
  const int32_t saveId = AsyncGroup_Start(1, entry, "slot1", true);
  EXPECT_EQ(saveId, AsyncRequestList->id);

  std::vector<std::pair<double, double>> events;  // (id, status)
  actions[{0, kEvOther, 72}] = [&](CInstance*, CInstance*) {
    events.push_back({MapNumber(AsyncLoadMap, "id"), MapNumber(AsyncLoadMap, "status")});
  };
  Async_ProcessRequests();
  // Save requests go to the head of the list, so the later one fires first.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(double(saveId), 1.0));
  EXPECT_EQ(events[1], std::make_pair(double(earlyId), 0.0));  // the file was missing
  EXPECT_EQ(kvtest::ReadFile(save.File("slot1/out.bin")), "abc");
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
  EXPECT_EQ(ListLength(), 0);
  Buffer_Free(buffer);
  SaveArea_Reset();
}

// A producer thread creates contexts and completes them while frames run; each fires
// exactly once.
TEST_F(AsyncPumpTest, AProducerThreadCompletesContextsWhileFramesRun) {
  constexpr int kContexts = 200;
  std::atomic<bool> done{false};
  static std::atomic<int> completions;
  completions = 0;
  std::thread producer([&] {
    for (int i = 0; i < kContexts; ++i) {
      auto* c = new HTTP_REQ_CONTEXT(
          nullptr, 0,
          [](HTTP_REQ_CONTEXT*, void*, int32_t* map) {
            ++completions;
            *map = -1;
            return 70;
          },
          nullptr, nullptr, true);
      HttpMutex_Lock();
      c->status = kAsyncStatusComplete;
      HttpMutex_Unlock();
    }
    done = true;
  });
  while (!done) Async_ProcessRequests();
  producer.join();
  Async_ProcessRequests();
  EXPECT_EQ(completions.load(), kContexts);
  EXPECT_EQ(int(seen.size()), kContexts);
  EXPECT_EQ(ListLength(), 0);
}

}  // namespace

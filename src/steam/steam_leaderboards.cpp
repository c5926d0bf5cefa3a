// Steam leaderboards: finds started the first time a name is used, requests queued until
// their leaderboard is found, finds retried after I/O failures, and the asynchronous
// Steam events that carry uploads' and downloads' results.
#include "steam/steam_leaderboards.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "core/base64.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "run/async_events.h"
#include "steam/steam_lib.h"

namespace {

// Maps leaderboard names to Steam handles in a growing table and runs uploads and downloads
// through them. The first use of a name adds a record and starts a find; requests made before the
// handle arrives wait in a linked queue, which the find's result handler sends on success and
// drops on failure. Downloads fill the buffer of an asynchronous request context, which later
// becomes an event; uploads create their event in their own result handler. Handlers live on the
// heap and delete themselves. Leaderboard_FreeAll clears table and queue, but finds in flight go
// on and then meet no record.
constexpr int32_t kSteamAsyncEvent = 69;
constexpr int32_t kTableGrowth = 64;
// 256 bytes make 64 details of four bytes each.
constexpr int32_t kMaxDetailBytes = 256;

// A record with found at 0 stands for a find still under way, and its handle means nothing yet. A
// successful find sets both fields; a failed one removes the record.
struct LeaderboardInfo {
  SteamLeaderboardHandle handle;
  char name[kLeaderboardNameSize];
  uint8_t found;
  // Stops a second find-or-create for the same name while the first is pending.
  uint8_t createRequested;
};

// Serves both kinds of request: uploads use score, uploadId, uploadMethod and the details,
// downloads use requestType, the range and context. It comes zeroed, so the fields of the other
// kind stay 0 or null. The request owns its details but not its context.
struct QueuedLeaderboardRequest {
  char name[kLeaderboardNameSize];
  bool isUpload;
  int32_t requestType;
  int32_t score;
  int32_t rangeStart;
  int32_t rangeEnd;
  HTTP_REQ_CONTEXT* context;
  QueuedLeaderboardRequest* next;
  uint32_t uploadId;
  int32_t uploadMethod;
  int32_t* details;
  int32_t detailCount;
};

// Growth can move the table and a removal moves its last record, so don't keep record pointers
// across either.
LeaderboardInfo* g_leaderboards = nullptr;
int32_t g_leaderboardCount = 0;
int32_t g_leaderboardRoom = 0;
// The head is the newest request, as NewRequest inserts at the front.
QueuedLeaderboardRequest* g_leaderboardQueue = nullptr;
// Advances only for uploads that passed the logon check, so a refused upload uses up no id.
uint32_t g_uploadId = 1;

// Names are kept with a terminator: at most 127 bytes of the text.
void Leaderboard_CopyName(char* out, const char* name) {
  const size_t n = name ? strnlen(name, kLeaderboardNameSize - 1) : 0;
  if (n) std::memcpy(out, name, n);
  // Clearing the rest ends the name and leaves no old bytes in the field: "abc" is followed by 125
  // zeros. A null name becomes an empty one.
  std::memset(out + n, 0, size_t(kLeaderboardNameSize) - n);
}

bool Leaderboard_SameName(const char* a, const char* b) {
  return std::strncmp(a, b, kLeaderboardNameSize) == 0;
}

SteamUserStatsApi* LeaderboardStats() {
  return g_SteamInterfaces ? g_SteamInterfaces->userStats : nullptr;
}

bool Leaderboard_LoggedOn() {
  SteamUserApi* user = g_SteamInterfaces ? g_SteamInterfaces->user : nullptr;
  return user && user->BLoggedOn();
}

// The name Steam gives a handle, in a field of the usual size.
void BoardName(SteamLeaderboardHandle handle, char* out) {
  SteamUserStatsApi* stats = LeaderboardStats();
  Leaderboard_CopyName(out, stats ? stats->GetLeaderboardName(handle) : nullptr);
}

// A linear search that also returns records whose find is still pending; callers must test found
// before they use the handle.
LeaderboardInfo* FindRecord(const char* name) {
  for (int32_t i = 0; i < g_leaderboardCount; ++i)
    if (Leaderboard_SameName(g_leaderboards[i].name, name)) return &g_leaderboards[i];
  return nullptr;
}

LeaderboardInfo* AppendRecord(const char* name) {
  if (!g_leaderboards) Leaderboard_CreateTable();
  LeaderboardInfo* record = &g_leaderboards[g_leaderboardCount++];
  std::memset(record, 0, sizeof(*record));
  Leaderboard_CopyName(record->name, name);
  // Growth happens right after an append fills the table, so one free slot is always ready for the
  // next append. The 64th record raises the room from 64 to 128, and slots 64 to 127 are cleared.
  if (g_leaderboardCount >= g_leaderboardRoom) {
    g_leaderboardRoom += kTableGrowth;
    g_leaderboards = static_cast<LeaderboardInfo*>(
        KV_REALLOC(g_leaderboards, uint32_t(g_leaderboardRoom) * sizeof(LeaderboardInfo)));
    std::memset(g_leaderboards + g_leaderboardCount, 0,
                size_t(g_leaderboardRoom - g_leaderboardCount) * sizeof(LeaderboardInfo));
    // The reallocation may have moved the table, so the pointer is taken again from the index.
    record = &g_leaderboards[g_leaderboardCount - 1];
  }
  return record;
}

void RemoveRecord(LeaderboardInfo* record) {
  const int32_t index = int32_t(record - g_leaderboards);
  // The last record fills the gap, which avoids shifting but changes the order. When the removed
  // record is itself the last, it is copied onto itself and then cleared.
  g_leaderboards[index] = g_leaderboards[g_leaderboardCount - 1];
  std::memset(&g_leaderboards[g_leaderboardCount - 1], 0, sizeof(LeaderboardInfo));
  --g_leaderboardCount;
}

// Gives null when no request has this id, for example because it has already left the list.
HTTP_REQ_CONTEXT* Leaderboard_FindContext(int32_t id) {
  HttpMutex_Lock();
  HTTP_REQ_CONTEXT* c = AsyncRequestList;
  while (c && c->id != id) c = c->next;
  HttpMutex_Unlock();
  return c;
}

void Leaderboard_Complete(HTTP_REQ_CONTEXT* context, int32_t result) {
  HttpMutex_Lock();
  // Both fields change under one lock, so a reader holding it never sees a complete request with
  // an old result. Callers pass 1 for success and -1 for failure; Leaderboard_BuildDownloadEvent
  // tests just the sign.
  context->httpStatus = result;
  context->status = kAsyncStatusComplete;
  HttpMutex_Unlock();
}

void FreeRequest(QueuedLeaderboardRequest* request) {
  KV_FREE(request->details);
  KV_FREE(request);
}

// The request is already linked when it is returned, so the caller must fill in its fields before
// anything walks the queue.
QueuedLeaderboardRequest* NewRequest(const char* name) {
  auto* request =
      static_cast<QueuedLeaderboardRequest*>(KV_ALLOC_ZERO(sizeof(QueuedLeaderboardRequest)));
  Leaderboard_CopyName(request->name, name);
  request->next = g_leaderboardQueue;
  g_leaderboardQueue = request;
  return request;
}

// Keeps its own copy of the name and the create settings, because a find that fails on I/O is
// started again from them.
class CLeaderboardFindHandler final : public SteamPendingHandler {
 public:
  CLeaderboardFindHandler(const char* name, bool create, int32_t sortMethod, int32_t displayType)
      : m_result(kSteamCallbackLeaderboardFind),
        m_create(create),
        m_sortMethod(sortMethod),
        m_displayType(displayType) {
    Leaderboard_CopyName(m_name, name);
  }
  // Starts the find (again); a call Steam did not start ends the handler.
  void Start() {
    SteamUserStatsApi* stats = LeaderboardStats();
    // A missing stats interface is treated like a call that Steam refused: handle 0, which ends
    // the handler below.
    const SteamCallHandle call =
        !stats     ? 0
        : m_create ? stats->FindOrCreateLeaderboard(m_name, m_sortMethod, m_displayType)
                   : stats->FindLeaderboard(m_name);
    m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
    if (call == 0) delete this;
  }
  void OnResult(LeaderboardFindResult_t* result, bool ioFailure);

 private:
  char m_name[kLeaderboardNameSize];
  SteamCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
  bool m_create;
  int32_t m_sortMethod;
  int32_t m_displayType;
};

// Holds the request id and not the context pointer, so OnResult can notice that the context is
// gone.
class CLeaderboardDownloadHandler final : public SteamPendingHandler {
 public:
  explicit CLeaderboardDownloadHandler(int32_t requestId)
      : m_requestId(requestId), m_result(kSteamCallbackLeaderboardDownloaded) {}
  void Start(SteamCallHandle call) {
    m_result.Set(call, this, &CLeaderboardDownloadHandler::OnResult);
    if (call == 0) delete this;
  }
  void OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure);

 private:
  int32_t m_requestId;
  SteamCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result;
};

// Keeps the id that Steam_UploadScore returned, so the event can name the upload it belongs to.
class CLeaderboardUploadHandler final : public SteamPendingHandler {
 public:
  explicit CLeaderboardUploadHandler(uint32_t uploadId)
      : m_uploadId(uploadId), m_result(kSteamCallbackLeaderboardUploaded) {}
  void Start(SteamCallHandle call) {
    m_result.Set(call, this, &CLeaderboardUploadHandler::OnResult);
    if (call == 0) delete this;
  }
  void OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure);

 private:
  uint32_t m_uploadId;
  SteamCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result;
};

void StartDownload(SteamLeaderboardHandle handle, int32_t requestId, int32_t type, int32_t start,
                   int32_t end) {
  SteamUserStatsApi* stats = LeaderboardStats();
  const SteamCallHandle call =
      stats ? stats->DownloadLeaderboardEntries(handle, type, start, end) : 0;
  (new CLeaderboardDownloadHandler(requestId))->Start(call);
}

void StartUpload(SteamLeaderboardHandle handle, uint32_t uploadId, int32_t method, int32_t score,
                 const int32_t* details, int32_t detailCount) {
  SteamUserStatsApi* stats = LeaderboardStats();
  const SteamCallHandle call =
      stats ? stats->UploadLeaderboardScore(handle, method, score, details, detailCount) : 0;
  (new CLeaderboardUploadHandler(uploadId))->Start(call);
}

// The name is asked from Steam just for the log line; the request itself works with the handle.
void SendRequest(QueuedLeaderboardRequest* request, SteamLeaderboardHandle handle) {
  char name[kLeaderboardNameSize];
  BoardName(handle, name);
  if (request->isUpload) {
    DebugConsole->Output("Sending queued LB post: %s, %d \n", name, request->score);
    StartUpload(handle, request->uploadId, request->uploadMethod, request->score, request->details,
                request->detailCount);
  } else {
    // Copying the id is enough here, since the download handler looks the context up again.
    const int32_t id = request->context ? request->context->id : 0;
    DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, id,
                         request->requestType, request->rangeStart, request->rangeEnd);
    StartDownload(handle, id, request->requestType, request->rangeStart, request->rangeEnd);
  }
}

void SendQueued() {
  // link points at the pointer that leads to the current request, so the head and later entries
  // are unlinked in the same way.
  QueuedLeaderboardRequest** link = &g_leaderboardQueue;
  while (*link) {
    QueuedLeaderboardRequest* request = *link;
    SteamLeaderboardHandle handle = 0;
    // The whole queue is tried, not just the name that was found; requests whose board is still
    // unknown stay in place. The walk runs from newest to oldest, so two scores queued for one
    // board go out in reverse order.
    if (Leaderboard_GetHandle(request->name, &handle)) {
      *link = request->next;
      SendRequest(request, handle);
      FreeRequest(request);
    } else {
      link = &request->next;
    }
  }
}

void DropQueued(const char* name) {
  QueuedLeaderboardRequest** link = &g_leaderboardQueue;
  while (*link) {
    QueuedLeaderboardRequest* request = *link;
    if (Leaderboard_SameName(request->name, name)) {
      // A waiting download is completed with -1, so that its event can report the failure. Uploads
      // have no context and are simply freed.
      if (request->context) Leaderboard_Complete(request->context, -1);
      *link = request->next;
      FreeRequest(request);
    } else {
      link = &request->next;
    }
  }
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* result, bool ioFailure) {
  // Looked up again by name, since the table may have moved or been freed while the find was
  // running.
  LeaderboardInfo* record = FindRecord(m_name);
  if (!record) {
    DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name);
  } else if (ioFailure) {
    DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name);
    // Start may delete this object, so the function has to return without touching a member.
    Start();  // keeps the handler, or ends it when Steam starts nothing
    return;
  } else if (result->leaderboardFound) {
    DebugConsole->Output("found leaderboard: %s\n", m_name);
    record->found = 1;
    record->handle = result->leaderboard;
    // Must follow the two assignments above, because SendQueued gets its handles through
    // Leaderboard_GetHandle, which needs found to be set.
    SendQueued();
  } else {
    DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name);
    DropQueued(m_name);
    // With the record gone, the next use of this name starts a new find.
    RemoveRecord(record);
  }
  delete this;
}

void CLeaderboardDownloadHandler::OnResult(LeaderboardScoresDownloaded_t* result, bool ioFailure) {
  HTTP_REQ_CONTEXT* context = Leaderboard_FindContext(m_requestId);
  if (!context) {
    DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
  } else if (ioFailure) {
    Leaderboard_Complete(context, -1);
    DebugConsole->Output("Download leaderboard scores: IO Failure\n");
  } else {
    // Leaderboard_Download sized this buffer for exactly this structure.
    auto* data = reinterpret_cast<LeaderboardDownloadData*>(context->buffer);
    int32_t count = result->entryCount;
    // The count comes from Steam, while the arrays in the buffer have a fixed length; both ends
    // are limited before the loop writes.
    if (count > kLeaderboardMaxEntries) count = kLeaderboardMaxEntries;
    if (count < 0) count = 0;
    data->entryCount = count;
    data->handle = result->leaderboard;
    BoardName(result->leaderboard, data->name);
    DebugConsole->Output("got scores for lb:%s %d entries\n", data->name, count);
    SteamUserStatsApi* stats = LeaderboardStats();
    for (int32_t i = 0; i < count; ++i) {
      LeaderboardEntry_t& entry = data->entries[i];
      LeaderboardEntryDetails& details = data->details[i];
      // Cleared first, so an entry that Steam does not deliver reads as zeros and not as old
      // memory.
      std::memset(&entry, 0, sizeof(entry));
      std::memset(&details, 0, sizeof(details));
      if (stats)
        stats->GetDownloadedLeaderboardEntry(result->entries, i, &entry, details.values,
                                             kLeaderboardMaxDetails);
      // entry.details is the number of details Steam reports, which can exceed what the array
      // holds, so the stored count is kept between 0 and kLeaderboardMaxDetails.
      details.count = entry.details < 0                        ? 0
                      : entry.details > kLeaderboardMaxDetails ? kLeaderboardMaxDetails
                                                               : entry.details;
    }
    // Comes last: completion marks the buffer as ready to be turned into an event.
    Leaderboard_Complete(context, 1);
  }
  delete this;
}

void CLeaderboardUploadHandler::OnResult(LeaderboardScoreUploaded_t* result, bool ioFailure) {
  char name[kLeaderboardNameSize];
  BoardName(result->leaderboard, name);
  // Both flags stay 0 on either failure path. The event is sent in every case, so a script hears
  // of failures too.
  double success = 0;
  double updated = 0;
  if (ioFailure) {
    DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", result->score, name);
  } else if (!result->success) {
    DebugConsole->Output("Failed to upload score %d to \"%s\"\n", result->score, name);
  } else {
    // An accepted upload can still leave the old score standing; then success is 1 and updated is
    // 0.
    updated = result->scoreChanged ? 1 : 0;
    DebugConsole->Output(result->scoreChanged
                             ? "uploaded score %d to lb %s - score was updated\n"
                             : "uploaded score %d to lb %s - score was not updated\n",
                         result->score, name);
    success = 1;
  }
  const DsMapPair pairs[] = {
      {"event_type", 0, "leaderboard_upload"},
      {"lb_name", 0, name},
      {"success", success, nullptr},
      {"updated", updated, nullptr},
      {"post_id", double(m_uploadId), nullptr},
      {"score", double(result->score), nullptr},
  };
  CreateAsyncEventWithDSMap(DsMap_CreateFromPairs(6, pairs), kSteamAsyncEvent);
  delete this;
}

// Gives -1 without a logon, otherwise the id that the later event carries under "id". A known
// handle starts the download now; if not, the request joins the queue while the find runs.
double Leaderboard_Download(const char* name, int32_t type, int32_t start, int32_t end) {
  if (!Leaderboard_LoggedOn()) {
    DebugConsole->Output("Download scores failed: must be logged on\n");
    return -1;
  }
  // Created before the find, because both the immediate and the queued path need its id.
  auto* context = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadData)),
                                       Leaderboard_BuildDownloadEvent, nullptr, nullptr, false);
  const int32_t id = context->id;
  SteamLeaderboardHandle handle = 0;
  if (Leaderboard_Find(name, &handle)) {
    StartDownload(handle, id, type, start, end);
  } else {
    QueuedLeaderboardRequest* request = NewRequest(name);
    request->requestType = type;
    request->rangeStart = start;
    request->rangeEnd = end;
    request->context = context;
  }
  return id;
}

// A valid UTF-8 sequence at text[i]: its length, or 0.
size_t Leaderboard_Utf8Length(const uint8_t* text, size_t i, size_t length) {
  const uint8_t c = text[i];
  size_t n = 0;
  uint32_t code = 0;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out, as they could only begin an overlong form of an ASCII character.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // The sequence would run past the end of the text, so its missing bytes are never read.
  if (i + n > length) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 and then to
    // 0x20AC, the euro sign.
    code = (code << 6) | (text[i + k] & 0x3F);
  }
  // Refuses codes written with more bytes than they need, such as E0 80 80 for 0, and codes beyond
  // the end of Unicode.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  // Surrogates belong to UTF-16 and are not valid in UTF-8.
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return n;
}

}  // namespace

// Appends the text escaped for use inside a JSON string; the caller writes the quotes around it.
// Valid UTF-8 passes through unchanged.
void Leaderboard_AppendJsonText(std::string* out, const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < length;) {
    const uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(char(c));
      ++i;
    } else if (c < 0x20) {
      if (c == '\n') {
        out->append("\\n");
      } else if (c == '\r') {
        out->append("\\r");
      } else if (c == '\t') {
        out->append("\\t");
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\u%04X", unsigned(c));
        out->append(escaped);
      }
      ++i;
    } else if (const size_t n = Leaderboard_Utf8Length(bytes, i, length)) {
      out->append(text + i, n);
      i += n;
    } else {
      // These bytes are U+FFFD, the replacement character. Stepping on by a single byte lets a
      // valid character right after the bad one survive.
      out->append("\xEF\xBF\xBD");
      ++i;
    }
  }
}

void Leaderboard_CreateTable() {
  // A second call keeps the existing table and its records.
  if (g_leaderboards) return;
  g_leaderboardRoom = kTableGrowth;
  g_leaderboardCount = 0;
  g_leaderboards = static_cast<LeaderboardInfo*>(
      KV_ALLOC_ZERO(uint32_t(g_leaderboardRoom) * sizeof(LeaderboardInfo)));
}

void Leaderboard_FreeAll() {
  KV_FREE(g_leaderboards);
  // The null pointer makes the next AppendRecord create a fresh table. Handlers still waiting on
  // Steam are not touched here.
  g_leaderboards = nullptr;
  g_leaderboardCount = 0;
  g_leaderboardRoom = 0;
  while (g_leaderboardQueue) {
    // The link is saved before the request that holds it is freed.
    QueuedLeaderboardRequest* next = g_leaderboardQueue->next;
    FreeRequest(g_leaderboardQueue);
    g_leaderboardQueue = next;
  }
}

int32_t Leaderboard_Count() {
  return g_leaderboardCount;
}

int32_t Leaderboard_QueuedCount() {
  int32_t n = 0;
  for (const QueuedLeaderboardRequest* r = g_leaderboardQueue; r; r = r->next) ++n;
  return n;
}

void Leaderboard_ResetForTests() {
  // Resets the upload ids alone; the table and queue keep their contents.
  g_uploadId = 1;
}

// Never starts a find, which lets SendQueued use it while it walks the queue. The output is
// written only on true.
bool Leaderboard_GetHandle(const char* name, SteamLeaderboardHandle* handle) {
  const LeaderboardInfo* record = FindRecord(name);
  if (!record || !record->found) return false;
  *handle = record->handle;
  return true;
}

bool Leaderboard_Find(const char* name, SteamLeaderboardHandle* handle) {
  if (const LeaderboardInfo* record = FindRecord(name)) {
    // A find is already running for this name, so no second one is started.
    if (!record->found) return false;
    *handle = record->handle;
    return true;
  }
  // The record must exist before the find starts, since the result handler treats a missing record
  // as an error.
  AppendRecord(name);
  (new CLeaderboardFindHandler(name, false, 0, 0))->Start();
  return false;
}

bool Leaderboard_FindOrCreate(const char* name, SteamLeaderboardHandle* handle, int32_t sortMethod,
                              int32_t displayType) {
  LeaderboardInfo* record = FindRecord(name);
  if (record && record->found) {
    *handle = record->handle;
    return true;
  }
  if (!record) record = AppendRecord(name);
  // A plain find leaves this flag at 0, so one find-or-create may still start while that find is
  // pending.
  if (record->createRequested) return false;
  record->createRequested = 1;
  (new CLeaderboardFindHandler(name, true, sortMethod, displayType))->Start();
  return false;
}

double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!Leaderboard_LoggedOn()) {
    DebugConsole->Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  SteamLeaderboardHandle handle = 0;
  // The handle is not needed here. Answer 1 means that the request was accepted or the board is
  // already known, not that Steam has created it.
  Leaderboard_FindOrCreate(name, &handle, sortMethod, displayType);
  return 1;
}

// Gives -1 without a logon, otherwise an id that comes back as "post_id" in the upload event. A
// negative bufferIndex means no details, and an unknown buffer is logged while the score still
// goes out.
double Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate) {
  if (!Leaderboard_LoggedOn()) {
    DebugConsole->Output("Upload score failed: must be logged on\n");
    return -1;
  }
  int32_t details[kLeaderboardMaxDetails] = {};
  int32_t detailCount = 0;
  if (bufferIndex >= 0) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
      DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n",
                           bufferIndex);
    } else {
      // The buffer's current position decides how much is sent, counted from its start; a buffer
      // set back to 0 sends no details.
      int64_t size = buffer->Tell();
      if (size > 0) {
        if (size > kMaxDetailBytes) {
          DebugConsole->Output(
              "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of "
              "256 bytes\n",
              int32_t(size));
          size = kMaxDetailBytes;
        }
        // The position may lie beyond the stored bytes, so the copy is also held to the buffer's
        // size.
        if (size > buffer->size) size = buffer->size;
        if (size > 0 && buffer->data) std::memcpy(details, buffer->data, size_t(size));
        // Rounds up to whole values: 5 bytes make 2 details, and the last three bytes are zeros
        // from the cleared array.
        detailCount = int32_t((size + 3) / 4);
      }
    }
  }
  const int32_t method = forceUpdate ? 2 : 1;
  const uint32_t id = g_uploadId;
  SteamLeaderboardHandle handle = 0;
  if (Leaderboard_Find(name, &handle)) {
    StartUpload(handle, id, method, score, detailCount ? details : nullptr, detailCount);
  } else {
    QueuedLeaderboardRequest* request = NewRequest(name);
    request->isUpload = true;
    request->score = score;
    request->uploadId = id;
    request->uploadMethod = method;
    if (detailCount > 0) {
      // The local array ends with this call, so a queued request needs its own copy, which
      // FreeRequest releases.
      request->details = static_cast<int32_t*>(KV_ALLOC(uint32_t(detailCount) * 4u));
      std::memcpy(request->details, details, size_t(detailCount) * 4u);
      request->detailCount = detailCount;
    }
  }
  ++g_uploadId;
  return double(id);
}

double Steam_DownloadScores(const char* name, int32_t rangeStart, int32_t rangeEnd) {
  // The second argument selects the kind of range: 0 here, 1 around the user and 2 for friends.
  return Leaderboard_Download(name, 0, rangeStart, rangeEnd);
}

double Steam_DownloadScoresAroundUser(const char* name, int32_t rangeStart, int32_t rangeEnd) {
  return Leaderboard_Download(name, 1, rangeStart, rangeEnd);
}

double Steam_DownloadFriendsScores(const char* name) {
  // Friends' scores take no range from the script, so both ends are passed as 0.
  return Leaderboard_Download(name, 2, 0, 0);
}

// Builds JSON with one object per entry, holding name, score, rank and, when details exist, their
// bytes as Base64 under "data". Without a friends interface the names are empty.
std::string Leaderboard_EntriesText(const LeaderboardDownloadData* data) {
  SteamFriendsApi* friends = g_SteamInterfaces ? g_SteamInterfaces->friends : nullptr;
  int32_t count = data->entryCount;
  if (count < 0) count = 0;
  if (count > kLeaderboardMaxEntries) count = kLeaderboardMaxEntries;
  std::string text = "{\n\"entries\": [\n";
  for (int32_t i = 0; i < count; ++i) {
    const LeaderboardEntry_t& entry = data->entries[i];
    const LeaderboardEntryDetails& details = data->details[i];
    const char* persona = friends ? friends->GetFriendPersonaName(entry.steamIdUser) : nullptr;
    std::string name;
    // A persona name may hold quotes or broken UTF-8, which would spoil the JSON if it were added
    // raw.
    if (persona) Leaderboard_AppendJsonText(&name, persona, std::strlen(persona));
    // The format has 22 fixed characters and two numbers of at most 11, so 45 bytes with the
    // terminator are enough.
    char numbers[64];
    text += "{ \"name\":\"";
    text += name;
    std::snprintf(numbers, sizeof(numbers), "\" , \"score\":%d , \"rank\":%d", entry.score,
                  entry.globalRank);
    text += numbers;
    int32_t detailCount = details.count;
    if (detailCount > kLeaderboardMaxDetails) detailCount = kLeaderboardMaxDetails;
    if (detailCount > 0) {
      uint8_t bytes[kLeaderboardMaxDetails * 4];
      for (int32_t k = 0; k < detailCount; ++k) {
        const auto v = uint32_t(details.values[k]);
        // Writes the low byte first on any machine: the value 1 gives 01 00 00 00, which encodes
        // as AQAAAA==.
        bytes[k * 4] = uint8_t(v);
        bytes[k * 4 + 1] = uint8_t(v >> 8);
        bytes[k * 4 + 2] = uint8_t(v >> 16);
        bytes[k * 4 + 3] = uint8_t(v >> 24);
      }
      // Base64 turns each started group of three bytes into four characters, plus the terminator:
      // 4 bytes need 9.
      char encoded[(kLeaderboardMaxDetails * 4 + 2) / 3 * 4 + 1];
      Base64_Encode(bytes, detailCount * 4, encoded);
      text += ", \"data\":\"";
      text += encoded;
      text += "\" }";
    } else {
      text += " }";
    }
    // JSON allows no comma after the last entry.
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

// Turns a finished download context into the event map and returns the event number to raise. A
// negative httpStatus, as set by Leaderboard_Complete on failure, selects the second map.
int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* context, void*, int32_t* mapIndex) {
  const auto* data = reinterpret_cast<const LeaderboardDownloadData*>(context->buffer);
  if (context->httpStatus >= 0 && data) {
    // Held in a variable because the pairs below store just a pointer to its characters, which
    // must stay valid until the map is built.
    const std::string entries = Leaderboard_EntriesText(data);
    char name[kLeaderboardNameSize];
    Leaderboard_CopyName(name, data->name);
    int32_t count = data->entryCount;
    if (count < 0) count = 0;
    if (count > kLeaderboardMaxEntries) count = kLeaderboardMaxEntries;
    const DsMapPair pairs[] = {
        {"event_type", 0, "leaderboard_download"},
        {"id", double(context->id), nullptr},
        {"status", 0, nullptr},
        {"lb_name", 0, name},
        {"num_entries", double(count), nullptr},
        {"entries", 0, entries.c_str()},
    };
    *mapIndex = DsMap_CreateFromPairs(6, pairs);
  } else {
    // The failure map has the same six keys, with the id kept and status at -1, so a script can
    // match the failure to its request.
    const DsMapPair pairs[] = {
        {"event_type", 0, "leaderboard_download"},
        {"id", double(context->id), nullptr},
        {"status", -1, nullptr},
        {"lb_name", 0, nullptr},
        {"num_entries", 0, nullptr},
        {"entries", 0, nullptr},
    };
    *mapIndex = DsMap_CreateFromPairs(6, pairs);
  }
  return kSteamAsyncEvent;
}

// The moving parts of the platform family: the per-frame platform step with the pause
// event, the callback queue through which a platform service runs scripts, the
// achievement request queue with its cache file in the save area, and the achievement
// and cloud built-ins. This platform has no achievement or cloud service: the built-ins
// check their arguments and answer fixed values, and the queue never sends anything.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/script.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/save_area.h"
#include "io/platform_builtins.h"
#include "io/platform_family.h"
#include "run/async_events.h"
#include "vm/runtime_error.h"

namespace {

// ---- Locks ------------------------------------------------------------------------------

Mutex* g_AchievementLock = nullptr;  // "comsachievementcache"
Mutex* g_CallbackLock = nullptr;     // "comskvlcallbacks"

// Creates the lock on first use, so a caller that comes before Platform_CreateLocks still gets
// one. The object is never deleted here, so the reference stays good until the process ends.
Mutex& AchievementLock() {
  if (!g_AchievementLock) g_AchievementLock = new Mutex("comsachievementcache");
  return *g_AchievementLock;
}
Mutex& CallbackLock() {
  if (!g_CallbackLock) g_CallbackLock = new Mutex("comskvlcallbacks");
  return *g_CallbackLock;
}

// ---- Pause event ------------------------------------------------------------------------

bool g_PausePending = false;
// Changed only by Platform_Tick, so scripts see one steady answer between two ticks, even when a
// pause is registered in between.
bool g_Paused = false;

// ---- Achievement request queue ------------------------------------------------------------

// One record, allocated as one block with its name.
struct AchievementRequest {
  AchievementRequest* next;
  AchievementRequest* previous;
  int32_t kind;
  // Points just behind the record inside the same block, so freeing the record frees the name too;
  // it must never be freed on its own.
  char* name;
  // Raw 32 bits whose reading depends on `kind`: an int32 score for kind 1, the bit pattern of a
  // float for kinds 2 and 3.
  uint32_t value;
};

constexpr int32_t kQueueLimit = 2048;
// Counted in calls of Platform_StepAchievementQueue, not in time, and only in calls that get past
// its availability and empty-queue test.
constexpr int32_t kBackOffSteps = 600;
constexpr const char* kCacheSuffix = "achievementcache.dat";

enum QueueState : int32_t {
  kIdle = 0,
  kInFlight = 1,
  kSucceeded = 2,
  kFailed = 3,
  kBackOff = 4,
};

// A doubly linked list joined to a small state machine. The head is the next record to send,
// `current` is the one in flight (null otherwise), and `countdown` matters in kBackOff only.
// `count` must match the list, so links are changed through Append and Unlink alone.
struct AchievementQueue {
  AchievementRequest* head = nullptr;
  AchievementRequest* tail = nullptr;
  int32_t count = 0;
  int32_t state = kIdle;
  AchievementRequest* current = nullptr;
  int32_t countdown = 0;
  bool available = false;
};
AchievementQueue g_Queue;

// Takes a record that is in no list: both links are overwritten. In an empty queue the tail is
// null, so the record becomes head and tail at once.
void Append(AchievementRequest* r) {
  r->next = nullptr;
  r->previous = g_Queue.tail;
  if (g_Queue.tail)
    g_Queue.tail->next = r;
  else
    g_Queue.head = r;
  g_Queue.tail = r;
  ++g_Queue.count;
}

// Takes the record out without freeing it, so the caller may append it again. A missing neighbour
// means the record was head or tail, and that end of the queue moves instead. The links are
// cleared last because both are still read above.
void Unlink(AchievementRequest* r) {
  if (r->previous)
    r->previous->next = r->next;
  else
    g_Queue.head = r->next;
  if (r->next)
    r->next->previous = r->previous;
  else
    g_Queue.tail = r->previous;
  r->next = r->previous = nullptr;
  --g_Queue.count;
}

// Frees the record for good and writes the shortened queue out. The pointer is dead afterwards, so
// the caller has to drop any copy of it, `g_Queue.current` included.
void Remove(AchievementRequest* r) {
  Unlink(r);
  KV_FREE(r);
  Platform_SaveAchievementCache();
}

// The platform's achievement service: absent here, so nothing is ever sent.
void ServiceSendScore(int32_t, const char*, int32_t) {}
void ServiceSendAchievement(int32_t, const char*, float) {}

// Writes the lowest byte first whatever the machine's own order, which keeps the cache file layout
// fixed: 0x01020304 is stored as 04 03 02 01. LoadLE32 is its exact inverse.
void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fits Platform_ParseAchievementCache's sink to the queue. The name points into the file image,
// which is freed after loading; that works because queueing copies the name.
void QueueLoadedRecord(int32_t kind, const char* name, uint32_t value, void*) {
  Platform_QueueAchievementRequest(kind, name, &value);
}

// ---- Callback queue -----------------------------------------------------------------------

int32_t g_CallbackQueue = -1;

// Looks at the stored kind and converts nothing, so a string such as "12" does not count as a
// number.
bool IsNumberKind(const RValue* v) {
  const uint32_t k = v->Kind();
  return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
}
bool IsStringKind(const RValue* v) {
  return v->Kind() == KIND_STRING;
}

// ---- Achievement built-ins ----------------------------------------------------------------

// The first argument names the achievement or board, the second carries the value.
void CheckNameAndValue(int argc, RValue* args) {
  if (argc != 2) VM_ThrowError("Illegal argument count");
  if (!IsStringKind(&args[0]) || !IsNumberKind(&args[1])) VM_ThrowError("Illegal argument type");
}

void F_AchievementLogin(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_AchievementLogout(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_AchievementAvailable(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = g_Queue.available ? 1.0 : 0.0;
}

// Progress (kind 2) and increments (kind 3) carry a float.
template <int32_t kKind>
void F_AchievementProgress(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  CheckNameAndValue(argc, args);
  if (!g_Queue.available) return;
  const float value = VXGetFloat(args, 1);
  uint32_t word;
  std::memcpy(&word, &value, 4);
  Platform_QueueAchievementRequest(kKind, VXGetString(args, 0), &word);
}

void F_AchievementPostScore(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  CheckNameAndValue(argc, args);
  if (!g_Queue.available) return;
  // A negative score survives the unsigned word: -1 is kept as 0xFFFFFFFF and turns back into -1
  // when the step casts it to int32_t.
  const uint32_t word = uint32_t(VXGetInt32(args, 1));
  Platform_QueueAchievementRequest(1, VXGetString(args, 0), &word);
}

void F_AchievementEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "s");
  OutputConsole->Output("Calling F_Vexo_AchievementEvent\n");
  result = 0.0;
}

void F_AchievementNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_AchievementShow(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "ns");
}

void F_AchievementLoadLeaderboard(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "snnn");
  result = 0.0;
}

void F_AchievementZero(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 0.0;
}

void F_AchievementGetPic(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "s");
}

void F_AchievementGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Platform_ConvertArgs(argc, args, "s");
  result = 0.0;
}

void F_AchievementSendChallenge(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The format has one character for each of the five arguments the name is registered with, so
  // the two have to change together.
  Platform_ConvertArgs(argc, args, "ssnns");
  result = 0.0;
}

void F_AchievementShowChallengeNotifications(RValue&, CInstance*, CInstance*, int argc,
                                             RValue* args) {
  Platform_ConvertArgs(argc, args, "n-n");
}

// ---- Cloud built-ins ----------------------------------------------------------------------

constexpr int32_t kCloudPathSize = 1024;

// The platform's cloud service: absent here, so no request is made and no event follows.
void CloudService_Save(const char*, const char*, AsyncCompletion) {}
void CloudService_Synchronise(AsyncCompletion) {}

void CheckCloudSaveArgs(int argc, RValue* args) {
  if (argc != 2) VM_ThrowError("Illegal argument count");
  if (!IsStringKind(&args[0]) && !IsStringKind(&args[1])) VM_ThrowError("Illegal argument type");
}

// Looks in the save area first, so a saved file hides a bundled one of the same name. On a missing
// or unreadable file the result stays 0 and no request id is used up.
void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  CheckCloudSaveArgs(argc, args);
  const std::string file = VXGetString(args, 0);
  const std::string description = VXGetString(args, 1);
  char path[kCloudPathSize];
  path[0] = '\0';
  if (LoadSave_SaveFileExists(file.c_str()))
    LoadSave_MakeSavePath(path, kCloudPathSize, file.c_str());
  else if (LoadSave_BundleFileExists(file.c_str()))
    LoadSave_MakeBundlePath(path, kCloudPathSize, file.c_str());
  else {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", file.c_str());
    return;
  }
  int32_t size = 0;
  // An empty path means that neither path builder wrote anything; it is handled like a file that
  // failed to load.
  uint8_t* data = path[0] ? File_LoadWhole(path, &size) : nullptr;
  if (!data) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  // The id is taken only once the data is in hand. It is what the script gets back to match
  // against the "id" entry of the event map.
  const int32_t id = Async_TakeRequestId();
  CloudService_Save(reinterpret_cast<const char*>(data), description.c_str(), CloudFuncAsync);
  // The bytes are released as soon as the call returns, so a service that goes on working in the
  // background needs its own copy.
  KV_FREE(data);
  result = double(id);
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  CheckCloudSaveArgs(argc, args);
  const std::string text = VXGetString(args, 0);
  const std::string description = VXGetString(args, 1);
  const int32_t id = Async_TakeRequestId();
  CloudService_Save(text.c_str(), description.c_str(), CloudFuncAsync);
  result = double(id);
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = 0.0;
  const int32_t id = Async_TakeRequestId();
  CloudService_Synchronise(CloudFuncAsync);
  result = double(id);
}

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = g_Paused ? 1.0 : 0.0;
}

}  // namespace

// ---- Locks and pause event --------------------------------------------------------------

void Platform_CreateLocks() {
  AchievementLock();
  CallbackLock();
}

// Only leaves a mark for the next Platform_Tick. Several calls before that tick count as one
// pause.
void Platform_RegisterPauseEvent() {
  g_PausePending = true;
}

bool Platform_IsPaused() {
  return g_Paused;
}

// A registered pause shows for one frame: the next tick sets g_Paused, and the tick after it
// clears the flag unless a new pause was registered meanwhile. The pending test comes first so
// that back-to-back pauses keep the flag set without a gap.
void Platform_Tick() {
  Platform_StepAchievementQueue();
  if (g_PausePending) {
    DebugConsole->Output("Pause event has been registered for this frame\n");
    g_Paused = true;
    g_PausePending = false;
  } else if (g_Paused) {
    DebugConsole->Output("Pause event has been unregistered\n");
    g_Paused = false;
  }
}

// ---- Callback queue -----------------------------------------------------------------------

void Platform_SetCallbackQueue(int32_t queue) {
  MutexLock hold(CallbackLock());
  g_CallbackQueue = queue;
}

// Each call lies flat in the queue as script index, argument count, then the arguments. The
// entries 7, 2, "a", 5 run script 7 with "a" and 5. The lock is held for the whole drain, so
// another thread cannot swap the queue index halfway through a call.
void Platform_ProcessCallbackQueue() {
  MutexLock hold(CallbackLock());
  if (g_CallbackQueue < 0) return;
  // The size is read anew each round, so calls that a script adds to this queue run in the same
  // pump.
  while (DsQueue_Size(g_CallbackQueue) > 0) {
    RValue script;
    DsQueue_Dequeue(g_CallbackQueue, &script);
    if (!IsNumberKind(&script) || RValue_ToReal(&script) < 0) continue;
    RValue countValue;
    DsQueue_Dequeue(g_CallbackQueue, &countValue);
    // A count larger than what is queued takes what is there.
    const int32_t count = std::clamp(RValue_ToInt32(&countValue), 0, DsQueue_Size(g_CallbackQueue));
    std::vector<RValue> args(static_cast<size_t>(count));
    for (RValue& arg : args) DsQueue_Dequeue(g_CallbackQueue, &arg);
    // Nobody waits for a queued call, so the script's return value is dropped.
    RValue discarded;
    Script_Perform(RValue_ToInt32(&script), nullptr, nullptr, int(args.size()), &discarded,
                   args.data());
    // An error left behind by the script is raised again from here with its own text, so it does
    // not pass unnoticed.
    if (g_ErrorOccurred) {
      const char* text = g_LastError ? g_LastError->text : "";
      VM_ThrowErrorText(text ? text : "");
    }
  }
}

// ---- Achievement queue --------------------------------------------------------------------

const char* Platform_GetUserName() {
  return "player";
}

// The name is built once, on the first call, and kept in a static string, so the pointer stays
// valid for every caller. With the user name "player" it is "playerachievementcache.dat".
const char* Platform_AchievementCacheName() {
  static const std::string name = std::string(Platform_GetUserName()) + kCacheSuffix;
  return name.c_str();
}

// `valueWord` must point to at least four readable bytes, which are copied bit for bit. The name
// is copied as well, so the caller may free its own; a null name is stored as an empty one.
// Availability is not tested here, which lets the cache be loaded before the service's state is
// known.
void Platform_QueueAchievementRequest(int32_t kind, const char* name, const void* valueWord) {
  if (g_Queue.count > kQueueLimit) return;
  if (!name) name = "";
  const size_t length = std::strlen(name);
  // One block holds the record, the name and its NUL; the extra 1 is for the NUL, which the memcpy
  // below copies too.
  auto* r =
      static_cast<AchievementRequest*>(KV_ALLOC_ZERO(sizeof(AchievementRequest) + length + 1));
  r->kind = kind;
  r->name = reinterpret_cast<char*>(r + 1);
  std::memcpy(r->name, name, length + 1);
  std::memcpy(&r->value, valueWord, 4);
  Append(r);
  Platform_SaveAchievementCache();
}

// Every length is tested by subtracting from `size` before the bytes are read, so a damaged image
// cannot lead past its end. Take 15 bytes whose first record is named "win": it covers 4 + 4 + 4 =
// 12 bytes, the 3 left over are too few for a kind, and the answer is 1. The name given to `sink`
// points into `data` and lives no longer than it.
int32_t Platform_ParseAchievementCache(const uint8_t* data, int32_t size,
                                       void (*sink)(int32_t, const char*, uint32_t, void*),
                                       void* user) {
  int32_t records = 0;
  int32_t offset = 0;
  while (data && offset < size) {
    // kind (4), name with its NUL, value (4): anything shorter at the end is a cut record.
    if (size - offset < 4) break;
    const int32_t kind = int32_t(LoadLE32(data + offset));
    const int32_t nameStart = offset + 4;
    const void* nul = std::memchr(data + nameStart, 0, size_t(size - nameStart));
    // Without a NUL the name was cut off. This also covers a record that ends right after its
    // kind, where the search runs over zero bytes.
    if (!nul) break;
    const int32_t nameEnd = int32_t(static_cast<const uint8_t*>(nul) - data);
    if (size - (nameEnd + 1) < 4) break;
    const uint32_t value = LoadLE32(data + nameEnd + 1);
    sink(kind, reinterpret_cast<const char*>(data + nameStart), value, user);
    ++records;
    offset = nameEnd + 1 + 4;
  }
  return records;
}

// Loads into an empty queue only, so a second call cannot double the records.
void Platform_LoadAchievementCache() {
  if (g_Queue.count != 0 || !Platform_GetUserName()) return;
  int32_t size = 0;
  // The whole file is in memory before the first record is queued. That order matters, because
  // each queued record rewrites this very file through Platform_SaveAchievementCache.
  uint8_t* image = LoadSave_ReadSaveFile(Platform_AchievementCacheName(), &size);
  if (!image) return;
  Platform_ParseAchievementCache(image, size, QueueLoadedRecord, nullptr);
  KV_FREE(image);
}

// Rewrites the whole file from head to tail, so a later load brings the records back in sending
// order. State, countdown and the record in flight are not stored: after a restart that record is
// simply queued again.
void Platform_SaveAchievementCache() {
  if (!Platform_GetUserName() || g_Queue.count < 1) return;
  std::vector<uint8_t> image;
  for (AchievementRequest* r = g_Queue.head; r; r = r->next) {
    const size_t at = image.size();
    const size_t length = std::strlen(r->name);
    // Nine fixed bytes are the kind (4), the NUL (1) and the value (4). For "win" the record takes
    // 12 bytes, with the name at 4, its NUL at 7 and the value at 8.
    image.resize(at + 9 + length);
    StoreLE32(&image[at], uint32_t(r->kind));
    std::memcpy(&image[at + 4], r->name, length + 1);
    StoreLE32(&image[at + 5 + length], r->value);
  }
  // A failed write keeps the last file; the queue is written again on its next change.
  (void)LoadSave_WriteSaveFile(Platform_AchievementCacheName(), image.data(),
                               int32_t(image.size()));
}

// Does one transition per call, so a record needs at least two steps: one sends it, a later one
// removes it after success. While the queue is empty or the service unavailable the state stands
// still, a running back-off included.
void Platform_StepAchievementQueue() {
  if (!g_Queue.available || g_Queue.count == 0) return;
  MutexLock hold(AchievementLock());
  switch (g_Queue.state) {
    case kIdle: {
      AchievementRequest* r = g_Queue.head;
      g_Queue.current = r;
      // Set before the service is called, because Platform_AchievementRequestDone accepts a report
      // in this state only.
      g_Queue.state = kInFlight;
      if (r->kind == 1) {
        ServiceSendScore(r->kind, r->name, int32_t(r->value));
      } else if (r->kind == 2 || r->kind == 3) {
        float v;
        std::memcpy(&v, &r->value, 4);
        ServiceSendAchievement(r->kind, r->name, v);
      } else {
        // A kind that cannot be sent, as a cache file might hold, is dropped; left at the head it
        // would block every record behind it. `current` is cleared first since Remove frees the
        // record.
        g_Queue.current = nullptr;
        Remove(r);
        g_Queue.countdown = kBackOffSteps;
        g_Queue.state = kBackOff;
      }
      break;
    }
    // Waits with no time limit; only Platform_AchievementRequestDone leads out of this state.
    case kInFlight:
      break;
    case kSucceeded:
      if (g_Queue.current) Remove(g_Queue.current);
      g_Queue.current = nullptr;
      g_Queue.state = kIdle;
      break;
    case kFailed:
      g_Queue.countdown = kBackOffSteps;
      g_Queue.state = kBackOff;
      if (g_Queue.current) {
        // Moving the failed record to the tail lets the others go first, so one bad record cannot
        // hold up the queue. The count ends up unchanged, and the save records the new order.
        Unlink(g_Queue.current);
        Append(g_Queue.current);
        Platform_SaveAchievementCache();
      }
      g_Queue.current = nullptr;
      break;
    case kBackOff:
    default:
      // After a failure the next 600 steps count down to 0, step 601 returns to idle and step 602
      // sends the new head.
      if (g_Queue.countdown > 0)
        --g_Queue.countdown;
      else
        g_Queue.state = kIdle;
      break;
  }
}

// Only notes the outcome; the list itself is changed by the next step. A report that comes twice,
// or with no request in flight, changes nothing.
void Platform_AchievementRequestDone(bool succeeded) {
  MutexLock hold(AchievementLock());
  if (g_Queue.state == kInFlight) g_Queue.state = succeeded ? kSucceeded : kFailed;
}

int32_t Platform_AchievementQueueState() {
  return g_Queue.state;
}

void Platform_InitAchievements() {
  Platform_SetAchievementsAvailable(false);
}

void Platform_SetAchievementsAvailable(bool available) {
  g_Queue.available = available;
}

int32_t Platform_AchievementQueueCount() {
  return g_Queue.count;
}

// A negative position skips the loop and is refused by the test after it. The outputs are written
// only on true, and the name belongs to the record, so it is valid only until that record is
// removed.
bool Platform_AchievementQueueAt(int32_t i, int32_t* kind, const char** name, uint32_t* value) {
  AchievementRequest* r = g_Queue.head;
  for (; r && i > 0; --i) r = r->next;
  if (!r || i < 0) return false;
  *kind = r->kind;
  *name = r->name;
  *value = r->value;
  return true;
}

// The state is reset along with the list, because `current` would otherwise point to a freed
// record. The availability flag is left alone.
void Platform_ClearAchievementQueue() {
  while (AchievementRequest* r = g_Queue.head) {
    Unlink(r);
    KV_FREE(r);
  }
  g_Queue.state = kIdle;
  g_Queue.current = nullptr;
  g_Queue.countdown = 0;
}

// ---- Cloud completion ---------------------------------------------------------------------

int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  const char* buffer = reinterpret_cast<const char*>(request->buffer);
  // A missing buffer counts as size 0, which forces the offset to 0 and leaves both parts empty
  // whatever the request claims.
  const int32_t size = buffer ? request->bufferSize : 0;
  // The offset splits the buffer into the description and the result text; it is kept
  // inside the buffer so neither part reads past it.
  int32_t offset = request->sizeDownloaded;
  if (offset < 0) offset = 0;
  if (offset > size) offset = size;
  OutputConsole->Output(
      "CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %.*s.\n",
      request->bufferSize, request->sizeDownloaded, int(size), buffer ? buffer : "");
  const std::string first(buffer ? buffer : "", size_t(offset));
  const bool hasSecond = size > offset;
  const std::string second = hasSecond ? std::string(buffer + offset, size_t(size - offset)) : "";
  const int32_t status = request->status;
  const char* secondText = hasSecond ? second.c_str() : nullptr;
  // The pairs only borrow the texts of `first` and `second`, so both strings have to outlive the
  // call that builds the map.
  const DsMapPair pairs[] = {
      {"id", double(request->id), nullptr},
      {"errorString", 0, status < 0 ? secondText : nullptr},
      {"resultString", 0, status == 0 ? secondText : nullptr},
      {"status", double(status), nullptr},
      {"description", 0, status >= 0 ? first.c_str() : nullptr},
  };
  *mapIndex = DsMap_CreateFromPairs(5, pairs);
  return 67;
}

// ---- Registration -------------------------------------------------------------------------

void Platform_RegisterQueueFunctions() {
  // Several functions serve two names, an older-style Vexo_ one and an achievement_ one, so a
  // change to either function shows under both. Posting and incrementing differ only in the kind
  // given to the template.
  static const PlatformBuiltin kEntries[] = {
      {"Vexo_PostAchievement", F_AchievementProgress<2>, 2},
      {"Vexo_PostScore", F_AchievementPostScore, 2},
      {"Vexo_LoginAchievements", F_AchievementLogin, 0},
      {"Vexo_LogoutAchievements", F_AchievementLogout, 0},
      {"Vexo_AchievementsAvailable", F_AchievementAvailable, 0},
      {"achievement_login", F_AchievementLogin, 0},
      {"achievement_logout", F_AchievementLogout, 0},
      {"achievement_available", F_AchievementAvailable, 0},
      {"achievement_post", F_AchievementProgress<2>, 2},
      {"achievement_increment", F_AchievementProgress<3>, 2},
      {"achievement_post_score", F_AchievementPostScore, 2},
      {"achievement_event", F_AchievementEvent, 1},
      {"achievement_reset", F_AchievementNothing, 0},
      {"achievement_show_achievements", F_AchievementNothing, 0},
      {"achievement_show_leaderboards", F_AchievementNothing, 0},
      {"achievement_show", F_AchievementShow, 2},
      {"achievement_load_friends", F_AchievementNothing, 0},
      {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4},
      {"achievement_load_progress", F_AchievementZero, 0},
      {"achievement_get_pic", F_AchievementGetPic, 1},
      {"achievement_get_info", F_AchievementGetInfo, 1},
      {"achievement_send_challenge", F_AchievementSendChallenge, 5},
      {"achievement_get_challenges", F_AchievementNothing, 0},
      {"achievement_show_challenge_notifications", F_AchievementShowChallengeNotifications, 3},
      {"cloud_file_save", F_CloudFileSave, 2},
      {"cloud_string_save", F_CloudStringSave, 2},
      {"cloud_synchronise", F_CloudSynchronise, 0},
      {"os_is_paused", F_OsIsPaused, 0},
  };
  Platform_AddBuiltins(kEntries);
}

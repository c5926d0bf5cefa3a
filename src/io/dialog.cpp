// The game's modal and asynchronous dialogs.
#include "io/dialog.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "data/ds_map.h"
#include "vm/runner_hooks.h"

namespace {

// Newest first; the tail is the request shown.
DIALOG_REQ_CONTEXT* g_DialogQueue = nullptr;

void BeforeModal() {
  if (Support_BeforeModalHook) Support_BeforeModalHook();
}

// A std::string must not be built from a null pointer, so null becomes an empty string.
std::string Text(const char* text) {
  return text ? text : "";
}

// Each queueNext leads to an older request, so the walk to the tail finds the one that has waited
// longest.
DIALOG_REQ_CONTEXT* Oldest() {
  DIALOG_REQ_CONTEXT* r = g_DialogQueue;
  while (r && r->queueNext) r = r->queueNext;
  return r;
}

// Walks the links rather than the nodes, so the head needs no special case. A request that is not
// queued is left alone, which lets the destructor call this after Finish already has.
void Unqueue(DIALOG_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link; link = &(*link)->queueNext) {
    if (*link == request) {
      *link = request->queueNext;
      request->queueNext = nullptr;
      return;
    }
  }
}

// Under "HttpMutex": the context of that id on the common list.
HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next)
    if (c->id == id) return c;
  return nullptr;
}

// Stores an answer in the request for the async pump to deliver. If the id is no longer on the
// list, the answer is dropped.
void Complete(int32_t id, int32_t status, const std::string& bytes, int32_t dataSize) {
  HttpMutex_Lock();
  if (HTTP_REQ_CONTEXT* c = FindRequest(id)) {
    KV_FREE(c->buffer);
    c->buffer = static_cast<uint8_t*>(KV_ALLOC(bytes.size() + 1));
    std::memcpy(c->buffer, bytes.data(), bytes.size());
    // The extra zero lets the completions read the buffer as a C string. It is counted in
    // bufferSize but not in bytes.
    c->buffer[bytes.size()] = 0;
    c->bufferSize = int32_t(bytes.size() + 1);
    c->sizeDownloaded = dataSize;
    c->httpStatus = status;
    // Set after the data and under the mutex, so a reader holding the mutex never sees a complete
    // request with a half-written answer.
    c->status = kAsyncStatusComplete;
  }
  HttpMutex_Unlock();
}

void LogQuestionAnswer(bool yes) {
  if (DebugConsole)
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}

// An answer of the backend posted as the dialog's own buttons post it.
void PostAnswer(const DIALOG_REQ_CONTEXT* r, const DialogAnswer& a) {
  switch (r->kind) {
    case kDialogInput:
      Dialog_PostResult(r->id, a.confirmed ? 1 : 0, a.confirmed ? a.text.c_str() : "");
      break;
    case kDialogQuestion:
      LogQuestionAnswer(a.confirmed);
      Dialog_PostResult(r->id, a.confirmed ? 1 : 0, a.confirmed ? "1" : "");
      break;
    case kDialogMessage:
      // A message has only one outcome, so a.confirmed is not looked at.
      Dialog_PostResult(r->id, 1, "OK");
      break;
    case kDialogLogin:
      Dialog_PostLoginResult(r->id, a.confirmed, a.confirmed ? a.text : std::string(),
                             a.confirmed ? a.password : std::string());
      break;
  }
}

// The meaning of text1 to text3 depends on the kind: caption, prompt and default text for input,
// but user name and password for a login, which therefore has a fixed title. Only the prefilled
// fields are cut to the length limit.
DialogRequest RequestOf(const DIALOG_REQ_CONTEXT* r) {
  DialogRequest q;
  switch (r->kind) {
    case kDialogInput:
      q.kind = DialogKind::kInput;
      q.title = Text(r->text1);
      q.text = Text(r->text2);
      q.defaultText = Dialog_CutText(r->text3);
      break;
    case kDialogQuestion:
    case kDialogMessage:
      q.kind = r->kind == kDialogQuestion ? DialogKind::kQuestion : DialogKind::kMessage;
      q.title = Text(r->text1);
      q.text = Text(r->text2);
      break;
    case kDialogLogin:
      q.kind = DialogKind::kLogin;
      q.title = "Login";
      q.defaultText = Dialog_CutText(r->text1);
      q.password = Dialog_CutText(r->text2);
      break;
  }
  return q;
}

// The pump's per-frame look at the request shown: its answer, once there is one.
void PollShown(HTTP_REQ_CONTEXT* context) {
  // The cast holds because Dialog_ShowNext sets this callback on dialog requests only.
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(context);
  if (!r->handle || r->status == kAsyncStatusComplete) return;
  DialogAnswer answer;
  if (!r->backend->Poll(r->handle, &answer)) return;
  // Cleared before posting, so that later frames stop polling and the destructor does not abandon
  // a dialog that has already answered.
  r->handle = 0;
  PostAnswer(r, answer);
}

int32_t Queue(DIALOG_REQ_CONTEXT* request) {
  const bool wasEmpty = g_DialogQueue == nullptr;
  request->queueNext = g_DialogQueue;
  g_DialogQueue = request;
  // Read before anything is shown: on the modal path the request has already been answered when
  // Dialog_ShowNext returns, and it is not touched after that.
  const int32_t id = request->id;
  // With others waiting, nothing is opened here; Finish shows the next request once the one ahead
  // completes. This keeps the dialogs to one at a time.
  if (wasEmpty) Dialog_ShowNext();
  return id;
}

// Takes the leading number of the answer: "12abc" gives 12, and text that does not start with a
// number gives 0.
double MapValue(const char* answer) {
  return std::atof(answer);
}

const char* Answer(const HTTP_REQ_CONTEXT* c) {
  return c->buffer ? reinterpret_cast<const char*>(c->buffer) : "";
}

// The completions build the event's map, let the next request show and fire event 63.
int32_t Finish(HTTP_REQ_CONTEXT* context, int32_t count, const DsMapPair* pairs,
               int32_t* mapIndex) {
  *mapIndex = DsMap_CreateFromPairs(count, pairs);
  // Must come before Dialog_ShowNext, which would otherwise find this same request at the tail,
  // already opened, and show nothing.
  Unqueue(static_cast<DIALOG_REQ_CONTEXT*>(context));
  Dialog_ShowNext();
  return kDialogEvent;
}

int32_t Dialog_CompleteInput(HTTP_REQ_CONTEXT* c, void*, int32_t* mapIndex) {
  const char* answer = Answer(c);
  // A pair carries either a number, with a null string, or a string.
  const DsMapPair pairs[] = {{"id", double(c->id), nullptr},
                             {"result", 0, answer},
                             {"value", MapValue(answer), nullptr},
                             {"status", double(c->httpStatus), nullptr}};
  return Finish(c, 4, pairs, mapIndex);
}

// Gives the same keys as an input: a yes was posted as "1", so result is "1" and value is 1.
int32_t Dialog_CompleteQuestion(HTTP_REQ_CONTEXT* c, void* user, int32_t* mapIndex) {
  return Dialog_CompleteInput(c, user, mapIndex);
}

int32_t Dialog_CompleteMessage(HTTP_REQ_CONTEXT* c, void*, int32_t* mapIndex) {
  const DsMapPair pairs[] = {{"id", double(c->id), nullptr}, {"status", 1, nullptr}};
  return Finish(c, 2, pairs, mapIndex);
}

int32_t Dialog_CompleteLogin(HTTP_REQ_CONTEXT* c, void*, int32_t* mapIndex) {
  // These must live until Finish returns, because the pairs point into them.
  std::string user, password;
  if (c->buffer && c->bufferSize > 0) {
    const char* bytes = reinterpret_cast<const char*>(c->buffer);
    // For a login, sizeDownloaded holds the length of the user name, not of the data. A length
    // outside the buffer counts as 0.
    const int32_t length = c->sizeDownloaded < c->bufferSize ? c->sizeDownloaded : 0;
    user.assign(bytes, size_t(length));
    // Skips the zero between the two strings. For "bob" and "pw" the buffer holds 7 bytes and
    // length is 3, so the password starts at byte 4 and ends at the zero added by Complete.
    if (length + 1 < c->bufferSize) password = bytes + length + 1;
  }
  const DsMapPair pairs[] = {{"id", double(c->id), nullptr},
                             {"username", 0, user.c_str()},
                             {"password", 0, password.c_str()},
                             {"status", double(c->httpStatus), nullptr}};
  return Finish(c, 4, pairs, mapIndex);
}

bool FileDialog(DialogKind kind, const char* filter, const char* fileName, const char* directory,
                const char* title, std::string* path) {
  BeforeModal();
  DialogRequest q;
  q.kind = kind;
  q.filters = Dialog_ParseFilter(filter);
  q.defaultText = Text(fileName);
  q.directory = Text(directory);
  q.title = Text(title);
  // Only a saved file may need an extension added to its name, so an open dialog leaves this
  // empty.
  if (kind == DialogKind::kSaveFile) q.defaultExtension = Dialog_DefaultExtension(q.filters);
  const DialogAnswer a = Dialog_RunModal(q);
  // An empty path counts as cancelled, and *path then keeps its old value.
  if (!a.confirmed || a.text.empty()) return false;
  *path = a.text;
  return true;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t k, const char* t1, const char* t2, const char* t3,
                                       AsyncCompletion onComplete)
    : HTTP_REQ_CONTEXT(nullptr, 0, onComplete, nullptr, nullptr, false), kind(k) {
  text1 = VXStrDup(t1);
  text2 = VXStrDup(t2);
  text3 = VXStrDup(t3);
  reserved = 1;
}

// Also covers a request destroyed before it was answered: it leaves the queue, and a dialog still
// open is abandoned through the backend that started it.
DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  Unqueue(this);
  if (handle && backend) backend->Abandon(handle);
  VXFree(text1);
  VXFree(text2);
  VXFree(text3);
}

DialogAnswer Dialog_RunModal(const DialogRequest& request) {
  if (g_OptionHeadless) {
    // Nothing is shown; a box's text still reaches the console.
    const bool box = request.kind == DialogKind::kMessage ||
                     request.kind == DialogKind::kQuestion || request.kind == DialogKind::kReport;
    // Passed as an argument, not as the format, so percent signs in the text print as they are.
    if (box && DebugConsole) DebugConsole->Output("%s\n", request.text.c_str());
    return Dialog_DefaultAnswer(request);
  }
  // A depth rather than a flag, so that a dialog opened inside another does not clear the mark
  // when it closes.
  g_SupportModalDepth = g_SupportModalDepth + 1;
  const DialogAnswer answer = PlatformDialog_Backend()->RunModal(request);
  g_SupportModalDepth = g_SupportModalDepth - 1;
  return answer;
}

bool Dialog_CanShow(DialogKind kind) {
  return !g_OptionHeadless && PlatformDialog_Backend()->CanShow(kind);
}

// The limit is in bytes, not characters, and the result may be shorter than the limit.
std::string Dialog_CutText(const char* text, size_t limit) {
  if (!text) return std::string();
  size_t length = std::strlen(text);
  if (length <= limit) return std::string(text, length);
  // Steps back over UTF-8 continuation bytes so that no character is split. With a limit of 4,
  // "abcé" takes 5 bytes and byte 4 is the second half of the é, so the cut moves to 3 and gives
  // "abc".
  length = limit;
  while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
  return std::string(text, length);
}

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText,
                       char** outText) {
  BeforeModal();
  DialogRequest q;
  q.kind = DialogKind::kInput;
  q.title = Text(caption);
  q.text = Text(prompt);
  q.defaultText = Dialog_CutText(defaultText);
  const DialogAnswer a = Dialog_RunModal(q);
  // On cancel the caller's string is neither freed nor changed.
  if (!a.confirmed) return false;
  if (outText) {
    // The old string is freed here, so *outText must come from the same allocator, and the new one
    // is the caller's to free.
    VXFree(*outText);
    *outText = VXStrDup(a.text.c_str());
  }
  return true;
}

bool Dialog_Question(const char* caption, const char* text) {
  BeforeModal();
  DialogRequest q;
  q.kind = DialogKind::kQuestion;
  q.title = Text(caption);
  q.text = Text(text);
  const bool yes = Dialog_RunModal(q).confirmed;
  LogQuestionAnswer(yes);
  return yes;
}

// The returned id is the "id" entry of the map that the dialog event later receives. The same goes
// for the other request functions.
int32_t Dialog_RequestInput(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(
      new DIALOG_REQ_CONTEXT(kDialogInput, caption, prompt, defaultText, Dialog_CompleteInput));
}
int32_t Dialog_RequestQuestion(const char* caption, const char* text) {
  return Queue(
      new DIALOG_REQ_CONTEXT(kDialogQuestion, caption, text, nullptr, Dialog_CompleteQuestion));
}
int32_t Dialog_RequestMessage(const char* caption, const char* text) {
  return Queue(
      new DIALOG_REQ_CONTEXT(kDialogMessage, caption, text, nullptr, Dialog_CompleteMessage));
}
int32_t Dialog_RequestLogin(const char* user, const char* password) {
  return Queue(new DIALOG_REQ_CONTEXT(kDialogLogin, user, password, nullptr, Dialog_CompleteLogin));
}

// The Start functions add the before-modal hook to the matching Request function. The hook runs at
// once, even if the dialog has to wait in the queue.
int32_t Dialog_StartQuestion(const char* caption, const char* text) {
  BeforeModal();
  return Dialog_RequestQuestion(caption, text);
}
int32_t Dialog_StartMessage(const char* caption, const char* text) {
  BeforeModal();
  return Dialog_RequestMessage(caption, text);
}
int32_t Dialog_StartLogin(const char* user, const char* password) {
  BeforeModal();
  return Dialog_RequestLogin(user, password);
}

void Dialog_ShowNext() {
  DIALOG_REQ_CONTEXT* r = Oldest();
  if (!r || r->opened) return;
  // Marked before showing, since a modal run may lead back here and must not open the same request
  // twice.
  r->opened = true;
  const DialogRequest q = RequestOf(r);
  DialogBackend* backend = PlatformDialog_Backend();
  const DialogHandle handle = g_OptionHeadless ? 0 : backend->Start(q);
  // A handle of 0 means the backend could not start it, or that the game is headless; both fall
  // through to the modal path, which headless answers with the default.
  if (handle) {
    r->backend = backend;
    r->handle = handle;
    r->perFrame = PollShown;
    return;
  }
  // No dialog that leaves the game running: shown modally, answered at once.
  PostAnswer(r, Dialog_RunModal(q));
}

void Dialog_PostResult(int32_t id, int32_t status, const char* text) {
  const std::string bytes = Text(text);
  // The size counts the closing zero, so "OK" is posted as 3 bytes, whereas a login posts the
  // length of its user name.
  Complete(id, status, bytes, int32_t(bytes.size() + 1));
}

void Dialog_PostLoginResult(int32_t id, bool confirmed, const std::string& user,
                            const std::string& password) {
  const int32_t length = int32_t(user.size());
  int32_t status = 0;
  // A confirmed login's status is one more than the length of the user name, so it is never 0:
  // "bob" gives 4 and an empty name gives 1. Cancelling gives 0.
  if (confirmed) status = length > 0 ? length + 1 : 1;
  std::string bytes = user;
  bytes.push_back('\0');
  bytes += password;
  Complete(id, status, bytes, length);
}

// Includes the request being shown, which stays queued until its completion has run.
int Dialog_QueueLength() {
  int n = 0;
  for (DIALOG_REQ_CONTEXT* r = g_DialogQueue; r; r = r->queueNext) ++n;
  return n;
}

bool Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* directory,
                            const char* title, std::string* path) {
  return FileDialog(DialogKind::kOpenFile, filter, fileName, directory, title, path);
}

bool Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* directory,
                            const char* title, std::string* path) {
  return FileDialog(DialogKind::kSaveFile, filter, fileName, directory, title, path);
}
